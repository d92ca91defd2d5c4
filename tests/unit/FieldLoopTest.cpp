// The field loop: its start on the beat, its playhead derived from the song position, the grid facts
// that tie the field to the song, the crossfade at the seam, and the loop heard through the processor.

#include "ProcessorFixture.h"

#include "engine/FieldEngine.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// 0.87 x tanh(1.15 x): the saturation the loop passes through before the mix.
float saturate (float x) { return 0.87f * std::tanh (1.15f * x); }

// An engine whose field is four bars of four beats of 100 samples (1,600 samples), so that beats and
// bars are easy to count; the crossfade at 48 kHz is 240 samples unless the loop is shorter than 480.
class FieldLoopEngineTest : public ::testing::Test
{
protected:
    static constexpr int fieldSamples = 1600;
    static constexpr double beat = 100.0;

    void SetUp() override
    {
        engine.reset();
        engine.setLength (fieldSamples, false);
    }

    // Preparing sizes two 48-second buffers; the tests share one prepared engine and reset it.
    static FieldEngine& preparedEngine()
    {
        static const auto shared = []
        {
            auto e = std::make_unique<FieldEngine>();
            e->prepare (rate, 512);
            return e;
        }();
        return *shared;
    }

    // Field content set directly, every cell marked as written.
    void fill (const std::function<float (int)>& value)
    {
        auto& field = engine.fieldBuffers[(size_t) engine.currentBuffer];
        for (int n = 0; n < engine.fieldLength; ++n)
            for (int c = 0; c < 2; ++c)
                field.setSample (c, n, value (n));
        for (auto& flag : engine.cellWritten[(size_t) engine.currentBuffer])
            flag.store (1);
    }

    void setLoop (bool active, int length, float position, double songSample, double samplesPerBeat = beat,
                  bool frozen = false, bool restart = false, float level = 1.0f)
    {
        engine.setLoop (active, length, position, level, restart, songSample, samplesPerBeat, frozen, 4.0);
    }

    // Renders silence with mix 1 and the write held, so only the loop is heard; returns the left side.
    std::vector<float> render (int numSamples, bool hold = true)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        engine.process (buffer, heads, 1.0f, 0.0f, 1.0f, hold, 0, numSamples, true, true);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
    }

    FieldEngine& engine = preparedEngine();
    std::array<HeadParams, 6> heads {};
};

//==============================================================================
// The loop start: the position setting over the room the loop leaves in the field, snapped to the
// nearest beat (halves away from zero) when a song position and a tempo are known, kept inside the room.

struct LoopStartCase
{
    const char* name;
    int fieldLength;
    int loopLength;
    double samplesPerBeat;
    float position;
    double songSample;
    int expectedStart;
};

class FieldLoopStart : public FieldLoopEngineTest, public ::testing::WithParamInterface<LoopStartCase> {};

TEST_P (FieldLoopStart, SnapsToTheBeatInsideTheRoom)
{
    const auto& c = GetParam();
    engine.setLength (c.fieldLength, false);
    engine.setLoop (true, c.loopLength, c.position, 1.0f, true, c.songSample, c.samplesPerBeat, false, 4.0);

    EXPECT_EQ (engine.loopStart, c.expectedStart);
    EXPECT_EQ (engine.sharedLoopStart.load(), c.expectedStart);
    EXPECT_EQ (engine.sharedLoopLength.load(), c.loopLength);
    EXPECT_TRUE (engine.sharedLoopActive.load());
}

INSTANTIATE_TEST_SUITE_P (
    FieldLoop, FieldLoopStart,
    ::testing::Values (
        // 4 bars at 120 bpm and 48 kHz, a 1-bar loop at 0.5: room 3 bars, start 1.5 bars = 6 beats.
        LoopStartCase { "halfwayIsBarOneAndAHalf", 384000, 96000, 24000.0, 0.5f, 0.0, 144000 },
        // 0.52 x 288,000 = 149,760 = 6.24 beats: the nearest beat is the sixth.
        LoopStartCase { "nearestBeat", 384000, 96000, 24000.0, 0.52f, 0.0, 144000 },
        LoopStartCase { "zero", 1600, 400, 100.0, 0.0f, 0.0, 0 },
        // 0.125 x 1,200 = 150 = 1.5 beats: halves go away from zero, to beat 2.
        LoopStartCase { "halfBeatGoesUp", 1600, 400, 100.0, 0.125f, 0.0, 200 },
        LoopStartCase { "threePointSixBeats", 1600, 400, 100.0, 0.3f, 0.0, 400 },
        LoopStartCase { "end", 1600, 400, 100.0, 1.0f, 0.0, 1200 },
        LoopStartCase { "aboveOneIsClamped", 1600, 400, 100.0, 1.7f, 0.0, 1200 },
        LoopStartCase { "belowZeroIsClamped", 1600, 400, 100.0, -0.2f, 0.0, 0 },
        // Room 1,250 = 12.5 beats rounds to 13 beats, beyond the room: limited to 1,250.
        LoopStartCase { "snapBeyondTheRoom", 1650, 400, 100.0, 1.0f, 0.0, 1250 },
        // A loop as long as the field leaves no room.
        LoopStartCase { "noRoom", 1600, 1600, 100.0, 1.0f, 0.0, 0 },
        // Without a song position or a tempo there is no beat to snap to: 0.3 x 1,200.
        LoopStartCase { "noSongPosition", 1600, 400, 100.0, 0.3f, nan, 360 },
        LoopStartCase { "noTempo", 1600, 400, 0.0, 0.3f, 0.0, 360 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FieldLoopEngineTest, ALoopLongerThanTheFieldDoesNotPlay)
{
    fill ([] (int) { return 0.5f; });
    engine.loopGain = 1.0f; // as if it had been playing: it fades out and then stays silent

    setLoop (true, fieldSamples + 100, 0.0f, 0.0);

    EXPECT_FALSE (engine.loopActive);
    EXPECT_FALSE (engine.sharedLoopActive.load());
    EXPECT_EQ (engine.loopLength, fieldSamples); // kept to the field for the fade-out read
    EXPECT_EQ (engine.sharedLoopLength.load(), fieldSamples);

    const auto out = render (300);
    EXPECT_GT (out[0], 0.0f);            // 239/240 of the way up, fading out
    EXPECT_EQ (out[239], 0.0f);          // 240 samples (5 ms) to silence
    EXPECT_EQ (out[299], 0.0f);
}

TEST_F (FieldLoopEngineTest, LengthsBelowEightSamplesAreRaisedToEight)
{
    setLoop (true, 3, 0.0f, 0.0);
    EXPECT_TRUE (engine.loopActive);
    EXPECT_EQ (engine.loopLength, 8);
}

struct SixteenthsCase { double quartersPerBar; int expected; };

TEST_F (FieldLoopEngineTest, SixteenthsPerBarRoundTiesToEvenAndAreAtLeastOne)
{
    for (const auto c : { SixteenthsCase { 4.0, 16 }, SixteenthsCase { 3.0, 12 }, SixteenthsCase { 1.75, 7 },
                          SixteenthsCase { 2.625, 10 },  // 10.5 goes to the even 10
                          SixteenthsCase { 2.875, 12 },  // 11.5 goes to the even 12
                          SixteenthsCase { 0.1, 1 } })   // 0.4 rounds to 0, raised to 1
    {
        engine.setLoop (false, 400, 0.0f, 1.0f, false, 0.0, beat, false, c.quartersPerBar);
        EXPECT_EQ (engine.sixteenthsPerBar, c.expected) << c.quartersPerBar;
    }
}

//==============================================================================
// The grid facts and the playhead.

TEST_F (FieldLoopEngineTest, TheFirstCallWhileRecordingFixesTheOriginAndLaterCallsMoveOnlyTheSongPosition)
{
    render (250, false); // records 250 samples without a grid: the write position is 250
    ASSERT_EQ (engine.writePosition, 250);
    ASSERT_FALSE (engine.gridValid);

    setLoop (true, 400, 0.0f, 10000.0);
    EXPECT_TRUE (engine.gridValid);
    EXPECT_DOUBLE_EQ (engine.fieldOrigin, 9750.0);    // song position - write position
    EXPECT_DOUBLE_EQ (engine.songPosition, 10000.0);
    EXPECT_DOUBLE_EQ (engine.samplesPerBeat, 100.0);
    EXPECT_EQ (engine.loopPosition, 250);             // (10,000 - 9,750 - 0) modulo 400

    render (100, false); // recording with the grid advances the song position of the write head
    EXPECT_DOUBLE_EQ (engine.songPosition, 10100.0);

    setLoop (true, 400, 0.0f, 10100.0);
    EXPECT_DOUBLE_EQ (engine.fieldOrigin, 9750.0);
    EXPECT_DOUBLE_EQ (engine.songPosition, 10100.0);
    EXPECT_EQ (engine.loopPosition, 350);
}

TEST_F (FieldLoopEngineTest, AHeldFieldKeepsItsBeatsWhenTheTempoHalves)
{
    render (250, false);
    setLoop (true, 400, 0.0f, 10000.0); // origin 9,750 at 100 samples a beat

    // Half the tempo: the processor stretches the held field to twice its length, then the loop
    // follows the song at the new tempo, whose song positions are twice as many samples.
    engine.setLength (2 * fieldSamples, true);
    setLoop (true, 800, 0.0f, 20000.0, 2.0 * beat, true);

    EXPECT_DOUBLE_EQ (engine.samplesPerBeat, 200.0);
    EXPECT_DOUBLE_EQ (engine.songPosition, 20000.0);
    EXPECT_DOUBLE_EQ (engine.fieldOrigin, 19500.0);
    EXPECT_EQ (engine.loopPosition, 500);             // (20,000 - 19,500) modulo 800

    // The same tempo again changes nothing: the playhead reads on from where it was placed.
    setLoop (true, 800, 0.0f, 20400.0, 2.0 * beat, true);
    EXPECT_DOUBLE_EQ (engine.songPosition, 20000.0);
    EXPECT_DOUBLE_EQ (engine.fieldOrigin, 19500.0);
    EXPECT_EQ (engine.loopPosition, 500);

    // A song that moved places it again.
    setLoop (true, 800, 0.0f, 20400.0, 2.0 * beat, true, true);
    EXPECT_EQ (engine.loopPosition, 100);             // (20,400 - 19,500) modulo 800
}

struct TempoMoveCase
{
    const char* name;
    bool held;             // the field is held and stretches with the tempo, else it records on
    double ratio;          // the new samples per beat against the old 100
    float position;        // the loop's position setting after the move (0.5 before it)
    double expectedStored; // the recording's sample the loop plays next

    friend void PrintTo (const TempoMoveCase& c, std::ostream* os) { *os << c.name; }
};

class FieldLoopTempoMove : public FieldLoopEngineTest, public ::testing::WithParamInterface<TempoMoveCase> {};

// The tempo moves while the one-bar loop plays halfway into the field, and the song has gone 5
// samples further than the loop (as a host's position corrects the plug-in's own count). A held
// field stretches with the tempo and its loop goes with the content; a recording field keeps its
// samples in place and its loop reads on. Either way the loop plays next the recording's sample
// after the last one it played, wherever its start and length now lie. Only a change of the loop's
// settings places it from the song again.
TEST_P (FieldLoopTempoMove, TheLoopReadsOnThroughALengthThatOnlyTheTempoMoved)
{
    const auto& c = GetParam();
    render (250, false);
    setLoop (true, 400, 0.5f, 10000.0); // origin 9,750, start 600: the playhead is 50 at field 650
    render (30, false);                  // playing field samples 650 to 679
    ASSERT_EQ (engine.loopStart, 600);
    fill ([] (int n) { return 0.0002f * (float) n; }); // each sample holds its place in the recording

    const int field = juce::roundToInt (fieldSamples * c.ratio);
    if (c.held)
        engine.setLength (field, true, true);
    else
        ASSERT_EQ (engine.setLength (field, false), FieldEngine::LengthChange::kept);

    const double song = (10030.0 + 5.0) * c.ratio;
    setLoop (true, juce::roundToInt (400 * c.ratio), c.position, song, c.ratio * beat, c.held);
    engine.loopGain = 1.0f;

    EXPECT_NEAR (render (1)[0], saturate (0.0002f * (float) c.expectedStored), 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    FieldLoop, FieldLoopTempoMove,
    ::testing::Values (
        TempoMoveCase { "heldRamp", true, 1.005, 0.5f, 680.0 },
        TempoMoveCase { "heldJump", true, 2.0, 0.5f, 680.0 },
        TempoMoveCase { "recordingRamp", false, 1.005, 0.5f, 680.0 },
        // A new position: the room of 1,206 puts the start at 0.75 x 1,206 = 904.5 (9 beats of
        // 100.5), 904 as a whole sample, and the song, 10,035 x 1.005, falls 186.425 after it,
        // modulo the loop of 402, from the origin 9,750 x 1.005: the loop plays field sample 1,090,
        // recording sample 1,090 x 1,600 / 1,608.
        TempoMoveCase { "heldPositionSetting", true, 1.005, 0.75f, 1090.0 * 1600.0 / 1608.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FieldLoopEngineTest, WithoutASongPositionThePlayheadRunsFreelyAndRestartsOnRequest)
{
    setLoop (true, 400, 0.0f, 5000.0); // grid: origin 5,000
    engine.loopGain = 1.0f;
    render (30);
    ASSERT_EQ (engine.loopPosition, 30);

    setLoop (true, 400, 0.0f, nan);
    EXPECT_EQ (engine.loopPosition, 30);              // runs on
    EXPECT_DOUBLE_EQ (engine.fieldOrigin, 5000.0);    // grid facts unchanged
    EXPECT_DOUBLE_EQ (engine.songPosition, 5000.0);

    setLoop (true, 400, 0.0f, nan, beat, false, true);
    EXPECT_EQ (engine.loopPosition, 0);               // restart

    render (30);
    setLoop (true, 400, 0.25f, std::numeric_limits<double>::infinity());
    EXPECT_EQ (engine.loopPosition, 0);               // a changed position setting restarts too
    EXPECT_EQ (engine.loopStart, 300);                // 0.25 x 1,200, not snapped
}

TEST_F (FieldLoopEngineTest, HugeSongPositionsStayInsideTheLoopAndTheField)
{
    setLoop (true, 400, 0.0f, 0.0); // origin 0

    // The song moves 10^12 loops and 250 samples on (exact in a double).
    setLoop (true, 400, 0.0f, 400.0e12 + 250.0, beat, false, true);
    EXPECT_EQ (engine.loopPosition, 250);

    // Song positions far beyond anything a session reaches must not run away either.
    for (const double song : { 1.0e300, -1.0e300, std::numeric_limits<double>::max() })
    {
        setLoop (true, 400, 0.0f, song, beat, false, true);
        EXPECT_GE (engine.loopPosition, 0) << song;
        EXPECT_LT (engine.loopPosition, 400) << song;
    }
}

struct AlignCase
{
    const char* name;
    double songSample;
    int expectedWritePosition;
};

class FieldAlignment : public FieldLoopEngineTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P (FieldAlignment, MovesTheWriteHeadToWhereTheSongFallsInTheField)
{
    const auto& c = GetParam();
    render (250, false);
    setLoop (true, 400, 0.0f, 10250.0); // origin 10,000
    render (37, false);
    ASSERT_EQ (engine.writePosition, 287);

    engine.alignToSongPosition (c.songSample);

    EXPECT_EQ (engine.writePosition, c.expectedWritePosition);
    EXPECT_EQ (engine.getPublishedWritePosition(), c.expectedWritePosition);
    EXPECT_DOUBLE_EQ (engine.fieldOrigin, 10000.0);
    EXPECT_TRUE (engine.gridValid);
    if (std::isfinite (c.songSample))
    {
        EXPECT_EQ (engine.songPosition, c.songSample);
        EXPECT_EQ (engine.currentCell, -1); // the recording starts a new overview cell
    }
}

INSTANTIATE_TEST_SUITE_P (
    FieldLoop, FieldAlignment,
    ::testing::Values (
        AlignCase { "sameLap", 10123.0, 123 },
        AlignCase { "laterLap", 10000.0 + 3 * 1600 + 1599.0, 1599 },
        AlignCase { "beforeTheOrigin", 10000.0 - 100.0, 1500 },
        AlignCase { "tieToEven", 10000.0 + 2.5, 2 },
        AlignCase { "roundsOntoTheFieldStart", 10000.0 + 1599.75, 0 },
        // 10^12 laps on, exact in a double.
        AlignCase { "farLap", 10000.0 + 1600.0e12 + 77.0, 77 },
        // Positions that say nothing about the song leave the write head where it is.
        AlignCase { "notANumber", nan, 287 },
        AlignCase { "infinite", std::numeric_limits<double>::infinity(), 287 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FieldLoopEngineTest, AnAstronomicalSongPositionStillLandsInsideTheField)
{
    for (const double song : { 1.0e300, -1.0e300, std::numeric_limits<double>::lowest() })
    {
        engine.alignToSongPosition (song);
        EXPECT_GE (engine.writePosition, 0) << song;
        EXPECT_LT (engine.writePosition, fieldSamples) << song;
    }
}

//==============================================================================
// The loop read.

TEST_F (FieldLoopEngineTest, TheLoopFadesInLinearlyOverFiveMilliseconds)
{
    fill ([] (int) { return 0.4f; });
    setLoop (true, 800, 0.0f, nan, beat, false, true, 0.5f);

    const auto out = render (300);
    for (int k : { 0, 59, 119, 238, 239, 299 })
    {
        // 1/240 more gain per sample at 48 kHz, up to 1; content 0.4 x level 0.5.
        const float gain = std::min (1.0f, (float) (k + 1) / 240.0f);
        EXPECT_NEAR (out[(size_t) k], saturate (0.4f * gain * 0.5f), 2.0e-6f) << k;
    }
}

struct SeamCase
{
    const char* name;
    int loopLength;
    int impulseAt;                      // loop-relative position of a single non-zero field sample
    std::vector<std::pair<int, float>> heard; // playhead positions where it is heard, with weights
    bool leadInRecorded = true;         // the field holds a recording before the loop's start

    friend void PrintTo (const SeamCase& c, std::ostream* os) { *os << c.name; }
};

class FieldLoopSeam : public FieldLoopEngineTest, public ::testing::WithParamInterface<SeamCase> {};

// Over its last `fade` samples the loop blends its tail, with a linearly rising weight, into the
// samples that lead into its start, so that the start continues them after the seam: an impulse
// inside the loop is heard once a pass, one before its start only in the blend. Where nothing has
// been recorded before the start, the tail blends into the loop's own first samples instead.
TEST_P (FieldLoopSeam, TheTailBlendsIntoWhatLeadsIntoTheLoopStart)
{
    const auto& c = GetParam();
    constexpr int loopStart = 400; // position 1/3 of the room of a 1,600-sample field, snapped
    constexpr float value = 0.3f;

    fill ([&] (int n) { return n == loopStart + c.impulseAt ? value : 0.0f; });
    if (! c.leadInRecorded) // every cell before the loop's start, of 2,048 cells over 1,600 samples
        for (int cell = 0; cell < loopStart * FieldEngine::numCells / fieldSamples; ++cell)
            engine.cellWritten[(size_t) engine.currentBuffer][(size_t) cell].store (0);

    engine.setLoop (true, c.loopLength, (float) loopStart / (float) (fieldSamples - c.loopLength), 1.0f, true,
                    nan, beat, false, 4.0);
    ASSERT_EQ (engine.loopStart, loopStart);
    engine.loopGain = 1.0f;

    // Two passes, the second led into by the seam as the first was not.
    const auto out = render (2 * c.loopLength);

    std::vector<float> expected ((size_t) (2 * c.loopLength), 0.0f);
    for (const auto& [position, weight] : c.heard)
    {
        expected[(size_t) position] = saturate (value * weight);
        expected[(size_t) (position + c.loopLength)] = saturate (value * weight);
    }

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (out[i], expected[i], 1.0e-6f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    FieldLoop, FieldLoopSeam,
    ::testing::Values (
        // A 300-sample loop: the crossfade is 150 samples (half the loop). Sample 75 is heard in full
        // at playhead 75, and only there.
        SeamCase { "shortLoop", 300, 75, { { 75, 1.0f } } },
        // 75 samples before the start, it is heard 75 before the end, where the blend is halfway.
        SeamCase { "shortLoopLeadIn", 300, -75, { { 225, 0.5f } } },
        // Sample 270 of the tail: 30 before the end, its weight is 30/150 there.
        SeamCase { "shortLoopTail", 300, 270, { { 270, 0.2f } } },
        // An 800-sample loop at 48 kHz: a 240-sample crossfade; 180 before the start is heard 180
        // before the end, with 1 - 180/240.
        SeamCase { "fullCrossfade", 800, -180, { { 620, 0.25f } } },
        SeamCase { "aStartSampleIsHeardOncePerPass", 800, 60, { { 60, 1.0f } } },
        // 240 before the end the blend has not begun; one sample later it has 1/240 of the lead-in.
        SeamCase { "lastSampleBeforeTheBlend", 800, 560, { { 560, 1.0f } } },
        SeamCase { "firstSampleOfTheBlend", 800, 561, { { 561, 239.0f / 240.0f } } },
        SeamCase { "firstSampleOfTheLeadIn", 800, -239, { { 561, 1.0f / 240.0f } } },
        // The last sample before the start is heard at the loop's last, just before the start follows it.
        SeamCase { "lastSampleOfTheLeadIn", 800, -1, { { 799, 239.0f / 240.0f } } },
        // Nothing recorded before the start: sample 60 echoes at playhead 620, 180 before the end,
        // with 1 - 180/240, and the playhead then goes back to 0.
        SeamCase { "unrecordedLeadIn", 800, 60, { { 60, 1.0f }, { 620, 0.25f } }, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

struct UnfittingContentCase
{
    const char* name;
    std::function<float (int)> content; // field sample n

    friend void PrintTo (const UnfittingContentCase& c, std::ostream* os) { *os << c.name; }
};

class FieldLoopUnfittingSeam : public FieldLoopEngineTest,
                               public ::testing::WithParamInterface<UnfittingContentCase> {};

// Content whose end does not meet its start still crosses the seam in a 5 ms blend: from one sample
// to the next the output moves by no more than the content's own largest step plus 1/240 of the
// largest difference between the tail and what leads into the start (the saturation's slope is
// 1.0005 at most). Going back from the blend to the loop's start, or cutting from the tail to the
// lead-in, would step by far more.
TEST_P (FieldLoopUnfittingSeam, CrossesTheSeamInAFiveMillisecondBlend)
{
    const auto& c = GetParam();
    constexpr int loop = 800, start = 400, fade = 240;
    fill (c.content);
    engine.setLoop (true, loop, 0.5f, 1.0f, true, nan, beat, false, 4.0);
    ASSERT_EQ (engine.loopStart, start);
    engine.loopGain = 1.0f;

    double contentStep = 0.0, seamDifference = 0.0;
    for (int n = 0; n + 1 < fieldSamples; ++n)
        contentStep = std::max (contentStep, (double) std::abs (c.content (n + 1) - c.content (n)));
    for (int k = 1; k <= fade; ++k)
        seamDifference = std::max (seamDifference,
                                   (double) std::abs (c.content (start + loop - k) - c.content (start - k)));
    const double limit = 1.0005 * (contentStep + seamDifference / fade) + 1.0e-6;

    const auto out = render (2 * loop + 10);
    for (size_t i = 0; i + 1 < out.size(); ++i)
        ASSERT_LE (std::abs (out[i + 1] - out[i]), limit) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    FieldLoop, FieldLoopUnfittingSeam,
    ::testing::Values (
        // 10.5 cycles in the loop: the tail is half a cycle off what leads into the start.
        UnfittingContentCase { "sine", [] (int n)
                               { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 10.5 * n / 800); } },
        // A level rising through the field: the tail lies 0.4 above what leads into the start.
        UnfittingContentCase { "slope", [] (int n) { return -0.4f + 0.8f * (float) n / 1600.0f; } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FieldLoopEngineTest, StoppingTheVoicesFadesTheLoopOutFromItsStart)
{
    fill ([] (int n) { return 0.1f + 0.0005f * (float) n; });
    setLoop (true, 800, 0.5f, nan, beat, false, true); // start 400, unsnapped; the crossfade from 561 on
    engine.loopGain = 1.0f;
    render (123);

    // As at a transport stop: the loop is off and its playhead back at 0 while the gain is still up.
    engine.resetVoices();
    const auto out = render (300);

    for (int k = 0; k < 300; ++k)
    {
        const float gain = std::max (0.0f, 1.0f - (float) (k + 1) / 240.0f);
        const float expected = gain > 1.0e-5f ? saturate ((0.1f + 0.0005f * (float) (400 + k)) * gain) : 0.0f;
        ASSERT_NEAR (out[(size_t) k], expected, 2.0e-6f) << k;
    }
    EXPECT_EQ (engine.loopPosition, 239); // read 239 samples, then stood still
}

TEST_F (FieldLoopEngineTest, ASilentLoopKeepsItsPlayheadStill)
{
    setLoop (false, 400, 0.0f, nan, beat, false, true);
    render (100);
    EXPECT_EQ (engine.loopPosition, 0);
    EXPECT_EQ (engine.loopGain, 0.0f);
}

TEST_F (FieldLoopEngineTest, ThePlayheadIsPublishedAsAFieldPositionAtTheEndOfARun)
{
    setLoop (true, 400, 0.5f, nan, beat, false, true); // start 600, unsnapped
    engine.loopGain = 1.0f;
    render (450);
    EXPECT_EQ (engine.sharedLoopPlayhead.load(), 650); // playhead 50 after a wrap at 400, + 600
}

} // namespace

//==============================================================================
// The loop in the processor: at 240 bpm and 48 kHz a beat is 12,000 samples, a bar 48,000 and the
// field 192,000. The transport starts at song position 0, where the write head restarts, so field
// sample n is recorded at song sample n.

class FieldLoopProcessorTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        setParameter ("headsMute", 1.0f); // only the loop and the dry input are heard
        setParameter ("mix", 1.0f);       // and the dry input not at all
        setParameter ("loopOn", 1.0f);
        setParameter ("loopLevel", 0.5f);
        playHeadAt (240.0);
        prepare();
    }
};

TEST_F (FieldLoopProcessorTest, ABurstInsideAOneBarLoopIsHeardOncePerLoopCycle)
{
    constexpr int bar = 48000;
    constexpr int burstStart = 15000, burstLength = 200;
    constexpr int total = 3 * bar + 20000;

    juce::AudioBuffer<float> input (2, total);
    input.clear();
    const auto burst = noise (burstLength);
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, burstStart, burst, c, 0, burstLength);

    const auto out = render (input, 512);

    // The burst is recorded as tanh(input) at field position 15,000; the loop plays field sample
    // (song sample modulo one bar) and reads it before the write head passes, so the first bar is
    // silent and each later bar replays the burst at 15,000 into the bar, at loop level 0.5.
    for (int c = 0; c < 2; ++c)
    {
        int heard = 0;
        for (int t = 0; t < total; ++t)
        {
            const int intoBar = t % bar;
            float expected = 0.0f;
            if (t >= bar && intoBar >= burstStart && intoBar < burstStart + burstLength)
                expected = saturate (std::tanh (burst.getSample (c, intoBar - burstStart)) * 0.5f);

            ASSERT_NEAR (out.getSample (c, t), expected, 1.0e-6f) << "channel " << c << ", sample " << t;
            heard += expected != 0.0f;
        }
        EXPECT_EQ (heard, 3 * burstLength);
    }
}

TEST_F (FieldLoopProcessorTest, TheLoopStartSnapsToTheBeatOfTheSong)
{
    // Room 192,000 - 48,000 = 144,000; x 0.3 = 43,200 = 3.6 beats, so the loop starts on beat 4.
    setParameter ("loopPosition", 0.3f);
    processOneBlock (512);

    const auto& engine = processor.getActiveFieldEngine();
    EXPECT_EQ (engine.sharedLoopStart.load(), 48000);
    EXPECT_EQ (engine.sharedLoopLength.load(), 48000);
    EXPECT_TRUE (engine.sharedLoopActive.load());
}

TEST_F (FieldLoopProcessorTest, FourBarsThatDoNotFitTheFieldLeaveTheLoopOff)
{
    // 20 bpm in 5/4: four bars are 60 s, beyond the 48-second field.
    setParameter ("loopBars", 2.0f);
    playHeadAt (20.0, 5, 4);
    processOneBlock (512);
    EXPECT_FALSE (processor.getActiveFieldEngine().sharedLoopActive.load());

    playHeadAt (20.0, 4, 4); // exactly 48 s fits
    processOneBlock (512);
    EXPECT_TRUE (processor.getActiveFieldEngine().sharedLoopActive.load());
}
