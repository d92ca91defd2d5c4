/*
 * Checks that loading a state brings older, incomplete or out-of-range parameter trees up to date,
 * and how a load treats blob formats, undo history and pending scene recalls. Trees and scenes
 * start from what a fresh processor saves (currentTree, currentScene), are edited by each case,
 * wrapped by stateWithTree into a blob in the saved layout and loaded into a fresh processor. The
 * results are read through raw parameter values and through the scenes the processor saves back.
 * Migration cases are a table of change, before and check functions run by one parameterized test.
 * Scene growth cases drop entries from a stored scene and count what the load appends.
 */
#include "StateFixture.h"

#include <functional>

using namespace statetest;

namespace
{
// The tree a current processor saves, with its "SCENES" child (empty) removed.
juce::ValueTree currentTree()
{
    // The static lambda builds the tree once per test process; each call returns a deep copy, so a
    // case that edits its tree never alters the cached one. SCENES is removed so that cases add
    // only their own scenes through addScene.
    static const juce::ValueTree tree = []
    {
        VanqMarrowfenProcessor processor;
        // If the saved blob does not parse, savedBlob records a failure and returns a default
        // Blob, whose tree() is invalid.
        auto saved = savedBlob (processor).tree();
        saved.removeChild (saved.getChildWithName ("SCENES"), nullptr);
        return saved;
    }();
    return tree.createCopy();
}

// A scene as storeScene makes it today, with every entry a current scene has.
juce::ValueTree currentScene()
{
    static const juce::ValueTree scene = []
    {
        // Storing into slot 0 of a fresh processor gives a scene with every entry a current scene
        // has, taken as the first child of the saved SCENES.
        VanqMarrowfenProcessor processor;
        processor.setSelectedScene (0);
        processor.storeScene();
        auto stored = savedBlob (processor).tree().getChildWithName ("SCENES").getChild (0);
        // The slot is removed so that sceneInSlot can give the same scene any slot, or none at
        // all.
        stored.removeProperty ("slot", nullptr);
        return stored;
    }();
    return scene.createCopy();
}

juce::ValueTree childWithId (const juce::ValueTree& tree, const juce::String& id)
{
    // Gives the first child whose "id" matches, or an invalid tree when none does.
    return tree.getChildWithProperty ("id", id);
}

void setEntry (juce::ValueTree& tree, const juce::String& id, const juce::var& value)
{
    auto entry = childWithId (tree, id);
    // The ASSERT returns only from this helper, so the calling case carries on after the failure
    // is recorded.
    ASSERT_TRUE (entry.isValid()) << id;
    entry.setProperty ("value", value, nullptr);
}

void removeEntries (juce::ValueTree& tree, const std::function<bool (const juce::String&)>& matches)
{
    // Walks from the last child down, so removing child i does not shift the children still to be
    // visited. A child without "id" is tested as an empty string.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (matches (tree.getChild (i).getProperty ("id").toString()))
            tree.removeChild (i, nullptr);
}

void removeEntry (juce::ValueTree& tree, const juce::String& id)
{
    // Removes every child with this id, not only the first.
    removeEntries (tree, [&id] (const juce::String& other) { return other == id; });
}

void addScene (juce::ValueTree& tree, juce::ValueTree scene)
{
    // Creates SCENES again if it is missing, as it always is in a tree from currentTree. Scenes
    // keep the order they are added in.
    auto scenes = tree.getOrCreateChildWithName ("SCENES", nullptr);
    scenes.appendChild (scene, nullptr);
}

juce::ValueTree sceneInSlot (const juce::var& slot, int head = 0)
{
    auto scene = currentScene();
    // A void slot leaves the scene with no "slot" property at all, as the case for scenes without
    // a valid slot needs.
    if (! slot.isVoid())
        scene.setProperty ("slot", slot, nullptr);
    scene.setProperty ("head", head, nullptr);
    return scene;
}

juce::MemoryBlock stateWithTree (const juce::ValueTree& tree, int version = 2)
{
    stateblob::Writer writer;
    // Six absent slot records follow the XML. For version 2 an active field of 0 and two absent
    // field records come next, so the blob parses whole. For example, XML of N bytes gives 4 + 4 +
    // 4 + N + 6 + 4 + 1 + 1 = N + 24 bytes.
    writer.header (version).xml (xmlOf (tree)).emptySlots (6);
    // A version-1 blob ends right after the slot records.
    if (version >= 2)
        writer.int32 (0).boolean (false).boolean (false);
    return writer.block();
}

// The scene the processor saves in a slot, or an invalid tree.
juce::ValueTree savedScene (VanqMarrowfenProcessor& processor, int slot)
{
    // Returns the first saved scene whose "slot" matches, in the order the processor saves them.
    for (const auto& scene : savedBlob (processor).tree().getChildWithName ("SCENES"))
        if ((int) scene["slot"] == slot)
            return scene;
    return {};
}

double defaultOf (VanqMarrowfenProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    // Converts the normalized default back to the parameter's own range. An unknown id gives NaN,
    // so any float comparison against it fails.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : std::nan ("");
}

//==============================================================================
struct MigrationCase
{
    const char* name;
    // Runs on the copy of currentTree before it is written into the blob.
    std::function<void (juce::ValueTree&)> change;       // turns the current tree into the one to load
    // Runs on the fresh processor before the load; setting values away from their defaults shows
    // that the load overwrites them instead of keeping them.
    std::function<void (VanqMarrowfenProcessor&)> before; // what the processor held before the load
    // Runs after the load and reads the processor's parameters, flags and saved scenes.
    std::function<void (VanqMarrowfenProcessor&)> check;
};

// The before step for cases whose processor starts at its defaults.
void nothing (VanqMarrowfenProcessor&) {}

const MigrationCase migrationCases[] {
    { "OldTreeRhythmModes",
      [] (auto& tree) {
          // Without "stutterOnly" the tree counts as an old one, and its rhythm modes are
          // remapped.
          tree.removeProperty ("stutterOnly", nullptr);
          setEntry (tree, "h2_rhythmMode", 3);
          setEntry (tree, "h3_rhythmMode", 2);
          setEntry (tree, "h4_rhythmMode", 1);
          setEntry (tree, "h5_rhythmMode", 3.9); // 3 as an int
          auto scene = sceneInSlot (0);
          setEntry (scene, "h2_rhythmMode", 3);
          setEntry (scene, "h3_rhythmMode", 2);
          addScene (tree, scene);
      },
      nothing,
      [] (auto& p) {
          // Only the old mode 3 was the stutter; every other mode is Off now.
          EXPECT_EQ (rawValue (p, "h2_rhythmMode"), 1.0f);
          EXPECT_EQ (rawValue (p, "h3_rhythmMode"), 0.0f);
          EXPECT_EQ (rawValue (p, "h4_rhythmMode"), 0.0f);
          // 3.9 is taken as 3 and so maps like the old mode 3, to 1.
          EXPECT_EQ (rawValue (p, "h5_rhythmMode"), 1.0f);
          // Scenes in an old tree are remapped the same way, as the scene the processor saves back
          // shows.
          const auto scene = savedScene (p, 0);
          EXPECT_EQ ((double) childWithId (scene, "h2_rhythmMode")["value"], 1.0);
          EXPECT_EQ ((double) childWithId (scene, "h3_rhythmMode")["value"], 0.0);
      } },
    { "StutterOnlyFalseCountsAsOld",
      [] (auto& tree) {
          // An explicit false counts the same as a missing property, so mode 1 becomes Off (0).
          tree.setProperty ("stutterOnly", false, nullptr);
          setEntry (tree, "h2_rhythmMode", 1);
      },
      nothing, [] (auto& p) { EXPECT_EQ (rawValue (p, "h2_rhythmMode"), 0.0f); } },
    { "StutterOnlyTreeKeepsItsRhythmModes",
      [] (auto& tree) {
          // The tree keeps the "stutterOnly" property the processor saved, so these values load
          // unchanged, in the scene as well.
          setEntry (tree, "h2_rhythmMode", 1);
          setEntry (tree, "h3_rhythmMode", 0);
          auto scene = sceneInSlot (1);
          setEntry (scene, "h2_rhythmMode", 1);
          addScene (tree, scene);
      },
      nothing,
      [] (auto& p) {
          EXPECT_EQ (rawValue (p, "h2_rhythmMode"), 1.0f);
          EXPECT_EQ (rawValue (p, "h3_rhythmMode"), 0.0f);
          EXPECT_EQ ((double) childWithId (savedScene (p, 1), "h2_rhythmMode")["value"], 1.0);
      } },
    { "KeyPitchOfATreeWithoutHeadPitchBecomesRate",
      [] (auto& tree) {
          // A tree without "h1_pitch" counts as one from before head pitch: its keyPitch 2 loads
          // as 1, while 0 stays 0. With "h1_pitch" present, 2 stays 2.
          removeEntry (tree, "h1_pitch");
          setEntry (tree, "keyPitch", 2);
      },
      nothing, [] (auto& p) { EXPECT_EQ (rawValue (p, "keyPitch"), 1.0f); } },
    { "KeyPitchOfATreeWithoutHeadPitchKeepsOff",
      [] (auto& tree) {
          removeEntry (tree, "h1_pitch");
          setEntry (tree, "keyPitch", 0);
      },
      nothing, [] (auto& p) { EXPECT_EQ (rawValue (p, "keyPitch"), 0.0f); } },
    { "KeyPitchWithHeadPitchStaysPitch",
      [] (auto& tree) { setEntry (tree, "keyPitch", 2); },
      nothing, [] (auto& p) { EXPECT_EQ (rawValue (p, "keyPitch"), 2.0f); } },
    { "MissingParametersTakeTheirDefaults",
      [] (auto& tree) {
          // Covers global, LFO, step, step-probability, step-accent and choke entries. Each one is
          // set away from its default beforehand, so the check shows that a missing entry is reset
          // on load.
          for (const auto* id : { "fxDecay", "sequenceBars", "captureLength", "h3_lfo2Depth", "h3_lfoRate", "h6_step100",
                                  "h2_step5_probability", "h5_step128_accent", "h4_chokeGroup" })
              removeEntry (tree, id);
      },
      [] (auto& p) {
          setValue (p, "fxDecay", 0.9f);
          setValue (p, "sequenceBars", 2.0f);
          setValue (p, "captureLength", 3.0f);
          setValue (p, "h3_lfo2Depth", 0.9f);
          setValue (p, "h3_lfoRate", 7.0f);
          setValue (p, "h6_step100", 1.0f);
          setValue (p, "h2_step5_probability", 0.2f);
          setValue (p, "h5_step128_accent", 0.1f);
          setValue (p, "h4_chokeGroup", 2.0f);
      },
      [] (auto& p) {
          // Missing entries load their parameter defaults: fxDecay 0.5, the first choice of each
          // choice parameter, and 1 for step probability and accent.
          EXPECT_FLOAT_EQ (rawValue (p, "fxDecay"), 0.5f);
          EXPECT_EQ (rawValue (p, "sequenceBars"), 0.0f);    // "1 Bar"
          EXPECT_EQ (rawValue (p, "captureLength"), 0.0f);   // "Manual"
          EXPECT_FLOAT_EQ (rawValue (p, "h3_lfo2Depth"), (float) defaultOf (p, "h3_lfo2Depth"));
          EXPECT_FLOAT_EQ (rawValue (p, "h3_lfoRate"), (float) defaultOf (p, "h3_lfoRate"));
          EXPECT_EQ (rawValue (p, "h6_step100"), 0.0f);      // off
          EXPECT_FLOAT_EQ (rawValue (p, "h2_step5_probability"), 1.0f);
          EXPECT_FLOAT_EQ (rawValue (p, "h5_step128_accent"), 1.0f);
          EXPECT_EQ (rawValue (p, "h4_chokeGroup"), 0.0f);   // "Off"
      } },
    { "AMissingSizeLockIsFree",
      [] (auto& tree) { removeEntry (tree, "h4_sizeLock"); },
      [] (auto& p) { setValue (p, "h4_sizeLock", 6.0f); },
      [] (auto& p) {
          EXPECT_EQ (rawValue (p, "h4_sizeLock"), 0.0f); // "Free", not the default "1/16"
          // The tree came from a fresh processor, so its own value 4 is the default "1/16". Only
          // the head whose entry is missing becomes Free.
          EXPECT_EQ (rawValue (p, "h1_sizeLock"), 4.0f); // the tree's own value
      } },
    { "NoSizeLockAtAllLeavesEveryHeadFree",
      [] (auto& tree) { removeEntries (tree, [] (const juce::String& id) { return id.endsWith ("_sizeLock"); }); },
      nothing,
      [] (auto& p) {
          // Heads 1 to 6, each with its entry removed, must all load as Free (0).
          for (int head = 1; head <= 6; ++head)
              EXPECT_EQ (rawValue (p, "h" + juce::String (head) + "_sizeLock"), 0.0f) << "head " << head;
      } },
    { "MissingRecordFieldAndFreezeBAreFieldAUnfrozen",
      [] (auto& tree) {
          removeEntry (tree, "recordField");
          removeEntry (tree, "freezeB");
      },
      [] (auto& p) {
          // Both are set to 1 beforehand, so 0 after the load shows that missing entries mean
          // field A, not frozen, rather than the prior values.
          setValue (p, "recordField", 1.0f);
          setValue (p, "freezeB", 1.0f);
      },
      [] (auto& p) {
          EXPECT_EQ (rawValue (p, "recordField"), 0.0f);
          EXPECT_EQ (rawValue (p, "freezeB"), 0.0f);
      } },
    { "ValuesThatAreNotNumbersFallBackToDefaults",
      [] (auto& tree) {
          // Text that is not a finite number, for a mix, a level and the tempo.
          setEntry (tree, "mix", "nan");
          setEntry (tree, "h2_level", "inf");
          setEntry (tree, "bpm", "-inf");
      },
      [] (auto& p) {
          setValue (p, "mix", 0.9f);
          setValue (p, "h2_level", 0.1f);
          setValue (p, "bpm", 200.0f);
      },
      [] (auto& p) {
          // The defaults are 0.5, 0.7 and 120; the values set before the load would have given
          // 0.9, 0.1 and 200.
          EXPECT_FLOAT_EQ (rawValue (p, "mix"), 0.5f);
          EXPECT_FLOAT_EQ (rawValue (p, "h2_level"), 0.7f);
          EXPECT_FLOAT_EQ (rawValue (p, "bpm"), 120.0f);
      } },
    { "SelectedSceneSevenIsThreeAndPageMinusTwoIsZero",
      [] (auto& tree) {
          // Out-of-range values are clamped, scene to 0 to 3 and page to 0 to 3: 7 becomes 3 and
          // -2 becomes 0.
          tree.setProperty ("selectedScene", 7, nullptr);
          tree.setProperty ("sequencePage", -2, nullptr);
      },
      nothing,
      [] (auto& p) {
          EXPECT_EQ (p.getSelectedScene(), 3);
          EXPECT_EQ (p.sequencePage.load(), 0);
      } },
    { "SelectedSceneMinusFiveIsZeroAndPageNineIsThree",
      [] (auto& tree) {
          // Clamped from the other side: -5 becomes 0 and 9 becomes 3.
          tree.setProperty ("selectedScene", -5, nullptr);
          tree.setProperty ("sequencePage", 9, nullptr);
      },
      nothing,
      [] (auto& p) {
          EXPECT_EQ (p.getSelectedScene(), 0);
          EXPECT_EQ (p.sequencePage.load(), 3);
      } },
    { "MissingFlagsTakeTheirDefaults",
      [] (auto& tree) {
          for (const auto* name : { "selectedScene", "sequencePage", "headControlsCollapsed", "sequenceFollow", "sequenceCollapsed",
                                    "lfoCollapsed", "rhythmCollapsed", "headFXCollapsed", "fxCollapsed" })
              tree.removeProperty (name, nullptr);
      },
      [] (auto& p) {
          // Every flag is set away from its default, and copySequencePage fills the clipboard, so
          // the check can show that the load resets each flag and empties the clipboard.
          p.setSelectedScene (2);
          p.sequencePage = 3;
          p.headControlsCollapsed = true;
          p.sequenceFollow = false;
          p.sequenceCollapsed = true;
          p.lfoCollapsed = false;
          p.rhythmCollapsed = false;
          p.headFXCollapsed = false;
          p.fxCollapsed = false;
          p.copySequencePage();
      },
      [] (auto& p) {
          EXPECT_EQ (p.getSelectedScene(), 0);
          EXPECT_EQ (p.sequencePage.load(), 0);
          EXPECT_FALSE (p.headControlsCollapsed.load());
          EXPECT_TRUE (p.sequenceFollow.load());
          EXPECT_FALSE (p.sequenceCollapsed.load());
          EXPECT_TRUE (p.lfoCollapsed.load());
          EXPECT_TRUE (p.rhythmCollapsed.load());
          EXPECT_TRUE (p.headFXCollapsed.load());
          EXPECT_TRUE (p.fxCollapsed.load());
          EXPECT_FALSE (p.isClipboardValid()) << "a load empties the page clipboard";
      } },
    { "DuplicateSceneSlotsKeepTheLaterScene",
      [] (auto& tree) {
          // Two scenes share slot 2 and differ only in "head" (1, then 4). The later one in child
          // order wins, and only one is saved back.
          addScene (tree, sceneInSlot (2, 1));
          addScene (tree, sceneInSlot (2, 4));
      },
      nothing,
      [] (auto& p) {
          for (int slot = 0; slot < 4; ++slot)
              EXPECT_EQ (p.hasScene (slot), slot == 2) << "slot " << slot;
          EXPECT_EQ ((int) savedScene (p, 2)["head"], 4);
          EXPECT_EQ (savedBlob (p).tree().getChildWithName ("SCENES").getNumChildren(), 1);
      } },
    { "ScenesWithoutAValidSlotAreIgnored",
      [] (auto& tree) {
          // Slot 4, slot -1, no slot and 1e10 all fall outside slots 0 to 3, so none is kept.
          addScene (tree, sceneInSlot (4));
          addScene (tree, sceneInSlot (-1));
          addScene (tree, sceneInSlot ({}));
          addScene (tree, sceneInSlot (1.0e10));
      },
      [] (auto& p) {
          // A scene stored before the load must also be gone afterwards, so loaded scenes replace
          // the old ones and are not merged with them.
          p.setSelectedScene (1);
          p.storeScene();
      },
      [] (auto& p) {
          for (int slot = 0; slot < 4; ++slot)
              EXPECT_FALSE (p.hasScene (slot)) << "slot " << slot;
          EXPECT_EQ (savedBlob (p).tree().getChildWithName ("SCENES").getNumChildren(), 0);
      } },
};

class StateMigration : public ::testing::TestWithParam<MigrationCase> {};

TEST_P (StateMigration, TheLoadedTreeIsBroughtUpToDate)
{
    const auto& c = GetParam();
    // Each case gets its own copy of the cached tree to change.
    auto tree = currentTree();
    c.change (tree);

    VanqMarrowfenProcessor processor;
    // The order matters: before, then load, then check, all on one fresh processor.
    c.before (processor);
    load (processor, stateWithTree (tree));
    c.check (processor);

    // Scenes are kept apart from the parameter tree that the value tree state holds.
    EXPECT_FALSE (processor.getValueTreeState().copyState().getChildWithName ("SCENES").isValid())
        << "the scenes never reach the parameter state";
}

INSTANTIATE_TEST_SUITE_P (StateMigration, StateMigration, ::testing::ValuesIn (migrationCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Scenes stored by older versions gain the entries of newer scene parameters when they are loaded.
struct SceneGrowthCase
{
    const char* name;
    // Picks the ids removed from a current scene to make the old one.
    std::function<bool (const juce::String&)> dropped; // entries the old scene lacks
    // How many entries the load appends at the end of the scene.
    int gained;                                        // entries the loaded scene has beyond the old one
};

// WithoutTextures removes seven suffixes on each of six heads, so 7 x 6 = 42 entries come back.
const SceneGrowthCase sceneGrowthCases[] {
    { "CurrentSceneGainsNothing", [] (const juce::String&) { return false; }, 0 },
    // "sequenceBars" and on, probability and accent of steps 17 to 128 of six heads: 1 + 6 x 112 x 3.
    { "WithoutSequenceBars", [] (const juce::String& id) { return id == "sequenceBars"; }, 2017 },
    { "WithoutLfo2", [] (const juce::String& id) { return id.contains ("_lfo2"); }, 42 },
    { "WithoutTextures",
      [] (const juce::String& id) {
          for (const auto* word : { "_filterType", "_filterCutoff", "_filterResonance", "_satDrive", "_satTone", "_crushBits",
                                    "_crushDownsample" })
              if (id.endsWith (word))
                  return true;
          return false;
      },
      42 },
    { "WithoutBlendAndResolution",
      [] (const juce::String& id) { return id == "sequenceResolution" || id == "abBlendEnabled" || id == "abBlend"; }, 3 },
    // LFO 1 was always stored; a scene without it gains nothing, so a recall leaves LFO 1 as it is.
    { "WithoutLfo1", [] (const juce::String& id) { return id.contains ("_lfo") && ! id.contains ("_lfo2"); }, 0 },
};

class SceneMigration : public ::testing::TestWithParam<SceneGrowthCase> {};

TEST_P (SceneMigration, OldScenesGainTheEntriesTheyLack)
{
    const auto& c = GetParam();

    // A full current scene in slot 1; currentCount is the number of entries it has.
    auto scene = sceneInSlot (1);
    const int currentCount = scene.getNumChildren();
    removeEntries (scene, c.dropped);
    const int oldCount = scene.getNumChildren();

    auto tree = currentTree();
    addScene (tree, scene);

    VanqMarrowfenProcessor processor;
    load (processor, stateWithTree (tree));

    const auto loaded = savedScene (processor, 1);
    ASSERT_TRUE (loaded.isValid());
    // The loaded scene is the old one plus exactly the gained entries. The loop below reads the
    // gained ones from index oldCount on, so they must be appended after the old entries.
    ASSERT_EQ (loaded.getNumChildren(), oldCount + c.gained);

    // Every appended entry holds its parameter's default; "sequenceBars" is "1 Bar".
    for (int i = oldCount; i < loaded.getNumChildren(); ++i)
    {
        const auto entry = loaded.getChild (i);
        const auto id = entry["id"].toString();
        EXPECT_TRUE (entry.hasType ("VALUE")) << id;
        // sequenceBars is compared with 0 ("1 Bar"), the same value the tree migration gives a
        // missing sequenceBars, rather than with defaultOf.
        EXPECT_FLOAT_EQ ((float) (double) entry["value"], id == "sequenceBars" ? 0.0f : (float) defaultOf (processor, id)) << id;
    }

    // Only WithoutSequenceBars gains 2017. The appended order is sequenceBars, then for each head
    // and each step from 17 the step, its probability and its accent, ending at h6_step128_accent.
    if (c.gained == 2017)
    {
        EXPECT_EQ (loaded.getChild (oldCount)["id"].toString(), "sequenceBars");
        EXPECT_EQ (loaded.getChild (oldCount + 1)["id"].toString(), "h1_step17");
        EXPECT_EQ (loaded.getChild (oldCount + 2)["id"].toString(), "h1_step17_probability");
        EXPECT_EQ (loaded.getChild (oldCount + 3)["id"].toString(), "h1_step17_accent");
        EXPECT_EQ (loaded.getChild (loaded.getNumChildren() - 1)["id"].toString(), "h6_step128_accent");
    }

    // Only CurrentSceneGainsNothing gets here: nothing was dropped, so every value must come back
    // as stored. WithoutLfo1 also gains 0 but has fewer entries, so it is skipped.
    if (c.gained == 0 && oldCount == currentCount)
    {
        EXPECT_EQ (valuesById (loaded), valuesById (scene));
    }
}

INSTANTIATE_TEST_SUITE_P (StateMigration, SceneMigration, ::testing::ValuesIn (sceneGrowthCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// A version-1 state has no field section: everything else loads and the fields keep their content.
TEST (StateFormats, AVersionOneStateLeavesTheFieldsAsTheyAre)
{
    constexpr int eightSeconds = 64000; // 4 bars at 120 bpm, 8 kHz
    // A version-2 blob whose active field is 1, with two 8-second fields at write positions 10 and
    // 20. The frozen tree keeps the processed block from changing their audio.
    const auto fields = stateblob::Writer()
                            .header()
                            .xml (frozenTreeXml ({ { "recordField", "1" } }))
                            .emptySlots (6)
                            .int32 (1)
                            .field (stateblob::testAudio (eightSeconds, 21), 8.0, 10)
                            .field (stateblob::testAudio (eightSeconds, 22), 8.0, 20)
                            .block();
    // Parsing the blob the test wrote gives the expected field records, with their audio inflated
    // for comparing later.
    const auto expected = stateblob::parse (fields);
    ASSERT_TRUE (expected.has_value());

    ProcessorRig rig;
    rig.prepare (8000.0, 256);
    load (rig.processor, fields);
    rig.playHeadAt (120.0, 4, 4, false);
    // One block lets the audio thread take the loaded fields before the version-1 load.
    rig.processOneBlock (256);

    auto tree = expected->tree();
    // The extra "mix" entry of 0.25 shows that the version-1 tree is applied.
    tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "mix", nullptr).setProperty ("value", 0.25, nullptr), nullptr);
    const auto slot = stateblob::testAudio (50, 23);
    // Slot 0 holds 50 samples and the other five are absent; the int32 after them is read by
    // nothing in version 1.
    const auto versionOne = stateblob::Writer()
                                .header (1)
                                .xml (xmlOf (tree))
                                .slot (slot)
                                .emptySlots (5)
                                .int32 (0) // bytes after the slots mean nothing to version 1
                                .block();

    load (rig.processor, versionOne);
    EXPECT_FLOAT_EQ (rawValue (rig.processor, "mix"), 0.25f);
    EXPECT_TRUE (rig.processor.hasSlot (0));
    // Field B stays active from the first load, because a version-1 blob carries no field section.
    EXPECT_EQ (rig.processor.getActiveField(), 1);

    const auto saved = savedBlob (rig.processor);
    expectSameAudio (saved.slots[0].audio, slot, "slot 0");
    EXPECT_EQ (saved.activeField, 1);
    expectSameField (saved.fields[0], expected->fields[0], "field A");
    expectSameField (saved.fields[1], expected->fields[1], "field B");
}

// A state in the framework's own XML-in-binary form is applied when its root is our tree.
TEST (StateFormats, TheFrameworkXmlFormIsAppliedOnlyWithOurRootTag)
{
    // With our root tag, mix, flag and scene are all applied. With another tag none is, and mix
    // keeps the 0.75 set before the load.
    for (const bool ours : { true, false })
    {
        auto tree = currentTree();
        setEntry (tree, "mix", 0.25);
        tree.setProperty ("sequenceCollapsed", true, nullptr);
        addScene (tree, sceneInSlot (1));

        auto xml = tree.createXml();
        if (! ours)
            xml->setTagName ("SomeOtherState");

        juce::MemoryBlock state;
        // The framework's own binary wrapper around XML text, not the "KVOR" layout.
        juce::AudioProcessor::copyXmlToBinary (*xml, state);

        VanqMarrowfenProcessor processor;
        setValue (processor, "mix", 0.75f);
        load (processor, state);

        EXPECT_FLOAT_EQ (rawValue (processor, "mix"), ours ? 0.25f : 0.75f) << (ours ? "ours" : "another tag");
        EXPECT_EQ (processor.sequenceCollapsed.load(), ours);
        EXPECT_EQ (processor.hasScene (1), ours);
    }
}

// Every load clears the sequence undo history, whatever the blob holds.
TEST (StateFormats, EveryLoadClearsTheUndoHistory)
{
    // A valid state, eight bytes of text that are no state, and an empty block.
    const juce::MemoryBlock blobs[] { stateWithTree (currentTree()), juce::MemoryBlock ("nonsense", 8), juce::MemoryBlock() };

    for (const auto& blob : blobs)
    {
        VanqMarrowfenProcessor processor;
        // Toggling a step gives the undo history one action to clear.
        processor.toggleStep (0, 5);
        ASSERT_TRUE (processor.getUndoManager().canUndo());
        load (processor, blob);
        EXPECT_FALSE (processor.getUndoManager().canUndo()) << blob.getSize() << " bytes";
    }
}

// A quantized scene recall that is waiting for its boundary, or already playing from its snapshot,
// is dropped by a load: its values never reach the parameters.
TEST (StateFormats, ALoadDropsAQuantizedSceneRecall)
{
    for (const bool activeBeforeLoad : { false, true })
    {
        ProcessorRig rig;
        auto& p = rig.processor;
        playBeforeABarLineWithBarQuantizedScenes (rig);

        rig.setParameter ("mix", 0.9f);
        p.setSelectedScene (0);
        p.storeScene();
        rig.setParameter ("mix", 0.1f);
        // With bar-quantized scenes and the host playing, the recall is only queued as pending
        // scene 0.
        ASSERT_TRUE (p.recallScene());
        ASSERT_EQ (p.getPendingSceneIndex(), 0);

        if (activeBeforeLoad)
        {
            rig.render (silence (48 * 512), 512);
            ASSERT_EQ (p.getActiveSceneIndex(), 0) << "the scene plays from its snapshot";
        }

        auto tree = currentTree();
        setEntry (tree, "mix", 0.6);
        load (p, stateWithTree (tree));

        // -1 means there is no pending or active scene left after the load.
        EXPECT_EQ (p.getPendingSceneIndex(), -1);
        EXPECT_EQ (p.getActiveSceneIndex(), -1);

        // 96 x 512 = 49,152 samples, past the bar line where a recall still pending would have
        // fired. Committing a snapshot left playing would have written its mix of 0.9, so 0.6
        // shows the loaded value held.
        rig.render (silence (96 * 512), 512);
        p.commitActiveSceneSnapshot();
        EXPECT_FLOAT_EQ (rawValue (p, "mix"), 0.6f) << (activeBeforeLoad ? "active" : "pending") << " before the load";
    }
}
} // namespace
