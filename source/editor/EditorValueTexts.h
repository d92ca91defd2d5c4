#pragma once

#include <juce_core/juce_core.h>

// Value texts of the head knobs whose units the generic binders do not cover: SPEED, TUNE, LEVEL
// and the play-mode AMOUNT knob, whose meaning follows the head's play mode (0 Repeat, 1 Ping-pong,
// 2 Scan, 3 Hold).
namespace marrowfen::texts
{
juce::String speedText (double value); // "1.00x"
juce::String tuneText (double value);  // "-3.5 st"
juce::String levelText (double value); // "70%", "33.3%"

juce::String modeAmountText (int playMode, double value);
double modeAmountValue (int playMode, const juce::String& text);
} // namespace marrowfen::texts
