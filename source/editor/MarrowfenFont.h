#pragma once

#include <juce_graphics/juce_graphics.h>

// Fonts in the editor's embedded typeface. The framework's JUCE 8 font options do not exist here;
// every font the editor and the views draw with is made through this one function.
namespace marrowfen
{
juce::Font marrowfenFont (float height, bool bold = false);
} // namespace marrowfen
