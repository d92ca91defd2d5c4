#include "FieldEngineProbe.h"
#include "HeldLayoutChange.h"
#include "ProcessorProbe.h"
#include "StateFixture.h"

#include "processor/FieldAudioCodec.h"

#include <chrono>
#include <cmath>

using namespace statetest;

namespace
{
constexpr double recordingRate = 48000.0;
constexpr double recordingBpm = 100.0;
constexpr int recordingBlock = 512;
constexpr int fourBarsAt100 = 460800; // 4 bars x 4 beats x 0.6 s x 48 kHz

// A processor that has recorded noise into field A, switched to B and recorded there, then frozen
// both, at 100 bpm: each field is 4 bars of 9.6 s, longer than the 8 s an engine starts with. It has
// also set parameters, panel flags and two scenes. B is active.
void recordBothFields (ProcessorRig& rig)
{
    auto& p = rig.processor;
    rig.setParameter ("freezeQuantize", 0.0f); // switches and freezes at once
    rig.setParameter ("mix", 0.8f);
    rig.setParameter ("h2_level", 0.3f);
    rig.setParameter ("fxType", 2.0f);
    rig.setParameter ("sequenceBars", 2.0f); // 4 bars: pages 0..3
    rig.playHeadAt (recordingBpm);
    rig.prepare (recordingRate, recordingBlock);

    rig.render (ProcessorRig::noise (8 * recordingBlock), recordingBlock);
    rig.setParameter ("recordField", 1.0f);
    rig.render (ProcessorRig::noise (6 * recordingBlock, true, 0.25f), recordingBlock);
    rig.setParameter ("freeze", 1.0f);
    rig.setParameter ("freezeB", 1.0f);
    rig.render (silence (recordingBlock), recordingBlock);

    p.setSelectedScene (1);
    p.storeScene();
    rig.setParameter ("h3_pitch", 7.0f);
    p.setSelectedScene (3);
    p.storeScene();

    p.headControlsCollapsed = true;
    p.sequenceCollapsed = true;
    p.lfoCollapsed = false;
    p.rhythmCollapsed = false;
    p.headFXCollapsed = false;
    p.fxCollapsed = true;
    p.sequenceFollow = false;
    p.sequencePage = 2;
    p.setSelectedScene (2);
}

// The state of recordBothFields, made once for the whole suite.
const juce::MemoryBlock& recordedState()
{
    static const juce::MemoryBlock state = []
    {
        ProcessorRig rig;
        recordBothFields (rig);
        return save (rig.processor);
    }();
    return state;
}

bool hasSound (const std::optional<stateblob::Audio>& audio)
{
    if (! audio)
        return false;
    for (int c = 0; c < 2; ++c)
        for (float sample : audio->channel (c))
            if (sample != 0.0f)
                return true;
    return false;
}

void expectSameFields (const stateblob::Blob& actual, const stateblob::Blob& expected, const std::string& what)
{
    EXPECT_EQ (actual.activeField, expected.activeField) << what;
    expectSameField (actual.fields[0], expected.fields[0], what + ", field A");
    expectSameField (actual.fields[1], expected.fields[1], what + ", field B");
}

// Renders one block with the host's transport stopped but reporting a position: nothing records.
void renderHeldBlock (ProcessorRig& rig, double bpm, int numSamples)
{
    rig.playHeadAt (bpm, 4, 4, false);
    rig.processOneBlock (numSamples);
}
} // namespace

//==============================================================================
TEST (SavedState, TheRecordedStateFollowsTheLayout)
{
    const auto& block = recordedState();
    const auto blob = stateblob::parse (block);
    ASSERT_TRUE (blob.has_value());

    EXPECT_EQ (std::string (static_cast<const char*> (block.getData()), 4), "KVOR");
    EXPECT_EQ (blob->version, 2);
    EXPECT_EQ (blob->activeField, 1);

    for (const auto& slot : blob->slots)
        EXPECT_FALSE (slot.present) << "nothing fills the stored slots";

    for (int f = 0; f < 2; ++f)
    {
        const auto& field = blob->fields[(size_t) f];
        ASSERT_TRUE (field.present);
        EXPECT_EQ (field.numSamples, fourBarsAt100);
        EXPECT_DOUBLE_EQ (field.lengthSeconds, 9.6);
        EXPECT_GE (field.writePosition, 0);
        EXPECT_LT (field.writePosition, field.numSamples);
        EXPECT_TRUE (hasSound (field.audio)) << "field " << f << " recorded the noise";

        // RFC 1950 header: deflate with a 32 KiB window (0x78), default level (0x9c).
        ASSERT_GE (field.compressed.size(), 2u);
        EXPECT_EQ ((unsigned char) field.compressed[0], 0x78);
        EXPECT_EQ ((unsigned char) field.compressed[1], 0x9c);
    }

    // With empty slots and both fields present the blob is 114 bytes plus the XML and the two streams.
    EXPECT_EQ (block.getSize(), 114 + blob->xml.size() + blob->fields[0].compressed.size() + blob->fields[1].compressed.size());
    EXPECT_EQ (blob->bytesRead, block.getSize());
}

TEST (SavedState, TheTreeCarriesTheFlagsInOrderAndTheScenesLast)
{
    const auto blob = stateblob::parse (recordedState());
    ASSERT_TRUE (blob.has_value());
    const auto tree = blob->tree();
    ASSERT_TRUE (tree.hasType ("VanqMarrowfenState"));

    const char* const order[] { "headControlsCollapsed", "stutterOnly", "sequenceCollapsed", "sequencePage", "sequenceFollow",
                                "lfoCollapsed", "rhythmCollapsed", "headFXCollapsed", "fxCollapsed", "selectedScene" };
    const auto propertyIndex = [&tree] (const char* name)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (tree.getPropertyName (i).toString() == name)
                return i;
        return -1;
    };

    int previous = -1;
    for (const auto* name : order)
    {
        const int index = propertyIndex (name);
        ASSERT_GE (index, 0) << name;
        EXPECT_GT (index, previous) << name << " is out of order";
        previous = index;
    }

    EXPECT_TRUE ((bool) tree["stutterOnly"]);
    EXPECT_TRUE ((bool) tree["headControlsCollapsed"]);
    EXPECT_FALSE ((bool) tree["sequenceFollow"]);
    EXPECT_EQ ((int) tree["sequencePage"], 2);
    EXPECT_EQ ((int) tree["selectedScene"], 2);

    const auto scenes = tree.getChild (tree.getNumChildren() - 1);
    ASSERT_TRUE (scenes.hasType ("SCENES"));
    ASSERT_EQ (scenes.getNumChildren(), 2);
    EXPECT_EQ ((int) scenes.getChild (0)["slot"], 1);
    EXPECT_EQ ((int) scenes.getChild (1)["slot"], 3);
    EXPECT_EQ (countChildren (tree, "PARAM"), 2600) << "one entry per parameter";
}

// The sequence page is saved as one the sequence length can show.
TEST (SavedState, TheSequencePageIsClampedToThePagesTheLengthHas)
{
    struct Case { int bars; int page; int saved; };
    const Case cases[] {
        { 0, 3, 0 },  // "1 Bar": only page 0
        { 1, 3, 1 },  // "2 Bars": pages 0 and 1
        { 2, 3, 3 },  // "4 Bars": all four
        { 2, -1, 0 }, // a negative page is page 0
    };

    VanqMarrowfenProcessor processor;
    for (const auto& c : cases)
    {
        setValue (processor, "sequenceBars", (float) c.bars);
        processor.sequencePage = c.page;
        const auto tree = savedBlob (processor).tree();
        EXPECT_EQ ((int) tree["sequencePage"], c.saved) << "bars " << c.bars << ", page " << c.page;
    }
}

//==============================================================================
// A state saved, loaded into a fresh prepared processor that renders a block, and saved again, comes
// back whole: parameters, flags, scenes, the active field and both fields' facts and audio.
TEST (SavedState, RoundTripThroughAFreshProcessor)
{
    const auto original = stateblob::parse (recordedState());
    ASSERT_TRUE (original.has_value());

    ProcessorRig rig;
    rig.playHeadAt (recordingBpm);
    rig.prepare (recordingRate, recordingBlock);
    load (rig.processor, recordedState());
    rig.render (silence (recordingBlock), recordingBlock);

    auto& p = rig.processor;
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 0.8f);
    EXPECT_FLOAT_EQ (rawValue (p, "h3_pitch"), 7.0f);
    EXPECT_EQ (p.getActiveField(), 1);
    EXPECT_TRUE (p.headControlsCollapsed.load());
    EXPECT_TRUE (p.sequenceCollapsed.load());
    EXPECT_FALSE (p.lfoCollapsed.load());
    EXPECT_FALSE (p.rhythmCollapsed.load());
    EXPECT_FALSE (p.headFXCollapsed.load());
    EXPECT_TRUE (p.fxCollapsed.load());
    EXPECT_FALSE (p.sequenceFollow.load());
    EXPECT_EQ (p.sequencePage.load(), 2);
    EXPECT_EQ (p.getSelectedScene(), 2);
    EXPECT_FALSE (p.hasScene (0));
    EXPECT_TRUE (p.hasScene (1));
    EXPECT_TRUE (p.hasScene (3));

    const auto again = savedBlob (p);
    const auto before = original->tree(), after = again.tree();
    EXPECT_EQ (valuesById (after), valuesById (before)) << "parameters";

    for (int i = 0; i < before.getNumProperties(); ++i)
    {
        const auto name = before.getPropertyName (i);
        EXPECT_EQ (after[name].toString(), before[name].toString()) << name.toString();
    }

    const auto scenesBefore = before.getChildWithName ("SCENES"), scenesAfter = after.getChildWithName ("SCENES");
    ASSERT_EQ (scenesAfter.getNumChildren(), scenesBefore.getNumChildren());
    for (int i = 0; i < scenesBefore.getNumChildren(); ++i)
    {
        EXPECT_EQ ((int) scenesAfter.getChild (i)["slot"], (int) scenesBefore.getChild (i)["slot"]);
        EXPECT_EQ ((int) scenesAfter.getChild (i)["head"], (int) scenesBefore.getChild (i)["head"]);
        EXPECT_EQ (valuesById (scenesAfter.getChild (i)), valuesById (scenesBefore.getChild (i))) << "scene " << i;
    }

    // Field A has not been played since the load (B is active): it is still waiting in its engine
    // at the length it was saved with, and must be saved as it came.
    expectSameFields (again, *original, "after a rendered block");
}

// Hosts restore the state before they prepare the processor, which may have no engines yet: the
// loaded fields are held and installed once the engines exist.
TEST (SavedState, AStateLoadedBeforePrepareKeepsItsFields)
{
    const auto original = stateblob::parse (recordedState());
    ASSERT_TRUE (original.has_value());

    ProcessorRig rig;
    load (rig.processor, recordedState());
    expectSameFields (savedBlob (rig.processor), *original, "saved before preparing");

    rig.playHeadAt (recordingBpm);
    rig.prepare (recordingRate, recordingBlock);
    expectSameFields (savedBlob (rig.processor), *original, "saved after preparing");

    // A second prepare before the audio thread ran installs them again.
    rig.prepare (recordingRate, recordingBlock);
    rig.render (silence (recordingBlock), recordingBlock);
    EXPECT_EQ (rig.processor.getActiveField(), 1);
    expectSameFields (savedBlob (rig.processor), *original, "saved after a block");

    // Once the audio thread has played them they are the engines' own, and they stay through a
    // prepare like any recording.
    rig.prepare (recordingRate, recordingBlock);
    expectSameFields (savedBlob (rig.processor), *original, "saved after preparing again");
}

// Loading into a running processor and saving before the audio thread took the fields writes the
// loaded fields; so does saving after a second load that replaced the first one unplayed.
TEST (SavedState, TheNewestLoadWinsUntilTheAudioThreadTakesIt)
{
    constexpr double rate = 8000.0;
    constexpr int eightSeconds = 64000; // 4 bars at 120 bpm

    const auto craft = [] (std::uint32_t seed, int activeField)
    {
        return stateblob::Writer()
            .header()
            .xml (frozenTreeXml ({ { "recordField", std::to_string (activeField) } }))
            .emptySlots (6)
            .int32 (activeField)
            .field (stateblob::testAudio (eightSeconds, seed), 8.0, 100 + (int) seed)
            .field (stateblob::testAudio (eightSeconds, seed + 1), 8.0, 200 + (int) seed)
            .block();
    };

    const auto first = craft (1, 0), second = craft (5, 1);
    const auto expected = stateblob::parse (second);
    ASSERT_TRUE (expected.has_value());

    ProcessorRig rig;
    rig.prepare (rate, 256);
    renderHeldBlock (rig, 120.0, 256);

    load (rig.processor, first);
    load (rig.processor, second);
    expectSameFields (savedBlob (rig.processor), *expected, "saved before a block");

    renderHeldBlock (rig, 120.0, 256);
    EXPECT_EQ (rig.processor.getActiveField(), 1);
    expectSameFields (savedBlob (rig.processor), *expected, "saved after a block");
}

//==============================================================================
// A field saved at one sample rate and loaded at another keeps its duration: its audio is resampled
// linearly (first and last samples on each other) and its positions scaled by the length ratio.
struct RescaleCase
{
    const char* name;
    double savedRate;
    int savedSamples;
    double loadRate;
    double bpm;         // a tempo whose 4 bars are the expected length, so the held field keeps it
    int expectedLength; // round (ties to even) of savedSamples / savedRate x loadRate
    int writePosition;
    double fieldOrigin, songPosition, samplesPerBeat;
    bool gridValid;
};

class SavedStateRescale : public ::testing::TestWithParam<RescaleCase> {};

TEST_P (SavedStateRescale, TheFieldKeepsItsDurationAtTheNewRate)
{
    const auto& c = GetParam();

    // Noise at the start and silence after it keeps the streams small.
    auto audio = stateblob::testAudio (std::min (c.savedSamples, 4096), 3);
    audio.left.resize ((size_t) c.savedSamples, 0.0f);
    audio.right.resize ((size_t) c.savedSamples, 0.0f);
    audio.left.back() = 0.75f;

    const double lengthSeconds = c.savedSamples / c.savedRate;
    const auto state = stateblob::Writer()
                           .header()
                           .xml (frozenTreeXml())
                           .emptySlots (6)
                           .int32 (0)
                           .field (audio, lengthSeconds, c.writePosition, c.fieldOrigin, c.songPosition, c.samplesPerBeat,
                                   c.gridValid)
                           .boolean (false)
                           .block();

    ProcessorRig rig;
    rig.prepare (c.loadRate, 256);
    load (rig.processor, state);
    renderHeldBlock (rig, c.bpm, 256);

    const auto saved = savedBlob (rig.processor);
    const auto& field = saved.fields[0];
    ASSERT_TRUE (field.present);
    ASSERT_EQ (field.numSamples, c.expectedLength);
    EXPECT_DOUBLE_EQ (field.lengthSeconds, c.expectedLength / c.loadRate);

    const double scale = (double) c.expectedLength / c.savedSamples;
    const double scaledWrite = std::nearbyint (c.writePosition * scale); // ties to even
    EXPECT_EQ (field.writePosition, (int) std::fmod (scaledWrite, (double) c.expectedLength));
    EXPECT_DOUBLE_EQ (field.fieldOrigin, c.fieldOrigin * scale);
    EXPECT_DOUBLE_EQ (field.songPosition, c.songPosition * scale);
    EXPECT_DOUBLE_EQ (field.samplesPerBeat, c.samplesPerBeat * scale);
    EXPECT_EQ (field.gridValid, c.gridValid);

    ASSERT_TRUE (field.audio.has_value());
    const int n = c.savedSamples, l = c.expectedLength;
    const double ratio = (double) (n - 1) / (double) (l - 1);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& in = audio.channel (channel);
        const auto& out = field.audio->channel (channel);

        for (int i = 0; i < l; ++i)
        {
            const double position = i * ratio;
            const int k = std::min ((int) position, n - 1);
            const auto t = (float) (position - k);
            const float expected = in[(size_t) k] + (in[(size_t) std::min (k + 1, n - 1)] - in[(size_t) k]) * t;
            ASSERT_NEAR (out[(size_t) i], expected, 1.0e-6f) << c.name << ", channel " << channel << ", sample " << i;
        }
    }

    EXPECT_NEAR (field.audio->left.back(), 0.75f, 1.0e-6f) << "the last sample lands on the last sample";
}

INSTANTIATE_TEST_SUITE_P (
    SavedState, SavedStateRescale,
    ::testing::Values (
        // 8 s at 48 kHz, played at 96 kHz: twice the samples, every position doubled.
        RescaleCase { "48kTo96k", 48000.0, 384000, 96000.0, 120.0, 768000, 1001, 12345.5, 13346.5, 24000.0, true },
        // 8 s at 48 kHz, played at 44.1 kHz.
        RescaleCase { "48kTo44k1", 48000.0, 384000, 44100.0, 120.0, 352800, 383999, -96000.0, 287999.0, 24000.0, true },
        // 16385 samples at 16384 Hz are 8192.5 samples at 8192 Hz: the tie goes to the even 8192.
        RescaleCase { "TieDown", 16384.0, 16385, 8192.0, 960.0, 8192, 16384, 0.0, 0.0, 0.0, false },
        // 16387 samples give 8193.5: the tie goes to the even 8194 (a tempo of 4 bars in 8194 samples).
        RescaleCase { "TieUp", 16384.0, 16387, 8192.0, 8192.0 * 960.0 / 8194.0, 8194, 3, 0.0, 0.0, 0.0, false },
        // The same rate: the samples come back as they were.
        RescaleCase { "SameRate", 8000.0, 64000, 8000.0, 120.0, 64000, 63999, 5.0, 64004.0, 4000.0, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// The stored slots are held and written back as they came; a slot the state marks absent is emptied.
TEST (SavedState, StoredSlotsAreWrittenBackAsTheyCame)
{
    const auto slot0 = stateblob::testAudio (100, 11), slot3 = stateblob::testAudio (37, 12);
    const auto state = stateblob::Writer()
                           .header()
                           .xml (frozenTreeXml())
                           .slot (slot0)
                           .emptySlots (2)
                           .slot (slot3)
                           .emptySlots (2)
                           .int32 (0)
                           .boolean (false)
                           .boolean (false)
                           .block();

    VanqMarrowfenProcessor processor;
    load (processor, state);

    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ (processor.hasSlot (slot), slot == 0 || slot == 3) << "slot " << slot;
    EXPECT_FALSE (processor.hasSlot (-1));
    EXPECT_FALSE (processor.hasSlot (6));

    const auto saved = savedBlob (processor);
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ (saved.slots[(size_t) slot].present, slot == 0 || slot == 3) << "slot " << slot;
    expectSameAudio (saved.slots[0].audio, slot0, "slot 0");
    expectSameAudio (saved.slots[3].audio, slot3, "slot 3");

    // The timer's slot service has nothing to do: nothing posts a request.
    processor.servicePendingSlotLoad();
    EXPECT_EQ (savedBlob (processor).slots[0].numSamples, 100);
}

// A store whose copy fails (here: the engines are not prepared, so there is no field to copy)
// leaves the slot it was meant for as it was, audio and all.
TEST (SavedState, AStoreThatFailsLeavesTheSlotAsItWas)
{
    const auto slot0 = stateblob::testAudio (100, 11);
    const auto state = stateblob::Writer()
                           .header()
                           .xml (frozenTreeXml())
                           .slot (slot0)
                           .emptySlots (5)
                           .int32 (0)
                           .boolean (false)
                           .boolean (false)
                           .block();

    VanqMarrowfenProcessor processor;
    load (processor, state);
    processor.setSelectedSlot (0);
    processor.fieldFrozen = true; // as the audio thread publishes a frozen field

    EXPECT_FALSE (processor.storeFieldToSelectedSlot());
    EXPECT_TRUE (processor.hasSlot (0));
    const auto saved = savedBlob (processor);
    ASSERT_TRUE (saved.slots[0].present);
    expectSameAudio (saved.slots[0].audio, slot0, "slot 0");
}

namespace
{
// Both fields recorded and a save made while nothing disturbs them; then the audio thread's side of
// field A's and field B's engines, for tests that hold it inside a layout change while a save or a
// slot store copies the fields. Copies wait for a layout change only briefly here.
class SavedStateDuringALayoutChange : public ::testing::Test
{
protected:
    SavedStateDuringALayoutChange()
    {
        recordBothFields (rig);
        steady = savedBlob (processor);
        fieldA.setLayoutWait (std::chrono::milliseconds (20));
        fieldB.setLayoutWait (std::chrono::milliseconds (20));
    }

    // Stores the active field (B) to slot 2.
    bool storeToSlot2()
    {
        processor.setSelectedSlot (2);
        return processor.storeFieldToSelectedSlot();
    }

    void expectSlot2Holds (const std::optional<stateblob::Audio>& audio, const char* what)
    {
        const auto afterStore = savedBlob (processor);
        ASSERT_TRUE (afterStore.slots[2].present);
        expectSameAudio (afterStore.slots[2].audio, audio, what);
    }

    ProcessorRig rig;
    VanqMarrowfenProcessor& processor = rig.processor;
    stateblob::Blob steady;
    ProcessorProbe probe { processor };
    FieldEngine& engineB = probe.fieldEngine (1);
    FieldEngineProbe fieldA { probe.fieldEngine (0) }, fieldB { engineB };
};
} // namespace

// An audio thread that stops in the middle of a layout change of both fields, for longer than a
// copy waits for it, leaves a save and a slot store with the recordings as they stand: the same
// state as a save made without the stall.
TEST_F (SavedStateDuringALayoutChange, ASaveOrStoreDuringAStalledLayoutChangeKeepsTheRecordings)
{
    ASSERT_TRUE (steady.fields[0].present && steady.fields[1].present);

    fieldA.beginLayoutChange();
    fieldB.beginLayoutChange();

    const auto stalled = savedBlob (processor);
    const bool stored = storeToSlot2();

    fieldA.endLayoutChange();
    fieldB.endLayoutChange();

    expectSameFields (stalled, steady, "saved during the stall");
    ASSERT_TRUE (stored);
    expectSlot2Holds (steady.fields[1].audio, "slot 2 holds field B, the active one");
}

// An audio thread held halfway through a clear of field B (the active one), past the wait of a
// copy: B's stored length and cell flags are then half the new layout's. A save and a slot store
// made meanwhile hold field B as it was when the clear began, the same as a save without it.
TEST_F (SavedStateDuringALayoutChange, ASaveOrStoreDuringAHeldClearKeepsTheFieldAsItWas)
{
    ASSERT_TRUE (steady.fields[0].present && steady.fields[1].present);

    stateblob::Blob held;
    bool stored = false;
    FieldEngine::LengthChange change {};
    {
        HeldLayoutChange clear (fieldB, FieldEngineProbe::ChangePoint::clearHalfDone,
                                [&] { change = engineB.setLength (fourBarsAt100 / 2, false); });
        ASSERT_TRUE (clear.holds());
        held = savedBlob (processor);
        stored = storeToSlot2();
    }

    ASSERT_EQ (change, FieldEngine::LengthChange::cleared);
    expectSameFields (held, steady, "saved during the held clear");
    ASSERT_TRUE (stored);
    expectSlot2Holds (steady.fields[1].audio, "slot 2 holds field B as it was");
}

// A clear of field B that overtakes every copy of it, for as long as a copy waits: no copy holds B
// as it ever was. The save writes field B absent (a field a state does not carry keeps what the
// processor has) and field A whole, and a slot store fails and leaves the slot as it was.
TEST_F (SavedStateDuringALayoutChange, AFieldThatAClearOvertakesOnEveryCopyIsNotSavedOrStored)
{
    ASSERT_TRUE (steady.fields[0].present && steady.fields[1].present);

    int clears = 0;
    fieldB.interleaveCopy ([&] (FieldEngineProbe::CopyPoint point)
    {
        if (point == FieldEngineProbe::CopyPoint::snapshotTaken)
            clears += engineB.setLength (clears % 2 == 0 ? fourBarsAt100 / 2 : fourBarsAt100, false)
                      == FieldEngine::LengthChange::cleared;
    });

    const auto overtaken = savedBlob (processor);
    const bool stored = storeToSlot2();
    fieldB.interleaveCopy (nullptr);

    EXPECT_GE (clears, 4);
    EXPECT_EQ (overtaken.activeField, steady.activeField);
    expectSameField (overtaken.fields[0], steady.fields[0], "field A");
    EXPECT_FALSE (overtaken.fields[1].present) << "field B";
    EXPECT_FALSE (stored);
    EXPECT_FALSE (savedBlob (processor).slots[2].present);
}

// The allocation bound on inflating never refuses what the codec itself writes: silence, the most
// compressible audio there is, still fits.
TEST (SavedState, SilenceCompressesWithinTheInflationBound)
{
    const auto quiet = silence (1 << 20);

    juce::MemoryOutputStream out;
    marrowfen::state::writeCompressedAudio (out, quiet);

    stateblob::Cursor in (out.getData(), out.getDataSize());
    const int compressedBytes = in.int32();
    EXPECT_EQ ((size_t) compressedBytes + 4, out.getDataSize());
    EXPECT_TRUE (marrowfen::state::compressedSizeCanHold (quiet.getNumSamples(), compressedBytes));
    EXPECT_FALSE (marrowfen::state::compressedSizeCanHold (quiet.getNumSamples(), compressedBytes / 2));

    const auto inflated = stateblob::inflate (std::string (static_cast<const char*> (out.getData()) + 4, (size_t) compressedBytes),
                                              quiet.getNumSamples());
    ASSERT_TRUE (inflated.has_value());
    EXPECT_FALSE (hasSound (inflated));
}

//==============================================================================
// What the audio thread has decided about freezing but the timer has not yet written into the
// parameters is saved as it will be: a field a capture is filling is not frozen, a field a capture
// has filled is.
TEST (SavedState, FreezeValuesFollowTheCaptureNotTheParameter)
{
    const auto savedFreezeB = [] (VanqMarrowfenProcessor& p)
    {
        return (double) savedBlob (p).tree().getChildWithProperty ("id", "freezeB")["value"];
    };

    for (const bool frozenBefore : { true, false })
    {
        ProcessorRig rig;
        rig.setParameter ("captureLength", 1.0f); // 1 bar: 4,000 samples at 480 bpm and 8 kHz
        rig.setParameter ("recordField", 1.0f);
        rig.setParameter ("freezeB", frozenBefore ? 1.0f : 0.0f);
        rig.playHeadAt (480.0, 4, 4, false);
        rig.prepare (8000.0, 250);
        rig.processOneBlock (250);
        rig.processor.requestCapture();
        rig.processOneBlock (250);
        ASSERT_EQ (rig.processor.getCaptureState(), CaptureState::armed);

        rig.playHeadAt (480.0, 4, 4, true, 0.0);
        rig.render (silence (2000), 250);
        ASSERT_EQ (rig.processor.getCaptureState(), CaptureState::capturing);
        EXPECT_EQ (savedFreezeB (rig.processor), 0.0) << "capturing into B, freezeB was " << frozenBefore;

        rig.render (silence (3000), 250);
        ASSERT_EQ (rig.processor.getCaptureState(), CaptureState::done);
        EXPECT_EQ (rawValue (rig.processor, "freezeB"), frozenBefore ? 1.0f : 0.0f) << "the timer has not run";
        EXPECT_EQ (savedFreezeB (rig.processor), 1.0) << "B is full, freezeB was " << frozenBefore;
    }
}

// A quantized scene that has taken effect on the audio thread but is not yet written into the
// parameters is saved with the scene's values.
TEST (SavedState, AnActiveSceneSnapshotIsSavedWithTheScenesValues)
{
    ProcessorRig rig;
    auto& p = rig.processor;
    playBeforeABarLineWithBarQuantizedScenes (rig);

    rig.setParameter ("mix", 0.9f);
    rig.setParameter ("h4_pitch", -5.0f);
    p.setSelectedScene (0);
    p.storeScene();
    rig.setParameter ("mix", 0.1f);
    rig.setParameter ("h4_pitch", 3.0f);
    ASSERT_TRUE (p.recallScene());

    const auto savedValue = [&p] (const char* id)
    {
        return (double) savedBlob (p).tree().getChildWithProperty ("id", id)["value"];
    };
    EXPECT_NEAR (savedValue ("mix"), 0.1, 1.0e-6) << "waiting for the bar line";

    // Past the bar line the scene plays from its snapshot.
    rig.render (silence (48 * 512), 512);
    ASSERT_EQ (p.getActiveSceneIndex(), 0);
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 0.1f) << "the timer has not written the scene yet";
    EXPECT_NEAR (savedValue ("mix"), 0.9, 1.0e-6);
    EXPECT_NEAR (savedValue ("h4_pitch"), -5.0, 1.0e-6);
    EXPECT_NEAR (savedValue ("bpm"), 120.0, 1.0e-6) << "not a scene parameter";
}

//==============================================================================
// Loads alternate between the engine's two buffers however they are taken over or taken back: a
// load never writes the buffer that plays, and the field plays the newest load the audio thread took.
TEST (FieldLoadHandOff, ALoadNeverWritesTheBufferThatPlays)
{
    FieldEngine engine;
    engine.prepare (8000.0, 64);
    engine.setLength (64, false);

    const auto load = [&engine] (float value)
    {
        juce::AudioBuffer<float> source (2, 64);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (source.getWritePointer (c), value, 64);
        return engine.loadField (source, nullptr);
    };
    const auto plays = [&engine] { return engine.readSample (0, 10.0); };
    const auto copied = [&engine]
    {
        juce::AudioBuffer<float> copy (2, engine.getRecordingLength());
        return engine.copyFieldTo (copy) ? copy.getSample (1, 10) : -1.0f;
    };

    ASSERT_TRUE (load (1.0f));
    EXPECT_EQ (plays(), 0.0f) << "not taken yet";
    engine.applyPendingBuffer();
    EXPECT_EQ (plays(), 1.0f);

    ASSERT_TRUE (load (2.0f));
    EXPECT_FALSE (load (9.0f)) << "one load at a time";
    EXPECT_EQ (plays(), 1.0f);
    EXPECT_EQ (copied(), 2.0f) << "a save writes what plays next";
    engine.cancelPendingLoad();
    EXPECT_EQ (plays(), 1.0f);
    EXPECT_EQ (copied(), 1.0f);

    for (const float value : { 3.0f, 4.0f })
    {
        ASSERT_TRUE (load (value));
        engine.applyPendingBuffer();
        EXPECT_EQ (plays(), value);
    }

    ASSERT_TRUE (load (5.0f));
    engine.cancelPendingLoad();
    ASSERT_TRUE (load (6.0f));
    EXPECT_EQ (plays(), 4.0f) << "neither load touched the playing buffer";
    engine.applyPendingBuffer();
    EXPECT_EQ (plays(), 6.0f);
    EXPECT_EQ (copied(), 6.0f);

    engine.cancelPendingLoad(); // nothing pending: the taken load stays
    ASSERT_TRUE (load (7.0f));
    EXPECT_EQ (plays(), 6.0f);
    engine.applyPendingBuffer();
    EXPECT_EQ (plays(), 7.0f);
}
