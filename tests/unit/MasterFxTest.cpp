#include "TestSignals.h"

#include "engine/MasterFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double nanD = std::numeric_limits<double>::quiet_NaN();
constexpr double infD = std::numeric_limits<double>::infinity();
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();
constexpr unsigned noiseSeed = 12345u;

// Settings whose effect fully replaces the heads bus, the only bus the fixture feeds.
MasterFxSettings fullyWet (int type)
{
    MasterFxSettings s;
    s.fxType = type;
    s.fxSource = 1;
    s.fxAmount = 1.0f;
    return s;
}

MasterFxSettings freeDelay (float seconds, float feedback)
{
    auto s = fullyWet (3);
    s.fxDelaySync = false;
    s.fxDelayFree = seconds;
    s.fxFeedback = feedback;
    return s;
}

class MasterFxFixture : public ::testing::Test
{
protected:
    // 25 ms at the highest rate the tests use (96 kHz) is 2,400 samples: after this many samples
    // any type crossfade is over.
    static constexpr int settleSamples = 3000;

    MasterFx fx;

    // One sample with the signal on the heads bus only, so the dry mix is that signal.
    std::array<float, 2> heads (float left, float right)
    {
        SourceFrame s;
        s.heads[0] = left;
        s.heads[1] = right;
        return fx.processSample (s, { left, right });
    }

    std::array<float, 2> heads (float value) { return heads (value, value); }

    std::array<float, 2> mixed (const SourceFrame& s)
    {
        return fx.processSample (s, { s.input[0] + s.heads[0] + s.loop[0], s.input[1] + s.heads[1] + s.loop[1] });
    }

    void silence (int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            heads (0.0f);
    }

    // Applies the settings and lets the type crossfade run out on silence.
    void select (const MasterFxSettings& s)
    {
        fx.setParameters (s);
        silence (settleSamples);
    }

    // The left output of a unit impulse on the heads bus followed by silence, the right of a -0.5 impulse.
    void impulseResponse (int length, std::vector<float>& left, std::vector<float>& right)
    {
        left.resize ((size_t) length);
        right.resize ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const auto out = i == 0 ? heads (1.0f, -0.5f) : heads (0.0f);
            left[(size_t) i] = out[0];
            right[(size_t) i] = out[1];
        }
    }
};

// Sum and centre of the response inside [first, last].
struct Echo
{
    double sum = 0.0, centre = 0.0;
};

Echo echoIn (const std::vector<float>& response, int first, int last)
{
    Echo e;
    double moment = 0.0;
    for (int i = std::max (first, 0); i <= last && i < (int) response.size(); ++i)
    {
        e.sum += response[(size_t) i];
        moment += (double) i * response[(size_t) i];
    }
    e.centre = e.sum != 0.0 ? moment / e.sum : -1.0;
    return e;
}
} // namespace

//==============================================================================
// Delay time: synced = 60 / bpm x the division in quarter notes (bpm within 20..999, 120 when not a
// number), free = 0.01..2 s; at least 2 samples. An impulse comes back once per delay time, each echo
// the previous one times the feedback.

struct DelayTimeCase
{
    const char* name;
    double sampleRate;
    bool sync;
    int division;
    double bpm;
    float freeSeconds;
    double expectedSamples;
};

class DelayTime : public MasterFxFixture, public ::testing::WithParamInterface<DelayTimeCase> {};

TEST_P (DelayTime, EchoesOncePerDelayTime)
{
    const auto& c = GetParam();
    fx.prepare (c.sampleRate);

    auto s = fullyWet (3);
    s.fxDelaySync = c.sync;
    s.fxDelayDivision = c.division;
    s.bpm = c.bpm;
    s.fxDelayFree = c.freeSeconds;
    s.fxFeedback = 0.5f;
    select (s);

    const double d = c.expectedSamples;
    std::vector<float> left, right;
    // Windows of two samples either side (one for the shortest delays, whose echoes are that close): a
    // delay held in single precision may sit a hair off the whole sample and spread an echo over its
    // neighbours. The third echo is beyond the response.
    const int margin = d < 8.0 ? 1 : 2;
    impulseResponse ((int) std::ceil (2.0 * d) + margin + 1, left, right);

    const int firstStart = (int) std::floor (d) - margin, firstEnd = (int) std::ceil (d) + margin;
    const int secondStart = (int) std::floor (2.0 * d) - margin, secondEnd = (int) std::ceil (2.0 * d) + margin;

    const auto first = echoIn (left, firstStart, firstEnd);
    EXPECT_NEAR (first.sum, 1.0, 1.0e-4);
    EXPECT_NEAR (first.centre, d, 0.01);
    EXPECT_NEAR (echoIn (right, firstStart, firstEnd).sum, -0.5, 1.0e-4);

    const auto second = echoIn (left, secondStart, secondEnd);
    EXPECT_NEAR (second.sum, 0.5, 1.0e-4); // feedback 0.5
    EXPECT_NEAR (second.centre, 2.0 * d, 0.02);

    // Nothing but the echoes: the impulse itself is replaced (amount 1) and the rest is silent.
    int stray = 0;
    for (int i = 0; i < (int) left.size(); ++i)
        if (! (i >= firstStart && i <= firstEnd) && ! (i >= secondStart && i <= secondEnd) && left[(size_t) i] != 0.0f)
            ++stray;
    EXPECT_EQ (stray, 0);
}

INSTANTIATE_TEST_SUITE_P (
    MasterFx, DelayTime,
    ::testing::Values (
        DelayTimeCase { "eighthAt120", 48000.0, true, 3, 120.0, 0.25f, 12000.0 },            // 0.5 quarter x 0.5 s
        DelayTimeCase { "quarterAt90", 44100.0, true, 4, 90.0, 0.25f, 29400.0 },             // 2/3 s
        DelayTimeCase { "dottedEighthAt100", 48000.0, true, 7, 100.0, 0.25f, 21600.0 },      // 0.75 x 0.6 s
        DelayTimeCase { "eighthTripletAt120", 96000.0, true, 10, 120.0, 0.25f, 16000.0 },    // 1/3 x 0.5 s
        DelayTimeCase { "eighthTripletAt140", 48000.0, true, 10, 140.0, 0.25f, 6857.142857 }, // between two samples
        DelayTimeCase { "wholeAt20", 44100.0, true, 6, 20.0, 0.25f, 529200.0 },              // 12 s, within the 16 s line
        DelayTimeCase { "tempoAbove999", 48000.0, true, 4, 2000.0, 0.25f, 2882.882883 },     // 999 bpm
        DelayTimeCase { "tempoBelow20", 48000.0, true, 0, 5.0, 0.25f, 9000.0 },              // 1/64 at 20 bpm: 0.1875 s
        DelayTimeCase { "tempoNaN", 48000.0, true, 3, nanD, 0.25f, 12000.0 },                // taken as 120 bpm
        DelayTimeCase { "tempoInfinite", 48000.0, true, 3, infD, 0.25f, 12000.0 },           // taken as 120 bpm
        DelayTimeCase { "divisionAboveRange", 48000.0, true, 40, 120.0, 0.25f, 16000.0 },    // 1/4 T: 2/3 x 0.5 s
        DelayTimeCase { "divisionBelowRange", 48000.0, true, -5, 120.0, 0.25f, 1500.0 },     // 1/64: 0.0625 x 0.5 s
        DelayTimeCase { "belowTwoSamples", 4.0, true, 3, 120.0, 0.25f, 2.0 },                // 1 sample raised to 2
        DelayTimeCase { "free", 44100.0, false, 3, 120.0, 0.3f, 13230.0 },
        DelayTimeCase { "freeBelowMinimum", 48000.0, false, 3, 120.0, 0.001f, 480.0 },       // 0.01 s
        DelayTimeCase { "freeAboveMaximum", 48000.0, false, 3, 120.0, 5.0f, 96000.0 },       // 2 s
        DelayTimeCase { "freeNegativeInfinity", 48000.0, false, 3, 120.0, -infF, 480.0 },    // 0.01 s
        DelayTimeCase { "freeNaN", 48000.0, false, 3, 120.0, nanF, 12000.0 },                // the default 0.25 s
        DelayTimeCase { "sampleRateNaN", nanD, true, 3, 120.0, 0.25f, 12000.0 },             // runs at 48 kHz
        DelayTimeCase { "sampleRateZero", 0.0, true, 3, 120.0, 0.25f, 12000.0 },
        DelayTimeCase { "sampleRateNegative", -44100.0, true, 3, 120.0, 0.25f, 12000.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Feedback is limited to 0..0.92 (a NaN takes the default 0.35): echo k has the amplitude feedback^(k-1).

struct FeedbackCase
{
    const char* name;
    float feedback;
    float expected;
};

class DelayFeedback : public MasterFxFixture, public ::testing::WithParamInterface<FeedbackCase> {};

TEST_P (DelayFeedback, EachEchoIsThePreviousTimesTheFeedback)
{
    const auto& c = GetParam();
    fx.prepare (48000.0);
    select (freeDelay (0.01f, c.feedback)); // 480 samples

    std::vector<float> left, right;
    impulseResponse (4 * 480 + 1, left, right);

    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR (left[(size_t) (480 * k)], std::pow (c.expected, (float) (k - 1)), 1.0e-6) << "echo " << k;
}

INSTANTIATE_TEST_SUITE_P (
    MasterFx, DelayFeedback,
    ::testing::Values (FeedbackCase { "half", 0.5f, 0.5f },
                       FeedbackCase { "atLimit", 0.92f, 0.92f },
                       FeedbackCase { "aboveLimit", 1.5f, 0.92f },
                       FeedbackCase { "huge", 100.0f, 0.92f },
                       FeedbackCase { "infinite", infF, 0.92f },
                       FeedbackCase { "negative", -0.3f, 0.0f },
                       FeedbackCase { "notANumber", nanF, 0.35f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (MasterFxFixture, DelayLineValuesStayWithinFour)
{
    fx.prepare (48000.0);
    select (freeDelay (0.01f, 0.92f));

    // A constant 3 builds up 3, then 3 + 3 x 0.92 = 5.76 and 3 + 4 x 0.92 = 6.68, each stored as 4.
    float highest = 0.0f;
    std::array<float, 2> out {};
    for (int i = 0; i < 10 * 480; ++i)
    {
        out = heads (3.0f);
        highest = std::max (highest, out[0]);
    }
    EXPECT_EQ (out[0], 4.0f);
    EXPECT_EQ (highest, 4.0f);
}

TEST_F (MasterFxFixture, SelectingTheDelayFadesToSilenceUntilTheLineHoldsTheDelay)
{
    fx.prepare (48000.0);
    fx.setParameters (freeDelay (0.03f, 0.0f)); // 1,440 samples, longer than the 1,200-sample crossfade

    std::vector<float> out;
    for (int i = 0; i < 2000; ++i)
        out.push_back (heads (1.0f)[0]);

    // The dry heads fade out linearly over 25 ms while the silent delay fades in.
    EXPECT_NEAR (out[599], 0.5f, 1.0e-4);  // crossfade at 600 / 1200
    EXPECT_NEAR (out[899], 0.25f, 1.0e-4); // 900 / 1200
    EXPECT_EQ (out[1300], 0.0f);
    EXPECT_EQ (out[1439], 0.0f);
    EXPECT_EQ (out[1440], 1.0f); // the first sample written comes back
    EXPECT_EQ (out[1999], 1.0f);
}

TEST_F (MasterFxFixture, ReselectedDelayForgetsWhatItHeldBefore)
{
    fx.prepare (48000.0);
    select (freeDelay (0.01f, 0.9f));
    for (int i = 0; i < 480; ++i)
        heads (1.0f);

    auto off = freeDelay (0.01f, 0.9f);
    off.fxType = 0;
    select (off);
    fx.setParameters (freeDelay (0.01f, 0.9f));

    bool anyEcho = false;
    for (int i = 0; i < 3000; ++i)
        anyEcho = anyEcho || heads (0.0f)[0] != 0.0f;
    EXPECT_FALSE (anyEcho);
}

TEST_F (MasterFxFixture, DelayWithoutPrepareIsSilentRatherThanACrash)
{
    fx.setParameters (freeDelay (0.25f, 0.5f));
    for (int i = 0; i < 2000; ++i)
    {
        const auto out = heads (0.5f);
        ASSERT_TRUE (std::isfinite (out[0]) && std::isfinite (out[1]));
    }
}

//==============================================================================
// Dry paths: type Off passes the output bit for bit from the start, and so does amount 0 whatever
// the effect, since the first settings after prepare are applied at once.

TEST_F (MasterFxFixture, OffAndAmountZeroAreBitExactFromTheStart)
{
    struct Case
    {
        int type;
        float amount;
    };
    const Case cases[] { { 0, 0.35f }, { 0, 1.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 0.0f } };

    for (const auto& c : cases)
    {
        fx.prepare (48000.0);
        MasterFxSettings s;
        s.fxType = c.type;
        s.fxAmount = c.amount;
        s.fxSource = 3;
        s.fxDelaySync = false;
        s.fxDelayFree = 0.01f;
        s.fxDrive = 24.0f;
        s.fxBits = 2.0f;
        fx.setParameters (s);

        Noise noise (noiseSeed);
        int differing = 0;
        for (int i = 0; i < 4000; ++i)
        {
            SourceFrame f;
            for (int ch = 0; ch < 2; ++ch)
            {
                f.input[ch] = noise.next();
                f.heads[ch] = noise.next();
                f.loop[ch] = noise.next();
            }
            const std::array<float, 2> dry { f.input[0] + f.heads[0] + f.loop[0], f.input[1] + f.heads[1] + f.loop[1] };
            const auto out = fx.processSample (f, dry);
            differing += (out[0] != dry[0]) + (out[1] != dry[1]);
        }
        EXPECT_EQ (differing, 0) << "type " << c.type << ", amount " << c.amount;
    }
}

TEST_F (MasterFxFixture, SwitchingOffIsBitExactOnceTheCrossfadeIsOver)
{
    fx.prepare (48000.0);
    select (freeDelay (0.01f, 0.9f));

    auto off = freeDelay (0.01f, 0.9f);
    off.fxType = 0;
    fx.setParameters (off);

    Noise noise (noiseSeed);
    int differingDuringFade = 0, differingAfter = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const float x = noise.next();
        const auto out = heads (x, -x);
        const int differs = (out[0] != x) + (out[1] != -x);
        (i < 1200 ? differingDuringFade : differingAfter) += differs; // 25 ms at 48 kHz
    }
    EXPECT_GT (differingDuringFade, 0);
    EXPECT_EQ (differingAfter, 0);
}

//==============================================================================
// Sources: the send gains glide toward the chosen buses with a 5 ms time constant and snap when
// within 1e-5; with no selected bus audible the effect's part ramps away over 20 ms.

TEST_F (MasterFxFixture, SendGainsGlideAndSnap)
{
    fx.prepare (48000.0);
    select (freeDelay (2.0f, 0.0f)); // long enough that nothing is read back during the test

    auto s = freeDelay (2.0f, 0.0f);
    s.fxSource = 0;
    fx.setParameters (s);

    // With the delay still silent, the output is the dry input minus what is sent: 1 - input gain.
    std::vector<float> out;
    for (int i = 0; i < 3000; ++i)
    {
        SourceFrame f;
        f.input[0] = f.input[1] = 1.0f;
        out.push_back (mixed (f)[0]);
    }

    EXPECT_NEAR (out[239], std::exp (-1.0f), 1.0e-4);     // one time constant: 240 samples
    EXPECT_NEAR (out[479], std::exp (-2.0f), 1.0e-4);
    EXPECT_GT (out[2650], 0.0f);                           // exp (-2651 / 240) = 1.6e-5: not yet within 1e-5
    EXPECT_EQ (*std::max_element (out.begin() + 2850, out.end()), 0.0f); // exp (-2851 / 240) = 6.9e-6: snapped
}

TEST_F (MasterFxFixture, InaudibleSourcesRampTheEffectAwayOver20ms)
{
    fx.prepare (48000.0);
    auto s = fullyWet (2);
    s.fxSource = 3;
    s.fxBits = 2.0f; // 0.3 crushes to 0.5
    select (s);

    s.inputAudible = s.headsAudible = s.loopAudible = false;
    fx.setParameters (s);

    std::vector<float> out;
    for (int i = 0; i < 1500; ++i)
        out.push_back (heads (0.3f)[0]);

    EXPECT_NEAR (out[0], 0.3f + 0.2f * (1.0f - 1.0f / 960.0f), 1.0e-5); // 960 steps in 20 ms
    EXPECT_NEAR (out[479], 0.4f, 1.0e-5);                               // halfway
    EXPECT_EQ (out[959], 0.3f);
    EXPECT_EQ (out[1499], 0.3f);
}

TEST_F (MasterFxFixture, InaudibleSourcesKeepTheDelayRunning)
{
    fx.prepare (48000.0);
    auto s = freeDelay (0.1f, 0.0f); // 4,800 samples
    s.fxSource = 3;
    select (s);

    s.inputAudible = s.headsAudible = s.loopAudible = false;
    fx.setParameters (s);
    silence (960);

    const auto atImpulse = heads (1.0f);
    EXPECT_EQ (atImpulse[0], 1.0f); // the effect's part is gone: the impulse stays dry
    silence (999);

    s.inputAudible = s.headsAudible = s.loopAudible = true;
    fx.setParameters (s);
    silence (4800 - 1000);
    EXPECT_NEAR (heads (0.0f)[0], 1.0f, 1.0e-6); // the impulse written while muted comes back
}

//==============================================================================
// Saturation: a one-pole with coefficient 1 - exp(-2 pi fc / sr), fc = 300 x 60^tone (at most
// 0.45 sr), toward tanh(x g) / sqrt(g), g = 10^(drive / 20) with drive 0..24 dB.

struct SaturationCase
{
    const char* name;
    double sampleRate;
    float drive, tone, input;
    double target;      // tanh(x g) / sqrt(g)
    double coefficient; // the one-pole's step
};

class Saturation : public MasterFxFixture, public ::testing::WithParamInterface<SaturationCase> {};

TEST_P (Saturation, StepResponseFollowsTheFormula)
{
    const auto& c = GetParam();
    fx.prepare (c.sampleRate);
    auto s = fullyWet (1);
    s.fxDrive = c.drive;
    s.fxTone = c.tone;
    select (s);

    std::vector<std::array<float, 2>> out;
    for (int i = 0; i < 4000; ++i)
        out.push_back (heads (c.input, -c.input));

    const double y = c.target, t = c.coefficient;
    EXPECT_NEAR (out[0][0], y * t, 2.0e-6);
    EXPECT_NEAR (out[1][0], y * (1.0 - (1.0 - t) * (1.0 - t)), 2.0e-6);
    EXPECT_NEAR (out[2][0], y * (1.0 - std::pow (1.0 - t, 3.0)), 2.0e-6);
    EXPECT_NEAR (out[3999][0], y, 2.0e-6);
    EXPECT_NEAR (out[3999][1], -y, 2.0e-6); // odd curve
}

INSTANTIATE_TEST_SUITE_P (
    MasterFx, Saturation,
    ::testing::Values (
        SaturationCase { "unityDriveBrightest", 48000.0, 0.0f, 1.0f, 0.5f, 0.462117157, 0.905219775 },  // 18 kHz
        SaturationCase { "hardDriveDarkest", 48000.0, 20.0f, 0.0f, 0.5f, 0.316199054, 0.038508840 },     // 300 Hz
        SaturationCase { "driveAboveRange", 48000.0, 30.0f, 0.5f, -0.25f, -0.251006957, 0.262274445 },  // 24 dB, 2.32 kHz
        SaturationCase { "cutoffBelowNyquist", 32000.0, 6.0f, 1.0f, 0.8f, 0.652086057, 0.940835489 },   // 14.4 kHz
        SaturationCase { "belowRanges", 48000.0, -5.0f, -1.0f, 0.3f, 0.291312612, 0.038508840 }),       // 0 dB, tone 0
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Bitcrush: values are rounded to steps of 1 / P with P = 2^(bits - 1), bits 2..16 rounded half away
// from zero, clamped to +-1, and held for the downsample count of samples.

struct CrushLevelsCase
{
    const char* name;
    float bits;
    int steps; // P
};

class CrushLevels : public MasterFxFixture, public ::testing::WithParamInterface<CrushLevelsCase> {};

TEST_P (CrushLevels, OutputTakesEveryLevelAndNoOther)
{
    const auto& c = GetParam();
    fx.prepare (48000.0);
    auto s = fullyWet (2);
    s.fxBits = c.bits;
    s.fxDownsample = 1.0f;
    select (s);

    const int n = 200000;
    const double p = c.steps;
    std::set<long> levels;
    int offGrid = 0, notNearest = 0;
    for (int i = 0; i <= n; ++i)
    {
        const float x = -1.25f + 2.5f * (float) i / (float) n; // steps finer than half of 1/32768
        const float out = heads (x)[0];
        const double scaled = out * p;
        offGrid += std::abs (scaled - std::round (scaled)) > 0.01;
        levels.insert (std::lround (scaled));
        notNearest += std::abs (out - std::clamp (x, -1.0f, 1.0f)) > 0.5 / p + 1.0e-6;
    }

    EXPECT_EQ (offGrid, 0);
    EXPECT_EQ (notNearest, 0);
    EXPECT_EQ ((int) levels.size(), 2 * c.steps + 1); // -P .. P
    EXPECT_EQ (*levels.begin(), -c.steps);
    EXPECT_EQ (*levels.rbegin(), c.steps);
}

INSTANTIATE_TEST_SUITE_P (
    MasterFx, CrushLevels,
    ::testing::Values (CrushLevelsCase { "belowRange", 1.0f, 2 },
                       CrushLevelsCase { "two", 2.0f, 2 },
                       CrushLevelsCase { "roundsDown", 2.4f, 2 },
                       CrushLevelsCase { "halfRoundsUp", 2.5f, 4 },
                       CrushLevelsCase { "three", 3.0f, 4 },
                       CrushLevelsCase { "eight", 8.0f, 128 },
                       CrushLevelsCase { "sixteen", 16.0f, 32768 },
                       CrushLevelsCase { "aboveRange", 40.0f, 32768 },
                       CrushLevelsCase { "notANumber", nanF, 2048 }), // the default 12 bits
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct CrushHoldCase
{
    const char* name;
    float downsample;
    double hold; // after clamping to 1..64 (NaN: the default 1)
};

class CrushHold : public MasterFxFixture, public ::testing::WithParamInterface<CrushHoldCase> {};

TEST_P (CrushHold, EachValueIsHeldForTheDownsampleCount)
{
    const auto& c = GetParam();
    fx.prepare (48000.0);
    auto s = fullyWet (2);
    s.fxBits = 16.0f;
    s.fxDownsample = c.downsample;
    fx.setParameters (s);

    // Input i / 32768 lands exactly on level i, so the output names the sample it holds. Holding starts
    // with the first sample after selection; a fractional hold alternates the neighbouring whole lengths,
    // taking the samples ceil(k x hold).
    int wrong = 0;
    for (int i = 0; i < 8000; ++i)
    {
        const float out = heads ((float) i / 32768.0f)[0];
        if (i < 1200) // the 25 ms crossfade from Off
            continue;
        const long held = std::lround (out * 32768.0);
        const long expected = (long) std::ceil (c.hold * std::floor ((double) i / c.hold));
        wrong += held != expected;
    }
    EXPECT_EQ (wrong, 0);
}

INSTANTIATE_TEST_SUITE_P (
    MasterFx, CrushHold,
    ::testing::Values (CrushHoldCase { "everySample", 1.0f, 1.0 },
                       CrushHoldCase { "four", 4.0f, 4.0 },
                       CrushHoldCase { "twoAndAHalf", 2.5f, 2.5 },
                       CrushHoldCase { "oneAndAHalf", 1.5f, 1.5 },
                       CrushHoldCase { "longest", 64.0f, 64.0 },
                       CrushHoldCase { "belowRange", 0.2f, 1.0 },
                       CrushHoldCase { "aboveRange", 500.0f, 64.0 },
                       CrushHoldCase { "notANumber", nanF, 1.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Reverb: the framework's reverb, wet only, room size decay x 0.8 + 0.15, damping as set, full width.

struct ReverbCase
{
    const char* name;
    float decay, damping;
    float roomSize, expectedDamping;
};

class ReverbMapping : public MasterFxFixture, public ::testing::WithParamInterface<ReverbCase> {};

TEST_P (ReverbMapping, MatchesAWetOnlyReverbWithTheMappedSettings)
{
    const auto& c = GetParam();
    fx.prepare (48000.0);
    auto s = fullyWet (4);
    s.fxDecay = c.decay;
    s.fxDamping = c.damping;
    fx.setParameters (s);

    juce::Reverb reference;
    reference.setSampleRate (48000.0);
    reference.reset();
    juce::Reverb::Parameters p;
    p.roomSize = c.roomSize;
    p.damping = c.expectedDamping;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    reference.setParameters (p);
    reference.reset();

    Noise noise (noiseSeed);
    double worst = 0.0;
    for (int i = 0; i < 24000; ++i)
    {
        const float l = i < 4800 ? noise.next() : 0.0f, r = i < 4800 ? noise.next() : 0.0f;
        float refL = l, refR = r;
        reference.processStereo (&refL, &refR, 1);
        const auto out = heads (l, r);
        if (i >= 1200) // after the 25 ms crossfade from Off
            worst = std::max ({ worst, (double) std::abs (out[0] - refL), (double) std::abs (out[1] - refR) });
    }
    EXPECT_LT (worst, 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P (
    MasterFx, ReverbMapping,
    ::testing::Values (ReverbCase { "shortest", 0.0f, 0.5f, 0.15f, 0.5f },
                       ReverbCase { "longest", 1.0f, 0.2f, 0.95f, 0.2f },
                       ReverbCase { "middle", 0.5f, 0.0f, 0.55f, 0.0f },
                       ReverbCase { "aboveRange", 3.0f, 2.0f, 0.95f, 1.0f },
                       ReverbCase { "belowRange", -1.0f, -1.0f, 0.15f, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (MasterFxFixture, ReverbTailRingsOnAndDecays)
{
    const auto tailEnergy = [this] (float decay)
    {
        fx.prepare (48000.0);
        auto s = fullyWet (4);
        s.fxDecay = decay;
        select (s);

        Noise noise (noiseSeed);
        for (int i = 0; i < 4800; ++i) // 100 ms burst
            heads (noise.next(), noise.next());

        std::vector<double> windows (5, 0.0); // 200 ms each after the input stops
        for (int i = 0; i < 5 * 9600; ++i)
        {
            const auto out = heads (0.0f);
            windows[(size_t) (i / 9600)] += (double) out[0] * out[0] + (double) out[1] * out[1];
        }
        return windows;
    };

    const auto mid = tailEnergy (0.5f);
    EXPECT_GT (mid[0], 1.0);
    for (size_t w = 1; w < mid.size(); ++w)
    {
        EXPECT_GT (mid[w], 0.0) << "window " << w;
        EXPECT_LT (mid[w], mid[w - 1]) << "window " << w;
    }
    EXPECT_LT (mid[4], 0.1 * mid[0]);

    // A longer decay rings longer.
    const auto shortest = tailEnergy (0.0f);
    const auto longest = tailEnergy (1.0f);
    EXPECT_GT (longest[3], 10.0 * shortest[3]);
}

//==============================================================================
// Meter: the peak of both output channels, falling with a 250 ms time constant; the clip flag is set
// by an output beyond 1.0 in magnitude and stays set until it is exchanged with false.

TEST_F (MasterFxFixture, PeakFollowsTheLouderChannelAndFallsOver250ms)
{
    fx.prepare (48000.0);
    heads (0.5f, -0.8f);
    EXPECT_FLOAT_EQ (fx.peakLevel.load(), 0.8f);

    silence (12000); // 250 ms: one time constant
    EXPECT_NEAR (fx.peakLevel.load(), 0.8 * std::exp (-1.0), 1.0e-4);

    silence (12000);
    EXPECT_NEAR (fx.peakLevel.load(), 0.8 * std::exp (-2.0), 1.0e-4);

    heads (0.05f);
    EXPECT_NEAR (fx.peakLevel.load(), 0.8 * std::exp (-2.0), 1.0e-4); // a quieter sample leaves the peak

    fx.prepare (48000.0);
    EXPECT_EQ (fx.peakLevel.load(), 0.0f);
}

TEST_F (MasterFxFixture, ClipFlagIsStickyUntilExchanged)
{
    struct Case
    {
        const char* name;
        int type;
        float left, right;
        bool clips;
    };
    const Case cases[] {
        { "exactlyOne", 0, 1.0f, -1.0f, false },
        { "justAbove", 0, 1.0001f, 0.0f, true },
        { "rightNegative", 0, 0.0f, -1.5f, true },
        { "crushedBackToOne", 2, 1.2f, -1.2f, false }, // the meter reads the output, clamped to +-1 by the crush
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fx.prepare (48000.0);
        auto s = fullyWet (c.type);
        s.fxBits = 16.0f;
        select (s);

        heads (c.left, c.right);
        heads (c.left, c.right);
        silence (1000);
        EXPECT_EQ (fx.clipped.exchange (false), c.clips);
        EXPECT_FALSE (fx.clipped.exchange (false));
    }

    fx.prepare (48000.0);
    heads (2.0f);
    fx.prepare (48000.0);
    EXPECT_FALSE (fx.clipped.load());
}

//==============================================================================

TEST_F (MasterFxFixture, SettingsThatAreNotNumbersKeepTheOutputFinite)
{
    for (const float bad : { nanF, infF, -infF })
    {
        for (int type = 1; type <= 4; ++type)
        {
            fx.prepare (48000.0);
            MasterFxSettings s;
            s.fxType = type;
            s.fxSource = 3;
            s.fxDelaySync = std::isnan (bad); // the synced path with a NaN tempo, the free path otherwise
            s.fxAmount = s.fxDrive = s.fxTone = s.fxBits = s.fxDownsample = bad;
            s.fxDelayFree = s.fxFeedback = s.fxDecay = s.fxDamping = bad;
            s.bpm = (double) bad;
            fx.setParameters (s);

            Noise noise (noiseSeed);
            int notFinite = 0;
            for (int i = 0; i < 20000; ++i)
            {
                SourceFrame f;
                f.input[0] = f.heads[0] = f.loop[0] = noise.next();
                f.input[1] = f.heads[1] = f.loop[1] = noise.next();
                const auto out = mixed (f);
                notFinite += ! std::isfinite (out[0]) || ! std::isfinite (out[1]);
            }
            EXPECT_EQ (notFinite, 0) << "type " << type << ", value " << bad;
            EXPECT_TRUE (std::isfinite (fx.peakLevel.load()));
        }
    }
}
