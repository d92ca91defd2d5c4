#pragma once

#include "processor/VanqMarrowfenProcessor.h"

// Reaches the processor's private scene hand-off steps, its snapshot records and its timer, for
// tests that land another thread's work between those steps or run the timer on a thread of its own.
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
