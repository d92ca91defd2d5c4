#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The plug-in's parameters as a host should list them, built from the ID and naming scheme rather than
// read from the plug-in, so the host's view can be checked against it.
struct ExpectedParameter
{
    juce::String id;
    juce::String name;
};

constexpr int numPluginParameters = 2600;
constexpr int numGlobalParameters = 44; // the global ones and the monitor buses
constexpr int parametersPerHead = 426;  // 42 head parameters, then 128 steps of three

// All of them in layout order.
std::vector<ExpectedParameter> expectedParameters();

// Zero-based layout index of row `row` (1 to 42) of head `head` (1 to 6).
constexpr int headParameterIndex (int head, int row)
{
    return numGlobalParameters + parametersPerHead * (head - 1) + row - 1;
}

// Zero-based layout index of step `step` (1 to 128) of head `head`: kind 0 switch, 1 probability, 2 accent.
constexpr int stepParameterIndex (int head, int step, int kind)
{
    return headParameterIndex (head, 43) + 3 * (step - 1) + kind;
}
