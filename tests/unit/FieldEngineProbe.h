#pragma once

#include "engine/FieldEngine.h"

#include <chrono>
#include <functional>
#include <utility>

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
    FieldEngine::RecordingSnapshot takeSnapshot() const
    {
        return engine.takeSnapshot (std::chrono::steady_clock::now() + engine.layoutWait);
    }
    void copySnapshot (const FieldEngine::RecordingSnapshot& snapshot, juce::AudioBuffer<float>& destination) const
    {
        engine.copySnapshot (snapshot, destination);
    }
    bool snapshotHolds (const FieldEngine::RecordingSnapshot& snapshot) const { return engine.snapshotHolds (snapshot); }

    // Runs work at these points of every later copyRecording: the audio thread's work, landed there.
    using CopyPoint = FieldEngine::CopyPoint;
    void interleaveCopy (std::function<void (CopyPoint)> work) { engine.copyInterleaving = std::move (work); }

    // Opens a layout change and leaves it open, as an audio thread stopped in the middle of one would.
    void beginLayoutChange() { engine.openLayoutChange(); }
    void endLayoutChange() { engine.closeLayoutChange(); }

    // Runs work at these points inside every later layout change, on the thread that makes it.
    using ChangePoint = FieldEngine::ChangePoint;
    void interleaveChange (std::function<void (ChangePoint)> work) { engine.changeInterleaving = std::move (work); }

    // How long a copy waits out a layout change: a test shortens it rather than wait seconds.
    void setLayoutWait (std::chrono::steady_clock::duration wait) { engine.layoutWait = wait; }

private:
    FieldEngine& engine;
};
