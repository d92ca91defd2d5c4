#include "editor/FieldPositionAttachment.h"

FieldPositionAttachment::FieldPositionAttachment (juce::RangedAudioParameter& p, juce::Slider& s,
                                                  std::function<double (float)> toS, std::function<float (double)> toP)
    : parameter (p), slider (s), toSlider (std::move (toS)), toParameter (std::move (toP)),
      attachment (p, [this] (float v) { slider.setValue (toSlider (v), juce::dontSendNotification); }, nullptr)
{
    sendInitialUpdate();
}

FieldPositionAttachment::~FieldPositionAttachment() = default;

void FieldPositionAttachment::sendInitialUpdate()
{
    slider.setValue (toSlider (parameter.convertFrom0to1 (parameter.getValue())), juce::dontSendNotification);
}
