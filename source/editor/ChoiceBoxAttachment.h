#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Binds a choice parameter to a combo box the way the framework's combo-box attachment does (item
// i + 1 stands for choice i, each choice in the box is one complete host gesture), and tells the
// user's own choices apart: onUserChoice runs after a choice made in the box, never when the box
// follows the parameter (automation, a recalled scene, a loaded state).
class ChoiceBoxAttachment : private juce::ComboBox::Listener
{
public:
    ChoiceBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box, juce::UndoManager* undoManager,
                         std::function<void()> onUserChoice);
    ~ChoiceBoxAttachment() override;

private:
    void showParameterValue (float value);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::RangedAudioParameter& parameter;
    juce::ComboBox& box;
    std::function<void()> onUserChoice;
    juce::ParameterAttachment attachment;
    bool followingParameter = false; // the box is being moved to the parameter's value

    JUCE_DECLARE_NON_COPYABLE (ChoiceBoxAttachment)
};
