// Step-sequence editing: every operation takes a picture of the 2,304 sequence values, changes the
// picture, and, if anything differs, runs one undoable transaction that writes the changes.

#include "processor/VanqMarrowfenProcessor.h"

#include "engine/SafeConvert.h"
#include "params/ParameterIds.h"
#include "processor/RawParameters.h"
#include "processor/SequenceEdit.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// There is one slot per head, step and kind, in the layout of SequenceEdit::indexOf.
constexpr int numValues = SequenceEdit::numValues;
// The low six bits are set, one per head, for headReleaseMask.
constexpr int allHeads = 0x3f;

// These are the three values each step holds; the order is the kind argument of sequenceParamId
// and indexOf.
enum Kind { on = 0, probability = 1, accent = 2 };

juce::RangedAudioParameter* sequenceParameter (juce::AudioProcessorValueTreeState& state, int head, int step, int kind)
{
    // This is null when no parameter has the built id, and each caller checks for that.
    return state.getParameter (marrowfen::params::sequenceParamId (head, step, kind));
}

// The normalised accent of a cleared step: 100 %, not the accent maximum.
float fullAccent (juce::AudioProcessorValueTreeState& state, int head, int step)
{
    auto* parameter = sequenceParameter (state, head, step, accent);
    // Converting 1.0 gives the normalised position of 100 % inside a range that reaches higher
    // (setStepProbabilityAccent allows 1.5). Without the parameter it falls back to 0.
    return parameter != nullptr ? parameter->convertTo0to1 (1.0f) : 0.0f;
}
} // namespace

//==============================================================================
int VanqMarrowfenProcessor::stepsPerSequencePage() const
{
    // A page has 32 steps when sequenceResolution is on, otherwise 16.
    return marrowfen::isOn (getParameterValue (globalRaw[marrowfen::raw::sequenceResolution])) ? 32 : 16;
}

int VanqMarrowfenProcessor::displayedSequencePage() const
{
    // Bars clamped to 0..2 give 1, 2 or 4 pages. The stored page is clamped into them, so with
    // bars 2 a page of 5 shows page 3 and a negative page shows 0.
    const int bars = juce::jlimit (0, 2, marrowfen::truncateToInt (getParameterValue (globalRaw[marrowfen::raw::sequenceBars])));
    const int pages = 1 << bars;
    const int page = sequencePage.load();
    return page < 0 ? 0 : std::min (page, pages - 1);
}

// The parameters' own values, not the scene snapshot's: the edit writes parameters.
void VanqMarrowfenProcessor::readSequencePicture (float* picture)
{
    for (int head = 0; head < numHeads; ++head)
        for (int step = 0; step < numSteps; ++step)
            for (int kind = 0; kind < 3; ++kind)
            {
                auto* parameter = sequenceParameter (apvts, head, step, kind);
                // A missing parameter reads as 0 in the picture.
                picture[SequenceEdit::indexOf (head, step, kind)] = parameter != nullptr ? parameter->getValue() : 0.0f;
            }
}

void VanqMarrowfenProcessor::commitSequenceEdit (const float* before, const float* after, const juce::String& transactionName)
{
    bool changed = false;
    // The comparison stops at the first difference. Identical pictures return early, so an edit
    // that changes nothing adds no undo step.
    for (int i = 0; i < numValues && ! changed; ++i)
        changed = ! (before[i] == after[i]); // NaN counts as a change

    if (! changed)
        return;

    undoManager.perform (std::make_unique<SequenceEdit> (apvts, before, after), transactionName);
}

//==============================================================================
void VanqMarrowfenProcessor::editSequence (int head, int step, bool clear, int page)
{
    // An active scene snapshot is committed first, so the picture holds the scene's values.
    // Otherwise the later commit would overwrite this edit.
    commitActiveSceneSnapshot();

    std::vector<float> before ((size_t) numValues);
    readSequencePicture (before.data());
    auto after = before;

    if (clear)
    {
        // The shift is log2 of the page size, so k >> pageShift is step k's page; with 16 steps,
        // step 37 is on page 2.
        const int pageShift = stepsPerSequencePage() == 32 ? 5 : 4;

        for (int j = 0; j < numHeads; ++j)
        {
            // A negative head clears every head, and a negative page clears every page.
            if (head >= 0 && head != j)
                continue;

            for (int k = 0; k < numSteps; ++k)
            {
                if (page >= 0 && (k >> pageShift) != page)
                    continue;

                // A cleared step is off, has full probability (normalised 1) and has 100 % accent.
                after[(size_t) SequenceEdit::indexOf (j, k, on)] = 0.0f;
                after[(size_t) SequenceEdit::indexOf (j, k, probability)] = 1.0f;
                after[(size_t) SequenceEdit::indexOf (j, k, accent)] = fullAccent (apvts, j, k);
            }
        }
    }
    else if (head >= 0 && head < numHeads && step >= 0 && step < numSteps)
    {
        // The on flag flips. An out-of-range head or step leaves the picture unchanged, so no
        // transaction is made.
        auto& value = after[(size_t) SequenceEdit::indexOf (head, step, on)];
        value = marrowfen::isOn (value) ? 0.0f : 1.0f;
    }

    commitSequenceEdit (before.data(), after.data(), clear ? "Clear sequence" : "Edit step");
}

void VanqMarrowfenProcessor::toggleStep (int head, int step)
{
    editSequence (head, step, false, -1);
}

void VanqMarrowfenProcessor::clearSequencePage()
{
    // The page is taken before the edit commits a scene that may change the sequence length.
    const int page = displayedSequencePage();
    editSequence (-1, -1, true, page);
    // fetch_or keeps any head bits already set and not yet taken.
    headReleaseMask.fetch_or (allHeads);
}

void VanqMarrowfenProcessor::clearHeadSequence (int head)
{
    editSequence (head, -1, true, -1);
    // A negative head flags all heads; otherwise only that head's bit is set (head 2 gives 0b100),
    // with larger indices taken as the last head.
    headReleaseMask.fetch_or (head < 0 ? allHeads : 1 << std::min (head, numHeads - 1));
}

// Deliberately leaves an activated scene snapshot alone; its commit will overwrite this edit where
// the scene differs.
void VanqMarrowfenProcessor::setStepProbabilityAccent (int head, int step, float newProbability, float newAccent)
{
    // An out-of-range step returns before any picture is read.
    if (head < 0 || head >= numHeads || step < 0 || step >= numSteps)
        return;

    std::vector<float> before ((size_t) numValues);
    readSequencePicture (before.data());
    auto after = before;

    // A value that is not a number would pass the clamps and reach the trigger gain; it keeps the
    // step's current setting instead.
    if (! std::isnan (newProbability))
        if (auto* parameter = sequenceParameter (apvts, head, step, probability))
            after[(size_t) SequenceEdit::indexOf (head, step, probability)] = parameter->convertTo0to1 (juce::jlimit (0.0f, 1.0f, newProbability));

    if (! std::isnan (newAccent))
        if (auto* parameter = sequenceParameter (apvts, head, step, accent))
            after[(size_t) SequenceEdit::indexOf (head, step, accent)] = parameter->convertTo0to1 (juce::jlimit (0.0f, 1.5f, newAccent));

    commitSequenceEdit (before.data(), after.data(), "Edit probability/accent");
}

//==============================================================================
void VanqMarrowfenProcessor::copySequencePage()
{
    commitActiveSceneSnapshot();

    // The whole clipboard is zeroed, so a 16-step copy leaves steps 16..31 at 0.
    std::fill (&pageClipboard[0][0][0], &pageClipboard[0][0][0] + numHeads * 32 * 3, 0.0f);

    const int page = displayedSequencePage();
    // The page size at copy time is kept for paste, which may run at another resolution.
    clipboardStepsPerPage = stepsPerSequencePage();

    // Page p covers steps p × size to p × size + size − 1; at 16 steps, page 1 is steps 16..31.
    for (int head = 0; head < numHeads; ++head)
        for (int j = 0; j < clipboardStepsPerPage; ++j)
            for (int kind = 0; kind < 3; ++kind)
                if (auto* parameter = sequenceParameter (apvts, head, page * clipboardStepsPerPage + j, kind))
                    pageClipboard[head][j][kind] = parameter->getValue();

    clipboardValid.store (true, std::memory_order_relaxed);
}

void VanqMarrowfenProcessor::pasteSequencePage()
{
    // Paste does nothing until a copy has filled the clipboard.
    if (! clipboardValid.load (std::memory_order_relaxed))
        return;

    commitActiveSceneSnapshot();

    std::vector<float> before ((size_t) numValues);
    readSequencePicture (before.data());
    auto after = before;

    const int page = displayedSequencePage();
    const int stepsPerPage = stepsPerSequencePage();
    // Only the smaller page size is pasted. A 16-step clipboard fills the first half of a 32-step
    // page and leaves the rest, while a 32-step clipboard pasted into a 16-step page uses its
    // first 16 steps.
    const int count = std::min (stepsPerPage, clipboardStepsPerPage);

    for (int head = 0; head < numHeads; ++head)
        for (int j = 0; j < count; ++j)
            for (int kind = 0; kind < 3; ++kind)
                after[(size_t) SequenceEdit::indexOf (head, page * stepsPerPage + j, kind)] = pageClipboard[head][j][kind];

    commitSequenceEdit (before.data(), after.data(), "Paste sequence page");
}
