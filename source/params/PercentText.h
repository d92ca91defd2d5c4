#pragma once

#include <juce_core/juce_core.h>

namespace marrowfen::params
{
// 0.7 -> "70%": the value times 100 in single precision, rounded with ties to even.
// The length argument is the framework's and is ignored.
juce::String percentText (float value, int maximumLength);

// The inverse of percentText: "50%" and "50" both read as 0.5.
float percentValue (const juce::String& text);
} // namespace marrowfen::params
