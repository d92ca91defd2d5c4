#include "ProcessorFixture.h"

#include "params/ParameterIds.h"

#include <limits>

namespace
{
enum Kind { on = 0, probability = 1, accent = 2 };

class SequenceEditing : public ProcessorFixture
{
protected:
    ~SequenceEditing() override { processor.removeListener (&log); }

    juce::RangedAudioParameter& parameter (int head, int step, int kind)
    {
        return *processor.getValueTreeState().getParameter (marrowfen::params::sequenceParamId (head, step, kind));
    }

    // The parameter's real value (on 0 or 1, probability 0..1, accent 0..1.5).
    float real (int head, int step, int kind)
    {
        return processor.getValueTreeState().getRawParameterValue (marrowfen::params::sequenceParamId (head, step, kind))->load();
    }

    void setStep (int head, int step, bool isOn, float probabilityValue, float accentValue)
    {
        const float values[3] { isOn ? 1.0f : 0.0f, probabilityValue, accentValue };
        for (int kind = 0; kind < 3; ++kind)
        {
            auto& p = parameter (head, step, kind);
            p.setValueNotifyingHost (p.convertTo0to1 (values[kind]));
        }
    }

    void expectStep (int head, int step, bool isOn, float probabilityValue, float accentValue, const std::string& what)
    {
        EXPECT_EQ (real (head, step, on), isOn ? 1.0f : 0.0f) << what << ", head " << head << " step " << step;
        EXPECT_NEAR (real (head, step, probability), probabilityValue, 1.0e-5f) << what << ", head " << head << " step " << step;
        EXPECT_NEAR (real (head, step, accent), accentValue, 1.0e-5f) << what << ", head " << head << " step " << step;
    }

    void startLog()
    {
        log.events.clear();
        processor.addListener (&log);
    }

    SequenceUndoHistory& history() { return processor.getUndoManager(); }

    int undoAll()
    {
        int undos = 0;
        while (history().canUndo() && undos < 100)
        {
            history().undo();
            ++undos;
        }
        return undos;
    }

    GestureLog log;
};

// The factory sequence has one step on per head: head h (0-based) at step 2h; every probability
// and accent is 100 %.
bool factoryOn (int head, int step) { return step == 2 * head; }
} // namespace

//==============================================================================
TEST_F (SequenceEditing, TogglingTwiceAndUndoingTwiceRestoresTheStepWithOneGesturePerWrite)
{
    struct Case { int head, step; };
    const Case cases[] { { 0, 0 }, { 5, 127 }, { 2, 4 }, { 3, 40 } };

    for (const auto& c : cases)
    {
        const bool original = factoryOn (c.head, c.step);
        const int index = parameter (c.head, c.step, on).getParameterIndex();
        startLog();

        processor.toggleStep (c.head, c.step);
        EXPECT_EQ (real (c.head, c.step, on), original ? 0.0f : 1.0f);
        EXPECT_EQ (history().getUndoDescription(), "Edit step");

        processor.toggleStep (c.head, c.step);
        EXPECT_EQ (real (c.head, c.step, on), original ? 1.0f : 0.0f);

        history().undo();
        EXPECT_EQ (real (c.head, c.step, on), original ? 0.0f : 1.0f);
        history().undo();
        EXPECT_EQ (real (c.head, c.step, on), original ? 1.0f : 0.0f);

        // Two edits and two undos: four writes of that one parameter, nothing else.
        EXPECT_EQ (log.gestures(), std::vector<int> (4, index)) << c.head << ", " << c.step;
        EXPECT_FALSE (history().canUndo());
        processor.removeListener (&log);
    }
}

TEST_F (SequenceEditing, EditsOutsideTheSixHeadsOrTheirStepsChangeNothing)
{
    startLog();

    processor.toggleStep (6, 0);
    processor.toggleStep (0, 128);
    processor.toggleStep (-1, 3);
    processor.toggleStep (0, -1);
    processor.setStepProbabilityAccent (6, 0, 0.5f, 0.5f);
    processor.setStepProbabilityAccent (0, 128, 0.5f, 0.5f);

    EXPECT_TRUE (log.events.empty());
    EXPECT_FALSE (history().canUndo());
}

//==============================================================================
// The displayed page: steps per page from the resolution, pages from the length, and the page
// number limited to the pages there are.
struct PageCase
{
    const char* name;
    float bars;        // sequenceBars choice: 1, 2 or 4 bars
    float resolution;  // sequenceResolution choice: 1/16 or 1/32
    int page;          // sequencePage as the editor left it
    int firstStep, numSteps;
};

class ClearPage : public SequenceEditing, public ::testing::WithParamInterface<PageCase> {};

TEST_P (ClearPage, ClearsTheDisplayedPageOfEveryHeadAndReleasesAllHeads)
{
    const auto& c = GetParam();
    setParameter ("sequenceBars", c.bars);
    setParameter ("sequenceResolution", c.resolution);
    processor.sequencePage.store (c.page);

    for (const int head : { 0, 5 })
        for (int step = 0; step < 128; ++step)
            setStep (head, step, true, 0.5f, 1.5f);

    processor.clearSequencePage();

    for (const int head : { 0, 5 })
    {
        for (int step = 0; step < 128; ++step)
        {
            // Cleared steps are off at 100 % probability and 100 % accent (not the accent maximum).
            if (step >= c.firstStep && step < c.firstStep + c.numSteps)
                expectStep (head, step, false, 1.0f, 1.0f, "cleared");
            else
                expectStep (head, step, true, 0.5f, 1.5f, "outside the page");
        }
    }

    EXPECT_EQ (history().getUndoDescriptions(), juce::StringArray ("Clear sequence"));
    EXPECT_EQ (processor.getPendingHeadReleases(), 63);

    history().undo();
    expectStep (5, c.firstStep + c.numSteps - 1, true, 0.5f, 1.5f, "after the undo");
}

INSTANTIATE_TEST_SUITE_P (
    Sequence, ClearPage,
    ::testing::Values (PageCase { "oneBarShowsOnlyPageZero", 0.0f, 0.0f, 3, 0, 16 },
                       PageCase { "fourBarsPageTwo", 2.0f, 0.0f, 2, 32, 16 },
                       PageCase { "twoBarsOf32ndsPageThreeIsPageOne", 1.0f, 1.0f, 3, 32, 32 },
                       PageCase { "negativePageIsPageZero", 2.0f, 1.0f, -1, 0, 32 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (SequenceEditing, ClearingWhatIsAlreadyClearOpensNoTransactionYetReleasesTheHeads)
{
    prepare();

    // Page 0 (1/16, steps 0..15) of the factory sequence, once its six steps are off, is clear.
    for (int head = 0; head < 6; ++head)
        setStep (head, 2 * head, false, 1.0f, 1.0f);

    const std::pair<int, int> cases[] {
        { -2, 63 },   // the page of every head (clearSequencePage)
        { -1, 63 },   // every head's whole sequence
        { 0, 1 },
        { 2, 4 },
        { 9, 32 },    // an index beyond the sixth head releases the sixth
    };

    for (const auto& [head, mask] : cases)
    {
        if (head == -2)
            processor.clearSequencePage();
        else
            processor.clearHeadSequence (head);

        EXPECT_FALSE (history().canUndo()) << head;
        EXPECT_EQ (processor.getPendingHeadReleases(), mask) << head;

        // The audio thread takes the request at its next block.
        processOneBlock (32);
        EXPECT_EQ (processor.getPendingHeadReleases(), 0) << head;
    }
}

TEST_F (SequenceEditing, ClearingEveryHeadIsOneTransaction)
{
    for (int head = 0; head < 6; ++head)
        for (const int step : { 17, 64, 127 })
            setStep (head, step, true, 0.25f, 0.5f);

    processor.clearHeadSequence (3);
    expectStep (3, 127, false, 1.0f, 1.0f, "head 4 cleared");
    expectStep (2, 127, true, 0.25f, 0.5f, "head 3 kept");

    processor.clearHeadSequence (-1);
    int stepsOn = 0;
    for (int head = 0; head < 6; ++head)
        for (int step = 0; step < 128; ++step)
            stepsOn += real (head, step, on) > 0.5f ? 1 : 0;
    EXPECT_EQ (stepsOn, 0);
    EXPECT_EQ (history().getUndoDescriptions(), juce::StringArray ("Clear sequence", "Clear sequence"));

    history().undo();
    for (int head = 0; head < 6; ++head)
        if (head != 3)
            expectStep (head, 64, true, 0.25f, 0.5f, "restored by one undo");
    expectStep (0, 0, true, 1.0f, 1.0f, "the factory step restored");
    expectStep (3, 64, false, 1.0f, 1.0f, "still cleared by the first transaction");
}

//==============================================================================
struct ProbabilityCase
{
    const char* name;
    float probability, accent;                 // as the step grid passes them, in real units
    float storedProbability, storedAccent;     // real values afterwards
    int writes;                                // parameters that changed
};

class ProbabilityAccent : public SequenceEditing, public ::testing::WithParamInterface<ProbabilityCase> {};

TEST_P (ProbabilityAccent, ClampsToTheRangesAndRecordsOneTransaction)
{
    const auto& c = GetParam();
    // Head 3, step 10 starts off, at 100 % probability and 100 % accent.
    startLog();
    processor.setStepProbabilityAccent (2, 9, c.probability, c.accent);

    expectStep (2, 9, false, c.storedProbability, c.storedAccent, c.name);
    EXPECT_EQ ((int) log.gestures().size(), c.writes);

    if (c.writes > 0)
        EXPECT_EQ (history().getUndoDescriptions(), juce::StringArray ("Edit probability/accent"));
    else
        EXPECT_FALSE (history().canUndo());

    history().undo();
    expectStep (2, 9, false, 1.0f, 1.0f, "after the undo");
}

INSTANTIATE_TEST_SUITE_P (
    Sequence, ProbabilityAccent,
    ::testing::Values (ProbabilityCase { "aboveAndBelowTheRanges", 1.7f, -0.2f, 1.0f, 0.0f, 1 },   // probability stays 100 %
                       ProbabilityCase { "accentAboveMaximum", 0.25f, 2.0f, 0.25f, 1.5f, 2 },
                       ProbabilityCase { "negativeProbability", -1.0f, 1.25f, 0.0f, 1.25f, 2 },
                       ProbabilityCase { "inRange", 0.75f, 0.5f, 0.75f, 0.5f, 2 },
                       ProbabilityCase { "unchanged", 1.0f, 1.0f, 1.0f, 1.0f, 0 },
                       ProbabilityCase { "probabilityNotANumber", std::numeric_limits<float>::quiet_NaN(), 0.75f, 1.0f, 0.75f, 1 },
                       ProbabilityCase { "accentNotANumber", 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1.0f, 1 },
                       ProbabilityCase { "infiniteValuesClamp", -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::infinity(), 0.0f, 1.5f, 2 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// Copy one page and paste it into another at the other resolution; four bars, so every page exists.
struct PasteCase
{
    const char* name;
    float copyResolution;
    int copyPage;
    float pasteResolution;
    int pastePage;
    int sourceStep, destinationStep;   // first step of the copied and of the pasted page
    int pasted, pageLength;            // steps written, and steps in the destination page
};

class PastePage : public SequenceEditing, public ::testing::WithParamInterface<PasteCase>
{
protected:
    // A pattern of values on the grids of the parameters, different for every head and step.
    static bool patternOn (int head, int step) { return (step + head) % 3 == 0; }
    static float patternProbability (int head, int step) { return (float) ((step + head) % 5) * 0.25f; }
    static float patternAccent (int head, int step) { return (float) ((step + 2 * head) % 7) * 0.25f; }
};

TEST_P (PastePage, PastesTheStepsBothResolutionsHave)
{
    const auto& c = GetParam();
    setParameter ("sequenceBars", 2.0f);

    const int copyLength = c.copyResolution > 0.5f ? 32 : 16;
    for (int head = 0; head < 6; ++head)
    {
        for (int j = 0; j < copyLength; ++j)
            setStep (head, c.sourceStep + j, patternOn (head, c.sourceStep + j), patternProbability (head, c.sourceStep + j),
                     patternAccent (head, c.sourceStep + j));
        for (int j = 0; j < 32; ++j)
            setStep (head, c.destinationStep + j, true, 0.33f, 1.37f);
    }

    setParameter ("sequenceResolution", c.copyResolution);
    processor.sequencePage.store (c.copyPage);
    processor.copySequencePage();
    EXPECT_TRUE (processor.isClipboardValid());
    EXPECT_FALSE (history().canUndo()) << "copying changes nothing";

    setParameter ("sequenceResolution", c.pasteResolution);
    processor.sequencePage.store (c.pastePage);
    processor.pasteSequencePage();

    for (int head = 0; head < 6; ++head)
    {
        for (int j = 0; j < c.pasted; ++j)
        {
            const int from = c.sourceStep + j;
            expectStep (head, c.destinationStep + j, patternOn (head, from), patternProbability (head, from),
                        patternAccent (head, from), "pasted");
        }

        for (int j = c.pasted; j < 32; ++j)
            expectStep (head, c.destinationStep + j, true, 0.33f, 1.37f, j < c.pageLength ? "not in the clipboard" : "beyond the page");
    }

    EXPECT_EQ (history().getUndoDescriptions(), juce::StringArray ("Paste sequence page"));
    history().undo();
    expectStep (4, c.destinationStep, true, 0.33f, 1.37f, "after the undo");
}

INSTANTIATE_TEST_SUITE_P (
    Sequence, PastePage,
    ::testing::Values (
        // 1/32 page 1 is steps 32..63; at 1/16 page 0 is steps 0..15 and takes the first 16 of them.
        PasteCase { "thirtySecondsIntoSixteenths", 1.0f, 1, 0.0f, 0, 32, 0, 16, 16 },
        // 1/16 page 3 is steps 48..63; at 1/32 page 2 is steps 64..95 and only its first 16 change.
        PasteCase { "sixteenthsIntoThirtySeconds", 0.0f, 3, 1.0f, 2, 48, 64, 16, 32 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (SequenceEditing, PastingNothingOrWhatIsThereOpensNoTransaction)
{
    startLog();
    processor.pasteSequencePage();
    EXPECT_FALSE (processor.isClipboardValid());
    EXPECT_TRUE (log.events.empty());

    processor.copySequencePage();
    processor.pasteSequencePage();
    EXPECT_TRUE (log.events.empty());
    EXPECT_FALSE (history().canUndo());
}

//==============================================================================
TEST_F (SequenceEditing, TheHistoryKeepsTheLastThirtyEdits)
{
    // 31 edits of 2,304 units each: far over the 30,000-unit limit, so the 30-transaction minimum rules.
    for (int step = 40; step <= 70; ++step)
        processor.toggleStep (4, step);

    EXPECT_EQ (undoAll(), 30);
    EXPECT_EQ (real (4, 40, on), 1.0f) << "the first edit is beyond the history";
    for (int step = 41; step <= 70; ++step)
        EXPECT_EQ (real (4, step, on), 0.0f) << step;
}

//==============================================================================
// A quantized scene that has taken effect on the audio thread but is not yet written into the
// parameters: step edits write it first, probability and accent edits do not.
class SequenceEditingWithScene : public SequenceEditing
{
protected:
    // Host transport at 120 bpm from quarter note 3.5, Beat quantize: beats at samples 12,000,
    // 36,000, ... The scene holds mix 0.25; the parameter is then set to 0.8.
    void activateScene()
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();

        setParameter ("mix", 0.8f);
        ASSERT_TRUE (processor.recallScene());
        for (int i = 0; i < 100 && processor.getPendingSceneIndex() >= 0; ++i)
            render (silence, 512);
        ASSERT_EQ (processor.getPendingSceneIndex(), -1);
        ASSERT_EQ (processor.getActiveSceneIndex(), 0);
        ASSERT_NEAR (mixParameter(), 0.8f, 1.0e-4f) << "activated, not yet committed";
    }

    float mixParameter() { return processor.getValueTreeState().getRawParameterValue ("mix")->load(); }
};

TEST_F (SequenceEditingWithScene, OnlyTheProbabilityAndAccentEditLeavesTheSceneUncommitted)
{
    setParameter ("sceneQuantize", 1.0f);
    playHeadAt (120.0, 4, 4, true, 3.5);
    prepare();
    processOneBlock (512);
    setParameter ("mix", 0.25f);
    processor.storeScene();

    activateScene();
    processor.setStepProbabilityAccent (0, 0, 0.5f, 0.5f);
    expectStep (0, 0, true, 0.5f, 0.5f, "edited");
    EXPECT_NEAR (mixParameter(), 0.8f, 1.0e-4f) << "the edit commits nothing";
    EXPECT_TRUE (history().canUndo());

    // The commit writes the scene's values over the edit and clears the history that held it.
    processor.commitActiveSceneSnapshot();
    expectStep (0, 0, true, 1.0f, 1.0f, "after the commit");
    EXPECT_NEAR (mixParameter(), 0.25f, 1.0e-4f);
    EXPECT_FALSE (history().canUndo());

    // A toggle commits the scene first, so its edit is the only one in the fresh history.
    activateScene();
    processor.toggleStep (1, 20);
    EXPECT_NEAR (mixParameter(), 0.25f, 1.0e-4f);
    EXPECT_EQ (real (1, 20, on), 1.0f);
    EXPECT_EQ (history().getUndoDescriptions(), juce::StringArray ("Edit step"));
}
