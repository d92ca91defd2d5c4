#pragma once

#include <cmath>

// Conversions of parameter and position values that may arrive as NaN or infinity (from a host or a
// loaded state). Finite values behave exactly like the plain conversions.
namespace marrowfen
{
// Truncation toward zero, as a cast does; a value that is not finite gives the fallback and huge
// values saturate instead of overflowing.
inline int truncateToInt (double value, int fallback = 0) noexcept
{
    if (! std::isfinite (value))
        return fallback;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int> (value);
}

// Nearest integer with halves going away from zero (std::round), saturating like truncateToInt.
inline int roundHalfAwayToInt (double value, int fallback = 0) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    // Within the int range the whole part and its exact remainder give what std::round gives,
    // without a library call (this runs per sample in the render loop).
    if (value > -2147483648.0 && value < 2147483647.0)
    {
        const int whole = static_cast<int> (value);
        const double rest = value - whole;
        return rest >= 0.5 ? whole + 1 : (rest <= -0.5 ? whole - 1 : whole);
    }

    return truncateToInt (std::round (value), fallback);
}

// The tempo rule of every tempo-to-seconds conversion: 20..999 bpm, and 120 for a tempo that is
// not a finite number.
inline double usableBpm (double bpm) noexcept
{
    return std::isfinite (bpm) ? (bpm < 20.0 ? 20.0 : (bpm > 999.0 ? 999.0 : bpm)) : 120.0;
}

// A switch parameter is on above one half.
inline bool isOn (float value) noexcept { return value > 0.5f; }
} // namespace marrowfen
