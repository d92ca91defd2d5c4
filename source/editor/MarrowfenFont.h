#pragma once

#include <juce_graphics/juce_graphics.h>

// Fonts in the editor's embedded typeface. The framework's JUCE 8 font options do not exist here;
// every font the editor and the views draw with is made through these functions.
//
// A font built from a height alone would look its face up through the process-wide default
// look-and-feel, which a plug-in must leave to its host; these fonts carry the embedded typeface
// itself, so they draw in it whatever look is the default.
namespace marrowfen
{
// The embedded Rajdhani SemiBold, made on first use and shared by every editor for the module's life.
juce::Typeface::Ptr marrowfenTypeface();

// The embedded face at this height. The module embeds one weight only, SemiBold, and this
// framework drops a font's typeface whenever its style flags change, so a bold request gets the
// same SemiBold face rather than a system face with a bold name.
juce::Font marrowfenFont (float height, bool bold = false);

// The given font's height, horizontal scale, kerning and underline in the embedded face.
juce::Font marrowfenFontLike (const juce::Font& font);
} // namespace marrowfen
