#include "editor/MarrowfenFont.h"

namespace marrowfen
{
// Placeholder until the embedded typeface is wired in: the framework's default sans-serif.
juce::Font marrowfenFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace marrowfen
