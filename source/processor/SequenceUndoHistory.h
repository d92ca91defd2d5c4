#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

// The undo history of step-sequence edits. juce::UndoManager is not thread-safe, so the history has
// one owning thread, the message thread: only it performs, undoes and asks whether it can undo.
// The timer's scene commit and a state load may run on other threads; they only mark the history
// stale, and the owner clears a stale history before it next performs, undoes or answers, so an
// edit made after a commit or a load starts a fresh history and nothing is undone across either.
class SequenceUndoHistory
{
public:
    SequenceUndoHistory (int maxUnits, int minTransactions);

    // Owner only.
    void perform (std::unique_ptr<juce::UndoableAction> action, const juce::String& transactionName);
    bool undo();
    bool canUndo();
    juce::String getUndoDescription();      // the name of the edit that undo would take back
    juce::StringArray getUndoDescriptions(); // the names of the edits that repeated undos take back, in that order

    // Any thread.
    void markStale() noexcept { stale.store (true); }

private:
    void clearIfStale();

    juce::UndoManager manager;
    std::atomic<bool> stale { false }; // any thread sets it; the owner takes it
};
