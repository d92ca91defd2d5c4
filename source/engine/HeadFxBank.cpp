#include "engine/HeadFxBank.h"

#include "engine/OutOfLine.h"
#include "engine/SafeConvert.h"
#include "engine/SameBits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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

// One channel of the crusher's step: x clamped to -1..1, rounded to a whole number of 1 / levels.
double quantise (double x, double levels) noexcept
{
    return roundHalfAway (levels * std::clamp (x, -1.0, 1.0)) / levels;
}

// Settings are checked again only when they arrive changed (sameBits): a setting that is not a
// number then counts as unchanged too.
using marrowfen::sameBits;

// Both channels in one go: per lane exactly the double operations of one channel.
#if defined(__SSE2__)
struct Pair
{
    __m128d v;
};

inline Pair both (double value) noexcept { return { _mm_set1_pd (value) }; }
inline Pair pairOf (double first, double second) noexcept { return { _mm_set_pd (second, first) }; }
inline Pair load (const double* values) noexcept { return { _mm_loadu_pd (values) }; }
inline void store (double* values, Pair p) noexcept { _mm_storeu_pd (values, p.v); }
inline double first (Pair p) noexcept { return _mm_cvtsd_f64 (p.v); }
inline double second (Pair p) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (p.v, p.v)); }
inline Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
inline Pair operator/ (Pair a, Pair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

// A filter integrator this small is flushed so that a silent input decays to exact zeros.
inline Pair flushTiny (Pair p) noexcept
{
    const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), p.v);
    return { _mm_andnot_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (1e-12)), p.v) };
}

// The crusher's step: x clamped to -1..1, rounded to a whole number of 1 / levels. As roundHalfAway
// when the rounding cannot overflow an int, which leaves out only a sample that is not a number.
inline Pair quantise (Pair x, double levels) noexcept
{
    const __m128d l = _mm_set1_pd (levels);
    const __m128d v = _mm_mul_pd (l, _mm_min_pd (_mm_max_pd (x.v, _mm_set1_pd (-1.0)), _mm_set1_pd (1.0)));

    if (_mm_movemask_pd (_mm_cmpunord_pd (x.v, x.v)) != 0 || ! (levels < 1.0e9))
        return { _mm_set_pd (quantise (_mm_cvtsd_f64 (_mm_unpackhi_pd (x.v, x.v)), levels), quantise (_mm_cvtsd_f64 (x.v), levels)) };

    const __m128d one = _mm_set1_pd (1.0);
    const __m128d whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (v));
    const __m128d rest = _mm_sub_pd (v, whole);
    const __m128d up = _mm_and_pd (_mm_cmpge_pd (rest, _mm_set1_pd (0.5)), one);
    const __m128d down = _mm_and_pd (_mm_cmple_pd (rest, _mm_set1_pd (-0.5)), one);
    const __m128d result = _mm_sub_pd (_mm_add_pd (whole, up), down);

    // A zero keeps the sign of what was rounded.
    const __m128d zero = _mm_cmpeq_pd (result, _mm_setzero_pd());
    const __m128d sign = _mm_and_pd (v, _mm_set1_pd (-0.0));
    return { _mm_div_pd (_mm_or_pd (_mm_andnot_pd (zero, result), _mm_and_pd (zero, sign)), l) };
}

inline Pair widen (const std::array<float, 2>& input) noexcept
{
    double bits;
    std::memcpy (&bits, input.data(), sizeof bits);
    return { _mm_cvtps_pd (_mm_castpd_ps (_mm_set_sd (bits))) };
}

inline std::array<float, 2> narrow (Pair p) noexcept
{
    const double bits = _mm_cvtsd_f64 (_mm_castps_pd (_mm_cvtpd_ps (p.v)));
    std::array<float, 2> output;
    std::memcpy (output.data(), &bits, sizeof bits);
    return output;
}
#else
struct Pair
{
    double a, b;
};

inline Pair both (double value) noexcept { return { value, value }; }
inline Pair pairOf (double first, double second) noexcept { return { first, second }; }
inline Pair load (const double* values) noexcept { return { values[0], values[1] }; }
inline void store (double* values, Pair p) noexcept { values[0] = p.a; values[1] = p.b; }
inline double first (Pair p) noexcept { return p.a; }
inline double second (Pair p) noexcept { return p.b; }
inline Pair operator+ (Pair x, Pair y) noexcept { return { x.a + y.a, x.b + y.b }; }
inline Pair operator- (Pair x, Pair y) noexcept { return { x.a - y.a, x.b - y.b }; }
inline Pair operator* (Pair x, Pair y) noexcept { return { x.a * y.a, x.b * y.b }; }
inline Pair operator/ (Pair x, Pair y) noexcept { return { x.a / y.a, x.b / y.b }; }
// A filter integrator this small is flushed so that a silent input decays to exact zeros.
inline double flushTiny (double value) noexcept { return std::abs (value) < 1e-12 ? 0.0 : value; }
inline Pair flushTiny (Pair p) noexcept { return { flushTiny (p.a), flushTiny (p.b) }; }
inline Pair quantise (Pair x, double levels) noexcept { return { quantise (x.a, levels), quantise (x.b, levels) }; }
inline Pair widen (const std::array<float, 2>& input) noexcept { return { (double) input[0], (double) input[1] }; }
inline std::array<float, 2> narrow (Pair p) noexcept { return { (float) p.a, (float) p.b }; }
#endif

// The work below runs only when a setting changes or every so many samples; kept out of line
// (MARROWFEN_COLD) so that the per-sample path stays short.

MARROWFEN_COLD void takeCutoff (HeadFxState& s, float setting) noexcept
{
    s.cutoffSetting = setting;
    const double cutoff = std::isnan (setting) ? (double) HeadFxParams().filterCutoff : (double) setting;
    if (cutoff != s.cachedCutoff)
    {
        s.cachedCutoff = cutoff;
        s.cachedLogCutoff = std::log (std::max (cutoff, 20.0));
    }
}

MARROWFEN_COLD void takeResonance (HeadFxState& s, float setting) noexcept
{
    s.resonanceSetting = setting;
    s.resonanceTarget = 0.5 + 7.5 * clampSetting (setting, 0.0, 1.0, HeadFxParams().filterResonance);
}

MARROWFEN_COLD void takeSaturation (HeadFxState& s, float drive, float tone) noexcept
{
    const HeadFxParams defaults;
    s.driveSetting = drive;
    s.toneSetting = tone;
    s.driveTarget = clampSetting (drive, 0.0, 24.0, defaults.satDrive);
    s.toneTarget = clampSetting (tone, 0.0, 1.0, defaults.satTone);
}

MARROWFEN_COLD void takeBitcrush (HeadFxState& s, float bits, float downsample) noexcept
{
    const HeadFxParams defaults;
    s.bitsSetting = bits;
    s.downsampleSetting = downsample;
    s.bitsTarget = clampSetting (bits, 2.0, 16.0, defaults.crushBits);
    s.downsampleTarget = clampSetting (downsample, 1.0, 64.0, defaults.crushDownsample);
}

MARROWFEN_COLD void makeFilterCoefficients (HeadFxState& s) noexcept
{
    s.coefficientsDue = false;
    const double fc = std::exp (s.dueLogCutoff);
    const double g = std::tan (pi * fc / s.dueSampleRate);
    s.damping = 1.0 / s.dueResonanceQ;
    s.a1 = 1.0 / (1.0 + g * (g + s.damping));
    s.a2 = g * s.a1;
    s.a3 = g * s.a2;
}

MARROWFEN_COLD void makeSaturationCoefficients (HeadFxState& s, double sampleRate) noexcept
{
    // 6.0206 dB per doubling; the tone low-pass runs from 200 Hz (tone 0) to 18 kHz (tone 1).
    s.driveGain = std::pow (2.0, s.driveDb / 6.020599913);
    s.toneCoefficient = 1.0 - std::exp (-2.0 * pi * (200.0 + 17800.0 * s.toneValue * s.toneValue) / sampleRate);

    // The drive's make-up divisor changes only with the drive gain.
    if (s.driveGain != s.makeUpOfGain)
    {
        s.makeUpOfGain = s.driveGain;
        s.makeUp = std::sqrt (s.driveGain);
    }
}

MARROWFEN_COLD void takeCrushLevels (HeadFxState& s, int bits) noexcept
{
    s.crushBitsRounded = bits;
    s.crushLevels = std::ldexp (1.0, bits - 1);
}

// The weight of a path: fixed at 1 and 0 while a path is settled, the crossfade's otherwise.
template <int Settled>
double weightOf (const HeadFxState& s, int path) noexcept
{
    if constexpr (Settled >= 0)
        return path == Settled ? 1.0 : 0.0;
    else
        return s.weights[path];
}

// One sample of a head that is not passing its input on. Settled is the path the head has settled
// on, or -1 while its type crossfades; a settled head leaves out the other paths' work.
template <int Settled>
std::array<float, 2> processHead (HeadFxState& s, int type, const std::array<float, 2>& input,
                                  const HeadFxParams& params, float cutoffModulation, const HeadFxBank& bank) noexcept
{
    const double c = bank.smoothingCoefficient;

    // The logarithm is taken only when the cutoff setting changes; the LFO adds to it in octaves.
    if (! sameBits (params.filterCutoff, s.cutoffSetting))
        takeCutoff (s, params.filterCutoff);

    const double modulation = std::isnan (cutoffModulation) ? 0.0 : (double) cutoffModulation;
    double logTarget = s.cachedLogCutoff + modulation * ln16;
    if (logTarget > bank.maxLogCutoff)
        logTarget = bank.maxLogCutoff;
    else if (! (logTarget >= ln20))
        logTarget = ln20;

    if (! sameBits (params.filterResonance, s.resonanceSetting))
        takeResonance (s, params.filterResonance);

    const double qTarget = s.resonanceTarget;

    if (! s.initialized)
    {
        s.logCutoff = logTarget;
        s.resonanceQ = qTarget;
        s.initialized = true;
        s.coefficientCountdown = 0;
    }

    s.logCutoff += (logTarget - s.logCutoff) * c;
    s.resonanceQ += (qTarget - s.resonanceQ) * c;

    // The coefficients are refreshed every 16 samples only, and the tangent and exponential are
    // taken only once a filter runs on them: a head on saturation or bitcrush keeps what they
    // are made of until it crossfades to a filter.
    bool refresh = false;
    if (s.coefficientCountdown <= 0)
    {
        s.coefficientCountdown = 15;
        refresh = true;
        s.coefficientsDue = true;
        s.dueLogCutoff = s.logCutoff;
        s.dueResonanceQ = s.resonanceQ;
        s.dueSampleRate = bank.sampleRate;
    }
    else
    {
        --s.coefficientCountdown;
    }

    constexpr bool settled = Settled >= 0;

    // Linear crossfade of the type: each weight moves toward its target by at most one step.
    // Once every weight is at its target the crossfade leaves them as they are.
    if constexpr (! settled)
    {
        const double step = 1.0 / (0.005 * bank.sampleRate);
        bool reached = true;
        for (int path = 0; path < numPaths; ++path)
        {
            const double target = path == type ? 1.0 : 0.0;
            const double difference = target - s.weights[path];
            s.weights[path] = std::abs (difference) <= step ? target : s.weights[path] + (difference > 0.0 ? step : -step);
            reached = reached && s.weights[path] == target;
        }
        s.settledPath = reached ? type : -1;
    }

    const bool runFilter = settled ? (Settled >= lowPassPath && Settled <= bandPassPath)
                                   : ((type >= 1 && type <= 3)
                                      || s.weights[lowPassPath] + s.weights[highPassPath] + s.weights[bandPassPath] > 0.0);
    const bool runSaturation = settled ? Settled == saturationPath : (type == 4 || s.weights[saturationPath] > 0.0);
    const bool runBitcrush = settled ? Settled == bitcrushPath : (type == 5 || s.weights[bitcrushPath] > 0.0);

    const Pair x = widen (input);
    Pair y = both (weightOf<Settled> (s, dryPath)) * x;

    if (runFilter)
    {
        if (s.coefficientsDue)
            makeFilterCoefficients (s);

        // Trapezoidal state-variable filter; k x band-pass has unity gain at the centre.
        const Pair s1 = load (s.filterIntegrator1);
        const Pair s2 = load (s.filterIntegrator2);
        const Pair v3 = x - s2;
        const Pair t1 = both (s.a1) * s1 + both (s.a2) * v3;
        const Pair t2 = s2 + both (s.a2) * s1 + both (s.a3) * v3;
        store (s.filterIntegrator1, flushTiny (both (2.0) * t1 - s1));
        store (s.filterIntegrator2, flushTiny (both (2.0) * t2 - s2));

        const Pair lowPass = t2;
        const Pair bandPass = both (s.damping) * t1;
        const Pair highPass = x - bandPass - t2;
        y = y + (both (weightOf<Settled> (s, highPassPath)) * highPass + both (weightOf<Settled> (s, lowPassPath)) * lowPass
                 + both (weightOf<Settled> (s, bandPassPath)) * bandPass);
    }

    if (runSaturation)
    {
        if (! (sameBits (params.satDrive, s.driveSetting) && sameBits (params.satTone, s.toneSetting)))
            takeSaturation (s, params.satDrive, params.satTone);

        s.driveDb += (s.driveTarget - s.driveDb) * c;
        s.toneValue += (s.toneTarget - s.toneValue) * c;

        // The drive gain, and with it the make-up divisor, changes only here.
        if (refresh)
            makeSaturationCoefficients (s, bank.sampleRate);

        const Pair driven = x * both (s.driveGain);
        const Pair shaped = pairOf (std::tanh (first (driven)), std::tanh (second (driven)));
        const Pair state = load (s.saturationState);
        const Pair next = state + (shaped / both (s.makeUp) - state) * both (s.toneCoefficient);
        store (s.saturationState, next);
        y = y + both (weightOf<Settled> (s, saturationPath)) * next;
    }

    if (runBitcrush)
    {
        if (! (sameBits (params.crushBits, s.bitsSetting) && sameBits (params.crushDownsample, s.downsampleSetting)))
            takeBitcrush (s, params.crushBits, params.crushDownsample);

        s.bitsValue += (s.bitsTarget - s.bitsValue) * c;
        s.downsampleValue += (s.downsampleTarget - s.downsampleValue) * c;

        // A fractional hold length alternates between the neighbouring whole lengths.
        if (s.crushCounter <= 0.0)
        {
            const int bits = marrowfen::roundHalfAwayToInt (s.bitsValue, 12);
            if (bits != s.crushBitsRounded)
                takeCrushLevels (s, bits);
            store (s.crushHeld, quantise (x, s.crushLevels));
            s.crushCounter += s.downsampleValue;
        }

        s.crushCounter -= 1.0;
        y = y + both (weightOf<Settled> (s, bitcrushPath)) * load (s.crushHeld);
    }

    return narrow (y);
}

// Kept apart so that the settled paths, which run nearly all the time, get the registers.
MARROWFEN_NOINLINE std::array<float, 2> processCrossfading (HeadFxState& s, int type, const std::array<float, 2>& input,
                                                            const HeadFxParams& params, float cutoffModulation,
                                                            const HeadFxBank& bank) noexcept
{
    return processHead<-1> (s, type, input, params, cutoffModulation, bank);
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

    if (s.settledPath == type)
    {
        switch (type)
        {
            case lowPassPath: return processHead<lowPassPath> (s, type, input, params, cutoffModulation, *this);
            case highPassPath: return processHead<highPassPath> (s, type, input, params, cutoffModulation, *this);
            case bandPassPath: return processHead<bandPassPath> (s, type, input, params, cutoffModulation, *this);
            case saturationPath: return processHead<saturationPath> (s, type, input, params, cutoffModulation, *this);
            case bitcrushPath: return processHead<bitcrushPath> (s, type, input, params, cutoffModulation, *this);
            default: break;
        }
    }

    return processCrossfading (s, type, input, params, cutoffModulation, *this);
}

void HeadFxBank::reset()
{
    states.fill (HeadFxState {});
}
