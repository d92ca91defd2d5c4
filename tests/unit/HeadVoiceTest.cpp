// Head voices on their own engine: the play modes' read positions and lengths, the envelopes, the
// Hold loop, Scan stepping, the rate clamp, chokes and the releases by note-off and sequence clearing.

#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int fieldSamples = 48000;     // a one-second field
constexpr float fieldValue = 0.5f;      // every sample of the field holds this
constexpr double windowStart = 12000.0; // 0.25 s
constexpr int releaseSamples = 240;     // 5 ms at 48 kHz

// Head settings with the window at 0.25 s, full level and no LFO.
HeadParams params (int playMode, float modeAmount, float sizeSeconds, float headRate = 1.0f, bool reverse = false)
{
    auto p = windowedHead (playMode, modeAmount, sizeSeconds);
    p.rate = headRate;
    p.reverse = reverse;
    p.level = 1.0f;
    return p;
}

class HeadVoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing records into the shared field, so every test starts from the same content; only
        // the heads' state goes back to the start.
        engine.resetVoices();
        engine.scanOffset.fill (0.0);
        engine.scanAnchor.fill (0.0);
        ASSERT_EQ (engine.readSample (0, 100.0), fieldValue);

        for (auto& p : heads)
            p = params (0, 0.0f, 1.0f / 64.0f);
    }

    // Preparing an engine sizes 48 s buffers, so the tests share one whose field is filled once.
    static FieldEngine& sharedEngine()
    {
        static const auto prepared = []
        {
            juce::AudioBuffer<float> content (2, fieldSamples);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (content.getWritePointer (c), fieldValue, fieldSamples);
            return makeEngineWithField (rate, content);
        }();
        return *prepared;
    }

    void trigger (int head, float gain = 1.0f, float keyRatio = 1.0f, int keyMode = 0)
    {
        engine.triggerHead (head, heads[(size_t) head], gain, keyRatio, keyMode);
    }

    // One sample in a run of its own that is neither the first nor the last call of a rendered run,
    // so each voice's readPosition is the position it read. The field is not recorded over.
    void renderSample()
    {
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.clear();
        engine.process (buffer, heads, 0.0f, 0.0f, 1.0f, true, 0, 1, false, false);
    }

    void renderSamples (int count)
    {
        for (int i = 0; i < count; ++i)
            renderSample();
    }

    // The voice's own output in the last sample (its declick residue is 0 after a trigger from silence).
    float output (int head) const { return engine.voices[(size_t) head].lastOutput[0]; }

    FieldEngine& engine = sharedEngine();
    std::array<HeadParams, 6> heads {};
};

//==============================================================================
// Read positions per sample after a trigger, and the sample count after which the voice ends.
struct PlayModeCase
{
    const char* name;
    HeadParams params;
    std::vector<std::pair<int, double>> positions; // sample index after the trigger, field position read
    int endsAfter;                                  // samples; -1: still playing after 20,000
};

void PrintTo (const PlayModeCase& c, std::ostream* os) { *os << c.name; }

class PlayModeTest : public HeadVoiceTest, public ::testing::WithParamInterface<PlayModeCase> {};

TEST_P (PlayModeTest, ReadsTheWindowInItsOrderAndEndsOnTime)
{
    const auto& c = GetParam();
    heads[0] = c.params;
    trigger (0);

    size_t next = 0;
    const int horizon = c.endsAfter < 0 ? 20000 : c.endsAfter;

    for (int n = 0; n < horizon; ++n)
    {
        ASSERT_TRUE (engine.voices[0].active) << c.name << ": ended early, before sample " << n;
        renderSample();

        if (next < c.positions.size() && c.positions[next].first == n)
        {
            EXPECT_NEAR (engine.voices[0].readPosition, c.positions[next].second, 1e-6) << c.name << ", sample " << n;
            ++next;
        }
    }

    EXPECT_EQ (next, c.positions.size()) << c.name;
    EXPECT_EQ (engine.voices[0].active, c.endsAfter < 0) << c.name;
}

// A window of 1/64 s is 750 samples at 48 kHz, starting at 12,000.
INSTANTIATE_TEST_SUITE_P (
    Modes, PlayModeTest,
    ::testing::Values (
        // Repeat once: the window forward, one pass of 750 samples.
        PlayModeCase { "repeat once", params (0, 0.0f, 1.0f / 64), { { 0, 12000 }, { 300, 12300 }, { 748, 12748 } }, 750 },
        // Reverse reads backwards from the window's start.
        PlayModeCase { "repeat once reversed", params (0, 0.0f, 1.0f / 64, 1.0f, true), { { 0, 12000 }, { 300, 11700 }, { 748, 11252 } }, 750 },
        // Amount 1: 8 segments of 750 output samples, each restarting at the window's start.
        PlayModeCase { "repeat x8", params (0, 1.0f, 1.0f / 64), { { 300, 12300 }, { 750, 12000 }, { 1000, 12250 }, { 5249, 12749 } }, 6000 },
        // Amount 0.5: round(1.5) = 2 (ties to even), so 4 segments.
        PlayModeCase { "repeat x4", params (0, 0.5f, 1.0f / 64), { { 2250, 12000 }, { 2998, 12748 } }, 3000 },
        // Rate 2 covers the window twice as fast and ends after ceil(750 / 2) samples.
        PlayModeCase { "repeat once at rate 2", params (0, 0.0f, 1.0f / 64, 2.0f), { { 100, 12200 }, { 373, 12746 } }, 375 },
        // Ping-pong with amount 1/3 (2 cycles): forward, backward, forward, backward: 2 x 2 x 750 samples.
        PlayModeCase { "ping-pong x2", params (1, 1.0f / 3, 1.0f / 64),
                       { { 300, 12300 }, { 750, 12750 }, { 1000, 12500 }, { 1500, 12000 }, { 1800, 12300 }, { 2600, 12400 } }, 3000 },
        // Reverse swaps the directions: backward first.
        PlayModeCase { "ping-pong reversed", params (1, 1.0f / 3, 1.0f / 64, 1.0f, true),
                       { { 300, 11700 }, { 1000, 11500 }, { 1800, 11700 } }, 3000 },
        // Amount 0: one cycle.
        PlayModeCase { "ping-pong once", params (1, 0.0f, 1.0f / 64), { { 1000, 12500 } }, 1500 },
        // Hold with amount 1 loops the whole window; after the seam it continues at the crossfade
        // length min(0.003 x 48000, 750 / 2) = 144, and again each 750 - 144 = 606 samples.
        PlayModeCase { "hold", params (3, 1.0f, 1.0f / 64),
                       { { 700, 12700 }, { 749, 12749 }, { 750, 12144 }, { 1355, 12749 }, { 1356, 12144 } }, -1 },
        // Scan plays one pass like Repeat once.
        PlayModeCase { "scan", params (2, 0.6f, 1.0f / 64), { { 500, 12500 } }, 750 }),
    [] (const ::testing::TestParamInfo<PlayModeCase>& row)
    {
        auto name = juce::String (row.param.name).replaceCharacters (" -", "__");
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_").toStdString();
    });

//==============================================================================
TEST_F (HeadVoiceTest, ThePublishedPlayPositionIsWhereTheVoiceStandsAfterTheRun)
{
    const auto renderRun = [this] (int count)
    {
        juce::AudioBuffer<float> buffer (2, count);
        buffer.clear();
        engine.process (buffer, heads, 0.0f, 0.0f, 1.0f, true, 0, count, true, true);
    };

    // Repeat once: after 100 samples the next one reads offset 100.
    heads[0] = params (0, 0.0f, 1.0f / 64);
    // Ping-pong: 1,000 samples in, the next sample reads 1,500 - 1,000 = 500 on the way back.
    heads[1] = params (1, 0.0f, 1.0f / 64);
    trigger (0);
    trigger (1);

    renderRun (100);
    EXPECT_NEAR (engine.headPlayPosition[0], windowStart + 100.0, 1e-9);
    renderRun (900);
    EXPECT_NEAR (engine.headPlayPosition[1], windowStart + 500.0, 1e-9);

    // A voice that has ended shows the end of its window.
    EXPECT_FALSE (engine.headActive[0]);
    EXPECT_NEAR (engine.headPlayPosition[0], windowStart + 750.0, 1e-9);
}

//==============================================================================
TEST_F (HeadVoiceTest, SlipMovesTheWindowEarlierByPointTwelveSamplesPerSample)
{
    heads[0] = params (0, 0.0f, 0.125f);
    heads[0].drift = 1.0f;
    trigger (0);

    renderSamples (1001);
    // Sample 1000 reads offset 1000 after 1000 slips of -0.12.
    EXPECT_NEAR (engine.voices[0].readPosition, windowStart + 1000.0 - 120.0, 1e-6);

    // The slip is brought back into the field's range once it reaches the field length.
    heads[0] = params (3, 1.0f, 0.125f);
    heads[0].drift = -1.0f;
    trigger (0);
    engine.voices[0].slip = 47999.95;
    renderSample();
    EXPECT_NEAR (engine.voices[0].slip, 0.07, 1e-9);
}

//==============================================================================
// Output levels of a Repeat x8 trigger with a 0.125 s window (6,000 samples): each segment fades in
// and out over 5 ms (240 samples); at rate 2 the window is done after 3,000 samples and the rest of
// the segment is silent.
struct EnvelopeCase
{
    float headRate;
    int sample;   // after the trigger
    float level;  // the voice's output over the field value
};

void PrintTo (const EnvelopeCase& c, std::ostream* os) { *os << "rate " << c.headRate << ", sample " << c.sample; }

class RepeatEnvelopeTest : public HeadVoiceTest, public ::testing::WithParamInterface<EnvelopeCase> {};

TEST_P (RepeatEnvelopeTest, EachSegmentFadesInAndOut)
{
    const auto& c = GetParam();
    heads[0] = params (0, 1.0f, 0.125f, c.headRate);
    trigger (0);

    renderSamples (c.sample + 1);
    EXPECT_NEAR (output (0), fieldValue * c.level, 1e-6f) << "rate " << c.headRate << ", sample " << c.sample;
}

INSTANTIATE_TEST_SUITE_P (
    Segments, RepeatEnvelopeTest,
    ::testing::Values (EnvelopeCase { 1.0f, 0, 0.0f },           // each segment starts from silence
                       EnvelopeCase { 1.0f, 120, 0.5f },         // half way through the fade-in
                       EnvelopeCase { 1.0f, 3000, 1.0f },
                       EnvelopeCase { 1.0f, 5880, 0.5f },        // 120 samples before the segment's end
                       EnvelopeCase { 1.0f, 6000, 0.0f },        // the second segment starts again
                       EnvelopeCase { 1.0f, 6060, 0.25f },
                       EnvelopeCase { 1.0f, 47999, 1.0f / 240 }, // last sample of the eighth segment
                       EnvelopeCase { 2.0f, 1000, 1.0f },
                       EnvelopeCase { 2.0f, 2880, 0.5f },        // the window ends at 3000 at rate 2
                       EnvelopeCase { 2.0f, 3000, 0.0f },        // silent for the rest of the segment
                       EnvelopeCase { 2.0f, 5000, 0.0f },
                       EnvelopeCase { 2.0f, 6120, 0.5f }));

//==============================================================================
// The Hold loop is 2^(5 (a - 1)) of the window, at least 8 samples; the first pass plays it whole,
// every later pass starts at the crossfade length xf = min(0.003 x 48000, loop / 2).
struct HoldCase
{
    float amount;
    float sizeSeconds;
    double holdLength;
};

void PrintTo (const HoldCase& c, std::ostream* os) { *os << "amount " << c.amount << ", size " << c.sizeSeconds << " s"; }

class HoldLengthTest : public HeadVoiceTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P (HoldLengthTest, LoopLengthFollowsTheModeAmount)
{
    const auto& c = GetParam();
    heads[0] = params (3, c.amount, c.sizeSeconds);
    trigger (0);

    EXPECT_NEAR (engine.voices[0].holdLength, c.holdLength, 1e-6);
    EXPECT_NEAR (engine.headWindowLength[0].load(), c.holdLength, 1e-6);

    const double xf = std::min (144.0, c.holdLength / 2.0);
    const int firstWrap = (int) std::ceil (c.holdLength);
    renderSamples (firstWrap + 1);
    EXPECT_NEAR (engine.voices[0].readPosition, windowStart + xf + (firstWrap - c.holdLength), 1e-6)
        << "amount " << c.amount;

    renderSamples (10000);
    EXPECT_TRUE (engine.voices[0].active);
}

INSTANTIATE_TEST_SUITE_P (
    Amounts, HoldLengthTest,
    ::testing::Values (HoldCase { 1.0f, 0.125f, 6000.0 },                          // the whole window
                       HoldCase { 0.5f, 0.125f, 6000.0 * 0.17677669529663687 },   // 2^-2.5
                       HoldCase { 0.0f, 0.125f, 187.5 },                          // 1/32 of the window
                       HoldCase { 0.0f, 1.0f / 128, 375.0 / 32 },                 // 11.72 samples
                       HoldCase { 0.0f, 0.0f, 8.0 }));                            // window and loop at 8 samples

TEST_F (HeadVoiceTest, HoldFollowsItsAmountWithAFreshFadeIn)
{
    heads[0] = params (3, 1.0f, 0.125f);
    trigger (0);
    renderSamples (1000);
    ASSERT_NEAR (output (0), fieldValue, 1e-6f);

    // Amount 0: the loop becomes 1/32 of the window and fades in again over 240 samples while the
    // old sound goes on through the declick residue.
    heads[0].modeAmount = 0.0f;
    renderSample();
    EXPECT_NEAR (engine.voices[0].holdLength, 187.5, 1e-9);
    EXPECT_EQ (output (0), fieldValue); // the new loop is silent, the residue carries the old sample
    EXPECT_EQ (engine.voices[0].elapsed, 1.0);

    // The window size follows the size control too.
    heads[0].sizeSeconds = 0.25f;
    renderSample();
    EXPECT_NEAR (engine.voices[0].size, 12000.0, 1e-9);
    EXPECT_NEAR (engine.voices[0].holdLength, 375.0, 1e-9);
}

//==============================================================================
// A Hold loop whose size is locked to a note value keeps its loop, and its fade, while the tempo
// alone moves that size by at most 1 % of the size the loop was built at; any other move rebuilds
// it with a fresh fade-in. Lock 4 is a sixteenth note, a quarter of a quarter note: 6,000 samples
// at 120 bpm, 60 / bpm x 0.25 x 48,000 samples at any tempo.
HeadParams lockedHold (double bpm, int lock = 4, double quarters = 0.25)
{
    auto p = params (3, 1.0f, 0.0f);
    p.sizeLock = lock;
    p.quarterNoteSeconds = 60.0 / bpm;
    p.sizeSeconds = (float) (p.quarterNoteSeconds * quarters);
    return p;
}

HeadParams freeHold (float sizeSeconds)
{
    return params (3, 1.0f, sizeSeconds);
}

HeadParams withAmount (HeadParams p, float amount)
{
    p.modeAmount = amount;
    return p;
}

struct HoldRebuildCase
{
    const char* name;
    HeadParams before;
    HeadParams after;
    bool rebuilds;
    double sizeAfter; // samples
};

void PrintTo (const HoldRebuildCase& c, std::ostream* os) { *os << c.name; }

class HoldRebuildTest : public HeadVoiceTest, public ::testing::WithParamInterface<HoldRebuildCase> {};

TEST_P (HoldRebuildTest, OnlyATempoDriftOfALockedSizeKeepsTheLoop)
{
    const auto& c = GetParam();
    heads[0] = c.before;
    trigger (0);
    renderSamples (1000); // past the 240-sample fade-in

    heads[0] = c.after;
    renderSample();

    const auto& voice = engine.voices[0];
    EXPECT_EQ (voice.elapsed, c.rebuilds ? 1.0 : 1001.0)
        << (c.rebuilds ? "the loop kept on" : "the loop faded in again");
    EXPECT_NEAR (voice.size, c.sizeAfter, 0.01); // the size reaches the engine in single precision
}

INSTANTIATE_TEST_SUITE_P (
    Moves, HoldRebuildTest,
    ::testing::Values (
        // 0.8 % shorter: the loop keeps its length
        HoldRebuildCase { "tempoWithinOnePercent", lockedHold (120.0), lockedHold (121.0), false, 6000.0 },
        // 3.2 % shorter
        HoldRebuildCase { "tempoBeyondOnePercent", lockedHold (120.0), lockedHold (124.0), true, 5806.4516 },
        HoldRebuildCase { "lockChange", lockedHold (120.0), lockedHold (120.0, 3, 0.125), true, 3000.0 }, // a 1/32 note
        HoldRebuildCase { "modeAmountChange", lockedHold (120.0), withAmount (lockedHold (120.0), 0.5f), true, 6000.0 },
        // A rebuild takes the size at the tempo of the moment.
        HoldRebuildCase { "modeAmountChangeAtAnotherTempo", lockedHold (120.0), withAmount (lockedHold (121.0), 0.5f),
                          true, 5950.4132 },
        // A free size does not count as a tempo drift, however small its move.
        HoldRebuildCase { "freeSizeChange", freeHold (0.125f), freeHold (0.1244f), true, 5971.2 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (HeadVoiceTest, ALockedLoopRebuildsOnceTheTempoHasMovedItMoreThanOnePercentSinceItWasBuilt)
{
    heads[0] = lockedHold (120.0);
    trigger (0);
    renderSamples (1000);

    // Each move is within 1 % of the last size, but the second takes the size 1.2 % from the loop's.
    heads[0] = lockedHold (121.0);
    renderSamples (1000);
    EXPECT_EQ (engine.voices[0].elapsed, 2000.0);
    EXPECT_NEAR (engine.voices[0].holdLength, 6000.0, 1e-9);

    heads[0] = lockedHold (121.5);
    renderSample();
    EXPECT_EQ (engine.voices[0].elapsed, 1.0);
    EXPECT_NEAR (engine.voices[0].size, 5925.9259, 0.01); // 48,000 x 60 / 121.5 / 4
    EXPECT_NEAR (engine.voices[0].holdLength, engine.voices[0].size, 1e-9);
}

TEST_F (HeadVoiceTest, LeavingHoldFadesOutOverFiveMillisecondsAndDoesNotRestart)
{
    heads[0] = params (3, 1.0f, 0.125f);
    trigger (0);
    renderSamples (1000);

    heads[0].playMode = 0;
    renderSamples (releaseSamples / 2);
    EXPECT_TRUE (engine.voices[0].releasing);
    EXPECT_NEAR (output (0), fieldValue * 121.0f / 240.0f, 1e-6f); // the 120th sample of the fade

    renderSamples (releaseSamples / 2 - 1);
    EXPECT_TRUE (engine.voices[0].active);
    renderSample();
    EXPECT_FALSE (engine.voices[0].active);

    renderSamples (10000);
    EXPECT_FALSE (engine.voices[0].active);
}

//==============================================================================
// Scan starts each trigger one step further: the step is 1/32 to 1 quarter note by the amount
// (round(5a) picks 1/32, 1/16, 1/8, 1/4, 1/2 or 1 quarter); 120 bpm, so a quarter is 24,000 samples.
struct ScanCase
{
    float amount;
    bool reverse;
    std::array<double, 4> starts;
};

void PrintTo (const ScanCase& c, std::ostream* os) { *os << "amount " << c.amount << (c.reverse ? ", reversed" : ""); }

class ScanTest : public HeadVoiceTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P (ScanTest, EachTriggerStartsOneStepFurther)
{
    const auto& c = GetParam();
    heads[0] = params (2, c.amount, 1.0f / 64, 1.0f, c.reverse);

    for (size_t k = 0; k < c.starts.size(); ++k)
    {
        trigger (0);
        EXPECT_NEAR (engine.voices[0].start, c.starts[k], 1e-6) << "trigger " << k;
        EXPECT_NEAR (engine.headWindowStart[0].load(), c.starts[k], 1e-6) << "trigger " << k;
        EXPECT_NEAR (engine.voices[0].readPosition, c.starts[k], 1e-6);
        renderSamples (10);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Steps, ScanTest,
    ::testing::Values (ScanCase { 0.6f, false, { 12000, 18000, 24000, 30000 } }, // a sixteenth note
                       ScanCase { 0.0f, false, { 12000, 12750, 13500, 14250 } }, // 1/32 quarter
                       ScanCase { 1.0f, false, { 12000, 36000, 12000, 36000 } }, // a quarter, wrapping the 48,000 field
                       ScanCase { 0.6f, true, { 12000, 6000, 0, 42000 } }));     // backwards, wrapping below 0

TEST_F (HeadVoiceTest, MovingTheHeadRestartsTheScanAtItsNewPosition)
{
    heads[0] = params (2, 0.6f, 1.0f / 64);
    trigger (0);
    trigger (0);
    ASSERT_NEAR (engine.voices[0].start, 18000.0, 1e-6);

    heads[0].positionSeconds = 0.5f;
    trigger (0);
    EXPECT_NEAR (engine.voices[0].start, 24000.0, 1e-6);
    trigger (0);
    EXPECT_NEAR (engine.voices[0].start, 30000.0, 1e-6);

    // Another mode ends the scan; coming back starts from the position again.
    heads[0].playMode = 0;
    trigger (0);
    heads[0].playMode = 2;
    trigger (0);
    EXPECT_NEAR (engine.voices[0].start, 24000.0, 1e-6);
}

//==============================================================================
// Rates: head rate times the key rate, the key ratio limited to 0.25..4 and the total to 1/16..16;
// keyMode 2 turns the key ratio into pitch at the head's own speed.
struct RateCase
{
    float headRate;
    float keyRatio;
    int keyMode;
    double rate;
    float keyRate;
    float keyPitch;
    int remaining; // samples of one pass over the 750-sample window
};

void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << "rate " << c.headRate << ", key ratio " << c.keyRatio << ", key mode " << c.keyMode;
}

class RateClampTest : public HeadVoiceTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P (RateClampTest, KeyRatioAndRateAreLimited)
{
    const auto& c = GetParam();
    heads[0] = params (0, 0.0f, 1.0f / 64, c.headRate);
    trigger (0, 1.0f, c.keyRatio, c.keyMode);

    const auto& v = engine.voices[0];
    EXPECT_DOUBLE_EQ (v.rate, c.rate);
    EXPECT_EQ (v.keyRate, c.keyRate);
    EXPECT_EQ (v.keyPitch, c.keyPitch);
    EXPECT_NEAR (v.pitchRatio, c.keyPitch, 1e-12);
    EXPECT_EQ (v.shiftMix, c.keyPitch != 1.0f ? 1.0f : 0.0f);
    EXPECT_EQ (v.remaining, c.remaining);

    // The render loop limits the live rate to 0.25..4 before the key rate, so the voice keeps its rate.
    renderSamples (8);
    EXPECT_NEAR (v.rate, c.rate, 1e-9);
    EXPECT_NEAR (v.readPosition, windowStart + 7.0 * c.rate, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (
    Ratios, RateClampTest,
    ::testing::Values (RateCase { 4.0f, 8.0f, 1, 16.0, 4.0f, 1.0f, 47 },              // 8 -> 4, 4 x 4 = 16
                       RateCase { 1.0f, 8.0f, 0, 4.0, 4.0f, 1.0f, 188 },              // any mode but 2 is a rate
                       RateCase { 0.25f, 0.1f, 1, 1.0 / 16, 0.25f, 1.0f, 12000 },     // 0.25 x 0.25
                       RateCase { 1.0f, 8.0f, 2, 1.0, 1.0f, 4.0f, 750 },              // two octaves up, same speed
                       RateCase { 2.0f, std::numeric_limits<float>::quiet_NaN(), 1, 2.0, 1.0f, 1.0f, 375 })); // no ratio

//==============================================================================
TEST_F (HeadVoiceTest, GainIsLimitedToZeroToOneAndAHalf)
{
    for (const auto& [gain, expected] : { std::pair { 1.5f, 1.5f }, { 2.0f, 1.5f }, { -1.0f, 0.0f }, { 0.0f, 0.0f },
                                          { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
    {
        trigger (0, gain);
        EXPECT_EQ (engine.voices[0].gain, expected) << gain;
    }
}

TEST_F (HeadVoiceTest, ARetriggerHandsTheLastOutputToTheDeclick)
{
    heads[0] = params (3, 1.0f, 0.125f);
    trigger (0);
    renderSamples (1000);
    const float before = output (0);
    ASSERT_GT (before, 0.0f);

    trigger (0);
    EXPECT_EQ (engine.voices[0].residue[0], before);
    EXPECT_EQ (engine.voices[0].midiNote, -1);
    EXPECT_EQ (engine.voices[0].elapsed, 0.0);
}

//==============================================================================
TEST_F (HeadVoiceTest, AChokeFadesTheOtherHeadsOfItsGroupOverFiveMilliseconds)
{
    heads[0] = params (3, 1.0f, 0.125f); // Hold
    heads[1] = params (0, 1.0f, 0.125f); // Repeat x8
    heads[2] = params (3, 1.0f, 0.125f);
    heads[3] = params (3, 1.0f, 0.125f);
    heads[4] = params (3, 1.0f, 0.125f);
    heads[4].chokeGroup = 1;

    for (int h = 0; h < 4; ++h)
        trigger (h);
    renderSamples (1000);

    // The processor hands each voice its head's current group before a trigger: heads 1 and 2 in
    // group A, head 3 in group B, head 4 in none.
    const int groups[4] { 1, 1, 2, 0 };
    for (int h = 0; h < 4; ++h)
        engine.voices[(size_t) h].chokeGroup = groups[h];

    trigger (4);
    EXPECT_TRUE (engine.voices[0].releasing);
    EXPECT_TRUE (engine.voices[1].releasing);
    EXPECT_FALSE (engine.voices[2].releasing);
    EXPECT_FALSE (engine.voices[3].releasing);
    EXPECT_FALSE (engine.voices[4].releasing);

    // The fade: the n-th sample after the choke is at (240 - n) / 240.
    renderSamples (121);
    EXPECT_NEAR (output (0), fieldValue * 0.5f, 1e-6f);
    EXPECT_NEAR (output (1), fieldValue * 0.5f, 1e-6f); // mid-segment, where Repeat's own fades are 1

    renderSamples (releaseSamples - 122);
    EXPECT_TRUE (engine.voices[0].active);
    EXPECT_TRUE (engine.voices[1].active);
    renderSample();
    for (int h = 0; h < 5; ++h)
        EXPECT_EQ (engine.voices[(size_t) h].active, h >= 2) << "head " << h + 1;
}

TEST_F (HeadVoiceTest, TheChokeFadeIsFiveMillisecondsRoundedToEven)
{
    // 0.005 x 44100 = 220.5, which rounds to 220.
    auto other = std::make_unique<FieldEngine>();
    other->prepare (44100.0, 512);
    auto p = params (3, 1.0f, 0.125f);
    p.chokeGroup = 3;
    other->triggerHead (0, p, 1.0f, 1.0f, 0);
    other->triggerHead (1, p, 1.0f, 1.0f, 0);
    EXPECT_EQ (other->voices[0].releaseCount, 220);

    heads[0] = p;
    heads[1] = p;
    trigger (0);
    trigger (1);
    EXPECT_EQ (engine.voices[0].releaseCount, 240);
}

//==============================================================================
// Heads 1..5 started as: Hold by note 60 on channel 1, Repeat x8 by note 60 on channel 1, Hold by
// note 61 on channel 1, Hold by note 60 on channel 2, Hold from the sequence (no note).
struct ReleaseCase
{
    const char* what;
    int note;    // -2: releaseHead (head in channel) instead of noteOff
    int channel;
    std::array<bool, 5> releasing;
};

void PrintTo (const ReleaseCase& c, std::ostream* os) { *os << c.what; }

class ReleaseTest : public HeadVoiceTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P (ReleaseTest, ReleasesOnlyWhatTheNoteOrTheSequenceHolds)
{
    const auto& c = GetParam();
    const int modes[5] { 3, 0, 3, 3, 3 };
    const int notes[5] { 60, 60, 61, 60, -1 };
    const int channels[5] { 1, 1, 1, 2, 0 };

    for (int h = 0; h < 5; ++h)
    {
        heads[(size_t) h] = params (modes[h], 1.0f, 0.125f);
        trigger (h);
        if (notes[h] >= 0)
            engine.setHeadMidiNote (h, notes[h], channels[h]);
    }
    renderSamples (100);

    if (c.note == -2)
        engine.releaseHead (c.channel);
    else
        engine.noteOff (c.note, c.channel);

    for (int h = 0; h < 5; ++h)
    {
        EXPECT_EQ (engine.voices[(size_t) h].releasing, c.releasing[(size_t) h]) << c.what << ", head " << h + 1;
        if (c.releasing[(size_t) h])
        {
            EXPECT_EQ (engine.voices[(size_t) h].releaseCount, releaseSamples);
        }
    }

    // The Repeat voice plays its repeats to the end whatever was released.
    renderSamples (releaseSamples);
    EXPECT_TRUE (engine.voices[1].active) << c.what;
    for (int h : { 0, 2, 3, 4 })
        EXPECT_EQ (engine.voices[(size_t) h].active, ! c.releasing[(size_t) h]) << c.what << ", head " << h + 1;
}

INSTANTIATE_TEST_SUITE_P (
    Releases, ReleaseTest,
    ::testing::Values (ReleaseCase { "note 60 on channel 1", 60, 1, { true, false, false, false, false } },
                       ReleaseCase { "note 60 on any channel", 60, 0, { true, false, false, true, false } },
                       ReleaseCase { "all notes on channel 1", -1, 1, { true, false, true, false, false } },
                       ReleaseCase { "all notes on any channel", -1, 0, { true, false, true, true, false } },
                       ReleaseCase { "a note nothing played", 62, 1, { false, false, false, false, false } },
                       ReleaseCase { "clearing head 5", -2, 4, { false, false, false, false, true } },
                       ReleaseCase { "clearing head 1, held by a note", -2, 0, { false, false, false, false, false } },
                       ReleaseCase { "clearing a head that does not exist", -2, 9, { false, false, false, false, false } }));

TEST_F (HeadVoiceTest, ANoteOffFindsItsHeadAgainAfterARelease)
{
    heads[0] = params (3, 1.0f, 0.125f);
    trigger (0);
    engine.setHeadMidiNote (0, 60, 1);
    engine.noteOff (60, 1);
    renderSamples (releaseSamples);
    ASSERT_FALSE (engine.voices[0].active);

    // The note stays with the head until it is triggered again.
    EXPECT_EQ (engine.voices[0].midiNote, 60);
    trigger (0);
    EXPECT_EQ (engine.voices[0].midiNote, -1);
    engine.noteOff (60, 1);
    EXPECT_FALSE (engine.voices[0].releasing);
}

TEST_F (HeadVoiceTest, HeadsOutsideTheSixAreIgnored)
{
    engine.triggerHead (-1, heads[0], 1.0f, 1.0f, 0);
    engine.triggerHead (6, heads[0], 1.0f, 1.0f, 0);
    engine.setHeadMidiNote (6, 60, 1);
    engine.releaseHead (-1);
    for (const auto& v : engine.voices)
        EXPECT_FALSE (v.active);
}
} // namespace
