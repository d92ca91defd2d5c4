#include "engine/PitchShifter.h"

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace PitchShifter
{
namespace
{
// Below this distance from 1 a ratio counts as unpitched.
constexpr double unpitched = 1.0e-8;
} // namespace

Grain follow (HeadVoice& v, double target, double window, double sampleRate, double smoothingCoefficient) noexcept
{
    if (! (std::isfinite (target) && target > 0.0))
        target = 1.0;

    v.pitchRatio += smoothingCoefficient * (target - v.pitchRatio);

    // The one-pole never reaches 1 by itself; landing on it exactly lets the shifter switch off.
    if (std::abs (v.pitchRatio - 1.0) < unpitched && std::abs (target - 1.0) < unpitched)
        v.pitchRatio = 1.0;

    const float wet = std::abs (target - 1.0) > unpitched || std::abs (v.pitchRatio - 1.0) > unpitched ? 1.0f : 0.0f;
    const float fadeStep = 1.0f / (0.005f * (float) sampleRate);
    v.shiftMix += std::clamp (wet - v.shiftMix, -fadeStep, fadeStep);

    const double r = v.rate;
    const double deviation = std::max (std::abs (v.pitchRatio - 1.0), 1.0e-9);

    // A tap sweeps over half the window or 100 ms of material per grain, whichever is less. The
    // material is counted as it lay when the voice started: a held field that stretches since
    // stretches the sweep with it, so the taps stay on the content they read.
    const double length = std::min (window / 2.0, 0.1 * sampleRate * r * v.stretch) / (deviation * r);

    Grain grain;
    grain.length = std::isnan (length) ? 8.0 : std::clamp (length, 8.0, 10.0 * sampleRate);
    grain.window = window;
    grain.seam = std::min (0.003 * sampleRate * r, window / 2.0);
    grain.secondPhase = v.grainPhase < 0.5 ? v.grainPhase + 0.5 : v.grainPhase - 0.5;
    grain.weight = v.shiftMix > 0.0f ? marrowfen::hannWeight (v.grainPhase) : 0.0;
    return grain;
}

double tapOffset (double phase, double sweep, double q, double window) noexcept
{
    const double x = (phase - 0.5) * sweep + q;
    double o;

    // Within one window either side of 0 one exact subtraction or addition is what fmod gives
    // (fmod keeps the sign of x, so -window itself reduces to -0).
    if (x >= 0.0 && x < window)
        o = x;
    else if (x >= window && x < 2.0 * window)
        o = x - window;
    else if (x < 0.0 && x > -window)
        o = x;
    else if (x < -window && x > -2.0 * window)
        o = x + window;
    else
        o = std::fmod (x, window);

    return o < 0.0 ? o + window : o;
}

void advance (HeadVoice& v, const Grain& grain) noexcept
{
    if (! (v.shiftMix > 0.0f))
        return;

    // A grain is at least 8 samples long, so one wrap is enough.
    v.grainPhase += 1.0 / grain.length;
    if (v.grainPhase >= 1.0)
        v.grainPhase -= 1.0;
}
} // namespace PitchShifter
