// The texture effects of one head: the state-variable filter's gain at its cutoff, the cutoff's
// range under the Cutoff LFO, the bitcrush levels and hold pattern, the saturation curve and its
// tone filter, the type crossfade and the exact bypass once the type is off again.

#include "TestSignals.h"

#include "engine/HeadFxBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int off = 0, lowPass = 1, highPass = 2, bandPass = 3, saturation = 4, bitcrush = 5;

constexpr unsigned noiseSeed = 2024u;

class HeadFxFixture : public ::testing::Test
{
protected:
    void SetUp() override { prepare (48000.0); }

    // As the field engine's prepare.
    void prepare (double sampleRate)
    {
        bank.sampleRate = sampleRate;
        bank.smoothingCoefficient = 1.0 - std::exp (-1.0 / (0.005 * sampleRate));
        bank.maxLogCutoff = std::log (std::min (0.45 * sampleRate, 20000.0));
        bank.reset();
    }

    std::array<float, 2> step (float left, float right, float modulation = 0.0f)
    {
        return bank.process (0, { left, right }, params, modulation);
    }

    std::array<float, 2> step (float value) { return step (value, value); }

    // The amplitude of a sine of the given frequency after the filter, once it has settled: a
    // least-squares fit of sine and cosine, exact for any window length.
    double sineGain (double frequency, float modulation = 0.0f)
    {
        const double w = 2.0 * pi * frequency / bank.sampleRate;
        const int settle = (int) (1.5 * bank.sampleRate);
        const int window = (int) (0.25 * bank.sampleRate);

        for (int n = 0; n < settle; ++n)
            step ((float) std::sin (w * n), (float) std::sin (w * n), modulation);

        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
        for (int n = settle; n < settle + window; ++n)
        {
            const double s = std::sin (w * n), c = std::cos (w * n);
            const double y = step ((float) s, (float) s, modulation)[0];
            ss += s * s;
            cc += c * c;
            sc += s * c;
            ys += y * s;
            yc += y * c;
        }

        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det;
        const double b = (yc * ss - ys * sc) / det;
        return std::sqrt (a * a + b * b);
    }

    HeadFxBank bank;
    HeadFxParams params;
};

//==============================================================================
struct FilterCase
{
    std::string name;
    int type;
    float resonance;
    double gainAtCutoff; // analogue prototype at its cutoff: low- and high-pass Q, band-pass 1

    friend void PrintTo (const FilterCase& c, std::ostream* os) { *os << c.name; }
};

class HeadFxFilterGain : public HeadFxFixture,
                         public ::testing::WithParamInterface<std::tuple<FilterCase, double>> {};

TEST_P (HeadFxFilterGain, MatchesTheResonanceAtTheCutoff)
{
    const auto& [tc, cutoff] = GetParam();
    params.filterType = tc.type;
    params.filterCutoff = (float) cutoff;
    params.filterResonance = tc.resonance;

    // The trapezoidal filter's prewarped cutoff lands exactly where the analogue one does.
    EXPECT_NEAR (sineGain (cutoff), tc.gainAtCutoff, 2e-3 * tc.gainAtCutoff);
}

// Resonance 0 gives Q 0.5 (-6 dB at the cutoff for low- and high-pass), resonance 1 gives Q 8
// (+18 dB); the band-pass keeps unity gain at its centre whatever the Q.
INSTANTIATE_TEST_SUITE_P (
    HeadFx, HeadFxFilterGain,
    ::testing::Combine (::testing::Values (FilterCase { "LowPassQHalf", lowPass, 0.0f, 0.5 },
                                           FilterCase { "LowPassQEight", lowPass, 1.0f, 8.0 },
                                           FilterCase { "HighPassQHalf", highPass, 0.0f, 0.5 },
                                           FilterCase { "HighPassQEight", highPass, 1.0f, 8.0 },
                                           FilterCase { "BandPassQHalf", bandPass, 0.0f, 1.0 },
                                           FilterCase { "BandPassQEight", bandPass, 1.0f, 1.0 }),
                        ::testing::Values (200.0, 1000.0, 5000.0)),
    [] (const auto& testInfo)
    { return std::get<0> (testInfo.param).name + "At" + std::to_string ((int) std::get<1> (testInfo.param)) + "Hz"; });

//==============================================================================
struct CutoffCase
{
    std::string name;
    double sampleRate;
    float cutoff;
    float modulation;
    double effectiveCutoff;

    friend void PrintTo (const CutoffCase& c, std::ostream* os) { *os << c.name; }
};

class HeadFxCutoffRange : public HeadFxFixture, public ::testing::WithParamInterface<CutoffCase> {};

TEST_P (HeadFxCutoffRange, TheBandPassCentreSitsAtTheModulatedAndClampedCutoff)
{
    const auto& tc = GetParam();
    prepare (tc.sampleRate);
    params.filterType = bandPass;
    params.filterCutoff = tc.cutoff;
    params.filterResonance = 1.0f; // Q 8: one per cent off the centre already loses 1.3 %

    EXPECT_NEAR (sineGain (tc.effectiveCutoff, tc.modulation), 1.0, 3e-3);
}

INSTANTIATE_TEST_SUITE_P (
    HeadFx, HeadFxCutoffRange,
    ::testing::Values (CutoffCase { "PlusOneMultipliesBy16", 48000.0, 500.0f, 1.0f, 8000.0 },
                       CutoffCase { "MinusOneDividesBy16", 48000.0, 500.0f, -1.0f, 31.25 },
                       CutoffCase { "PlusHalfMultipliesBy4", 48000.0, 500.0f, 0.5f, 2000.0 },
                       CutoffCase { "CappedAt20kHz", 48000.0, 2000.0f, 1.0f, 20000.0 },
                       CutoffCase { "CappedBelowNyquistAtLowRates", 32000.0, 2000.0f, 1.0f, 14400.0 }, // 0.45 x rate
                       CutoffCase { "RaisedTo20Hz", 48000.0, 100.0f, -1.0f, 20.0 },                      // 6.25 Hz
                       CutoffCase { "SettingBelow20HzCountsAs20", 48000.0, 5.0f, 0.0f, 20.0 },
                       CutoffCase { "SettingBelow20HzCountsAs20BeforeTheLfo", 48000.0, 5.0f, 1.0f, 320.0 },
                       CutoffCase { "SettingAbove20kHzIsCapped", 48000.0, 30000.0f, 0.0f, 20000.0 }),
    [] (const auto& testInfo) { return testInfo.param.name; });

//==============================================================================
struct CrushCase
{
    float bits;
    float input;
    float expected;

    friend void PrintTo (const CrushCase& c, std::ostream* os)
    {
        *os << c.bits << " bits, input " << c.input << ", expected " << c.expected;
    }
};

class HeadFxCrushLevels : public HeadFxFixture, public ::testing::WithParamInterface<CrushCase> {};

TEST_P (HeadFxCrushLevels, QuantisesToStepsOfTwoToOneMinusBits)
{
    const auto& tc = GetParam();
    params.filterType = bitcrush;
    params.crushBits = tc.bits;
    params.crushDownsample = 1.0f;

    // Long enough for the bit depth to glide from 12 to its target and the crossfade to end.
    std::array<float, 2> out {};
    for (int n = 0; n < 3000; ++n)
        out = step (tc.input, -tc.input);

    EXPECT_EQ (out[0], tc.expected);
    EXPECT_EQ (out[1], -tc.expected);
}

// 2 bits: steps of 1/2 (values -1, -0.5, 0, 0.5, 1); 16 bits: steps of 1/32768. Halves round away
// from zero and inputs beyond +-1 are clamped first.
INSTANTIATE_TEST_SUITE_P (HeadFx, HeadFxCrushLevels,
                          ::testing::Values (CrushCase { 2.0f, 0.24f, 0.0f },
                                             CrushCase { 2.0f, 0.25f, 0.5f },    // 0.5 steps: a half rounds up
                                             CrushCase { 2.0f, -0.25f, -0.5f },
                                             CrushCase { 2.0f, 0.6f, 0.5f },
                                             CrushCase { 2.0f, 0.75f, 1.0f },
                                             CrushCase { 2.0f, 1.7f, 1.0f },     // clamped to 1
                                             CrushCase { 2.0f, -3.0f, -1.0f },
                                             CrushCase { 16.0f, 0.5f, 0.5f },
                                             CrushCase { 16.0f, 0.3f, 9830.0f / 32768.0f },   // 9830.4 steps
                                             CrushCase { 16.0f, 1.0f / 65536.0f, 1.0f / 32768.0f }, // half a step
                                             CrushCase { 16.0f, 0.4f / 32768.0f, 0.0f },
                                             CrushCase { 16.0f, -0.999f, -32735.0f / 32768.0f }, // -32735.2 steps
                                             CrushCase { 16.0f, 1.5f, 1.0f }));

//==============================================================================
struct HoldCase
{
    float downsample;
    std::vector<int> runs; // the hold lengths, repeating

    friend void PrintTo (const HoldCase& c, std::ostream* os) { *os << "downsample " << c.downsample; }
};

class HeadFxCrushHold : public HeadFxFixture, public ::testing::WithParamInterface<HoldCase> {};

TEST_P (HeadFxCrushHold, HoldsEachQuantisedInputForTheDownsampleLength)
{
    const auto& tc = GetParam();
    params.filterType = bitcrush;
    params.crushBits = 16.0f;
    params.crushDownsample = tc.downsample;

    // A ramp whose every sample quantises to a new value, so that each held stretch is visible.
    auto input = [] (int n) { return -0.9f + 1e-4f * (float) (n % 18000); };

    std::vector<float> out;
    std::vector<float> in;
    for (int n = 0; n < 12000; ++n)
    {
        in.push_back (input (n));
        out.push_back (step (in.back())[0]);
    }

    // After the settings have settled: the lengths of the held stretches and the value each holds.
    std::vector<int> runs;
    int runStart = -1;
    for (int n = 10000; n < 12000; ++n)
    {
        if (out[(size_t) n] != out[(size_t) n - 1])
        {
            if (runStart >= 0)
                runs.push_back (n - runStart);
            runStart = n;
            // The held value is the input of the stretch's first sample, quantised.
            ASSERT_EQ (out[(size_t) n], (float) (std::round (32768.0 * in[(size_t) n]) / 32768.0)) << n;
        }
    }

    ASSERT_GT (runs.size(), 20u);
    const auto& pattern = tc.runs;
    const auto first = std::find (pattern.begin(), pattern.end(), runs[0]);
    ASSERT_NE (first, pattern.end()) << "first hold " << runs[0];
    auto phase = (size_t) (first - pattern.begin());

    for (size_t i = 0; i < runs.size(); ++i, phase = (phase + 1) % pattern.size())
        ASSERT_EQ (runs[i], pattern[phase]) << "hold " << i;
}

// A fractional length alternates between its neighbouring whole lengths.
INSTANTIATE_TEST_SUITE_P (HeadFx, HeadFxCrushHold,
                          ::testing::Values (HoldCase { 1.0f, { 1 } }, HoldCase { 3.0f, { 3 } },
                                             HoldCase { 2.5f, { 3, 2 } }, HoldCase { 1.5f, { 2, 1 } }));

//==============================================================================
struct SaturationCase
{
    float driveDb;
    double driveGain; // 2^(dB / 6.0206)
    float input;

    friend void PrintTo (const SaturationCase& c, std::ostream* os) { *os << c.driveDb << " dB, input " << c.input; }
};

class HeadFxSaturationCurve : public HeadFxFixture, public ::testing::WithParamInterface<SaturationCase> {};

TEST_P (HeadFxSaturationCurve, SettlesOnTanhOfTheDrivenInputOverTheRootOfTheDrive)
{
    const auto& tc = GetParam();
    params.filterType = saturation;
    params.satDrive = tc.driveDb;
    params.satTone = 0.3f;

    std::array<float, 2> out {};
    for (int n = 0; n < 6000; ++n)
        out = step (tc.input, -tc.input);

    const double expected = std::tanh (tc.input * tc.driveGain) / std::sqrt (tc.driveGain);
    EXPECT_NEAR (out[0], expected, 2e-6);
    EXPECT_NEAR (out[1], -expected, 2e-6);
}

INSTANTIATE_TEST_SUITE_P (HeadFx, HeadFxSaturationCurve,
                          ::testing::Values (SaturationCase { 0.0f, 1.0, 0.5f },       // plain tanh
                                             SaturationCase { 0.0f, 1.0, -2.0f },
                                             SaturationCase { 6.0f, 1.9952623150, 0.25f },
                                             SaturationCase { 12.0f, 3.9810717055, 0.9f },
                                             SaturationCase { 24.0f, 15.848931925, 0.05f }, // nearly x x 3.98
                                             SaturationCase { 24.0f, 15.848931925, 1.0f }));

TEST_F (HeadFxFixture, TheToneSetsTheSaturationLowPassFrom200HzTo18kHz)
{
    // The tone low-pass is a one-pole at 200 + 17800 x tone^2 Hz: after a step from 0 to x, sample k
    // (counting from 1) is tanh(x) x (1 - (1 - a)^k) with a = 1 - exp(-2 pi f / rate).
    struct Case
    {
        float tone;
        double frequency;
    };

    for (const auto& tc : { Case { 0.0f, 200.0 }, Case { 0.5f, 4650.0 }, Case { 1.0f, 18000.0 } })
    {
        bank.reset();
        params.filterType = saturation;
        params.satDrive = 0.0f;
        params.satTone = tc.tone;

        for (int n = 0; n < 6000; ++n)
            step (0.0f);

        const double a = 1.0 - std::exp (-2.0 * pi * tc.frequency / 48000.0);
        for (int k = 1; k <= 5; ++k)
        {
            const auto out = step (0.5f);
            EXPECT_NEAR (out[0], std::tanh (0.5) * (1.0 - std::pow (1.0 - a, k)), 1e-6) << tc.tone << " " << k;
        }
    }
}

//==============================================================================
class HeadFxBypass : public HeadFxFixture, public ::testing::WithParamInterface<int> {};

TEST_P (HeadFxBypass, OffIsBitExactOnceTheFiveMillisecondCrossfadeEnds)
{
    params.filterType = GetParam();
    params.filterCutoff = 800.0f;
    params.filterResonance = 0.7f;
    params.satDrive = 18.0f;
    params.crushBits = 4.0f;
    params.crushDownsample = 3.0f;

    Noise noise (noiseSeed);
    for (int n = 0; n < 2000; ++n)
    {
        const float x = noise.next();
        step (x, -x);
    }

    // 5 ms at 48 kHz is 240 samples: the dry weight reaches 1 on the 240th sample of type off.
    params.filterType = off;
    int differing = 0;
    for (int n = 0; n < 1000; ++n)
    {
        const float left = noise.next(), right = noise.next();
        const auto out = step (left, right);

        if (n >= 239)
        {
            ASSERT_EQ (out[0], left) << n;
            ASSERT_EQ (out[1], right) << n;
        }
        else if (out[0] != left)
        {
            ++differing;
        }
    }

    EXPECT_GT (differing, 200); // the old effect was still mixed in before
}

INSTANTIATE_TEST_SUITE_P (HeadFx, HeadFxBypass, ::testing::Values (lowPass, highPass, bandPass, saturation, bitcrush));

TEST_F (HeadFxFixture, AFilterUsedAgainAfterOffStartsAfresh)
{
    // Once off has faded in fully the filter forgets its past: used again, even at another cutoff,
    // it sounds exactly like a filter that was never used (no ringing tail, no glide from the old cutoff).
    params.filterType = bandPass;
    params.filterCutoff = 300.0f;
    params.filterResonance = 1.0f;

    Noise noise (noiseSeed);
    for (int n = 0; n < 2000; ++n)
        step (noise.next());

    params.filterType = off;
    for (int n = 0; n < 300; ++n)
        step (noise.next());

    HeadFxBank fresh = bank;
    fresh.reset();
    params.filterType = bandPass;
    params.filterCutoff = 3000.0f;

    for (int n = 0; n < 1000; ++n)
    {
        const float x = noise.next();
        ASSERT_EQ (step (x)[0], fresh.process (0, { x, x }, params, 0.0f)[0]) << n;
    }
}

TEST_F (HeadFxFixture, AHeadThatWasNeverGivenATypeIsBitExact)
{
    Noise noise (noiseSeed);
    for (int n = 0; n < 500; ++n)
    {
        const float x = noise.next() * 3.0f;
        ASSERT_EQ (step (x, -x)[0], x);
    }
}

TEST_F (HeadFxFixture, SwitchingBetweenFilterTypesKeepsOneFilterRunning)
{
    // Low-pass, then high-pass: once the crossfade ends the output is that of a high-pass that ran
    // on the same input all along, because the filter's integrators carry over.
    HeadFxBank reference = bank;
    HeadFxParams referenceParams = params;
    referenceParams.filterType = highPass;
    referenceParams.filterCutoff = params.filterCutoff = 1500.0f;
    referenceParams.filterResonance = params.filterResonance = 0.4f;
    params.filterType = lowPass;

    Noise noise (noiseSeed);
    for (int n = 0; n < 2000; ++n)
    {
        if (n == 1000)
            params.filterType = highPass;

        const float x = noise.next();
        const auto out = step (x);
        const auto expected = reference.process (0, { x, x }, referenceParams, 0.0f);

        if (n >= 1000 + 240)
        {
            ASSERT_EQ (out[0], expected[0]) << n;
        }
    }
}

class HeadFxFilterTakenUp : public HeadFxFixture, public ::testing::WithParamInterface<int> {};

TEST_P (HeadFxFilterTakenUp, FollowsTheCutoffAndResonanceItWasNotYetUsedFor)
{
    // Saturation or bitcrush first, then a band-pass some samples into a coefficient period: once
    // the crossfade ends the output is that of a band-pass that ran all along on silence, under the
    // same moving cutoff and a resonance changed while it was not in use.
    HeadFxBank reference = bank;
    HeadFxParams referenceParams = params;
    referenceParams.filterType = bandPass;
    referenceParams.filterCutoff = params.filterCutoff = 900.0f;
    referenceParams.filterResonance = params.filterResonance = 0.2f;
    params.filterType = GetParam();
    params.crushDownsample = 2.5f;

    constexpr int change = 1007;
    Noise noise (noiseSeed);
    for (int n = 0; n < change + 1000; ++n)
    {
        if (n == 500)
            referenceParams.filterResonance = params.filterResonance = 0.9f;
        if (n == change)
            params.filterType = bandPass;

        const float modulation = (float) std::sin (n * 0.01);
        const float x = noise.next();
        const auto out = bank.process (0, { x, -x }, params, modulation);
        const float heard = n < change ? 0.0f : x;
        const auto expected = reference.process (0, { heard, -heard }, referenceParams, modulation);

        if (n >= change + 240)
        {
            ASSERT_EQ (out[0], expected[0]) << n;
            ASSERT_EQ (out[1], expected[1]) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HeadFx, HeadFxFilterTakenUp, ::testing::Values (saturation, bitcrush));

TEST_F (HeadFxFixture, TheTypeCrossfadesLinearlyOverFiveMilliseconds)
{
    // From saturation to bitcrush: at each sample k of the change (counting from 1) the output is
    // (1 - k / 240) x saturation + k / 240 x bitcrush, both paths running. The bitcrush keeps its
    // reset settings (12 bits, no hold) so that starting it late changes nothing but the weights.
    HeadFxBank saturated = bank, crushed = bank;
    HeadFxParams saturationOnly = params, crushOnly = params;
    params.filterType = saturationOnly.filterType = saturation;
    crushOnly.filterType = bitcrush;
    params.crushBits = crushOnly.crushBits = 12.0f;
    params.crushDownsample = crushOnly.crushDownsample = 1.0f;

    Noise noise (noiseSeed);
    for (int n = 0; n < 2000 + 300; ++n)
    {
        if (n == 2000)
            params.filterType = bitcrush;

        const float x = noise.next() * 0.8f;
        const auto out = step (x);
        const double s = saturated.process (0, { x, x }, saturationOnly, 0.0f)[0];
        const double b = crushed.process (0, { x, x }, crushOnly, 0.0f)[0];

        if (n >= 2000 && n < 2240)
        {
            const double t = (n - 2000 + 1) / 240.0;
            ASSERT_NEAR (out[0], (1.0 - t) * s + t * b, 1e-5) << n;
        }
    }
}

//==============================================================================
TEST_F (HeadFxFixture, SettingsThatAreNotNumbersLeaveTheOutputFinite)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        int type;
        HeadFxParams settings;
        float modulation;
    };

    auto with = [] (int type, auto change)
    {
        HeadFxParams p;
        p.filterType = type;
        change (p);
        return p;
    };

    const Case cases[] {
        { "cutoff NaN", lowPass, with (lowPass, [=] (auto& p) { p.filterCutoff = nan; }), 0.0f },
        { "cutoff +inf", bandPass, with (bandPass, [=] (auto& p) { p.filterCutoff = inf; }), 0.0f },
        { "cutoff -inf", highPass, with (highPass, [=] (auto& p) { p.filterCutoff = -inf; }), 0.0f },
        { "modulation NaN", lowPass, with (lowPass, [] (auto&) {}), nan },
        { "modulation -inf", lowPass, with (lowPass, [] (auto&) {}), -inf },
        { "resonance NaN", bandPass, with (bandPass, [=] (auto& p) { p.filterResonance = nan; }), 0.0f },
        { "drive NaN", saturation, with (saturation, [=] (auto& p) { p.satDrive = nan; }), 0.0f },
        { "tone NaN", saturation, with (saturation, [=] (auto& p) { p.satTone = nan; }), 0.0f },
        { "bits NaN", bitcrush, with (bitcrush, [=] (auto& p) { p.crushBits = nan; }), 0.0f },
        { "bits +inf", bitcrush, with (bitcrush, [=] (auto& p) { p.crushBits = inf; }), 0.0f },
        { "downsample NaN", bitcrush, with (bitcrush, [=] (auto& p) { p.crushDownsample = nan; }), 0.0f },
        { "downsample +inf", bitcrush, with (bitcrush, [=] (auto& p) { p.crushDownsample = inf; }), 0.0f },
        { "type out of range", 77, with (77, [] (auto&) {}), 0.0f },
        { "type negative", -3, with (-3, [] (auto&) {}), 0.0f },
    };

    for (const auto& tc : cases)
    {
        bank.reset();
        params = tc.settings;
        Noise noise (noiseSeed);

        for (int n = 0; n < 1000; ++n)
        {
            const auto out = step (noise.next(), noise.next(), tc.modulation);
            ASSERT_TRUE (std::isfinite (out[0]) && std::isfinite (out[1])) << tc.name << " sample " << n;
        }
    }

    EXPECT_EQ (bank.process (6, { 0.25f, 0.5f }, params, 0.0f)[1], 0.5f);
    EXPECT_EQ (bank.process (-1, { 0.25f, 0.5f }, params, 0.0f)[0], 0.25f);
}
} // namespace
