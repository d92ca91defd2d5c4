// Capture, freeze and the A/B blend, driven through the processor with a host transport.

#include "ProcessorFixture.h"

#include "engine/SafeConvert.h"

#include <cmath>
#include <functional>
#include <string>

namespace
{
// A distinct, never-zero input value for every song sample, so the field shows which sample went
// where and which were not written.
float inputAt (int songSample)
{
    return 0.05f + 0.9f * (float) (songSample % 100003) / 100003.0f;
}

// The processor records tanh(input) when the feedback is 0 and the input gain 1 (to the last bits:
// the gain parameter's own value may lie a rounding step off 1).
float recordedAt (int songSample) { return std::tanh (inputAt (songSample)); }

class CaptureFreezeTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        setParameter ("headsMute", 1.0f);
    }

    // A sample of the active field as recorded: 0 where nothing has been written since the field
    // was last emptied. Only for a field still at the length it was recorded at.
    float fieldSample (int index) const
    {
        const auto& engine = processor.getActiveFieldEngine();
        return engine.readStoredSample (engine.currentBuffer, 0, index);
    }

    // The sample in the buffer itself, whatever length the field is now heard at.
    float rawSample (int index) const
    {
        const auto& engine = processor.getActiveFieldEngine();
        return engine.fieldBuffers[(size_t) engine.currentBuffer].getSample (0, index);
    }

    const FieldEngine& field() const { return processor.getActiveFieldEngine(); }

    // Renders the next `count` samples of the song-indexed input in blocks of `blockSize`.
    void play (int count, int blockSize = 512)
    {
        juce::AudioBuffer<float> input (2, count);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                input.setSample (c, i, inputAt (songSample + i));
        render (input, blockSize);
        songSample += count;
    }

    // A capture asked for while the transport is stopped, so that it starts at song position 0.
    void armWhileStopped (double bpm, int numerator, int denominator, float lengthChoice)
    {
        setParameter ("captureLength", lengthChoice);
        playHeadAt (bpm, numerator, denominator, false);
        prepare();
        processOneBlock (512);
        processor.requestCapture();
        processOneBlock (512);
        ASSERT_EQ (processor.getCaptureState(), CaptureState::armed);
        playHeadAt (bpm, numerator, denominator, true, 0.0);
        songSample = 0;
    }

    int songSample = 0;
};

//==============================================================================
// Capture lengths: bars x quarter notes per bar x samples per quarter note, 48,000 x 60 / bpm.

struct CaptureLengthCase
{
    const char* name;
    double bpm;
    int numerator, denominator;
    float lengthChoice;   // captureLength: 1 "1 Bar", 2 "2 Bars", 3 "4 Bars"
    int expectedSamples;
    int fieldLength;      // four bars
};

class CaptureLength : public CaptureFreezeTest, public ::testing::WithParamInterface<CaptureLengthCase> {};

TEST_P (CaptureLength, RecordsItsBarsFromTheFirstBarLineAndFreezesTheField)
{
    const auto& c = GetParam();
    armWhileStopped (c.bpm, c.numerator, c.denominator, c.lengthChoice);

    play (c.expectedSamples + 1024);

    EXPECT_EQ (processor.getCaptureState(), CaptureState::done);
    EXPECT_EQ (processor.getCaptureProgress(), 1.0f);
    EXPECT_TRUE (processor.fieldFrozen.load());
    ASSERT_EQ (field().fieldLength, c.fieldLength);

    // Song position 0 is a bar line: the capture took samples 0 .. expected - 1 and nothing after.
    EXPECT_EQ (field().writePosition, c.expectedSamples % c.fieldLength);
    EXPECT_FLOAT_EQ (fieldSample (0), recordedAt (0));
    EXPECT_FLOAT_EQ (fieldSample (c.expectedSamples - 1), recordedAt (c.expectedSamples - 1));
    if (c.expectedSamples < c.fieldLength)
    {
        EXPECT_EQ (fieldSample (c.expectedSamples), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Capture, CaptureLength,
    ::testing::Values (
        CaptureLengthCase { "oneBarAt120", 120.0, 4, 4, 1.0f, 96000, 384000 },       // 4 x 24,000
        CaptureLengthCase { "oneBar", 240.0, 4, 4, 1.0f, 48000, 192000 },            // 4 x 12,000
        CaptureLengthCase { "twoBars", 240.0, 4, 4, 2.0f, 96000, 192000 },           // 8 x 12,000
        CaptureLengthCase { "fourBars", 240.0, 4, 4, 3.0f, 192000, 192000 },         // 16 x 12,000: the whole field
        CaptureLengthCase { "oneBarThreeFour", 240.0, 3, 4, 1.0f, 36000, 144000 },   // 3 x 12,000
        CaptureLengthCase { "twoBarsThreeFour", 240.0, 3, 4, 2.0f, 72000, 144000 },  // 6 x 12,000
        CaptureLengthCase { "fourBarsThreeFour", 240.0, 3, 4, 3.0f, 144000, 144000 }), // 12 quarter notes
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The timer writes a finished capture's freeze a moment after the audio thread asks for it. A host
// that prepares again in between (an export, a new buffer size) must not cost the take: the field
// stays held and is not recorded over.
TEST_F (CaptureFreezeTest, ACaptureFinishedJustBeforeAPrepareStaysHeld)
{
    armWhileStopped (240.0, 4, 4, 1.0f);
    play (48000 + 1024);                      // one bar at 240 bpm, then a little more
    ASSERT_EQ (processor.getCaptureState(), CaptureState::done);
    ASSERT_EQ (processor.getValueTreeState().getParameter ("freeze")->getValue(), 0.0f); // the timer has not run

    processor.releaseResources();
    prepare();
    EXPECT_EQ (processor.getValueTreeState().getParameter ("freeze")->getValue(), 1.0f);

    play (192000);                            // a whole field's length: a recording field would be overwritten
    EXPECT_TRUE (processor.fieldFrozen.load());
    EXPECT_FLOAT_EQ (fieldSample (0), recordedAt (0));
    EXPECT_FLOAT_EQ (fieldSample (47999), recordedAt (47999));
}

TEST_F (CaptureFreezeTest, ACaptureRequestedMidBarStartsAtTheNextBarLine)
{
    setParameter ("captureLength", 1.0f);
    playHeadAt (240.0);
    prepare();

    play (5120);
    processor.requestCapture();

    // Up to the bar line at 48,000 the capture waits, and the field keeps recording the song.
    play (48000 - 5120);
    EXPECT_EQ (processor.getCaptureState(), CaptureState::armed);

    play (512);
    EXPECT_EQ (processor.getCaptureState(), CaptureState::capturing);

    play (48000);
    EXPECT_EQ (processor.getCaptureState(), CaptureState::done);

    // The capture emptied the field and recorded from its start the bar that began at 48,000.
    EXPECT_FLOAT_EQ (fieldSample (0), recordedAt (48000));
    EXPECT_FLOAT_EQ (fieldSample (47999), recordedAt (95999));
    EXPECT_EQ (fieldSample (48000), 0.0f);
    EXPECT_EQ (field().writePosition, 48000);
}

//==============================================================================
// A tempo that moves by more than 0.001 bpm from the capture's start breaks the capture off; the
// audio recorded so far stays and the field is frozen.

struct TempoStepCase
{
    const char* name;
    double step;
    CaptureState expected;
};

class CaptureTempoStep : public CaptureFreezeTest, public ::testing::WithParamInterface<TempoStepCase> {};

TEST_P (CaptureTempoStep, AbortsOnlyAboveTheTolerance)
{
    const auto& c = GetParam();
    armWhileStopped (240.0, 4, 4, 2.0f);
    play (4096);
    ASSERT_EQ (processor.getCaptureState(), CaptureState::capturing);

    playHeadAt (240.0 + c.step, 4, 4, true, *playHead.position->getPpqPosition());
    play (2048);

    EXPECT_EQ (processor.getCaptureState(), c.expected);

    if (c.expected == CaptureState::aborted)
    {
        EXPECT_TRUE (processor.fieldFrozen.load());
        EXPECT_LT (processor.getCaptureProgress(), 1.0f);
        // The new tempo stretches the held field without touching its samples.
        EXPECT_FLOAT_EQ (rawSample (0), recordedAt (0));
        EXPECT_FLOAT_EQ (rawSample (4095), recordedAt (4095));
        EXPECT_EQ (rawSample (4096), 0.0f); // nothing recorded after the block where it broke off
    }
    else
    {
        EXPECT_FALSE (processor.fieldFrozen.load());
        EXPECT_FLOAT_EQ (fieldSample (6143), recordedAt (6143));
    }
}

INSTANTIATE_TEST_SUITE_P (
    Capture, CaptureTempoStep,
    ::testing::Values (TempoStepCase { "rampOfHalfAThousandth", 0.0005, CaptureState::capturing },
                       TempoStepCase { "stepOfAHundredth", 0.01, CaptureState::aborted },
                       TempoStepCase { "stepDown", -0.01, CaptureState::aborted }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// A tempo move within the tolerance still moves the four-bar field length by a sample or two; the
// capture keeps all it has taken and completes. At 120 bpm a one-bar capture takes 96,000 samples of
// a 384,000-sample field (46,080,000 / bpm); the move comes half-way, after 48,000.

struct CaptureTempoMoveCase
{
    const char* name;
    double move;
    int fieldLength;
    CaptureState expected;
};

class CaptureTempoMove : public CaptureFreezeTest, public ::testing::WithParamInterface<CaptureTempoMoveCase> {};

TEST_P (CaptureTempoMove, KeepsTheTakeWhetherItCompletesOrAborts)
{
    const auto& c = GetParam();
    armWhileStopped (120.0, 4, 4, 1.0f);
    play (48000);
    ASSERT_EQ (processor.getCaptureState(), CaptureState::capturing);

    playHeadAt (120.0 + c.move, 4, 4, true, *playHead.position->getPpqPosition());
    play (48000 + 2048);

    EXPECT_EQ (processor.getCaptureState(), c.expected);
    EXPECT_TRUE (processor.fieldFrozen.load());
    EXPECT_EQ (field().fieldLength, c.fieldLength);

    // The first half stays where it was recorded.
    EXPECT_FLOAT_EQ (rawSample (0), recordedAt (0));
    EXPECT_FLOAT_EQ (rawSample (47999), recordedAt (47999));

    if (c.expected == CaptureState::done)
    {
        // The whole bar plays back, and nothing after it (its end lies within a sample of 96,000).
        EXPECT_EQ (processor.getCaptureProgress(), 1.0f);
        for (const int i : { 0, 47999, 48000, 95999 })
            EXPECT_FLOAT_EQ (fieldSample (i), recordedAt (i)) << i;
        EXPECT_EQ (fieldSample (96001), 0.0f);
    }
    else
    {
        // Broken off at the block of the move: nothing recorded after it, the field held.
        EXPECT_LT (processor.getCaptureProgress(), 1.0f);
        EXPECT_EQ (rawSample (48000), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Capture, CaptureTempoMove,
    ::testing::Values (CaptureTempoMoveCase { "fasterByHalfAThousandth", 0.0005, 383998, CaptureState::done },
                       CaptureTempoMoveCase { "slowerByHalfAThousandth", -0.0005, 384002, CaptureState::done },
                       // Beyond the tolerance: the held field is heard stretched to 383,968.
                       CaptureTempoMoveCase { "fasterByAHundredth", 0.01, 383968, CaptureState::aborted }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A capture whose field is replaced on the way (here by a stored slot loaded into it) has lost what
// it took: it ends aborted, never done.
TEST_F (CaptureFreezeTest, ACaptureWhoseFieldIsReplacedIsNotDone)
{
    setParameter ("captureLength", 1.0f);
    setParameter ("freezeQuantize", 0.0f); // freezes at once
    playHeadAt (240.0);
    prepare();

    play (48000);
    setParameter ("freeze", 1.0f);
    play (512);
    ASSERT_TRUE (processor.storeFieldToSelectedSlot());
    setParameter ("freeze", 0.0f);

    processor.requestCapture();
    play (96000 - songSample + 12000); // a quarter of the bar from the bar line at 96,000
    ASSERT_EQ (processor.getCaptureState(), CaptureState::capturing);

    ASSERT_TRUE (processor.loadSelectedSlotToField());
    play (48000);

    EXPECT_EQ (processor.getCaptureState(), CaptureState::aborted);
    EXPECT_LT (processor.getCaptureProgress(), 1.0f);
}

TEST_F (CaptureFreezeTest, ChangingTheRecordedFieldAbortsACaptureAndKeepsItsAudio)
{
    armWhileStopped (240.0, 4, 4, 1.0f);
    play (2048);
    ASSERT_EQ (processor.getCaptureState(), CaptureState::capturing);

    setParameter ("recordField", 1.0f);
    play (512);

    EXPECT_EQ (processor.getCaptureState(), CaptureState::aborted);
    const auto& a = processor.getFieldEngine (0);
    EXPECT_FLOAT_EQ (a.fieldBuffers[(size_t) a.currentBuffer].getSample (0, 2047), recordedAt (2047));
}

//==============================================================================
// A four-bar capture ends when the field is full, never wrapping onto its own first sample, also
// where the exact four bars lie a fraction above a whole number of samples.

struct FullFieldCase
{
    const char* name;
    double bpm;
    double drift;      // tempo change after 4,096 samples, within the abort tolerance
    int fieldLength;
};

class CaptureFillsTheField : public CaptureFreezeTest, public ::testing::WithParamInterface<FullFieldCase> {};

TEST_P (CaptureFillsTheField, WithoutOverwritingItsStart)
{
    const auto& c = GetParam();
    armWhileStopped (c.bpm, 4, 4, 3.0f);

    play (4096);
    if (c.drift != 0.0)
        playHeadAt (c.bpm + c.drift, 4, 4, true, *playHead.position->getPpqPosition());
    play (c.fieldLength + 2048 - 4096);

    ASSERT_EQ (field().fieldLength, c.fieldLength);
    EXPECT_EQ (processor.getCaptureState(), CaptureState::done);
    EXPECT_EQ (field().writePosition, 0);                // exactly one lap
    EXPECT_FLOAT_EQ (fieldSample (0), recordedAt (0));         // not overwritten by song sample fieldLength
    EXPECT_FLOAT_EQ (fieldSample (c.fieldLength - 1), recordedAt (c.fieldLength - 1));
}

INSTANTIATE_TEST_SUITE_P (
    Capture, CaptureFillsTheField,
    ::testing::Values (
        // 2,880,000 / 710 x 16 = 64,901.41 samples: the field rounds to 64,901.
        FullFieldCase { "fractionBelowAHalf", 710.0, 0.0, 64901 },
        // Exactly 64,000 samples.
        FullFieldCase { "wholeSamples", 720.0, 0.0, 64000 },
        // 0.0009 bpm slower after 4,096 samples: the four bars now count 64,000.08 samples in all,
        // while the field still rounds to 64,000.
        FullFieldCase { "driftWithinTolerance", 720.0, -0.0009, 64000 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A four-bar capture at 60 bpm fills a 768,000-sample field. A move of 0.0009 bpm (within the
// tolerance) five samples before its end shortens the field to 767,988 samples, under the write
// head: the field is full, and the capture ends without writing onto its first samples.
TEST_F (CaptureFreezeTest, ACaptureWhoseFieldShrinksUnderItsWriteHeadEndsFull)
{
    armWhileStopped (60.0, 4, 4, 3.0f);
    play (767995);
    ASSERT_EQ (processor.getCaptureState(), CaptureState::capturing);

    playHeadAt (60.0009, 4, 4, true, *playHead.position->getPpqPosition());
    play (2048);

    EXPECT_EQ (processor.getCaptureState(), CaptureState::done);
    ASSERT_EQ (field().fieldLength, 767988);
    for (const int i : { 0, 7, 11, 767987 })
        EXPECT_FLOAT_EQ (fieldSample (i), recordedAt (i)) << i;
}

//==============================================================================
// Freeze quantize: with the transport playing, turning the freeze on stops the recording at the
// next beat or bar line; with quantize off, at the next block. At 240 bpm a beat is 12,000 samples.

struct FreezeQuantizeCase
{
    const char* name;
    float quantize;
    int expectedStop;
};

class FreezeQuantize : public CaptureFreezeTest, public ::testing::WithParamInterface<FreezeQuantizeCase> {};

TEST_P (FreezeQuantize, StopsWritingAtTheBoundarySample)
{
    const auto& c = GetParam();
    setParameter ("freezeQuantize", c.quantize);
    playHeadAt (240.0);
    prepare();

    play (10240);
    setParameter ("freeze", 1.0f);
    play (512);

    if (c.quantize > 0.0f)
    {
        EXPECT_TRUE (processor.freezeChangePending.load());
        EXPECT_FALSE (processor.fieldFrozen.load());
    }

    play (48000 + 1024 - songSample);

    EXPECT_TRUE (processor.fieldFrozen.load());
    EXPECT_FALSE (processor.freezeChangePending.load());
    EXPECT_EQ (field().writePosition, c.expectedStop);
    EXPECT_FLOAT_EQ (fieldSample (c.expectedStop - 1), recordedAt (c.expectedStop - 1));
    EXPECT_EQ (fieldSample (c.expectedStop), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Freeze, FreezeQuantize,
    ::testing::Values (FreezeQuantizeCase { "off", 0.0f, 10240 },     // the block after the change
                       FreezeQuantizeCase { "beat", 1.0f, 12000 },
                       FreezeQuantizeCase { "bar", 2.0f, 48000 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (CaptureFreezeTest, UnfreezingAtABarLineRealignsTheWriteHeadToTheSong)
{
    playHeadAt (240.0);
    prepare();
    play (10240);
    setParameter ("freeze", 1.0f);
    play (48000 + 1024 - songSample);   // frozen at 48,000
    ASSERT_EQ (field().writePosition, 48000);

    setParameter ("freeze", 0.0f);
    play (96000 + 512 - songSample);    // unfrozen at the bar line 96,000

    // The write head continues where the song falls in the field: song sample 96,512.
    EXPECT_FALSE (processor.fieldFrozen.load());
    EXPECT_EQ (field().writePosition, 96512);
    EXPECT_FLOAT_EQ (fieldSample (96000), recordedAt (96000));
    EXPECT_EQ (fieldSample (60000), 0.0f); // the frozen stretch was not written
}

//==============================================================================
// A/B blend: equal-power gains with exact zeros at the ends; only the active field records.

struct BlendCase
{
    float blend;
    float gainA, gainB;
};

TEST_F (CaptureFreezeTest, BlendGainsAreEqualPowerWithExactZerosAtTheEnds)
{
    playHeadAt (120.0);
    prepare();
    setParameter ("abBlendEnabled", 1.0f);

    for (const auto c : { BlendCase { 0.0f, 1.0f, 0.0f },
                          BlendCase { 0.25f, 0.9238795f, 0.3826834f },   // cos and sin of pi/8
                          BlendCase { 0.5f, 0.7071068f, 0.7071068f },    // both 1/sqrt(2)
                          BlendCase { 0.75f, 0.3826834f, 0.9238795f },
                          BlendCase { 1.0f, 0.0f, 1.0f } })
    {
        setParameter ("abBlend", c.blend);
        processOneBlock (512); // a full swing takes 240 samples
        processOneBlock (512);

        const float a = processor.getFieldGain (0), b = processor.getFieldGain (1);
        if (c.gainA == 0.0f || c.gainA == 1.0f)
            EXPECT_EQ (a, c.gainA) << c.blend;
        else
            EXPECT_NEAR (a, c.gainA, 1.0e-6f) << c.blend;

        if (c.gainB == 0.0f || c.gainB == 1.0f)
            EXPECT_EQ (b, c.gainB) << c.blend;
        else
            EXPECT_NEAR (b, c.gainB, 1.0e-6f) << c.blend;
    }

    // Blending off with field A active: A back to 1 and B to 0.
    setParameter ("abBlend", 0.5f);
    processOneBlock (512);
    setParameter ("abBlendEnabled", 0.0f);
    processOneBlock (512);
    processOneBlock (512);
    EXPECT_EQ (processor.getFieldGain (0), 1.0f);
    EXPECT_EQ (processor.getFieldGain (1), 0.0f);
}

TEST_F (CaptureFreezeTest, WhileBlendingOnlyTheActiveFieldRecords)
{
    // Record some audio into field B, then make A the active field and blend the two.
    setParameter ("freezeQuantize", 0.0f);
    setParameter ("recordField", 1.0f);
    playHeadAt (240.0);
    prepare();
    play (3000);
    ASSERT_EQ (processor.getActiveField(), 1);

    const auto& b = processor.getFieldEngine (1);
    juce::AudioBuffer<float> before (2, 9000);
    for (int c = 0; c < 2; ++c)
        before.copyFrom (c, 0, b.fieldBuffers[(size_t) b.currentBuffer], c, 0, 9000);
    const int writeBefore = b.writePosition;
    ASSERT_EQ (writeBefore, 3000);

    setParameter ("recordField", 0.0f);
    setParameter ("abBlendEnabled", 1.0f);
    play (6000);
    ASSERT_EQ (processor.getActiveField(), 0);

    EXPECT_EQ (b.writePosition, writeBefore);
    const auto& after = b.fieldBuffers[(size_t) b.currentBuffer];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9000; ++i)
            ASSERT_EQ (after.getSample (c, i), before.getSample (c, i)) << "channel " << c << ", sample " << i;

    // A started afresh at the switch (its grid was unknown) and has recorded since.
    const auto& a = processor.getFieldEngine (0);
    EXPECT_EQ (a.writePosition, 6000);
    EXPECT_FLOAT_EQ (a.fieldBuffers[(size_t) a.currentBuffer].getSample (0, 0), recordedAt (3000));
}

//==============================================================================
// Block-size invariance: the loop, a quantized freeze and unfreeze, and a capture fall on the same
// samples whatever the host's block size. At 720 bpm a beat is 4,000 samples and a bar 16,000.

TEST (CaptureFreezeBlocks, LoopFreezeAndCaptureDoNotDependOnTheBlockSize)
{
    constexpr int total = 80000;
    const auto input = ProcessorRig::noise (total);

    ProcessorRig* current = nullptr;
    int nextAction = 0;
    std::vector<std::string> seen; // what each run went through, so a run that missed an event shows

    const auto note = [&seen] (ProcessorRig& rig)
    {
        seen.push_back ("frozen " + std::to_string (rig.processor.fieldFrozen.load()) + ", capture "
                        + std::to_string ((int) rig.processor.getCaptureState()));
    };

    struct Action { int from; std::function<void (ProcessorRig&)> apply; };
    const std::vector<Action> actions {
        { 3000, [] (ProcessorRig& rig) { rig.setParameter ("freeze", 1.0f); } },   // frozen at 16,000
        { 17000, note },
        { 20000, [] (ProcessorRig& rig) { rig.setParameter ("freeze", 0.0f); } },  // unfrozen at 32,000
        { 33000, note },
        { 35000, [] (ProcessorRig& rig) { rig.processor.requestCapture(); } },     // captures 48,000 .. 64,000
        { 49000, note },
        { 65000, note },
    };

    const auto outputs = renderWithBlockSizes (
        input, { 512, 61, 1 },
        [&] (ProcessorRig& rig)
        {
            current = &rig;
            nextAction = 0;
            rig.setParameter ("loopOn", 1.0f);
            rig.setParameter ("loopLevel", 0.8f);
            rig.setParameter ("loopPosition", 0.4f);
            rig.setParameter ("feedback", 0.3f);
            rig.setParameter ("mix", 0.7f);
            rig.setParameter ("headsMute", 1.0f);
            rig.setParameter ("freezeQuantize", 2.0f);
            rig.setParameter ("captureLength", 1.0f);
            rig.playHeadAt (720.0);
        },
        [&] (int start, juce::MidiBuffer&)
        {
            while (nextAction < (int) actions.size() && start >= actions[(size_t) nextAction].from)
                actions[(size_t) nextAction++].apply (*current);
        });

    // Frozen from the bar line at 16,000 to the one at 32,000; capturing from 48,000; done at 64,000.
    const std::vector<std::string> expected { "frozen 1, capture 0", "frozen 0, capture 0", "frozen 0, capture 2",
                                              "frozen 1, capture 3" };
    ASSERT_EQ (seen.size(), 3 * expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ (seen[i], expected[i % expected.size()]) << "run " << i / expected.size();

    expectSameAudio (outputs[1], outputs[0], 1.0e-6f, "blocks of 61");
    expectSameAudio (outputs[2], outputs[0], 1.0e-6f, "blocks of 1");
}
} // namespace
