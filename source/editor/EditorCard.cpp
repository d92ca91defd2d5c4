/*
 * Paints a card as a rounded panel in the panel colour, with a faint outline in its accent colour
 * and a short solid accent tab along the top edge.
 */
#include "editor/EditorCard.h"

#include "editor/Palette.h"

namespace marrowfen::editor
{
Card::~Card() = default;

void Card::paint (juce::Graphics& g)
{
    constexpr float cornerRadius = 7.0f;
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (palette::panelColour);
    g.fillRoundedRectangle (bounds, cornerRadius);

    // Half a pixel in, so the one-pixel outline falls on whole pixels.
    const juce::Rectangle<float> outline (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                          juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                          juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    g.setColour (accent.withAlpha (0.35f));
    g.drawRoundedRectangle (outline, cornerRadius, 1.0f);

    g.setColour (accent);
    // The tab is 42 by 2 pixels and starts 12 pixels from the left.
    g.fillRect (12, 0, 42, 2);
}
} // namespace marrowfen::editor
