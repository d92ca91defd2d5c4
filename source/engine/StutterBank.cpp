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

// A clock that lands this many divisions short of a line counts as on it, so that a rounding error
// does not make it miss the line.
constexpr double lineTolerance = 1e-9;

// The division count of a clock value.
double sliceNumberAt (double phase, double perQuarter) noexcept
{
    return std::floor (phase * perQuarter + lineTolerance);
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
void StutterBank::restart (StutterState& s, const StutterParams& params, double phase, double phaseStep, int division,
                           int bufferLength) noexcept
{
    startDeclick (s);
    s.engagedMode = 3;
    s.stage = 0;
    s.captureIndex = s.playIndex = s.repeatsDone = 0;
    s.division = division;
    s.phaseStep = phaseStep;
    s.repeatTarget = repeatTargets[std::clamp (params.repeats, 0, 3)];
    s.decay = std::isnan (params.decay) ? 0.0f : std::clamp (params.decay, 0.0f, 1.0f);
    s.gain = 1.0f;
    const double perQuarter = divisionsPerQuarter[division];
    s.sliceNumber = sliceNumberAt (phase, perQuarter);
    s.triggered = false;

    // Capture at once after a head trigger, or when the restart falls on a boundary. A step lands
    // on the first whole sample at or after its boundary, so a restart less than one sample after
    // a boundary counts as on it; else a division that is not a whole number of samples would make
    // every such step wait a whole division.
    const double x = phase * perQuarter;
    const double oneSample = timing.samplesPerBeat > 0.0 ? perQuarter / timing.samplesPerBeat : 0.0; // in divisions
    if (params.phaseSource == 1 || std::abs (x - std::round (x)) <= 1e-8 || x - std::floor (x) < oneSample)
        beginCapture (s, params.phaseSource, x, bufferLength);
}

void StutterBank::beginCapture (StutterState& s, int phaseSource, double x, int bufferLength) noexcept
{
    // The slice reaches to the next line: a division on from the trigger on the head's own clock,
    // else from the line the capture starts on, which lies at most a sample back. The buffer's last
    // sample stays free for the silence that a rest reads.
    s.stage = 1;
    s.captureIndex = 0;
    s.line = std::isfinite (x) ? (phaseSource == 1 ? x : std::round (x)) + 1.0 : 0.0;
    s.sliceLength = std::max (std::min (8, bufferLength - 1), lengthToLine (s, 0, x, bufferLength - 1));
}

void StutterBank::beginRepeat (StutterState& s, double x, int bufferLength) noexcept
{
    // A repeat begins within a sample of a line (or, on a clock that stands, where the last one
    // began): it ends on the next.
    const double next = s.line + std::round (x - s.line) + 1.0;
    if (std::isfinite (next))
        s.line = next;

    s.repeatLength = lengthToLine (s, 0, x, bufferLength);
    setPlayEnd (s);
}

int StutterBank::lengthToLine (const StutterState& s, int done, double x, int limit) const noexcept
{
    // The clock is taken to run on at its step of this sample; a change of the step takes the
    // length anew. The first sample at or after the line begins the next stretch, as the first at
    // or after a boundary begins a capture.
    const double stepInDivisions = s.phaseStep * divisionsPerQuarter[s.division];
    const double samples = stepInDivisions > 0.0 ? (s.line - lineTolerance - x) / stepInDivisions : 0.0;
    double length;

    if (stepInDivisions > 0.0 && std::isfinite (samples))
    {
        length = done + std::max (1.0, std::ceil (samples));
    }
    else if (s.waiting)
    {
        // A clock that waits reaches no line before it moves again: the stretch lasts this sample
        // and the next at least, and is reckoned anew at each sample until then.
        length = done + 2.0;
    }
    else
    {
        // A clock that stands (a stopped song) reaches no line: the stretch lasts the tempo's slice.
        const int slice = timing.sliceFinite[s.division] ? timing.sliceLengths[s.division] : s.sliceLength;
        length = std::max (done + 1, slice);
    }

    return (int) std::min (length, (double) limit);
}

std::array<float, 2> StutterBank::process (int head, const std::array<float, 2>& input, const StutterParams& params,
                                           double phase, double phaseStep, double secondsPerBeat, bool live,
                                           float level, float releaseFade)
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

    // A move of more than two and a half samples' worth is a relocation of the clock, not its run.
    const double moved = phase - s.lastPhase;
    const bool jump = s.hasLastPhase && std::abs (moved) > timing.jumpLimit;
    s.lastPhase = phase;
    s.hasLastPhase = true;

    // Restarts, captures, the waits for a boundary, the starts of repeats and rests and their fades,
    // and a clock whose speed changed go the long way; the run of a repeat and a finished stutter
    // are done here.
    if (s.stage < 2 || s.repeatStart || s.declickRemaining > 0 || s.engagedMode != 3 || s.triggered
        || division != s.division || phaseStep != s.phaseStep || jump || s.waiting)
        return processEngaged (head, input, params, phase, phaseStep, moved, division, jump, level, releaseFade);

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
                                                                     double phaseStep, double moved, int division,
                                                                     bool jump, float level, float releaseFade) noexcept
{
    auto& s = states[(size_t) head];
    auto& slice = buffers[(size_t) head];
    const int bufferLength = slice.getNumSamples();
    std::array<float, 2> output = input;

    // The first sample at a new tempo still shows the clock's move at the old one, which is more
    // than the new tempo's limit allows where the tempo fell to less than 1 / 2.5 of what it was:
    // no more than two and a half of the clock's last steps is no relocation either.
    jump = jump && std::abs (moved) > 2.5 * s.phaseStep;

    // A step that is not a positive number is a clock that stands.
    const double step = std::isfinite (phaseStep) && phaseStep > 0.0 ? phaseStep : 0.0;

    if (s.engagedMode != 3 || s.triggered || division != s.division || jump)
        restart (s, params, phase, step, division, bufferLength);

    // A clock that stands after it ran, or goes on standing, waits: the song stands while the host's
    // catches up with it after a tempo change. A stopped song stops the heads, and their stutters
    // with them, so a clock that stands from a restart on is a stopped song's.
    const bool waits = step == 0.0 && (s.phaseStep > 0.0 || s.waiting);
    s.waiting = waits;

    // The clock's speed changed (the tempo, or the song steered towards the host's), or it waits: the
    // capture or the repeat under way still ends on its line.
    const bool retimed = step != s.phaseStep || waits;
    s.phaseStep = step;
    const double perQuarter = divisionsPerQuarter[division];
    const double x = phase * perQuarter;

    switch (s.stage)
    {
        case 0:
            if (sliceNumberAt (phase, perQuarter) != s.sliceNumber)
            {
                beginCapture (s, params.phaseSource, x, bufferLength);
                capture (s, slice, input, level);
            }
            break;

        case 1:
            if (retimed)
                s.sliceLength = std::max (s.captureIndex + 1, lengthToLine (s, s.captureIndex, x, bufferLength - 1));

            capture (s, slice, input, level);
            break;

        case 2:
        {
            if (s.repeatStart)
            {
                startDeclick (s);
                s.repeatStart = false;
            }

            if (s.playIndex == 0)
            {
                beginRepeat (s, x, bufferLength);
            }
            else if (retimed)
            {
                s.repeatLength = lengthToLine (s, s.playIndex, x, bufferLength);
                setPlayEnd (s);
            }

            // The first repeat's fade-in comes this way anyway: meanwhile the head's output that
            // follows the slice is held on after it, so that a line a little beyond the slice's
            // end (a division that is no whole number of samples, a tempo that fell a little) finds
            // the slice going on rather than a rest.
            const bool heldOn = s.repeatsDone == 1 && s.captureIndex == s.sliceLength + s.playIndex;
            if (heldOn && s.captureIndex < bufferLength - 1)
            {
                hold (s, slice, input, level);
                setPlayEnd (s);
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

void StutterBank::hold (StutterState& s, juce::AudioBuffer<float>& slice, const std::array<float, 2>& input,
                        float level) noexcept
{
    // The slice is held without the head's level so that playback follows the level as it is then.
    // A level that is not a number stores silence, like a level at 0. The sample after the slice
    // is silence: a repeat that outlasts the slice reads it until its line.
    const bool audible = level > 1e-8f;
    const int index = std::clamp (s.captureIndex, 0, slice.getNumSamples() - 2);

    for (int c = 0; c < 2; ++c)
    {
        auto* samples = slice.getWritePointer (c);
        samples[index] = audible ? input[(size_t) c] / level : 0.0f;
        samples[index + 1] = 0.0f;
    }

    ++s.captureIndex;
}

void StutterBank::capture (StutterState& s, juce::AudioBuffer<float>& slice, const std::array<float, 2>& input,
                           float level) noexcept
{
    hold (s, slice, input, level);

    if (s.captureIndex >= s.sliceLength)
    {
        s.gain = 1.0f - s.decay;
        s.stage = 2;
        s.playIndex = 0;
        s.repeatsDone = 1;
        s.repeatStart = true;
    }
}

void StutterBank::setPlayEnd (StutterState& s) noexcept
{
    // Within the held slice the repeat stops at the slice's end where its line lies beyond.
    s.playEnd = s.playIndex < s.captureIndex ? std::min (s.repeatLength, s.captureIndex) : s.repeatLength;
}

std::array<float, 2> StutterBank::playRepeat (StutterState& s, const juce::AudioBuffer<float>& slice, float level,
                                              float releaseFade) noexcept
{
    // Past the held slice (a rest) the index stays on the silent sample after it.
    const int index = std::clamp (s.playIndex, 0, s.captureIndex);
    const float gain = s.gain;

    std::array<float, 2> output {};
    for (int c = 0; c < 2; ++c)
        output[(size_t) c] = level * slice.getReadPointer (c)[index] * gain * releaseFade;

    if (++s.playIndex >= s.playEnd)
        endRepeat (s);

    return output;
}

MARROWFEN_NOINLINE void StutterBank::endRepeat (StutterState& s) noexcept
{
    // The slice ran out before the line (the tempo fell since it was captured): the repeat rests in
    // silence, faded into, until the line.
    if (s.playIndex < s.repeatLength)
    {
        s.playEnd = s.repeatLength;
        s.repeatStart = true;
        return;
    }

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
