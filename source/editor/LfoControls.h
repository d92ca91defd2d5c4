#pragma once

#include "editor/EditorCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowfen::editor
{
// One LFO's panel on the MODULATION page; every control is a child of `card`.
struct LfoControls
{
    Card card;
    juce::Label title;
    juce::Label speedLabel, depthLabel;
    juce::ComboBox destinationBox, shapeBox, timingBox, divisionBox, retriggerBox;
    juce::Slider rateKnob, depthKnob;
};
} // namespace marrowfen::editor
