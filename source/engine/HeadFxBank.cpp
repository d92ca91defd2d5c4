#include "engine/HeadFxBank.h"

std::array<float, 2> HeadFxBank::process (int, const std::array<float, 2>& input, const HeadFxParams&, float)
{
    return input;
}

void HeadFxBank::reset()
{
    states.fill (HeadFxState {});
}
