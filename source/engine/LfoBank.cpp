#include "engine/LfoBank.h"

#include "engine/LfoWaveform.h"
#include "engine/OutOfLine.h"
#include "params/DivisionTable.h"

#include <algorithm>
#include <cmath>

#if defined (_MSC_VER)
 #include <intrin.h>
#endif

namespace
{
// Synced cycle lengths in quarter notes for divisions 3..17; 0..2 are bars.
constexpr double noteCycleQuarters[] {
    4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625,        // 1/1 .. 1/64
    6.0, 3.0, 1.5, 0.75,                            // 1/1 D .. 1/8 D
    8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0      // 1/1 T .. 1/8 T
};

constexpr float silence = 1.0e-8f; // a smoothed or summed value this small counts as no modulation

// The depth as the LFO applies it; a depth that is not a number makes no modulation.
float clampDepth (float depth) noexcept
{
    return std::isnan (depth) ? 0.0f : std::clamp (depth, -1.0f, 1.0f);
}

int lowestSetBit (std::uint32_t mask) noexcept
{
   #if defined (_MSC_VER)
    unsigned long index = 0;
    _BitScanForward (&index, mask);
    return (int) index;
   #else
    return __builtin_ctz (mask);
   #endif
}

bool inRange (int destination) noexcept
{
    return destination >= 1 && destination <= LfoDestination::count;
}

// Nearest integer with ties to even; the values rounded here are LFO values in -1..1 times a small
// factor, so only something that is not a number needs a guard.
int roundToEven (float value) noexcept
{
    if (std::isnan (value))
        return 0;

    // Adding and taking away 1.5 x 2^23 rounds a float this small to a whole number, ties to even,
    // as nearbyint does in the default rounding mode, without a library call.
    constexpr float shifter = 12582912.0f;
    const float shifted = std::clamp (value, -64.0f, 64.0f) + shifter;
    return (int) (shifted - shifter);
}
} // namespace

//==============================================================================
double LfoBank::cycleQuarters (int division) const noexcept
{
    division = std::clamp (division, 0, 17);
    if (division < 3)
        return (double) (8 >> division) * quartersPerBar;
    return noteCycleQuarters[division - 3];
}

void LfoBank::update (int head, const LfoSettings& settings) noexcept
{
    prepareRun (head, settings);
    updatePrepared (head);
}

void LfoBank::prepareRun (int head, const LfoSettings& settings) noexcept
{
    auto& state = states[(size_t) head];
    auto& plan = state.plan;
    const int destination = settings.destination;

    // A destination beyond the list would address a bit and an entry the state does not have: it
    // counts as no destination.
    plan.runs = inRange (destination) && std::abs (settings.depth) > 1.0e-6f;
    plan.driven = plan.runs ? destination - 1 : -1;
    plan.drivenBit = plan.runs ? 1U << (destination - 1) : 0U;
    plan.shape = settings.shape;
    plan.depth = clampDepth (settings.depth);
    plan.cycle = cycleQuarters (settings.division);
    plan.followsSong = settings.timing == 1 && settings.retrigger == 2;

    // A transport-retriggered LFO stands still while the transport does. A step that is not finite
    // (no sample rate or tempo yet) leaves the phase where it is.
    const bool moves = plan.runs && (settings.retrigger != 2 || playing);
    if (moves)
    {
        // The step changes only with the timing, the cycle, the rate, the tempo or the sample rate.
        const double cycle = plan.cycle;
        if (settings.timing != state.stepTiming || cycle != state.stepCycle || settings.rate != state.stepRate
            || secondsPerBeat != state.stepSecondsPerBeat || sampleRate != state.stepSampleRate)
        {
            const double cycleSeconds = settings.timing == 1 ? cycle * secondsPerBeat
                                                             : 1.0 / std::clamp ((double) settings.rate, 0.01, 20.0);
            state.step = 1.0 / (cycleSeconds * sampleRate);
            state.stepTiming = settings.timing;
            state.stepCycle = cycle;
            state.stepRate = settings.rate;
            state.stepSecondsPerBeat = secondsPerBeat;
            state.stepSampleRate = sampleRate;
        }
    }

    plan.advances = moves && std::isfinite (state.step);
}

// Out of line: it runs once every 32 samples, and keeping its call out of the per-sample step
// spares that step saving and restoring registers.
MARROWFEN_NOINLINE void LfoBank::evaluate (LfoState& state, int head) noexcept
{
    const auto& plan = state.plan;
    state.countdown = 31;
    state.value = state.active ? lfoWaveform (plan.shape, plan.followsSong ? songQuarters / plan.cycle : state.phase, head)
                                     * plan.depth
                               : 0.0f;
}

void LfoBank::glide (LfoState& state, int head, int index, float target) noexcept
{
    const auto i = (size_t) index;
    const float old = state.modulation[i];
    float next = old + (target - old) * smoothingCoefficient;
    if (std::abs (next) < silence)
        next = 0.0f;

    state.modulation[i] = next;
    if (next != 0.0f)
        state.destinationMask |= 1U << index;
    else
        state.destinationMask &= ~(1U << index);

    if (next != old)
        publishedValue[head][i].store (next, std::memory_order_relaxed);
}

void LfoBank::glideAll (LfoState& state, int head) noexcept
{
    const auto& plan = state.plan;

    // Only destinations with a non-zero value (or the driven one) cost a step, lowest bit first; a
    // destination left behind glides to exactly 0 and drops out.
    for (auto mask = state.destinationMask | plan.drivenBit; mask != 0;)
    {
        const int i = lowestSetBit (mask);
        mask &= mask - 1U;
        glide (state, head, i, plan.runs && i == plan.driven ? state.value : 0.0f);
    }
}

void LfoBank::stepPrepared (LfoState& state, int head) noexcept
{
    const auto& plan = state.plan;

    if (plan.runs && ! state.active)
    {
        state.phase = 0.0;
        state.countdown = 0;
    }

    state.active = plan.runs;

    // The waveform is evaluated on the first sample after a (re)start and then every 32 samples.
    if (state.countdown <= 0)
        evaluate (state, head);
    else
        --state.countdown;

    // Mostly the driven destination is the only one with a value, and it alone glides.
    if (plan.runs && (state.destinationMask & ~plan.drivenBit) == 0)
        glide (state, head, plan.driven, state.value);
    else
        glideAll (state, head);

    if (plan.advances)
        state.phase += state.step;
}

void LfoBank::restart (int head) noexcept
{
    if (head < 0 || head >= numHeads)
        return;

    states[(size_t) head].phase = 0.0;
    states[(size_t) head].countdown = 0;
}

LfoBank::Values LfoBank::valuesAtTrigger (int head, const LfoSettings& settings) const noexcept
{
    if (head < 0 || head >= numHeads)
        return {};

    auto values = states[(size_t) head].modulation;

    // A head-trigger LFO starts its cycle at this very trigger, so it hands over its phase-0 value
    // rather than whatever its smoothing held from the previous cycle.
    if (settings.retrigger == 1 && inRange (settings.destination))
        values[(size_t) settings.destination - 1] = lfoWaveform (settings.shape, 0.0, head) * clampDepth (settings.depth);

    return values;
}

LfoTriggerValues LfoBank::latchAtTrigger (LfoBank* lfo1, LfoBank* lfo2, int head, const HeadParams& params,
                                          bool restartHeadTriggered) noexcept
{
    Values sum {};

    for (auto [bank, settings] : { std::pair { lfo1, &params.lfo1 }, std::pair { lfo2, &params.lfo2 } })
    {
        if (bank == nullptr)
            continue;

        if (restartHeadTriggered && settings->retrigger == 1)
            bank->restart (head);

        const auto values = bank->valuesAtTrigger (head, *settings);
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = std::clamp (sum[i] + values[i], -1.0f, 1.0f);
    }

    const auto at = [&sum] (int destination) { return sum[(size_t) destination - 1]; };

    LfoTriggerValues latched;
    latched.sizeLock = at (LfoDestination::sizeLock);
    latched.playbackAmount = at (LfoDestination::playbackAmount);
    latched.stutterDivision = at (LfoDestination::stutterDivision);
    latched.stutterRepeats = at (LfoDestination::stutterRepeats);
    latched.stutterDecay = at (LfoDestination::stutterDecay);
    return latched;
}

void LfoBank::reset() noexcept
{
    states.fill (LfoState {});

    for (auto& head : publishedValue)
        for (auto& value : head)
            value.exchange (0.0f);

    songQuarters = 0.0;
}

bool LfoBank::takeResetRequest() noexcept
{
    if (! resetRequested.exchange (false, std::memory_order_acquire))
        return false;

    const double runStart = songQuarters;
    reset();
    songQuarters = runStart;
    return true;
}

float LfoBank::getPublishedValue (int head, int destination) const noexcept
{
    if (head < 0 || head >= numHeads || ! inRange (destination))
        return 0.0f;

    return publishedValue[head][destination - 1].load (std::memory_order_relaxed);
}

//==============================================================================
double LfoTriggerValues::sizeSeconds (const HeadParams& params) const noexcept
{
    const float m = sizeLock;
    if (! (std::abs (m) > silence))
        return params.sizeSeconds;

    if (params.sizeLock > 0)
    {
        const int step = std::clamp (params.sizeLock + roundToEven (8.0f * m) - 1, 0, 8);
        return marrowfen::params::divisionTable[(size_t) (marrowfen::params::firstSizeLockEntry + 1 + step)]
             * params.quarterNoteSeconds;
    }

    const double seconds = std::exp2 (2.0 * (double) m) * (double) params.sizeSeconds;
    return std::min (std::max (seconds, 0.01), 4.0 * params.quarterNoteSeconds);
}

//==============================================================================
namespace
{
constexpr std::uint32_t bitOf (int destination) noexcept { return 1U << (destination - 1); }
constexpr std::uint32_t allDestinations = (1U << LfoDestination::count) - 1U;

// The destinations in use by either bank for a head, and their summed, clamped amounts.
std::uint32_t sumAmounts (std::array<float, LfoDestination::count + 1>& m, const LfoBank* lfo1, const LfoBank* lfo2,
                          int head) noexcept
{
    if (head < 0 || head >= LfoBank::numHeads)
        return 0;

    const LfoState* first = lfo1 != nullptr ? &lfo1->states[(size_t) head] : nullptr;
    const LfoState* second = lfo2 != nullptr ? &lfo2->states[(size_t) head] : nullptr;

    // A destination outside both banks' masks holds exactly 0 in both, so its sum stays 0; only
    // the destinations in use are summed, in the same order as a full sum.
    const std::uint32_t used = (first != nullptr ? first->destinationMask : 0U)
                             | (second != nullptr ? second->destinationMask : 0U);

    for (auto rest = used; rest != 0;)
    {
        const auto i = (size_t) lowestSetBit (rest);
        rest &= rest - 1U;

        float value = 0.0f;
        if (first != nullptr)
            value += first->modulation[i];
        if (second != nullptr)
            value += second->modulation[i];

        m[i + 1] = std::clamp (value, -1.0f, 1.0f);
    }

    return used;
}
} // namespace

void HeadModulation::computeLive (const HeadParams& p, int fieldLength, std::uint32_t destinations) noexcept
{
    namespace D = LfoDestination;
    const auto& m = amount;
    const auto has = [destinations] (int d) { return (destinations & bitOf (d)) != 0; };

    // Mostly one or two destinations are in use: groups of them are passed over at once.
    constexpr auto motion = bitOf (D::position) | bitOf (D::rate) | bitOf (D::level) | bitOf (D::slip);
    constexpr auto texture = bitOf (D::resonance) | bitOf (D::satDrive) | bitOf (D::satTone) | bitOf (D::crushBits)
                           | bitOf (D::crushDownsample);

    if ((destinations & motion) != 0)
    {
        if (has (D::position))
            positionShift = (double) ((float) fieldLength * m[D::position]) * 0.5;

        if (has (D::rate))
        {
            const float rateFactor = std::abs (m[D::rate]) <= silence ? 1.0f : std::exp2 (2.0f * m[D::rate]);
            rate = std::clamp (p.rate * rateFactor, 0.25f, 4.0f);
        }

        if (has (D::level))
            level = std::clamp (p.level + 1.25f * m[D::level], 0.0f, 1.25f);
        if (has (D::slip))
            slip = std::clamp (p.drift + m[D::slip], -1.0f, 1.0f);
    }

    if (has (D::fine) || has (D::pitch))
    {
        fineCents = std::clamp (p.fine + 100.0f * m[D::fine], -100.0f, 100.0f) - p.fine;
        pitchFactor = std::abs (m[D::pitch]) + std::abs (fineCents) <= silence
                        ? 1.0
                        : std::exp2 (2.0 * (double) m[D::pitch] + (double) fineCents / 1200.0);
    }

    if (has (D::cutoff))
        cutoff = m[D::cutoff];

    if ((destinations & texture) != 0)
    {
        if (has (D::resonance))
            resonance = std::clamp (p.filterResonance + m[D::resonance], 0.0f, 1.0f);
        if (has (D::satDrive))
            satDrive = std::clamp (p.satDrive + 24.0f * m[D::satDrive], 0.0f, 24.0f);
        if (has (D::satTone))
            satTone = std::clamp (p.satTone + m[D::satTone], 0.0f, 1.0f);
        if (has (D::crushBits))
            crushBits = std::clamp (p.crushBits + 14.0f * m[D::crushBits], 2.0f, 16.0f);
        if (has (D::crushDownsample))
            crushDownsample = std::abs (m[D::crushDownsample]) > silence
                                ? std::clamp (std::exp2 (6.0f * m[D::crushDownsample]) * p.crushDownsample, 1.0f, 64.0f)
                                : p.crushDownsample;
    }
}

HeadModulation HeadModulation::make (const LfoBank* lfo1, const LfoBank* lfo2, int head, const HeadParams& p,
                                     int fieldLength, const LfoTriggerValues& latched) noexcept
{
    HeadModulation result;
    sumAmounts (result.amount, lfo1, lfo2, head);
    result.computeLive (p, fieldLength, allDestinations);

    result.modeAmount = std::clamp (latched.playbackAmount + p.modeAmount, 0.0f, 1.0f);
    result.stutterDivision = std::clamp (p.rhythmDivision + roundToEven (4.0f * latched.stutterDivision), 0, 4);
    result.stutterRepeats = std::clamp (p.stutterRepeats + roundToEven (3.0f * latched.stutterRepeats), 0, 3);
    result.stutterDecay = std::clamp (p.stutterDecay + latched.stutterDecay, 0.0f, 1.0f);

    return result;
}

HeadModulation HeadModulation::makeOver (const HeadModulation& unmodulated, const LfoBank* lfo1, const LfoBank* lfo2,
                                         int head, const HeadParams& p, int fieldLength) noexcept
{
    // Every value of a destination not in use is what make gives with its amount at 0.
    HeadModulation result = unmodulated;
    if (const auto used = sumAmounts (result.amount, lfo1, lfo2, head); used != 0)
        result.computeLive (p, fieldLength, used);
    return result;
}
