// The LFOs: waveforms and their hashed random shapes, cycle lengths, the per-sample update with its
// smoothing and release, what a trigger latches, how each destination acts, the values the editor
// reads, the deferred reset and block-size invariance.

#include "engine/FieldEngine.h"
#include "engine/LfoBank.h"
#include "engine/LfoWaveform.h"

#include "EngineFixture.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// The random value of a cycle as the shapes define it: the head's seed (head + 1) x 0x9E3779B9
// modulo 2^32, XOR the cycle's low 32 bits, through lowbias32, scaled from 0 .. 2^32 - 1 to -1..1.
double referenceRandom (std::int64_t cycle, int head)
{
    const auto seed = (std::uint32_t) (((std::uint64_t) head + 1) * 0x9E3779B9ULL % 4294967296ULL);
    std::uint32_t k = seed ^ (std::uint32_t) ((std::uint64_t) cycle & 0xffffffffULL);
    k ^= k >> 16;
    k *= 0x7FEB352DU;
    k ^= k >> 15;
    k *= 0x846CA68BU;
    k ^= k >> 16;
    return (double) k / 4294967295.0 * 2.0 - 1.0;
}

LfoSettings lfo (int destination, float depth, int shape = 0, int timing = 0, int division = 5, int retrigger = 0,
                 float rateHz = 1.0f)
{
    LfoSettings s;
    s.destination = destination;
    s.depth = depth;
    s.shape = shape;
    s.timing = timing;
    s.division = division;
    s.retrigger = retrigger;
    s.rate = rateHz;
    return s;
}

// A bank as prepare leaves it at 48 kHz and 120 bpm, optionally with an instant smoothing so that
// a destination's value is the waveform's value at once.
std::unique_ptr<LfoBank> makeBank (bool instantSmoothing = false)
{
    auto bank = std::make_unique<LfoBank>();
    prepareLfoBank (*bank, rate);
    bank->secondsPerBeat = 0.5;
    if (instantSmoothing)
        bank->smoothingCoefficient = 1.0f;
    return bank;
}

void run (LfoBank& bank, int head, const LfoSettings& settings, int samples)
{
    for (int i = 0; i < samples; ++i)
        bank.update (head, settings);
}

//==============================================================================
struct WaveformCase
{
    int shape;
    double phase;
    float expected;
    const char* reason;
};

class LfoWaveformTable : public ::testing::TestWithParam<WaveformCase> {};

TEST_P (LfoWaveformTable, GivesTheShapeValueAtTheFractionalPhase)
{
    const auto& c = GetParam();
    for (int seed = 0; seed < 6; ++seed) // the periodic shapes do not depend on the head
        EXPECT_NEAR (lfoWaveform (c.shape, c.phase, seed), c.expected, 1.0e-6f)
            << c.reason << " (shape " << c.shape << ", phase " << c.phase << ")";
}

INSTANTIATE_TEST_SUITE_P (
    ShapesAndPhases, LfoWaveformTable,
    ::testing::Values (
        WaveformCase { 0, 0.0, 0.0f, "sine starts at 0" },
        WaveformCase { 0, 0.25, 1.0f, "sine peaks a quarter into the cycle" },
        WaveformCase { 0, 0.75, -1.0f, "sine trough" },
        WaveformCase { 0, -0.25, -1.0f, "negative phase: fraction 0.75" },
        WaveformCase { 0, 1.25, 1.0f, "second cycle, fraction 0.25" },
        WaveformCase { 0, -3.75, 1.0f, "fraction of -3.75 is 0.25" },
        WaveformCase { 0, 1.0e6 + 0.25, 1.0f, "a million cycles on, fraction 0.25" },
        WaveformCase { 1, 0.0, -1.0f, "triangle is -1 at the start of its cycle" },
        WaveformCase { 1, 0.125, -0.5f, "1 - 4 x |0.125 - 0.5|" },
        WaveformCase { 1, 0.25, 0.0f, "triangle crosses 0 on the way up" },
        WaveformCase { 1, 0.5, 1.0f, "triangle is +1 at its middle" },
        WaveformCase { 1, 0.75, 0.0f, "triangle crosses 0 on the way down" },
        WaveformCase { 1, -1.5, 1.0f, "fraction of -1.5 is 0.5" },
        WaveformCase { 1, 2.5, 1.0f, "third cycle's middle" },
        WaveformCase { 2, 0.0, -1.0f, "ramp up starts at -1" },
        WaveformCase { 2, 0.25, -0.5f, "2 x 0.25 - 1" },
        WaveformCase { 2, 0.75, 0.5f, "2 x 0.75 - 1" },
        WaveformCase { 2, -0.25, 0.5f, "fraction 0.75" },
        WaveformCase { 2, 7.5, 0.0f, "eighth cycle's middle" },
        WaveformCase { 2, 1099511627776.75, 0.5f, "2^40 cycles on, fraction 0.75" },
        WaveformCase { 3, 0.0, 1.0f, "ramp down starts at +1" },
        WaveformCase { 3, 0.25, 0.5f, "1 - 2 x 0.25" },
        WaveformCase { 3, -0.25, -0.5f, "fraction 0.75" },
        WaveformCase { 3, 3.5, 0.0f, "fourth cycle's middle" },
        WaveformCase { 4, 0.0, 1.0f, "square is +1 in the first half" },
        WaveformCase { 4, 0.49, 1.0f, "still the first half" },
        WaveformCase { 4, 0.5, -1.0f, "-1 from the middle on" },
        WaveformCase { 4, 0.99, -1.0f, "second half" },
        WaveformCase { 4, -0.25, -1.0f, "fraction 0.75: second half" },
        WaveformCase { 4, -0.75, 1.0f, "fraction 0.25: first half" },
        WaveformCase { 4, 1.0e9 + 0.5, -1.0f, "a billion cycles on, fraction 0.5" },
        WaveformCase { 7, 0.25, 1.0f, "an unknown shape is the sine" },
        WaveformCase { -1, 0.25, 1.0f, "a negative shape is the sine" },
        WaveformCase { 100, 0.75, -1.0f, "a large shape is the sine" },
        WaveformCase { 1, INFINITY, -1.0f, "a phase that is not finite reads as phase 0" },
        WaveformCase { 2, NAN, -1.0f, "NaN reads as phase 0" }));

//==============================================================================
TEST (LfoRandomShapes, FollowTheHashOfTheCycleNumberForEveryHead)
{
    // Phases inside and across cycles, negative ones (floor goes down), and cycle numbers past
    // 32 bits, of which only the low 32 bits count.
    const double phases[] { 0.0, 0.3, 0.999, 1.0, 1.7, 41.2, -0.5, -1.0, -7.25,
                            4294967296.0 + 3.5, 1.0e12 + 0.5, -1.0e12 + 0.25 };

    for (int head = 0; head < 6; ++head)
    {
        for (const double phase : phases)
        {
            const double whole = std::floor (phase);
            const double x = phase - whole;
            const auto c = (std::int64_t) whole;
            const auto d = (float) referenceRandom (c, head);
            const auto e = (float) referenceRandom (c + 1, head);
            const float smooth = (float) (d + (3.0 - 2.0 * x) * x * x * (double) (e - d));

            EXPECT_NEAR (lfoWaveform (5, phase, head), d, 1.0e-7f) << "sample and hold, head " << head << ", phase " << phase;
            EXPECT_NEAR (lfoWaveform (6, phase, head), smooth, 1.0e-6f) << "smooth random, head " << head << ", phase " << phase;
        }
    }
}

TEST (LfoRandomShapes, HoldWithinACycleGlideBetweenCyclesAndDifferPerHead)
{
    for (int head = 0; head < 6; ++head)
    {
        const auto r3 = (float) referenceRandom (3, head);
        const auto r4 = (float) referenceRandom (4, head);

        EXPECT_EQ (lfoWaveform (5, 3.1, head), lfoWaveform (5, 3.9, head)) << "one value per cycle";
        EXPECT_NEAR (lfoWaveform (6, 3.0, head), r3, 1.0e-7f) << "smooth random starts at its cycle's value";
        EXPECT_NEAR (lfoWaveform (6, 3.5, head), 0.5f * (r3 + r4), 1.0e-6f) << "half way at the middle (3 - 1) x 0.25 = 0.5";
        EXPECT_NEAR (lfoWaveform (6, 3.0 + 1.0e-9, head), lfoWaveform (6, 3.0 - 1.0e-9, head), 1.0e-6f)
            << "continuous across the cycle boundary";
    }

    EXPECT_NE (lfoWaveform (5, 0.5, 0), lfoWaveform (5, 0.5, 1)) << "each head has its own sequence";

    // Beyond the 64-bit range the cycle's low 32 bits are still exact: 2^70 is a multiple of 2^32.
    EXPECT_NEAR (lfoWaveform (5, 1180591620717411303424.0, 2), (float) referenceRandom (0, 2), 1.0e-7f);
}

//==============================================================================
TEST (LfoCycleLength, SyncDivisionsInQuarterNotesFollowTheMeterOnlyForBars)
{
    // Expected lengths in 4/4 (4 quarters per bar) and 3/4 (3 quarters per bar).
    struct Row { int division; double inFourFour; double inThreeFour; };
    const Row rows[] {
        { 0, 32.0, 24.0 },   // "8 Bars"
        { 1, 16.0, 12.0 },   // "4 Bars"
        { 2, 8.0, 6.0 },     // "2 Bars"
        { 3, 4.0, 4.0 },     // "1/1": a whole note whatever the meter
        { 4, 2.0, 2.0 },     { 5, 1.0, 1.0 },       { 6, 0.5, 0.5 },
        { 7, 0.25, 0.25 },   { 8, 0.125, 0.125 },   { 9, 0.0625, 0.0625 },
        { 10, 6.0, 6.0 },    { 11, 3.0, 3.0 },      { 12, 1.5, 1.5 },   { 13, 0.75, 0.75 }, // dotted: x 1.5
        { 14, 8.0 / 3, 8.0 / 3 }, { 15, 4.0 / 3, 4.0 / 3 }, { 16, 2.0 / 3, 2.0 / 3 }, { 17, 1.0 / 3, 1.0 / 3 }, // triplets: x 2/3
        { -4, 32.0, 24.0 },  // below the list: "8 Bars"
        { 40, 1.0 / 3, 1.0 / 3 } // beyond the list: "1/8 T"
    };

    for (const double quartersPerBar : { 4.0, 3.0 })
    {
        auto bank = makeBank();
        bank->quartersPerBar = quartersPerBar;

        for (const auto& row : rows)
        {
            const double expected = quartersPerBar == 4.0 ? row.inFourFour : row.inThreeFour;
            EXPECT_NEAR (bank->cycleQuarters (row.division), expected, 1.0e-12)
                << "division " << row.division << " with " << quartersPerBar << " quarters per bar";

            // A synced, free-running LFO completes one cycle per that many quarter notes: at 120 bpm
            // (0.5 s per quarter) 4,800 samples are 0.1 s.
            bank->reset();
            run (*bank, 0, lfo (LfoDestination::level, 1.0f, 0, 1, row.division, 0), 4800);
            EXPECT_NEAR (bank->states[0].phase, 0.1 / (expected * 0.5), 1.0e-9)
                << "phase after 0.1 s, division " << row.division << ", " << quartersPerBar << " quarters per bar";
        }
    }
}

TEST (LfoCycleLength, FreeRateIsClampedToAHundredthToTwentyHertz)
{
    struct Row { float rateHz; double hertz; };
    const Row rows[] { { 2.5f, 2.5 }, { 100.0f, 20.0 }, { 0.001f, 0.01 }, { -3.0f, 0.01 }, { 20.0f, 20.0 } };

    for (const auto& row : rows)
    {
        auto bank = makeBank();
        run (*bank, 2, lfo (LfoDestination::rate, 0.5f, 0, 0, 5, 0, row.rateHz), 4800);
        EXPECT_NEAR (bank->states[2].phase, row.hertz * 0.1, 1.0e-9) << "rate " << row.rateHz;
    }
}

//==============================================================================
class LfoUpdate : public ::testing::Test
{
protected:
    float modulation (int head, int destination) const { return bank->states[(size_t) head].modulation[(size_t) destination - 1]; }

    std::unique_ptr<LfoBank> bank = makeBank (true);
};

TEST_F (LfoUpdate, EvaluatesOnTheFirstSampleThenEvery32Samples)
{
    // A 1 Hz ramp up at 48 kHz: the value held for 32 samples is the ramp at the phase of the
    // sample that evaluated it.
    const auto settings = lfo (LfoDestination::level, 0.5f, 2);
    for (int i = 0; i < 96; ++i)
    {
        bank->update (0, settings);
        const int evaluatedAt = (i / 32) * 32;
        const float expected = 0.5f * (float) (2.0 * evaluatedAt / rate - 1.0);
        ASSERT_NEAR (modulation (0, LfoDestination::level), expected, 1.0e-6f) << "sample " << i;
    }
}

TEST_F (LfoUpdate, SyncWithTransportRetriggerFollowsTheSongPosition)
{
    // Ramp up, phase = song quarters / cycle quarters.
    struct Row { double quartersPerBar; int division; double songQuarters; float expected; const char* reason; };
    const Row rows[] {
        { 4.0, 5, 2.25, -0.5f, "1/4: 2.25 cycles, fraction 0.25" },
        { 4.0, 3, 6.0, 0.0f, "1/1: 1.5 cycles" },
        { 3.0, 2, 4.5, 0.5f, "2 Bars of 3/4 = 6 quarters: 0.75 of a cycle" },
        { 4.0, 2, 4.5, 0.125f, "2 Bars of 4/4 = 8 quarters: 0.5625 of a cycle" },
    };

    for (const auto& row : rows)
    {
        for (const int head : { 0, 5 })
        {
            bank->reset();
            bank->quartersPerBar = row.quartersPerBar;
            bank->songQuarters = row.songQuarters;
            bank->states[(size_t) head].phase = 0.37; // whatever the LFO's own phase is, the song position rules
            bank->update (head, lfo (LfoDestination::slip, 1.0f, 2, 1, row.division, 2));
            EXPECT_NEAR (modulation (head, LfoDestination::slip), row.expected, 1.0e-6f) << row.reason;
        }
    }
}

TEST_F (LfoUpdate, FreeTimingWithTransportRetriggerStandsStillWhileStopped)
{
    const auto settings = lfo (LfoDestination::level, 1.0f, 0, 0, 5, 2, 2.0f);

    bank->playing = false;
    run (*bank, 1, settings, 4800);
    EXPECT_EQ (bank->states[1].phase, 0.0);

    bank->playing = true;
    run (*bank, 1, settings, 4800);
    EXPECT_NEAR (bank->states[1].phase, 0.2, 1.0e-9) << "2 Hz for 0.1 s";

    // A free-running LFO does not care about the transport.
    bank->playing = false;
    run (*bank, 2, lfo (LfoDestination::level, 1.0f, 0, 0, 5, 0, 2.0f), 4800);
    EXPECT_NEAR (bank->states[2].phase, 0.2, 1.0e-9);
}

//==============================================================================
// Switching an LFO off, by its depth or its destination, lets its value glide to exactly 0 with the
// 5 ms one-pole; the LFO then costs nothing, keeps its phase and starts at phase 0 when back on.
class LfoRelease : public ::testing::TestWithParam<LfoSettings> {};

TEST_P (LfoRelease, GlidesToExactlyZeroAndRestartsAtPhaseZero)
{
    auto bank = makeBank();
    const float c = bank->smoothingCoefficient;
    const auto on = lfo (LfoDestination::level, 1.0f, 4, 0, 5, 0, 0.5f); // square at 0.5 Hz: +1 for a second

    run (*bank, 3, on, 4800);
    const float held = bank->states[3].modulation[LfoDestination::level - 1];
    // 100 ms is twenty time constants; a single-precision one-pole settles within about 1e-5 of its
    // target, where its step falls below the float resolution near 1.
    ASSERT_NEAR (held, 1.0f, 2.0e-5f);

    // From v the one-pole gives v (1 - c)^n; it is set to 0 once below 1e-8.
    const int expectedSamples = (int) std::ceil (std::log (1.0e-8 / held) / std::log (1.0 - c));
    const double phase = bank->states[3].phase;
    int samples = 0;
    while (bank->states[3].modulation[LfoDestination::level - 1] != 0.0f && samples < 20000)
    {
        bank->update (3, GetParam());
        ++samples;
    }

    EXPECT_NEAR (samples, expectedSamples, 2) << "about " << expectedSamples / 48 << " ms";
    EXPECT_EQ (bank->states[3].modulation[LfoDestination::level - 1], 0.0f);
    EXPECT_EQ (bank->states[3].destinationMask, 0u);
    EXPECT_EQ (bank->getPublishedValue (3, LfoDestination::level), 0.0f);
    EXPECT_FALSE (bank->states[3].active);
    EXPECT_EQ (bank->states[3].phase, phase) << "the phase stops where the LFO was switched off";

    run (*bank, 3, GetParam(), 1000);
    EXPECT_EQ (bank->states[3].phase, phase);

    // Back on: phase 0, evaluated at once (square +1), one smoothing step from 0.
    bank->update (3, on);
    EXPECT_EQ (bank->states[3].modulation[LfoDestination::level - 1], c);
    EXPECT_NEAR (bank->states[3].phase, 0.5 / rate, 1.0e-15);
}

INSTANTIATE_TEST_SUITE_P (ByDepthOrDestination, LfoRelease,
                          ::testing::Values (lfo (LfoDestination::level, 0.0f, 4, 0, 5, 0, 0.5f),
                                             lfo (LfoDestination::off, 1.0f, 4, 0, 5, 0, 0.5f),
                                             lfo (LfoDestination::level, 5.0e-7f, 4, 0, 5, 0, 0.5f)));

TEST (LfoDestinationChange, TheOldDestinationGlidesOutWhileTheNewOneGlidesIn)
{
    auto bank = makeBank();
    run (*bank, 0, lfo (LfoDestination::level, -1.0f, 4, 0, 5, 0, 0.5f), 4800);

    const auto slip = lfo (LfoDestination::slip, -1.0f, 4, 0, 5, 0, 0.5f);
    run (*bank, 0, slip, 240);
    // One time constant (5 ms) later both are at 1 - e^-1 of the way.
    EXPECT_NEAR (bank->states[0].modulation[LfoDestination::level - 1], -std::exp (-1.0f), 2.0e-3f);
    EXPECT_NEAR (bank->states[0].modulation[LfoDestination::slip - 1], -(1.0f - std::exp (-1.0f)), 2.0e-3f);

    run (*bank, 0, slip, 9600);
    EXPECT_EQ (bank->states[0].modulation[LfoDestination::level - 1], 0.0f);
    EXPECT_EQ (bank->states[0].destinationMask, 1u << (LfoDestination::slip - 1));
    EXPECT_NEAR (bank->getPublishedValue (0, LfoDestination::slip), -1.0f, 2.0e-5f);
}

TEST (LfoDestinationChange, ADestinationBeyondTheListIsNoDestination)
{
    auto bank = makeBank();
    run (*bank, 0, lfo (18, 1.0f, 4), 100);
    run (*bank, 0, lfo (-2, 1.0f, 4), 100);
    EXPECT_FALSE (bank->states[0].active);
    EXPECT_EQ (bank->states[0].destinationMask, 0u);
}

//==============================================================================
// The render loop takes in a head's settings once per run and then steps the LFO sample by sample;
// update does both on every sample. Across runs that switch the LFO on, off, to another destination,
// or stop the transport, with head-trigger restarts between samples, both must leave on every
// sample what the documented update gives, here with instant smoothing so that the driven
// destination holds the evaluated value itself.
struct PreparedRun
{
    LfoSettings settings;
    bool playing;
    double cycleSeconds; // of the settings at 120 bpm: 1 / rate (free), cycle quarters x 0.5 s (sync)
};

// The documented update, one sample at a time: the waveform is evaluated on the first sample after a
// (re)start and then every 32 samples, at the phase counted from 0 since the (re)start, or, synced
// with the transport retrigger, at song quarters / cycle quarters; the phase moves by 1 / (cycle
// seconds x rate) per sample while the LFO runs, except for a transport-retriggered one while the
// transport stands. A switched-off LFO's destination glides (at once, here) to 0, after which the
// LFO does nothing, and starts again from phase 0 when switched back on.
struct DocumentedLfo
{
    void restart()
    {
        phase = 0.0;
        samplesToEvaluation = 0;
    }

    void step (const PreparedRun& run, double songQuarters, int head)
    {
        const auto& s = run.settings;
        const bool wanted = s.destination >= 1 && s.destination <= LfoDestination::count && std::abs (s.depth) > 1.0e-6f;
        const bool holdsAValue = destination != 0 && value != 0.0f;

        if (! wanted && ! holdsAValue)
        {
            active = false;
            destination = 0;
            return;
        }

        if (wanted && ! active)
            restart();
        active = wanted;

        if (samplesToEvaluation-- <= 0)
        {
            samplesToEvaluation = 31;
            const double at = s.timing == 1 && s.retrigger == 2 ? songQuarters / (run.cycleSeconds / 0.5) : phase;
            value = active ? lfoWaveform (s.shape, at, head) * std::clamp (s.depth, -1.0f, 1.0f) : 0.0f;
        }

        destination = active ? s.destination : 0;

        if (active && (s.retrigger != 2 || run.playing))
            phase += 1.0 / (run.cycleSeconds * rate);
    }

    double phase = 0.0;
    int samplesToEvaluation = 0;
    float value = 0.0f;
    bool active = false;
    int destination = 0; // the destination holding value, 0 none
};

struct PreparedRunCase
{
    const char* name;
    std::vector<PreparedRun> runs;

    friend void PrintTo (const PreparedRunCase& c, std::ostream* os) { *os << c.name; }
};

class LfoPreparedRun : public ::testing::TestWithParam<PreparedRunCase> {};

TEST_P (LfoPreparedRun, FollowTheDocumentedUpdateOnEverySample)
{
    auto perSample = makeBank (true);
    auto prepared = makeBank (true);
    DocumentedLfo expected;
    constexpr int head = 2;
    constexpr int runLength = 700; // not a multiple of the 32-sample evaluation
    double song = 0.0;             // quarter notes, moving only while the transport plays
    int sample = 0;

    for (const auto& run : GetParam().runs)
    {
        for (auto* bank : { perSample.get(), prepared.get() })
            bank->playing = run.playing;

        prepared->prepareRun (head, run.settings);

        for (int i = 0; i < runLength; ++i, ++sample)
        {
            // A head trigger within the run restarts the LFO between two samples.
            if (sample % 1000 == 450)
            {
                for (auto* bank : { perSample.get(), prepared.get() })
                    bank->restart (head);
                expected.restart();
            }

            for (auto* bank : { perSample.get(), prepared.get() })
                bank->songQuarters = song;

            perSample->update (head, run.settings);
            prepared->updatePrepared (head);
            expected.step (run, song, head);

            if (run.playing)
                song += 1.0 / (0.5 * rate);

            for (auto* bank : { perSample.get(), prepared.get() })
            {
                const char* path = bank == prepared.get() ? "prepared run" : "update";
                const auto& state = bank->states[head];
                ASSERT_NEAR (state.phase, expected.phase, 1.0e-9) << path << ", sample " << sample;
                ASSERT_EQ (state.active, expected.active) << path << ", sample " << sample;

                for (int d = 1; d <= LfoDestination::count; ++d)
                {
                    const float value = d == expected.destination ? expected.value : 0.0f;
                    ASSERT_NEAR (state.modulation[(size_t) d - 1], value, 1.0e-6f)
                        << path << ", sample " << sample << ", destination " << d;
                    ASSERT_EQ (bank->getPublishedValue (head, d), state.modulation[(size_t) d - 1])
                        << path << ", sample " << sample << ", destination " << d;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Runs, LfoPreparedRun,
    ::testing::Values (
        PreparedRunCase { "freeThenAnotherDestinationThenOff",
                          { { lfo (LfoDestination::pitch, 0.3f, 0, 0, 5, 0, 4.0f), true, 1.0 / 4.0 },
                            { lfo (LfoDestination::cutoff, -0.5f, 1, 0, 5, 0, 8.0f), true, 1.0 / 8.0 },
                            { lfo (LfoDestination::off, 0.5f), true, 1.0 },
                            { lfo (LfoDestination::level, 0.0f), true, 1.0 },
                            { lfo (LfoDestination::level, 0.8f, 5, 0, 5, 0, 16.0f), true, 1.0 / 16.0 } } },
        // "1/32" is 0.125 quarter notes, "4 Bars" of 4/4 16.
        PreparedRunCase { "syncedFollowingTheSongWhilePlayingAndStopped",
                          { { lfo (LfoDestination::slip, 1.0f, 2, 1, 8, 2), true, 0.125 * 0.5 },
                            { lfo (LfoDestination::slip, 1.0f, 2, 1, 8, 2), false, 0.125 * 0.5 },
                            { lfo (LfoDestination::slip, 1.0f, 2, 1, 1, 2), true, 16.0 * 0.5 } } },
        // "1/4 D" is 1.5 quarter notes; a depth of 2 acts as 1; destination 18 is none.
        PreparedRunCase { "transportRetriggerFreeAndHeadTrigger",
                          { { lfo (LfoDestination::rate, -1.0f, 6, 0, 5, 2, 4.0f), false, 1.0 / 4.0 },
                            { lfo (LfoDestination::rate, -1.0f, 6, 0, 5, 2, 4.0f), true, 1.0 / 4.0 },
                            { lfo (LfoDestination::rate, 2.0f, 3, 1, 12, 1), true, 1.5 * 0.5 },
                            { lfo (18, 1.0f, 3, 1, 12, 1), true, 1.5 * 0.5 } } }),
    [] (const ::testing::TestParamInfo<PreparedRunCase>& row) { return std::string (row.param.name); });

//==============================================================================
TEST (LfoPublishedValues, MirrorTheSmoothedModulationPerHeadAndDestination)
{
    auto bank = makeBank();
    run (*bank, 4, lfo (LfoDestination::cutoff, 0.8f, 1, 0, 5, 0, 3.0f), 1500);

    for (int head = 0; head < 6; ++head)
        for (int d = 1; d <= 17; ++d)
        {
            const float expected = head == 4 && d == LfoDestination::cutoff ? bank->states[4].modulation[(size_t) d - 1] : 0.0f;
            EXPECT_EQ (bank->getPublishedValue (head, d), expected) << "head " << head << ", destination " << d;
        }

    EXPECT_NE (bank->getPublishedValue (4, LfoDestination::cutoff), 0.0f);
    EXPECT_EQ (bank->getPublishedValue (4, 0), 0.0f) << "Off has no value";
    EXPECT_EQ (bank->getPublishedValue (4, 18), 0.0f);
    EXPECT_EQ (bank->getPublishedValue (6, LfoDestination::cutoff), 0.0f);

    // A reset clears states and published values and the song position, and keeps the rest.
    bank->songQuarters = 12.0;
    bank->quartersPerBar = 3.0;
    bank->playing = true;
    bank->reset();
    EXPECT_EQ (bank->getPublishedValue (4, LfoDestination::cutoff), 0.0f);
    EXPECT_EQ (bank->states[4].phase, 0.0);
    EXPECT_EQ (bank->states[4].destinationMask, 0u);
    EXPECT_EQ (bank->songQuarters, 0.0);
    EXPECT_EQ (bank->quartersPerBar, 3.0);
    EXPECT_TRUE (bank->playing);
    EXPECT_EQ (bank->sampleRate, rate);
}

//==============================================================================
// At a trigger, a head-trigger LFO hands over its unsmoothed phase-0 value times the depth; other
// LFOs hand over their smoothed value.
struct TriggerCase
{
    int shape;
    int retrigger;
    float depth;
    float expected; // with the smoothed value 0.3 set beforehand
    const char* reason;
};

class LfoValuesAtTrigger : public ::testing::TestWithParam<TriggerCase> {};

TEST_P (LfoValuesAtTrigger, ReplaceTheDestinationOnlyForHeadTrigger)
{
    const auto& c = GetParam();
    auto bank = makeBank();
    bank->states[2].modulation[LfoDestination::stutterRepeats - 1] = 0.3f;
    bank->states[2].modulation[LfoDestination::level - 1] = -0.2f;

    const auto values = bank->valuesAtTrigger (2, lfo (LfoDestination::stutterRepeats, c.depth, c.shape, 0, 5, c.retrigger));

    EXPECT_NEAR (values[LfoDestination::stutterRepeats - 1], c.expected, 1.0e-7f) << c.reason;
    EXPECT_EQ (values[LfoDestination::level - 1], -0.2f) << "other destinations are the smoothed copies";
    EXPECT_EQ (values[0], 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    ShapesAndRetriggers, LfoValuesAtTrigger,
    ::testing::Values (
        TriggerCase { 0, 1, 0.6f, 0.0f, "sine at phase 0" },
        TriggerCase { 1, 1, 0.6f, -0.6f, "triangle starts at -depth" },
        TriggerCase { 2, 1, 0.6f, -0.6f, "ramp up starts at -depth" },
        TriggerCase { 3, 1, 0.6f, 0.6f, "ramp down starts at +depth" },
        TriggerCase { 4, 1, -0.6f, -0.6f, "square starts at +1, times a negative depth" },
        TriggerCase { 5, 1, 0.5f, (float) referenceRandom (0, 2) * 0.5f, "sample and hold: cycle 0 of head 3" },
        TriggerCase { 3, 1, 4.0f, 1.0f, "the depth is clamped to 1" },
        TriggerCase { 3, 0, 0.6f, 0.3f, "free-running: the smoothed value" },
        TriggerCase { 3, 2, 0.6f, 0.3f, "transport: the smoothed value" }));

TEST (LfoLatchAtTrigger, SumsBothBanksClampsAndRestartsOnlyHeadTriggeredLfosOnThePrimaryEngine)
{
    auto lfo1 = makeBank();
    auto lfo2 = makeBank();
    HeadParams p;
    p.lfo1 = lfo (LfoDestination::playbackAmount, 0.7f, 3, 0, 5, 1);    // ramp down: +0.7 at phase 0
    p.lfo2 = lfo (LfoDestination::playbackAmount, 0.6f, 3, 0, 5, 0);    // free-running: its smoothed value
    lfo2->states[1].modulation[LfoDestination::playbackAmount - 1] = 0.2f;
    lfo2->states[1].modulation[LfoDestination::stutterDecay - 1] = -0.4f;
    lfo1->states[1].modulation[LfoDestination::stutterDivision - 1] = 0.25f;
    lfo1->states[1].phase = 5.5;
    lfo1->states[1].countdown = 17;
    lfo2->states[1].phase = 2.5;

    // A secondary engine latches the same values but restarts nothing.
    auto latched = LfoBank::latchAtTrigger (lfo1.get(), lfo2.get(), 1, p, false);
    EXPECT_NEAR (latched.playbackAmount, 0.9f, 1.0e-6f) << "0.7 + 0.2";
    EXPECT_EQ (latched.stutterDivision, 0.25f);
    EXPECT_EQ (latched.stutterDecay, -0.4f);
    EXPECT_EQ (latched.stutterRepeats, 0.0f);
    EXPECT_EQ (lfo1->states[1].phase, 5.5);

    latched = LfoBank::latchAtTrigger (lfo1.get(), lfo2.get(), 1, p, true);
    EXPECT_EQ (lfo1->states[1].phase, 0.0) << "head trigger restarts";
    EXPECT_EQ (lfo1->states[1].countdown, 0);
    EXPECT_EQ (lfo2->states[1].phase, 2.5) << "free-running does not";

    lfo2->states[1].modulation[LfoDestination::playbackAmount - 1] = 0.8f;
    latched = LfoBank::latchAtTrigger (lfo1.get(), lfo2.get(), 1, p, true);
    EXPECT_EQ (latched.playbackAmount, 1.0f) << "0.7 + 0.8 clamped to 1";

    latched = LfoBank::latchAtTrigger (nullptr, lfo2.get(), 1, p, true);
    EXPECT_EQ (latched.playbackAmount, 0.8f) << "a missing bank adds nothing";
    latched = LfoBank::latchAtTrigger (nullptr, nullptr, 1, p, true);
    EXPECT_EQ (latched.playbackAmount, 0.0f);
}

TEST (LfoLatchAtTrigger, SizeLockMovesTheFreeSizeByTwoOctavesOrTheLockByEightSteps)
{
    // quarterNoteSeconds 0.5; the lock lengths are 1/32, 1/16, 1/8, 1/4, 1/2, 1, 2, 3, 4 quarters.
    struct Row { int sizeLock; float sizeSeconds; float m; double expected; const char* reason; };
    const Row rows[] {
        { 0, 0.25f, 0.0f, 0.25, "no modulation: the head's size" },
        { 0, 0.25f, 5.0e-9f, 0.25, "below 1e-8 counts as none" },
        { 0, 0.25f, 0.5f, 0.5, "x 2^(2 x 0.5)" },
        { 0, 0.25f, 1.0f, 1.0, "x 4" },
        { 0, 0.25f, -1.0f, 0.0625, "/ 4" },
        { 0, 1.5f, 1.0f, 2.0, "6 s limited to 4 quarter notes" },
        { 0, 0.02f, -1.0f, 0.01, "0.005 s raised to 0.01 s" },
        { 4, 0.125f, 0.25f, 0.5, "lock 4 (1/4 quarter) + round(2) steps: 1 quarter" },
        { 4, 0.125f, 0.0625f, 0.125, "round(0.5) is 0 (ties to even): 1/4 quarter" },
        { 4, 0.125f, 0.1875f, 0.5, "round(1.5) is 2: 1 quarter" },
        { 1, 0.0f, -1.0f, 0.015625, "lock 1 - 8 steps: held at 1/32 quarter" },
        { 9, 0.0f, 1.0f, 2.0, "lock 9 + 8 steps: held at 4 quarters" },
    };

    for (const auto& row : rows)
    {
        HeadParams p;
        p.sizeLock = row.sizeLock;
        p.sizeSeconds = row.sizeSeconds;
        p.quarterNoteSeconds = 0.5;
        LfoTriggerValues latched;
        latched.sizeLock = row.m;
        EXPECT_NEAR (latched.sizeSeconds (p), row.expected, 1.0e-7) << row.reason;
    }
}

//==============================================================================
// How the summed modulation of a head acts on each destination. The head has the default settings
// (rate 1, level 0.7, slip 0, fine 0, resonance 0, drive 6 dB, tone 0.8, 12 bits, downsample 1,
// mode amount 0, stutter division 2, repeats 1, decay 0.15) unless a row changes them.
struct DestinationCase
{
    int destination;
    float lfo1;
    float lfo2;
    std::function<void (HeadParams&)> setUp;
    std::function<double (const HeadModulation&)> read;
    double expected;
    const char* reason;
};

HeadModulation modulate (const DestinationCase& c, const LfoTriggerValues& latched = {})
{
    auto lfo1 = makeBank();
    auto lfo2 = makeBank();
    if (c.destination > 0)
    {
        // As the banks keep it: a destination's bit is set exactly while its value is not 0.
        const auto bit = 1U << (c.destination - 1);
        lfo1->states[3].modulation[(size_t) c.destination - 1] = c.lfo1;
        lfo2->states[3].modulation[(size_t) c.destination - 1] = c.lfo2;
        lfo1->states[3].destinationMask = c.lfo1 != 0.0f ? bit : 0U;
        lfo2->states[3].destinationMask = c.lfo2 != 0.0f ? bit : 0U;
    }

    HeadParams p;
    if (c.setUp)
        c.setUp (p);
    return HeadModulation::make (lfo1.get(), lfo2.get(), 3, p, 96000, latched);
}

TEST (LfoDestinations, LiveDestinationsActOnTheHeadsCurrentSettings)
{
    namespace D = LfoDestination;
    using M = const HeadModulation&;
    const auto none = [] (HeadParams&) {};

    const DestinationCase rows[] {
        { D::position, 0.25f, 0.25f, none, [] (M m) { return m.positionShift; }, 24000.0, "96,000 x 0.5 / 2" },
        { D::position, -1.0f, -0.5f, none, [] (M m) { return m.positionShift; }, -48000.0, "the sum clamped to -1: half the field back" },
        { D::rate, 0.5f, 0.0f, none, [] (M m) { return m.rate; }, 2.0, "x 2^(2 x 0.5)" },
        { D::rate, 1.0f, 0.0f, [] (HeadParams& p) { p.rate = 2.0f; }, [] (M m) { return m.rate; }, 4.0, "2 x 4 limited to 4" },
        { D::rate, -1.0f, 0.0f, none, [] (M m) { return m.rate; }, 0.25, "/ 4" },
        { D::rate, 5.0e-9f, 0.0f, [] (HeadParams& p) { p.rate = 1.3f; }, [] (M m) { return m.rate; }, (double) 1.3f, "below 1e-8 the factor is exactly 1" },
        { D::level, 0.2f, 0.0f, none, [] (M m) { return m.level; }, (double) (0.7f + 1.25f * 0.2f), "0.7 + 1.25 x 0.2" },
        { D::level, 0.5f, 0.5f, none, [] (M m) { return m.level; }, 1.25, "0.7 + 1.25 limited to 1.25" },
        { D::level, -1.0f, 0.0f, none, [] (M m) { return m.level; }, 0.0, "limited to 0" },
        { D::slip, 0.3f, 0.4f, none, [] (M m) { return m.slip; }, (double) (0.3f + 0.4f), "both LFOs add" },
        { D::slip, -0.8f, 0.0f, [] (HeadParams& p) { p.drift = -0.5f; }, [] (M m) { return m.slip; }, -1.0, "-1.3 limited to -1" },
        { D::pitch, 0.5f, 0.0f, none, [] (M m) { return m.pitchFactor; }, 2.0, "2^(2 x 0.5): an octave" },
        { D::pitch, -1.0f, 0.0f, none, [] (M m) { return m.pitchFactor; }, 0.25, "two octaves down" },
        { D::fine, 0.12f, 0.0f, none, [] (M m) { return m.pitchFactor; }, std::exp2 ((double) (100.0f * 0.12f) / 1200.0), "12 cents" },
        { D::fine, 1.0f, 0.0f, [] (HeadParams& p) { p.fine = 50.0f; }, [] (M m) { return m.fineCents; }, 50.0, "fine stays within 100 cents" },
        { D::fine, 1.0f, 0.0f, [] (HeadParams& p) { p.fine = 50.0f; }, [] (M m) { return m.pitchFactor; }, std::exp2 (50.0 / 1200.0), "50 cents up" },
        { D::off, 0.0f, 0.0f, [] (HeadParams& p) { p.fine = 30.0f; }, [] (M m) { return m.pitchFactor; }, 1.0, "without modulation exactly 1" },
        { D::cutoff, 0.3f, 0.0f, none, [] (M m) { return m.cutoff; }, (double) 0.3f, "the cutoff modulation itself" },
        { D::resonance, 0.4f, 0.0f, none, [] (M m) { return m.resonance; }, (double) 0.4f, "0 + 0.4" },
        { D::resonance, 0.7f, 0.7f, none, [] (M m) { return m.resonance; }, 1.0, "limited to 1" },
        { D::satDrive, 0.5f, 0.0f, none, [] (M m) { return m.satDrive; }, 18.0, "6 + 24 x 0.5 dB" },
        { D::satDrive, 1.0f, 0.0f, none, [] (M m) { return m.satDrive; }, 24.0, "30 dB limited to 24" },
        { D::satDrive, -1.0f, 0.0f, none, [] (M m) { return m.satDrive; }, 0.0, "limited to 0 dB" },
        { D::satTone, 0.5f, 0.0f, none, [] (M m) { return m.satTone; }, 1.0, "0.8 + 0.5 limited to 1" },
        { D::satTone, -0.3f, 0.0f, none, [] (M m) { return m.satTone; }, (double) (0.8f - 0.3f), "0.8 - 0.3" },
        { D::crushBits, -0.5f, 0.0f, none, [] (M m) { return m.crushBits; }, 5.0, "12 - 7" },
        { D::crushBits, 0.5f, 0.0f, none, [] (M m) { return m.crushBits; }, 16.0, "19 limited to 16" },
        { D::off, 0.0f, 0.0f, [] (HeadParams& p) { p.crushBits = 20.0f; }, [] (M m) { return m.crushBits; }, 16.0, "limited without modulation too" },
        { D::off, 0.0f, 0.0f, [] (HeadParams& p) { p.crushBits = 1.0f; }, [] (M m) { return m.crushBits; }, 2.0, "raised to 2 without modulation" },
        { D::crushDownsample, 0.5f, 0.0f, none, [] (M m) { return m.crushDownsample; }, 8.0, "1 x 2^(6 x 0.5)" },
        { D::crushDownsample, 1.0f, 0.0f, [] (HeadParams& p) { p.crushDownsample = 4.0f; }, [] (M m) { return m.crushDownsample; }, 64.0, "256 limited to 64" },
        { D::crushDownsample, -0.5f, 0.0f, [] (HeadParams& p) { p.crushDownsample = 16.0f; }, [] (M m) { return m.crushDownsample; }, 2.0, "16 / 8" },
        { D::off, 0.0f, 0.0f, [] (HeadParams& p) { p.crushDownsample = 0.5f; }, [] (M m) { return m.crushDownsample; }, 0.5, "unmodulated: the setting unchanged" },
    };

    for (const auto& row : rows)
    {
        const auto m = modulate (row);
        EXPECT_NEAR (row.read (m), row.expected, 1.0e-6 * std::max (1.0, std::abs (row.expected)))
            << "destination " << row.destination << ": " << row.reason;

        if (row.destination > 0)
        {
            EXPECT_EQ (m[(size_t) row.destination], std::clamp (row.lfo1 + row.lfo2, -1.0f, 1.0f))
                << "the record carries the summed value of destination " << row.destination;
        }
    }
}

TEST (LfoDestinations, LatchedDestinationsTakeTheTriggerValueNotTheRunningOne)
{
    namespace D = LfoDestination;
    using M = const HeadModulation&;
    const auto none = [] (HeadParams&) {};

    EXPECT_TRUE (D::isLatched (D::sizeLock) && D::isLatched (D::playbackAmount) && D::isLatched (D::stutterDivision)
                 && D::isLatched (D::stutterRepeats) && D::isLatched (D::stutterDecay));
    for (const int d : { 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14 })
        EXPECT_FALSE (D::isLatched (d)) << d;

    // A running LFO at full value on the latched destinations changes nothing while the trigger
    // latched 0: the parameter part alone is in force.
    struct Row { int destination; std::function<double (M)> read; double expected; };
    const Row unlatched[] {
        { D::playbackAmount, [] (M m) { return m.modeAmount; }, 0.0 },
        { D::stutterDivision, [] (M m) { return m.stutterDivision; }, 2.0 },
        { D::stutterRepeats, [] (M m) { return m.stutterRepeats; }, 1.0 },
        { D::stutterDecay, [] (M m) { return m.stutterDecay; }, (double) 0.15f },
    };
    for (const auto& row : unlatched)
        EXPECT_NEAR (row.read (modulate ({ row.destination, 1.0f, 0.0f, none, {}, 0.0, "" })), row.expected, 1.0e-7)
            << "destination " << row.destination;

    // The latched LFO part with the current parameter part.
    struct LatchedRow { std::function<void (LfoTriggerValues&)> latch; std::function<void (HeadParams&)> setUp;
                        std::function<double (M)> read; double expected; const char* reason; };
    const LatchedRow rows[] {
        { [] (LfoTriggerValues& l) { l.playbackAmount = 0.4f; }, none, [] (M m) { return m.modeAmount; }, (double) 0.4f, "0 + 0.4" },
        { [] (LfoTriggerValues& l) { l.playbackAmount = 0.4f; }, [] (HeadParams& p) { p.modeAmount = 0.8f; }, [] (M m) { return m.modeAmount; }, 1.0, "limited to 1" },
        { [] (LfoTriggerValues& l) { l.playbackAmount = -0.5f; }, [] (HeadParams& p) { p.modeAmount = 0.3f; }, [] (M m) { return m.modeAmount; }, 0.0, "limited to 0" },
        { [] (LfoTriggerValues& l) { l.stutterDivision = 0.375f; }, none, [] (M m) { return m.stutterDivision; }, 4.0, "2 + round(1.5) = 4" },
        { [] (LfoTriggerValues& l) { l.stutterDivision = 0.125f; }, none, [] (M m) { return m.stutterDivision; }, 2.0, "round(0.5) = 0, ties to even" },
        { [] (LfoTriggerValues& l) { l.stutterDivision = -1.0f; }, none, [] (M m) { return m.stutterDivision; }, 0.0, "2 - 4 limited to 0" },
        { [] (LfoTriggerValues& l) { l.stutterDivision = 0.5f; }, [] (HeadParams& p) { p.rhythmDivision = 0; }, [] (M m) { return m.stutterDivision; }, 2.0, "the current division 0 + 2" },
        { [] (LfoTriggerValues& l) { l.stutterRepeats = 0.5f; }, none, [] (M m) { return m.stutterRepeats; }, 3.0, "1 + round(1.5) = 3" },
        { [] (LfoTriggerValues& l) { l.stutterRepeats = -0.5f; }, none, [] (M m) { return m.stutterRepeats; }, 0.0, "1 + round(-1.5) = 1 - 2, limited to 0" },
        { [] (LfoTriggerValues& l) { l.stutterDecay = 0.5f; }, none, [] (M m) { return m.stutterDecay; }, (double) (0.15f + 0.5f), "0.15 + 0.5" },
        { [] (LfoTriggerValues& l) { l.stutterDecay = -0.5f; }, none, [] (M m) { return m.stutterDecay; }, 0.0, "limited to 0" },
    };
    for (const auto& row : rows)
    {
        LfoTriggerValues latched;
        row.latch (latched);
        EXPECT_NEAR (row.read (modulate ({ D::off, 0.0f, 0.0f, row.setUp, {}, 0.0, "" }, latched)), row.expected, 1.0e-6)
            << row.reason;
    }
}

//==============================================================================
// The engine takes a requested reset at the start of its next run as the primary engine, not before
// and not as a secondary one.
class LfoResetRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* engine : { &primary, &secondary })
        {
            engine->prepare (rate, 512);
            engine->setLength (4800, false);
            engine->lfo1 = lfo1.get();
            engine->lfo2 = lfo2.get();
        }
        secondary.isPrimary = false;
        heads[0].lfo1 = lfo (LfoDestination::level, 1.0f, 0, 0, 5, 0, 1.0f); // 1 Hz sine
    }

    void render (FieldEngine& engine, int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        buffer.clear();
        engine.process (buffer, heads, 1.0f, 0.0f, 0.5f, false, 0, samples, true, true);
    }

    std::unique_ptr<LfoBank> lfo1 = makeBank(), lfo2 = makeBank();
    std::unique_ptr<FieldEngine> primaryOwner = std::make_unique<FieldEngine>(), secondaryOwner = std::make_unique<FieldEngine>();
    FieldEngine& primary = *primaryOwner;
    FieldEngine& secondary = *secondaryOwner;
    std::array<HeadParams, 6> heads {};
};

TEST_F (LfoResetRequest, TakesEffectAtTheNextPrimaryRunAndNotBefore)
{
    render (primary, 4800);
    ASSERT_NEAR (lfo1->states[0].phase, 0.1, 1.0e-9) << "0.1 s at 1 Hz";
    const float running = lfo1->getPublishedValue (0, LfoDestination::level);
    ASSERT_NE (running, 0.0f);

    lfo1->requestReset();
    lfo2->requestReset();
    EXPECT_NEAR (lfo1->states[0].phase, 0.1, 1.0e-9) << "a request alone changes nothing";
    EXPECT_EQ (lfo1->getPublishedValue (0, LfoDestination::level), running);

    render (secondary, 64);
    EXPECT_NEAR (lfo1->states[0].phase, 0.1, 1.0e-9) << "a secondary engine neither advances nor resets the banks";
    EXPECT_EQ (lfo1->getPublishedValue (0, LfoDestination::level), running);

    // The run's song position, set by the processor before the run, survives the reset.
    lfo1->songQuarters = 8.0;
    render (primary, 1);
    EXPECT_NEAR (lfo1->states[0].phase, 1.0 / rate, 1.0e-15) << "restarted from phase 0, then one sample";
    EXPECT_EQ (lfo1->states[0].modulation[LfoDestination::level - 1], 0.0f) << "sine at phase 0";
    EXPECT_EQ (lfo1->getPublishedValue (0, LfoDestination::level), 0.0f);
    EXPECT_EQ (lfo1->songQuarters, 8.0);

    // Taken once: the next run continues.
    render (primary, 479);
    EXPECT_NEAR (lfo1->states[0].phase, 0.01, 1.0e-12);
}

//==============================================================================
// The processor restarts transport-retriggered LFOs when the transport starts, and the result does
// not depend on how the host cuts the audio into blocks.
void configureLevelLfo (ProcessorRig& rig)
{
    rig.playHeadAt (120.0);
    rig.setParameter ("h1_lfoDestination", (float) LfoDestination::level);
    rig.setParameter ("h1_lfoDepth", -0.8f);
    rig.setParameter ("h1_lfoShape", 1.0f);     // triangle
    rig.setParameter ("h1_lfoRate", 7.0f);
    rig.setParameter ("h2_lfo2Destination", (float) LfoDestination::rate);
    rig.setParameter ("h2_lfo2Depth", 0.5f);
    rig.setParameter ("h2_lfo2Timing", 1.0f);   // sync
    rig.setParameter ("h2_lfo2Division", 7.0f); // 1/16
    rig.setParameter ("h2_lfo2Retrigger", 2.0f);
    rig.setParameter ("h2_lfo2Shape", 6.0f);    // smooth random
    for (const int step : { 1, 3, 4, 5, 6, 7, 8 })
    {
        rig.setParameter ("h1_step" + juce::String (step), 1.0f);
        rig.setParameter ("h2_step" + juce::String (step), 1.0f);
    }
}

TEST (LfoInProcessor, TransportStartRestartsTransportRetriggeredLfos)
{
    ProcessorRig rig;
    rig.setParameter ("h3_lfoDestination", (float) LfoDestination::slip);
    rig.setParameter ("h3_lfoDepth", 1.0f);
    rig.setParameter ("h3_lfoRate", 2.0f);
    rig.setParameter ("h3_lfoRetrigger", 2.0f); // transport
    rig.setParameter ("h3_lfo2Destination", (float) LfoDestination::slip);
    rig.setParameter ("h3_lfo2Depth", 1.0f);
    rig.setParameter ("h3_lfo2Rate", 2.0f);     // free-running
    rig.playHeadAt (120.0, 4, 4, true);
    rig.prepare();

    // The rate parameter holds 2 Hz to single precision, hence the tolerances.
    rig.render (juce::AudioBuffer<float> (2, 4800), 480);
    const auto& lfo1 = rig.processor.getLfoBank (0);
    const auto& lfo2 = rig.processor.getLfoBank (1);
    EXPECT_NEAR (lfo1.states[2].phase, 0.2, 1.0e-6) << "2 Hz for 0.1 s";

    rig.playHeadAt (120.0, 4, 4, false);
    rig.render (juce::AudioBuffer<float> (2, 4800), 480);
    EXPECT_NEAR (lfo1.states[2].phase, 0.2, 1.0e-6) << "stands still while stopped";
    EXPECT_NEAR (lfo2.states[2].phase, 0.4, 1.0e-6) << "the free-running one goes on";

    rig.playHeadAt (120.0, 4, 4, true);
    rig.processOneBlock (480);
    EXPECT_NEAR (lfo1.states[2].phase, 0.02, 1.0e-6) << "restarted at the transport start, then one block";
    EXPECT_NEAR (lfo2.states[2].phase, 0.42, 1.0e-6) << "not restarted";
}

// The heads play fixed places in the field, so each processor starts with a recording loaded into
// its field (4 bars at 120 bpm); the Level LFO of head 1 and the Rate LFO of head 2 then act on
// heads that are heard.
TEST (LfoInProcessor, BlockSizeDoesNotChangeTheAudioOrTheModulation)
{
    constexpr int fieldSamples = 384000;
    const auto recording = ProcessorRig::noise (fieldSamples, true, 0.8f);
    const auto input = ProcessorRig::noise (12000);

    std::vector<juce::AudioBuffer<float>> outputs;
    std::vector<std::array<float, 4>> values;

    for (const int blockSize : { 512, 61, 1 })
    {
        ProcessorRig rig;
        configureLevelLfo (rig);
        rig.prepare();
        ASSERT_TRUE (rig.processor.getActiveFieldEngine().loadField (recording, nullptr, fieldSamples));
        outputs.push_back (rig.render (input, blockSize));

        const auto& lfo1 = rig.processor.getLfoBank (0);
        const auto& lfo2 = rig.processor.getLfoBank (1);
        values.push_back ({ lfo1.getPublishedValue (0, LfoDestination::level), (float) lfo1.states[0].phase,
                            lfo2.getPublishedValue (1, LfoDestination::rate), (float) lfo2.songQuarters });
    }

    // With mix 0.5 and silent heads the output would be half the input.
    float wet = 0.0f;
    for (int i = 0; i < input.getNumSamples(); ++i)
        wet = std::max (wet, std::abs (outputs[0].getSample (0, i) - 0.5f * input.getSample (0, i)));
    EXPECT_GT (wet, 1.0e-2f) << "the triggered heads sound";

    EXPECT_NE (values[0][0], 0.0f) << "the Level LFO runs";
    EXPECT_NE (values[0][2], 0.0f) << "the Rate LFO runs";
    EXPECT_NEAR (values[0][1], 7.0f * 12000 / 48000, 1.0e-4f) << "7 Hz for 0.25 s";

    for (size_t run = 1; run < outputs.size(); ++run)
    {
        expectSameAudio (outputs[run], outputs[0], 1.0e-5f, "block size run " + std::to_string (run));
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (values[run][k], values[0][k], 1.0e-5f) << "block size run " << run << ", value " << k;
    }
}
//==============================================================================
// While the transport is stopped every sample of a block sits at the block's song position, so a
// synced LFO that follows the song holds the value of that position: a note that starts a run
// within a block, or another block size, changes nothing. Head 1's pitch follows a 1/64 sine (a
// cycle of 0.0625 quarter notes) at full depth, and note 36 plays head 1 at sample 300.
struct StoppedSongCase
{
    double quarters;   // the host's stopped position
    float lfoValue;    // sin (2 pi x quarters / 0.0625)
    const char* reason;

    friend void PrintTo (const StoppedSongCase& c, std::ostream* os) { *os << c.reason; }
};

class LfoWhileStopped : public ::testing::TestWithParam<StoppedSongCase> {};

TEST_P (LfoWhileStopped, HoldsTheSongPositionsValueInAnyBlockSize)
{
    constexpr int fieldSamples = 384000; // 4 bars at 120 bpm
    constexpr int noteSample = 300;
    const auto recording = ProcessorRig::noise (fieldSamples, true, 0.8f);
    const juce::AudioBuffer<float> silence (2, 4800);
    std::vector<juce::AudioBuffer<float>> outputs;

    for (const int blockSize : { 512, 61 })
    {
        ProcessorRig rig;
        rig.playHeadAt (120.0, 4, 4, false, GetParam().quarters);
        rig.setParameter ("h1_lfoDestination", (float) LfoDestination::pitch);
        rig.setParameter ("h1_lfoDepth", 1.0f);
        rig.setParameter ("h1_lfoTiming", 1.0f);    // sync
        rig.setParameter ("h1_lfoDivision", 9.0f);  // 1/64
        rig.setParameter ("h1_lfoRetrigger", 2.0f); // transport
        rig.prepare();
        ASSERT_TRUE (rig.processor.getActiveFieldEngine().loadField (recording, nullptr, fieldSamples));

        outputs.push_back (rig.render (silence, blockSize, [blockSize] (int start, juce::MidiBuffer& midi) {
            if (start <= noteSample && noteSample < start + blockSize)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), noteSample - start);
        }));

        // 4,500 samples of glide are ninety time constants: the smoothing has reached the value.
        EXPECT_NEAR (rig.processor.getLfoBank (0).getPublishedValue (0, LfoDestination::pitch), GetParam().lfoValue, 1.0e-5f)
            << GetParam().reason << ", blocks of " << blockSize;
    }

    float peak = 0.0f;
    for (int i = noteSample; i < silence.getNumSamples(); ++i)
        peak = std::max (peak, std::abs (outputs[0].getSample (0, i)));
    EXPECT_GT (peak, 1.0e-2f) << "the note plays head 1";

    expectSameAudio (outputs[1], outputs[0], 1.0e-6f, "blocks of 61 against 512");
}

INSTANTIATE_TEST_SUITE_P (LfoInProcessor, LfoWhileStopped,
                          ::testing::Values (StoppedSongCase { 0.0, 0.0f, "at the song's start: phase 0" },
                                             StoppedSongCase { 0.015625, 1.0f, "a quarter of a 1/64 cycle on: the peak" }));

} // namespace
