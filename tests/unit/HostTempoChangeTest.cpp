// Host tempo changes: a tempo ramped block by block, and a jump of the tempo on a bar line inside a
// block that the plug-in hears of at the next block. Whatever the tempo does, every step line fires
// once and on its line, the field loop reads on without a jump, and a stutter keeps repeating.

#include "HostSong.h"
#include "ProcessorFixture.h"
#include "ProcessorProbe.h"

#include "params/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

//==============================================================================
// The steps through a tempo change.
namespace
{
using marrowfen::params::headParamId;
using marrowfen::params::stepParamId;

class StepsUnderTempoChanges : public ProcessorFixture, public ::testing::WithParamInterface<TempoChangeCase> {};

// Head 1 plays a long window from every sixteenth step. After each block that fired a step, the
// voice's age says at which sample it fired; that must be where the host's song crossed the step's
// line. A step fired twice shows as one more step reached than lines crossed, in every later block.
// The plug-in hears of a jump only at the next block, so the line the jump sits on fires at the old
// tempo (it is on the line: the jump sits on it) and a line in the rest of that block may fire early
// or late. Behind a faster song the plug-in's song then runs at twice its speed until it meets it,
// for as long as the rest of the block would have taken at the new tempo less what it took at the
// old: lines there fire on the way, late. From then on every line fires on its sample.
TEST_P (StepsUnderTempoChanges, EveryLineFiresOnceOnItsSample)
{
    const auto& c = GetParam();
    for (int step = 0; step < 16; ++step)
        setParameter (stepParamId (0, step), 1.0f);
    setParameter (headParamId (0, "sizeLock"), 0.0f); // "Free"
    setParameter (headParamId (0, "size"), 1.0f);
    setParameter (headParamId (0, "modeAmount"), 0.0f);
    playHeadAt (c.tempo.from);
    prepare (c.sampleRate, c.blockSize);

    HostSong song (*this, c.host, c.tempo);
    song.keepsHistory = true;
    ProcessorProbe probe (processor);

    // Exact positions give the line's own sample; rounding to ticks averages out to within a tenth
    // of a tick (a sample or two at 1/1920). The plug-in hears one tempo a block: inside a block a
    // ramp moves the song on by up to one block's change of speed, which the clock takes up at the
    // next. The block that holds a jump runs on at the old tempo: the plug-in hears of the jump
    // only at its end, so that block is exempt.
    const double rampSamples = (c.secondsToEnd() - c.tempo.start * 60.0 / c.tempo.from) * c.sampleRate;
    const double speedChangePerBlock = c.jump() ? 0.0 : std::abs (c.tempo.to / c.tempo.from - 1.0) * c.blockSize / rampSamples;
    const double tick = c.host.ticksPerQuarter > 0.0 ? c.sampleRate * 60.0 / std::min (c.tempo.from, c.tempo.to) / c.host.ticksPerQuarter : 0.0;
    const double margin = 1.0 + 0.1 * tick + c.blockSize * speedChangePerBlock;
    const double settled = 2.0 * c.sampleRate; // the clock takes up a rounded start within a second or so
    const double jumpSample = c.jump() ? std::ceil (c.tempo.start * 60.0 / c.tempo.from * c.sampleRate) : -1.0;
    const auto& voice = processor.getActiveFieldEngine().voices[0];

    const auto linesUpTo = [] (double quarters) { return std::floor (quarters * 4.0 + 1.0e-9) + 1.0; };

    int failures = 0;
    const auto fail = [&] (const std::string& what)
    {
        if (failures++ < 4)
            ADD_FAILURE() << what;
    };

    // A line the block holding the jump fired ahead of the slower song counts as reached early.
    double reachedEarly = 0.0;
    double caughtUpBy = -1.0; // the sample at which the plug-in's song meets a faster host's
    juce::uint64 reachedBefore = 0;
    int blockStart = 0;
    song.play ((int) ((c.secondsToEnd() + 3.0) * c.sampleRate), c.blockSize, [&] (int played)
    {
        const auto& h = song.history;
        const double crossed = linesUpTo (h[(size_t) played - 1]);
        const auto reached = probe.stepsReached();
        const bool jumpBlock = c.jump() && blockStart <= jumpSample && played > jumpSample;
        if (jumpBlock)
            caughtUpBy = played + (played - jumpSample) * std::max (0.0, c.tempo.to / c.tempo.from - 1.0) + 1.0;
        const bool exempt = jumpBlock || played <= caughtUpBy;

        if (played > settled && ! exempt)
        {
            // Where the host crossed the last line of the block, and where the voice says it fired.
            int lineSample = played - 1;
            while (lineSample > 0 && linesUpTo (h[(size_t) lineSample - 1]) == crossed)
                --lineSample;

            // A line within the margin of the block's end may fire in either block.
            const double last = h[(size_t) played - 1], speed = last - h[(size_t) played - 2];
            if ((double) reached > std::max (linesUpTo (last + margin * speed), reachedEarly)
                || (double) reached < linesUpTo (last - margin * speed))
                fail ("after " + std::to_string (played) + " samples " + std::to_string (reached)
                      + " steps reached where the song crossed " + std::to_string (crossed) + " lines");
            else if (reached > reachedBefore && voice.active && lineSample >= std::max ((double) blockStart, caughtUpBy)
                     && std::abs ((played - voice.elapsed) - lineSample) > margin)
                fail ("a step fired at sample " + std::to_string (played - voice.elapsed) + ", its line is at "
                      + std::to_string (lineSample));
        }

        if (exempt)
            reachedEarly = (double) reached;
        reachedBefore = reached;
        blockStart = played;
    }, c.firstBlock());

    // Every line the song crossed was reached once.
    EXPECT_EQ ((double) probe.stepsReached(), linesUpTo (song.history.back()));
    EXPECT_EQ (failures, 0);
}

INSTANTIATE_TEST_SUITE_P (TempoChanges, StepsUnderTempoChanges, ::testing::ValuesIn (tempoChangeCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

//==============================================================================
// The stutter through a tempo change.
namespace
{
using marrowfen::params::headParamId;
using marrowfen::params::stepParamId;

// Where the host's song is at each sample from the song's start, moved on as HostSong moves it: at
// the tempo of where it is, sample by sample.
std::vector<double> hostSongAtEverySample (const TempoChangeCase& c, int numSamples)
{
    std::vector<double> quarters ((size_t) numSamples + 1);
    const double perSample = c.host.speed / c.sampleRate / 60.0;
    double q = 0.0;

    for (auto& at : quarters)
    {
        at = q;
        q += perSample * c.tempo.at (q);
    }

    return quarters;
}

// The first sample at which the host's song has reached a position, searched from a sample near it.
int firstSampleAtOrAfter (const std::vector<double>& song, double quarters, int near)
{
    const int last = (int) song.size() - 1;
    int n = std::clamp (near, 1, last);
    while (n < last && song[(size_t) n] < quarters)
        ++n;
    while (n > 1 && song[(size_t) n - 1] >= quarters)
        --n;
    return n;
}

class StutterThroughTempoChanges : public ProcessorFixture, public ::testing::WithParamInterface<TempoChangeCase> {};

// Head 1 holds a window of a held noise field and stutters it at 1/16 on the transport, its slice
// repeated without end, from a note two seconds into the song on through the host's tempo change.
TEST_P (StutterThroughTempoChanges, TheSliceKeepsRepeatingOnTheSongsSixteenths)
{
    const auto& c = GetParam();
    for (int step = 0; step < 16; ++step)
        setParameter (stepParamId (0, step), 0.0f);
    setParameter (headParamId (0, "playMode"), 3.0f);       // "Hold"
    setParameter (headParamId (0, "level"), 1.0f);
    setParameter (headParamId (0, "rhythmMode"), 1.0f);     // "Stutter"
    setParameter (headParamId (0, "rhythmDivision"), 2.0f); // "1/16"
    setParameter (headParamId (0, "rhythmPhase"), 0.0f);    // "Transport"
    setParameter (headParamId (0, "stutterRepeats"), 3.0f); // "Hold"
    setParameter ("freezeQuantize", 0.0f);
    playHeadAt (c.tempo.from);
    prepare (c.sampleRate, c.blockSize);

    // The song clock is steered onto the host's song over about a second; what a change left
    // between them (up to a few tens of samples) has gone, to well within a sample, eight seconds
    // after the change.
    constexpr double settleSeconds = 8.0;
    const int noteAt = (int) (2.0 * c.sampleRate);
    const int settledAt = (int) ((c.secondsToEnd() + settleSeconds) * c.sampleRate);
    const int total = settledAt + (int) (3.0 * c.sampleRate);

    auto audio = noise (total);
    for (int channel = 0; channel < 2; ++channel)
        audio.clear (channel, noteAt, total - noteAt);

    const auto hostSong = hostSongAtEverySample (c, total);
    const auto& stutter = processor.getActiveFieldEngine().stutterBank.states[0];
    HostSong song (*this, c.host, c.tempo);

    bool frozen = false, noteSent = false;
    int firstStart = -1, firstCount = 0, lastStart = -1, lastCount = 0;
    int notRepeating = 0, offLine = 0, settledRepeats = 0, furthest = 0, modelOff = 0;

    song.play (audio, c.blockSize, [&] (int played)
    {
        modelOff += std::abs (hostSong[(size_t) played] - song.quarters) > 1e-9 ? 1 : 0;

        if (played >= noteAt && ! frozen)
        {
            setParameter ("freeze", 1.0f);
            frozen = true;
        }

        // Once its repeats have begun, the stutter is in them at the end of every block: a restart
        // would wait for a line and capture anew.
        if (firstStart >= 0 && stutter.stage != 2 && notRepeating++ < 3)
            ADD_FAILURE() << "the stutter is in stage " << stutter.stage << " after " << played << " samples";

        if (stutter.stage != 2)
            return;

        // The repeat under way began playIndex samples ago.
        const int start = played - stutter.playIndex;
        if (firstStart < 0)
        {
            firstStart = start;
            firstCount = stutter.repeatsDone;
        }

        if (start >= settledAt && start != lastStart)
        {
            // A repeat starts on the first sample at or after its line on the song clock, and the
            // host's song crosses the line on the first sample at or after it: a sample apart at
            // most. The settled clock follows the host's song to within a sample or two of what
            // tick rounding leaves.
            const double line = std::round (4.0 * hostSong[(size_t) start]) / 4.0;
            const int off = std::abs (start - firstSampleAtOrAfter (hostSong, line, start));
            furthest = std::max (furthest, off);
            ++settledRepeats;
            if (off > 3 && offLine++ < 3)
                ADD_FAILURE() << "a repeat starts at sample " << start << ", " << off << " samples from its sixteenth";
        }

        lastStart = start;
        lastCount = stutter.repeatsDone;
    },
    [&] (int start, juce::MidiBuffer& midi)
    {
        if (start >= noteAt && ! noteSent)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 0);
            noteSent = true;
        }
    },
    c.firstBlock());

    ASSERT_EQ (modelOff, 0) << "the host's song here no longer runs as HostSong runs it";
    ASSERT_GE (firstStart, noteAt);
    EXPECT_LT (firstStart, noteAt + (int) c.sampleRate) << "the repeats begin within two sixteenths of the note";
    EXPECT_EQ (notRepeating, 0);
    EXPECT_GT (settledRepeats, 10);
    EXPECT_EQ (offLine, 0) << "the furthest start is " << furthest << " samples from its sixteenth";

    // Through the change as well, one repeat begins for every sixteenth the host's song crosses:
    // none is left out or played twice.
    const auto sixteenthAt = [&] (int sample) { return std::llround (4.0 * hostSong[(size_t) sample]); };
    EXPECT_EQ (lastCount - firstCount, sixteenthAt (lastStart) - sixteenthAt (firstStart));
}

// The field is four bars at the tempo, so a held field stretches with every tempo change, and its
// heads, their stutters with them, play on through the stretch whatever its size.
INSTANTIATE_TEST_SUITE_P (HostTempoChanges, StutterThroughTempoChanges, ::testing::ValuesIn (tempoChangeCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

//==============================================================================
// A held field's heads through a tempo jump. The field stretches to the new tempo at the block
// after the jump, where the plug-in hears of it, and its heads go with the content they play: a
// note sounds on at the field's new speed, neither stopped nor started again.
namespace
{
using marrowfen::params::headParamId;
using marrowfen::params::stepParamId;

std::vector<TempoChangeCase> tempoJumps (double quartersAfterTheBarLine)
{
    std::vector<TempoChangeCase> cases;
    for (auto c : tempoChangeCases)
    {
        if (! c.jump())
            continue;
        c.tempo.start = c.tempo.end = c.tempo.start + quartersAfterTheBarLine;
        cases.push_back (c);
    }
    return cases;
}

// Head 1 plays a held noise field from step 1 of every bar, early in the field where it was recorded
// first; the field is held a bar before the jump.
class HeldHeadsThroughTempoJumps : public ProcessorFixture, public ::testing::WithParamInterface<TempoChangeCase>
{
protected:
    void playFromTheBarLines (int playMode)
    {
        for (int step = 0; step < 16; ++step)
            setParameter (stepParamId (0, step), step == 0 ? 1.0f : 0.0f);
        setParameter (headParamId (0, "playMode"), (float) playMode);
        setParameter (headParamId (0, "sizeLock"), 0.0f); // "Free"
        setParameter (headParamId (0, "size"), 0.5f);
        setParameter (headParamId (0, "modeAmount"), 0.0f);
        setParameter (headParamId (0, "time"), 5.5f);     // a twelfth of the field in
        setParameter (headParamId (0, "level"), 1.0f);
        setParameter ("mix", 1.0f);
        setParameter ("freezeQuantize", 0.0f);
    }

    // Plays the song to `seconds` after the jump; afterBlock gets the samples played so far and the
    // block's output.
    void play (double seconds, const std::function<void (int, const juce::AudioBuffer<float>&)>& afterBlock)
    {
        const auto& c = GetParam();
        playHeadAt (c.tempo.from);
        prepare (c.sampleRate, c.blockSize);

        auto audio = noise ((int) ((c.tempo.start * 60.0 / c.tempo.from + seconds) * c.sampleRate));
        HostSong song (*this, c.host, c.tempo);
        bool frozen = false;
        int blockStart = 0;

        song.play (audio, c.blockSize, [&] (int played)
        {
            if (! frozen && song.quarters >= c.tempo.start - 4.0)
            {
                setParameter ("freeze", 1.0f);
                frozen = true;
            }

            const juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, blockStart, played - blockStart);
            afterBlock (played, block);
            blockStart = played;
        }, {}, c.firstBlock());
    }

    int jumpSample() const
    {
        const auto& c = GetParam();
        return (int) std::ceil (c.tempo.start * 60.0 / c.tempo.from * c.sampleRate);
    }

    // A block of the held noise, heard through the head at full level, peaks far above this.
    static bool heardAsSilence (const juce::AudioBuffer<float>& block)
    {
        return block.getMagnitude (0, 0, block.getNumSamples()) < 0.05f;
    }
};

class NoteOnATempoJump : public HeldHeadsThroughTempoJumps {};

// The jump falls on a bar line, where step 1 starts a note of half a second (a single Repeat). The
// note sounds to its end through the block the jump falls in and the next, where the field
// stretches: it started on the line and nothing starts it again. From the stretch on, what is left
// of its window plays at the field's new speed: the field's length goes with the tempo's
// reciprocal, so the rest lasts from / to times as long.
TEST_P (NoteOnATempoJump, SoundsToItsEndOnce)
{
    const auto& c = GetParam();
    playFromTheBarLines (0); // "Repeat"

    const auto& voice = processor.getActiveFieldEngine().voices[0];
    const int line = jumpSample();
    const int noteLength = (int) (0.5 * c.sampleRate);
    const int release = (int) (0.005 * c.sampleRate) + c.blockSize;
    int started = -1, checked = 0, silent = 0, failures = 0;
    double noteEnd = line + noteLength;

    play (1.0, [&] (int played, const juce::AudioBuffer<float>& block)
    {
        // The field stretches at the start of the block after the one the jump falls in.
        if (played > line && noteEnd == line + noteLength)
            noteEnd = played + (noteLength - (played - line)) * c.tempo.from / c.tempo.to;

        if (played <= line || played > noteEnd - release)
            return;

        ++checked;
        const int startedAt = voice.active ? played - (int) voice.elapsed : -1;
        started = started < 0 ? startedAt : started;
        if (startedAt != started && failures++ < 3)
            ADD_FAILURE() << "after " << played << " samples the note "
                          << (voice.active ? "started again at " + std::to_string (startedAt) : std::string ("stopped"));
        // Past the note's 5 ms fade-in.
        if (played - block.getNumSamples() >= line + release - c.blockSize)
            silent += heardAsSilence (block) ? 1 : 0;
    });

    EXPECT_GE (checked, 1);
    EXPECT_NEAR (started, line, 2.0) << "the note starts on the bar line";
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (silent, 0) << "blocks of the note heard as silence";
}

INSTANTIATE_TEST_SUITE_P (TempoJumps, NoteOnATempoJump, ::testing::ValuesIn (tempoJumps (0.0)),
                          [] (const auto& info) { return std::string (info.param.name); });

class HoldThroughATempoJump : public HeldHeadsThroughTempoJumps {};

// The jump falls half a bar after the line where step 1 started a Hold head: the head holds on
// through the stretch to the next bar line, heard all the way.
TEST_P (HoldThroughATempoJump, SoundsOnToTheNextBarLine)
{
    const auto& c = GetParam();
    playFromTheBarLines (3); // "Hold"

    const auto& voice = processor.getActiveFieldEngine().voices[0];
    const int jump = jumpSample();
    const int nextBar = jump + (int) (2.0 * 60.0 / c.tempo.to * c.sampleRate);
    int checked = 0, quiet = 0, silent = 0;

    play (2.0 * 60.0 / c.tempo.to, [&] (int played, const juce::AudioBuffer<float>& block)
    {
        if (played <= jump || played > nextBar - c.blockSize)
            return;

        ++checked;
        quiet += voice.active ? 0 : 1;
        silent += heardAsSilence (block) ? 1 : 0;
    });

    EXPECT_GE (checked, 1);
    EXPECT_EQ (quiet, 0) << "of " << checked << " blocks the head was not sounding at the end";
    EXPECT_EQ (silent, 0) << "of " << checked << " blocks were heard as silence";
}

INSTANTIATE_TEST_SUITE_P (TempoJumps, HoldThroughATempoJump, ::testing::ValuesIn (tempoJumps (2.0)),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

//==============================================================================
// The field loop through a tempo change. A held field is stretched to each new tempo and a recording
// field keeps its content where it is; either way the loop reads on through the change the way a
// head does, its start and length following the tempo. Only a move of the song or a change of the
// loop's own settings places it anew.

namespace
{
std::vector<TempoChangeCase> tempoChanges (bool withJumps)
{
    std::vector<TempoChangeCase> cases;
    for (const auto& c : tempoChangeCases)
        if (withJumps || ! c.jump())
            cases.push_back (c);
    return cases;
}

// The one-bar loop alone, on the second of the field's four bars: the end of the first bar, which
// leads into the loop's start, is recorded before the tempo changes in every case of the table.
class LoopUnderTempoChange : public ProcessorFixture, public ::testing::WithParamInterface<TempoChangeCase>
{
protected:
    void SetUp() override
    {
        playTheLoopAloneOnTheSecondBar (*this);

        const auto& c = GetParam();
        playHeadAt (c.tempo.from);
        prepare (c.sampleRate, c.blockSize);

        const int bar = juce::roundToInt (4.0 * 60.0 / c.tempo.from * c.sampleRate);
        hz = std::round (440.0 * bar / c.sampleRate) * c.sampleRate / bar;
    }

    // The input all through the song: a sine whose whole cycles fill the loop's bar before the change.
    juce::AudioBuffer<float> sineFillingTheBar() const
    {
        const auto& c = GetParam();
        const int numSamples = songLength();
        juce::AudioBuffer<float> audio (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / c.sampleRate);
            audio.setSample (0, i, value);
            audio.setSample (1, i, value);
        }
        return audio;
    }

    // The song until three bars after the change is over.
    int songLength() const
    {
        const auto& c = GetParam();
        return (int) ((c.secondsToEnd() + 12.0 * 60.0 / c.tempo.to) * c.sampleRate);
    }

    double hz = 440.0;
};

class HeldLoopUnderTempoChange : public LoopUnderTempoChange {};

// The field records a sine whose whole cycles fill the loop's bar and is held where the change
// begins. The content passes under the loop at the field's speed: while the field is L samples long,
// the sine it held at L0 samples comes out at L0 / L times its frequency, and its second difference
// stays within its peak times the square of that phase step (twice that for the loop's saturation),
// at a block boundary as anywhere else. A read that jumps by a quarter of a sample exceeds that.
// Where the tempo jumps, the held field is stretched at once and the content's speed changes from
// one sample to the next; the read goes on from where the content it played now lies. The second
// difference around the first sample at the new speed may then also take the change of the phase
// step, the peak times the difference of the two steps, but no more: the read does not move to
// where the song position, which the host reached partly at the old tempo, falls at the new one.
TEST_P (HeldLoopUnderTempoChange, TheLoopReadsOnThroughTheStretch)
{
    const auto& c = GetParam();
    auto audio = sineFillingTheBar();
    const int numSamples = audio.getNumSamples();

    const auto& engine = processor.getActiveFieldEngine();
    HostSong song (*this, c.host, c.tempo);
    std::vector<int> blockEnds, lengths; // where each block ends, and the field's length in it
    int heldFrom = -1, recordedLength = 0;

    song.play (audio, c.blockSize, [&] (int played)
    {
        blockEnds.push_back (played);
        lengths.push_back (engine.getPublishedLength());

        // The block that crosses the change's start is the last one that records at the old tempo.
        if (heldFrom < 0 && song.quarters >= c.tempo.start)
        {
            setParameter ("freeze", 1.0f);
            heldFrom = played;
            recordedLength = engine.getPublishedLength();
        }
    }, {}, c.firstBlock());

    ASSERT_GT (heldFrom, 0);
    ASSERT_TRUE (processor.fieldFrozen.load());
    ASSERT_NE (lengths.back(), recordedLength) << "the field was not stretched";

    const float* out = audio.getReadPointer (0);
    float peak = 0.0f;
    for (int i = heldFrom; i < numSamples; ++i)
        peak = std::max (peak, std::abs (out[i]));
    ASSERT_GT (peak, 0.3f);

    const auto step = [&] (size_t block)
    {
        return juce::MathConstants<double>::twoPi * hz / c.sampleRate * recordedLength / lengths[block];
    };

    int breaks = 0, atBoundaries = 0, boundaries = 0, first = -1;
    size_t block = 0;
    for (int i = heldFrom + 1; i < numSamples - 1; ++i)
    {
        while (blockEnds[block] <= i)
            ++block;

        // A block's first sample is the last of the old step and the first of the new.
        const bool blockStart = block > 0 && blockEnds[block - 1] == i;
        const double w = step (block), before = blockStart ? step (block - 1) : w;
        const double limit = 2.0 * peak * std::max (w, before) * std::max (w, before) + peak * std::abs (w - before);
        const bool broken = std::abs (out[i + 1] - 2.0 * out[i] + out[i - 1]) > limit;
        const bool atBoundary = blockStart || blockEnds[block] == i + 1;

        boundaries += blockStart ? 1 : 0;
        breaks += broken ? 1 : 0;
        atBoundaries += broken && atBoundary ? 1 : 0;
        first = broken && first < 0 ? i : first;
    }

    EXPECT_GT (boundaries, 20);
    EXPECT_EQ (breaks, 0) << atBoundaries << " of them at the edges of " << boundaries
                          << " blocks; the first at sample " << first << ", the field held from " << heldFrom;
}

INSTANTIATE_TEST_SUITE_P (TempoChange, HeldLoopUnderTempoChange, ::testing::ValuesIn (tempoChanges (true)),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

class RecordingLoopUnderTempoChange : public LoopUnderTempoChange {};

// A recording field keeps every sample where it was recorded through a ramp's small length changes,
// so the loop's playhead moves on by exactly the samples rendered, whichever way the loop's start and
// length move, but for a wrap by a whole loop: by the length the loop had when its pass began to
// blend into the next, a block and 5 ms back at most. The sine it plays, recorded as the song went,
// comes out without a jump at the block boundaries: its second difference stays within twice its
// peak times the square of its phase step, plus what a seam's 5 ms blend of content that no longer
// fits the bar adds, the difference of two points of the sine (twice its peak at most) over the
// blend's length. (A jump beyond 1 % clears a recording field and the loop starts anew: the table's
// jumps are left out.)
TEST_P (RecordingLoopUnderTempoChange, TheLoopReadsOnWhereTheRecordingLies)
{
    const auto& c = GetParam();
    auto audio = sineFillingTheBar();
    const auto& engine = processor.getActiveFieldEngine();
    HostSong song (*this, c.host, c.tempo);

    const int recent = c.blockSize + (int) (0.01 * c.sampleRate);
    std::vector<std::pair<int, int>> loopLengths; // the last blocks' ends and loop lengths
    std::vector<int> boundaries;                  // block boundaries from the change's start on
    int previous = -1, previousEnd = 0, jumps = 0, firstJump = 0;

    song.play (audio, c.blockSize, [&] (int played)
    {
        const int playhead = engine.sharedLoopPlayhead.load();
        const int field = engine.getPublishedLength();
        loopLengths.emplace_back (played, engine.sharedLoopLength.load());
        loopLengths.erase (std::remove_if (loopLengths.begin(), loopLengths.end(),
                                           [&] (const auto& block) { return block.first < played - recent; }),
                           loopLengths.end());

        if (previous >= 0 && song.quarters > c.tempo.start)
        {
            int off = (playhead - previous - (played - previousEnd)) % field;
            off = off > field / 2 ? off - field : off < -field / 2 ? off + field : off;
            const bool wrap = std::any_of (loopLengths.begin(), loopLengths.end(),
                                           [off] (const auto& block) { return std::abs (off) == block.second; });
            if (off != 0 && ! wrap)
            {
                firstJump = jumps == 0 ? off : firstJump;
                ++jumps;
            }
            boundaries.push_back (previousEnd);
        }

        previous = playhead;
        previousEnd = played;
    }, {}, c.firstBlock());

    ASSERT_FALSE (processor.fieldFrozen.load());
    ASSERT_GT (boundaries.size(), 20u);
    EXPECT_EQ (jumps, 0) << "of " << boundaries.size() << " blocks; the first by " << firstJump << " samples";

    const float* out = audio.getReadPointer (0);
    float peak = 0.0f;
    for (int i = boundaries.front(); i < audio.getNumSamples(); ++i)
        peak = std::max (peak, std::abs (out[i]));
    ASSERT_GT (peak, 0.3f);

    const double w = juce::MathConstants<double>::twoPi * hz / c.sampleRate;
    const double limit = 2.0 * peak * w * w + 2.0 * peak / (int) (0.005 * c.sampleRate);
    int breaks = 0, firstBreak = -1;
    for (const int s : boundaries)
        for (const int i : { s - 1, s })
            if (std::abs (out[i + 1] - 2.0 * out[i] + out[i - 1]) > limit)
            {
                firstBreak = breaks++ == 0 ? i : firstBreak;
            }

    EXPECT_EQ (breaks, 0) << "at " << boundaries.size() << " block boundaries; the first at sample " << firstBreak;
}

INSTANTIATE_TEST_SUITE_P (TempoChange, RecordingLoopUnderTempoChange, ::testing::ValuesIn (tempoChanges (false)),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
