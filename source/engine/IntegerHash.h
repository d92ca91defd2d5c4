#pragma once

#include <cstdint>

namespace marrowfen
{
// lowbias32: a cheap integer hash whose output bits all depend on every input bit. The random LFO
// shapes and the step probability gate draw from it, so the same song always plays the same way.
constexpr std::uint32_t lowBias32 (std::uint32_t k) noexcept
{
    k ^= k >> 16;
    k *= 0x7feb352dU;
    k ^= k >> 15;
    k *= 0x846ca68bU;
    k ^= k >> 16;
    return k;
}
} // namespace marrowfen
