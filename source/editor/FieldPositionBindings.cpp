#include "editor/FieldPositionBindings.h"

#include "params/ParameterIds.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <cmath>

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

std::atomic<float>* rawFor (VanqMarrowfenProcessor& processor, const juce::String& id)
{
    auto* raw = processor.getValueTreeState().getRawParameterValue (id);
    jassert (raw != nullptr);
    return raw;
}

// The active field's length in seconds, read afresh on every call: a capture, a field switch or a
// tempo change may have changed it since the last one. Never zero: an engine holds at least a sample.
double activeFieldSeconds (const VanqMarrowfenProcessor& processor)
{
    const auto& engine = processor.getActiveFieldEngine();
    return (double) engine.getPublishedLength() / engine.getSampleRate();
}

// The largest loop start, as a fraction of the four-bar field, that the loop length leaves free.
double loopMaxPosition (const VanqMarrowfenProcessor& processor, std::atomic<float>* loopBars)
{
    const auto bars = (int) processor.getParameterValue (loopBars);
    if (bars == 0)
        return 0.75;
    if (bars == 1)
        return 0.5;
    return 0.0;
}
} // namespace

std::unique_ptr<FieldPositionAttachment> bindLoopSlider (FieldLoopPositionSlider& slider, VanqMarrowfenProcessor& processor)
{
    auto* loopBars = rawFor (processor, "loopBars");

    slider.maxPosition = [&processor, loopBars] { return loopMaxPosition (processor, loopBars); };

    // Loop starts fall on the sixteenths of the four-bar field, in the meter the host reports.
    slider.snapFunction = [&slider, &processor] (double x)
    {
        const double largest = slider.maxPosition();
        const double step = 1.0 / (processor.quartersPerBar.load() * 16.0);
        const double snapped = step * std::round (x / step);
        if (snapped < 0.0)
            return 0.0;
        return juce::jmin (largest, snapped);
    };

    slider.setRange (0.0, 0.75, 0.00001);

    return std::make_unique<FieldPositionAttachment> (
        parameterFor (processor, "loopPosition"), slider,
        [&slider] (float p) { return slider.maxPosition() * (double) p; },
        [&slider] (double x)
        {
            // A four-bar loop leaves no free range: the start is 0 rather than a division by zero.
            if (slider.maxPosition() > 0.0)
                return (float) (x / slider.maxPosition());
            return 0.0f;
        });
}

std::unique_ptr<FieldPositionAttachment> bindPositionKnob (HeadTimeSlider& slider, VanqMarrowfenProcessor& processor, int head)
{
    slider.setRange (0.0, 1.0, 0.00001);

    // Only the positions the head itself can take: a beat-grid mark of the field or a sixteenth.
    slider.snapFunction = [&processor] (double x)
    {
        const float timeValue = processor.secondsToTimeValue (activeFieldSeconds (processor) * x);
        const double seconds = processor.timeValueToSeconds (timeValue);
        return seconds / activeFieldSeconds (processor);
    };

    slider.textFromValueFunction = [] (double value) { return juce::String (value * 100.0, 1) + "%"; };
    slider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue() / 100.0; };

    auto attachment = std::make_unique<FieldPositionAttachment> (
        parameterFor (processor, marrowfen::params::headParamId (head, "time")), slider,
        [&processor] (float t) { return processor.timeValueToSeconds (t) / activeFieldSeconds (processor); },
        [&processor] (double x) { return processor.secondsToTimeValue (activeFieldSeconds (processor) * x); });

    // Grabbing a head's knob selects that head before its gesture begins.
    slider.onDragStart = [&processor, head, wrapped = std::move (slider.onDragStart)]
    {
        processor.selectedHead.exchange (juce::jlimit (0, VanqMarrowfenProcessor::numHeads - 1, head));
        if (wrapped)
            wrapped();
    };

    return attachment;
}

std::unique_ptr<FieldPositionAttachment> bindSizeKnob (HeadTimeSlider& slider, VanqMarrowfenProcessor& processor, int head)
{
    auto* sizeLock = rawFor (processor, marrowfen::params::headParamId (head, "sizeLock"));

    slider.setRange (0.01, sizeKnobMaximum (processor), 0.001);
    slider.textFromValueFunction = [] (double value) { return juce::String (value, 3) + " s"; };
    slider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };

    return std::make_unique<FieldPositionAttachment> (
        parameterFor (processor, marrowfen::params::headParamId (head, "size")), slider,
        // A size lock's note length replaces the size the parameter holds.
        [&processor, sizeLock, head] (float v)
        {
            if (processor.getParameterValue (sizeLock) > 0.0f)
                return processor.getHeadSizeSeconds (head);
            return (double) v;
        },
        [] (double x) { return (float) x; });
}

double sizeKnobMaximum (const VanqMarrowfenProcessor& processor)
{
    return juce::jmin (16.0 * processor.getSixteenthSeconds(), 12.0);
}
} // namespace marrowfen::fieldPosition
