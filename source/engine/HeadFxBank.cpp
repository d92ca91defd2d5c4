#include "engine/HeadFxBank.h"

#include "engine/SafeConvert.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double ln16 = 2.772588722239781; // a Cutoff LFO of +-1 moves the cutoff four octaves
constexpr double ln20 = 2.995732273553991; // the lowest cutoff, 20 Hz
constexpr double pi = 3.141592653589793;

enum Path { dryPath, lowPassPath, highPassPath, bandPassPath, saturationPath, bitcrushPath, numPaths };

// A setting that is not a number takes its default, so that it cannot poison the smoothed state;
// infinities clamp like any other value.
double clampSetting (float value, double low, double high, float fallback) noexcept
{
    return std::clamp ((double) (std::isnan (value) ? fallback : value), low, high);
}

// std::round for the crusher's values (at most 2^15 in size): the whole part and its exact
// remainder, keeping the sign of a zero result as std::round does.
double roundHalfAway (double value) noexcept
{
    if (! (std::abs (value) < 1.0e9))
        return std::round (value);

    const auto whole = (double) (long long) value;
    const double rest = value - whole;
    const double result = rest >= 0.5 ? whole + 1.0 : (rest <= -0.5 ? whole - 1.0 : whole);
    return result == 0.0 ? std::copysign (0.0, value) : result;
}

// A filter integrator this small is flushed so that a silent input decays to exact zeros.
double flushTiny (double value) noexcept
{
    return std::abs (value) < 1e-12 ? 0.0 : value;
}
} // namespace

std::array<float, 2> HeadFxBank::process (int head, const std::array<float, 2>& input, const HeadFxParams& params,
                                          float cutoffModulation)
{
    if (head < 0 || head >= numHeads)
        return input;

    auto& s = states[(size_t) head];
    const int type = std::clamp (params.filterType, 0, 5);

    // A head without a texture passes its input on bit for bit; only the filter forgets its past,
    // so that its next use starts at its targets.
    if (type == 0 && s.settledPath == dryPath)
    {
        s.initialized = false;
        for (int c = 0; c < 2; ++c)
            s.filterIntegrator1[c] = s.filterIntegrator2[c] = 0.0;
        return input;
    }

    const HeadFxParams defaults;
    const double c = smoothingCoefficient;

    // The logarithm is taken only when the cutoff setting changes; the LFO adds to it in octaves.
    const double cutoff = std::isnan (params.filterCutoff) ? (double) defaults.filterCutoff : (double) params.filterCutoff;
    if (cutoff != s.cachedCutoff)
    {
        s.cachedCutoff = cutoff;
        s.cachedLogCutoff = std::log (std::max (cutoff, 20.0));
    }

    const double modulation = std::isnan (cutoffModulation) ? 0.0 : (double) cutoffModulation;
    double logTarget = s.cachedLogCutoff + modulation * ln16;
    if (logTarget > maxLogCutoff)
        logTarget = maxLogCutoff;
    else if (! (logTarget >= ln20))
        logTarget = ln20;

    const double qTarget = 0.5 + 7.5 * clampSetting (params.filterResonance, 0.0, 1.0, defaults.filterResonance);

    if (! s.initialized)
    {
        s.logCutoff = logTarget;
        s.resonanceQ = qTarget;
        s.initialized = true;
        s.coefficientCountdown = 0;
    }

    s.logCutoff += (logTarget - s.logCutoff) * c;
    s.resonanceQ += (qTarget - s.resonanceQ) * c;

    // The tangent and exponentials are refreshed every 16 samples only.
    bool refresh = false;
    if (s.coefficientCountdown <= 0)
    {
        s.coefficientCountdown = 15;
        refresh = true;

        const double fc = std::exp (s.logCutoff);
        const double g = std::tan (pi * fc / sampleRate);
        s.damping = 1.0 / s.resonanceQ;
        s.a1 = 1.0 / (1.0 + g * (g + s.damping));
        s.a2 = g * s.a1;
        s.a3 = g * s.a2;
    }
    else
    {
        --s.coefficientCountdown;
    }

    // Linear crossfade of the type: each weight moves toward its target by at most one step.
    // Once every weight is at its target the crossfade leaves them as they are.
    if (s.settledPath != type)
    {
        const double step = 1.0 / (0.005 * sampleRate);
        bool settled = true;
        for (int path = 0; path < numPaths; ++path)
        {
            const double target = path == type ? 1.0 : 0.0;
            const double difference = target - s.weights[path];
            s.weights[path] = std::abs (difference) <= step ? target : s.weights[path] + (difference > 0.0 ? step : -step);
            settled = settled && s.weights[path] == target;
        }
        s.settledPath = settled ? type : -1;
    }

    const bool runFilter = (type >= 1 && type <= 3)
                        || s.weights[lowPassPath] + s.weights[highPassPath] + s.weights[bandPassPath] > 0.0;
    const bool runSaturation = type == 4 || s.weights[saturationPath] > 0.0;
    const bool runBitcrush = type == 5 || s.weights[bitcrushPath] > 0.0;

    const double x[2] { (double) input[0], (double) input[1] };

    if (runSaturation)
    {
        s.driveDb += (clampSetting (params.satDrive, 0.0, 24.0, defaults.satDrive) - s.driveDb) * c;
        s.toneValue += (clampSetting (params.satTone, 0.0, 1.0, defaults.satTone) - s.toneValue) * c;

        if (refresh)
        {
            // 6.0206 dB per doubling; the tone low-pass runs from 200 Hz (tone 0) to 18 kHz (tone 1).
            s.driveGain = std::pow (2.0, s.driveDb / 6.020599913);
            s.toneCoefficient = 1.0 - std::exp (-2.0 * pi * (200.0 + 17800.0 * s.toneValue * s.toneValue) / sampleRate);
        }
    }

    if (runBitcrush)
    {
        s.bitsValue += (clampSetting (params.crushBits, 2.0, 16.0, defaults.crushBits) - s.bitsValue) * c;
        s.downsampleValue += (clampSetting (params.crushDownsample, 1.0, 64.0, defaults.crushDownsample)
                              - s.downsampleValue) * c;

        // A fractional hold length alternates between the neighbouring whole lengths.
        if (s.crushCounter <= 0.0)
        {
            const int bits = marrowfen::roundHalfAwayToInt (s.bitsValue, 12);
            if (bits != s.crushBitsRounded)
            {
                s.crushBitsRounded = bits;
                s.crushLevels = std::ldexp (1.0, bits - 1);
            }
            const double levels = s.crushLevels;
            for (int ch = 0; ch < 2; ++ch)
                s.crushHeld[ch] = roundHalfAway (levels * std::clamp (x[ch], -1.0, 1.0)) / levels;
            s.crushCounter += s.downsampleValue;
        }

        s.crushCounter -= 1.0;
    }

    std::array<float, 2> output {};

    // The drive's make-up divisor changes only with the drive gain.
    if (runSaturation && s.driveGain != s.makeUpOfGain)
    {
        s.makeUpOfGain = s.driveGain;
        s.makeUp = std::sqrt (s.driveGain);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        double y = s.weights[dryPath] * x[ch];

        if (runFilter)
        {
            // Trapezoidal state-variable filter; k x band-pass has unity gain at the centre.
            double& s1 = s.filterIntegrator1[ch];
            double& s2 = s.filterIntegrator2[ch];
            const double v3 = x[ch] - s2;
            const double t1 = s.a1 * s1 + s.a2 * v3;
            const double t2 = s2 + s.a2 * s1 + s.a3 * v3;
            s1 = flushTiny (2.0 * t1 - s1);
            s2 = flushTiny (2.0 * t2 - s2);

            const double lowPass = t2;
            const double bandPass = s.damping * t1;
            const double highPass = x[ch] - s.damping * t1 - t2;
            y += s.weights[highPassPath] * highPass + s.weights[lowPassPath] * lowPass
               + s.weights[bandPassPath] * bandPass;
        }

        if (runSaturation)
        {
            s.saturationState[ch] += (std::tanh (x[ch] * s.driveGain) / s.makeUp - s.saturationState[ch])
                                   * s.toneCoefficient;
            y += s.weights[saturationPath] * s.saturationState[ch];
        }

        if (runBitcrush)
            y += s.weights[bitcrushPath] * s.crushHeld[ch];

        output[(size_t) ch] = (float) y;
    }

    return output;
}

void HeadFxBank::reset()
{
    states.fill (HeadFxState {});
}
