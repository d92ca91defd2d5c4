// The per-sample render loop: bus gains, saturation and mix, what is recorded, hold, mono buffers,
// clocks, published values and the hand-over of heads between engines.

#include "engine/FieldEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int fieldSamples = 4800;

// 0.87 x tanh(1.15 x): the saturation of the heads and loop.
float saturate (float x) { return 0.87f * std::tanh (1.15f * x); }

class FieldRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.prepare (rate, 512);
        engine.setLength (fieldSamples, false);
    }

    static juce::AudioBuffer<float> constant (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
        return buffer;
    }

    void render (juce::AudioBuffer<float>& buffer, float recordGain, float feedback, float mix, bool hold)
    {
        engine.process (buffer, heads, recordGain, feedback, mix, hold, 0, buffer.getNumSamples(), true, true);
    }

    // Head 1 sounds with the given value on both channels for one sample: a declick residue enters
    // the heads bus like a voice's output.
    void headsSumOf (float value)
    {
        engine.voices[0].residue[0] = value;
        engine.voices[0].residue[1] = value;
    }

    std::unique_ptr<FieldEngine> owner = std::make_unique<FieldEngine>();
    FieldEngine& engine = *owner;
    std::array<HeadParams, 6> heads {};
};

//==============================================================================
TEST_F (FieldRenderTest, WithMixZeroTheOutputIsTheInputTimesItsBusGainExactly)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    const juce::AudioBuffer<float> input (buffer);

    headsSumOf (1.0f); // a sounding head changes nothing at mix 0
    render (buffer, 1.0f, 0.5f, 0.0f, false);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;

    // With the input bus at 2 (after its 5 ms ramp) the output is twice the input, still exactly.
    engine.setMixGains (2.0f, 1.0f, 1.0f);
    auto settle = constant (2, 250, 0.0f);
    render (settle, 1.0f, 0.0f, 0.0f, true);
    render (buffer, 1.0f, 0.0f, 0.0f, true);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i) * 2.0f) << i;
}

TEST_F (FieldRenderTest, TheHeadsAreSoftSaturatedBeforeTheMix)
{
    struct Case { float headsSum, mix, input, expected; };
    const std::vector<Case> cases {
        { 1.0f, 1.0f, 0.3f, 0.71144f },            // 0.87 x tanh(1.15)
        { 100.0f, 1.0f, 0.0f, 0.87f },             // large sums approach +0.87
        { -100.0f, 1.0f, 0.0f, -0.87f },
        { 0.0f, 1.0f, 0.9f, 0.0f },                // mix 1 and silent heads: silence
        { 1.0f, 0.5f, 0.4f, 0.71144f * 0.5f + 0.2f }, // half the wet part plus half the input
    };

    for (const auto& c : cases)
    {
        auto buffer = constant (2, 1, c.input);
        headsSumOf (c.headsSum);
        render (buffer, 1.0f, 0.0f, c.mix, true);
        EXPECT_NEAR (buffer.getSample (0, 0), c.expected, 1e-5) << c.headsSum << " " << c.mix;
        EXPECT_NEAR (buffer.getSample (1, 0), c.expected, 1e-5) << c.headsSum << " " << c.mix;
    }
}

TEST_F (FieldRenderTest, FullScaleInputIsRecordedAsItsHyperbolicTangent)
{
    juce::AudioBuffer<float> buffer (2, 2);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, -1.0f);
    buffer.setSample (0, 1, 0.25f);
    buffer.setSample (1, 1, 0.25f);

    render (buffer, 1.0f, 0.0f, 1.0f, false);

    EXPECT_NEAR (engine.readSample (0, 0.0), 0.761594f, 1e-6); // tanh(1), about 0.76
    EXPECT_NEAR (engine.readSample (1, 0.0), -0.761594f, 1e-6);
    EXPECT_NEAR (engine.readSample (0, 1.0), 0.244919f, 1e-6); // tanh(0.25)
    EXPECT_NEAR (engine.overview[0].load(), 0.761594f, 1e-6);  // the cell's peak, both channels, absolute
    EXPECT_EQ (engine.writePosition, 2);
    EXPECT_EQ (engine.getPublishedWritePosition(), 2);
}

TEST_F (FieldRenderTest, TheRecordingTakesTheInputBeforeItsGainAndTheSaturatedHeadsBeforeTheMix)
{
    engine.setMixGains (0.25f, 1.0f, 1.0f);
    auto settle = constant (2, 250, 0.0f);
    render (settle, 1.0f, 0.0f, 0.0f, true);

    auto buffer = constant (2, 1, 0.5f);
    headsSumOf (1.0f);
    render (buffer, 0.8f, 0.5f, 0.0f, false);

    // tanh(0.5 x 0.71144 + 0.5 x 0.8): the input bus gain and the mix do not reach the field.
    EXPECT_NEAR (engine.readSample (0, 0.0), std::tanh (0.5f * saturate (1.0f) + 0.4f), 1e-6);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.125f);
}

TEST_F (FieldRenderTest, HoldLeavesTheFieldAndItsBookkeepingAsTheyAre)
{
    FieldInfo info;
    info.writePosition = 100;
    info.songPosition = 1000.0;
    info.samplesPerBeat = 1200.0;
    info.gridValid = true;
    ASSERT_TRUE (engine.loadField (constant (2, fieldSamples, 0.3f), &info));

    auto warm = constant (2, 1, 0.0f);
    render (warm, 1.0f, 0.0f, 0.0f, true); // takes the loaded field over

    juce::AudioBuffer<float> before (2, fieldSamples);
    ASSERT_TRUE (engine.copyFieldTo (before));
    std::vector<int> marksBefore;
    std::vector<float> overviewBefore;
    for (int cell = 0; cell < FieldEngine::numCells; ++cell)
    {
        marksBefore.push_back (engine.gridMarks[(size_t) cell].load());
        overviewBefore.push_back (engine.overview[(size_t) cell].load());
    }

    auto buffer = constant (2, 512, 0.9f);
    headsSumOf (1.0f);
    render (buffer, 1.0f, 1.0f, 1.0f, true);

    EXPECT_NEAR (buffer.getSample (0, 0), saturate (1.0f), 1e-6); // the heads still play

    juce::AudioBuffer<float> after (2, fieldSamples);
    ASSERT_TRUE (engine.copyFieldTo (after));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < fieldSamples; ++i)
            ASSERT_EQ (after.getSample (c, i), before.getSample (c, i)) << c << " " << i;
    for (int cell = 0; cell < FieldEngine::numCells; ++cell)
    {
        ASSERT_EQ (engine.gridMarks[(size_t) cell].load(), marksBefore[(size_t) cell]) << cell;
        ASSERT_EQ (engine.overview[(size_t) cell].load(), overviewBefore[(size_t) cell]) << cell;
    }
    EXPECT_EQ (engine.writePosition, 100);
    EXPECT_DOUBLE_EQ (engine.songPosition, 1000.0);

    // Recording the same block moves the song position on by its length.
    render (buffer, 1.0f, 0.0f, 1.0f, false);
    EXPECT_EQ (engine.writePosition, 612);
    EXPECT_DOUBLE_EQ (engine.songPosition, 1512.0);
}

TEST_F (FieldRenderTest, AMonoBufferGetsEqualSidesAndLeavesTheSecondFieldChannelUnwritten)
{
    ASSERT_TRUE (engine.loadField (constant (2, fieldSamples, 0.3f), nullptr));
    engine.applyPendingBuffer(); // taking a buffer over silences the voices, so before the head sounds
    engine.publishSources = true;

    auto buffer = constant (1, 1, 0.5f);
    headsSumOf (1.0f);
    engine.voices[0].residue[1] = 0.0f; // only the left side of the head sounds
    render (buffer, 1.0f, 0.0f, 0.5f, false);

    const auto& sources = engine.lastSources;
    EXPECT_EQ (sources.input[1], sources.input[0]);
    EXPECT_EQ (sources.heads[1], sources.heads[0]);
    EXPECT_EQ (sources.loop[1], sources.loop[0]);
    EXPECT_FLOAT_EQ (sources.input[0], 0.25f);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.25f + 0.5f * saturate (1.0f), 1e-6);

    EXPECT_NEAR (engine.readSample (0, 0.0), std::tanh (0.5f), 1e-6);
    EXPECT_EQ (engine.readSample (1, 0.0), 0.3f);
}

TEST_F (FieldRenderTest, TheSourcesAddUpToTheOutput)
{
    engine.publishSources = true;

    for (float mix : { 0.0f, 0.3f, 1.0f })
    {
        auto buffer = constant (2, 1, -0.4f);
        headsSumOf (0.6f);
        render (buffer, 1.0f, 0.0f, mix, true);

        const auto& s = engine.lastSources;
        EXPECT_NEAR (s.input[0] + s.heads[0] + s.loop[0], buffer.getSample (0, 0), 1e-6) << mix;
        EXPECT_NEAR (s.heads[0], mix * saturate (0.6f), 1e-6) << mix;
        EXPECT_EQ (s.loop[0], 0.0f);
    }
}

TEST_F (FieldRenderTest, ABusGainReachesANewTargetInFiveMillisecondsOfEqualSteps)
{
    engine.setMixGains (0.0f, 1.0f, 1.0f);
    auto buffer = constant (2, 300, 1.0f);
    render (buffer, 1.0f, 0.0f, 0.0f, true);

    // At mix 0 the output is the input gain itself: 1 - n / 240 after n samples.
    for (int i = 0; i < 239; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), 1.0f - (float) (i + 1) / 240.0f, 1e-5) << i;
    for (int i = 240; i < 300; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.0f) << i;
    EXPECT_LE (buffer.getSample (0, 239), 1e-5f);
}

TEST_F (FieldRenderTest, BusGainTargetsAreClampedToZeroToTwo)
{
    struct Case { float requested, expected; };
    const std::vector<Case> cases { { -1.0f, 0.0f }, { 0.5f, 0.5f }, { 2.0f, 2.0f }, { 7.0f, 2.0f },
                                    { std::numeric_limits<float>::quiet_NaN(), 0.0f } };

    for (const auto& c : cases)
    {
        engine.setMixGains (c.requested, c.requested, c.requested);
        for (float target : engine.busGainTarget)
            EXPECT_EQ (target, c.expected) << c.requested;
    }
}

//==============================================================================
TEST_F (FieldRenderTest, OnlyThePrimaryEngineAdvancesTheClock)
{
    auto& clock = engine.ownClock;
    clock.playing = true;
    clock.secondsPerBeat = 0.5;

    auto buffer = constant (2, 480, 0.0f);
    render (buffer, 1.0f, 0.0f, 0.0f, true);

    // 480 samples at 48 kHz and 120 bpm are 0.02 quarter notes.
    EXPECT_NEAR (clock.freeClock, 0.02, 1e-12);
    EXPECT_NEAR (clock.songQuarters, 0.02, 1e-12);
    EXPECT_NEAR (clock.headClock[5], 0.02, 1e-12);

    clock.playing = false;
    render (buffer, 1.0f, 0.0f, 0.0f, true);
    EXPECT_NEAR (clock.freeClock, 0.04, 1e-12);
    EXPECT_NEAR (clock.songQuarters, 0.02, 1e-12); // the song stands while stopped

    engine.isPrimary = false;
    clock.playing = true;
    render (buffer, 1.0f, 0.0f, 0.0f, true);
    EXPECT_NEAR (clock.freeClock, 0.04, 1e-12);
    EXPECT_NEAR (clock.songQuarters, 0.02, 1e-12);
}

TEST_F (FieldRenderTest, TheWritePositionIsPublishedAtTheLastSegmentOfARun)
{
    auto buffer = constant (2, 100, 0.1f);
    engine.process (buffer, heads, 1.0f, 0.0f, 0.0f, false, 0, 40, true, false);
    EXPECT_EQ (engine.writePosition, 40);
    EXPECT_EQ (engine.getPublishedWritePosition(), 0);

    // A negative count renders to the end of the buffer.
    engine.process (buffer, heads, 1.0f, 0.0f, 0.0f, false, 40, -1, false, true);
    EXPECT_EQ (engine.writePosition, 100);
    EXPECT_EQ (engine.getPublishedWritePosition(), 100);
}

TEST_F (FieldRenderTest, ChannelsBeyondTheSecondAreCleared)
{
    auto buffer = constant (3, 16, 0.5f);
    render (buffer, 1.0f, 0.0f, 0.0f, true);
    EXPECT_EQ (buffer.getSample (0, 7), 0.5f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 16), 0.0f);
}

TEST_F (FieldRenderTest, PitchRatiosAreTakenAtTheStartOfARun)
{
    struct Case { float pitch, fine; int snap; double ratio; };
    const std::vector<Case> cases {
        { 12.0f, 0.0f, 1, 2.0 },
        { 0.5f, 0.0f, 1, std::pow (2.0, 1.0 / 12.0) },  // snapped half away from zero
        { -0.5f, 0.0f, 1, std::pow (2.0, -1.0 / 12.0) },
        { 0.5f, 0.0f, 0, std::pow (2.0, 0.5 / 12.0) },
        { 0.0f, 100.0f, 1, std::pow (2.0, 1.0 / 12.0) }, // 100 cents
        { 0.0f, 0.0f, 1, 1.0 },
    };

    for (const auto& c : cases)
    {
        heads[3].pitch = c.pitch;
        heads[3].fine = c.fine;
        heads[3].pitchSnap = c.snap;
        auto buffer = constant (2, 1, 0.0f);
        render (buffer, 1.0f, 0.0f, 0.0f, true);
        EXPECT_NEAR (engine.headPitchRatio[3], c.ratio, 1e-6) << c.pitch << " " << c.fine << " " << c.snap;
    }
}

TEST_F (FieldRenderTest, AnUnpreparedEngineLeavesTheBufferAsItIs)
{
    auto unprepared = std::make_unique<FieldEngine>();
    auto buffer = constant (2, 32, 0.5f);
    unprepared->process (buffer, heads, 1.0f, 0.0f, 1.0f, false, 0, 32, true, true);
    EXPECT_EQ (buffer.getSample (1, 31), 0.5f);
}

//==============================================================================
TEST_F (FieldRenderTest, SyncFromTakesOverTheHeadsWithoutTheirDeclick)
{
    auto otherOwner = std::make_unique<FieldEngine>();
    auto& other = *otherOwner;
    other.prepare (rate, 512);

    other.voices[2].active = true;
    other.voices[2].start = 123.0;
    other.voices[2].residue[0] = 0.5f;
    other.voices[2].lastOutput[1] = 0.5f;
    other.scanOffset[2] = 7.0;
    other.scanAnchor[2] = 9.0;
    other.scanActive[2] = true;

    // Head 1 has finished its window but its stutter keeps repeating a slice.
    other.voices[1].size = 4800.0;
    other.voices[1].rate = 2.0;
    other.stutterBank.states[1].engagedMode = 3;
    other.stutterBank.states[1].stage = 2;

    engine.stutterBank.states[4].engagedMode = 3;
    engine.syncFrom (other);

    EXPECT_TRUE (engine.voices[2].active);
    EXPECT_EQ (engine.voices[2].start, 123.0);
    EXPECT_EQ (engine.voices[2].residue[0], 0.0f);
    EXPECT_EQ (engine.voices[2].lastOutput[1], 0.0f);
    EXPECT_EQ (engine.scanOffset[2], 7.0);
    EXPECT_EQ (engine.scanAnchor[2], 9.0);
    EXPECT_TRUE (engine.scanActive[2]);
    EXPECT_TRUE (engine.stutterBank.states[2].triggered);

    // It plays its window once here (4,800 samples at rate 2) so this engine's stutter can capture.
    EXPECT_TRUE (engine.voices[1].active);
    EXPECT_EQ (engine.voices[1].remaining, 2400);
    EXPECT_EQ (engine.voices[1].elapsed, 0.0);
    EXPECT_TRUE (engine.stutterBank.states[1].triggered);
    EXPECT_FALSE (engine.stutterBank.states[1].released);

    EXPECT_EQ (engine.stutterBank.states[4].engagedMode, 0); // this engine's stutters start afresh
    EXPECT_FALSE (engine.voices[0].active);
    EXPECT_FALSE (engine.stutterBank.states[0].triggered);
}
//==============================================================================
// A field whose written cells form one span is read without looking up each sample's cell, and one
// with nothing written (and the write held) without reading at all. Flipping the marks of cells that
// nothing reads splits the span and sends the same reads through the cell marks: the output must
// stay the same to the bit, also while the recording enters new cells within the run.
struct SpanCase
{
    const char* name;
    bool loaded;      // the field holds a loaded recording (every cell written), else it starts cleared
    bool hold;        // the write is held
    float pitch;      // semitones: the pitch shifter's taps read around the voice as well
    bool sounds;      // the head has something to play
};

void PrintTo (const SpanCase& c, std::ostream* os) { *os << c.name; }

class WrittenSpanTest : public ::testing::TestWithParam<SpanCase>
{
protected:
    // Renders 4 blocks of noise with head 1 in Hold, reading from the field's start at half speed,
    // so that it plays what the recording wrote earlier in the same block.
    static std::vector<float> render (const SpanCase& c, bool splitSpan)
    {
        FieldEngine engine;
        engine.prepare (rate, 512);
        engine.setLength (fieldSamples, false);

        if (c.loaded)
        {
            juce::AudioBuffer<float> recording (2, fieldSamples);
            for (int i = 0; i < fieldSamples; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    recording.setSample (ch, i, std::sin (0.01f * (float) (i + 7 * ch)));
            engine.loadField (recording, nullptr);
            engine.applyPendingBuffer();
        }

        // The last cells lie beyond everything the head and the recording reach in the render;
        // flipping two that are not neighbours leaves written cells in more than one span.
        if (splitSpan)
        {
            for (const int cell : { FieldEngine::numCells - 3, FieldEngine::numCells - 1 })
            {
                auto& mark = engine.cellWritten[(size_t) engine.currentBuffer][(size_t) cell];
                mark.store (mark.load() != 0 ? 0 : 1);
            }
        }

        std::array<HeadParams, 6> heads {};
        auto& p = heads[0];
        p.positionIsAbsolute = true;
        p.positionSeconds = 0.0f;
        p.sizeSeconds = 0.02f;
        p.playMode = 3;
        p.modeAmount = 1.0f;
        p.rate = 0.5f;
        p.pitch = c.pitch;
        p.level = 1.0f;

        juce::Random random (11);
        std::vector<float> output;

        for (int block = 0; block < 4; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            if (block == 0)
                engine.triggerHead (0, p, 1.0f, 1.0f, 0);

            engine.process (buffer, heads, 1.0f, 0.5f, 1.0f, c.hold, 0, 512, true, true);
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    output.push_back (buffer.getSample (ch, i));
        }

        return output;
    }
};

TEST_P (WrittenSpanTest, ReadsWhatTheCellMarksSay)
{
    const auto& c = GetParam();
    const auto throughSpan = render (c, false);
    const auto throughMarks = render (c, true);

    ASSERT_EQ (throughSpan.size(), throughMarks.size());
    bool heard = false;
    for (size_t k = 0; k < throughSpan.size(); ++k)
    {
        ASSERT_EQ (throughSpan[k], throughMarks[k]) << c.name << ", sample " << k / 2;
        heard = heard || throughSpan[k] != 0.0f;
    }
    EXPECT_EQ (heard, c.sounds) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Fields, WrittenSpanTest,
    ::testing::Values (SpanCase { "RecordingIntoAClearedField", false, false, 0.0f, true },
                       SpanCase { "RecordingIntoAClearedFieldPitched", false, false, 7.0f, true },
                       SpanCase { "LoadedFieldRecordedOver", true, false, 5.0f, true },
                       SpanCase { "LoadedFieldHeld", true, true, -12.0f, true },
                       SpanCase { "ClearedFieldHeld", false, true, 7.0f, false }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
