#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Binds a parameter to a slider through a pair of mappings, keeping the host informed with change
// gestures: a drag is one gesture, any other change of the slider one complete gesture.
class FieldPositionAttachment
{
public:
    FieldPositionAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider,
                             std::function<double (float)> toSlider, std::function<float (double)> toParameter);
    ~FieldPositionAttachment();

    // Sets the slider from the parameter without writing anything back.
    void sendInitialUpdate();

private:
    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    std::function<double (float)> toSlider;
    std::function<float (double)> toParameter;
    juce::ParameterAttachment attachment;
    bool gestureActive = false;

    JUCE_DECLARE_NON_COPYABLE (FieldPositionAttachment)
};
