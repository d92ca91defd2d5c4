#include "editor/ValueTexts.h"

namespace marrowfen::texts
{
juce::String knobPercentText (double value) { return juce::String (value * 100.0) + "%"; }
double knobPercentValue (const juce::String& text) { return text.getDoubleValue() / 100.0; }

juce::String headFxText (int, int, double value) { return juce::String (value); }
double headFxValue (int, int, const juce::String& text) { return text.getDoubleValue(); }

juce::String masterFxText (int, int, double value) { return juce::String (value); }
double masterFxValue (int, int, const juce::String& text) { return text.getDoubleValue(); }
} // namespace marrowfen::texts
