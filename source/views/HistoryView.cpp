#include "views/HistoryView.h"

#include "editor/Palette.h"
#include "processor/VanqMarrowfenProcessor.h"

HistoryView::HistoryView (VanqMarrowfenProcessor& owner) : processor (owner)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    startTimerHz (30);
}

HistoryView::~HistoryView() = default;

void HistoryView::paint (juce::Graphics& g)
{
    g.setColour (marrowfen::palette::panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
}

void HistoryView::mouseDown (const juce::MouseEvent&) {}
void HistoryView::mouseDrag (const juce::MouseEvent&) {}
void HistoryView::mouseUp (const juce::MouseEvent&) {}
void HistoryView::timerCallback() { repaint(); }
void HistoryView::setTimeFromX (float) {}
