/*
 * Keeps copies of all sequence values from before and after an edit, and writes one set or the
 * other back through the parameter tree when the undo manager performs or undoes the edit. apply
 * goes through every head, step and kind, looks up each parameter by id, and writes only the
 * values that differ.
 */
#include "processor/SequenceEdit.h"

#include "params/ParameterIds.h"

#include <algorithm>

SequenceEdit::SequenceEdit (juce::AudioProcessorValueTreeState& stateToEdit, const float* valuesBefore,
                            const float* valuesAfter)
    : state (stateToEdit)
{
    // Both pointers must reach numValues floats. The action keeps its own copies, so the caller's
    // buffers need not outlive it.
    std::copy (valuesBefore, valuesBefore + numValues, before);
    std::copy (valuesAfter, valuesAfter + numValues, after);
}

bool SequenceEdit::perform()
{
    apply (after);
    return true;
}

bool SequenceEdit::undo()
{
    apply (before);
    return true;
}

// The history's size limit counts one unit per sequence value.
int SequenceEdit::getSizeInUnits()
{
    return numValues;
}

void SequenceEdit::apply (const float* values)
{
    for (int head = 0; head < numHeads; ++head)
    {
        for (int step = 0; step < numSteps; ++step)
        {
            for (int kind = 0; kind < numKinds; ++kind)
            {
                auto* parameter = state.getParameter (marrowfen::params::sequenceParamId (head, step, kind));
                // An id the tree lacks is skipped, and its entry goes unused.
                if (parameter == nullptr)
                    continue;

                // Only changed parameters are written, so the host sees one gesture per change.
                const float value = values[indexOf (head, step, kind)];
                if (parameter->getValue() == value)
                    continue;

                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (value);
                parameter->endChangeGesture();
            }
        }
    }
}
