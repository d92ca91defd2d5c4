#pragma once

#include <array>

namespace marrowfen::params
{
// Note lengths in quarter notes. Entries 0..11 are the master delay's divisions (index = the
// fxDelayDivision choice); entries 12..20 are the head size locks (index = 11 + the sizeLock choice).
inline constexpr std::array<double, 21> divisionTable {
    0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0,     // 1/64 .. 1/1
    0.75, 1.5,                                   // 1/8 D, 1/4 D
    1.0 / 6, 1.0 / 3, 2.0 / 3,                   // 1/16 T, 1/8 T, 1/4 T
    0.03125, 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 3.0, 4.0 // size locks 1/128 .. 1/1
};

inline constexpr int firstSizeLockEntry = 11;
inline constexpr int numDelayDivisions = 12;
} // namespace marrowfen::params
