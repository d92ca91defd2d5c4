#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace marrowfen::editor
{
// The editor's scrolled content. It paints whatever its owner installs (the header) under its children.
class Surface : public juce::Component
{
public:
    Surface() = default;
    ~Surface() override;

    void paint (juce::Graphics& g) override;

    std::function<void (juce::Graphics&)> painter;
};
} // namespace marrowfen::editor
