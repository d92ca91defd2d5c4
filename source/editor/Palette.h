#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The editor's colours, shared by the look, the editor and the views.
namespace marrowfen::palette
{
inline const juce::Colour inkColour { 0xffeee8dc };        // primary text and fine detail
inline const juce::Colour mutedColour { 0xffa4a5a6 };      // secondary text
inline const juce::Colour accentColour { 0xffff8b53 };     // the orange accent
inline const juce::Colour panelColour { 0xff202329 };      // cards and idle selector buttons
inline const juce::Colour backgroundColour { 0xff141519 }; // window background

// Indexed by the zero-based head index.
inline const std::array<juce::Colour, 6> headColours {
    juce::Colour (0xff16d9e5), juce::Colour (0xffa95bd7), juce::Colour (0xffff752b),
    juce::Colour (0xff75c94d), juce::Colour (0xffffce34), juce::Colour (0xff3996e8)
};

// The field view's waveform and loop marks; the same value as head 1's colour, kept apart on purpose.
inline const juce::Colour waveformColour { 0xff16d9e5 };
} // namespace marrowfen::palette
