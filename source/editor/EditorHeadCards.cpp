/*
 * Builds each head's control card and that head's two LFO panels, binding every control to its
 * parameter in the processor's value tree state. buildHeadCard adds the card to headControlsPanel
 * and fills it: title, play mode with its own attachment, reverse toggle, five main knobs, detail
 * knobs, texture knobs and stutter controls. It then calls buildLfoPanel once for each LFO.
 * Nothing here sets bounds, so controls have no size until the layout code places them. The
 * POSITION and SIZE / LOCK knobs are driven by field-position attachments: positionAttachments
 * owns them and the head's controls keep raw pointers to them.
 */
#include "editor/VanqMarrowfenEditor.h"

#include "editor/CaptionLists.h"
#include "editor/FieldPositionBindings.h"
#include "editor/MarrowfenFont.h"
#include "editor/Palette.h"
#include "params/ParameterIds.h"
#include "processor/VanqMarrowfenProcessor.h"

using namespace marrowfen::palette;
using marrowfen::params::headParamId;

// The head index selects entries in headControls and headColours. IDs and captions count heads
// from 1: head 0 gives the component ID "headCard1" and the title "HEAD 01".
void VanqMarrowfenEditor::buildHeadCard (int head)
{
    auto& controls = headControls[(size_t) head];
    auto& card = controls.card;
    const auto colour = headColours[(size_t) head];
    const juce::String number (head + 1);

    card.accent = colour;
    card.setComponentID ("headCard" + number);
    headControlsPanel.addAndMakeVisible (card);

    styleLabel (controls.title, "HEAD 0" + number, card, colour);
    controls.title.setFont (marrowfen::marrowfenFont (15.0f, true));

    // The box also follows its parameter when automation, a scene or a loaded state changes the
    // mode, and the framework's attachment reports that as a change of the box: only the user's own
    // choice may select the head.
    const auto playModeId = headParamId (head, "playMode");
    addComboBox (controls.playModeBox, playModeId, { "REPEAT", "PING-PONG", "SCAN", "HOLD" }, card);
    auto& state = processor.getValueTreeState();
    // The attachment is stored in the head's controls, so it lives exactly as long as those
    // controls. Its callback runs playModeChanged for this head only.
    controls.playModeAttachment = std::make_unique<ChoiceBoxAttachment> (*state.getParameter (playModeId), controls.playModeBox,
                                                                         state.undoManager, [this, head] { playModeChanged (head); });
    bindToggle (controls.reverseButton, headParamId (head, "reverse"), card);

    controls.detailsButton.setComponentID ("headDetails" + number);
    controls.detailsButton.onClick = [this, head] { detailsClicked (head); };
    card.addAndMakeVisible (controls.detailsButton);

    // The saved key counts heads from 0, unlike the IDs.
    controls.detailsOpen = (bool) processor.getValueTreeState().state.getProperty ("headDetail" + juce::String (head), false);

    // knobWords and knobCaptions are indexed in step with controls.knobs, so each array needs at
    // least as many entries as there are knobs. Index 0 pairs "time" with POSITION, and index 4
    // pairs "level" with LEVEL.
    static const char* const knobWords[] = { "time", "size", "rate", "pitch", "level" };
    static const char* const knobCaptions[] = { "POSITION", "SIZE / LOCK", "SPEED", "TUNE", "LEVEL" };
    for (size_t i = 0; i < controls.knobs.size(); ++i)
    {
        // POSITION and SIZE / LOCK reach their parameters only through field-position attachments.
        knob (controls.knobs[i], headParamId (head, knobWords[i]), card, colour, i >= 2);
        styleLabel (controls.knobLabels[i], knobCaptions[i], card, colour);
        controls.knobLabels[i].setJustificationType (juce::Justification::centred);
    }

    // get() is taken before the move. Moving the owner into positionAttachments leaves the
    // attachment at the same address, so controls.timeAttachment stays valid while the vector
    // holds it.
    auto timeAttachment = marrowfen::fieldPosition::bindPositionKnob (controls.knobs[0], processor, head);
    controls.timeAttachment = timeAttachment.get();
    positionAttachments.push_back (std::move (timeAttachment));

    auto sizeAttachment = marrowfen::fieldPosition::bindSizeKnob (controls.knobs[1], processor, head);
    controls.sizeAttachment = sizeAttachment.get();
    positionAttachments.push_back (std::move (sizeAttachment));

    // The speed, tune and level knobs get their display formatters only after they are bound. The
    // updateText loop below redraws any text already shown with the new formatter.
    controls.knobs[2].textFromValueFunction = [] (double value) { return speedText (value); };
    controls.knobs[3].textFromValueFunction = [] (double value) { return tuneText (value); };
    controls.knobs[4].textFromValueFunction = [] (double value) { return levelText (value); };
    // Starts at index 2 because only knobs 2 to 4 received formatters above.
    for (size_t i = 2; i < controls.knobs.size(); ++i)
        controls.knobs[i].updateText();

    bindCombo (controls.sizeLockBox, headParamId (head, "sizeLock"),
               { "FREE", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "3/4", "1/1" }, card);
    bindCombo (controls.pitchSnapBox, headParamId (head, "pitchSnap"), { "FREE TUNE", "SEMITONE" }, card);

    // Index 1 pairs the parameter word "drift" with the caption SLIP. The order must match
    // controls.detailKnobs.
    static const char* const detailWords[] = { "fine", "drift", "modeAmount" };
    static const char* const detailCaptions[] = { "FINE", "SLIP", "AMOUNT" };
    for (size_t i = 0; i < controls.detailKnobs.size(); ++i)
    {
        knob (controls.detailKnobs[i], headParamId (head, detailWords[i]), card, colour, true);
        styleLabel (controls.detailLabels[i], detailCaptions[i], card, mutedColour);
        controls.detailLabels[i].setJustificationType (juce::Justification::centred);
    }

    bindCombo (controls.chokeGroupBox, headParamId (head, "chokeGroup"), { "CHOKE OFF", "CHOKE A", "CHOKE B", "CHOKE C" }, card);

    auto& amount = controls.detailKnobs[2];
    // The AMOUNT knob's text and parsing both depend on the head, so both lambdas capture it.
    // updateText below refreshes the value already displayed.
    amount.textFromValueFunction = [this, head] (double value) { return modeAmountText (head, value); };
    amount.valueFromTextFunction = [this, head] (const juce::String& text) { return modeAmountValue (head, text); };
    amount.updateText();
    amount.setTooltip ("Repeat count / Ping-pong cycles / Scan step / Hold loop length. Playback Amount modulation is "
                       "sampled at head triggers.");

    styleLabel (controls.textureTitle, "TEXTURE", card, mutedColour);
    bindCombo (controls.filterTypeBox, headParamId (head, "filterType"), marrowfen::captions::headFxNames, card);
    styleLabel (controls.untreatedLabel, "Untreated fragment", card, mutedColour);

    // Bound to the current texture's pair by the first refresh.
    for (size_t i = 0; i < controls.textureKnobs.size(); ++i)
    {
        // An empty parameter ID and empty caption leave these knobs unbound until a refresh gives
        // them the texture's pair.
        knob (controls.textureKnobs[i], {}, card, colour, false);
        styleLabel (controls.textureLabels[i], {}, card, colour);
        controls.textureLabels[i].setJustificationType (juce::Justification::centred);
    }

    bindCombo (controls.rhythmModeBox, headParamId (head, "rhythmMode"), { "STUTTER OFF", "STUTTER ON" }, card);
    bindCombo (controls.rhythmDivisionBox, headParamId (head, "rhythmDivision"), { "1/4", "1/8", "1/16", "1/32", "1/64" }, card);
    bindCombo (controls.stutterRepeatsBox, headParamId (head, "stutterRepeats"),
               { "2 REPEATS", "4 REPEATS", "8 REPEATS", "HOLD REPEAT" }, card);
    bindCombo (controls.rhythmPhaseBox, headParamId (head, "rhythmPhase"), { "TRANSPORT", "HEAD TRIGGER", "FREE" }, card);

    styleLabel (controls.decayLabel, "DECAY", card, mutedColour);
    horizontal (controls.stutterDecaySlider, headParamId (head, "stutterDecay"), card, 50);

    buildLfoPanel (head, 0);
    buildLfoPanel (head, 1);
}

// lfo 0 uses the parameter prefix "lfo" and any other value uses "lfo2". For example, id ("Rate")
// yields headParamId (head, "lfoRate") for the first LFO and "lfo2Rate" for the second.
void VanqMarrowfenEditor::buildLfoPanel (int head, int lfo)
{
    auto& panel = lfoControls[(size_t) head][(size_t) lfo];
    auto& card = panel.card;
    const auto colour = headColours[(size_t) head];
    const juce::String prefix = lfo == 0 ? "lfo" : "lfo2";
    // Captures prefix by reference. The lambda is only called inside this function, while prefix
    // is still alive.
    const auto id = [head, &prefix] (const char* word) { return headParamId (head, prefix + word); };

    card.accent = colour;
    lfoPanel.addAndMakeVisible (card);

    // Head 1 with lfo 0 gives "HEAD 02 / LFO 1".
    styleLabel (panel.title, "HEAD 0" + juce::String (head + 1) + " / LFO " + juce::String (lfo + 1), card, colour);

    bindCombo (panel.destinationBox, id ("Destination"), marrowfen::captions::lfoDestinationNames, card);
    bindCombo (panel.shapeBox, id ("Shape"),
               { "SINE", "TRIANGLE", "RAMP UP", "RAMP DOWN", "SQUARE", "SAMPLE & HOLD", "SMOOTH RANDOM" }, card);
    bindCombo (panel.timingBox, id ("Timing"), { "FREE", "SYNC" }, card);
    bindCombo (panel.divisionBox, id ("Division"), marrowfen::captions::lfoDivisionNames, card);
    bindCombo (panel.retriggerBox, id ("Retrigger"), { "FREE-RUNNING", "HEAD TRIGGER", "TRANSPORT" }, card);
    knob (panel.rateKnob, id ("Rate"), card, colour, true);
    knob (panel.depthKnob, id ("Depth"), card, colour, true);
    styleLabel (panel.speedLabel, "SPEED", card, mutedColour);
    styleLabel (panel.depthLabel, "DEPTH", card, mutedColour);

    panel.destinationBox.setTooltip ("17 per-head targets. Size/Lock, Playback Amount and Stutter controls latch on "
                                     "triggers. Enable the corresponding Texture or Stutter mode for effect targets.");
}
