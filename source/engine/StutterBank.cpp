#include "engine/StutterBank.h"

std::array<float, 2> StutterBank::process (int, const std::array<float, 2>& input, const StutterParams&, double,
                                           double, bool, float, float)
{
    return input;
}

void StutterBank::release (int head)
{
    if (head < 0 || head >= numHeads)
        return;

    auto& state = states[(size_t) head];

    if (state.engagedMode == 3)
    {
        state.stage = 3;
        state.engagedMode = 0;
        state.released = true;
        state.repeatStart = false;
    }
}

void StutterBank::reset()
{
    states.fill (StutterState {});
}

bool StutterBank::isEngaged (int head) const noexcept
{
    if (head < 0 || head >= numHeads)
        return false;

    const auto& state = states[(size_t) head];
    return state.engagedMode == 3 && state.stage != 3 && ! state.released;
}
