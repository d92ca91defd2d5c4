#include "editor/EditorValueTexts.h"
#include "editor/VanqMarrowfenEditor.h"

#include "processor/VanqMarrowfenProcessor.h"

#include <cmath>

namespace marrowfen::texts
{
juce::String speedText (double value) { return juce::String (value, 2) + "x"; }
juce::String tuneText (double value) { return juce::String (value, 1) + " st"; }
juce::String levelText (double value) { return juce::String (value * 100.0) + "%"; }

// The amount is stored as 0..1 and shown in the play mode's own unit: a repeat or cycle count
// (1, 2, 4, 8), a scan step (1/128 .. 1/4 note) or a hold span (3.1% .. 100% of the window).
juce::String modeAmountText (int playMode, double value)
{
    if (playMode <= 1)
    {
        static const char* const counts[] { "1", "2", "4", "8" };
        return counts[juce::jlimit (0, 3, juce::roundToInt (value * 3.0))];
    }

    if (playMode == 2)
    {
        static const char* const steps[] { "1/128", "1/64", "1/32", "1/16", "1/8", "1/4" };
        return steps[juce::jlimit (0, 5, juce::roundToInt (value * 5.0))];
    }

    return juce::String (100.0 * std::pow (2.0, 5.0 * (value - 1.0)), 1) + "%";
}

// A typed number, with anything that does not read as a finite number taken as 0.
static double typedNumber (const juce::String& text)
{
    const double number = text.getDoubleValue();
    return std::isfinite (number) ? number : 0.0;
}

double modeAmountValue (int playMode, const juce::String& text)
{
    if (playMode <= 1)
    {
        const double count = juce::jlimit (1.0, 8.0, typedNumber (text));
        return std::round (std::log2 (count)) / 3.0;
    }

    if (playMode == 2)
    {
        // "1/32" and a bare "32" both name the note's denominator.
        const auto denominatorText = text.containsChar ('/') ? text.fromLastOccurrenceOf ("/", false, false) : text;
        const double denominator = typedNumber (denominatorText);
        return juce::jlimit (0.0, 1.0, std::log2 (128.0 / std::max (denominator, 4.0)) / 5.0);
    }

    const double percent = typedNumber (text);
    return juce::jlimit (0.0, 1.0, std::log2 (std::max (percent, 3.125) / 100.0) / 5.0 + 1.0);
}
} // namespace marrowfen::texts

//==================================================================================================
// Commands of the editor's buttons and boxes. Each writes one word or property, or calls one
// processor operation, then asks for a layout or a refresh where the change must show at once;
// everything else shows at the refresh timer's next tick.

namespace
{
int clampHead (int head) { return juce::jlimit (0, 5, head); }
} // namespace

void VanqMarrowfenEditor::freezeClicked()
{
    processor.toggleFreeze();
}

void VanqMarrowfenEditor::recordTargetClicked (int field)
{
    // Sent even when the field already records: the host sees the user's choice as a gesture.
    auto* parameter = processor.getValueTreeState().getParameter ("recordField");
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) field));
    parameter->endChangeGesture();
}

void VanqMarrowfenEditor::captureClicked()
{
    const auto state = processor.getCaptureState();
    if (state == CaptureState::armed || state == CaptureState::capturing)
        processor.cancelCapture();
    else
        processor.requestCapture(); // posts nothing while the capture length is Manual
}

void VanqMarrowfenEditor::headsFoldClicked()
{
    processor.headControlsCollapsed.exchange (! processor.headControlsCollapsed.load());
    resized();
}

void VanqMarrowfenEditor::headSelectedInField (int head)
{
    // The field view selects the head itself; the editor only follows with the pair that shows it.
    headPair = juce::jlimit (0, 2, head / 2);
    processor.getValueTreeState().state.setProperty ("headPair", headPair, nullptr);
    resized();
}

void VanqMarrowfenEditor::headPairClicked (int pair)
{
    headPair = juce::jlimit (0, 2, pair);
    processor.getValueTreeState().state.setProperty ("headPair", headPair, nullptr);
    processor.selectedHead.exchange (clampHead (2 * pair));
    resized();
}

void VanqMarrowfenEditor::playModeChanged (int head)
{
    processor.selectedHead.exchange (clampHead (head));
}

void VanqMarrowfenEditor::detailsClicked (int head)
{
    auto& card = headControls[(size_t) clampHead (head)];
    card.detailsOpen = ! card.detailsOpen;
    processor.getValueTreeState().state.setProperty ("headDetail" + juce::String (clampHead (head)), card.detailsOpen, nullptr);
    resized();
}

void VanqMarrowfenEditor::sequenceFoldClicked()
{
    processor.sequenceCollapsed.exchange (! processor.sequenceCollapsed.load());
    resized();
}

void VanqMarrowfenEditor::barPageClicked (int page)
{
    processor.sequenceFollow.exchange (false);
    processor.sequencePage.exchange (juce::jlimit (0, 3, page));
    timerCallback();
}

void VanqMarrowfenEditor::followClicked()
{
    processor.sequenceFollow.exchange (followButton.getToggleState());
}

void VanqMarrowfenEditor::copyClicked() { processor.copySequencePage(); }
void VanqMarrowfenEditor::pasteClicked() { processor.pasteSequencePage(); }
void VanqMarrowfenEditor::clearClicked() { processor.clearSequencePage(); }
void VanqMarrowfenEditor::undoClicked() { sequenceUndo (true); }

bool VanqMarrowfenEditor::sequenceUndo (bool perform)
{
    auto& history = processor.getUndoManager();
    return perform ? history.undo() : history.canUndo();
}

void VanqMarrowfenEditor::sceneClicked (int scene)
{
    processor.setSelectedScene (juce::jlimit (0, 3, scene));
    timerCallback();
}

void VanqMarrowfenEditor::storeSceneClicked()
{
    processor.storeScene();
    timerCallback();
}

void VanqMarrowfenEditor::recallSceneClicked()
{
    processor.recallScene(); // declines an empty slot or a recall with no free snapshot
    timerCallback();
}

void VanqMarrowfenEditor::cancelSceneClicked()
{
    processor.cancelPendingScene();
}

//==================================================================================================
juce::String VanqMarrowfenEditor::speedText (double value) { return marrowfen::texts::speedText (value); }
juce::String VanqMarrowfenEditor::tuneText (double value) { return marrowfen::texts::tuneText (value); }
juce::String VanqMarrowfenEditor::levelText (double value) { return marrowfen::texts::levelText (value); }

// The play mode is read at every call, so the texts follow a mode change (or a scene) at once.
int VanqMarrowfenEditor::headPlayMode (int head) const
{
    auto& state = processor.getValueTreeState();
    const float mode = processor.getParameterValue (state.getRawParameterValue ("h" + juce::String (clampHead (head) + 1) + "_playMode"));
    return std::isfinite (mode) ? (int) mode : 0;
}

juce::String VanqMarrowfenEditor::modeAmountText (int head, double value) const
{
    return marrowfen::texts::modeAmountText (headPlayMode (head), value);
}

double VanqMarrowfenEditor::modeAmountValue (int head, const juce::String& text) const
{
    return marrowfen::texts::modeAmountValue (headPlayMode (head), text);
}
