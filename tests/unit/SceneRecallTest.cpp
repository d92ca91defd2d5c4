#include "ProcessorFixture.h"

#include "processor/SceneSnapshot.h"

#include <iterator>
#include <set>
#include <thread>

namespace
{
// A scene parameter: the value a stored scene holds and the value it is changed to afterwards.
struct SceneValue
{
    const char* id;
    float inScene;
    float current;
};

const SceneValue sceneValues[] {
    { "mix", 0.25f, 0.8f },
    { "h1_level", 0.3f, 1.1f },
    { "fxType", 2.0f, 0.0f },           // Bitcrush, then Off
    { "h3_step5", 1.0f, 0.0f },
    { "h2_step7_accent", 1.5f, 0.5f },
    { "h6_lfo2Depth", -0.5f, 0.25f },
    { "loopBars", 2.0f, 0.0f },
    { "headsSolo", 1.0f, 0.0f },
    { "rootNote", 48.0f, 72.0f },
    { "sequenceBars", 1.0f, 2.0f },
};

// Parameters outside scenes, set alongside: a recall must leave the later values in place.
const SceneValue otherValues[] {
    { "feedback", 0.3f, 0.6f },
    { "input", 1.5f, 0.5f },
    { "captureLength", 1.0f, 3.0f },
    { "freezeQuantize", 0.0f, 1.0f },
};

class SceneRecall : public ProcessorFixture
{
protected:
    // The processor's own transport at 120 bpm and 48 kHz: a bar is 96,000 samples, and the first bar
    // line after the start is sample 96,000.
    static constexpr int barLine = 96000;

    std::atomic<float>* raw (const char* id) { return processor.getValueTreeState().getRawParameterValue (id); }
    float parameterValue (const char* id) { return raw (id)->load(); }
    float audioValue (const char* id) { return processor.getParameterValue (raw (id)); }

    void setValues (bool inScene)
    {
        for (const auto& v : sceneValues)
            setParameter (v.id, inScene ? v.inScene : v.current);
        for (const auto& v : otherValues)
            setParameter (v.id, inScene ? v.inScene : v.current);
    }

    // Stores the table's scene values into `slot` with `head` selected, then moves every value on.
    void storeSceneThenChange (int slot, int head)
    {
        setValues (true);
        processor.selectedHead.store (head);
        processor.setSelectedScene (slot);
        ASSERT_TRUE (processor.storeScene());
        setValues (false);
        processor.selectedHead.store (0);
    }

    // Scene parameters read as the scene's values once it took effect, else as the later ones;
    // the others always read as the later ones.
    void expectParameters (bool sceneTookEffect, const std::string& what) { expectValues (false, sceneTookEffect, what); }
    void expectAudioReads (bool sceneTookEffect, const std::string& what) { expectValues (true, sceneTookEffect, what); }

    void expectValues (bool audio, bool sceneTookEffect, const std::string& what)
    {
        const auto read = [&] (const char* id) { return audio ? audioValue (id) : parameterValue (id); };
        for (const auto& v : sceneValues)
            EXPECT_NEAR (read (v.id), sceneTookEffect ? v.inScene : v.current, 1.0e-4f) << v.id << ", " << what;
        for (const auto& v : otherValues)
            EXPECT_NEAR (read (v.id), v.current, 1.0e-4f) << v.id << ", " << what;
    }

    void startOwnTransport (float sceneQuantize)
    {
        setParameter ("bpm", 120.0f);
        setParameter ("play", 1.0f);
        setParameter ("sceneQuantize", sceneQuantize);
        prepare();
        advanceTo (512);
    }

    void advanceTo (int sample)
    {
        while (samplesRendered < sample)
        {
            const int count = std::min (512, sample - samplesRendered);
            processOneBlock (count);
            samplesRendered += count;
        }
    }

    int samplesRendered = 0;
};
} // namespace

//==============================================================================
TEST (SceneParameters, EverythingButTheTenTransportRecordingAndTimingControlsBelongToScenes)
{
    VanqMarrowfenProcessor processor;
    const std::set<juce::String> expectedOutside { "input", "bpm", "feedback", "freeze", "freezeB", "recordField",
                                                   "sceneQuantize", "captureLength", "freezeQuantize", "play" };
    std::set<juce::String> outside;
    int inside = 0;

    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        if (marrowfen::isSceneParameter (id))
            ++inside;
        else
            outside.insert (id);
    }

    EXPECT_EQ (outside, expectedOutside);
    EXPECT_EQ (inside, 2590); // 2,600 parameters less the ten
}

TEST (SceneParameters, MembershipIsByCaseSensitivePrefixOrWholeName)
{
    const std::pair<const char*, bool> cases[] {
        { "h4_step128_accent", true }, { "headsLevel", true }, { "fxDamping", true }, { "loopSolo", true },
        { "abBlend", true }, { "inputSolo", true }, { "rootNote", true },
        { "Mix", false },           // prefixes and names are case-sensitive
        { "mixer", false },         // a global name must match whole
        { "inputLevels", false },
        { "", false },
    };

    for (const auto& [id, expected] : cases)
        EXPECT_EQ (marrowfen::isSceneParameter (id), expected) << id;
}

//==============================================================================
// With the transport stopped a recall is immediate, whatever the quantize setting.
class ImmediateRecall : public SceneRecall, public ::testing::WithParamInterface<float> {};

TEST_P (ImmediateRecall, WritesTheSceneAndSelectsItsHead)
{
    setParameter ("sceneQuantize", GetParam());
    prepare();
    processOneBlock (64);

    storeSceneThenChange (2, 4);
    processor.toggleStep (5, 100); // an edit to undo; the scene holds that step off
    ASSERT_TRUE (processor.getUndoManager().canUndo());

    GestureLog log;
    processor.addListener (&log);
    ASSERT_TRUE (processor.recallScene());
    processor.removeListener (&log);

    expectParameters (true, "parameters after the recall");
    EXPECT_EQ (parameterValue ("h6_step101"), 0.0f);
    EXPECT_EQ (processor.selectedHead.load(), 4);
    EXPECT_EQ (processor.getActiveSceneIndex(), 2);
    EXPECT_EQ (processor.getPendingSceneIndex(), -1);
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // One gesture for each parameter that differed from the scene: the table's ten and the toggled step.
    EXPECT_EQ (log.countWholeGestures(), (int) std::size (sceneValues) + 1);
}

INSTANTIATE_TEST_SUITE_P (Scenes, ImmediateRecall, ::testing::Values (0.0f, 1.0f, 2.0f));

TEST_F (SceneRecall, AnEmptySlotIsRefusedAndChangesNothing)
{
    storeSceneThenChange (0, 3);
    processor.setSelectedScene (2);

    EXPECT_FALSE (processor.recallScene());
    expectParameters (false, "after the refused recall");
    EXPECT_EQ (processor.selectedHead.load(), 0);
    EXPECT_EQ (processor.getActiveSceneIndex(), -1);

    const std::pair<int, bool> slots[] { { 0, true }, { 1, false }, { 2, false }, { 3, false }, { -1, false }, { 4, false } };
    for (const auto& [slot, full] : slots)
        EXPECT_EQ (processor.hasScene (slot), full) << slot;
}

//==============================================================================
TEST_F (SceneRecall, BarQuantizedRecallTakesEffectAtTheBarLineAndIsCommittedByTheTimer)
{
    startOwnTransport (2.0f);
    storeSceneThenChange (0, 3);
    processor.toggleStep (5, 100);

    ASSERT_TRUE (processor.recallScene());
    EXPECT_EQ (processor.getPendingSceneIndex(), 0);
    expectParameters (false, "parameters right after the recall");
    EXPECT_EQ (processor.getActiveSceneIndex(), -1);

    advanceTo (barLine); // samples up to 95,999
    expectAudioReads (false, "audio before the bar line");
    EXPECT_EQ (processor.getPendingSceneIndex(), 0);
    EXPECT_EQ (processor.selectedHead.load(), 0);

    advanceTo (barLine + 1); // the bar-line sample
    expectAudioReads (true, "audio from the bar line");
    expectParameters (false, "parameters before the commit");
    EXPECT_EQ (audioValue ("h6_step101"), 0.0f);
    EXPECT_EQ (processor.getActiveSceneIndex(), 0);
    EXPECT_EQ (processor.getPendingSceneIndex(), -1);
    EXPECT_EQ (processor.selectedHead.load(), 3);
    EXPECT_TRUE (processor.getUndoManager().canUndo()) << "the history lasts until the commit";

    GestureLog log;
    processor.addListener (&log);
    processor.commitActiveSceneSnapshot();
    const int commitGestures = log.countWholeGestures();
    processor.commitActiveSceneSnapshot(); // already applied: nothing more to write
    processor.removeListener (&log);

    expectParameters (true, "parameters after the commit");
    EXPECT_EQ (parameterValue ("h6_step101"), 0.0f);
    EXPECT_EQ (commitGestures, (int) std::size (sceneValues) + 1);
    EXPECT_EQ (log.countWholeGestures(), commitGestures);
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // The transport, recording and timing controls are not part of any scene.
    const std::pair<const char*, float> untouched[] { { "bpm", 120.0f }, { "play", 1.0f }, { "sceneQuantize", 2.0f },
                                                      { "freeze", 0.0f }, { "freezeB", 0.0f }, { "recordField", 0.0f } };
    for (const auto& [id, value] : untouched)
        EXPECT_NEAR (parameterValue (id), value, 1.0e-4f) << id;

    // Until the audio thread frees the applied record at its next block, it does not see automation
    // of scene parameters; from then on it reads the parameters' own values again.
    setParameter ("mix", 0.5f);
    EXPECT_NEAR (audioValue ("mix"), 0.25f, 1.0e-4f);
    advanceTo (barLine + 2);
    EXPECT_NEAR (audioValue ("mix"), 0.5f, 1.0e-4f);
    EXPECT_EQ (processor.getActiveSceneIndex(), 0);
}

TEST_F (SceneRecall, ANewerRecallBeforeTheLineReplacesTheWaitingOne)
{
    startOwnTransport (2.0f);
    setParameter ("mix", 0.6f);
    processor.setSelectedScene (1);
    processor.storeScene(); // slot 1: mix 0.6, head 1's level at its default 0.7
    storeSceneThenChange (0, 3);

    processor.setSelectedScene (0);
    ASSERT_TRUE (processor.recallScene());
    processor.setSelectedScene (1);
    ASSERT_TRUE (processor.recallScene());
    EXPECT_EQ (processor.getPendingSceneIndex(), 1);

    advanceTo (barLine + 1);
    EXPECT_EQ (processor.getActiveSceneIndex(), 1);
    EXPECT_NEAR (audioValue ("mix"), 0.6f, 1.0e-4f);
    EXPECT_NEAR (audioValue ("h1_level"), 0.7f, 1.0e-4f);
    EXPECT_EQ (processor.selectedHead.load(), 0);

    // Each replacement frees the record it replaces, so a run of recalls never exhausts the three
    // records even while the committed one still waits to be freed by the audio thread.
    for (int i = 0; i < 6; ++i)
    {
        processor.setSelectedScene (i % 2);
        EXPECT_TRUE (processor.recallScene()) << i;
        EXPECT_EQ (processor.getPendingSceneIndex(), i % 2);
    }
}

TEST_F (SceneRecall, ACancelledRecallNeverTakesEffect)
{
    startOwnTransport (2.0f);
    storeSceneThenChange (0, 3);

    ASSERT_TRUE (processor.recallScene());
    processor.cancelPendingScene();
    EXPECT_EQ (processor.getPendingSceneIndex(), -1);

    advanceTo (barLine + 512);
    expectAudioReads (false, "audio past the bar line");
    EXPECT_EQ (processor.getActiveSceneIndex(), -1);
    EXPECT_EQ (processor.selectedHead.load(), 0);

    // Preparing again drops a waiting recall too.
    ASSERT_TRUE (processor.recallScene());
    prepare();
    EXPECT_EQ (processor.getPendingSceneIndex(), -1);
}

TEST_F (SceneRecall, ARecallWaitingWhenTheTransportStopsTakesEffectAtTheNextBlock)
{
    startOwnTransport (2.0f);
    storeSceneThenChange (0, 3);
    ASSERT_TRUE (processor.recallScene());

    setParameter ("play", 0.0f);
    processOneBlock (64);

    EXPECT_EQ (processor.getActiveSceneIndex(), 0);
    EXPECT_EQ (processor.getPendingSceneIndex(), -1);
    EXPECT_EQ (processor.selectedHead.load(), 3);
    expectAudioReads (true, "audio after the stopped block");
}

//==============================================================================
// Holds the first change gesture of a scene commit until released, as when the processor's timer
// is still writing one scene while the audio thread runs on.
class CommitHold : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        if (armed.exchange (false))
        {
            inside.signal();
            release.wait (10000);
        }
    }

    std::atomic<bool> armed { false };
    juce::WaitableEvent inside, release;
};

TEST_F (SceneRecall, ARecallWaitingBehindAHalfWrittenSceneDoesNotCutTheBlockIntoRuns)
{
    startOwnTransport (2.0f);
    setParameter ("mix", 0.6f);
    processor.setSelectedScene (1);
    processor.storeScene();
    storeSceneThenChange (0, 3);

    // Scene 0 waits for the bar, then takes effect at once when the quantize becomes Immediate.
    processor.setSelectedScene (0);
    ASSERT_TRUE (processor.recallScene());
    setParameter ("sceneQuantize", 0.0f);
    processOneBlock (512);
    ASSERT_EQ (processor.getActiveSceneIndex(), 0);
    setParameter ("sceneQuantize", 2.0f);

    CommitHold hold;
    processor.addListener (&hold);
    hold.armed = true;
    std::thread timer ([this] { processor.commitActiveSceneSnapshot(); });

    struct Finish
    {
        ~Finish()
        {
            hold.release.signal();
            if (timer.joinable())
                timer.join();
            processor.removeListener (&hold);
        }
        CommitHold& hold;
        std::thread& timer;
        VanqMarrowfenProcessor& processor;
    } finish { hold, timer, processor };

    ASSERT_TRUE (hold.inside.wait (10000));

    // Scene 1, recalled while scene 0 is half written, has to wait behind it.
    processor.setSelectedScene (1);
    ASSERT_TRUE (processor.recallScene());
    ASSERT_EQ (processor.getPendingSceneIndex(), 1);

    // Stopped, the waiting recall is due at every sample but refused at each. A tempo-synced LFO's
    // song position is set at the start of every rendered run and stands still while stopped, so
    // after a second stopped block (song position 0) it still reads 0 only if the block stayed one run.
    setParameter ("play", 0.0f);
    processOneBlock (512);
    processOneBlock (512);
    EXPECT_EQ (processor.getLfoBank (0).songQuarters, 0.0);
    EXPECT_EQ (processor.getActiveSceneIndex(), 0);
    EXPECT_EQ (processor.getPendingSceneIndex(), 1);
    EXPECT_NEAR (audioValue ("mix"), 0.25f, 1.0e-4f);

    hold.release.signal();
    timer.join();

    // Scene 0 is applied now: the next block frees its record and takes scene 1 at its start.
    processOneBlock (64);
    EXPECT_EQ (processor.getActiveSceneIndex(), 1);
    EXPECT_EQ (processor.getPendingSceneIndex(), -1);
    EXPECT_NEAR (audioValue ("mix"), 0.6f, 1.0e-4f);
    EXPECT_NEAR (parameterValue ("mix"), 0.25f, 1.0e-4f) << "scene 0 committed, scene 1 not yet";
}

//==============================================================================
// A project whose scene 2 names a parameter that does not exist, one outside scenes, and values
// that are not numbers, as only a damaged or hand-edited project holds.
class DamagedSceneRecall : public SceneRecall, public ::testing::WithParamInterface<bool>
{
protected:
    void loadProjectWithDamagedScene()
    {
        auto state = processor.getValueTreeState().copyState();

        juce::ValueTree scene ("SCENE");
        scene.setProperty ("slot", 2, nullptr);
        scene.setProperty ("head", 9, nullptr);

        const std::pair<const char*, juce::var> entries[] {
            { "mix", 0.25 }, { "noSuchParameter", 0.5 }, { "bpm", 200.0 }, { "h1_level", "nan" },
            { "h2_level", "inf" }, { "h3_level", "-inf" }, { "fxAmount", 0.9 },
        };

        for (const auto& [id, value] : entries)
        {
            juce::ValueTree entry ("VALUE");
            entry.setProperty ("id", id, nullptr);
            entry.setProperty ("value", value, nullptr);
            scene.appendChild (entry, nullptr);
        }

        juce::ValueTree scenes ("SCENES");
        scenes.appendChild (scene, nullptr);
        state.appendChild (scenes, nullptr);
        state.setProperty ("selectedScene", 2, nullptr);

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        // A quantized recall waits until the audio thread has taken the load over.
        processOneBlock (512);
    }
};

TEST_P (DamagedSceneRecall, SkipsWhatItCannotUseAndKeepsNonNumbersAwayFromTheAudio)
{
    const bool quantized = GetParam();
    if (quantized)
        startOwnTransport (2.0f);

    loadProjectWithDamagedScene();
    ASSERT_TRUE (processor.hasScene (2));
    ASSERT_EQ (processor.getSelectedScene(), 2);

    const std::pair<const char*, float> current[] { { "mix", 0.8f }, { "h1_level", 1.1f }, { "h2_level", 0.4f },
                                                    { "h3_level", 0.9f }, { "fxAmount", 0.1f } };
    for (const auto& [id, value] : current)
        setParameter (id, value);

    ASSERT_TRUE (processor.recallScene());

    if (quantized)
    {
        // Within two bars the recall has taken effect on the audio thread.
        for (int i = 0; i < 2 * barLine / 512 && processor.getActiveSceneIndex() < 0; ++i)
            processOneBlock (512);

        ASSERT_EQ (processor.getActiveSceneIndex(), 2);
        const std::pair<const char*, float> heard[] { { "mix", 0.25f }, { "h1_level", 1.1f }, { "h2_level", 0.4f },
                                                      { "h3_level", 0.9f }, { "fxAmount", 0.9f } };
        for (const auto& [id, value] : heard)
            EXPECT_NEAR (audioValue (id), value, 1.0e-4f) << id;

        processor.commitActiveSceneSnapshot();
    }

    // Scene values: mix and fxAmount; the not-a-number values leave their parameters as they were.
    const std::pair<const char*, float> expected[] { { "mix", 0.25f }, { "h1_level", 1.1f }, { "h2_level", 0.4f },
                                                     { "h3_level", 0.9f }, { "fxAmount", 0.9f },
                                                     { "bpm", 120.0f } }; // outside scenes: never recalled
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (parameterValue (id), value, 1.0e-4f) << id;

    EXPECT_EQ (processor.selectedHead.load(), 5) << "a stored head of 9 is clamped to head 6";
}

INSTANTIATE_TEST_SUITE_P (Scenes, DamagedSceneRecall, ::testing::Values (false, true),
                          [] (const auto& testCase) { return std::string (testCase.param ? "quantized" : "immediate"); });

//==============================================================================
TEST (SceneRecallInBlocks, AWaitingRecallTakesEffectAtTheSameSampleWhateverTheBlockSize)
{
    // Host transport at 120 bpm from quarter note 3.5: the bar line is half a beat, 12,000 samples, in.
    constexpr int barLine = 12000;
    const auto input = ProcessorRig::noise (16000);

    ProcessorRig* current = nullptr;
    bool recalled = false;

    // The scene mutes the heads and sets the input level to 0.5 and the mix to 0.2.
    const auto configure = [&] (ProcessorRig& rig) {
        current = &rig;
        recalled = false;
        rig.setParameter ("sceneQuantize", 2.0f);
        rig.setParameter ("headsMute", 1.0f);
        rig.setParameter ("inputLevel", 0.5f);
        rig.setParameter ("mix", 0.2f);
        rig.processor.storeScene();
        rig.setParameter ("headsMute", 0.0f);
        rig.setParameter ("inputLevel", 1.0f);
        rig.setParameter ("mix", 0.8f);
        rig.playHeadAt (120.0, 4, 4, true, 3.5);
    };

    // Recalled once the processor has seen the transport run; it then waits across many blocks.
    const auto beforeBlock = [&] (int start, juce::MidiBuffer&) {
        if (start > 0 && ! recalled)
        {
            EXPECT_TRUE (current->processor.recallScene());
            recalled = true;
        }
    };

    const auto outputs = renderWithBlockSizes (input, { 512, 61, 1 }, configure, beforeBlock);
    expectSameAudio (outputs[1], outputs[0], 1.0e-5f, "blocks of 61 against 512");
    expectSameAudio (outputs[2], outputs[0], 1.0e-5f, "blocks of 1 against 512");

    const auto& out = outputs[0];
    for (int channel = 0; channel < 2; ++channel)
    {
        // The activation starts the output declick at the line: its first sample repeats the one before.
        EXPECT_EQ (out.getSample (channel, barLine), out.getSample (channel, barLine - 1)) << channel;
        EXPECT_NE (out.getSample (channel, barLine + 1), out.getSample (channel, barLine)) << channel;

        // After the 240-sample declick and the 5 ms bus ramps only the dry input is heard, at the
        // scene's level and mix: 0.5 x (1 - 0.2) = 0.4 of the input.
        for (int i = barLine + 240; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (channel, i), 0.4f * input.getSample (channel, i), 1.0e-6f) << channel << ", " << i;
    }
}
