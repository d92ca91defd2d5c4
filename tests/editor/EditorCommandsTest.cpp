/*
 * Drives the editor's buttons, boxes and field view against a processor run by a ProcessorDriver,
 * then checks what each control changed in the processor's parameters, state properties and
 * atomics. The fixture opens the editor only after a case has arranged the processor. It finds
 * controls by component id or by button text, and it clicks them through the message queue before
 * a refresh tick. Table-driven suites cover the commands, the rule that only a user's own choice
 * in a play-mode box selects a head, and the gestures the record buttons send. The last suites
 * check the head knobs' value texts and that the amount texts parse back to themselves.
 */
#include <gtest/gtest.h>

#include "EditorRig.h"
#include "editor/EditorValueTexts.h"
#include "views/HistoryView.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace marrowfen::editorRig;

namespace
{
// An editor on a processor that the test drives itself; clicks go through the posted click
// message as a user's would, so a disabled button declines.
class EditorCommandsTest : public ::testing::Test
{
public:
    // Builds the editor only when called, so each case's arrange step shapes the processor before
    // the editor first reads it; assigning a new editor destroys any earlier one.
    void openEditor() { editor = std::make_unique<VanqMarrowfenEditor> (driver.processor); }

    // Finds a component by its id anywhere under the editor and throws instead of returning null,
    // so a renamed id fails the case with that id in the message instead of dereferencing null.
    juce::Component& component (const juce::String& id)
    {
        auto* found = findById (*editor, id);
        if (found == nullptr)
            throw std::runtime_error ("no component " + id.toStdString());
        return *found;
    }

    // Tries the component id first, then the button text, so a row may name either; a component
    // with that id that is not a button falls through to the text search.
    juce::Button& button (const juce::String& idOrText)
    {
        if (auto* byId = dynamic_cast<juce::Button*> (findById (*editor, idOrText)))
            return *byId;
        if (auto* byText = findButtonByText (*editor, idOrText))
            return *byText;
        throw std::runtime_error ("no button " + idOrText.toStdString());
    }

    // A user's click, then a refresh tick so the enabled states follow the processor.
    void click (const juce::String& idOrText)
    {
        // triggerClick posts the click as a message instead of acting at once, so the command runs
        // only while the messages below are delivered, and a disabled button ignores it there.
        button (idOrText).triggerClick();
        deliverPendingMessages();
        editor->timerCallback();
    }

    // Reads a property of the processor's value tree state; an absent property comes back as a
    // void var.
    juce::var property (const juce::String& name) { return driver.processor.getValueTreeState().state.getProperty (name); }

    // Declared before the editor, so the members are destroyed in reverse order: the editor goes
    // first and never outlives the processor it was built on.
    ProcessorDriver driver;
    std::unique_ptr<VanqMarrowfenEditor> editor;
};

// One row per command: what the processor looks like before, the control used, what it must look
// like after. Declines are rows too: the command must leave everything as it was.
struct CommandCase
{
    // Becomes the test's name suffix through the generator passed to INSTANTIATE_TEST_SUITE_P, so
    // each name must be unique and use only letters, digits or underscores.
    std::string name;
    // Runs on the processor before the editor exists.
    std::function<void (ProcessorDriver&)> arrange;
    // Gets the whole fixture so it can click, look up components or reach the driver.
    std::function<void (EditorCommandsTest&)> act;
    // Runs after the action; its EXPECT failures do not stop the checks that follow them.
    std::function<void (ProcessorDriver&)> expect;
};

// Joins the fixture with gtest's parameter interface so that each CommandCase runs as its own test
// on a fresh fixture.
class CommandTable : public EditorCommandsTest,
                     public ::testing::WithParamInterface<CommandCase>
{
};

// Builds a step parameter id such as h1_step19 for head 1, step 19; both numbers go into the id
// exactly as given.
juce::String stepId (int head, int step) { return "h" + juce::String (head) + "_step" + juce::String (step); }

std::vector<CommandCase> commandCases()
{
    using P = ProcessorDriver;
    using E = EditorCommandsTest;
    // Makes an action that clicks the named control; only the pointer is captured, which is enough
    // for the string literals the rows pass.
    auto clicking = [] (const char* id) { return [id] (E& t) { t.click (id); }; };
    // An arrange step that leaves the processor as the driver built it.
    auto nothing = [] (P&) {};

    // The first two rows show that the freeze button follows recordField: once it is 1 and a block
    // has been processed, the button sets freezeB and leaves freeze at 0.
    return {
        { "HoldFreezesTheActiveField", nothing, clicking ("freezeField"),
          [] (P& d) { EXPECT_EQ (d.parameter ("freeze"), 1.0f); EXPECT_EQ (d.parameter ("freezeB"), 0.0f); } },
        { "HoldOnFieldBFreezesB", [] (P& d) { d.setParameter ("recordField", 1.0f); d.processBlock(); },
          clicking ("freezeField"),
          [] (P& d) { EXPECT_EQ (d.parameter ("freezeB"), 1.0f); EXPECT_EQ (d.parameter ("freeze"), 0.0f); } },
        { "RecordBSetsTheTarget", nothing, clicking ("recordB"), [] (P& d) { EXPECT_EQ (d.parameter ("recordField"), 1.0f); } },
        { "RecordAWhileBSetsA", [] (P& d) { d.setParameter ("recordField", 1.0f); }, clicking ("recordA"),
          [] (P& d) { EXPECT_EQ (d.parameter ("recordField"), 0.0f); } },
        { "ArmRequestsACapture", [] (P& d) { d.setParameter ("captureLength", 1.0f); d.setParameter ("play", 1.0f); d.process (0.5); },
          clicking ("captureButton"),
          [] (P& d) { d.processBlock(); EXPECT_EQ (d.processor.getCaptureState(), CaptureState::armed); } },
        { "ArmDeclinesAManualCapture", [] (P& d) { d.setParameter ("play", 1.0f); d.process (0.5); },
          clicking ("captureButton"),
          [] (P& d) { d.process (3.0); EXPECT_EQ (d.processor.getCaptureState(), CaptureState::idle); } },
        { "CancelEndsAnArmedCapture",
          [] (P& d)
          {
              // Unlike the row that declines a manual capture, a nonzero capture length is set
              // here, so the request below is allowed to arm.
              d.setParameter ("captureLength", 2.0f);
              d.setParameter ("play", 1.0f);
              d.process (0.5);
              // Arms through the processor directly; it is the processed block that moves the
              // state to armed, as the assert then checks.
              d.processor.requestCapture();
              d.processBlock();
              ASSERT_EQ (d.processor.getCaptureState(), CaptureState::armed);
              d.setParameter ("captureLength", 0.0f); // cancelling does not care about the length
          },
          clicking ("captureButton"),
          [] (P& d) { d.processBlock(); EXPECT_NE (d.processor.getCaptureState(), CaptureState::armed);
                      // The cancelled state is only required to be neither armed nor capturing, so
                      // both are ruled out instead of demanding a single state.
                      EXPECT_NE (d.processor.getCaptureState(), CaptureState::capturing); } },
        { "ModulationTabShowsLfos", nothing, clicking ("lfoFold"),
          [] (P& d)
          {
              // editorPage is a number in the value tree; lfoFold moves it to 1 and expands the
              // LFO section.
              EXPECT_EQ ((int) d.processor.getValueTreeState().state.getProperty ("editorPage"), 1);
              EXPECT_FALSE (d.processor.lfoCollapsed.load());
          } },
        { "MixTabExpandsRouting", nothing, clicking ("routingFold"),
          [] (P& d)
          {
              // routingFold goes to page 2, where routing is expanded while the LFO section is
              // collapsed.
              EXPECT_EQ ((int) d.processor.getValueTreeState().state.getProperty ("editorPage"), 2);
              EXPECT_TRUE ((bool) d.processor.getValueTreeState().state.getProperty ("routingExpanded"));
              EXPECT_TRUE (d.processor.lfoCollapsed.load());
          } },
        { "PlayTabFromMix", [] (P& d) { d.processor.getValueTreeState().state.setProperty ("editorPage", 2, nullptr); },
          clicking ("playPage"),
          [] (P& d)
          {
              // Returning to page 0 also clears routingExpanded, so routing is folded again the
              // next time the page shows.
              EXPECT_EQ ((int) d.processor.getValueTreeState().state.getProperty ("editorPage"), 0);
              EXPECT_FALSE ((bool) d.processor.getValueTreeState().state.getProperty ("routingExpanded"));
          } },
        { "HeadsFoldCollapses", nothing, clicking ("headControlsFold"),
          [] (P& d) { EXPECT_TRUE (d.processor.headControlsCollapsed.load()); } },
        { "HeadsFoldExpands", [] (P& d) { d.processor.headControlsCollapsed = true; }, clicking ("headControlsFold"),
          [] (P& d) { EXPECT_FALSE (d.processor.headControlsCollapsed.load()); } },
        { "PairButtonSelectsItsFirstHead", [] (P& d) { d.processor.selectedHead = 3; }, clicking ("headPair2"),
          [] (P& d)
          {
              // Pair buttons count from 1 while heads and pairs are stored from 0, so button n
              // selects head 2 * (n - 1): headPair2 gives head 2 and pair 1, headPair3 gives head
              // 4 and pair 2.
              EXPECT_EQ (d.processor.selectedHead.load(), 2);
              EXPECT_EQ ((int) d.processor.getValueTreeState().state.getProperty ("headPair"), 1);
          } },
        { "LastPairButton", nothing, clicking ("headPair3"),
          [] (P& d)
          {
              EXPECT_EQ (d.processor.selectedHead.load(), 4);
              EXPECT_EQ ((int) d.processor.getValueTreeState().state.getProperty ("headPair"), 2);
          } },
        { "FieldViewHeadSixShowsPairThree", nothing,
          [] (E& t)
          {
              // Calls the view's callback directly, as a click on a head in the field view would;
              // head index 5 lies in pair 5 / 2 = 2, and head 0 in pair 0.
              auto& view = dynamic_cast<HistoryView&> (t.component ("fieldView"));
              view.onHeadSelected (5);
          },
          [] (P& d) { EXPECT_EQ ((int) d.processor.getValueTreeState().state.getProperty ("headPair"), 2); } },
        { "FieldViewHeadOneShowsPairOne", [] (P& d) { d.processor.getValueTreeState().state.setProperty ("headPair", 2, nullptr); },
          [] (E& t)
          {
              auto& view = dynamic_cast<HistoryView&> (t.component ("fieldView"));
              view.onHeadSelected (0);
          },
          [] (P& d) { EXPECT_EQ ((int) d.processor.getValueTreeState().state.getProperty ("headPair"), 0); } },
        { "PlayModeOfHeadFourSelectsIt", nothing,
          [] (E& t)
          {
              // A synchronous notification runs the box's change handler at once, so head index 3
              // is selected and its mode set to 2 with no message delivery.
              auto& box = dynamic_cast<juce::ComboBox&> (t.component ("h4_playMode"));
              box.setSelectedItemIndex (2, juce::sendNotificationSync);
          },
          [] (P& d) { EXPECT_EQ (d.processor.selectedHead.load(), 3); EXPECT_EQ (d.parameter ("h4_playMode"), 2.0f); } },
        { "DetailsOfHeadOneOpen", nothing, clicking ("headDetails1"),
          [] (P& d)
          {
              // Detail buttons count from 1 and headDetail properties from 0; opening one head's
              // details writes no property for any other head.
              EXPECT_TRUE ((bool) d.processor.getValueTreeState().state.getProperty ("headDetail0"));
              EXPECT_FALSE (d.processor.getValueTreeState().state.hasProperty ("headDetail1"));
          } },
        { "DetailsOfHeadSixClose", [] (P& d) { d.processor.getValueTreeState().state.setProperty ("headDetail5", true, nullptr); },
          clicking ("headDetails6"),
          [] (P& d)
          {
              // The assert comes first because a missing property would read as false and pass the
              // check below without the click doing anything.
              ASSERT_TRUE (d.processor.getValueTreeState().state.hasProperty ("headDetail5"));
              EXPECT_FALSE ((bool) d.processor.getValueTreeState().state.getProperty ("headDetail5"));
          } },
        { "PatternFoldCollapses", nothing, clicking ("sequenceFold"),
          [] (P& d) { EXPECT_TRUE (d.processor.sequenceCollapsed.load()); } },
        { "BarPageLeavesFollow", [] (P& d) { d.setParameter ("sequenceBars", 2.0f); d.processor.sequenceFollow = true; },
          clicking ("2"),
          [] (P& d) { EXPECT_FALSE (d.processor.sequenceFollow.load()); EXPECT_EQ (d.processor.sequencePage.load(), 1); } },
        { "BarPageBeyondTheBarsDeclines", [] (P& d) { d.setParameter ("sequenceBars", 0.0f); d.processor.sequenceFollow = true; },
          clicking ("3"),
          [] (P& d) { EXPECT_TRUE (d.processor.sequenceFollow.load()); EXPECT_EQ (d.processor.sequencePage.load(), 0); } },
        { "FollowOff", [] (P& d) { d.processor.sequenceFollow = true; }, clicking ("FOLLOW"),
          [] (P& d) { EXPECT_FALSE (d.processor.sequenceFollow.load()); } },
        { "FollowOn", [] (P& d) { d.processor.sequenceFollow = false; }, clicking ("FOLLOW"),
          [] (P& d) { EXPECT_TRUE (d.processor.sequenceFollow.load()); } },
        { "CopyFillsTheClipboard", nothing, clicking ("COPY"), [] (P& d) { EXPECT_TRUE (d.processor.isClipboardValid()); } },
        { "PasteWithNothingCopiedDeclines", [] (P& d) { d.setParameter (stepId (1, 1), 1.0f); }, clicking ("PASTE"),
          [] (P& d)
          {
              // A declined paste must leave both the step and the undo history untouched; an empty
              // history shows that nothing was pasted at all.
              EXPECT_EQ (d.parameter (stepId (1, 1)), 1.0f);
              EXPECT_FALSE (d.processor.getUndoManager().canUndo());
          } },
        { "PasteCopiesOntoTheShownBar",
          [] (P& d)
          {
              // Follow is turned off so the page chosen below stays the one shown, and that page
              // is where the paste lands.
              d.setParameter ("sequenceBars", 1.0f);
              d.processor.sequenceFollow = false;
              d.setParameter (stepId (1, 3), 1.0f);
              // Copies the page shown at this point, page 0, which holds step 3 of head 1.
              d.processor.copySequencePage();
              // The expected step 19 shows that page 1 starts at step 16, so the copied step 3
              // lands there.
              d.processor.sequencePage = 1;
          },
          clicking ("PASTE"), [] (P& d) { EXPECT_EQ (d.parameter (stepId (1, 19)), 1.0f); } },
        { "ClearEmptiesTheShownBar", [] (P& d) { d.setParameter (stepId (2, 5), 1.0f); }, clicking ("CLEAR"),
          [] (P& d) { EXPECT_EQ (d.parameter (stepId (2, 5)), 0.0f); } },
        { "UndoRestoresAClearedBar",
          [] (P& d)
          {
              d.setParameter (stepId (2, 5), 1.0f);
              // Clears through the processor, so UNDO is the only control this row clicks; the
              // clear has to be undoable for the step to come back.
              d.processor.clearSequencePage();
              ASSERT_EQ (d.parameter (stepId (2, 5)), 0.0f);
          },
          clicking ("UNDO"), [] (P& d) { EXPECT_EQ (d.parameter (stepId (2, 5)), 1.0f); } },
        { "UndoWithNothingToUndoDeclines", [] (P& d) { d.setParameter (stepId (2, 5), 1.0f); }, clicking ("UNDO"),
          [] (P& d) { EXPECT_EQ (d.parameter (stepId (2, 5)), 1.0f); } },
        { "SceneButtonSelects", nothing, clicking ("S3"), [] (P& d) { EXPECT_EQ (d.processor.getSelectedScene(), 2); } },
        { "StoreFillsTheSelectedSlot", [] (P& d) { d.processor.setSelectedScene (3); }, clicking ("sceneStore"),
          [] (P& d) { EXPECT_TRUE (d.processor.hasScene (3)); EXPECT_FALSE (d.processor.hasScene (0)); } },
        { "RecallBringsTheSceneBack",
          [] (P& d)
          {
              // Stores level 0.25 in the selected slot, which the cancel row shows to be slot 0 by
              // default, then moves the level so the recall has something to restore.
              d.setParameter ("h1_level", 0.25f);
              d.processor.storeScene();
              d.setParameter ("h1_level", 0.9f);
          },
          clicking ("sceneRecall"), [] (P& d) { EXPECT_NEAR (d.parameter ("h1_level"), 0.25f, 1.0e-6f); } },
        { "RecallOfAnEmptySlotDeclines", [] (P& d) { d.setParameter ("h1_level", 0.9f); }, clicking ("sceneRecall"),
          [] (P& d) { EXPECT_NEAR (d.parameter ("h1_level"), 0.9f, 1.0e-6f); EXPECT_EQ (d.processor.getPendingSceneIndex(), -1); } },
        { "CancelDropsAPendingScene",
          [] (P& d)
          {
              // With play on and a nonzero sceneQuantize, the recall waits instead of applying at
              // once, so the scene stays pending at index 0 for the cancel button to drop.
              d.setParameter ("play", 1.0f);
              d.setParameter ("sceneQuantize", 2.0f);
              d.process (0.2);
              d.processor.storeScene();
              d.processor.recallScene();
              ASSERT_EQ (d.processor.getPendingSceneIndex(), 0);
          },
          clicking ("sceneCancel"), [] (P& d) { EXPECT_EQ (d.processor.getPendingSceneIndex(), -1); } },
    };
}

// Each row runs on a fresh fixture: arrange shapes the processor, the editor opens on that state,
// act works through the editor, and expect checks the processor.
TEST_P (CommandTable, ClickReachesTheProcessor)
{
    const auto& row = GetParam();
    row.arrange (driver);
    openEditor();
    row.act (*this);
    row.expect (driver);
}

// The generator lambda turns each row's name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P (EveryCommand, CommandTable, ::testing::ValuesIn (commandCases()),
                          [] (const auto& row) { return row.param.name; });

//==================================================================================================
// A head's play-mode box follows its parameter whoever changes it, but only the user's own choice in
// the box selects the head: automation, a recalled scene and a loaded state leave the selection (which
// pitched MIDI notes and the field view follow) where it was, open editor or not.
struct PlayModeCase
{
    std::string name;
    std::function<void (ProcessorDriver&)> arrange; // before the editor opens; head 2 is selected
    std::function<void (EditorCommandsTest&)> act;
    // Names both the box's component and its parameter, since the test reads both with this one
    // id.
    const char* boxId;
    int mode;         // the mode the box and its parameter show afterwards
    int selectedHead; // the selection afterwards
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo (const PlayModeCase& row, std::ostream* os) { *os << row.name; }

class PlayModeSelection : public EditorCommandsTest,
                          public ::testing::WithParamInterface<PlayModeCase>
{
};

std::vector<PlayModeCase> playModeCases()
{
    using P = ProcessorDriver;
    using E = EditorCommandsTest;
    auto nothing = [] (P&) {};
    auto box = [] (E& t, const char* id) -> juce::ComboBox& { return dynamic_cast<juce::ComboBox&> (t.component (id)); };
    // Shared by both lambdas of the StateLoaded row, so the state that arrange saves is still
    // alive when act loads it.
    auto saved = std::make_shared<juce::MemoryBlock>(); // the state that the load case saves, then loads

    return {
        { "AutomationFromTheAudioThread", nothing,
          [] (E& t)
          {
              // A host's automation arrives with the audio; the box follows on the message thread.
              std::thread audio ([&t] { t.driver.setParameter ("h4_playMode", 2.0f); });
              // Joining makes the write complete before the pending messages are delivered, so the
              // box has its update queued by then.
              audio.join();
              deliverPendingMessages();
          },
          "h4_playMode", 2, 1 },
        { "AutomationOnTheMessageThread", nothing, [] (E& t) { t.driver.setParameter ("h5_playMode", 1.0f); },
          "h5_playMode", 1, 1 },
        { "SceneRecalledOnTheBeat",
          [] (P& d)
          {
              d.setParameter ("play", 1.0f);
              d.setParameter ("sceneQuantize", 1.0f);
              d.process (0.1);
              // The scene keeps mode 3 for head 6; setting the mode back to 0 after storing makes
              // the recall's effect visible.
              d.setParameter ("h6_playMode", 3.0f);
              d.processor.storeScene(); // holds head 2 as its selection
              d.setParameter ("h6_playMode", 0.0f);
          },
          [] (E& t)
          {
              // An assert, so a failed recall stops the row; the test body then sees the fatal
              // failure and returns before reading the box.
              ASSERT_TRUE (t.driver.processor.recallScene());
              t.driver.process (0.6); // past the next beat at 120 bpm
              t.driver.processor.commitActiveSceneSnapshot(); // the processor's timer would do it
          },
          "h6_playMode", 3, 1 },
        { "StateLoaded",
          [saved] (P& d)
          {
              // Saves a state in which head 3's mode is 3, then moves the mode away so the load
              // has something to put back.
              d.setParameter ("h3_playMode", 3.0f);
              d.processor.getStateInformation (*saved);
              d.setParameter ("h3_playMode", 0.0f);
          },
          [saved] (E& t)
          {
              // Loading puts h3_playMode back to 3; pending messages are then delivered so the box
              // catches up with the parameter.
              t.driver.processor.setStateInformation (saved->getData(), (int) saved->getSize());
              deliverPendingMessages();
          },
          "h3_playMode", 3, 1 },
        { "UserChoiceSelects", nothing,
          [box] (E& t)
          {
              box (t, "h4_playMode").setSelectedId (3); // what the box's own menu does with the choice
              deliverPendingMessages();
          },
          "h4_playMode", 2, 3 },
        { "UserChoiceOfAnotherHead", nothing,
          [box] (E& t)
          {
              // Item id 2 is item index 1, because the box's ids run one above its indices, as the
              // expected mode 1 shows.
              box (t, "h1_playMode").setSelectedId (2);
              deliverPendingMessages();
          },
          "h1_playMode", 1, 0 },
    };
}

TEST_P (PlayModeSelection, OnlyTheUsersChoiceSelectsTheHead)
{
    const auto& row = GetParam();
    // Head index 1 is selected before arrange so every row starts from the same selection; the
    // assert then catches an arrange step that moved it.
    driver.processor.selectedHead = 1;
    row.arrange (driver);
    ASSERT_EQ (driver.processor.selectedHead.load(), 1);
    openEditor();

    row.act (*this);
    // HasFatalFailure catches an ASSERT that failed inside act, such as a failed recall, so the
    // checks below never run on a half-done case.
    if (HasFatalFailure())
        return;

    // The box and its parameter are both checked, so the box must follow the parameter even where
    // the selection stays put.
    auto& box = dynamic_cast<juce::ComboBox&> (component (row.boxId));
    EXPECT_EQ (box.getSelectedItemIndex(), row.mode);
    EXPECT_EQ (driver.parameter (row.boxId), (float) row.mode);
    EXPECT_EQ (driver.processor.selectedHead.load(), row.selectedHead);
}

INSTANTIATE_TEST_SUITE_P (EveryWayInto, PlayModeSelection, ::testing::ValuesIn (playModeCases()),
                          [] (const auto& row) { return row.param.name; });

//==================================================================================================
// The record-target buttons send the choice to the host as one gesture even when it changes nothing.
class GestureCounter : public juce::AudioProcessorListener
{
public:
    // Each callback appends a letter and the parameter index, b for begin, c for change and e for
    // end, so the order of calls compares as one string.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events += "c" + juce::String (index) + " "; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events += "b" + juce::String (index) + " "; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events += "e" + juce::String (index) + " "; }
    juce::String events;
};

TEST_F (EditorCommandsTest, RecordAOnFieldAIsStillOneGesture)
{
    openEditor();
    GestureCounter counter;
    driver.processor.addListener (&counter);
    click ("recordA");
    driver.processor.removeListener (&counter);

    // The listener reports parameters by index, so the expected string is built from recordField's
    // index.
    const int index = driver.processor.getValueTreeState().getParameter ("recordField")->getParameterIndex();
    const juce::String i (index);
    // Exactly one begin, change and end in that order, even though field A is already the target
    // and the value does not change.
    EXPECT_EQ (counter.events.trim(), "b" + i + " c" + i + " e" + i);
}

TEST_F (EditorCommandsTest, OpeningAndRefreshingWriteNoParameter)
{
    // Runs the processor with two heads sounding first, so the refresh ticks have live values to
    // show.
    driver.playWithTwoHeadsSounding (1.0);
    GestureCounter counter;
    driver.processor.addListener (&counter);
    openEditor();
    for (int tick = 0; tick < 5; ++tick)
        editor->timerCallback();
    // The editor is destroyed while the listener is still attached, so anything written during
    // teardown would be recorded too.
    editor.reset();
    driver.processor.removeListener (&counter);
    // Any parameter change or gesture would leave text in events, so the string must stay empty.
    EXPECT_EQ (counter.events, juce::String());
}

//==================================================================================================
// The AMOUNT knob's texts follow the head's play mode.
struct AmountTextCase
{
    int mode;
    double value;
    const char* text;
};

class AmountText : public ::testing::TestWithParam<AmountTextCase> {};

TEST_P (AmountText, ReadsInTheModesUnit)
{
    // Maps a normalised value from 0 to 1 to the amount text of play mode 0..3.
    EXPECT_EQ (marrowfen::texts::modeAmountText (GetParam().mode, GetParam().value), juce::String (GetParam().text));
}

INSTANTIATE_TEST_SUITE_P (PlayModes, AmountText,
                          ::testing::Values (AmountTextCase { 0, 0.0, "1" }, AmountTextCase { 0, 0.5, "4" }, // 1.5 goes to 2
                                             AmountTextCase { 1, 1.0, "8" }, AmountTextCase { 1, 1.0 / 3.0, "2" },
                                             AmountTextCase { 2, 0.5, "1/32" }, // 2.5 goes to 2
                                             AmountTextCase { 2, 0.0, "1/128" }, AmountTextCase { 2, 1.0, "1/4" },
                                             AmountTextCase { 3, 0.0, "3.1%" }, AmountTextCase { 3, 1.0, "100.0%" },
                                             AmountTextCase { 3, 0.8, "50.0%" }));

struct AmountParseCase
{
    int mode;
    const char* text;
    double value;
};

class AmountParse : public ::testing::TestWithParam<AmountParseCase> {};

TEST_P (AmountParse, InvertsTheText)
{
    // Parsing clamps and falls back: "100" in mode 0 and "1/2" in mode 2 both give 1, and
    // unreadable text such as "nonsense" gives 0 in mode 3.
    EXPECT_NEAR (marrowfen::texts::modeAmountValue (GetParam().mode, GetParam().text), GetParam().value, 1.0e-9);
}

INSTANTIATE_TEST_SUITE_P (PlayModes, AmountParse,
                          ::testing::Values (AmountParseCase { 0, "3", 2.0 / 3.0 }, AmountParseCase { 0, "0", 0.0 },
                                             AmountParseCase { 0, "100", 1.0 }, AmountParseCase { 1, "2", 1.0 / 3.0 },
                                             AmountParseCase { 2, "1/128", 0.0 }, AmountParseCase { 2, "1/4", 1.0 },
                                             AmountParseCase { 2, "1/32", 0.4 }, AmountParseCase { 2, "16", 0.6 },
                                             AmountParseCase { 2, "1/2", 1.0 }, AmountParseCase { 3, "50", 0.8 },
                                             AmountParseCase { 3, "1", 0.0 }, AmountParseCase { 3, "100.0%", 1.0 },
                                             AmountParseCase { 3, "nonsense", 0.0 }));

TEST (AmountTextRoundTrip, EveryShownStepParsesBackToItself)
{
    for (int mode = 0; mode < 4; ++mode)
        for (int i = 0; i <= 60; ++i)
        {
            // Sixty-one evenly spaced values from 0 to 1 in each of the four modes.
            const double value = i / 60.0;
            const auto text = marrowfen::texts::modeAmountText (mode, value);
            // Compares texts, not values: a rounded text may parse to a nearby value, but that
            // value must show the same text again.
            EXPECT_EQ (marrowfen::texts::modeAmountText (mode, marrowfen::texts::modeAmountValue (mode, text)), text)
                << "mode " << mode << " value " << value;
        }
}

struct KnobTextCase
{
    // Holds any formatter taking a double, so the speed, tune and level functions share one table.
    std::function<juce::String (double)> format;
    double value;
    const char* text;
};

class HeadKnobText : public ::testing::TestWithParam<KnobTextCase> {};

TEST_P (HeadKnobText, Formats)
{
    EXPECT_EQ (GetParam().format (GetParam().value), juce::String (GetParam().text));
}

INSTANTIATE_TEST_SUITE_P (SpeedTuneLevel, HeadKnobText,
                          ::testing::Values (KnobTextCase { marrowfen::texts::speedText, 1.0, "1.00x" },
                                             KnobTextCase { marrowfen::texts::speedText, 0.256, "0.26x" },
                                             KnobTextCase { marrowfen::texts::tuneText, -3.46, "-3.5 st" },
                                             KnobTextCase { marrowfen::texts::tuneText, 12.0, "12.0 st" },
                                             KnobTextCase { marrowfen::texts::levelText, 0.7, "70%" },
                                             KnobTextCase { marrowfen::texts::levelText, 0.333, "33.3%" }));
} // namespace
