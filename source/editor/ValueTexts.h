#pragma once

#include <juce_core/juce_core.h>

// Value-to-text and text-to-value functions of the editor's knobs. The FX pairs depend on the
// effect type a knob pair is bound to and on the knob's index in the pair (0 or 1).
namespace marrowfen::texts
{
juce::String knobPercentText (double value);
double knobPercentValue (const juce::String& text);

juce::String headFxText (int fxType, int knob, double value);
double headFxValue (int fxType, int knob, const juce::String& text);

juce::String masterFxText (int fxType, int knob, double value);
double masterFxValue (int fxType, int knob, const juce::String& text);
} // namespace marrowfen::texts
