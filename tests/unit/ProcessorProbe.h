#pragma once

#include "processor/VanqMarrowfenProcessor.h"

// Reaches the processor's private scene hand-off steps, its snapshot records, its timer and its
// field engines, for tests that land another thread's work between those steps or run the timer on
// a thread of its own.
class ProcessorProbe
{
public:
    explicit ProcessorProbe (VanqMarrowfenProcessor& p) : processor (p) {}

    // The audio thread's activation, in its two steps.
    int takePendingScene() { return processor.takePendingScene(); }
    bool publishTakenScene (int record) { return processor.publishTakenScene (record); }

    // What the framework's timer runs (on whichever thread calls this).
    void runTimer() { processor.timerCallback(); }

    int activeSnapshot() const { return processor.activeSnapshot.load(); }

    // Every sequencer step the audio thread has reached since the transport started, played or not.
    juce::uint64 stepsReached() const { return processor.triggerCounter; }

    // Field A (0) or B (1), for tests that stand in for the audio thread's side of the engine.
    FieldEngine& fieldEngine (int field) { return processor.fieldEngines[(size_t) (field != 0)]; }

    int countFreeSnapshotRecords() const
    {
        int count = 0;
        for (int i = 0; i < VanqMarrowfenProcessor::numSceneSnapshots; ++i)
            count += processor.sceneSnapshots[(size_t) i].state.load() == (int) SceneSnapshotState::free ? 1 : 0;
        return count;
    }

private:
    VanqMarrowfenProcessor& processor;
};
