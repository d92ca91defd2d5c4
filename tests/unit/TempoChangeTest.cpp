// A host tempo that moves while field A records. A move of the field length by at most 1 % keeps
// what the field holds and lets the heads play on (tempo automation moves it a few samples every
// block); a larger move empties the field and stops the heads until the next step line. A Hold
// loop locked to a note value keeps its loop under that automation. A frozen field stretches with
// the tempo instead, and its heads read on through the stretched content.

#include "StateFixture.h"

#include "params/ParameterIds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

namespace
{
using marrowfen::params::headParamId;
using marrowfen::params::stepParamId;

class TempoChangeTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        // Head 1 plays a one-second window (longer than any step here) from every sixteenth step of
        // a one-bar sequence; the other heads have no step. Field A records a constant 0.25, as tanh(0.25).
        for (int head = 0; head < 6; ++head)
            for (int step = 0; step < 16; ++step)
                setParameter (stepParamId (head, step), head == 0 ? 1.0f : 0.0f);
        setParameter (headParamId (0, "sizeLock"), 0.0f); // "Free"
        setParameter (headParamId (0, "size"), 1.0f);
        setParameter (headParamId (0, "modeAmount"), 0.0f); // one pass through the window
        setParameter ("sequenceBars", 0.0f);
        setParameter ("feedback", 0.0f);
        setParameter ("input", 1.0f);
    }

    // Renders one block at the tempo from the current song position, and counts the samples since
    // the last sixteenth line: the step there triggered head 1, which has played since.
    void playBlock (double bpm, int numSamples)
    {
        playHeadAt (bpm, 4, 4, true, quarters);

        const double samplesPerSixteenth = sampleRate * 60.0 / bpm / 4.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sixteenth = (std::int64_t) std::floor (quarters * 4.0 + i / samplesPerSixteenth + 1.0e-9);
            if (sixteenth != lastSixteenth)
                samplesSinceStep = 0;
            lastSixteenth = sixteenth;
            ++samplesSinceStep;
        }

        processOneBlock (numSamples, 0.25f);
        quarters += numSamples / sampleRate * bpm / 60.0;
    }

    void playAt (double bpm, int numSamples)
    {
        for (int done = 0; done < numSamples; done += 512)
            playBlock (bpm, std::min (512, numSamples - done));
    }

    // Head 1 of the field has played, untouched, since the last step.
    void expectPlayingSinceTheLastStep (int field, const std::string& where) const
    {
        const auto& voice = processor.getFieldEngine (field).voices[0];
        EXPECT_TRUE (voice.active) << where;
        EXPECT_EQ (voice.elapsed, (double) samplesSinceStep) << where << ": a trigger off the steps";
    }

    static int countRecorded (const stateblob::Field& field)
    {
        int count = 0;
        for (const float sample : field.audio->left)
            count += sample != 0.0f ? 1 : 0;
        return count;
    }

    double quarters = 0.0;
    std::int64_t lastSixteenth = -1;
    int samplesSinceStep = 0;
};

//==============================================================================
// Tempo automation from 120 to 126 bpm over 8 bars: the field shrinks from 384,000 to 365,714
// samples by a dozen samples a block. It records two laps meanwhile, so all of it holds the input,
// and head 1 starts only on its steps. While A and B are blended, B's heads play on with A's.

struct RampCase
{
    const char* name;
    bool blend;
    bool frozen; // field A records a whole field at 120 bpm first and is frozen through the ramp

    friend void PrintTo (const RampCase& c, std::ostream* os) { *os << c.name; }
};

class TempoRamp : public TempoChangeTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P (TempoRamp, KeepsTheRecordingAndTriggersOnlyOnSteps)
{
    if (GetParam().blend)
    {
        setParameter ("abBlendEnabled", 1.0f);
        setParameter ("abBlend", 0.5f);
    }
    prepare();

    if (GetParam().frozen)
    {
        setParameter ("freezeQuantize", 0.0f); // at once
        playAt (120.0, 384000);
        setParameter ("freeze", 1.0f);
        playAt (120.0, 96000); // a bar, so that head 1 plays from a step again
        ASSERT_TRUE (processor.fieldFrozen.load());
    }

    const double rampStart = quarters;
    int block = 0;
    while (quarters < rampStart + 32.0)
    {
        playBlock (120.0 + 6.0 * (quarters - rampStart) / 32.0, 512);

        const auto where = "block " + std::to_string (block++);
        expectPlayingSinceTheLastStep (0, where);
        if (GetParam().blend)
            expectPlayingSinceTheLastStep (1, where);
        if (HasFailure())
            return;
    }

    const auto blob = statetest::savedBlob (processor);
    const auto& fieldA = blob.fields[0];
    ASSERT_TRUE (fieldA.present && fieldA.audio.has_value());
    EXPECT_NEAR (fieldA.numSamples, 365714, 60); // 46,080,000 / 126; the last block's tempo is a hair below 126
    EXPECT_GE (countRecorded (fieldA), (int) (0.9 * fieldA.numSamples));
}

INSTANTIATE_TEST_SUITE_P (Tempo, TempoRamp,
                          ::testing::Values (RampCase { "fieldAlone", false, false }, RampCase { "blended", true, false },
                                             RampCase { "frozen", false, true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// One move of the tempo in the middle of a step, after 195,000 samples recorded at 120 bpm (field
// 384,000 samples, so 1 % is 3,840). The field length is 46,080,000 / bpm.

struct TempoMoveCase
{
    const char* name;
    double bpm;
    int fieldLength;
    bool kept;
};

class TempoMove : public TempoChangeTest, public ::testing::WithParamInterface<TempoMoveCase> {};

TEST_P (TempoMove, KeepsTheFieldWithinOnePercentAndStartsAfreshBeyond)
{
    const auto& c = GetParam();
    prepare();
    playAt (120.0, 195000); // 8.125 quarter notes: half-way through sixteenth 32
    ASSERT_EQ (samplesSinceStep, 3000);

    playBlock (c.bpm, 512); // within sixteenth 32 at any of these tempos

    const auto blob = statetest::savedBlob (processor);
    const auto& fieldA = blob.fields[0];
    ASSERT_TRUE (fieldA.present && fieldA.audio.has_value());
    EXPECT_EQ (fieldA.numSamples, c.fieldLength);

    const auto& voice = processor.getFieldEngine (0).voices[0];
    if (c.kept)
    {
        // Everything recorded stays, and writing goes on where it was.
        EXPECT_EQ (countRecorded (fieldA), 195512);
        EXPECT_EQ (fieldA.writePosition, 195512);
        EXPECT_EQ (voice.elapsed, 3512.0); // still the trigger of sixteenth 32
    }
    else
    {
        // Only the block after the move is recorded, from the field's start. The heads stop with
        // the old content and wait for the next step line: sixteenth 32 fired on its own line.
        EXPECT_EQ (countRecorded (fieldA), 512);
        EXPECT_EQ (fieldA.writePosition, 512);
        EXPECT_FALSE (voice.active);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Tempo, TempoMove,
    ::testing::Values (TempoMoveCase { "fasterWithinOnePercent", 121.2, 380198, true },   // 3,802 shorter
                       TempoMoveCase { "fasterBeyondOnePercent", 121.25, 380041, false }, // 3,959 shorter
                       TempoMoveCase { "slowerWithinOnePercent", 119.0, 387227, true },   // 3,227 longer
                       TempoMoveCase { "slowerBeyondOnePercent", 118.8, 387879, false },  // 3,879 longer
                       TempoMoveCase { "jumpTo90", 90.0, 512000, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
//==============================================================================
// A stored slot loaded into field A while the tempo creeps (0.01 bpm a block moves the field by
// about 32 samples) is the field's content like a recording: it stays through small moves, and a
// move beyond 1 % clears it as it clears a recording.

struct SlotLoadCase
{
    const char* name;
    double bpmStep; // per block from the load on
    bool kept;

    friend void PrintTo (const SlotLoadCase& c, std::ostream* os) { *os << c.name; }
};

class SlotLoadUnderTempoMoves : public TempoChangeTest, public ::testing::WithParamInterface<SlotLoadCase> {};

TEST_P (SlotLoadUnderTempoMoves, KeepsTheLoadedRecordingThroughSmallMoves)
{
    const auto& c = GetParam();
    setParameter ("freezeQuantize", 0.0f); // at once
    prepare();

    playAt (120.0, 96000); // two seconds of an eight-second field
    setParameter ("freeze", 1.0f);
    playBlock (120.0, 512);
    ASSERT_TRUE (processor.storeFieldToSelectedSlot());
    const int stored = countRecorded (statetest::savedBlob (processor).fields[0]);
    ASSERT_GE (stored, 96000);

    setParameter ("freeze", 0.0f);
    playBlock (120.0, 512);
    playBlock (120.0 + c.bpmStep, 512);

    ASSERT_TRUE (processor.loadSelectedSlotToField());
    double bpm = 120.0 + c.bpmStep;
    for (int block = 0; block < 4; ++block)
        playBlock (bpm += c.bpmStep, 512);

    const auto blob = statetest::savedBlob (processor);
    ASSERT_TRUE (blob.fields[0].present && blob.fields[0].audio.has_value());
    if (c.kept)
        EXPECT_GE (countRecorded (blob.fields[0]), stored * 99 / 100); // resampled to a length at most 1 % off
    else
        EXPECT_LE (countRecorded (blob.fields[0]), 4 * 512); // only what was recorded after the clear
}

INSTANTIATE_TEST_SUITE_P (Tempo, SlotLoadUnderTempoMoves,
                          ::testing::Values (SlotLoadCase { "steady", 0.0, true },
                                             SlotLoadCase { "creepingUp", 0.01, true },
                                             SlotLoadCase { "creepingDown", -0.01, true },
                                             SlotLoadCase { "jumpingBeyondOnePercent", 1.5, false }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
//==============================================================================
// Saves and slot stores made on this thread while an audio thread renders blocks back to back with
// the tempo gliding between 120 and 126 bpm: the field's length moves during every copy. Each copy
// still holds the recording, at one of the lengths the ramp passed through. At 8 kHz, so that the
// field (7,680,000 / bpm samples) is small and each copy quick under a sanitizer too.

class SavesDuringATempoRamp : public TempoChangeTest
{
protected:
    static constexpr double rate = 8000.0;
    static constexpr int blockSize = 128;

    void TearDown() override { stopRamp(); }

    void renderBlockAt (double bpm)
    {
        playHeadAt (bpm, 4, 4, true, songQuarters);
        processOneBlock (blockSize, 0.25f);
        songQuarters += blockSize / rate * bpm / 60.0;
    }

    void startRamp()
    {
        stop.store (false);
        audio = std::thread ([this] {
            double bpm = 120.0, step = 0.02;
            while (! stop.load())
            {
                if (bpm + step > 126.0 || bpm + step < 120.0)
                    step = -step;
                renderBlockAt (bpm += step);
                blocks.fetch_add (1);
            }
        });
    }

    void stopRamp()
    {
        stop.store (true);
        if (audio.joinable())
            audio.join();
    }

    // Waits, bounded, until the audio thread has rendered `count` more blocks.
    bool waitForBlocks (int count) const
    {
        const int target = blocks.load() + count;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (blocks.load() < target)
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    static void expectHoldsTheRecording (int numSamples, int recorded, const std::string& what)
    {
        EXPECT_GE (numSamples, 60952) << what; // 7,680,000 / 126
        EXPECT_LE (numSamples, 64000) << what; // 7,680,000 / 120
        // The field is recorded whole but for the room a lengthening adds at its end, which stays
        // silent until the write head passes it: at most 5 % in this ramp.
        EXPECT_GE (recorded, numSamples * 9 / 10) << what;
    }

    double songQuarters = 0.0;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio;
};

TEST_F (SavesDuringATempoRamp, WriteTheRecordingEveryTime)
{
    setParameter ("freezeQuantize", 0.0f); // at once
    prepare (rate, blockSize);
    for (int recorded = 0; recorded <= 64000; recorded += blockSize) // a whole field
        renderBlockAt (120.0);

    startRamp();
    for (int save = 0; save < 6; ++save)
    {
        ASSERT_TRUE (waitForBlocks (20));
        const auto blob = statetest::savedBlob (processor);
        const auto& field = blob.fields[0];
        ASSERT_TRUE (field.present && field.audio.has_value()) << "save " << save;
        expectHoldsTheRecording (field.numSamples, countRecorded (field), "save " + std::to_string (save));
    }
    stopRamp();

    // Frozen, the field stretches with the tempo instead, and a slot stores it whole.
    setParameter ("freeze", 1.0f);
    startRamp();
    for (int store = 0; store < 4; ++store)
    {
        ASSERT_TRUE (waitForBlocks (20));
        processor.setSelectedSlot (store);
        ASSERT_TRUE (processor.storeFieldToSelectedSlot()) << "store " << store;
    }
    stopRamp();

    const auto blob = statetest::savedBlob (processor);
    for (int store = 0; store < 4; ++store)
    {
        const auto& slot = blob.slots[(size_t) store];
        ASSERT_TRUE (slot.present && slot.audio.has_value()) << "slot " << store;
        int recorded = 0;
        for (const float sample : slot.audio->left)
            recorded += sample != 0.0f ? 1 : 0;
        expectHoldsTheRecording (slot.numSamples, recorded, "slot " + std::to_string (store));
    }
}

//==============================================================================
// The same 8-bar ramp under a Hold loop locked to a quarter note, started once by a note while
// field A records a sine. The quarter note shortens from 24,000 to 22,857 samples, less than a
// sample a block, and the loop keeps its length and its fade until the size has moved more than
// 1 % from it: loops of 24,000, about 23,760, 23,522, 23,287 and 23,054 samples, so four fade-ins
// after the trigger (a fifth loop would be shorter than 22,824 samples, which the ramp never reaches).
class HoldTempoRamp : public ProcessorFixture {};

TEST_F (HoldTempoRamp, ALockedLoopFadesInAgainOnlyEachTimeItsSizeMovedOnePercent)
{
    for (int head = 0; head < 6; ++head)
        for (int step = 0; step < 16; ++step)
            setParameter (stepParamId (head, step), 0.0f);
    setParameter (headParamId (0, "playMode"), 3.0f);   // Hold
    setParameter (headParamId (0, "sizeLock"), 6.0f);   // 1/4
    setParameter (headParamId (0, "modeAmount"), 1.0f); // the loop is the whole window
    setParameter ("feedback", 0.0f);
    setParameter ("input", 1.0f);
    prepare();

    constexpr int blockSize = 512;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double quarters = 0.0;
    std::int64_t sample = 0;
    double lastElapsed = 0.0;
    int fadeIns = 0;

    while (quarters < 32.0)
    {
        const double bpm = 120.0 + 6.0 * quarters / 32.0;
        playHeadAt (bpm, 4, 4, true, quarters);

        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            const double phase = juce::MathConstants<double>::twoPi * 220.0 * (double) sample / sampleRate;
            const auto value = (float) (0.5 * std::sin (phase));
            block.setSample (0, i, value);
            block.setSample (1, i, value);
        }

        midi.clear();
        if (quarters == 0.0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0); // head 1
        processor.processBlock (block, midi);
        quarters += blockSize / sampleRate * bpm / 60.0;

        // A loop built again within the block has played only since then.
        const auto& voice = processor.getFieldEngine (0).voices[0];
        ASSERT_TRUE (voice.active);
        if (voice.elapsed < lastElapsed + blockSize)
            ++fadeIns;
        lastElapsed = voice.elapsed;
    }

    EXPECT_EQ (fadeIns, 4);
}

//==============================================================================
// A frozen field under a tempo ramp: field A holds eight seconds of a 441.3 Hz sine recorded at
// 120 bpm (384,000 samples), and head 1 alone, started by a note, plays on while the tempo glides
// to 126 bpm over a bar in blocks of 512. Every block the held field is heard resampled to its new
// length, about a hundred samples shorter; a head that reads on through the content sounds as
// smooth as at a steady tempo. A block boundary counts as a break where the output's second difference
// across it is over four times the largest inside the blocks either side (a steady sine's second
// difference is ω² times its amplitude; a read position that jumps by a quarter sample exceeds it
// fourfold). The content passes under the head at the field's own speed: 384,000 / L stored samples
// per output sample (times 1 - 0.12 x slip) while the field is L samples long, so the output has
// as many cycles as that much of the sine holds, even far into the field where a head whose
// positions stayed put would read several per cent too fast.

struct StretchCase
{
    const char* name;
    int playMode;      // 0 Repeat, 1 Ping-pong, 3 Hold
    float time;        // head 1's position value: the window starts (1 - time / 6) x 8 s into the field
    float size;        // seconds, with the lock Free; ignored when sizeLock is set
    int sizeLock;      // 0 Free, 6 a quarter note
    float modeAmount;
    float pitch;       // semitones
    float slip;        // the head's slip control
    bool blend;        // field B is active and held, and A plays as the blend's other field
    bool checkSpeed;   // the window reads forward, once, through the whole ramp

    friend void PrintTo (const StretchCase& c, std::ostream* os) { *os << c.name; }
};

class FrozenFieldRamp : public TempoChangeTest, public ::testing::WithParamInterface<StretchCase>
{
protected:
    static constexpr double frequency = 441.3;
    static constexpr int recordedLength = 384000; // the field at 120 bpm
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        TempoChangeTest::SetUp();
        for (int step = 0; step < 16; ++step)
            setParameter (stepParamId (0, step), 0.0f); // head 1 plays only from its note

        const auto& c = GetParam();
        setParameter (headParamId (0, "playMode"), (float) c.playMode);
        setParameter (headParamId (0, "time"), c.time);
        setParameter (headParamId (0, "sizeLock"), (float) c.sizeLock);
        setParameter (headParamId (0, "size"), c.size);
        setParameter (headParamId (0, "modeAmount"), c.modeAmount);
        setParameter (headParamId (0, "pitch"), c.pitch);
        setParameter (headParamId (0, "drift"), c.slip);
        setParameter ("freezeQuantize", 0.0f); // at once
    }

    juce::AudioBuffer<float> renderBlock (double bpm, bool sine, int noteAt = -1)
    {
        playHeadAt (bpm, 4, 4, true, quarters);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto value = sine ? (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency
                                                               * (double) (recordedSamples + i) / sampleRate))
                                    : 0.0f;
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }
        if (sine)
            recordedSamples += blockSize;

        juce::MidiBuffer midi;
        if (noteAt >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), noteAt); // head 1
        processor.processBlock (buffer, midi);
        quarters += blockSize / sampleRate * bpm / 60.0;
        return buffer;
    }

    // Second differences of the left channel at each sample of the block but its edges.
    static double largestInside (const juce::AudioBuffer<float>& block)
    {
        double largest = 0.0;
        for (int i = 1; i + 1 < block.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (secondDifference (block.getSample (0, i - 1), block.getSample (0, i),
                                                                     block.getSample (0, i + 1))));
        return largest;
    }

    static double secondDifference (float before, float at, float after)
    {
        return (double) before - 2.0 * (double) at + (double) after;
    }

    int recordedSamples = 0;
};

TEST_P (FrozenFieldRamp, AHeadReadsOnThroughTheStretchedContentWithoutABreak)
{
    const auto& c = GetParam();
    prepare();

    while (recordedSamples < recordedLength) // one whole field, so that it holds the sine everywhere
        renderBlock (120.0, true);
    setParameter ("freeze", 1.0f);
    if (c.blend)
    {
        setParameter ("freezeB", 1.0f);
        setParameter ("recordField", 1.0f); // B plays, held; A is the blend's other field
        setParameter ("abBlendEnabled", 1.0f);
        setParameter ("abBlend", 0.0f); // only A is heard
    }
    renderBlock (120.0, false);
    ASSERT_TRUE (processor.fieldFrozen.load());
    const auto& field = processor.getFieldEngine (0);
    ASSERT_EQ (field.fieldLength, recordedLength);

    // The note lands inside a block; the voice then fades in over 5 ms before the ramp begins.
    auto previous = renderBlock (120.0, false, 100);
    previous = renderBlock (120.0, false);
    ASSERT_TRUE (field.voices[0].active);

    const double rampStart = quarters;
    int boundaries = 0, breaks = 0;
    double cycles = 0.0, expectedCycles = 0.0;
    bool wasUp = previous.getSample (0, blockSize - 1) >= 0.0f;
    float before = previous.getSample (0, blockSize - 2), last = previous.getSample (0, blockSize - 1);

    while (quarters < rampStart + 4.0)
    {
        const auto block = renderBlock (120.0 + 6.0 * (quarters - rampStart) / 4.0, false);
        if (! field.voices[0].active)
            break;

        // The boundary before this block, against the larger of the two blocks' own curvature.
        const double jump = std::max (std::abs (secondDifference (before, last, block.getSample (0, 0))),
                                      std::abs (secondDifference (last, block.getSample (0, 0), block.getSample (0, 1))));
        if (jump > 4.0 * std::max (largestInside (previous), largestInside (block)))
            ++breaks;
        ++boundaries;

        for (int i = 0; i < blockSize; ++i)
        {
            const bool up = block.getSample (0, i) >= 0.0f;
            cycles += up && ! wasUp ? 1.0 : 0.0; // a rising zero crossing
            wasUp = up;
        }
        const double speed = 1.0 - 0.12 * (double) c.slip;
        expectedCycles += blockSize * speed * frequency / sampleRate * recordedLength / field.fieldLength;

        before = block.getSample (0, blockSize - 2);
        last = block.getSample (0, blockSize - 1);
        previous = block;
    }

    EXPECT_GE (boundaries, 150) << "head 1 stopped early in the ramp";
    EXPECT_LT (field.fieldLength, 366000); // the ramp has shrunk the field nearly 5 %
    EXPECT_EQ (breaks, 0) << "of " << boundaries << " block boundaries"; // none at a steady tempo either
    if (c.checkSpeed)
    {
        EXPECT_NEAR (cycles, expectedCycles, 2.0) << "the head reads through the content at another speed";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Tempo, FrozenFieldRamp,
    ::testing::Values (
        // One pass through a 2 s window from 0.25 s, and from 5.5 s, near the field's end.
        StretchCase { "repeatNearTheStart", 0, 5.8125f, 2.0f, 0, 0.0f, 0.0f, 0.0f, false, true },
        StretchCase { "repeatNearTheEnd", 0, 1.875f, 2.0f, 0, 0.0f, 0.0f, 0.0f, false, true },
        StretchCase { "repeatSlipping", 0, 1.875f, 2.0f, 0, 0.0f, 0.0f, 0.5f, false, true },
        // A fifth up: the shifter's taps sweep 100 ms of the content around the read position.
        StretchCase { "repeatPitched", 0, 1.875f, 2.0f, 0, 0.0f, 7.0f, 0.0f, false, false },
        // A Ping-pong window of 1 s at 4 s, eight cycles.
        StretchCase { "pingPong", 1, 3.0f, 1.0f, 0, 1.0f, 0.0f, 0.0f, false, false },
        // Hold loops over the whole window: a quarter note at 5.5 s, and a free 0.6 s at 3 s, whose
        // size control stays where it was while the loop stretches with the content.
        StretchCase { "holdLockedToAQuarter", 3, 1.875f, 1.0f, 6, 1.0f, 0.0f, 0.0f, false, false },
        StretchCase { "holdFree", 3, 3.75f, 0.6f, 0, 1.0f, 0.0f, 0.0f, false, false },
        // The blend's other field stretches as the active one does.
        StretchCase { "blendsOtherField", 0, 1.875f, 2.0f, 0, 0.0f, 0.0f, 0.0f, true, true },
        StretchCase { "blendsOtherFieldHold", 3, 1.875f, 1.0f, 6, 1.0f, 0.0f, 0.0f, true, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
