#pragma once

#include <cstdint>
#include <cstring>

namespace marrowfen
{
// Equal bit for bit: a zero's sign counts, and a value that is not a number equals itself. Used
// where a result made earlier from the same inputs is taken over instead of made again.
inline bool sameBits (double a, double b) noexcept
{
    std::uint64_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

inline bool sameBits (float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}
} // namespace marrowfen
