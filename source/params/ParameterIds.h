#pragma once

#include <juce_core/juce_core.h>

namespace marrowfen::params
{
// Head and step arguments are zero-based; the IDs they build count from 1 ("h1_step1").
juce::String headParamId (int head, const juce::String& base);
juce::String stepParamId (int head, int step);
juce::String probabilityParamId (int head, int step);

// kind 0: the step switch, 1: its probability, anything else: its accent.
juce::String sequenceParamId (int head, int step, int kind);

constexpr int numHeads = 6;
constexpr int numSteps = 128;
constexpr int numGlobalParameters = 36;
constexpr int numMonitorParameters = 8;
constexpr int numHeadSettings = 42;
constexpr int numParametersPerHead = numHeadSettings + 3 * numSteps;
constexpr int numParameters = numGlobalParameters + numMonitorParameters + numHeads * numParametersPerHead;
} // namespace marrowfen::params
