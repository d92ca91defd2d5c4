#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
// The message thread fills a record only while it is `filling`; the audio thread reads it only
// while `activeSnapshot` names it.
struct SceneSnapshot
{
    static constexpr int capacity = 4096;

    float raw[capacity];        // real value of scene parameter k
    float normalised[capacity]; // the same value normalised to 0..1
    std::atomic<int> state;     // a SceneSnapshotState
    int sceneIndex;             // scene slot being recalled
    int head;                   // head to select when the scene takes effect
};

// A parameter that scenes store and recall; its index in the processor's list is the index of
// its values in every snapshot record.
struct SceneParameter
{
    juce::String id;
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* raw = nullptr;
};

namespace marrowfen
{
// Scenes hold the heads with their sequences, the master effect, the field loop, the A/B blend,
// the sequence shape, the mix, the monitor buses and the MIDI settings; never the transport,
// recording, capture or freeze controls.
bool isSceneParameter (const juce::String& id);
} // namespace marrowfen
