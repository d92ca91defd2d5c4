// Host tempo changes: a tempo ramped block by block, and a jump of the tempo on a bar line inside a
// block that the plug-in hears of at the next block. Whatever the tempo does, every step line fires
// once and on its line, the field loop reads on without a jump, and a stutter keeps repeating.

#include "HostSong.h"
#include "ProcessorFixture.h"

#include "params/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
        setParameter ("feedback", 0.0f);
        setParameter ("headsMute", 1.0f);
        setParameter ("mix", 1.0f);
        setParameter ("loopOn", 1.0f);
        setParameter ("loopLevel", 1.0f);
        setParameter ("loopBars", 0.0f);
        setParameter ("loopPosition", 0.333f);
        setParameter ("freezeQuantize", 0.0f);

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
