/*
 * Wraps a juce::UndoManager so that every owner-thread call first clears the history if another
 * thread marked it stale, then forwards to the manager.
 */
#include "processor/SequenceUndoHistory.h"

SequenceUndoHistory::SequenceUndoHistory (int maxUnits, int minTransactions)
    : manager (maxUnits, minTransactions)
{
}

void SequenceUndoHistory::perform (std::unique_ptr<juce::UndoableAction> action, const juce::String& transactionName)
{
    clearIfStale();
    manager.beginNewTransaction (transactionName);
    // The manager takes ownership of the released action. Each edit opens its own transaction, so
    // one undo takes back exactly one edit.
    manager.perform (action.release());
}

bool SequenceUndoHistory::undo()
{
    clearIfStale();
    return manager.undo();
}

bool SequenceUndoHistory::canUndo()
{
    clearIfStale();
    return manager.canUndo();
}

juce::String SequenceUndoHistory::getUndoDescription()
{
    clearIfStale();
    return manager.getUndoDescription();
}

juce::StringArray SequenceUndoHistory::getUndoDescriptions()
{
    clearIfStale();
    return manager.getUndoDescriptions();
}

void SequenceUndoHistory::clearIfStale()
{
    if (stale.exchange (false))
        manager.clearUndoHistory();
}
