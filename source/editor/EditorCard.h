#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowfen::editor
{
// A head card or LFO panel: a rounded panel outlined and tabbed in its head's colour.
class Card : public juce::Component
{
public:
    Card() = default;
    ~Card() override;

    void paint (juce::Graphics& g) override;

    juce::Colour accent; // set by the owner to its head's colour
};
} // namespace marrowfen::editor
