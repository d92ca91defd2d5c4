// The head pitch shifter: the pitch a head sounds at (semitones, snap, fine, a MIDI key in "Pitch"
// mode, the Pitch and Fine LFOs) while its timing stays that of its rate; the ratio's glide, the
// wet amount's fades, the grain length, and block-size invariance through the processor.

#include "EngineFixture.h"
#include "ProcessorFixture.h"

#include "engine/FastMath.h"
#include "engine/PitchShifter.h"
#include "params/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using marrowfen::params::headParamId;

constexpr double rate = 48000.0;
constexpr int fieldSamples = 48000;  // a one-second field
constexpr double toneHz = 480.0;     // 480 whole cycles in the field, so it loops without a seam
constexpr float toneLevel = 0.5f;
constexpr double windowStart = 12000.0;
constexpr double pi = 3.14159265358979323846;

constexpr int repeatMode = 0;
constexpr int pingPongMode = 1;
constexpr int holdMode = 3;

juce::AudioBuffer<float> tone (int numSamples, int toneSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    for (int i = 0; i < toneSamples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, toneLevel * (float) std::sin (2.0 * pi * toneHz * i / rate));
    return buffer;
}

// The frequency at which the Hann-windowed spectrum of x[0 .. n) peaks between 50 Hz and 3 kHz:
// a 2 Hz scan, then a 0.02 Hz search around the best bin.
double dominantFrequency (const float* x, int n)
{
    std::vector<double> windowed ((size_t) n);
    for (int i = 0; i < n; ++i)
        windowed[(size_t) i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1)));

    const auto power = [&] (double hz)
    {
        const auto turn = std::polar (1.0, -2.0 * pi * hz / rate);
        std::complex<double> phasor (1.0, 0.0), sum;
        for (int i = 0; i < n; ++i)
        {
            sum += windowed[(size_t) i] * phasor;
            phasor *= turn;
        }
        return std::norm (sum);
    };

    const auto peakIn = [&] (double from, double to, double step)
    {
        double best = from, bestPower = -1.0;
        for (double hz = from; hz <= to; hz += step)
        {
            const double p = power (hz);
            if (p > bestPower)
            {
                best = hz;
                bestPower = p;
            }
        }
        return best;
    };

    const double coarse = peakIn (50.0, 3000.0, 2.0);
    return peakIn (coarse - 2.0, coarse + 2.0, 0.02);
}

// A head with its window at 0.25 s of a field holding a 480 Hz tone, and no LFO.
HeadParams params (int playMode, float pitch, float sizeSeconds = 0.5f, float modeAmount = 1.0f)
{
    auto p = windowedHead (playMode, modeAmount, sizeSeconds);
    p.pitch = pitch;
    p.pitchSnap = 0;
    p.level = 0.5f;
    return p;
}

class PitchShifterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The field is never recorded over, so only the heads' state goes back to the start.
        engine.resetVoices();
        engine.lfo1 = nullptr;
        for (auto& p : heads)
            p = params (repeatMode, 0.0f);

        prepareLfoBank (lfo, rate);
    }

    void TearDown() override { engine.lfo1 = nullptr; }

    // Preparing an engine sizes 48 s buffers, so the tests share one whose field is filled once.
    static FieldEngine& sharedEngine()
    {
        static const auto prepared = makeEngineWithField (rate, tone (fieldSamples, fieldSamples));
        return *prepared;
    }

    void trigger (int head, float keyRatio = 1.0f, int keyMode = 0)
    {
        engine.triggerHead (head, heads[(size_t) head], 1.0f, keyRatio, keyMode);
    }

    // A rendered run of count samples (the heads' pitch ratios are taken at its start); the field is
    // not recorded over. Returns the output, which with mix 1 is the heads alone.
    juce::AudioBuffer<float> render (int count, bool lastSegment = true)
    {
        juce::AudioBuffer<float> buffer (2, count);
        buffer.clear();
        engine.process (buffer, heads, 0.0f, 0.0f, 1.0f, true, 0, count, true, lastSegment);
        return buffer;
    }

    // One sample that is a run of its own, so the voice's readPosition is the position it read.
    void renderSample() { render (1, false); }

    const HeadVoice& voice (int head) const { return engine.voices[(size_t) head]; }

    FieldEngine& engine = sharedEngine();
    std::array<HeadParams, 6> heads {};
    LfoBank lfo;
};

//==============================================================================
// The frequency a pitched head sounds at while it passes its window of the 480 Hz tone.
struct ToneCase
{
    const char* name;
    HeadParams params;
    float keyRatio;
    int keyMode;
    int analysisStart; // samples after the trigger
    double expectedHz;
};

void PrintTo (const ToneCase& c, std::ostream* os) { *os << c.name; }

HeadParams snapped (HeadParams p)
{
    p.pitchSnap = 1;
    return p;
}

HeadParams withFine (HeadParams p, float cents)
{
    p.fine = cents;
    return p;
}

HeadParams withRate (HeadParams p, float headRate)
{
    p.rate = headRate;
    return p;
}

HeadParams reversed (HeadParams p)
{
    p.reverse = true;
    return p;
}

class PitchedToneTest : public PitchShifterTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P (PitchedToneTest, SoundsAtTheRateTimesThePitchRatio)
{
    const auto& c = GetParam();
    heads[0] = c.params;
    trigger (0, c.keyRatio, c.keyMode);

    constexpr int analysisLength = 16384;
    const auto out = render (c.analysisStart + analysisLength);

    // The tone read at 0.5 x 0.5 has an RMS of 0.18; the crossfaded taps dip it a little.
    EXPECT_GT (out.getRMSLevel (0, c.analysisStart, analysisLength), 0.1f) << c.name;

    const double hz = dominantFrequency (out.getReadPointer (0) + c.analysisStart, analysisLength);
    EXPECT_NEAR (hz, c.expectedHz, 0.005 * c.expectedHz) << c.name;
}

// A Hold loop of the whole 0.5 s window (24,000 samples) is analysed before its first seam; the
// Ping-pong cycle of the same window turns back after 24,000 samples.
INSTANTIATE_TEST_SUITE_P (
    Pitches, PitchedToneTest,
    ::testing::Values (
        ToneCase { "hold up an octave", params (holdMode, 12.0f), 1.0f, 0, 2000, 960.0 },
        ToneCase { "hold down an octave", params (holdMode, -12.0f), 1.0f, 0, 2000, 240.0 },
        ToneCase { "reversed, up an octave", reversed (params (holdMode, 12.0f)), 1.0f, 0, 2000, 960.0 },
        // Snap rounds 3.4 to 3 semitones: 480 x 2^(3 / 12).
        ToneCase { "snap 3.4 to 3", snapped (params (holdMode, 3.4f)), 1.0f, 0, 2000, 570.8194 },
        // Snap rounds halves away from zero: -2.5 becomes -3, 480 x 2^(-3 / 12).
        ToneCase { "snap -2.5 to -3", snapped (params (holdMode, -2.5f)), 1.0f, 0, 2000, 403.6303 },
        // Without snap 3.4 semitones stay: 480 x 2^(3.4 / 12).
        ToneCase { "free 3.4", params (holdMode, 3.4f), 1.0f, 0, 2000, 584.1617 },
        // Snap leaves fine alone: 3 semitones and 50 cents, 480 x 2^(3.5 / 12).
        ToneCase { "snap with fine", withFine (snapped (params (holdMode, 3.4f)), 50.0f), 1.0f, 0, 2000, 587.5457 },
        // Half speed reads the tone at 240 Hz; an octave up brings it back to 480 Hz.
        ToneCase { "half rate, up an octave", withRate (params (holdMode, 12.0f), 0.5f), 1.0f, 0, 2000, 480.0 },
        // A key in "Pitch" mode (key mode 2) multiplies the ratio: a fifth up and an octave, 480 x 2 x 2^(7 / 12).
        ToneCase { "key pitch on top of the head's pitch", params (holdMode, 7.0f), 2.0f, 2, 2000, 1438.3748 },
        // In the backward half of a Ping-pong cycle the taps run backwards too, still an octave up.
        ToneCase { "ping-pong backward half", params (pingPongMode, 12.0f, 0.5f, 0.0f), 1.0f, 0, 26000, 960.0 }),
    [] (const ::testing::TestParamInfo<ToneCase>& row)
    {
        auto name = juce::String (row.param.name).replaceCharacters (" -,.", "____");
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_").toStdString();
    });

//==============================================================================
// The window takes size / rate samples to pass whatever the pitch: 0.25 s is 12,000 samples.
TEST_F (PitchShifterTest, PitchLeavesTheReadPositionAndTheDurationAlone)
{
    struct Row { float pitch; float keyRatio; int keyMode; };
    const Row rows[] { { 0.0f, 1.0f, 0 }, { 12.0f, 1.0f, 0 }, { -12.0f, 1.0f, 0 }, { 5.5f, 1.0f, 0 }, { 0.0f, 4.0f, 2 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("pitch " + std::to_string (row.pitch) + ", key ratio " + std::to_string (row.keyRatio));
        engine.resetVoices();
        heads[0] = params (repeatMode, row.pitch, 0.25f, 0.0f);
        trigger (0, row.keyRatio, row.keyMode);

        for (int n = 0; n < 12000; ++n)
        {
            ASSERT_TRUE (voice (0).active) << "ended before sample " << n;
            renderSample();
            // The last sample shows where the voice ended, not where it read.
            if (n % 1000 == 0 || n == 11998)
            {
                ASSERT_NEAR (voice (0).readPosition, windowStart + n, 1e-6) << "sample " << n;
            }
        }

        EXPECT_FALSE (voice (0).active);
    }
}

//==============================================================================
// The steady ratio a head settles at, from its pitch, fine, snap, a key and the two pitch LFOs.
struct RatioCase
{
    const char* name;
    HeadParams params;
    float keyRatio;
    int keyMode;
    LfoSettings lfo; // LFO 1, wired only when it has a destination
    double expectedRatio;
};

void PrintTo (const RatioCase& c, std::ostream* os) { *os << c.name; }

// A square LFO at 0.01 Hz holds +depth for 50 s.
LfoSettings heldLfo (int destination, float depth)
{
    LfoSettings s;
    s.destination = destination;
    s.shape = 4;
    s.rate = 0.01f;
    s.depth = depth;
    return s;
}

class SteadyRatioTest : public PitchShifterTest, public ::testing::WithParamInterface<RatioCase> {};

TEST_P (SteadyRatioTest, SettlesAtTheRatioOfItsPitchKeyAndLfos)
{
    const auto& c = GetParam();
    heads[0] = c.params;
    heads[0].lfo1 = c.lfo;
    if (c.lfo.destination != 0)
        engine.lfo1 = &lfo;

    trigger (0, c.keyRatio, c.keyMode);
    render (9600); // 0.2 s: forty 5 ms time constants of the glides

    // An LFO's single-precision glide stops a few millionths short of its value.
    EXPECT_NEAR (voice (0).pitchRatio, c.expectedRatio, 5e-5 * c.expectedRatio) << c.name;
    EXPECT_EQ (voice (0).shiftMix, std::abs (c.expectedRatio - 1.0) > 1e-8 ? 1.0f : 0.0f) << c.name;
    EXPECT_DOUBLE_EQ (voice (0).rate, (double) c.params.rate * (c.keyMode == 2 ? 1.0 : c.keyRatio)) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Ratios, SteadyRatioTest,
    ::testing::Values (
        RatioCase { "snap 3.4", snapped (params (holdMode, 3.4f)), 1.0f, 0, {}, 1.189207115 },  // 2^(3/12)
        RatioCase { "snap 2.5 away from zero", snapped (params (holdMode, 2.5f)), 1.0f, 0, {}, 1.189207115 },
        RatioCase { "free 3.4", params (holdMode, 3.4f), 1.0f, 0, {}, 1.217003514 },            // 2^(3.4/12)
        RatioCase { "fine -100 cents", withFine (params (holdMode, 0.0f), -100.0f), 1.0f, 0, {}, 0.943874313 },
        // "Pitch" mode: the key's ratio on top of the head's; "Rate" mode: the pitch stays, the rate doubles.
        RatioCase { "key pitch 2", params (holdMode, 7.0f), 2.0f, 2, {}, 2.996614154 },        // 2 x 2^(7/12)
        RatioCase { "key rate 2", params (holdMode, 0.0f), 2.0f, 1, {}, 1.0 },
        // The Pitch LFO spans two octaves each way: depth 0.5 held up is one octave, on top of snap.
        RatioCase { "pitch LFO", snapped (params (holdMode, 3.4f)), 1.0f, 0, heldLfo (6, 0.5f), 2.378414230 }, // 2^(15/12)
        RatioCase { "pitch LFO down", params (holdMode, 0.0f), 1.0f, 0, heldLfo (6, -1.0f), 0.25 },
        // The Fine LFO adds 100 cents x depth, but fine plus it stays within +-100: 80 + 50 is held at 100.
        RatioCase { "fine LFO", params (holdMode, 0.0f), 1.0f, 0, heldLfo (8, 0.5f), 1.029302237 },          // 2^(50/1200)
        RatioCase { "fine LFO limit", withFine (params (holdMode, 0.0f), 80.0f), 1.0f, 0, heldLfo (8, 0.5f), 1.059463094 }),
    [] (const ::testing::TestParamInfo<RatioCase>& row)
    {
        auto name = juce::String (row.param.name).replaceCharacters (" -.", "___");
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_").toStdString();
    });

//==============================================================================
// The grain phase moves by 1 / grain per sample, grain = min(W / 2, 0.1 s x rate x 48,000) /
// (|ratio - 1| x rate), at least 8 samples and at most 10 s, with W the Hold loop or the window.
struct GrainCase
{
    const char* name;
    HeadParams params;
    int samples;
    double expectedPhase;
};

void PrintTo (const GrainCase& c, std::ostream* os) { *os << c.name; }

class GrainLengthTest : public PitchShifterTest, public ::testing::WithParamInterface<GrainCase> {};

TEST_P (GrainLengthTest, GrainPhaseAdvancesOncePerGrain)
{
    const auto& c = GetParam();
    heads[0] = c.params;
    trigger (0);
    render (c.samples);

    ASSERT_TRUE (voice (0).active) << c.name;
    EXPECT_NEAR (voice (0).grainPhase, c.expectedPhase, 1e-6) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Grains, GrainLengthTest,
    ::testing::Values (
        // 0.5 s window, an octave up: 100 ms of material, 4,800 samples.
        GrainCase { "100 ms of material", params (repeatMode, 12.0f, 0.5f, 0.0f), 1200, 0.25 },
        // 0.05 s window: half of it, 1,200 samples; the phase wraps after a grain.
        GrainCase { "half the window", params (repeatMode, 12.0f, 0.05f, 0.0f), 300, 0.25 },
        GrainCase { "wraps", params (repeatMode, 12.0f, 0.05f, 0.0f), 1500, 0.25 },
        // Rate 2: min(12,000, 9,600) / 2 = 4,800.
        GrainCase { "rate 2", withRate (params (repeatMode, 12.0f, 0.5f, 0.0f), 2.0f), 1200, 0.25 },
        // Two octaves down: 4,800 / 0.75 = 6,400.
        GrainCase { "two octaves down", params (repeatMode, -24.0f, 0.5f, 0.0f), 1600, 0.25 },
        // Hold with amount 0 loops 1/32 of the window, 750 samples: grains of 375.
        GrainCase { "hold loop", params (holdMode, 12.0f, 0.5f, 0.0f), 75, 0.2 },
        // An 8-sample Hold loop would give 4-sample grains; they are at least 8.
        GrainCase { "at least 8", params (holdMode, 12.0f, 8.0f / 48000.0f, 1.0f), 2, 0.25 },
        // Ratio 1.0001 (0.1731 cents): 4,800 / 0.0001 = 48,000,000, held at 10 s = 480,000.
        GrainCase { "at most 10 s", withFine (params (holdMode, 0.0f), 0.173115f), 4800, 0.01 }),
    [] (const ::testing::TestParamInfo<GrainCase>& row)
    {
        auto name = juce::String (row.param.name).replaceCharacters (" -", "__");
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_").toStdString();
    });

//==============================================================================
// The wet amount and the glide, with a 5 ms one-pole of c = 1 - e^(-1/240) per sample at 48 kHz.
TEST_F (PitchShifterTest, ReturningToUnityFadesTheShifterOutAndItStaysOff)
{
    // Head 2 plays the same window unpitched beside it.
    heads[0] = params (holdMode, 12.0f);
    heads[1] = params (holdMode, 0.0f);
    trigger (0);
    trigger (1);
    ASSERT_EQ (voice (0).shiftMix, 1.0f) << "a pitched trigger starts fully shifted";
    ASSERT_EQ (voice (1).shiftMix, 0.0f);

    render (1000);
    heads[0].pitch = 0.0f;

    // The distance to 1 shrinks as (1 - c)^n from 1: below 1e-8 after ceil(240 x ln 1e8) = 4,421
    // samples, when the ratio lands on 1 and the 240-sample fade begins.
    int unity = -1, off = -1;
    for (int n = 1; n <= 5000 && off < 0; ++n)
    {
        render (1);
        if (unity < 0 && voice (0).pitchRatio == 1.0)
            unity = n;
        if (voice (0).shiftMix == 0.0f)
            off = n;
        if (unity > 0 && off < 0 && n == unity + 120)
        {
            EXPECT_NEAR (voice (0).shiftMix, 0.5f, 1e-2f) << "halfway through the fade";
        }
    }

    EXPECT_NEAR (unity, 4421, 1);
    EXPECT_NEAR (off - unity, 239, 1);

    // Off, the grain phase stands still and the voice plays its plain read.
    const double phase = voice (0).grainPhase;
    for (int n = 0; n < 500; ++n)
    {
        render (1);
        ASSERT_EQ (voice (0).shiftMix, 0.0f);
        ASSERT_EQ (voice (0).pitchRatio, 1.0);
        ASSERT_EQ (voice (0).lastOutput[0], voice (1).lastOutput[0]) << "sample " << n;
    }
    EXPECT_EQ (voice (0).grainPhase, phase);
}

TEST_F (PitchShifterTest, LeavingUnityFadesTheShifterInWhileTheRatioGlides)
{
    heads[0] = params (holdMode, 0.0f);
    trigger (0);
    render (100);
    ASSERT_EQ (voice (0).shiftMix, 0.0f);

    heads[0].pitch = 12.0f;
    render (120);

    // Halfway through the 5 ms fade; the ratio has covered 1 - e^(-0.5) of the octave.
    EXPECT_NEAR (voice (0).shiftMix, 0.5f, 1e-4f);
    EXPECT_NEAR (voice (0).pitchRatio, 2.0 - std::exp (-0.5), 1e-4);

    render (120);
    EXPECT_NEAR (voice (0).shiftMix, 1.0f, 1e-6f);
    EXPECT_NEAR (voice (0).pitchRatio, 2.0 - std::exp (-1.0), 1e-4);
}

// 2^(x / 12) - 1 is 5.8e-9 for 0.00001 cents and 1.16e-8 for 0.00002 cents.
TEST_F (PitchShifterTest, ARatioWithinOneHundredMillionthOfUnityIsNotShifted)
{
    struct Row { float fine; bool shifted; };
    for (const auto& row : { Row { 1.0e-5f, false }, Row { 2.0e-5f, true } })
    {
        SCOPED_TRACE ("fine " + std::to_string (row.fine));
        engine.resetVoices();
        heads[0] = withFine (params (holdMode, 0.0f), row.fine);
        heads[1] = params (holdMode, 0.0f);
        trigger (0);
        trigger (1);

        bool differs = false;
        for (int n = 0; n < 2000; ++n)
        {
            render (1);
            differs = differs || voice (0).lastOutput[0] != voice (1).lastOutput[0];
        }

        EXPECT_EQ (voice (0).shiftMix, row.shifted ? 1.0f : 0.0f);
        EXPECT_EQ (voice (0).grainPhase > 0.0, row.shifted);
        EXPECT_EQ (differs, row.shifted);
    }
}

// A pitch or fine that is not a number, or whose ratio overflows to infinity or underflows to 0,
// plays the plain read: the voice's output stays that of an unpitched head beside it.
TEST_F (PitchShifterTest, APitchWithoutAUsableRatioPlaysUnpitched)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Row { const char* name; float pitch; float fine; };
    const Row rows[] { { "pitch NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f }, { "fine +inf", 0.0f, inf },
                       { "fine -inf", 0.0f, -inf }, { "pitch 1e30", 1.0e30f, 0.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        engine.resetVoices();
        heads[0] = params (holdMode, row.pitch);
        heads[0].fine = row.fine;
        heads[1] = params (holdMode, 0.0f);
        trigger (0);
        trigger (1);

        for (int n = 0; n < 1000; ++n)
        {
            render (1);
            ASSERT_EQ (voice (0).lastOutput[0], voice (1).lastOutput[0]) << "sample " << n;
        }

        EXPECT_EQ (voice (0).pitchRatio, 1.0);
        EXPECT_EQ (voice (0).shiftMix, 0.0f);
    }
}

//==============================================================================
// The two taps on a stand-in field whose value at window offset o is o: a grain of 100 samples in
// a window of 1,000 with a 30-sample seam, the first tap at phase 0.1 (Hann weight
// 0.5 - 0.5 cos(0.2 pi) = 0.0954915), the second at 0.6. The sweep is travel x 100 x rate x (ratio - 1).
struct TapCase
{
    const char* name;
    double q;
    double travel;
    double voiceRate;
    double ratio;
    float shiftMix;
    float plain;
    float expected;
};

void PrintTo (const TapCase& c, std::ostream* os) { *os << c.name; }

class TapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P (TapTest, BlendsTwoTapsAroundTheVoicesPosition)
{
    const auto& c = GetParam();

    HeadVoice v;
    v.rate = c.voiceRate;
    v.pitchRatio = c.ratio;
    v.grainPhase = 0.1;
    v.shiftMix = c.shiftMix;

    PitchShifter::Grain grain;
    grain.length = 100.0;
    grain.window = 1000.0;
    grain.seam = 30.0;
    grain.secondPhase = 0.6;
    grain.weight = 0.5 - 0.5 * std::cos (0.2 * pi);

    const float result = PitchShifter::blend (c.plain, v, grain, c.q, c.travel, [] (double o) { return (float) o; });
    EXPECT_NEAR (result, c.expected, 1e-3f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Taps, TapTest,
    ::testing::Values (
        // Sweep 100: taps at 500 - 40 = 460 and 500 + 10 = 510.
        TapCase { "inside the window", 500.0, 1.0, 1.0, 2.0, 1.0f, 0.0f, 505.22542f },
        // The second tap at 985 is 15 into the seam: 985 + (15 - 985) x 15 / 30 = 500.
        TapCase { "second tap in the seam", 975.0, 1.0, 1.0, 2.0, 1.0f, 0.0f, 541.53880f },
        // The first tap at 20 - 40 wraps to 980: 980 + (10 - 980) x 10 / 30 = 656.667; the second at 30.
        TapCase { "first tap wraps", 20.0, 1.0, 1.0, 2.0, 1.0f, 0.0f, 89.84134f },
        // Backward, the sweep is -100: taps at 540 and 490.
        TapCase { "backward half", 500.0, -1.0, 1.0, 2.0, 1.0f, 0.0f, 494.77458f },
        // Rate 2 at ratio 0.5 sweeps 100 x 2 x -0.5 = -100 as well.
        TapCase { "rate 2, ratio 0.5", 500.0, 1.0, 2.0, 0.5, 1.0f, 0.0f, 494.77458f },
        // A quarter wet: 100 + (505.2254 - 100) / 4.
        TapCase { "quarter wet", 500.0, 1.0, 1.0, 2.0, 0.25f, 100.0f, 201.30636f }),
    [] (const ::testing::TestParamInfo<TapCase>& row)
    {
        auto name = juce::String (row.param.name).replaceCharacters (" -,.", "____");
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_").toStdString();
    });

//==============================================================================
// The taps' Hann weight is computed without the library cosine; it must stay what the cosine gives.
TEST (HannWeightTest, MatchesTheCosineFormWithinFloatResolution)
{
    const auto cosineForm = [] (double phase) { return 0.5 - 0.5 * std::cos (2.0 * pi * phase); };

    double largest = 0.0;
    for (int k = 0; k <= 1000000; ++k)
    {
        const double phase = k / 1000000.0;
        largest = std::max (largest, std::abs (marrowfen::hannWeight (phase) - cosineForm (phase)));
    }
    EXPECT_LT (largest, 1e-12);

    // The ends of a grain carry no weight, its middle all of it.
    EXPECT_EQ (marrowfen::hannWeight (0.0), 0.0);
    EXPECT_EQ (marrowfen::hannWeight (1.0), 0.0);
    EXPECT_NEAR (marrowfen::hannWeight (0.5), 1.0, 1e-13);

    // Outside 0..1 it is the cosine form itself; a phase that is not a number gives no number.
    for (const double phase : { -0.25, 1.75, 1.0e6 })
        EXPECT_DOUBLE_EQ (marrowfen::hannWeight (phase), cosineForm (phase)) << phase;
    EXPECT_TRUE (std::isnan (marrowfen::hannWeight (std::numeric_limits<double>::quiet_NaN())));
}

//==============================================================================
// Through the processor: head 1 reads 0.25 s from the field's start, where the input's first
// 0.3 s of tone were recorded; position 5.995 lands on the field's first sample.
void configureToneHead (ProcessorRig& rig, int head, float sizeSeconds)
{
    rig.setParameter (headParamId (head, "time"), 5.995f);
    rig.setParameter (headParamId (head, "sizeLock"), 0.0f);
    rig.setParameter (headParamId (head, "size"), sizeSeconds);
    rig.setParameter (headParamId (head, "playMode"), (float) holdMode);
    rig.setParameter (headParamId (head, "modeAmount"), 1.0f);
}

TEST (PitchShifterInProcessor, AKeyInPitchModeRaisesThePitchAnOctaveAtTheHeadsRate)
{
    ProcessorRig rig;
    configureToneHead (rig, 0, 0.25f);
    rig.setParameter ("mix", 1.0f);
    rig.setParameter ("keyPitch", 2.0f); // "Pitch"
    rig.setParameter ("rootNote", 60.0f);
    rig.prepare();

    // Note 36 selects and starts head 1; note 72, an octave above the root, replays it.
    constexpr int keyed = 24000;
    const auto output = rig.render (tone (keyed + 2000 + 16384, 14400), 512, [] (int start, juce::MidiBuffer& midi)
    {
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
        if (start <= keyed && keyed < start + 512)
            midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127), keyed - start);
    });

    const auto& v = rig.processor.getActiveFieldEngine().voices[0];
    ASSERT_TRUE (v.active);
    ASSERT_EQ (v.midiNote, 72);
    ASSERT_NEAR (v.start, 0.0, 0.5);

    EXPECT_EQ (v.keyPitch, 2.0f);
    EXPECT_EQ (v.rate, 1.0);
    // 18,384 samples at rate 1 through a 12,000-sample loop that goes on at its 144-sample crossfade.
    EXPECT_NEAR (v.offset, 18384.0 - 12000.0 + 144.0, 1e-6);

    EXPECT_GT (output.getRMSLevel (0, keyed + 2000, 16384), 0.1f);
    const double hz = dominantFrequency (output.getReadPointer (0) + keyed + 2000, 16384);
    EXPECT_NEAR (hz, 2.0 * toneHz, 0.005 * 2.0 * toneHz);
}

TEST (PitchShifterInProcessor, BlockSizeDoesNotChangeTheShiftedHeads)
{
    const std::initializer_list<int> blockSizes { 512, 61, 1 };
    const std::vector<int> sizes (blockSizes);
    int current = -1;

    const auto configure = [&current] (ProcessorRig& rig)
    {
        ++current;
        rig.setParameter ("mix", 0.5f);
        rig.setParameter ("keyPitch", 2.0f);

        // Head 1: a free pitch with fine, moved by a Pitch LFO; head 2: snapped down, with a Fine LFO.
        configureToneHead (rig, 0, 0.1f);
        rig.setParameter (headParamId (0, "pitch"), 7.3f);
        rig.setParameter (headParamId (0, "pitchSnap"), 0.0f);
        rig.setParameter (headParamId (0, "fine"), 20.0f);
        rig.setParameter (headParamId (0, "lfoDestination"), (float) LfoDestination::pitch);
        rig.setParameter (headParamId (0, "lfoDepth"), 0.2f);
        rig.setParameter (headParamId (0, "lfoRate"), 3.0f);

        configureToneHead (rig, 1, 0.1f);
        rig.setParameter (headParamId (1, "playMode"), (float) pingPongMode);
        rig.setParameter (headParamId (1, "pitch"), -4.6f);
        rig.setParameter (headParamId (1, "lfo2Destination"), (float) LfoDestination::fine);
        rig.setParameter (headParamId (1, "lfo2Depth"), 0.6f);
        rig.setParameter (headParamId (1, "lfo2Shape"), 1.0f); // triangle
        rig.setParameter (headParamId (1, "lfo2Rate"), 5.0f);
    };

    // Notes 36 and 37 start heads 1 and 2 (selecting head 2); note 67 replays head 2 a fifth up.
    struct Note { int sample; int number; };
    const Note notes[] { { 12000, 36 }, { 15001, 37 }, { 21003, 67 } };

    const auto midiForBlock = [&] (int start, juce::MidiBuffer& midi)
    {
        const int length = sizes[(size_t) current];
        for (const auto& note : notes)
            if (note.sample >= start && note.sample < start + length)
                midi.addEvent (juce::MidiMessage::noteOn (1, note.number, (juce::uint8) 127), note.sample - start);
    };

    const auto input = tone (30000, 30000);
    const auto outputs = renderWithBlockSizes (input, blockSizes, configure, midiForBlock);

    // The heads are heard: the output is more than half the input.
    float wet = 0.0f;
    for (int i = 12000; i < input.getNumSamples(); ++i)
        wet = std::max (wet, std::abs (outputs[0].getSample (0, i) - 0.5f * input.getSample (0, i)));
    ASSERT_GT (wet, 0.01f);

    expectSameAudio (outputs[1], outputs[0], 1e-6f, "blocks of 61");
    expectSameAudio (outputs[2], outputs[0], 1e-6f, "blocks of 1");
}
} // namespace
