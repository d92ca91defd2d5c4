#pragma once

#include "engine/FieldEngine.h"

// Reaches the engine's load and copy steps, for tests that land the audio thread's work between them.
class FieldEngineProbe
{
public:
    explicit FieldEngineProbe (FieldEngine& e) : engine (e) {}

    // The load as loadField makes it (targetLength 0: at the field length), not yet handed over.
    FieldEngine::PreparedLoad prepareLoad (const juce::AudioBuffer<float>& source, int targetLength)
    {
        return engine.prepareLoad (source, nullptr, targetLength);
    }

    bool handOverLoad (const FieldEngine::PreparedLoad& load) { return engine.handOverLoad (load); }

    // The steps of copyRecording, for tests that land the audio thread's work between them.
    FieldEngine::RecordingSnapshot takeSnapshot() const { return engine.takeSnapshot(); }
    void copySnapshot (const FieldEngine::RecordingSnapshot& snapshot, juce::AudioBuffer<float>& destination) const
    {
        engine.copySnapshot (snapshot, destination);
    }
    bool snapshotHolds (const FieldEngine::RecordingSnapshot& snapshot) const { return engine.snapshotHolds (snapshot); }

private:
    FieldEngine& engine;
};
