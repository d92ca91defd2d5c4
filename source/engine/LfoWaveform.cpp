#include "engine/LfoWaveform.h"

#include "engine/IntegerHash.h"

#include <cmath>
#include <cstdint>

namespace
{
using marrowfen::lowBias32;

constexpr double twoPi = 6.283185307179586;
constexpr double twoToThe32 = 4294967296.0;

// The low 32 bits of floor(phase) as a 64-bit integer. fmod keeps them exact for phases beyond the
// 64-bit range as well, where a conversion would be undefined.
std::uint32_t cycleBits (double wholeCycles) noexcept
{
    return (std::uint32_t) (std::int64_t) std::fmod (wholeCycles, twoToThe32);
}

// The random value of one cycle, -1..1: the head's seed mixed with the cycle number, hashed.
double randomValue (std::uint32_t cycle, int seed) noexcept
{
    const std::uint32_t s = ((std::uint32_t) seed + 1U) * 0x9e3779b9U;
    return (double) lowBias32 (s ^ cycle) / (twoToThe32 - 1.0) * 2.0 - 1.0;
}
} // namespace

float lfoWaveform (int shape, double phase, int seed) noexcept
{
    // A phase that is not finite (from a song position or meter that is not) reads as the start of a
    // cycle rather than reaching the integer conversion.
    if (! std::isfinite (phase))
        phase = 0.0;

    const double whole = std::floor (phase);
    const double x = phase - whole;

    switch (shape)
    {
        case 1: return (float) (1.0 - 4.0 * std::abs (x - 0.5));
        case 2: return (float) (2.0 * x - 1.0);
        case 3: return (float) (1.0 - 2.0 * x);
        case 4: return x < 0.5 ? 1.0f : -1.0f;
        case 5: return (float) randomValue (cycleBits (whole), seed);
        case 6:
        {
            const auto c = cycleBits (whole);
            const auto d = (float) randomValue (c, seed);
            const auto e = (float) randomValue (c + 1U, seed);
            const float difference = e - d;
            return (float) (d + (3.0 - 2.0 * x) * x * x * difference);
        }
        default: return (float) std::sin (twoPi * x);
    }
}
