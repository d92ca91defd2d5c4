#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "params/ParameterIds.h"

// One undoable change of the step sequence: the normalised values of all 2,304 step, probability
// and accent parameters before and after it. Entry (head x 128 + step) x 3 + kind, kind 0 = on,
// 1 = probability, 2 = accent.
class SequenceEdit : public juce::UndoableAction
{
public:
    static constexpr int numHeads = marrowfen::params::numHeads;
    static constexpr int numSteps = marrowfen::params::numSteps;
    static constexpr int numKinds = 3;
    static constexpr int numValues = numHeads * numSteps * numKinds;

    static constexpr int indexOf (int head, int step, int kind) noexcept
    {
        return (head * numSteps + step) * numKinds + kind;
    }

    SequenceEdit (juce::AudioProcessorValueTreeState& state, const float* before, const float* after);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

private:
    void apply (const float* values);

    juce::AudioProcessorValueTreeState& state;
    float before[numValues];
    float after[numValues];
};
