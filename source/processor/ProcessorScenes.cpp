// Scenes: storing, recalling and the snapshot hand-off to the audio thread.
//
// A quantized recall cannot write parameters from the audio thread, so the message thread fills a
// snapshot record, the audio thread switches its parameter reads to that record at the boundary
// sample, and the timer later writes the record into the parameters and hands it back.

#include "processor/VanqMarrowfenProcessor.h"

#include "engine/SafeConvert.h"
#include "processor/RawParameters.h"

#include <cmath>

namespace
{
int asInt (SceneSnapshotState state) noexcept { return (int) state; }

// A stored head index, read defensively: a loaded project may hold anything there.
int sceneHead (const juce::ValueTree& scene)
{
    return juce::jlimit (0, VanqMarrowfenProcessor::numHeads - 1,
                         marrowfen::truncateToInt ((double) scene.getProperty ("head", 0)));
}

// The real value a scene holds for one parameter. A value that is not a finite number (only a
// damaged or hand-edited project holds one) counts as missing, so it never reaches a parameter.
bool sceneValue (const juce::ValueTree& child, float& value)
{
    value = (float) (double) child.getProperty ("value");
    return std::isfinite (value);
}

// The framework's own normalised value against the one to write; NaN on either side counts as
// a change so a damaged value is always overwritten.
bool differs (float current, float wanted) noexcept
{
    return ! (current == wanted);
}

void writeWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

bool marrowfen::isSceneParameter (const juce::String& id)
{
    if (id.startsWith ("h") || id.startsWith ("fx") || id.startsWith ("loop"))
        return true;

    static const char* const globals[] { "abBlendEnabled", "abBlend", "sequenceResolution", "sequenceBars",
                                         "mix", "inputLevel", "inputMute", "inputSolo",
                                         "midiOn", "velocityOn", "keyPitch", "rootNote" };

    for (const auto* name : globals)
        if (id == name)
            return true;

    return false;
}

void VanqMarrowfenProcessor::buildSceneParameterList()
{
    sceneParameters.reserve (SceneSnapshot::capacity);

    for (auto* candidate : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (candidate);
        if (parameter == nullptr || ! marrowfen::isSceneParameter (parameter->getParameterID()))
            continue;

        // The records hold a fixed number of values; a layout beyond that would index past them.
        if ((int) sceneParameters.size() >= SceneSnapshot::capacity)
        {
            jassertfalse;
            break;
        }

        auto* raw = apvts.getRawParameterValue (parameter->getParameterID());
        sceneParameterIndex.emplace (raw, (int) sceneParameters.size());
        sceneParameters.push_back ({ parameter->getParameterID(), parameter, raw });
    }
}

//==============================================================================
bool VanqMarrowfenProcessor::hasScene (int index) const
{
    const juce::ScopedLock lock (sceneLock);
    return index >= 0 && index < numScenes && sceneSlots[(size_t) index].isValid();
}

bool VanqMarrowfenProcessor::storeScene()
{
    commitActiveSceneSnapshot();

    juce::ValueTree scene ("SCENE");
    scene.setProperty ("head", selectedHead.load(), nullptr);

    for (const auto& child : apvts.copyState())
    {
        const auto id = child.getProperty ("id").toString();
        if (! marrowfen::isSceneParameter (id))
            continue;

        auto* raw = apvts.getRawParameterValue (id);
        if (raw == nullptr)
            continue;

        juce::ValueTree value ("VALUE");
        value.setProperty ("id", id, nullptr);
        value.setProperty ("value", (double) raw->load(), nullptr);
        scene.appendChild (value, nullptr);
    }

    const int slot = juce::jlimit (0, numScenes - 1, selectedScene.load());
    const juce::ScopedLock lock (sceneLock);
    sceneSlots[(size_t) slot] = scene;
    return true;
}

bool VanqMarrowfenProcessor::recallScene()
{
    commitActiveSceneSnapshot();

    const int slot = juce::jlimit (0, numScenes - 1, selectedScene.load());
    juce::ValueTree scene;
    {
        const juce::ScopedLock lock (sceneLock);
        scene = sceneSlots[(size_t) slot].createCopy();
    }

    if (! scene.isValid())
        return false;

    if (getParameterValue (globalRaw[marrowfen::raw::sceneQuantize]) > 0.0f && isPlaying.load())
        return recallSceneQuantized (scene, slot);

    recallSceneImmediately (scene, slot);
    return true;
}

bool VanqMarrowfenProcessor::recallSceneQuantized (const juce::ValueTree& scene, int sceneIndex)
{
    // Until the audio thread has dropped the records of the scene from before a load, none is
    // counted as free.
    if (sceneRetireRequests.load() > 0)
        return false;

    int chosen = -1;
    for (int i = 0; i < numSceneSnapshots && chosen < 0; ++i)
    {
        int expected = asInt (SceneSnapshotState::free);
        if (sceneSnapshots[(size_t) i].state.compare_exchange_strong (expected, asInt (SceneSnapshotState::filling)))
            chosen = i;
    }

    if (chosen < 0)
        return false;

    auto& record = sceneSnapshots[(size_t) chosen];
    record.sceneIndex = sceneIndex;
    record.head = sceneHead (scene);

    // Parameters the scene does not mention keep the values they have now.
    for (size_t k = 0; k < sceneParameters.size(); ++k)
    {
        const auto& entry = sceneParameters[k];
        record.raw[k] = getParameterValue (entry.raw);
        record.normalised[k] = entry.parameter->convertTo0to1 (record.raw[k]);
    }

    for (const auto& child : scene)
    {
        const auto found = sceneParameterIndex.find (apvts.getRawParameterValue (child.getProperty ("id").toString()));
        float value = 0.0f;
        if (found == sceneParameterIndex.end() || ! sceneValue (child, value))
            continue;

        const auto k = (size_t) found->second;
        auto* parameter = sceneParameters[k].parameter;
        record.normalised[k] = parameter->convertTo0to1 (value);
        record.raw[k] = parameter->convertFrom0to1 (record.normalised[k]);
    }

    // The arrays are complete before the record becomes visible as ready.
    record.state.store (asInt (SceneSnapshotState::ready), std::memory_order_release);

    // A newer recall replaces one that still waits for its boundary.
    const int replaced = pendingSnapshot.exchange (chosen);
    if (replaced >= 0)
        sceneSnapshots[(size_t) replaced].state.exchange (asInt (SceneSnapshotState::free));

    return true;
}

void VanqMarrowfenProcessor::recallSceneImmediately (const juce::ValueTree& scene, int sceneIndex)
{
    cancelPendingScene();
    activeSceneIndex.exchange (sceneIndex);

    for (const auto& child : scene)
    {
        const auto id = child.getProperty ("id").toString();
        auto* parameter = apvts.getParameter (id);
        float value = 0.0f;
        if (parameter == nullptr || ! marrowfen::isSceneParameter (id) || ! sceneValue (child, value))
            continue;

        const float normalised = parameter->convertTo0to1 (value);
        if (differs (parameter->getValue(), normalised))
            writeWithGesture (*parameter, normalised);
    }

    selectedHead.exchange (sceneHead (scene));
    undoManager.markStale();
    sceneJustApplied.exchange (true);
}

void VanqMarrowfenProcessor::cancelPendingScene()
{
    const int waiting = pendingSnapshot.exchange (-1);
    if (waiting >= 0)
        sceneSnapshots[(size_t) waiting].state.exchange (asInt (SceneSnapshotState::free));
}

int VanqMarrowfenProcessor::getPendingSceneIndex() const
{
    const int pending = pendingSnapshot.load();
    return pending < 0 ? -1 : sceneSnapshots[(size_t) pending].sceneIndex;
}

void VanqMarrowfenProcessor::commitActiveSceneSnapshot()
{
    if (activeSnapshot.load() < 0)
        return;

    // A load must not land mid-commit, and the host may load on another thread than this one. The
    // message thread does not wait for the lock: whoever holds it is the timer (committing already,
    // or about to at the end of its tick), a save (the timer commits after it) or a load (which
    // drops the record). After a load the active record is the old scene until the audio thread
    // has dropped it.
    const juce::ScopedTryLock lock (timerAndStateLock);
    if (! lock.isLocked())
        return;

    const int active = activeSnapshot.load();
    if (active < 0 || sceneRetireRequests.load() > 0)
        return;

    auto& record = sceneSnapshots[(size_t) active];
    int expected = asInt (SceneSnapshotState::active);
    if (! record.state.compare_exchange_strong (expected, asInt (SceneSnapshotState::applying)))
        return;

    for (size_t k = 0; k < sceneParameters.size(); ++k)
    {
        auto& parameter = *sceneParameters[k].parameter;
        if (differs (parameter.getValue(), record.normalised[k]))
            writeWithGesture (parameter, record.normalised[k]);
    }

    undoManager.markStale();

    // Only once every parameter holds the scene's value may the audio thread stop reading the record.
    record.state.store (asInt (SceneSnapshotState::applied), std::memory_order_release);
}

//==============================================================================
void VanqMarrowfenProcessor::releaseAppliedScene()
{
    const int active = activeSnapshot.load();
    if (active >= 0 && sceneSnapshots[(size_t) active].state.load() == asInt (SceneSnapshotState::applied))
    {
        activeSnapshot.exchange (-1);
        sceneSnapshots[(size_t) active].state.exchange (asInt (SceneSnapshotState::free));
    }
}

bool VanqMarrowfenProcessor::activatePendingScene()
{
    releaseAppliedScene();

    // A second recall waits until the first has been committed and released.
    if (activeSnapshot.load() >= 0)
        return false;

    const int pending = takePendingScene();
    return pending >= 0 && publishTakenScene (pending);
}

// Once taken out of pendingSnapshot the record is the audio thread's alone: a cancel or a load on
// the message thread no longer finds it there.
int VanqMarrowfenProcessor::takePendingScene()
{
    return pendingSnapshot.exchange (-1);
}

bool VanqMarrowfenProcessor::publishTakenScene (int pending)
{
    auto& record = sceneSnapshots[(size_t) pending];

    // A load landed since the recall: the record holds the scene from before it.
    if (sceneRetireRequests.load() > 0)
    {
        record.state.exchange (asInt (SceneSnapshotState::free));
        return false;
    }

    record.state.exchange (asInt (SceneSnapshotState::active));
    activeSnapshot.store (pending, std::memory_order_release);
    activeSceneIndex.exchange (record.sceneIndex);
    selectedHead.exchange (juce::jlimit (0, numHeads - 1, record.head));
    return true;
}

// Drops what a load asked to drop. Runs first thing in a block, so from that block on the audio
// thread reads the loaded parameters; a load that lands while this runs leaves its request counted
// for the next block.
void VanqMarrowfenProcessor::retireSceneSnapshotsOnRequest()
{
    const int requests = sceneRetireRequests.load();
    if (requests <= 0)
        return;

    retireSceneSnapshots();
    sceneRetireRequests.fetch_sub (requests);
}

// The audio thread's side, or a load's while no audio runs: no other thread holds a taken or an
// active record, and while a retire is requested nothing commits one.
void VanqMarrowfenProcessor::retireSceneSnapshots()
{
    const int waiting = pendingSnapshot.exchange (-1);
    if (waiting >= 0)
        sceneSnapshots[(size_t) waiting].state.exchange (asInt (SceneSnapshotState::free));

    const int active = activeSnapshot.exchange (-1);
    if (active < 0)
        return;

    auto& record = sceneSnapshots[(size_t) active];

    // A scene that never reached the parameters is no longer the one in effect. The load already
    // cleared the index, unless an activation that overlapped the load set it again.
    if (record.state.exchange (asInt (SceneSnapshotState::free)) == asInt (SceneSnapshotState::active))
    {
        int shown = record.sceneIndex;
        activeSceneIndex.compare_exchange_strong (shown, -1);
    }
}

// Whether activatePendingScene could take a waiting record now. While the previous record is still
// active or being applied the answer stays no until the message thread marks it applied, so the
// event walk need not cut its runs at samples where the activation would only be refused.
bool VanqMarrowfenProcessor::canActivatePendingScene() const noexcept
{
    if (pendingSnapshot.load() < 0 || sceneRetireRequests.load() > 0)
        return false;

    const int active = activeSnapshot.load();
    return active < 0 || sceneSnapshots[(size_t) active].state.load() == asInt (SceneSnapshotState::applied);
}
