#include "engine/StutterBank.h"

#include "engine/OutOfLine.h"
#include "engine/SafeConvert.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The rarer paths stay out of process (MARROWFEN_NOINLINE), so that its common ones need few registers.

namespace
{
constexpr double divisionQuarters[5] { 1.0, 0.5, 0.25, 0.125, 0.0625 }; // 1/4 .. 1/64 note
// Their reciprocals are powers of two as well, so multiplying by one gives what dividing by the other gives.
constexpr double divisionsPerQuarter[5] { 1.0, 2.0, 4.0, 8.0, 16.0 };
constexpr int repeatTargets[4] { 2, 4, 8, INT_MAX };                      // "2", "4", "8", "Hold"

// The division count of a clock value; the small offset keeps a clock that lands a rounding error
// short of a boundary from missing it.
double sliceNumberAt (double phase, double perQuarter) noexcept
{
    return std::floor (phase * perQuarter + 1e-9);
}
} // namespace

int StutterBank::declickLength() const noexcept
{
    return std::max (1, marrowfen::roundHalfAwayToInt (0.003 * sampleRate, 1));
}

void StutterBank::makeTiming (double secondsPerBeat) noexcept
{
    timing.secondsPerBeat = secondsPerBeat;
    timing.sampleRate = sampleRate;
    timing.samplesPerBeat = secondsPerBeat * sampleRate;
    timing.jumpLimit = 2.5 / timing.samplesPerBeat;

    for (int d = 0; d < 5; ++d)
    {
        const double length = timing.samplesPerBeat * divisionQuarters[d];
        timing.sliceFinite[d] = std::isfinite (length);
        timing.sliceLengths[d] = timing.sliceFinite[d] ? marrowfen::roundHalfAwayToInt (length) : 0;
    }
}

void StutterBank::startDeclick (StutterState& state) const noexcept
{
    state.heldOutput[0] = state.lastOutput[0];
    state.heldOutput[1] = state.lastOutput[1];
    state.declickRemaining = declickLength();
}

std::array<float, 2> StutterBank::declick (StutterState& state, const std::array<float, 2>& input) const noexcept
{
    auto output = input;

    if (state.declickRemaining > 0)
    {
        // The first declicked sample is wholly the held value, the last one 1 / declickLength() of it.
        const float t = (float) state.declickRemaining / (float) declickLength();
        state.declickRemaining -= 1;

        for (int c = 0; c < 2; ++c)
            output[(size_t) c] = input[(size_t) c] * (1.0f - t) + state.heldOutput[c] * t;
    }

    state.lastOutput[0] = output[0];
    state.lastOutput[1] = output[1];
    return output;
}

//==============================================================================
void StutterBank::restart (StutterState& s, const StutterParams& params, double phase, double perQuarter,
                           int length) noexcept
{
    startDeclick (s);
    s.engagedMode = 3;
    s.stage = 0;
    s.captureIndex = s.playIndex = s.repeatsDone = 0;
    s.sliceLength = length;
    s.repeatTarget = repeatTargets[std::clamp (params.repeats, 0, 3)];
    s.decay = std::isnan (params.decay) ? 0.0f : std::clamp (params.decay, 0.0f, 1.0f);
    s.gain = 1.0f;
    s.sliceNumber = sliceNumberAt (phase, perQuarter);
    s.triggered = false;

    // Capture at once after a head trigger, or when the restart falls on a boundary. A step lands
    // on the first whole sample at or after its boundary, so a restart less than one sample after
    // a boundary counts as on it; else a division that is not a whole number of samples would make
    // every such step wait a whole division.
    const double x = phase * perQuarter;
    const double oneSample = timing.samplesPerBeat > 0.0 ? perQuarter / timing.samplesPerBeat : 0.0; // in divisions
    if (params.phaseSource == 1 || std::abs (x - std::round (x)) <= 1e-8 || x - std::floor (x) < oneSample)
        s.stage = 1;
}

std::array<float, 2> StutterBank::process (int head, const std::array<float, 2>& input, const StutterParams& params,
                                           double phase, double secondsPerBeat, bool live, float level,
                                           float releaseFade)
{
    if (head < 0 || head >= numHeads)
        return input;

    auto& s = states[(size_t) head];
    const auto& slice = buffers[(size_t) head];

    if (params.rhythmMode != 3)
        s.released = false;

    // Unprepared slice buffers (or a mono one) cannot hold a slice: the head passes through.
    if (params.rhythmMode != 3 || s.released || ! live || slice.getNumSamples() < 8 || slice.getNumChannels() < 2)
    {
        if (s.engagedMode == 3 || s.declickRemaining > 0)
            return disengage (s, input);

        s.lastOutput[0] = input[0];
        s.lastOutput[1] = input[1];
        return input;
    }

    const int division = std::clamp (params.division, 0, 4);
    updateTiming (secondsPerBeat);

    // A slice length that is not a number keeps the current one rather than restarting every sample.
    const int length = std::clamp (timing.sliceFinite[division] ? timing.sliceLengths[division] : s.sliceLength,
                                   8, slice.getNumSamples());

    // A move of more than two and a half samples' worth is a relocation of the clock, not its run.
    const bool jump = s.hasLastPhase && std::abs (phase - s.lastPhase) > timing.jumpLimit;
    s.lastPhase = phase;
    s.hasLastPhase = true;

    // Restarts, captures, the waits for a boundary and the starts of repeats and their fades go the
    // long way; the run of a repeat and a finished stutter are done here.
    if (s.stage < 2 || s.repeatStart || s.declickRemaining > 0 || s.engagedMode != 3 || s.triggered
        || length != s.sliceLength || jump)
        return processEngaged (head, input, params, phase, divisionsPerQuarter[division], length, jump, level,
                               releaseFade);

    std::array<float, 2> output = input;

    if (s.stage == 2)
        output = playRepeat (s, slice, level, releaseFade);

    s.lastOutput[0] = output[0];
    s.lastOutput[1] = output[1];
    return output;
}

MARROWFEN_NOINLINE std::array<float, 2> StutterBank::disengage (StutterState& s, const std::array<float, 2>& input) noexcept
{
    if (s.engagedMode == 3)
    {
        startDeclick (s);
        s.stage = 3;
        s.engagedMode = 0;
    }

    return declick (s, input);
}

MARROWFEN_NOINLINE std::array<float, 2> StutterBank::processEngaged (int head, const std::array<float, 2>& input,
                                                                     const StutterParams& params, double phase,
                                                                     double perQuarter, int length, bool jump, float level,
                                                                     float releaseFade) noexcept
{
    auto& s = states[(size_t) head];
    auto& slice = buffers[(size_t) head];
    std::array<float, 2> output = input;

    if (s.engagedMode != 3 || s.triggered || length != s.sliceLength || jump)
        restart (s, params, phase, perQuarter, length);

    switch (s.stage)
    {
        case 0:
            if (sliceNumberAt (phase, perQuarter) != s.sliceNumber)
            {
                s.stage = 1;
                s.captureIndex = 0;
                capture (s, slice, input, level);
            }
            break;

        case 1:
            capture (s, slice, input, level);
            break;

        case 2:
        {
            if (s.repeatStart)
            {
                startDeclick (s);
                s.repeatStart = false;
            }

            output = playRepeat (s, slice, level, releaseFade);
            break;
        }

        case 3:
            if (s.repeatStart)
            {
                startDeclick (s);
                s.repeatStart = false;
            }
            break;

        default:
            break;
    }

    return declick (s, output);
}

void StutterBank::capture (StutterState& s, juce::AudioBuffer<float>& slice, const std::array<float, 2>& input,
                           float level) noexcept
{
    // The slice is held without the head's level so that playback follows the level as it is then.
    // A level that is not a number stores silence, like a level at 0.
    const bool audible = level > 1e-8f;
    const int index = std::clamp (s.captureIndex, 0, slice.getNumSamples() - 1);

    for (int c = 0; c < 2; ++c)
        slice.getWritePointer (c)[index] = audible ? input[(size_t) c] / level : 0.0f;

    if (++s.captureIndex >= s.sliceLength)
    {
        s.gain = 1.0f - s.decay;
        s.stage = 2;
        s.playIndex = 0;
        s.repeatsDone = 1;
        s.repeatStart = true;
    }
}

std::array<float, 2> StutterBank::playRepeat (StutterState& s, const juce::AudioBuffer<float>& slice, float level,
                                              float releaseFade) noexcept
{
    const int index = std::clamp (s.playIndex, 0, slice.getNumSamples() - 1);
    const float gain = s.gain;

    std::array<float, 2> output {};
    for (int c = 0; c < 2; ++c)
        output[(size_t) c] = level * slice.getReadPointer (c)[index] * gain * releaseFade;

    if (++s.playIndex >= s.sliceLength)
        endRepeat (s);

    return output;
}

MARROWFEN_NOINLINE void StutterBank::endRepeat (StutterState& s) noexcept
{
    s.playIndex = 0;

    if (s.repeatsDone >= s.repeatTarget)
    {
        s.stage = 3;
    }
    else
    {
        if (s.repeatsDone < INT_MAX)
            s.repeatsDone += 1;
        s.gain = (1.0f - s.decay) * s.gain;
    }

    s.repeatStart = true;
}

void StutterBank::release (int head)
{
    if (head < 0 || head >= numHeads)
        return;

    auto& state = states[(size_t) head];

    if (state.engagedMode == 3)
    {
        startDeclick (state);
        state.stage = 3;
        state.engagedMode = 0;
        state.released = true;
        state.repeatStart = false;
    }
}

void StutterBank::reset()
{
    states.fill (StutterState {});
}

bool StutterBank::isEngaged (int head) const noexcept
{
    if (head < 0 || head >= numHeads)
        return false;

    const auto& state = states[(size_t) head];
    return state.engagedMode == 3 && state.stage != 3 && ! state.released;
}
