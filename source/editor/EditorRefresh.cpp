#include "editor/VanqMarrowfenEditor.h"

#include "editor/MissedMouseRelease.h"
#include "editor/Palette.h"
#include "engine/SafeConvert.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <algorithm>
#include <cmath>

// The 20 Hz refresh: the editor registers no listeners, so everything that follows the processor
// (texts, ranges, colours, enabled states, bindings, the page layout) is polled here. It reads only
// published atomics and parameter values, sets controls without notification and writes no
// parameter.

namespace
{
namespace palette = marrowfen::palette;

juce::String headId (int head, const char* word) { return "h" + juce::String (head + 1) + "_" + word; }

// The size-lock lengths in quarter notes, from 1/128 to a whole note.
constexpr double sizeLockQuarters[] { 1.0 / 32.0, 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 2.0, 1.0, 2.0, 3.0, 4.0 };

// Sets a knob's "modulation" property and repaints it only when the dot moved.
void setModulationDot (juce::Slider& knob, double proportion)
{
    auto& properties = knob.getProperties();
    const auto* old = properties.getVarPointer ("modulation");
    if (old != nullptr && (double) *old == proportion)
        return;

    properties.set ("modulation", proportion);
    knob.repaint();
}
} // namespace

float VanqMarrowfenEditor::parameterValue (const juce::String& id) const
{
    return processor.getParameterValue (processor.getValueTreeState().getRawParameterValue (id));
}

int VanqMarrowfenEditor::parameterInt (const juce::String& id) const
{
    return marrowfen::truncateToInt (parameterValue (id));
}

bool VanqMarrowfenEditor::parameterOn (const juce::String& id) const
{
    return parameterValue (id) > 0.5f;
}

float VanqMarrowfenEditor::summedModulation (int head, int destination) const
{
    const float sum = processor.getLfoBank (0).getPublishedValue (head, destination)
                    + processor.getLfoBank (1).getPublishedValue (head, destination);
    return std::isfinite (sum) ? juce::jlimit (-1.0f, 1.0f, sum) : 0.0f;
}

//==================================================================================================
void VanqMarrowfenEditor::setEditorPage (int page)
{
    editorPage = juce::jlimit (0, 2, page);
    routingExpanded = editorPage == 2;
    processor.lfoCollapsed.exchange (editorPage != 1);

    auto& state = processor.getValueTreeState().state;
    state.setProperty ("editorPage", editorPage, nullptr);
    state.setProperty ("routingExpanded", routingExpanded, nullptr);
    resized();
}

void VanqMarrowfenEditor::timerCallback()
{
    // A drag in a window the host has hidden ends here, before the next movement over the window
    // could go on with it, and so does a drag whose button was let go while the window was away. The
    // released control's handlers may have a host close the editor.
    const juce::Component::SafePointer<juce::Component> stillOpen (this);
    if (marrowfen::editor::deliverMissedMouseRelease (*this) && stillOpen == nullptr)
        return;

    auto& state = processor.getValueTreeState().state;

    // 1. Page and pair follow the state tree, so a loaded state takes effect here.
    bool layoutChanged = headsFoldedSeen != processor.headControlsCollapsed.load();

    const int page = juce::jlimit (0, 2, (int) state.getProperty ("editorPage", editorPage));
    if (page != editorPage)
    {
        editorPage = page;
        routingExpanded = page == 2;
        layoutChanged = true;
    }

    const int pair = juce::jlimit (0, 2, (int) state.getProperty ("headPair", headPair));
    if (pair != headPair)
    {
        headPair = pair;
        layoutChanged = true;
    }

    // 2. Every head, shown or not.
    const double sixteenth = processor.getSixteenthSeconds();
    for (int head = 0; head < 6; ++head)
        layoutChanged = refreshHead (head, sixteenth) || layoutChanged;

    // 3. Layout, at most once.
    const bool modulationPage = editorPage == 1;
    const bool lfoShown = lfoControls[(size_t) (2 * headPair)][0].card.isVisible();
    const bool gridWanted = editorPage == 0 && ! processor.sequenceCollapsed.load();
    if (lfoShown != modulationPage || stepGrid.isVisible() != gridWanted || layoutChanged)
        resized();

    refreshRecordRow();
    refreshTransport (sixteenth);
    refreshSequence();
    refreshMasterEffect();
    refreshScenes();
    refreshReadouts();
}

//==================================================================================================
bool VanqMarrowfenEditor::refreshHead (int head, double sixteenth)
{
    auto& controls = headControls[(size_t) head];
    bool layoutChanged = false;

    // 2.1 and 2.2: what decides the card's layout and binding.
    const bool details = (bool) processor.getValueTreeState().state.getProperty ("headDetail" + juce::String (head), false);
    if (details != controls.detailsOpen)
    {
        controls.detailsOpen = details;
        layoutChanged = true;
    }

    const int fxType = parameterInt (headId (head, "filterType"));
    const int rhythm = parameterOn (headId (head, "rhythmMode")) ? 1 : 0;
    if (rhythm != controls.rhythmShown)
    {
        controls.rhythmShown = rhythm;
        layoutChanged = true;
    }
    if (fxType != controls.boundFx)
    {
        bindHeadFX (head, fxType);
        layoutChanged = true;
    }

    auto& position = controls.knobs[0];
    auto& size = controls.knobs[1];
    auto& tune = controls.knobs[3];

    // 2.3 and 2.4: the field-position knobs follow the field and the tempo.
    if (controls.timeAttachment != nullptr)
        controls.timeAttachment->sendInitialUpdate();
    position.updateText();

    const double sizeMaximum = std::max (std::min (16.0 * sixteenth, 12.0), 0.01);
    if (size.getMinimum() != 0.01 || size.getMaximum() != sizeMaximum || size.getInterval() != 0.001)
        size.setRange (0.01, sizeMaximum, 0.001);
    if (controls.sizeAttachment != nullptr)
        controls.sizeAttachment->sendInitialUpdate();
    const int sizeLock = parameterInt (headId (head, "sizeLock"));
    size.setEnabled (sizeLock <= 0);
    size.updateText();

    // 2.5 TUNE steps in semitones while pitch snap is on.
    const double tuneInterval = parameterOn (headId (head, "pitchSnap")) ? 1.0 : 0.01;
    if (tune.getMinimum() != -24.0 || tune.getMaximum() != 24.0 || tune.getInterval() != tuneInterval)
        tune.setRange (-24.0, 24.0, tuneInterval);

    // 2.6 and 2.7
    controls.detailsButton.setButtonText (controls.detailsOpen ? "LESS" : "DETAILS");
    const bool sounding = processor.getActiveFieldEngine().headActive[(size_t) head].load (std::memory_order_relaxed);
    controls.title.setText ("HEAD 0" + juce::String (head + 1) + (sounding ? " / ACTIVE" : ""), juce::dontSendNotification);

    // 2.8 and 2.9
    refreshModulationDots (head, fxType, sizeLock, sixteenth);

    // 2.10 The AMOUNT caption names what the amount means in the play mode.
    static const char* const amountCaptions[] { "REPEATS", "CYCLES", "SCAN STEP", "LOOP SPAN" };
    controls.detailLabels[2].setText (amountCaptions[juce::jlimit (0, 3, parameterInt (headId (head, "playMode")))],
                                      juce::dontSendNotification);

    // 2.11
    for (auto& knob : controls.knobs)
        knob.updateText();
    for (auto& knob : controls.detailKnobs)
        knob.updateText();

    // 2.12 A synced LFO runs at its division, a free one at its rate.
    for (int lfo = 0; lfo < 2; ++lfo)
    {
        auto& panel = lfoControls[(size_t) head][(size_t) lfo];
        const bool sync = parameterOn (headId (head, lfo == 0 ? "lfoTiming" : "lfo2Timing"));
        panel.rateKnob.setEnabled (! sync);
        panel.divisionBox.setEnabled (sync);
    }

    return layoutChanged;
}

void VanqMarrowfenEditor::refreshModulationDots (int head, int fxType, int sizeLock, double sixteenth)
{
    auto& controls = headControls[(size_t) head];

    // The proportion of a knob's travel at which the modulated value sits, or -1 when the knob's
    // destination is not modulated.
    auto dot = [] (juce::Slider& knob, float modulation, auto modulate)
    {
        if (std::abs (modulation) <= 0.0001f)
        {
            setModulationDot (knob, -1.0);
            return;
        }

        const double value = juce::jlimit (knob.getMinimum(), knob.getMaximum(), (double) modulate (knob.getValue(), (double) modulation));
        setModulationDot (knob, knob.valueToProportionOfLength (value));
    };

    dot (controls.knobs[0], summedModulation (head, 1),
         [] (double v, double m) { return std::fmod (v + m / 2.0 + 1.0, 1.0); });

    if (sizeLock >= 1)
    {
        const int lock = std::min (sizeLock, 9);
        dot (controls.knobs[1], summedModulation (head, 5), [sixteenth, lock] (double, double m)
        {
            const int index = juce::jlimit (0, 8, lock - 1 + juce::roundToInt (8.0 * m));
            return 4.0 * sixteenth * sizeLockQuarters[index];
        });
    }
    else
    {
        dot (controls.knobs[1], summedModulation (head, 5), [sixteenth] (double v, double m)
        {
            const double size = v * std::pow (2.0, 2.0 * m);
            return size < 0.01 ? 0.01 : std::min (size, 16.0 * sixteenth);
        });
    }

    dot (controls.knobs[2], summedModulation (head, 2), [] (double v, double m) { return v * std::pow (2.0, 2.0 * m); });
    dot (controls.knobs[3], summedModulation (head, 6), [] (double v, double m) { return v + 24.0 * m; });
    dot (controls.knobs[4], summedModulation (head, 3), [] (double v, double m) { return v + 1.25 * m; });

    // The texture knobs mean what the head's effect type makes of them.
    const bool filter = fxType >= 1 && fxType <= 3;
    const int first = filter ? 7 : (fxType == 4 ? 11 : (fxType == 5 ? 13 : 0));
    const int second = filter ? 10 : (fxType == 4 ? 12 : (fxType == 5 ? 14 : 0));
    const float firstModulation = first > 0 ? summedModulation (head, first) : 0.0f;
    const float secondModulation = second > 0 ? summedModulation (head, second) : 0.0f;

    if (filter)
        dot (controls.textureKnobs[0], firstModulation, [] (double v, double m) { return v * std::pow (2.0, 4.0 * m); });
    else if (fxType == 4)
        dot (controls.textureKnobs[0], firstModulation, [] (double v, double m) { return v + 24.0 * m; });
    else
        dot (controls.textureKnobs[0], firstModulation, [] (double v, double m) { return v + 14.0 * m; });

    if (fxType == 5)
        dot (controls.textureKnobs[1], secondModulation, [] (double v, double m) { return v * std::pow (2.0, 6.0 * m); });
    else
        dot (controls.textureKnobs[1], secondModulation, [] (double v, double m) { return v + m; });
}

//==================================================================================================
void VanqMarrowfenEditor::refreshRecordRow()
{
    const int field = processor.getActiveField();
    const bool frozen = processor.fieldFrozen.load();

    // 4.1 and 4.2
    for (int i = 0; i < 2; ++i)
        recordButtons[(size_t) i].setColour (juce::TextButton::buttonColourId,
                                             i == field ? palette::accentColour.darker (0.4f) : palette::panelColour);

    freezeButton.setToggleState (parameterOn (field == 0 ? "freeze" : "freezeB"), juce::dontSendNotification);
    freezeButton.setButtonText (processor.freezeChangePending.load() ? (frozen ? "ROLL QUEUED" : "HOLD QUEUED") : "HOLD");

    // 4.3 and 4.4
    const auto capture = processor.getCaptureState();
    const bool capturing = capture == CaptureState::armed || capture == CaptureState::capturing;
    captureButton.setButtonText (capturing ? "CANCEL" : "ARM");
    captureButton.setEnabled (capturing || parameterValue ("captureLength") > 0.0f);
    captureLengthBox.setEnabled (! capturing);

    // 4.5 The first matching state wins.
    const juce::String fieldName = field == 0 ? "A / " : "B / ";
    juce::String status;
    if (processor.isFieldSwitchPending())
        status = "TARGET QUEUED";
    else if (capture == CaptureState::armed)
        status = "TAKE QUEUED";
    else if (capture == CaptureState::capturing)
        status = fieldName + "TAKE " + juce::String (juce::roundToInt (processor.getCaptureProgress() * 100.0f)) + "%";
    else
        status = fieldName + (frozen ? "HELD"
                                     : (! processor.hostPositionValid.load() || processor.isPlaying.load() ? "ROLLING" : "STOPPED"));
    statusLabel.setText (status, juce::dontSendNotification);
}

void VanqMarrowfenEditor::refreshTransport (double sixteenth)
{
    // 5.1 The loop start may not pass the point where the loop would run off the field.
    const double maxStart = loopSlider.maxPosition ? loopSlider.maxPosition() : 0.0;
    const double loopMaximum = maxStart > 0.0 ? maxStart : 1.0;
    if (loopSlider.getMinimum() != 0.0 || loopSlider.getMaximum() != loopMaximum || loopSlider.getInterval() != 0.00001)
        loopSlider.setRange (0.0, loopMaximum, 0.00001);
    if (loopPositionAttachment != nullptr)
        loopPositionAttachment->sendInitialUpdate();
    loopSlider.setEnabled (maxStart > 0.0);

    // 5.2
    abBlendSlider.setEnabled (parameterOn ("abBlendEnabled"));

    // 5.3 and 5.4: with a host position the host's tempo and play state are shown, never written.
    // A host may run at any tempo from 20 to 999 bpm, beyond the bpm parameter's range: the knob's
    // range takes in the tempo in use, and is the parameter's again once the tempo is back within it.
    const bool hostPosition = processor.hostPositionValid.load();
    auto& tempo = topKnobs[1];
    tempo.setEnabled (! hostPosition);
    const double tempoInUse = hostPosition ? 60.0 / (4.0 * sixteenth) : (double) parameterValue ("bpm");
    if (const auto* bpm = processor.getValueTreeState().getParameter ("bpm"))
    {
        const auto& range = bpm->getNormalisableRange();
        const double lowest = std::min ((double) range.start, tempoInUse);
        const double highest = std::max ((double) range.end, tempoInUse);
        if (tempo.getMinimum() != lowest || tempo.getMaximum() != highest)
            tempo.setRange (lowest, highest, (double) range.interval);
    }
    tempo.setValue (tempoInUse, juce::dontSendNotification);

    playButton.setEnabled (! hostPosition);
    playButton.setButtonText (hostPosition ? "HOST" : "RUN");
    if (hostPosition)
        playButton.setToggleState (processor.isPlaying.load(), juce::dontSendNotification);
}

void VanqMarrowfenEditor::refreshSequence()
{
    // 6.1 Following moves the page with the playing step.
    if (processor.sequenceFollow.load() && processor.isPlaying.load())
    {
        const int stepsPerPage = parameterOn ("sequenceResolution") ? 32 : 16;
        processor.sequencePage.exchange (juce::jlimit (0, 3, processor.currentStep.load() / stepsPerPage));
    }

    followButton.setToggleState (processor.sequenceFollow.load(), juce::dontSendNotification);

    // 6.3 and 6.4
    const int bars = 1 << juce::jlimit (0, 2, parameterInt ("sequenceBars"));
    const int shown = juce::jlimit (0, bars - 1, processor.sequencePage.load());
    for (int i = 0; i < 4; ++i)
    {
        auto& button = barButtons[(size_t) i];
        button.setEnabled (i < bars);
        button.setColour (juce::TextButton::buttonColourId, i == shown ? palette::accentColour.darker (0.4f) : palette::panelColour);
    }
    pageLabel.setText ("BAR " + juce::String (shown + 1) + " / " + juce::String (bars), juce::dontSendNotification);

    // 6.5
    pasteButton.setEnabled (processor.isClipboardValid());
    undoButton.setEnabled (sequenceUndo (false));
}

void VanqMarrowfenEditor::refreshMasterEffect()
{
    const int type = parameterInt ("fxType");
    if (type != boundMasterFx)
    {
        bindMasterFX (type);
        resized();
    }

    fxAmountSlider.setEnabled (type > 0);
    masterKnobs[1].setEnabled (type > 0);
    // A synced delay takes its time from the division box, a free one from the TIME knob.
    const bool syncedDelay = type == 3 && parameterOn ("fxDelaySync");
    masterKnobs[0].setEnabled (type > 0 && ! syncedDelay);
    fxDelayDivisionBox.setEnabled (syncedDelay);
}

void VanqMarrowfenEditor::refreshScenes()
{
    const int pending = processor.getPendingSceneIndex();
    const int selected = processor.getSelectedScene();
    const int active = processor.getActiveSceneIndex();

    for (int i = 0; i < 4; ++i)
    {
        auto& button = sceneButtons[(size_t) i];
        button.setButtonText ("S" + juce::String (i + 1) + (active == i ? "*" : ""));
        button.setColour (juce::TextButton::buttonColourId,
                          pending == i ? palette::accentColour
                                       : (selected == i ? palette::accentColour.darker (0.55f) : palette::panelColour));
    }

    sceneRecall.setEnabled (processor.hasScene (selected));
    sceneCancel.setEnabled (pending >= 0);
}

void VanqMarrowfenEditor::refreshReadouts()
{
    // 9. The master output's peak in dB, -100 for silence.
    const float peak = processor.getMasterPeakLevel();
    const double decibels = peak > 0.0f && std::isfinite (peak) ? std::max (20.0 * std::log10 ((double) peak), -100.0) : -100.0;
    fxOutLabel.setText ("FX OUT " + juce::String (decibels, 1) + " dB", juce::dontSendNotification);

    // 10. A clip shows for half a second after it was last seen; taking the flag clears it.
    juce::String word;
    if (processor.takeMasterClipped())
    {
        clipHoldTicks = 10;
        word = "OUT CLIP";
    }
    else
    {
        if (clipHoldTicks > 0)
            --clipHoldTicks;
        word = clipHoldTicks > 0 ? "OUT CLIP" : (processor.fieldFrozen.load() ? "HELD FIELD" : "LIVE FIELD");
    }

    versionLabel.setText (juce::String ("v") + JucePlugin_VersionString + "   DSP " + juce::String (processor.dspLoad.load() * 100.0, 1)
                              + "%  BLK " + juce::String (processor.lastBlockSize.load()) + "  /  " + word,
                          juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, clipHoldTicks > 0 ? palette::accentColour : palette::mutedColour);
}
