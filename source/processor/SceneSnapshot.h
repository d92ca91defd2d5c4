#pragma once

#include <atomic>

// States of a scene snapshot record as it travels between the message and audio threads.
enum class SceneSnapshotState : int
{
    free = 0,
    ready = 1,
    active = 2,
    applied = 3,
    applying = 4,
    filling = 5
};

// One of three records through which a quantized scene recall reaches the audio thread.
struct SceneSnapshot
{
    static constexpr int capacity = 4096;

    float raw[capacity];        // real value of scene parameter k
    float normalised[capacity]; // the same value normalised to 0..1
    std::atomic<int> state;     // a SceneSnapshotState
    int sceneIndex;             // scene slot being recalled
    int head;                   // head to select when the scene takes effect
};
