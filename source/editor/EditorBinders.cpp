/*
 * Binds the editor's controls to processor parameters. Helpers style each slider, combo box or
 * toggle and keep its attachment in one of the editor's lists. When bindHeadFX or bindMasterFX
 * receives a different type, the two texture knobs of a head, or the two master knobs, are rebound
 * from tables of parameter pairs; any drag in progress is ended first. A slider being dragged
 * carries draggingProperty, and endDragsInProgress walks the component tree for it, so a closing
 * editor can end the host gestures that the attachments began.
 */
#include "editor/VanqMarrowfenEditor.h"

#include "editor/MarrowfenFont.h"
#include "editor/Palette.h"
#include "editor/ValueTexts.h"
#include "params/ParameterIds.h"
#include "processor/VanqMarrowfenProcessor.h"

namespace
{
// Text box sizes in pixels: the box under a knob, and the height of a horizontal slider's box.
constexpr int knobTextBoxWidth = 74;
constexpr int knobTextBoxHeight = 15;
constexpr int horizontalTextBoxHeight = 18;

void setTextBoxColours (juce::Slider& slider)
{
    slider.setColour (juce::Slider::textBoxTextColourId, marrowfen::palette::inkColour);
    // A default juce::Colour is fully transparent, so the text box draws no background or outline.
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour());
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour());
}

// Parameters shown in percent carry the label "%"; their knobs read and write percent texts.
void usePercentTextsIfPercent (juce::Slider& slider, const juce::RangedAudioParameter* parameter)
{
    // Only a label of exactly "%" qualifies. An unknown id gives a null parameter, and the slider
    // then keeps its default texts.
    if (parameter == nullptr || parameter->getLabel() != "%")
        return;

    slider.textFromValueFunction = [] (double value) { return marrowfen::texts::knobPercentText (value); };
    slider.valueFromTextFunction = [] (const juce::String& text) { return marrowfen::texts::knobPercentValue (text); };
    // Shows the new text at once rather than at the next value change.
    slider.updateText();
}

// Marks the slider while the user drags it, so that closing the editor mid-drag can end the gesture
// that the framework attachment began (the attachment does not end it when destroyed).
void markDrags (juce::Slider& slider)
{
    // These properties are the only record that dropDrag and endDragsInProgress consult.
    slider.onDragStart = [&slider] { slider.getProperties().set (VanqMarrowfenEditor::draggingProperty, true); };
    slider.onDragEnd = [&slider] { slider.getProperties().remove (VanqMarrowfenEditor::draggingProperty); };
}

// Ends a drag in progress on a knob that is about to be bound to another parameter. A press on a
// disabled slider does nothing but clear the slider's drag: its drag-end notification ends the
// gesture on the parameter that began it, and the moves still to come from the same press are
// ignored, so the knob moves again only when it is pressed again.
void dropDrag (juce::Slider& slider)
{
    if (! slider.getProperties().contains (VanqMarrowfenEditor::draggingProperty))
        return;

    // The enabled state is restored afterwards, so a disabled knob stays disabled once the drag is
    // dropped.
    const bool enabled = slider.isEnabled();
    slider.setEnabled (false);
    const auto now = juce::Time::getCurrentTime();
    // A press on the main mouse source at the slider's origin is enough, because a disabled slider
    // ignores where it was pressed.
    slider.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(),
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                        juce::MouseInputSource::defaultTiltY, &slider, &slider, now, {}, now, 1, false));
    slider.setEnabled (enabled);
}

struct FxPair
{
    // The ids are parameter words, turned into each head's own ids by headParamId. The captions go
    // on the two labels under the knobs.
    const char* ids[2];
    const char* captions[2];
};

// Indexed by the head texture type; Off binds nothing.
const FxPair headFxPairs[] = {
    { { "", "" }, { "", "" } },
    { { "filterCutoff", "filterResonance" }, { "CUTOFF", "RESONANCE" } },
    { { "filterCutoff", "filterResonance" }, { "CUTOFF", "RESONANCE" } },
    { { "filterCutoff", "filterResonance" }, { "CUTOFF", "RESONANCE" } },
    { { "satDrive", "satTone" }, { "DRIVE", "TONE" } },
    { { "crushBits", "crushDownsample" }, { "BITS", "DOWNSAMPLE" } },
};

// Indexed by the master effect type; Off keeps the saturation pair bound.
const FxPair masterFxPairs[] = {
    { { "fxDrive", "fxTone" }, { "DRIVE", "TONE" } },
    { { "fxDrive", "fxTone" }, { "DRIVE", "TONE" } },
    { { "fxBits", "fxDownsample" }, { "BITS", "DOWNSAMPLE" } },
    { { "fxDelayFree", "fxFeedback" }, { "TIME", "FEEDBACK" } },
    { { "fxDecay", "fxDamping" }, { "DECAY", "DAMPING" } },
};
} // namespace

void VanqMarrowfenEditor::styleLabel (juce::Label& label, const juce::String& text, juce::Component& parent, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (marrowfen::marrowfenFont (12.0f));
    parent.addAndMakeVisible (label);
}

// With attach false, the slider is only styled and added, and it gets its attachment later (the
// master knobs, through bindMasterFX).
void VanqMarrowfenEditor::knob (juce::Slider& slider, const juce::String& paramId, juce::Component& parent, juce::Colour accent, bool attach)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobTextBoxWidth, knobTextBoxHeight);
    setTextBoxColours (slider);
    // The accent is kept on the slider as a 64-bit ARGB number property.
    slider.getProperties().set ("accent", (juce::int64) accent.getARGB());
    // The component ID doubles as the parameter id: endDragsInProgress looks the parameter up by
    // it.
    slider.setComponentID (paramId);
    parent.addAndMakeVisible (slider);

    if (! attach)
        return;

    auto& state = processor.getValueTreeState();
    sliderAttachments.push_back (std::make_unique<SliderAttachment> (state, paramId, slider));
    usePercentTextsIfPercent (slider, state.getParameter (paramId));
    markDrags (slider);
}

void VanqMarrowfenEditor::horizontal (juce::Slider& slider, const juce::String& paramId, juce::Component& parent, int textBoxWidth)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // A width of 0 means the slider shows no text box at all.
    if (textBoxWidth != 0)
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, horizontalTextBoxHeight);
    else
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, horizontalTextBoxHeight);
    setTextBoxColours (slider);
    slider.setComponentID (paramId);
    parent.addAndMakeVisible (slider);

    auto& state = processor.getValueTreeState();
    sliderAttachments.push_back (std::make_unique<SliderAttachment> (state, paramId, slider));
    usePercentTextsIfPercent (slider, state.getParameter (paramId));
    markDrags (slider);
}

void VanqMarrowfenEditor::bindCombo (juce::ComboBox& box, const juce::String& paramId, const juce::StringArray& items, juce::Component& parent)
{
    addComboBox (box, paramId, items, parent);
    // The items exist before the attachment is made, so its first update can select the item for
    // the current value.
    comboAttachments.push_back (std::make_unique<ComboBoxAttachment> (processor.getValueTreeState(), paramId, box));
}

// A box as bindCombo makes it, still without its attachment.
void VanqMarrowfenEditor::addComboBox (juce::ComboBox& box, const juce::String& paramId, const juce::StringArray& items, juce::Component& parent)
{
    // Item IDs start at 1, so item ID i + 1 stands for choice i.
    box.addItemList (items, 1);
    box.setComponentID (paramId);
    parent.addAndMakeVisible (box);
}

void VanqMarrowfenEditor::bindToggle (juce::Button& button, const juce::String& paramId, juce::Component& parent)
{
    // The button toggles itself on click, so the attachment reads the new toggle state as the
    // parameter's value.
    button.setClickingTogglesState (true);
    button.setComponentID (paramId);
    parent.addAndMakeVisible (button);
    buttonAttachments.push_back (std::make_unique<ButtonAttachment> (processor.getValueTreeState(), paramId, button));
}

void VanqMarrowfenEditor::bindHeadFX (int head, int fxType)
{
    auto& controls = headControls[(size_t) head];
    // A call with the type already bound does nothing, so repeated calls neither rebuild
    // attachments nor interrupt a drag.
    if (fxType == controls.boundFx)
        return;
    controls.boundFx = fxType;

    // The old pair goes first, so a knob is never attached to two parameters at once; a drag on it
    // ends with it.
    for (auto& slider : controls.textureKnobs)
        dropDrag (slider);
    for (auto& attachment : controls.fxAttachments)
        attachment.reset();

    // Off (0), or any type outside the table, leaves both knobs without an attachment. Their
    // captions and texts stay as they were.
    if (fxType <= 0 || fxType >= (int) std::size (headFxPairs))
        return;

    const auto& pair = headFxPairs[fxType];
    for (int i = 0; i < 2; ++i)
    {
        auto& slider = controls.textureKnobs[(size_t) i];
        // For example, head 0 with type 4 binds the head's own "satDrive" and "satTone" ids.
        const auto id = marrowfen::params::headParamId (head, pair.ids[i]);
        // The ID follows the new parameter, so endDragsInProgress ends gestures on the right one.
        slider.setComponentID (id);
        controls.fxAttachments[(size_t) i] = std::make_unique<SliderAttachment> (processor.getValueTreeState(), id, slider);
        markDrags (slider);
        controls.textureLabels[(size_t) i].setText (pair.captions[i], juce::dontSendNotification);
        // The type and the knob index are captured by value, so the texts stay with the pair bound
        // now.
        slider.textFromValueFunction = [fxType, i] (double value) { return marrowfen::texts::headFxText (fxType, i, value); };
        slider.valueFromTextFunction = [fxType, i] (const juce::String& text) { return marrowfen::texts::headFxValue (fxType, i, text); };
        slider.updateText();
    }
}

void VanqMarrowfenEditor::bindMasterFX (int fxType)
{
    if (fxType == boundMasterFx)
        return;
    boundMasterFx = fxType;

    for (auto& slider : masterKnobs)
        dropDrag (slider);
    for (auto& attachment : masterFxAttachments)
        attachment.reset();

    // The type is clamped into the table: 7 gives the last pair (DECAY/DAMPING), and -1 gives the
    // Off row, which keeps drive and tone.
    const auto& pair = masterFxPairs[juce::jlimit (0, (int) std::size (masterFxPairs) - 1, fxType)];
    for (int i = 0; i < 2; ++i)
    {
        auto& slider = masterKnobs[(size_t) i];
        slider.setComponentID (pair.ids[i]);
        masterFxAttachments[(size_t) i] = std::make_unique<SliderAttachment> (processor.getValueTreeState(), pair.ids[i], slider);
        markDrags (slider);
        // Labels 3 and 4 caption the two knobs. Labels 0 to 2 are BUS FX, SOURCE and FX MIX, as
        // buildMasterEffect sets them.
        masterLabels[(size_t) (3 + i)].setText (pair.captions[i], juce::dontSendNotification);
        slider.textFromValueFunction = [fxType, i] (double value) { return marrowfen::texts::masterFxText (fxType, i, value); };
        slider.valueFromTextFunction = [fxType, i] (const juce::String& text) { return marrowfen::texts::masterFxValue (fxType, i, text); };
        slider.updateText();
    }
}

// Each marked slider loses its mark and ends the gesture on the parameter its component ID names.
// A slider whose ID names no parameter only loses the mark.
void VanqMarrowfenEditor::endDragsInProgress (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child);
            slider != nullptr && slider->getProperties().contains (draggingProperty))
        {
            slider->getProperties().remove (draggingProperty);
            if (auto* parameter = processor.getValueTreeState().getParameter (slider->getComponentID()))
                parameter->endChangeGesture();
        }
        // Recurses into every child, so sliders nested inside cards or strips are reached too.
        endDragsInProgress (*child);
    }
}
