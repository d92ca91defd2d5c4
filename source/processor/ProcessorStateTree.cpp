// Applying a loaded parameter tree: migrating trees of older versions, rebuilding the scene slots and
// restoring the user-interface flags, then handing the tree to the parameter state.

#include "processor/VanqMarrowfenProcessor.h"

#include "engine/SafeConvert.h"
#include "params/ParameterIds.h"
#include "processor/RawParameters.h"

#include <cmath>
#include <string>
#include <unordered_set>

using namespace marrowfen;

namespace
{
// The IDs among a tree's direct children, so each "is it missing?" test is one lookup.
class ChildIds
{
public:
    explicit ChildIds (const juce::ValueTree& tree)
    {
        for (const auto& child : tree)
            ids.insert (child.getProperty ("id").toString().toStdString());
    }

    bool contains (const juce::String& id) const { return ids.count (id.toStdString()) != 0; }
    void add (const juce::String& id) { ids.insert (id.toStdString()); }

private:
    std::unordered_set<std::string> ids;
};

const char* const headTextureWords[] { "filterType", "filterCutoff", "filterResonance", "satDrive", "satTone",
                                       "crushBits", "crushDownsample" };

const char* const headPitchAndRhythmWords[] { "pitch", "fine", "pitchSnap", "rhythmMode", "rhythmDivision",
                                              "rhythmPhase", "rhythmPattern", "rhythmDuty", "stutterRepeats",
                                              "stutterDecay", "filterType", "filterCutoff", "filterResonance",
                                              "satDrive", "satTone", "crushBits", "crushDownsample" };

juce::String headId (int head, const char* word) { return params::headParamId (head, word); }

// A head's LFO 2 parameter, named by its LFO 1 word.
juce::String headLfo2Id (int head, const char* lfoWord)
{
    return params::headParamId (head, juce::String (lfoWord).replace ("lfo", "lfo2"));
}

// Whole-number properties of a loaded tree may hold anything, NaN included.
int intProperty (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    return tree.hasProperty (name) ? truncateToInt ((double) tree.getProperty (name), fallback) : fallback;
}
} // namespace

double VanqMarrowfenProcessor::defaultValueOf (const juce::String& id) const
{
    if (auto* parameter = apvts.getParameter (id))
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    return 0.0;
}

void VanqMarrowfenProcessor::migrateRhythmModes (juce::ValueTree tree)
{
    // Older trees stored the engine's rhythm mode; only mode 3 was the stutter.
    for (auto child : tree)
        if (child.getProperty ("id").toString().endsWith ("_rhythmMode"))
            child.setProperty ("value", intProperty (child, "value", 0) == 3 ? 1.0 : 0.0, nullptr);
}

void VanqMarrowfenProcessor::applyStateTree (juce::ValueTree tree)
{
    // Rhythm modes of trees written before the stutter was the only mode.
    if (! (bool) tree.getProperty ("stutterOnly", false))
    {
        migrateRhythmModes (tree);
        for (auto scene : tree.getChildWithName ("SCENES"))
            migrateRhythmModes (scene);
    }

    // Nothing handed between the threads survives a load; an active snapshot is dropped uncommitted.
    // The audio thread may be halfway through taking a record over, so only it retires the records,
    // at its next block; until then the request keeps them from being committed, saved or reused.
    if (audioMayRun.load())
        sceneRetireRequests.fetch_add (1);
    else
    {
        retireSceneSnapshots();
        sceneRetireRequests.store (0);
    }
    cancelPendingScene();
    activeSceneIndex.exchange (-1);
    captureRequest.exchange (-1);
    captureState.exchange ((int) CaptureState::idle);
    sceneJustApplied.exchange (false);
    for (int field = 0; field < 2; ++field)
    {
        fieldFull[field].exchange (false);
        pendingFreezeWrite[field].exchange (-1);
    }
    captureProgress.exchange (0.0f);

    // Scene slots, each brought up to the current parameter set.
    {
        const juce::ScopedLock sceneGuard (sceneLock);

        for (auto& slot : sceneSlots)
            slot = {};

        for (const auto& stored : tree.getChildWithName ("SCENES"))
        {
            const int slot = intProperty (stored, "slot", -1);
            if (slot < 0 || slot >= numScenes)
                continue;

            auto scene = stored.createCopy();
            ChildIds has (scene);
            const auto addValue = [&] (const juce::String& id, double value) {
                juce::ValueTree entry ("VALUE");
                entry.setProperty ("id", id, nullptr);
                entry.setProperty ("value", value, nullptr);
                scene.appendChild (entry, nullptr);
                has.add (id);
            };
            const auto addMissing = [&] (const juce::String& id) {
                if (! has.contains (id))
                    addValue (id, defaultValueOf (id));
            };

            for (int head = 0; head < numHeads; ++head)
                for (const auto* word : headTextureWords)
                    addMissing (headId (head, word));

            // Scenes from before sequences could be longer than a bar recall one bar with its
            // later steps off.
            if (! has.contains ("sequenceBars"))
            {
                juce::ValueTree entry ("VALUE");
                entry.setProperty ("id", "sequenceBars", nullptr);
                entry.setProperty ("value", 0, nullptr);
                scene.appendChild (entry, nullptr);
                has.add ("sequenceBars");

                for (int head = 0; head < numHeads; ++head)
                    for (int step = 16; step < numSteps; ++step)
                        for (int kind = 0; kind < 3; ++kind)
                        {
                            const auto id = params::sequenceParamId (head, step, kind);
                            addValue (id, defaultValueOf (id));
                        }
            }

            for (const auto* id : { "sequenceResolution", "abBlendEnabled", "abBlend" })
                addMissing (id);

            for (int head = 0; head < numHeads; ++head)
                for (const auto* word : raw::lfoWords)
                    addMissing (headLfo2Id (head, word));

            sceneSlots[(size_t) slot] = scene;
        }

        tree.removeChild (tree.getChildWithName ("SCENES"), nullptr);
    }

    selectedScene.exchange (juce::jlimit (0, numScenes - 1, intProperty (tree, "selectedScene", 0)));

    // Trees from before per-head pitch knew only Off and Rate for the keys.
    ChildIds has (tree);
    if (! has.contains ("h1_pitch"))
        for (auto child : tree)
            if (child.getProperty ("id").toString() == "keyPitch" && (float) child.getProperty ("value") > 1.0f)
                child.setProperty ("value", 1.0, nullptr);

    // Appends a PARAM entry with the parameter's default (or the given value) when the tree has none.
    const auto ensureParamEntry = [&] (const juce::String& id, const juce::var& value = {}) {
        if (has.contains (id))
            return;
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", value.isVoid() ? juce::var (defaultValueOf (id)) : value, nullptr);
        tree.appendChild (entry, nullptr);
        has.add (id);
    };

    // Parameters newer than the tree get their defaults, with the exceptions noted.
    for (const auto* id : { "abBlendEnabled", "abBlend", "sequenceResolution", "sequenceBars", "sceneQuantize", "captureLength" })
        ensureParamEntry (id);

    for (int head = 0; head < numHeads; ++head)
    {
        ensureParamEntry (headId (head, "chokeGroup"));
        for (const auto* word : headPitchAndRhythmWords)
            ensureParamEntry (headId (head, word));

        // Steps 1 to 16 always existed; a missing one keeps the framework's default.
        for (int step = 0; step < numSteps; ++step)
        {
            if (step >= 16)
                ensureParamEntry (params::stepParamId (head, step));
            ensureParamEntry (params::probabilityParamId (head, step));
            ensureParamEntry (params::sequenceParamId (head, step, 2));
        }
    }

    for (const auto* id : { "fxType", "fxSource", "fxAmount", "fxDrive", "fxTone", "fxBits", "fxDownsample", "fxDelaySync",
                            "fxDelayDivision", "fxDelayFree", "fxFeedback", "fxDecay", "fxDamping" })
        ensureParamEntry (id);

    for (int head = 0; head < numHeads; ++head)
        for (const auto* word : raw::lfoWords)
        {
            ensureParamEntry (headLfo2Id (head, word));
            ensureParamEntry (headId (head, word));
        }

    ensureParamEntry ("recordField", 0);
    ensureParamEntry ("freezeB", 0);

    // Heads of older trees keep their free size.
    for (int head = 0; head < numHeads; ++head)
        ensureParamEntry (headId (head, "sizeLock"), 0);

    // Key modes beyond the last choice play as Pitch.
    for (auto child : tree)
        if (child.getProperty ("id").toString() == "keyPitch" && (float) child.getProperty ("value") > 2.0f)
            child.setProperty ("value", 2.0, nullptr);

    // A value that is not a finite number (a damaged project) falls back to the parameter's default.
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const double value = child.getProperty ("value");
        if (! std::isfinite (value))
            child.setProperty ("value", defaultValueOf (child.getProperty ("id").toString()), nullptr);
    }

    // User-interface flags.
    headControlsCollapsed.exchange ((bool) tree.getProperty ("headControlsCollapsed", false));
    sequencePage.exchange (juce::jlimit (0, 3, intProperty (tree, "sequencePage", 0)));
    sequenceFollow.exchange ((bool) tree.getProperty ("sequenceFollow", true));
    clipboardValid.store (false, std::memory_order_relaxed);
    sequenceCollapsed.exchange ((bool) tree.getProperty ("sequenceCollapsed", false));
    lfoCollapsed.exchange ((bool) tree.getProperty ("lfoCollapsed", true));
    rhythmCollapsed.exchange ((bool) tree.getProperty ("rhythmCollapsed", true));
    headFXCollapsed.exchange ((bool) tree.getProperty ("headFXCollapsed", true));
    fxCollapsed.exchange ((bool) tree.getProperty ("fxCollapsed", true));

    // The audio thread restarts the LFOs and the clock at its next run: they are its memory.
    for (auto& bank : lfoBanks)
        bank.requestReset();
    audioResetRequest.fetch_or (resetClock);

    // Last, so that every parameter takes its value from the migrated tree.
    apvts.replaceState (tree);
}
