#pragma once

#include <array>
#include <atomic>

// One LFO (LFO 1 or LFO 2) for all six heads. The primary field engine advances it.
struct LfoState
{
    double phase = 0.0;
    int countdown = 0;
    float value = 0.0f;
    bool active = false;
    unsigned int destinationMask = 0;
    std::array<float, 17> modulation {};
};

struct LfoBank
{
    static constexpr int numHeads = 6;
    static constexpr int numDestinations = 17;

    std::array<LfoState, numHeads> states {};
    std::atomic<float> publishedValue[numHeads][numDestinations] {}; // read by the editor
    double sampleRate = 48000.0;
    double songQuarters = 0.0;
    double secondsPerBeat = 0.5;
    double quartersPerBar = 4.0;
    bool playing = false;
    float smoothingCoefficient = 0.004f;

    // Starts one head's LFO from the top of its cycle.
    void restart (int head)
    {
        states[(size_t) head].phase = 0.0;
        states[(size_t) head].countdown = 0;
    }

    void reset()
    {
        states.fill (LfoState {});
        for (auto& head : publishedValue)
            for (auto& value : head)
                value.store (0.0f, std::memory_order_relaxed);
    }
};
