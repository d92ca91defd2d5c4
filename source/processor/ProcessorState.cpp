// The saved state: a little-endian blob holding the parameter tree as XML, the stored slots and the
// audio of both fields. A state from a host is untrusted: every count is checked against the bytes
// that are there before anything is allocated or read.

#include "processor/VanqMarrowfenProcessor.h"

#include "processor/FieldAudioCodec.h"
#include "processor/RawParameters.h"
#include "processor/StateXml.h"

#include <cmath>
#include <utility>

using namespace marrowfen;

namespace
{
// The bytes "KVOR" as a little-endian int32.
constexpr int stateMagic = 'K' | ('V' << 8) | ('O' << 16) | ('R' << 24);
constexpr int stateVersion = 2;

// The framework's XML-in-binary form begins with this int32, then the text's byte count.
constexpr int frameworkXmlMagic = 0x21324356;

void writeFieldInfo (juce::OutputStream& out, const FieldInfo& info)
{
    out.writeInt (info.writePosition);
    out.writeDouble (info.fieldOrigin);
    out.writeDouble (info.songPosition);
    out.writeDouble (info.samplesPerBeat);
    out.writeBool (info.gridValid);
}

// Everything of a field record after its present flag.
void writeFieldRecord (juce::OutputStream& out, const juce::AudioBuffer<float>& audio, double lengthSeconds,
                       const FieldInfo& info)
{
    out.writeInt (audio.getNumSamples());
    out.writeDouble (lengthSeconds);
    writeFieldInfo (out, info);
    state::writeCompressedAudio (out, audio);
}

// Grid facts that are not finite, or far outside anything a song produces, leave the audio
// without a grid rather than failing the field.
FieldInfo withPlausibleGrid (FieldInfo info)
{
    constexpr double maxSongSamples = 1.0e15;
    const bool plausible = std::isfinite (info.fieldOrigin) && std::isfinite (info.songPosition)
                           && std::isfinite (info.samplesPerBeat) && std::abs (info.fieldOrigin) <= maxSongSamples
                           && std::abs (info.songPosition) <= maxSongSamples && info.samplesPerBeat >= 0.0
                           && info.samplesPerBeat <= state::maxStoredSamples;

    if (! plausible)
    {
        info.fieldOrigin = info.songPosition = info.samplesPerBeat = 0.0;
        info.gridValid = false;
    }

    return info;
}

void emptySlot (StoredSlot& slot)
{
    slot.valid = false;
    if (slot.buffer.getNumChannels() > 0 || slot.buffer.getNumSamples() > 0)
        slot.buffer.setSize (0, 0);
}
} // namespace

//==============================================================================
void VanqMarrowfenProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (timerAndStateLock);

    juce::MemoryOutputStream out (destData, false);
    out.writeInt (stateMagic);
    out.writeInt (stateVersion);

    auto tree = apvts.copyState();

    tree.setProperty ("headControlsCollapsed", headControlsCollapsed.load(), nullptr);
    tree.setProperty ("stutterOnly", true, nullptr);
    tree.setProperty ("sequenceCollapsed", sequenceCollapsed.load(), nullptr);
    tree.setProperty ("sequencePage", displayedSequencePage(), nullptr);
    tree.setProperty ("sequenceFollow", sequenceFollow.load(), nullptr);
    tree.setProperty ("lfoCollapsed", lfoCollapsed.load(), nullptr);
    tree.setProperty ("rhythmCollapsed", rhythmCollapsed.load(), nullptr);
    tree.setProperty ("headFXCollapsed", headFXCollapsed.load(), nullptr);
    tree.setProperty ("fxCollapsed", fxCollapsed.load(), nullptr);
    tree.setProperty ("selectedScene", selectedScene.load(), nullptr);

    juce::ValueTree scenes ("SCENES");
    {
        const juce::ScopedLock sceneGuard (sceneLock);
        for (int slot = 0; slot < numScenes; ++slot)
        {
            if (! sceneSlots[(size_t) slot].isValid())
                continue;

            auto scene = sceneSlots[(size_t) slot].createCopy();
            scene.setProperty ("slot", slot, nullptr);
            scenes.appendChild (scene, nullptr);
        }
    }
    tree.appendChild (scenes, nullptr);

    // What the audio thread already plays but the timer has not yet written into the parameters;
    // not a record that a load has dropped and the audio thread has yet to retire.
    const int snapshot = activeSnapshot.load();
    const bool snapshotPending = snapshot >= 0 && sceneRetireRequests.load() == 0
                                 && sceneSnapshots[(size_t) snapshot].state.load() != (int) SceneSnapshotState::applied;

    for (auto child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;

        const auto id = child.getProperty ("id").toString();

        for (int field = 0; field < 2; ++field)
        {
            if (id != raw::globalIds[raw::freezeOfField[field]])
                continue;
            if (fieldFull[field].load())
                child.setProperty ("value", 1.0, nullptr);
            if (captureState.load() == (int) CaptureState::capturing && captureTarget.load() == field)
                child.setProperty ("value", 0.0, nullptr);
        }

        if (snapshotPending)
        {
            const auto found = sceneParameterIndex.find (apvts.getRawParameterValue (id));
            if (found != sceneParameterIndex.end())
                child.setProperty ("value", sceneSnapshots[(size_t) snapshot].raw[found->second], nullptr);
        }
    }

    // The text must outlive the UTF-8 pointer into it.
    const auto xmlText = tree.toXmlString();
    const auto xml = xmlText.toUTF8();
    const auto xmlBytes = (int) xml.sizeInBytes() - 1; // without the terminating zero
    out.writeInt (xmlBytes);
    out.write (xml.getAddress(), (size_t) xmlBytes);

    const juce::ScopedLock slotGuard (slotLock);
    for (const auto& slot : storedSlots)
    {
        out.writeBool (slot.valid);
        if (slot.valid)
        {
            out.writeInt (slot.buffer.getNumSamples());
            state::writeCompressedAudio (out, slot.buffer);
        }
    }

    writeFieldBuffers (out);
}

void VanqMarrowfenProcessor::writeFieldBuffers (juce::OutputStream& out)
{
    dropRestoredFieldsOnceTaken();

    // Until the audio thread has taken a loaded state over (or before the engines are prepared at
    // all), the fields that state carried are what a save must give back.
    const bool restored = holdingRestoredFields;
    out.writeInt (restored && restoredActiveField >= 0 ? restoredActiveField : activeField.load());

    for (size_t f = 0; f < 2; ++f)
    {
        if (restored && restoredFields[f].present)
        {
            const auto& field = restoredFields[f];
            out.writeBool (true);
            writeFieldRecord (out, field.audio, field.lengthSeconds, field.info);
            continue;
        }

        auto& engine = fieldEngines[f];

        // A loaded recording the audio thread has not taken yet is saved at the length it was loaded
        // at; a recording field at the length in force when the copy began, even if a tempo ramp
        // has moved it since. A field that no copy could take whole (clears overtook every try) is
        // written absent rather than as a mix of two recordings: a state that does not carry a
        // field leaves the one the processor has.
        juce::AudioBuffer<float> audio;
        FieldInfo info;
        const bool present = engine.copyRecording (audio, info);

        out.writeBool (present);
        if (present)
            writeFieldRecord (out, audio, audio.getNumSamples() / engine.getSampleRate(), info);
    }
}

//==============================================================================
void VanqMarrowfenProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (timerAndStateLock);

    // The host may load on a thread other than the editor's, which owns the history.
    undoManager.markStale();

    if (data == nullptr || sizeInBytes <= 0)
        return;

    StateReader in (data, (size_t) sizeInBytes);
    int magic = 0;

    if (! in.readInt32 (magic) || magic != stateMagic)
    {
        // Not our own blob: the framework's XML-in-binary form, if it holds our tree. Its text is
        // screened like ours before the framework parses it.
        StateReader framework (data, (size_t) sizeInBytes);
        int frameworkMagic = 0, textBytes = 0;
        const char* text = nullptr;

        if (framework.readInt32 (frameworkMagic) && frameworkMagic == frameworkXmlMagic
            && framework.readInt32 (textBytes) && textBytes > 0)
        {
            const auto textSize = std::min ((size_t) textBytes, framework.remaining());
            framework.readBlock (textSize, text);

            if (state::isPlainElementMarkup (text, textSize))
                if (auto xml = getXmlFromBinary (data, sizeInBytes))
                    if (xml->hasTagName (apvts.state.getType()))
                        applyStateTree (juce::ValueTree::fromXml (*xml));
        }
        return;
    }

    int version = 0;
    if (! in.readInt32 (version) || (version != 1 && version != 2))
        return;

    int xmlBytes = 0;
    if (! in.readInt32 (xmlBytes) || xmlBytes < 0 || xmlBytes > sizeInBytes)
        return;

    const char* xmlText = nullptr;
    const auto available = std::min ((size_t) xmlBytes, in.remaining());
    in.readBlock (available, xmlText);

    if (auto xml = state::parseStateXml (xmlText, available))
        if (xml->hasTagName (apvts.state.getType()))
            applyStateTree (juce::ValueTree::fromXml (*xml));

    const juce::ScopedLock slotGuard (slotLock);

    size_t slotsRead = 0;
    for (auto& slot : storedSlots)
    {
        bool present = false;
        if (! in.readBool (present))
            break;

        ++slotsRead;
        if (! present)
        {
            emptySlot (slot);
            continue;
        }

        int numSamples = 0, compressedBytes = 0;
        const char* compressed = nullptr;

        if (! in.readInt32 (numSamples) || ! in.readInt32 (compressedBytes) || numSamples < 2
            || numSamples > state::maxStoredSamples || compressedBytes < 1 || (size_t) compressedBytes > in.remaining()
            || ! state::compressedSizeCanHold (numSamples, compressedBytes))
        {
            slot.valid = false;
            break;
        }

        in.readBlock ((size_t) compressedBytes, compressed);
        slot.valid = state::readCompressedAudio (compressed, compressedBytes, numSamples, slot.buffer);
    }

    // The slots after the point where the reading ended are not in the state: they are empty, not
    // what the project loaded before held.
    for (auto slot = storedSlots.begin() + (std::ptrdiff_t) slotsRead; slot != storedSlots.end(); ++slot)
        emptySlot (*slot);

    if (version >= 2)
        readFieldBuffers (in);
}

void VanqMarrowfenProcessor::readFieldBuffers (StateReader& in)
{
    int active = -1;
    if (! in.readInt32 (active) || (active != 0 && active != 1))
        return;

    std::array<RestoredField, 2> decoded;
    bool complete = true;

    for (auto& field : decoded)
    {
        bool present = false;
        if (in.remaining() == 0 || ! in.readBool (present) || ! present)
            continue;

        int numSamples = 0, compressedBytes = 0;
        double lengthSeconds = 0.0;
        FieldInfo info;

        const bool read = in.readInt32 (numSamples) && in.readDouble (lengthSeconds) && in.readInt32 (info.writePosition)
                          && in.readDouble (info.fieldOrigin) && in.readDouble (info.songPosition)
                          && in.readDouble (info.samplesPerBeat) && in.readBool (info.gridValid)
                          && in.readInt32 (compressedBytes);

        if (! read || numSamples < 2 || numSamples > state::maxStoredSamples || ! std::isfinite (lengthSeconds)
            || lengthSeconds <= 0.0 || lengthSeconds > 48.0 || info.writePosition < 0 || info.writePosition >= numSamples
            || compressedBytes < 1 || (size_t) compressedBytes > in.remaining()
            || ! state::compressedSizeCanHold (numSamples, compressedBytes))
        {
            complete = false;
            break;
        }

        const char* compressed = nullptr;
        in.readBlock ((size_t) compressedBytes, compressed);

        field.present = state::readCompressedAudio (compressed, compressedBytes, numSamples, field.audio);
        field.info = withPlausibleGrid (info);
        field.lengthSeconds = lengthSeconds;
        if (! field.present)
            field.audio.setSize (0, 0);
    }

    // A field the state does not carry keeps what the processor had: the engine's content, or the
    // field of an earlier state that the audio thread has not taken yet.
    dropRestoredFieldsOnceTaken();
    if (! holdingRestoredFields)
        restoredFields = {};

    for (size_t f = 0; f < 2; ++f)
        if (decoded[f].present)
            restoredFields[f] = std::move (decoded[f]);

    // A field record that fails its checks ends the reading: what was read before it still loads,
    // but the active field and the resets are not applied.
    if (complete)
        restoredActiveField = active;

    holdingRestoredFields = true;
    restoredFieldsInstalled = false;
    installRestoredFields (complete);
}

void VanqMarrowfenProcessor::installRestoredFields (bool includingActiveField)
{
    // An engine that has not been prepared has no buffers: prepareToPlay installs the fields later.
    if (fieldEngines[0].getCapacity() < 8 || fieldEngines[1].getCapacity() < 8)
        return;

    for (size_t f = 0; f < 2; ++f)
    {
        const auto& field = restoredFields[f];
        if (! field.present)
            continue;

        auto& engine = fieldEngines[f];

        // A newer state replaces a loaded one that the audio thread has not taken yet.
        engine.cancelPendingLoad();

        // The field keeps its duration at whatever rate the engine runs now.
        const int length = std::max (8, juce::roundToInt (field.lengthSeconds * engine.getSampleRate()));
        engine.loadField (field.audio, &field.info, length);
    }

    audioRanSinceFieldLoad.store (false);
    restoredFieldsInstalled = true;

    if (includingActiveField && restoredActiveField >= 0)
    {
        // The audio thread reads the active field all through a block: it switches at its next one.
        activeFieldRequest.store (restoredActiveField);
        fieldSwitchPending.exchange (false);
        audioResetRequest.fetch_or (resetAfterFieldLoad);
        markHeadTimesStale();
    }
}

void VanqMarrowfenProcessor::dropRestoredFieldsOnceTaken()
{
    // A block that was already running when the fields were installed may end after it; the
    // active engine's pending load shows whether the audio thread really took them.
    if (! holdingRestoredFields || ! restoredFieldsInstalled || ! audioRanSinceFieldLoad.load()
        || activeFieldRequest.load() >= 0 || fieldEngines[(size_t) activeField.load()].hasPendingLoad())
        return;

    holdingRestoredFields = false;
    restoredFieldsInstalled = false;
    restoredActiveField = -1;
    for (auto& field : restoredFields)
        field = RestoredField {};
}

void VanqMarrowfenProcessor::takeAudioResetRequest()
{
    const int request = audioResetRequest.exchange (0);

    if ((request & resetClock) != 0)
        transportClock.rewind();

    if ((request & resetAfterFieldLoad) != 0)
    {
        const int field = activeFieldRequest.exchange (-1);
        if (field == 0 || field == 1)
            activeField.store (field);

        frozenInitialised = false;
        declickCounter = 0;
        lastOutput[0] = lastOutput[1] = 0.0f;
    }
}

//==============================================================================
// Stored slots

void VanqMarrowfenProcessor::setSelectedSlot (int slot)
{
    selectedSlot.exchange (juce::jlimit (0, numStoredSlots - 1, slot));
}

bool VanqMarrowfenProcessor::hasSlot (int slot) const
{
    const juce::ScopedLock guard (slotLock);
    return slot >= 0 && slot < numStoredSlots && storedSlots[(size_t) slot].valid;
}

bool VanqMarrowfenProcessor::storeFieldToSelectedSlot()
{
    if (! fieldFrozen.load())
        return false;

    // The copy is made beside the slot and only then takes its place: a store that fails leaves
    // the slot's audio as it was. The lock is held through the copy all the same, as loads and
    // saves reach the same engine under it.
    const juce::ScopedLock guard (slotLock);
    juce::AudioBuffer<float> copy;
    FieldInfo info; // a slot keeps the audio alone

    if (! getActiveFieldEngine().copyRecording (copy, info))
        return false;

    auto& slot = storedSlots[(size_t) selectedSlot.load()];
    std::swap (slot.buffer, copy);
    slot.valid = true;
    return true;
}

bool VanqMarrowfenProcessor::loadSelectedSlotToField()
{
    const juce::ScopedLock guard (slotLock);
    const auto& slot = storedSlots[(size_t) selectedSlot.load()];
    return slot.valid && getActiveFieldEngine().loadField (slot.buffer, nullptr);
}

void VanqMarrowfenProcessor::servicePendingSlotLoad()
{
    const int slot = pendingSlotLoad.exchange (-1);
    if (slot < 0 || slot >= numStoredSlots)
        return;

    selectedSlot.exchange (slot);

    const juce::ScopedLock guard (slotLock);
    if (storedSlots[(size_t) slot].valid)
        getActiveFieldEngine().loadField (storedSlots[(size_t) slot].buffer, nullptr);
}
