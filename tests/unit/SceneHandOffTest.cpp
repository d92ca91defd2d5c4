// A state load against the scene hand-off and the undo history: whatever step of the audio
// thread's activation the load lands between, the loaded values win, the snapshot records all come
// back, and nothing is undone across a load or a committed scene.

#include "ProcessorProbe.h"
#include "StateFixture.h"

#include <thread>

namespace
{
// Where the message thread's load lands in the audio thread's activation of a waiting recall.
enum class LoadLands
{
    beforeTheAudioTakesTheRecord,
    betweenTakingAndPublishing,
    afterPublishingBeforeTheCommit,
    afterTheCommit
};

struct InterleavingCase
{
    const char* name;
    LoadLands when;
    bool audioPublishes; // whether the audio thread's activation goes through
};

void PrintTo (const InterleavingCase& c, std::ostream* os) { *os << c.name; }

class SceneHandOffInterleaving : public ProcessorFixture, public ::testing::WithParamInterface<InterleavingCase>
{
protected:
    // The processor's own transport at 120 bpm and 48 kHz with scenes on the bar: bar lines at
    // samples 96,000, 192,000, ...
    static constexpr int barLength = 96000;

    // Scene 0 holds mix 0.25 and head 1 level 0.3; the saved state holds 0.5 and 0.9 and head 3's
    // step 10 on; the parameters then move to 0.8 and 1.1, step 10 is turned off and on again by an
    // edit, and scene 0 is recalled, waiting for the bar line.
    void SetUp() override
    {
        setParameter ("bpm", 120.0f);
        setParameter ("play", 1.0f);
        setParameter ("sceneQuantize", 2.0f);
        prepare();
        advanceBy (512);

        setParameter ("mix", 0.25f);
        setParameter ("h1_level", 0.3f);
        processor.setSelectedScene (0);
        processor.storeScene();

        setParameter ("mix", 0.5f);
        setParameter ("h1_level", 0.9f);
        setParameter ("h3_step10", 1.0f);
        loadedState = statetest::save (processor);

        setParameter ("mix", 0.8f);
        setParameter ("h1_level", 1.1f);
        setParameter ("h3_step10", 0.0f);
        processor.toggleStep (2, 9); // an edit whose undo would turn the loaded step off
        ASSERT_TRUE (processor.recallScene());
        ASSERT_EQ (processor.getPendingSceneIndex(), 0);
    }

    void advanceBy (int samples)
    {
        for (int done = 0; done < samples; done += 512)
            processOneBlock (std::min (512, samples - done));
    }

    // The load restarts the song clock, so the next bar line is at most a bar of blocks away.
    void advanceUntilASceneIsActive()
    {
        for (int done = 0; done <= barLength && processor.getActiveSceneIndex() < 0; done += 512)
            processOneBlock (512);
    }

    float audioValue (const char* id) { return processor.getParameterValue (processor.getValueTreeState().getRawParameterValue (id)); }
    float parameterValue (const char* id) { return statetest::rawValue (processor, id); }

    juce::MemoryBlock loadedState;
    ProcessorProbe probe { processor };
};
} // namespace

TEST_P (SceneHandOffInterleaving, TheLoadedStateWinsAndTheRecordsComeBack)
{
    const auto& c = GetParam();

    if (c.when == LoadLands::beforeTheAudioTakesTheRecord)
        statetest::load (processor, loadedState);

    const int record = probe.takePendingScene();

    if (c.when == LoadLands::betweenTakingAndPublishing)
        statetest::load (processor, loadedState);

    EXPECT_EQ (record >= 0 && probe.publishTakenScene (record), c.audioPublishes);

    if (c.when == LoadLands::afterTheCommit)
    {
        probe.runTimer();
        ASSERT_NEAR (parameterValue ("mix"), 0.25f, 1.0e-4f) << "the scene was committed before the load";
    }

    if (c.when == LoadLands::afterPublishingBeforeTheCommit || c.when == LoadLands::afterTheCommit)
        statetest::load (processor, loadedState);

    // Before the audio thread's next block: the old scene is neither committed, nor saved, nor read
    // through, and no quantized recall starts.
    probe.runTimer();
    EXPECT_NEAR (parameterValue ("mix"), 0.5f, 1.0e-4f);
    EXPECT_NEAR (audioValue ("h1_level"), 0.9f, 1.0e-4f);
    const auto saved = statetest::valuesById (statetest::savedBlob (processor).tree());
    EXPECT_NEAR (saved.at ("mix"), 0.5, 1.0e-4);
    EXPECT_NEAR (saved.at ("h1_level"), 0.9, 1.0e-4);
    EXPECT_FALSE (processor.recallScene()) << "refused until the audio thread has dropped the old records";
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // The audio thread's next block drops what the load asked it to.
    advanceBy (512);
    probe.runTimer();
    EXPECT_EQ (probe.activeSnapshot(), -1);
    EXPECT_EQ (probe.countFreeSnapshotRecords(), 3);
    EXPECT_EQ (processor.getActiveSceneIndex(), -1);
    EXPECT_EQ (processor.getPendingSceneIndex(), -1);
    for (const char* id : { "mix", "h1_level" })
        EXPECT_NEAR (audioValue (id), parameterValue (id), 1.0e-6f) << id;
    EXPECT_NEAR (parameterValue ("mix"), 0.5f, 1.0e-4f);
    EXPECT_NEAR (parameterValue ("h1_level"), 0.9f, 1.0e-4f);
    EXPECT_FALSE (processor.getUndoManager().undo());
    EXPECT_EQ (parameterValue ("h3_step10"), 1.0f) << "nothing from before the load is undone";

    // A new quantized recall is accepted and goes through the whole hand-off again.
    ASSERT_TRUE (processor.recallScene());
    advanceUntilASceneIsActive();
    EXPECT_EQ (processor.getActiveSceneIndex(), 0);
    EXPECT_NEAR (audioValue ("mix"), 0.25f, 1.0e-4f);
    probe.runTimer();
    EXPECT_NEAR (parameterValue ("mix"), 0.25f, 1.0e-4f);
    EXPECT_NEAR (parameterValue ("h1_level"), 0.3f, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (
    Scenes, SceneHandOffInterleaving,
    ::testing::Values (InterleavingCase { "loadBeforeTheAudioTakesTheRecord", LoadLands::beforeTheAudioTakesTheRecord, false },
                       InterleavingCase { "loadBetweenTakingAndPublishing", LoadLands::betweenTakingAndPublishing, false },
                       InterleavingCase { "loadAfterPublishingBeforeTheCommit", LoadLands::afterPublishingBeforeTheCommit, true },
                       InterleavingCase { "loadAfterTheCommit", LoadLands::afterTheCommit, true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// The history belongs to the message thread. A scene commit on the timer's thread and a load on
// a host thread only mark it stale; an edit after either starts a fresh history.
namespace
{
enum class HistoryBreak
{
    timerCommitsAScene,
    hostThreadLoads,
    immediateRecall
};

struct HistoryCase
{
    const char* name;
    HistoryBreak cause;
};

void PrintTo (const HistoryCase& c, std::ostream* os) { *os << c.name; }

class FreshHistory : public ProcessorFixture, public ::testing::WithParamInterface<HistoryCase>
{
protected:
    float step (int head, int stepIndex) { return statetest::rawValue (processor, marrowfen::params::stepParamId (head, stepIndex)); }

    template <typename Fn>
    static void onAnotherThread (Fn&& fn)
    {
        std::thread thread (std::forward<Fn> (fn));
        thread.join();
    }
};
} // namespace

TEST_P (FreshHistory, NothingIsUndoneAcrossTheBreak)
{
    // Host transport at 120 bpm from quarter note 3.5 with scenes on the beat: a recall takes
    // effect at sample 12,000.
    setParameter ("sceneQuantize", 1.0f);
    playHeadAt (120.0, 4, 4, GetParam().cause == HistoryBreak::timerCommitsAScene, 3.5);
    prepare();
    processOneBlock (512);
    processor.storeScene();
    const auto state = statetest::save (processor);

    // Two edits before the break.
    processor.toggleStep (4, 60);
    processor.toggleStep (5, 61);
    ASSERT_TRUE (processor.getUndoManager().canUndo());

    ProcessorProbe probe (processor);
    switch (GetParam().cause)
    {
        case HistoryBreak::timerCommitsAScene:
            ASSERT_TRUE (processor.recallScene());
            for (int i = 0; i < 40 && processor.getPendingSceneIndex() >= 0; ++i)
                render (statetest::silence (512), 512);
            ASSERT_GE (probe.activeSnapshot(), 0) << "activated, not yet committed";
            onAnotherThread ([&] { probe.runTimer(); });
            break;
        case HistoryBreak::hostThreadLoads:
            onAnotherThread ([&] { statetest::load (processor, state); });
            break;
        case HistoryBreak::immediateRecall:
            ASSERT_TRUE (processor.recallScene()) << "the transport is stopped, so the recall is immediate";
            break;
    }

    EXPECT_FALSE (processor.getUndoManager().canUndo());
    EXPECT_FALSE (processor.getUndoManager().undo());

    // One edit after the break is all there is to undo.
    processor.toggleStep (0, 70);
    EXPECT_TRUE (processor.getUndoManager().canUndo());
    EXPECT_TRUE (processor.getUndoManager().undo());
    EXPECT_FALSE (processor.getUndoManager().canUndo()) << "the edits before the break are out of reach";
    EXPECT_EQ (step (0, 70), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Scenes, FreshHistory,
                          ::testing::Values (HistoryCase { "timerCommitsAScene", HistoryBreak::timerCommitsAScene },
                                             HistoryCase { "hostThreadLoads", HistoryBreak::hostThreadLoads },
                                             HistoryCase { "immediateRecall", HistoryBreak::immediateRecall }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
