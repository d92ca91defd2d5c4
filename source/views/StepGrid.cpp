#include "views/StepGrid.h"

#include "editor/Palette.h"
#include "processor/VanqMarrowfenProcessor.h"

StepGrid::StepGrid (VanqMarrowfenProcessor& owner) : processor (&owner)
{
    startTimerHz (20);
}

StepGrid::~StepGrid() = default;

void StepGrid::paint (juce::Graphics& g)
{
    g.fillAll (marrowfen::palette::panelColour);
}

void StepGrid::mouseDown (const juce::MouseEvent&) {}
void StepGrid::timerCallback() { repaint(); }
