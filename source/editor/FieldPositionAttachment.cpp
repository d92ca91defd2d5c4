#include "editor/FieldPositionAttachment.h"

FieldPositionAttachment::FieldPositionAttachment (juce::RangedAudioParameter& p, juce::Slider& s,
                                                  std::function<double (float)> toS, std::function<float (double)> toP)
    : parameter (p), slider (s), toSlider (std::move (toS)), toParameter (std::move (toP)),
      attachment (p, [this] (float v) { slider.setValue (toSlider (v), juce::dontSendNotification); }, nullptr)
{
    slider.onDragStart = [this]
    {
        gestureActive = true;
        attachment.beginGesture();
    };

    slider.onDragEnd = [this]
    {
        attachment.endGesture();
        gestureActive = false;
    };

    // Outside a drag (typed text, double-click, a wheel step) each change is a whole gesture of its own.
    slider.onValueChange = [this]
    {
        const float value = toParameter (slider.getValue());
        if (gestureActive)
            attachment.setValueAsPartOfGesture (value);
        else
            attachment.setValueAsCompleteGesture (value);
    };

    // Mapped once: a later change of the field length does not move the default.
    const double defaultOnSlider = toSlider (parameter.convertFrom0to1 (parameter.getDefaultValue()));
    slider.setDoubleClickReturnValue (true, defaultOnSlider, juce::ModifierKeys::altModifier);

    sendInitialUpdate();
}

FieldPositionAttachment::~FieldPositionAttachment()
{
    // The host must never be left inside a gesture when the editor closes mid-drag.
    if (gestureActive)
        attachment.endGesture();

    slider.onValueChange = nullptr;
    slider.onDragStart = nullptr;
    slider.onDragEnd = nullptr;
}

void FieldPositionAttachment::sendInitialUpdate()
{
    slider.setValue (toSlider (parameter.convertFrom0to1 (parameter.getValue())), juce::dontSendNotification);
}
