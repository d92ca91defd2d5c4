#pragma once

// The capture state machine: the processor runs it, the engine records what it captures.
enum class CaptureState : int
{
    idle = 0,
    armed = 1,
    capturing = 2,
    done = 3,
    aborted = 4
};
