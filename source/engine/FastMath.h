#pragma once

#include <cmath>

// Cheaper forms of transcendental functions that the render loop calls for every sample. Each stays
// within about 1e-13 of the library form, far below what a float sample can hold, and keeps its
// results where they matter: the ends of the range and values that are not numbers.
namespace marrowfen
{
// The Hann weight 0.5 - 0.5 cos (2 pi phase) of a phase in 0..1, as sin^2 (pi phase) with the sine
// from its Taylor series on 0..pi/2 (the last term left out is below 5e-14 there).
inline double hannWeight (double phase) noexcept
{
    if (! (phase >= 0.0 && phase <= 1.0))
        return 0.5 - 0.5 * std::cos (6.283185307179586476925286766559 * phase);

    const double s = phase <= 0.5 ? phase : 1.0 - phase;
    const double t = 3.141592653589793238462643383280 * s;
    const double t2 = t * t;

    double series = 1.0 - t2 / 272.0;
    series = 1.0 - t2 / 210.0 * series;
    series = 1.0 - t2 / 156.0 * series;
    series = 1.0 - t2 / 110.0 * series;
    series = 1.0 - t2 / 72.0 * series;
    series = 1.0 - t2 / 42.0 * series;
    series = 1.0 - t2 / 20.0 * series;
    series = 1.0 - t2 / 6.0 * series;
    const double sine = t * series;
    return sine * sine;
}
} // namespace marrowfen
