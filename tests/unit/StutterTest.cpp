// The stutter of one head: where the capture and the repeats land for each rhythm clock, the gain of
// each repeat, repeats that follow a tempo change on the clock's lines, restarts on a trigger or a
// clock jump, release, the length of the declick that smooths every transition, and a recorded
// burst stuttered by a sequenced head.

#include "ProcessorFixture.h"

#include "engine/StutterBank.h"
#include "params/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// At 8 kHz and 120 bpm a quarter note is 4,000 samples, so a 1/16 slice is 1,000 samples and the
// 3 ms declick is 24 samples.
constexpr double rate = 8000.0;
constexpr double secondsPerBeat = 0.5;
constexpr double samplesPerBeat = rate * secondsPerBeat;
constexpr int sixteenth = 2;     // division index of "1/16"
constexpr int slice = 1000;      // samples of a 1/16 note
constexpr int declickSamples = 24;
constexpr float level = 0.8f;    // captured without, played back with

constexpr int transport = 0, headTrigger = 1, freeClock = 2;
constexpr int twoRepeats = 0, fourRepeats = 1, holdRepeats = 3;

// A head output that differs from sample to sample, so that every repeated sample can be traced to
// the sample it was captured from.
std::array<float, 2> headOutput (int n)
{
    const float value = 0.9f * std::sin (0.0123f * (float) n) * (1.0f - 0.3f * (float) (n % 7) / 7.0f);
    return { value, -0.5f * value };
}

// One stretch of the expected output: the head's own output (source < 0) or the slice captured from
// sample `source` on, times gain; `declicked` when the stretch begins with a 3 ms crossfade from
// the output just before it.
struct Stretch
{
    int begin, end;
    int source;
    float gain;
    bool declicked;
};

constexpr int own = -1;
constexpr int silence = -2; // a repeat resting after its slice ran out

// The output the stretches describe, the declicks included: over D samples the held last output
// fades out linearly, the first sample being wholly the held value.
std::vector<std::array<float, 2>> expectedOutput (const std::vector<Stretch>& stretches, int numSamples)
{
    std::vector<std::array<float, 2>> expected ((size_t) numSamples);
    std::array<float, 2> previous {};

    for (const auto& stretch : stretches)
    {
        const auto held = previous;

        for (int n = stretch.begin; n < std::min (stretch.end, numSamples); ++n)
        {
            const auto plain = stretch.source == silence ? std::array<float, 2> {}
                             : stretch.source < 0          ? headOutput (n)
                                                           : headOutput (stretch.source + n - stretch.begin);
            const int k = n - stretch.begin;
            const float t = stretch.declicked && k < declickSamples
                                ? (float) (declickSamples - k) / (float) declickSamples
                                : 0.0f;

            for (int c = 0; c < 2; ++c)
                expected[(size_t) n][(size_t) c] = plain[(size_t) c] * stretch.gain * (1.0f - t) + held[(size_t) c] * t;

            previous = expected[(size_t) n];
        }
    }

    return expected;
}

class StutterFixture : public ::testing::Test
{
protected:
    void SetUp() override { prepare (rate); }

    // As the field engine's prepare: two seconds and one sample of slice per head.
    void prepare (double sampleRate)
    {
        bank.sampleRate = sampleRate;
        for (auto& buffer : bank.buffers)
            buffer.setSize (2, (int) std::ceil (2.0 * sampleRate) + 1);
        bank.reset();
    }

    // What the engine's trigger writes.
    void trigger (int head = 0)
    {
        bank.states[(size_t) head].triggered = true;
        bank.states[(size_t) head].released = false;
    }

    std::array<float, 2> step (int n, double phase, double beatSeconds = secondsPerBeat, float headLevel = level,
                               bool live = true, float releaseFade = 1.0f)
    {
        return bank.process (0, headOutput (n), params, phase, 1.0 / (beatSeconds * rate), beatSeconds, live, headLevel,
                             releaseFade);
    }

    static void expectOutput (const std::vector<std::array<float, 2>>& actual,
                              const std::vector<std::array<float, 2>>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t n = 0; n < actual.size(); ++n)
            for (size_t c = 0; c < 2; ++c)
                ASSERT_NEAR (actual[n][c], expected[n][c], 2e-6f) << "sample " << n << " channel " << c;
    }

    StutterBank bank;
    StutterParams params { 3, sixteenth, transport, twoRepeats, 0.5f };
};

//==============================================================================
struct LandingCase
{
    std::string name;
    int phaseSource;
    double startPhase; // quarter notes on the rhythm clock at the first sample
    int repeats;
    float decay;
    int numSamples;
    std::vector<Stretch> stretches;

    friend void PrintTo (const LandingCase& c, std::ostream* os) { *os << c.name; }
};

class StutterLanding : public StutterFixture, public ::testing::WithParamInterface<LandingCase> {};

TEST_P (StutterLanding, RepeatsLandAfterTheCaptureWithGainsFallingByTheDecay)
{
    const auto& tc = GetParam();
    params.phaseSource = tc.phaseSource;
    params.repeats = tc.repeats;
    params.decay = tc.decay;
    trigger();

    std::vector<std::array<float, 2>> actual;
    for (int n = 0; n < tc.numSamples; ++n)
        actual.push_back (step (n, tc.startPhase + n / samplesPerBeat));

    expectOutput (actual, expectedOutput (tc.stretches, tc.numSamples));
}

// Every engagement starts with a declick from the silent last output. Repeat k plays at
// (1 - decay)^k; after the last repeat the head's own output fades back in.
INSTANTIATE_TEST_SUITE_P (
    Stutter, StutterLanding,
    ::testing::Values (
        // 0.1 quarter notes on the clock: the next 1/16 boundary (0.25) is 600 samples away.
        LandingCase { "TransportWaitsForTheBoundary", transport, 0.1, twoRepeats, 0.5f, 4000,
                      { { 0, 600, own, 1.0f, true }, { 600, 1600, own, 1.0f, false },
                        { 1600, 2600, 600, 0.5f, true }, { 2600, 3600, 600, 0.25f, true },
                        { 3600, 4000, own, 1.0f, true } } },
        LandingCase { "FreeClockWaitsForTheBoundary", freeClock, 0.1, twoRepeats, 0.5f, 4000,
                      { { 0, 600, own, 1.0f, true }, { 600, 1600, own, 1.0f, false },
                        { 1600, 2600, 600, 0.5f, true }, { 2600, 3600, 600, 0.25f, true },
                        { 3600, 4000, own, 1.0f, true } } },
        // The trigger alone starts the capture, wherever the clock stands.
        LandingCase { "HeadTriggerCapturesAtOnce", headTrigger, 0.13, twoRepeats, 0.5f, 3400,
                      { { 0, 1000, own, 1.0f, true }, { 1000, 2000, 0, 0.5f, true },
                        { 2000, 3000, 0, 0.25f, true }, { 3000, 3400, own, 1.0f, true } } },
        // A restart exactly on a boundary captures at once instead of waiting a whole division.
        LandingCase { "TransportOnABoundaryCapturesAtOnce", transport, 0.25, twoRepeats, 0.5f, 3400,
                      { { 0, 1000, own, 1.0f, true }, { 1000, 2000, 0, 0.5f, true },
                        { 2000, 3000, 0, 0.25f, true }, { 3000, 3400, own, 1.0f, true } } },
        // A step lands on the first whole sample at or after its boundary: a restart less than one
        // sample (here 0.9) after a boundary counts as on it.
        LandingCase { "TransportWithinASampleAfterABoundaryCapturesAtOnce", transport, 0.25 + 0.9 / samplesPerBeat,
                      twoRepeats, 0.5f, 3400,
                      { { 0, 1000, own, 1.0f, true }, { 1000, 2000, 0, 0.5f, true },
                        { 2000, 3000, 0, 0.25f, true }, { 3000, 3400, own, 1.0f, true } } },
        // 1.5 samples after a boundary waits for the next one, 998.5 samples on: the capture begins
        // at the first sample at or after it.
        LandingCase { "TransportASampleAndAHalfAfterABoundaryWaits", transport, 0.25 + 1.5 / samplesPerBeat,
                      twoRepeats, 0.5f, 4400,
                      { { 0, 999, own, 1.0f, true }, { 999, 1999, own, 1.0f, false },
                        { 1999, 2999, 999, 0.5f, true }, { 2999, 3999, 999, 0.25f, true },
                        { 3999, 4400, own, 1.0f, true } } },
        // Decay 1: the first repeat is already silent.
        LandingCase { "DecayOneSilencesEveryRepeat", headTrigger, 0.0, twoRepeats, 1.0f, 3400,
                      { { 0, 1000, own, 1.0f, true }, { 1000, 2000, 0, 0.0f, true },
                        { 2000, 3000, 0, 0.0f, true }, { 3000, 3400, own, 1.0f, true } } },
        // Decay 0: every repeat at the head's level.
        LandingCase { "DecayZeroKeepsTheLevel", headTrigger, 0.0, twoRepeats, 0.0f, 3400,
                      { { 0, 1000, own, 1.0f, true }, { 1000, 2000, 0, 1.0f, true },
                        { 2000, 3000, 0, 1.0f, true }, { 3000, 3400, own, 1.0f, true } } },
        // "4": 0.85, 0.85^2 = 0.7225, 0.85^3 = 0.614125, 0.85^4 = 0.52200625.
        LandingCase { "FourRepeats", headTrigger, 0.0, fourRepeats, 0.15f, 5400,
                      { { 0, 1000, own, 1.0f, true }, { 1000, 2000, 0, 0.85f, true },
                        { 2000, 3000, 0, 0.7225f, true }, { 3000, 4000, 0, 0.614125f, true },
                        { 4000, 5000, 0, 0.52200625f, true }, { 5000, 5400, own, 1.0f, true } } },
        // "Hold" goes on past eight repeats, the decay fading it toward silence: 0.5^k.
        LandingCase { "HoldRepeatsWithoutEnd", headTrigger, 0.0, holdRepeats, 0.5f, 11000,
                      { { 0, 1000, own, 1.0f, true }, { 1000, 2000, 0, 0.5f, true },
                        { 2000, 3000, 0, 0.25f, true }, { 3000, 4000, 0, 0.125f, true },
                        { 4000, 5000, 0, 0.0625f, true }, { 5000, 6000, 0, 0.03125f, true },
                        { 6000, 7000, 0, 0.015625f, true }, { 7000, 8000, 0, 0.0078125f, true },
                        { 8000, 9000, 0, 0.00390625f, true }, { 9000, 10000, 0, 0.001953125f, true },
                        { 10000, 11000, 0, 0.0009765625f, true } } }),
    [] (const auto& testInfo) { return testInfo.param.name; });

//==============================================================================
// A tempo change halfway through the first repeat (at sample 1500, 1.5 sixteenths on the head's
// clock): the repeat under way ends on the clock's next line, 0.5 sixteenths on, and the next repeat
// lasts a sixteenth at the new tempo; nothing restarts. The slice held 1,000 samples and the
// 24 samples of the head's output after them, taken while the first repeat faded in: a repeat
// longer than that rests in silence, faded into, up to its line.
struct MidRepeatTempoCase
{
    std::string name;
    double beatSeconds; // from sample 1500 on
    std::vector<Stretch> stretches;

    friend void PrintTo (const MidRepeatTempoCase& c, std::ostream* os) { *os << c.name; }
};

class StutterTempoChange : public StutterFixture, public ::testing::WithParamInterface<MidRepeatTempoCase> {};

TEST_P (StutterTempoChange, TheRepeatsTakeTheNewLengthOnTheClocksLines)
{
    const auto& tc = GetParam();
    params.phaseSource = headTrigger;
    trigger();

    std::vector<std::array<float, 2>> actual;
    double phase = 0.0;
    for (int n = 0; n < 7000; ++n)
    {
        const double beat = n < 1500 ? secondsPerBeat : tc.beatSeconds;
        actual.push_back (step (n, phase, beat));
        phase += 1.0 / (beat * rate);
    }

    expectOutput (actual, expectedOutput (tc.stretches, 7000));
}

INSTANTIATE_TEST_SUITE_P (
    Stutter, StutterTempoChange,
    ::testing::Values (
        // 0.5005 s a beat: a sixteenth of 1,001 samples. 500.5 samples to the line: it falls on the
        // 501st, so the first repeat plays 1,001 samples, the last of them held after the slice.
        MidRepeatTempoCase { "OneSampleLonger", 0.5005,
                             { { 0, 1000, own, 1.0f, true }, { 1000, 2001, 0, 0.5f, true },
                               { 2001, 3002, 0, 0.25f, true }, { 3002, 7000, own, 1.0f, true } } },
        // 0.4 s: 800 samples a sixteenth, 400 of them to the line. The repeats stop short of the
        // slice's end.
        MidRepeatTempoCase { "Faster", 0.4,
                             { { 0, 1000, own, 1.0f, true }, { 1000, 1900, 0, 0.5f, true },
                               { 1900, 2700, 0, 0.25f, true }, { 2700, 7000, own, 1.0f, true } } },
        // 1.5 s, a third of the tempo: 3,000 samples a sixteenth, 1,500 of them to the line. Each
        // repeat plays the 1,024 samples held and rests until its line. The sample at the new tempo
        // shows the clock's move at the old one, more than the new tempo's jump limit, yet no jump.
        MidRepeatTempoCase { "AThirdOfTheTempo", 1.5,
                             { { 0, 1000, own, 1.0f, true }, { 1000, 2024, 0, 0.5f, true },
                               { 2024, 3000, silence, 0.0f, true }, { 3000, 4024, 0, 0.25f, true },
                               { 4024, 6000, silence, 0.0f, true }, { 6000, 7000, own, 1.0f, true } } }),
    [] (const auto& testInfo) { return testInfo.param.name; });

// The song clock stands for a while with the song playing (it waits for the host's song after a
// tempo fall inside a block) and then runs on a little slower: a capture or repeat under way waits
// with it rather than taking the standing clock for a stopped song, and every repeat still begins
// on the first sample at or after its line. The clock stands from sample `at` on for `samples`
// samples; the step it moves at is 0 there.
struct StandingClockCase
{
    const char* name;
    int at, samples;
    double slower; // the clock's speed against the tempo's once it runs again

    friend void PrintTo (const StandingClockCase& c, std::ostream* os) { *os << c.name; }
};

class StutterOnAStandingClock : public StutterFixture, public ::testing::WithParamInterface<StandingClockCase> {};

TEST_P (StutterOnAStandingClock, EveryRepeatBeginsOnItsLine)
{
    const auto& tc = GetParam();
    params.repeats = holdRepeats;
    const double step = 1.0 / samplesPerBeat;
    const auto phaseAt = [&] (int n)
    { return n <= tc.at ? n * step : tc.at * step + std::max (0, n - tc.at - tc.samples) * step * tc.slower; };
    const auto stepAt = [&] (int n) { return n < tc.at ? step : n < tc.at + tc.samples ? 0.0 : step * tc.slower; };

    constexpr int numSamples = 7000;
    std::vector<int> lines; // the first sample at or after each sixteenth's line
    for (int n = 0, k = 0; n < numSamples; ++n)
        if (phaseAt (n) * 4.0 >= k - 1e-9)
        {
            lines.push_back (n);
            ++k;
        }

    std::vector<int> starts { 0 }; // the capture, then each repeat
    const auto& state = bank.states[0];
    for (int n = 0; n < numSamples; ++n)
    {
        bank.process (0, headOutput (n), params, phaseAt (n), stepAt (n), secondsPerBeat, true, level, 1.0f);
        if (state.stage == 2 && state.playIndex == 1)
            starts.push_back (n);
    }

    lines.resize (starts.size());
    EXPECT_EQ (starts, lines);
    EXPECT_GE (starts.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P (
    Stutter, StutterOnAStandingClock,
    ::testing::Values (StandingClockCase { "InARepeat", 2500, 80, 0.99 },
                       StandingClockCase { "InTheCapture", 500, 80, 0.99 },
                       StandingClockCase { "JustBeforeALine", 2990, 100, 0.99 },
                       StandingClockCase { "OnALine", 3000, 100, 1.01 },
                       StandingClockCase { "LongerThanTheSlice", 1500, 1200, 1.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (StutterFixture, ADivisionChangeRestartsTheCapture)
{
    // Halfway through the first repeat the division goes from 1/16 to 1/32 (500 samples): on the
    // head's own clock the new slice is captured at once and repeated twice.
    params.phaseSource = headTrigger;
    trigger();

    std::vector<std::array<float, 2>> actual;
    for (int n = 0; n < 3400; ++n)
    {
        params.division = n < 1500 ? sixteenth : sixteenth + 1;
        actual.push_back (step (n, n / samplesPerBeat));
    }

    expectOutput (actual, expectedOutput ({ { 0, 1000, own, 1.0f, true }, { 1000, 1500, 0, 0.5f, true },
                                            { 1500, 2000, own, 1.0f, true }, { 2000, 2500, 1500, 0.5f, true },
                                            { 2500, 3000, 1500, 0.25f, true }, { 3000, 3400, own, 1.0f, true } },
                                          3400));
}

TEST_F (StutterFixture, AJumpOfTheTransportClockRestartsAndWaitsForTheNextBoundary)
{
    // Capture from a boundary at 0; at sample 1500 (0.375 quarter notes) the song position is moved
    // on by one quarter note to 1.375, so the next boundary, 1.5, is 500 samples later.
    std::vector<std::array<float, 2>> actual;
    for (int n = 0; n < 5400; ++n)
        actual.push_back (step (n, n / samplesPerBeat + (n >= 1500 ? 1.0 : 0.0)));

    expectOutput (actual, expectedOutput ({ { 0, 1000, own, 1.0f, true }, { 1000, 1500, 0, 0.5f, true },
                                            { 1500, 2000, own, 1.0f, true }, { 2000, 3000, own, 1.0f, false },
                                            { 3000, 4000, 2000, 0.5f, true }, { 4000, 5000, 2000, 0.25f, true },
                                            { 5000, 5400, own, 1.0f, true } },
                                          5400));
}

TEST_F (StutterFixture, ATriggerDuringTheRepeatsStartsANewCapture)
{
    params.phaseSource = headTrigger;
    trigger();

    std::vector<std::array<float, 2>> actual;
    for (int n = 0; n < 3000; ++n)
    {
        if (n == 1200)
            trigger();
        actual.push_back (step (n, (n < 1200 ? n : n - 1200) / samplesPerBeat));
    }

    expectOutput (actual, expectedOutput ({ { 0, 1000, own, 1.0f, true }, { 1000, 1200, 0, 0.5f, true },
                                            { 1200, 2200, own, 1.0f, true }, { 2200, 3000, 1200, 0.5f, true } },
                                          3000));
}

//==============================================================================
TEST_F (StutterFixture, TheSliceIsHeldWithoutTheLevelItWasCapturedAt)
{
    // Captured at level 0.4, played at level 1: the repeats are 2.5 times the captured output
    // (times the repeat gain, 0.5 for decay 0.5). Captured at level 0, the slice stays silent
    // when the level rises afterwards.
    struct Case
    {
        float captureLevel, playLevel, expectedRatio;
    };

    for (const auto& tc : { Case { 0.4f, 1.0f, 2.5f * 0.5f }, Case { 0.8f, 0.8f, 0.5f }, Case { 0.0f, 1.0f, 0.0f },
                            Case { 1e-9f, 1.0f, 0.0f } })
    {
        bank.reset();
        params.phaseSource = headTrigger;
        trigger();

        for (int n = 0; n < slice; ++n)
            step (n, n / samplesPerBeat, secondsPerBeat, tc.captureLevel);

        for (int n = slice; n < 2 * slice; ++n)
        {
            const auto out = step (n, n / samplesPerBeat, secondsPerBeat, tc.playLevel);
            if (n >= slice + declickSamples)
            {
                ASSERT_NEAR (out[0], headOutput (n - slice)[0] * tc.expectedRatio, 1e-6f)
                    << "capture level " << tc.captureLevel << " sample " << n;
            }
        }
    }
}

TEST_F (StutterFixture, TheReleaseFadeScalesTheRepeats)
{
    params.phaseSource = headTrigger;
    params.decay = 0.0f;
    trigger();

    for (int n = 0; n < slice + declickSamples; ++n)
        step (n, n / samplesPerBeat);

    const int n = slice + declickSamples;
    const auto out = step (n, n / samplesPerBeat, secondsPerBeat, level, true, 0.25f);
    EXPECT_NEAR (out[1], headOutput (n - slice)[1] * 0.25f, 1e-6f);
}

//==============================================================================
TEST_F (StutterFixture, ReleaseStopsTheStutterUntilTheNextTrigger)
{
    params.phaseSource = headTrigger;
    trigger();

    int n = 0;
    for (; n < 1500; ++n)
        step (n, n / samplesPerBeat);
    ASSERT_TRUE (bank.isEngaged (0));

    bank.release (0);
    EXPECT_FALSE (bank.isEngaged (0));

    // The repeat fades out over the declick, then the head's own output passes, however long.
    const auto lastRepeat = bank.states[0].lastOutput[0];
    for (int k = 0; k < 2000; ++k, ++n)
    {
        const auto out = step (n, n / samplesPerBeat);
        const float t = k < declickSamples ? (float) (declickSamples - k) / declickSamples : 0.0f;
        ASSERT_NEAR (out[0], headOutput (n)[0] * (1.0f - t) + lastRepeat * t, 1e-6f) << k;
    }
    EXPECT_FALSE (bank.isEngaged (0));

    // The next trigger engages it again.
    trigger();
    step (n, n / samplesPerBeat);
    EXPECT_TRUE (bank.isEngaged (0));
}

TEST_F (StutterFixture, LeavingStutterModeOrFallingSilentDisengages)
{
    params.phaseSource = headTrigger;

    for (const bool leaveMode : { true, false })
    {
        bank.reset();
        trigger();

        int n = 0;
        for (; n < 1200; ++n)
            step (n, n / samplesPerBeat);
        ASSERT_TRUE (bank.isEngaged (0));

        // Either the mode goes off while the head still plays, or the head stops being live in stutter mode.
        params.rhythmMode = leaveMode ? 0 : 3;
        for (int k = 0; k < 100; ++k, ++n)
        {
            const auto out = step (n, n / samplesPerBeat, secondsPerBeat, level, leaveMode);
            if (k >= declickSamples)
            {
                ASSERT_EQ (out[0], headOutput (n)[0]) << "leave mode " << leaveMode << " sample " << k;
            }
        }

        EXPECT_FALSE (bank.isEngaged (0));
        params.rhythmMode = 3;
    }
}

TEST_F (StutterFixture, ASilentDisengagedHeadStaysDisengaged)
{
    params.phaseSource = transport;

    for (int n = 0; n < 3000; ++n)
    {
        const auto out = bank.process (0, { 0.0f, 0.0f }, params, n / samplesPerBeat, 1.0 / samplesPerBeat,
                                       secondsPerBeat, false, level, 1.0f);
        ASSERT_EQ (out[0], 0.0f);
        ASSERT_EQ (out[1], 0.0f);
    }

    EXPECT_FALSE (bank.isEngaged (0));
    EXPECT_EQ (bank.states[0].engagedMode, 0);
}

//==============================================================================
TEST_F (StutterFixture, SettingsThatAreNotNumbersNeitherCrashNorPoisonTheOutput)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        double phase, beatSeconds;
        float decay, headLevel;
        int division, repeats;
    };

    for (const auto& tc : { Case { nan, secondsPerBeat, 0.5f, level, sixteenth, twoRepeats },
                            Case { 0.0, nan, 0.5f, level, sixteenth, twoRepeats },
                            Case { 0.0, inf, 0.5f, level, sixteenth, twoRepeats },
                            Case { 0.0, -1.0, 0.5f, level, sixteenth, twoRepeats },
                            Case { 0.0, secondsPerBeat, std::numeric_limits<float>::quiet_NaN(), level, sixteenth,
                                   twoRepeats },
                            Case { 0.0, secondsPerBeat, 0.5f, std::numeric_limits<float>::quiet_NaN(), sixteenth,
                                   twoRepeats },
                            Case { 0.0, secondsPerBeat, 0.5f, level, -7, 99 },
                            Case { 0.0, secondsPerBeat, 0.5f, level, 1 << 30, -(1 << 30) } })
    {
        bank.reset();
        params.phaseSource = headTrigger;
        params.decay = tc.decay;
        params.division = tc.division;
        params.repeats = tc.repeats;
        trigger();

        // Only the level itself may carry a NaN into what is played back; everything else stays finite.
        for (int n = 0; n < 3 * slice; ++n)
        {
            const auto out = step (n, std::isnan (tc.phase) ? tc.phase : n / samplesPerBeat, tc.beatSeconds, tc.headLevel);
            if (! std::isnan (tc.headLevel))
            {
                ASSERT_TRUE (std::isfinite (out[0]) && std::isfinite (out[1])) << n;
            }
        }
    }
}

TEST_F (StutterFixture, AnUnpreparedBankPassesTheHeadThrough)
{
    StutterBank unprepared;
    unprepared.states[0].triggered = true;

    for (int n = 0; n < 100; ++n)
    {
        const auto out = unprepared.process (0, headOutput (n), params, n / samplesPerBeat, 1.0 / samplesPerBeat,
                                              secondsPerBeat, true, level, 1.0f);
        ASSERT_EQ (out[0], headOutput (n)[0]);
    }

    EXPECT_EQ (bank.process (6, { 0.5f, 0.5f }, params, 0.0, 0.0, secondsPerBeat, true, level, 1.0f)[0], 0.5f);
    EXPECT_EQ (bank.process (-1, { 0.5f, 0.5f }, params, 0.0, 0.0, secondsPerBeat, true, level, 1.0f)[0], 0.5f);
}

//==============================================================================
struct DeclickCase
{
    double sampleRate;
    int samples; // max(1, round(0.003 x rate)), halves away from zero

    friend void PrintTo (const DeclickCase& c, std::ostream* os) { *os << c.sampleRate << " Hz"; }
};

class StutterDeclick : public StutterFixture, public ::testing::WithParamInterface<DeclickCase> {};

TEST_P (StutterDeclick, ReleaseFadesTheLastOutputOverThreeMilliseconds)
{
    const auto tc = GetParam();
    prepare (tc.sampleRate);
    params.phaseSource = headTrigger;
    trigger();

    // Capturing a constant 1 passes it through; after the release the input is silent, so what is
    // heard is the held 1 fading out: D samples from 1 down to 1/D, then exact silence.
    for (int n = 0; n < 2 * tc.samples + 10; ++n)
        bank.process (0, { 1.0f, 1.0f }, params, 0.0, 0.0, secondsPerBeat, true, 1.0f, 1.0f);

    bank.release (0);

    for (int k = 0; k < tc.samples + 5; ++k)
    {
        const auto out = bank.process (0, { 0.0f, 0.0f }, params, 0.0, 0.0, secondsPerBeat, true, 1.0f, 1.0f);
        const float expected = k < tc.samples ? (float) (tc.samples - k) / (float) tc.samples : 0.0f;
        ASSERT_FLOAT_EQ (out[0], expected) << "sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Stutter, StutterDeclick,
                          ::testing::Values (DeclickCase { 8000.0, 24 },
                                             DeclickCase { 9500.0, 29 },  // 28.5 rounds away from zero
                                             DeclickCase { 44100.0, 132 }, // 132.3
                                             DeclickCase { 48000.0, 144 },
                                             DeclickCase { 96000.0, 288 },
                                             DeclickCase { 100.0, 1 }));  // 0.3 rounds to 0: at least 1
//==============================================================================
// Through the processor, head 1 stutters 1/16 slices on the transport clock with every step of a
// 16-step bar on. A step triggers on the first whole sample at or after its sixteenth, k x s, so where
// a sixteenth is not a whole number of samples the trigger comes up to one sample after the boundary;
// the stutter must still capture from the trigger sample, not wait a whole division.
struct StepCaptureCase
{
    double sampleRate;
    double bpm;
    double sixteenth; // samples per sixteenth: rate x 60 / bpm / 4

    friend void PrintTo (const StepCaptureCase& c, std::ostream* os) { *os << c.sampleRate << " Hz, " << c.bpm << " bpm"; }
};

class StutterOnSteps : public ProcessorFixture, public ::testing::WithParamInterface<StepCaptureCase> {};

TEST_P (StutterOnSteps, EveryStepCapturesFromItsOwnTriggerSample)
{
    using marrowfen::params::headParamId;
    using marrowfen::params::stepParamId;

    const auto tc = GetParam();
    for (int step = 0; step < 16; ++step)
        setParameter (stepParamId (0, step), 1.0f);
    setParameter (headParamId (0, "rhythmMode"), 1.0f);     // "Stutter"
    setParameter (headParamId (0, "rhythmDivision"), 2.0f); // "1/16"
    setParameter (headParamId (0, "rhythmPhase"), 0.0f);    // "Transport"
    playHeadAt (tc.bpm);
    prepare (tc.sampleRate, 8192);

    const auto& stutter = processor.getActiveFieldEngine().stutterBank.states[0];
    int rendered = 0;

    for (int step = 0; step < 16; ++step)
    {
        // Each block ends with the step's trigger sample.
        const int trigger = (int) std::ceil (step * tc.sixteenth);
        render (juce::AudioBuffer<float> (2, trigger + 1 - rendered), trigger + 1 - rendered);
        rendered = trigger + 1;

        EXPECT_EQ (stutter.stage, 1) << "step " << step + 1 << " at sample " << trigger << " captures";
        EXPECT_EQ (stutter.captureIndex, 1) << "step " << step + 1 << " captured from sample " << trigger;
    }
}

INSTANTIATE_TEST_SUITE_P (Stutter, StutterOnSteps,
                          ::testing::Values (StepCaptureCase { 44100.0, 120.0, 5512.5 },          // every other step half a sample late
                                             StepCaptureCase { 48000.0, 110.0, 72000.0 / 11.0 }, // 6545.45...
                                             StepCaptureCase { 48000.0, 120.0, 6000.0 }));       // every step on a whole sample

//==============================================================================
// Through the processor at 240 bpm (a bar is 48,000 samples, a 1/16 slice 3,000, the field 4 s): head
// 1, its step 1 on, reads a quarter-note window (12,000 samples) at 1.0 s in the field, where the input
// recorded a noise burst during bar 2 (song samples 48,000 to 60,000). The bar 3 trigger (sample
// 96,000) plays the burst; with "Head Trigger" the stutter captures its first 1/16 at once and repeats it
// twice, at 0.5 and 0.25 for decay 0.5, before the rest of the window plays through.
TEST_F (ProcessorFixture, ASequencedHeadStuttersTheRecordedBurst)
{
    using marrowfen::params::headParamId;
    using marrowfen::params::stepParamId;

    for (int head = 0; head < 6; ++head)
        for (int step = 0; step < 16; ++step)
            setParameter (stepParamId (head, step), 0.0f);

    setParameter (stepParamId (0, 0), 1.0f);
    setParameter (headParamId (0, "time"), 4.5f);    // (1 - 4.5 / 6) x 4 s = 1.0 s
    setParameter (headParamId (0, "sizeLock"), 6.0f); // "1/4": 12,000 samples
    setParameter (headParamId (0, "playMode"), 0.0f);
    setParameter (headParamId (0, "modeAmount"), 0.0f);
    setParameter (headParamId (0, "level"), 1.0f);
    setParameter (headParamId (0, "rhythmMode"), 1.0f);
    setParameter (headParamId (0, "rhythmDivision"), 2.0f); // "1/16"
    setParameter (headParamId (0, "rhythmPhase"), 1.0f);    // "Head Trigger"
    setParameter (headParamId (0, "stutterRepeats"), 0.0f); // "2"
    setParameter (headParamId (0, "stutterDecay"), 0.5f);
    setParameter ("mix", 1.0f);
    setParameter ("feedback", 0.0f);
    setParameter ("input", 1.0f);
    playHeadAt (240.0);
    prepare();

    constexpr int bar = 48000;
    constexpr int trigger = 2 * bar;
    constexpr int sliceSamples = 3000;
    constexpr int window = 12000;
    constexpr int declick = 144; // 3 ms
    const int total = trigger + window + 2000;

    auto input = noise (total);
    for (int c = 0; c < 2; ++c)
    {
        input.clear (c, 0, bar);
        input.clear (c, bar + window, total - bar - window);
    }

    const auto output = render (input, 512);

    // At mix 1 the output is 0.87 tanh(1.15 x heads): undo it to compare the heads bus.
    auto heads = [&output] (int c, int i) { return std::atanh (output.getSample (c, i) / 0.87f) / 1.15f; };

    for (int c = 0; c < 2; ++c)
    {
        double energy = 0.0;

        for (int k = 0; k < sliceSamples; ++k)
        {
            const float captured = heads (c, trigger + k);
            energy += captured * captured;

            if (k < declick)
                continue;

            ASSERT_NEAR (heads (c, trigger + sliceSamples + k), 0.5f * captured, 1e-4f)
                << "repeat 1, channel " << c << ", " << k;
            ASSERT_NEAR (heads (c, trigger + 2 * sliceSamples + k), 0.25f * captured, 1e-4f)
                << "repeat 2, channel " << c << ", " << k;
        }

        // The slice carries the burst; after the repeats the window's last quarter plays on, then ends.
        EXPECT_GT (std::sqrt (energy / sliceSamples), 0.05) << "channel " << c;

        double after = 0.0, difference = 0.0;
        for (int k = declick; k < sliceSamples; ++k)
        {
            const float rest = heads (c, trigger + 3 * sliceSamples + k);
            after += rest * rest;
            difference += std::abs (rest - heads (c, trigger + k));
        }
        EXPECT_GT (std::sqrt (after / sliceSamples), 0.05) << "channel " << c;
        EXPECT_GT (difference / sliceSamples, 0.01) << "channel " << c;

        for (int i = trigger + window + declick; i < total; ++i)
            ASSERT_EQ (output.getSample (c, i), 0.0f) << "channel " << c << ", sample " << i;
    }
}
} // namespace
