#include "editor/FieldPositionBindings.h"

#include "params/ParameterIds.h"
#include "processor/VanqMarrowfenProcessor.h"

namespace marrowfen::fieldPosition
{
namespace
{
juce::RangedAudioParameter& parameterFor (VanqMarrowfenProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace

std::unique_ptr<FieldPositionAttachment> bindLoopSlider (FieldLoopPositionSlider& slider, VanqMarrowfenProcessor& processor)
{
    slider.setRange (0.0, 0.75, 0.00001);
    return std::make_unique<FieldPositionAttachment> (
        parameterFor (processor, "loopPosition"), slider,
        [] (float p) { return 0.75 * p; }, [] (double x) { return (float) (x / 0.75); });
}

std::unique_ptr<FieldPositionAttachment> bindPositionKnob (HeadTimeSlider& slider, VanqMarrowfenProcessor& processor, int head)
{
    slider.setRange (0.0, 1.0, 0.00001);
    return std::make_unique<FieldPositionAttachment> (
        parameterFor (processor, marrowfen::params::headParamId (head, "time")), slider,
        [] (float t) { return (double) t; }, [] (double x) { return (float) x; });
}

std::unique_ptr<FieldPositionAttachment> bindSizeKnob (HeadTimeSlider& slider, VanqMarrowfenProcessor& processor, int head)
{
    slider.setRange (0.01, sizeKnobMaximum (processor), 0.001);
    return std::make_unique<FieldPositionAttachment> (
        parameterFor (processor, marrowfen::params::headParamId (head, "size")), slider,
        [] (float v) { return (double) v; }, [] (double x) { return (float) x; });
}

double sizeKnobMaximum (const VanqMarrowfenProcessor& processor)
{
    return juce::jmin (16.0 * processor.getSixteenthSeconds(), 12.0);
}
} // namespace marrowfen::fieldPosition
