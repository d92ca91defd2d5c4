#include "editor/VanqMarrowfenEditor.h"

#include "processor/VanqMarrowfenProcessor.h"

VanqMarrowfenEditor::VanqMarrowfenEditor (VanqMarrowfenProcessor& owner)
    : AudioProcessorEditor (owner), processor (owner)
{
    setResizable (true, false);
    setResizeLimits (1120, 780, 1600, 1200);
    setSize (1120, 900);
}

void VanqMarrowfenEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141519));
    g.setColour (juce::Colour (0xffeee8dc));
    g.setFont (20.0f);
    g.drawText ("TEMPORAL AUDIO PROCESSOR", getLocalBounds().removeFromTop (60), juce::Justification::centred);
}
