/*
 * Keeps a combo box and a choice parameter in step in both directions. Parameter changes arrive
 * through the ParameterAttachment callback and select the matching item with followingParameter
 * raised, so comboBoxChanged can tell them from the user's picks. A user's pick is written back as
 * one complete gesture, and only then is onUserChoice run.
 */
#include "editor/ChoiceBoxAttachment.h"

ChoiceBoxAttachment::ChoiceBoxAttachment (juce::RangedAudioParameter& p, juce::ComboBox& b, juce::UndoManager* undoManager,
                                          std::function<void()> onChoice)
    : parameter (p), box (b), onUserChoice (std::move (onChoice)),
      attachment (p, [this] (float value) { showParameterValue (value); }, undoManager)
{
    // The box is synced before the listener is added, so this first selection never reaches
    // comboBoxChanged.
    attachment.sendInitialUpdate();
    box.addListener (this);
}

ChoiceBoxAttachment::~ChoiceBoxAttachment()
{
    box.removeListener (this);
}

void ChoiceBoxAttachment::showParameterValue (float value)
{
    // With 6 items, a value whose normalised form is 0.4 selects round(0.4 * 5) = 2.
    const int index = juce::roundToInt (parameter.convertTo0to1 (value) * (float) (box.getNumItems() - 1));
    if (index == box.getSelectedItemIndex())
        return;

    // Synchronous, so that the change notification it sends arrives while the flag is up.
    const juce::ScopedValueSetter<bool> following (followingParameter, true);
    box.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ChoiceBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (followingParameter)
        return;

    const int items = box.getNumItems();
    const float normalised = items > 1 ? (float) box.getSelectedItemIndex() / (float) (items - 1) : 0.0f;
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));

    if (onUserChoice != nullptr)
        onUserChoice();
}
