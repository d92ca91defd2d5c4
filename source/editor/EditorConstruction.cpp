/*
 * Builds the editor's surface one section at a time. Each build function creates its row's knobs,
 * boxes, buttons and labels, binds them to parameters through the binding helpers, and wires
 * clicks to the editor's command methods. Some also read saved view state, such as the editor page
 * and the head pair, from the value tree's properties. buildSceneStrip moves controls that
 * buildScenes put on the surface into the strip, so it must run after buildScenes. paintHeader
 * draws the title band above everything.
 */
#include "editor/VanqMarrowfenEditor.h"

#include "editor/CaptionLists.h"
#include "editor/FieldPositionBindings.h"
#include "editor/MarrowfenFont.h"
#include "editor/Palette.h"
#include "processor/VanqMarrowfenProcessor.h"

using namespace marrowfen::palette;

namespace
{
// The same snap choices serve the freeze snap and the scene quantize boxes. The order matches each
// parameter's choice indexes.
const juce::StringArray quantizeItems { "NOW", "BEAT", "BAR" };
// Shared by the loop length and sequence length boxes.
const juce::StringArray barCountItems { "1 BAR", "2 BARS", "4 BARS" };
} // namespace

void VanqMarrowfenEditor::buildTopBar()
{
    // Parallel arrays read with the same index, so they must hold at least as many entries as
    // topKnobs.
    static const char* const ids[] = { "input", "bpm", "feedback", "mix" };
    static const char* const captions[] = { "REC GAIN", "TEMPO", "RECYCLE", "DRY/WET" };

    for (size_t i = 0; i < topKnobs.size(); ++i)
    {
        // attach is true, so each knob gets its attachment, its percent texts where they apply,
        // and drag marks.
        knob (topKnobs[i], ids[i], surface, accentColour, true);
        styleLabel (topKnobLabels[i], captions[i], surface, mutedColour);
        topKnobLabels[i].setJustificationType (juce::Justification::centred);
    }

    // TEMPO also shows a host's tempo, which may lie outside the bpm parameter's range; the
    // parameter's own text would clamp it. One decimal, as the parameter's step of 0.1 shows.
    auto& tempo = topKnobs[1];
    // For example, a host tempo of 128 shows as "128.0". Only the display is replaced; typed text
    // is still read by the attachment's own function.
    tempo.textFromValueFunction = [] (double bpm) { return juce::String (bpm, 1); };
    tempo.updateText();

    styleLabel (versionLabel, "0.15.1 / SIX HEADS", surface, mutedColour);
    versionLabel.setTooltip ("DSP: measured processing time relative to audio deadline. BLK: actual samples in the latest "
                             "plugin audio callback; this can differ from the driver buffer setting.");

    bindToggle (playButton, "play", surface);

    // This button has no parameter attachment: a click toggles its own state and then
    // freezeClicked toggles the processor's freeze.
    freezeButton.setClickingTogglesState (true);
    freezeButton.setComponentID ("freezeField");
    freezeButton.setTooltip ("Hold or resume the selected recording on the chosen snap boundary.");
    freezeButton.onClick = [this] { freezeClicked(); };
    surface.addAndMakeVisible (freezeButton);
}

void VanqMarrowfenEditor::buildRecordRow()
{
    styleLabel (recordLabel, "RECORD", surface, accentColour);

    static const char* const recordTexts[] = { "A", "B" };
    static const char* const recordIds[] = { "recordA", "recordB" };
    for (size_t i = 0; i < recordButtons.size(); ++i)
    {
        recordButtons[i].setButtonText (recordTexts[i]);
        recordButtons[i].setComponentID (recordIds[i]);
        // i is captured by value, so button 0 records into field A and button 1 into field B.
        recordButtons[i].onClick = [this, i] { recordTargetClicked ((int) i); };
        surface.addAndMakeVisible (recordButtons[i]);
    }

    bindCombo (freezeQuantizeBox, "freezeQuantize", quantizeItems, surface);
    styleLabel (snapLabel, "SNAP", surface, mutedColour);
    // ROLL comes first, so choice 0 of captureLength is the rolling take.
    bindCombo (captureLengthBox, "captureLength", { "ROLL", "1 BAR", "2 BARS", "4 BARS" }, surface);
    styleLabel (takeLabel, "TAKE", surface, mutedColour);

    captureButton.setComponentID ("captureButton");
    captureButton.onClick = [this] { captureClicked(); };
    surface.addAndMakeVisible (captureButton);

    styleLabel (statusLabel, "A / ROLLING", surface, inkColour);
    bindToggle (abBlendButton, "abBlendEnabled", surface);
    // A width of 0 gives the blend slider no text box.
    horizontal (abBlendSlider, "abBlend", surface, 0);
    abBlendSlider.setTooltip ("Blend both recorded fields. Only Record A/B receives new input.");
    styleLabel (playbackLabel, "A      PLAYBACK      B", surface, mutedColour);
    bindToggle (loopButton, "loopOn", surface);
    bindCombo (loopBarsBox, "loopBars", barCountItems, surface);
    styleLabel (startLabel, "START", surface, mutedColour);

    // The loop slider is bound through the field-position helper rather than a SliderAttachment,
    // with its style set before binding.
    loopSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    loopSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    auto attachment = marrowfen::fieldPosition::bindLoopSlider (loopSlider, processor);
    loopSlider.setComponentID ("loopPosition");
    surface.addAndMakeVisible (loopSlider);
    // The raw pointer is taken before the move, since attachment is empty afterwards. It stays
    // valid while positionAttachments owns the object.
    loopPositionAttachment = attachment.get();
    positionAttachments.push_back (std::move (attachment));
}

void VanqMarrowfenEditor::buildPageTabs()
{
    juce::TextButton* const tabs[] = { &playPage, &lfoFold, &routingFold };
    static const char* const ids[] = { "playPage", "lfoFold", "routingFold" };
    // Pages 0, 1 and 2 are the PLAY, LFO and routing tabs, the same range that editorPage is
    // clamped to below.
    for (int page = 0; page < 3; ++page)
    {
        tabs[page]->setComponentID (ids[page]);
        tabs[page]->onClick = [this, page] { setEditorPage (page); };
        surface.addAndMakeVisible (*tabs[page]);
    }

    const auto& state = processor.getValueTreeState().state;
    // A saved page outside 0..2 is clamped. The routing section counts as expanded only on page 2.
    editorPage = juce::jlimit (0, 2, (int) state.getProperty ("editorPage", 0));
    routingExpanded = editorPage == 2;
}

void VanqMarrowfenEditor::buildPairRow()
{
    headControlsFold.setComponentID ("headControlsFold");
    headControlsFold.onClick = [this] { headsFoldClicked(); };
    surface.addAndMakeVisible (headControlsFold);

    for (int i = 0; i < (int) headPairButtons.size(); ++i)
    {
        auto& button = headPairButtons[(size_t) i];
        // Button i names heads 2i + 1 and 2i + 2; for example, i = 1 gives "H3 - H4".
        button.setButtonText ("H" + juce::String (2 * i + 1) + " - H" + juce::String (2 * i + 2));
        button.setComponentID ("headPair" + juce::String (i + 1));
        surface.addAndMakeVisible (button);
        button.onClick = [this, i] { headPairClicked (i); };
    }

    styleLabel (pairLabel, "PAIR VIEW / SIX-HEAD ENGINE", surface, mutedColour);

    const auto& state = processor.getValueTreeState().state;
    // With no saved pair, the selected head decides: head 5 gives pair 5 / 2 = 2.
    headPair = juce::jlimit (0, 2, (int) state.getProperty ("headPair", processor.selectedHead.load() / 2));
    // A head picked in the field view also switches the pair shown.
    historyView.onHeadSelected = [this] (int head) { headSelectedInField (head); };
}

void VanqMarrowfenEditor::buildPatternRow()
{
    sequenceFold.setComponentID ("sequenceFold");
    sequenceFold.onClick = [this] { sequenceFoldClicked(); };
    surface.addAndMakeVisible (sequenceFold);

    styleLabel (pageLabel, "1 / 1", surface, mutedColour);
    // The sequence length reuses the loop's bar-count texts, so the two parameters must list their
    // choices in the same order.
    bindCombo (sequenceBarsBox, "sequenceBars", barCountItems, surface);
    bindCombo (sequenceResolutionBox, "sequenceResolution", { "1/16", "1/32" }, surface);

    for (int i = 0; i < (int) barButtons.size(); ++i)
    {
        auto& button = barButtons[(size_t) i];
        button.setButtonText (juce::String (i + 1));
        // Button i opens bar page i. barPageClicked clamps the page to 0..3 and turns following
        // off.
        button.onClick = [this, i] { barPageClicked (i); };
        surface.addAndMakeVisible (button);
    }

    // The button keeps its own toggle state, and followClicked copies that state into the
    // processor.
    followButton.setClickingTogglesState (true);
    followButton.onClick = [this] { followClicked(); };
    surface.addAndMakeVisible (followButton);

    for (auto* button : { &copyButton, &pasteButton, &clearButton, &undoButton })
        surface.addAndMakeVisible (*button);
    copyButton.onClick = [this] { copyClicked(); };
    pasteButton.onClick = [this] { pasteClicked(); };
    clearButton.onClick = [this] { clearClicked(); };
    undoButton.onClick = [this] { undoClicked(); };

    clearButton.setTooltip ("Clear the displayed bar. Right-click a lane label to clear its whole pattern.");
    stepGrid.setTooltip ("Two lanes. Right-click cells for probability/accent; right-click a lane name to clear that "
                         "lane. Pages are bars.");
}

void VanqMarrowfenEditor::buildMasterEffect()
{
    // The order of these types must match masterFxPairs in bindMasterFX: OFF and SATURATION both
    // bind drive and tone.
    bindCombo (fxTypeBox, "fxType", { "OFF", "SATURATION", "BITCRUSH", "DELAY", "REVERB" }, surface);
    bindCombo (fxSourceBox, "fxSource", { "INPUT", "HEADS", "FIELD LOOP", "ALL" }, surface);
    horizontal (fxAmountSlider, "fxAmount", surface, 50);
    bindCombo (fxDelaySyncBox, "fxDelaySync", { "FREE", "SYNC" }, surface);
    bindCombo (fxDelayDivisionBox, "fxDelayDivision",
               { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "1/8 D", "1/4 D", "1/16 T", "1/8 T", "1/4 T" },
               surface);

    // DRIVE and TONE are only the starting captions of the two master knobs; bindMasterFX replaces
    // them for each type.
    static const char* const captions[] = { "BUS FX", "SOURCE", "FX MIX", "DRIVE", "TONE" };
    for (size_t i = 0; i < masterLabels.size(); ++i)
        styleLabel (masterLabels[i], captions[i], surface, mutedColour);

    // Bound to the current effect's pair by the first refresh.
    for (auto& slider : masterKnobs)
        knob (slider, {}, surface, accentColour, false);
}

void VanqMarrowfenEditor::buildScenes()
{
    styleLabel (scenesLabel, "SCENES", surface, accentColour);

    for (int i = 0; i < (int) sceneButtons.size(); ++i)
    {
        auto& button = sceneButtons[(size_t) i];
        // Button i selects scene i, labelled from S1.
        button.setButtonText ("S" + juce::String (i + 1));
        button.onClick = [this, i] { sceneClicked (i); };
        surface.addAndMakeVisible (button);
    }

    sceneStore.setComponentID ("sceneStore");
    sceneRecall.setComponentID ("sceneRecall");
    sceneCancel.setComponentID ("sceneCancel");
    for (auto* button : { &sceneStore, &sceneRecall, &sceneCancel })
        surface.addAndMakeVisible (*button);
    sceneStore.onClick = [this] { storeSceneClicked(); };
    sceneRecall.onClick = [this] { recallSceneClicked(); };
    sceneCancel.onClick = [this] { cancelSceneClicked(); };

    // Uses the same NOW/BEAT/BAR texts as the freeze snap box.
    bindCombo (sceneQuantizeBox, "sceneQuantize", quantizeItems, surface);
}

void VanqMarrowfenEditor::buildMonitorBuses()
{
    static const char* const words[] = { "input", "heads", "loop" };
    static const char* const captions[] = { "INPUT MONITOR", "HEADS", "FIELD LOOP" };

    for (size_t i = 0; i < busKnobs.size(); ++i)
    {
        const juce::String word (words[i]);
        // Each word names three parameters; for example, "input" gives inputLevel, inputMute and
        // inputSolo.
        knob (busKnobs[i], word + "Level", surface, accentColour, true);
        styleLabel (busLabels[i], captions[i], surface, mutedColour);
        muteButtons[i].setButtonText ("MUTE");
        soloButtons[i].setButtonText ("SOLO");
        bindToggle (muteButtons[i], word + "Mute", surface);
        bindToggle (soloButtons[i], word + "Solo", surface);
    }
}

void VanqMarrowfenEditor::buildMidiRow()
{
    bindToggle (midiButton, "midiOn", surface);
    bindToggle (velocityButton, "velocityOn", surface);
    bindCombo (keyPitchBox, "keyPitch", { "PITCH OFF", "PITCH RATE", "PITCH TUNE" }, surface);

    // The root note is attached directly rather than through knob or horizontal, so it gets
    // neither percent texts nor drag marks.
    rootNoteSlider.setSliderStyle (juce::Slider::IncDecButtons);
    rootNoteSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 54, 20);
    rootNoteSlider.setComponentID ("rootNote");
    surface.addAndMakeVisible (rootNoteSlider);
    sliderAttachments.push_back (std::make_unique<SliderAttachment> (processor.getValueTreeState(), "rootNote", rootNoteSlider));

    styleLabel (midiHintLabel, "OPTIONAL MIDI / C1-F1 TRIGGER HEADS", surface, mutedColour);
    styleLabel (routingLabel, "ROUTING", surface, accentColour);
}

void VanqMarrowfenEditor::buildSceneStrip()
{
    sceneStrip.setComponentID ("sceneStrip");
    surface.addAndMakeVisible (sceneStrip);

    // Adding a control here takes it off the surface, where buildScenes put it, and moves it into
    // the strip.
    sceneStrip.addAndMakeVisible (scenesLabel);
    for (auto& button : sceneButtons)
        sceneStrip.addAndMakeVisible (button);
    sceneStrip.addAndMakeVisible (sceneStore);
    sceneStrip.addAndMakeVisible (sceneRecall);
    sceneStrip.addAndMakeVisible (sceneQuantizeBox);
    sceneStrip.addAndMakeVisible (sceneCancel);

    styleLabel (fxOutLabel, "FX OUT", sceneStrip, mutedColour);
    // Right-justified so the text ends at the right edge of its box.
    fxOutLabel.setJustificationType (juce::Justification::centredRight);
}

void VanqMarrowfenEditor::paintHeader (juce::Graphics& g)
{
    constexpr int headerHeight = 72; // the accent line and both texts, with room for the glyphs' overhang
    // The background fills whatever area is being repainted, even when the header text is skipped
    // below.
    g.fillAll (backgroundColour);

    // Most repaints (the field view, the readouts) lie below the header: leave its text alone then.
    if (! g.clipRegionIntersects ({ 0, 0, surface.getWidth(), headerHeight }))
        return;

    g.setColour (accentColour);
    // A 2-pixel accent line runs across the full width along the top edge.
    g.fillRect (0, 0, surface.getWidth(), 2);

    g.setFont (marrowfen::marrowfenFont (40.0f, true));
    g.drawText ("MARROWFEN", 18, 4, 280, 43, juce::Justification::centredLeft, true);

    g.setColour (mutedColour);
    g.setFont (marrowfen::marrowfenFont (11.0f));
    // The subtitle starts at y 43, where the 43-pixel title box ends, and sits 2 pixels further
    // right.
    g.drawText ("TEMPORAL AUDIO PROCESSOR", 20, 43, 280, 16, juce::Justification::centredLeft, true);
}
