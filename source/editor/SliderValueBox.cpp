#include "editor/SliderValueBox.h"

SliderValueBox::SliderValueBox() : juce::Label ({}, {}) {}

bool SliderValueBox::keyPressed (const juce::KeyPress& key)
{
    // An open box is the modal component, so keys that reach the window while its editor holds no
    // focus come here.
    if (auto* textEditor = getCurrentTextEditor())
    {
        textEditor->grabKeyboardFocus();
        return textEditor->keyPressed (key);
    }

    return juce::Label::keyPressed (key);
}

std::unique_ptr<juce::AccessibilityHandler> SliderValueBox::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

void SliderValueBox::editorShown (juce::TextEditor* textEditor)
{
    openingDoubleClick.boxOpened();
    textEditor->addMouseListener (&openingDoubleClick, false);
    otherEditors.start();
    juce::Label::editorShown (textEditor);
}

void SliderValueBox::editorAboutToBeHidden (juce::TextEditor* textEditor)
{
    otherEditors.stop();
    textEditor->removeMouseListener (&openingDoubleClick);
    juce::Label::editorAboutToBeHidden (textEditor);
}

// The framework closes a box whose editor is left without the focus, also when the focus left the
// window altogether; the editor's loss of focus comes through here as well.
void SliderValueBox::textEditorTextChanged (juce::TextEditor& textEditor)
{
    const bool keptOpenForTheWindow = ! hasKeyboardFocus (true) && isShowing() && windowWithoutFocus();
    if (! keptOpenForTheWindow)
        juce::Label::textEditorTextChanged (textEditor);
}

// An open box is modal: the framework would hand it the keys that reach any window of the plug-in,
// and bring its window to the front, focus and all, whenever another one got the focus. Another
// instance's editor keeps its own events; the watch closes the box when that editor comes to the
// front, takes the focus or a click. The box's own pop-ups, such as its menu, are modal in their turn.
bool SliderValueBox::canModalEventBeSentToComponent (const juce::Component* target)
{
    return target != nullptr && otherEditors.isInAnotherEditor (*target);
}

// The framework hears the focus leave and come back through the window's events, and hands the
// box its loss later still, in a message of its own. By then the X server may have given the window
// the focus again (a host that takes it for a moment and hands it back, on a busy machine), while
// the framework has yet to hear of it and give the box the focus back: the window counts as without
// the focus until the framework has it in one of the window's components again.
bool SliderValueBox::windowWithoutFocus() const
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool heardInWindow = focused != nullptr && focused->getPeer() == peer;
    return ! heardInWindow || ! peer->isFocused();
}

// As a click elsewhere in the editor closes the box: the typed value takes.
void SliderValueBox::closeForOtherEditor()
{
    if (isBeingEdited())
        inputAttemptWhenModal();
}

void SliderValueBox::OpeningDoubleClick::boxOpened()
{
    openingPresses = juce::Desktop::getInstance().getMouseButtonClickCounter();
}

void SliderValueBox::OpeningDoubleClick::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only the press that followed the opening one: a later double-click selects a word as usual.
    if (juce::Desktop::getInstance().getMouseButtonClickCounter() != openingPresses + 1)
        return;

    if (auto* textEditor = dynamic_cast<juce::TextEditor*> (e.eventComponent))
        textEditor->setHighlightedRegion ({ 0, textEditor->getTotalNumChars() });
}
