/*
 * Checks what the editor shows after a refresh, with no timer running. Each test drives the
 * processor through parameters, state-tree properties, atomics, a hand-set play head or LFO values
 * published as the audio thread would. It then opens the editor, calls timerCallback by hand, and
 * reads labels, buttons, sliders and slider properties. The fixture finds controls by ID, labels
 * by their text anywhere in the tree and buttons by their text, and it reads a slider's text box.
 * Most tests arrange, open, tick and read; some change the processor after the editor is open and
 * tick again.
 */
#include <gtest/gtest.h>

#include "EditorRig.h"
#include "ViewTestSupport.h"
#include "editor/Palette.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace marrowfen::editorRig;

namespace
{
// A host transport set by hand.
class ManualPlayHead : public juce::AudioPlayHead
{
public:
    // Returns an empty Optional until set runs, which the processor sees as no host position.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! position)
            return {};
        return *position;
    }

    // Replaces the whole position: tempo, a 4/4 signature, the play state and the position in
    // quarter notes.
    void set (double bpm, bool playing, double quarters = 0.0)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        info.setPpqPosition (quarters);
        position = info;
    }

    std::optional<PositionInfo> position;
};

// An editor whose refresh the test ticks by hand on a processor the test drives.
class EditorRefreshTest : public ::testing::Test
{
public:
    void openEditor() { editor = std::make_unique<VanqMarrowfenEditor> (driver.processor); }
    // Runs the editor's refresh directly, count times; zero or less runs none.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    template <typename Type>
    Type& get (const juce::String& id)
    {
        return findComponent<Type> (*editor, id);
    }

    // What a slider's text box shows.
    static juce::String shownText (juce::Slider& slider)
    {
        // Takes the slider's first Label child as its text box. The sentinel makes a missing box
        // show up as a mismatched string in the failure message.
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return box->getText();
        return "<no text box>";
    }

    void setHost (double bpm)
    {
        // One block makes the processor read the play head. Calling again changes the tempo
        // through the same play head object.
        playHead.set (bpm, true);
        driver.processor.setPlayHead (&playHead);
        driver.processBlock();
    }

    juce::Button& buttonWithText (const juce::String& text)
    {
        // findButtonByText gives null when nothing matches. Throwing turns that into a test
        // failure that names the text sought.
        auto* found = findButtonByText (*editor, text);
        if (found == nullptr)
            throw std::runtime_error ("no button " + text.toStdString());
        return *found;
    }

    // The first label anywhere in the editor whose text passes the test.
    juce::Label* findLabel (const std::function<bool (const juce::String&)>& matches, juce::Component* parent = nullptr)
    {
        // Searches depth first from the editor, a label before its own children and later
        // siblings. The first match wins, so a later label with matching text is never seen.
        for (auto* child : (parent != nullptr ? parent : editor.get())->getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && matches (label->getText()))
                return label;
            if (auto* found = findLabel (matches, child))
                return found;
        }
        return nullptr;
    }

    juce::String statusText()
    {
        // The status line is known by its forms: a field letter prefix, or a queued state at the
        // end.
        auto* label = findLabel ([] (const juce::String& t)
                                 { return t.startsWith ("A / ") || t.startsWith ("B / ") || t.endsWith (" QUEUED"); });
        return label != nullptr ? label->getText() : juce::String ("<no status label>");
    }

    juce::Label& readout()
    {
        // The readout is known by the fixed prefix it starts with. The rest changes with block
        // size, clipping and field.
        auto* label = findLabel ([] (const juce::String& t) { return t.startsWith ("v0.15.1   DSP "); });
        if (label == nullptr)
            throw std::runtime_error ("no readout");
        return *label;
    }

    // The capture-length, record and play settings under which a one-bar take runs on field B.
    void startTakeOnFieldB()
    {
        // While stopped the record target switches at the next block.
        driver.setParameter ("recordField", 1.0f);
        // The switch takes effect on a block. A fatal failure in the assert below returns only
        // from this helper, which is why the table checks HasFatalFailure after arranging.
        driver.processBlock();
        ASSERT_EQ (driver.processor.getActiveField(), 1);
        // A non-zero capture length gives a take of set length; 0 is the manual take, which
        // disables the arm button.
        driver.setParameter ("captureLength", 1.0f);
        driver.setParameter ("play", 1.0f);
        driver.process (0.2);
        driver.processor.requestCapture();
    }

    // Members are destroyed in reverse order, so the editor goes first, before the play head and
    // the processor it was built over.
    ProcessorDriver driver;
    ManualPlayHead playHead;
    std::unique_ptr<VanqMarrowfenEditor> editor;
};

//==================================================================================================
// One row per edge case: how the processor is brought there, then what the refreshed editor shows.
struct RefreshCase
{
    std::string name;
    std::function<void (EditorRefreshTest&)> arrange; // runs before the editor opens
    std::function<void (EditorRefreshTest&)> expect;  // runs after one more refresh tick
};

class RefreshTable : public EditorRefreshTest,
                     public ::testing::WithParamInterface<RefreshCase>
{
};

using T = EditorRefreshTest;

std::vector<RefreshCase> refreshCases()
{
    // Arrange lambdas drive only the processor; expect lambdas read the editor after one tick.
    return {
        { "StoppedHostShowsStopped",
          [] (T& t)
          {
              // A stopped host with nothing queued leaves field A's status at STOPPED.
              t.playHead.set (120.0, false);
              t.driver.processor.setPlayHead (&t.playHead);
              t.driver.processBlock();
          },
          [] (T& t) { EXPECT_EQ (t.statusText(), "A / STOPPED"); } },
        { "WithoutHostPositionRollsWhateverPlaySays",
          [] (T& t) { t.driver.setParameter ("play", 0.0f); t.driver.processBlock(); },
          [] (T& t) { EXPECT_EQ (t.statusText(), "A / ROLLING"); } },
        { "HeldFieldB",
          [] (T& t)
          {
              // Field B becomes the target on the first block; freezeB then holds it while 0.1
              // seconds of blocks run.
              t.driver.setParameter ("recordField", 1.0f);
              t.driver.setParameter ("freezeQuantize", 0.0f);
              t.driver.processBlock();
              t.driver.setParameter ("freezeB", 1.0f);
              t.driver.process (0.1);
          },
          [] (T& t) { EXPECT_EQ (t.statusText(), "B / HELD"); } },
        { "TakeProgressOnFieldB",
          [] (T& t)
          {
              t.startTakeOnFieldB();
              // A bar at 120 bpm is 96,000 samples, so some block ends between 36.5 % and 37.5 %.
              for (int block = 0; block < 2000; ++block)
              {
                  // Steps block by block. The 36.5 to 37.5 % window is 960 samples, wider than the
                  // 512-sample blocks the readout reports, so some block ends inside it. 2000
                  // blocks, over a million samples, bounds the search.
                  t.driver.processBlock();
                  const float progress = t.driver.processor.getCaptureProgress();
                  if (t.driver.processor.getCaptureState() == CaptureState::capturing && progress >= 0.365f && progress < 0.375f)
                      return;
              }
              FAIL() << "the take never reached 37 %";
          },
          [] (T& t) { EXPECT_EQ (t.statusText(), "B / TAKE 37%"); } },
        { "ArmedTakeIsQueued",
          [] (T& t)
          {
              // One block after the request, the take is armed and waiting to start. The status
              // should read queued, and the capture button should offer to cancel.
              t.startTakeOnFieldB();
              t.driver.processBlock();
              ASSERT_EQ (t.driver.processor.getCaptureState(), CaptureState::armed);
          },
          [] (T& t)
          {
              EXPECT_EQ (t.statusText(), "TAKE QUEUED");
              EXPECT_EQ (t.get<juce::Button> ("captureButton").getButtonText(), "CANCEL");
          } },
        // Changing the target ends an armed take at the audio thread's next block, so what can be
        // driven from outside is the queued switch over the take's end state.
        { "QueuedTargetOutranksTheTake",
          [] (T& t)
          {
              t.startTakeOnFieldB();
              t.driver.processBlock();
              ASSERT_EQ (t.driver.processor.getCaptureState(), CaptureState::armed);
              // freezeQuantize 2 makes the switch back to field A wait. It is pending while the
              // take is armed, and the status shows the switch rather than the take.
              t.driver.setParameter ("freezeQuantize", 2.0f);
              t.driver.setParameter ("recordField", 0.0f);
              t.driver.processBlock();
              ASSERT_TRUE (t.driver.processor.isFieldSwitchPending());
          },
          [] (T& t) { EXPECT_EQ (t.statusText(), "TARGET QUEUED"); } },
        { "ManualTakeDisablesArm", [] (T& t) { t.driver.setParameter ("captureLength", 0.0f); },
          [] (T& t) { EXPECT_FALSE (t.get<juce::Button> ("captureButton").isEnabled()); } },
        { "OneBarShowsItsOnlyPage",
          [] (T& t)
          {
              // One bar, with follow off and page 3 chosen. The label should read the only bar,
              // and only page button 1 should stay enabled.
              t.driver.setParameter ("sequenceBars", 0.0f);
              t.driver.processor.sequenceFollow = false;
              t.driver.processor.sequencePage = 3;
          },
          [] (T& t)
          {
              EXPECT_TRUE (t.findLabel ([] (const juce::String& s) { return s == "BAR 1 / 1"; }) != nullptr);
              EXPECT_TRUE (t.buttonWithText ("1").isEnabled());
              for (const char* page : { "2", "3", "4" })
                  EXPECT_FALSE (t.buttonWithText (page).isEnabled()) << page;
          } },
        { "FollowAt32ndsTurnsThePage",
          [] (T& t)
          {
              // Four bars (the label's / 4) at 32nds, 32 steps per bar. Step 70 / 32 is bar index
              // 2, the third bar, so following should turn to page 2.
              t.driver.setParameter ("sequenceBars", 2.0f);
              t.driver.setParameter ("sequenceResolution", 1.0f);
              t.driver.processor.sequenceFollow = true;
              t.driver.processor.isPlaying = true; // published by the audio thread, which does not run here
              t.driver.processor.currentStep = 70;
          },
          [] (T& t)
          {
              EXPECT_EQ (t.driver.processor.sequencePage.load(), 2);
              EXPECT_TRUE (t.findLabel ([] (const juce::String& s) { return s == "BAR 3 / 4"; }) != nullptr);
              EXPECT_TRUE (t.buttonWithText ("FOLLOW").getToggleState());
          } },
        { "FollowWhileStoppedKeepsThePage",
          [] (T& t)
          {
              // Follow is on but the transport reports stopped, so step 60 should not move the
              // page from 1.
              t.driver.setParameter ("sequenceBars", 2.0f);
              t.driver.processor.sequenceFollow = true;
              t.driver.processor.sequencePage = 1;
              t.driver.processor.isPlaying = false;
              t.driver.processor.currentStep = 60;
          },
          [] (T& t) { EXPECT_EQ (t.driver.processor.sequencePage.load(), 1); } },
        { "SyncedDelayDisablesTime",
          [] (T& t)
          {
              // Delay (type 3) synced to tempo: the free time knob gives way to the division box,
              // while feedback and amount stay usable.
              t.driver.setParameter ("fxType", 3.0f);
              t.driver.setParameter ("fxDelaySync", 1.0f);
          },
          [] (T& t)
          {
              EXPECT_FALSE (t.get<juce::Slider> ("fxDelayFree").isEnabled());
              EXPECT_TRUE (t.get<juce::ComboBox> ("fxDelayDivision").isEnabled());
              EXPECT_TRUE (t.get<juce::Slider> ("fxFeedback").isEnabled());
              EXPECT_TRUE (t.get<juce::Slider> ("fxAmount").isEnabled());
          } },
        { "FreeDelayEnablesTime",
          [] (T& t)
          {
              // The same delay, free-running: time is enabled and division disabled.
              t.driver.setParameter ("fxType", 3.0f);
              t.driver.setParameter ("fxDelaySync", 0.0f);
          },
          [] (T& t)
          {
              EXPECT_TRUE (t.get<juce::Slider> ("fxDelayFree").isEnabled());
              EXPECT_FALSE (t.get<juce::ComboBox> ("fxDelayDivision").isEnabled());
          } },
        { "EffectOffDisablesTheMasterKnobs", [] (T& t) { t.driver.setParameter ("fxType", 0.0f); },
          [] (T& t)
          {
              EXPECT_FALSE (t.get<juce::Slider> ("fxDrive").isEnabled());
              EXPECT_FALSE (t.get<juce::Slider> ("fxTone").isEnabled());
              EXPECT_FALSE (t.get<juce::Slider> ("fxAmount").isEnabled());
          } },
        { "SyncedLfoUsesItsDivision", [] (T& t) { t.driver.setParameter ("h2_lfo2Timing", 1.0f); },
          [] (T& t)
          {
              EXPECT_FALSE (t.get<juce::Slider> ("h2_lfo2Rate").isEnabled());
              EXPECT_TRUE (t.get<juce::ComboBox> ("h2_lfo2Division").isEnabled());
              EXPECT_TRUE (t.get<juce::Slider> ("h2_lfoRate").isEnabled());
              EXPECT_FALSE (t.get<juce::ComboBox> ("h2_lfoDivision").isEnabled());
          } },
        { "LockedSizeDisablesTheSizeKnob",
          [] (T& t)
          {
              // Lock 0 leaves head 1's size free; a non-zero lock, here 4, disables head 3's size
              // knob.
              t.driver.setParameter ("h1_sizeLock", 0.0f);
              t.driver.setParameter ("h3_sizeLock", 4.0f);
          },
          [] (T& t)
          {
              EXPECT_FALSE (t.get<juce::Slider> ("h3_size").isEnabled());
              EXPECT_TRUE (t.get<juce::Slider> ("h1_size").isEnabled());
          } },
        { "SemitoneSnapStepsTune",
          [] (T& t)
          {
              // Snap 1 steps tune by whole units, an interval of 1; snap 0 leaves 0.01.
              t.driver.setParameter ("h1_pitchSnap", 1.0f);
              t.driver.setParameter ("h2_pitchSnap", 0.0f);
          },
          [] (T& t)
          {
              EXPECT_EQ (t.get<juce::Slider> ("h1_pitch").getInterval(), 1.0);
              EXPECT_EQ (t.get<juce::Slider> ("h2_pitch").getInterval(), 0.01);
          } },
        { "SoundingHeadsAreActive", [] (T& t) { t.driver.playWithTwoHeadsSounding (1.0); },
          [] (T& t)
          {
              // Heads 1 and 2 sound for a second. Head 3's label should carry no ACTIVE suffix.
              EXPECT_TRUE (t.findLabel ([] (const juce::String& s) { return s == "HEAD 01 / ACTIVE"; }) != nullptr);
              EXPECT_TRUE (t.findLabel ([] (const juce::String& s) { return s == "HEAD 02 / ACTIVE"; }) != nullptr);
              EXPECT_TRUE (t.findLabel ([] (const juce::String& s) { return s == "HEAD 03"; }) != nullptr);
          } },
        { "HostTempoShownWithoutWriting",
          [] (T& t)
          {
              // A playing host at 90 bpm. TEMPO should show 90 but be disabled, while the bpm and
              // play parameters keep 120 and 0.
              t.playHead.set (90.0, true);
              t.driver.processor.setPlayHead (&t.playHead);
              t.driver.processBlock();
          },
          [] (T& t)
          {
              auto& tempo = t.get<juce::Slider> ("bpm");
              EXPECT_FALSE (tempo.isEnabled());
              EXPECT_NEAR (tempo.getValue(), 90.0, 1.0e-6);
              EXPECT_NEAR (t.driver.parameter ("bpm"), 120.0f, 1.0e-3f);
              auto& play = t.get<juce::Button> ("play");
              EXPECT_EQ (play.getButtonText(), "HOST");
              EXPECT_TRUE (play.getToggleState());
              EXPECT_EQ (t.driver.parameter ("play"), 0.0f);
          } },
        { "ScenesShowSelectionAndPending",
          [] (T& t)
          {
              // A quantized recall: scene index 2 (button S3) is stored and recalled, which leaves
              // it pending, then index 1 (S2) is selected. Pending should show in full accent, the
              // selection in darker accent and the rest in the panel colour.
              t.driver.setParameter ("play", 1.0f);
              t.driver.setParameter ("sceneQuantize", 2.0f);
              t.driver.process (0.2);
              t.driver.processor.setSelectedScene (2);
              t.driver.processor.storeScene();
              t.driver.processor.recallScene();
              ASSERT_EQ (t.driver.processor.getPendingSceneIndex(), 2);
              t.driver.processor.setSelectedScene (1);
          },
          [] (T& t)
          {
              namespace palette = marrowfen::palette;
              EXPECT_EQ (t.buttonWithText ("S3").findColour (juce::TextButton::buttonColourId), palette::accentColour);
              EXPECT_EQ (t.buttonWithText ("S2").findColour (juce::TextButton::buttonColourId), palette::accentColour.darker (0.55f));
              EXPECT_EQ (t.buttonWithText ("S1").findColour (juce::TextButton::buttonColourId), palette::panelColour);
              EXPECT_FALSE (t.get<juce::Button> ("sceneRecall").isEnabled()); // slot 2 is empty
              // Cancel should be usable while a recall is pending.
              EXPECT_TRUE (t.get<juce::Button> ("sceneCancel").isEnabled());
          } },
    };
}

TEST_P (RefreshTable, ShowsTheProcessorsState)
{
    // Arrange runs before the editor exists. A fatal assert inside it stops the row before
    // openEditor, so no expectations run on a half-arranged processor.
    GetParam().arrange (*this);
    if (HasFatalFailure())
        return;
    openEditor();
    tick();
    GetParam().expect (*this);
}

// The rows are built once, and each test is named after its row's name.
INSTANTIATE_TEST_SUITE_P (EdgeCases, RefreshTable, ::testing::ValuesIn (refreshCases()),
                          [] (const auto& row) { return row.param.name; });

//==================================================================================================
TEST_F (EditorRefreshTest, ClipShowsForTenTicksInAccent)
{
    openEditor();
    // 0.05 seconds of blocks at that input level, run before the first tick.
    driver.process (0.05, 3.0f); // far above full scale
    const auto muted = marrowfen::palette::mutedColour;
    const auto accent = marrowfen::palette::accentColour;

    // OUT CLIP should show, in the accent, on each of the ten ticks after the last clipping
    // blocks.
    for (int i = 1; i <= 10; ++i)
    {
        tick();
        EXPECT_TRUE (readout().getText().endsWith ("  /  OUT CLIP")) << "tick " << i << ": " << readout().getText();
        EXPECT_EQ (readout().findColour (juce::Label::textColourId), accent) << "tick " << i;
    }

    // The eleventh tick should drop back to the live-field text in the muted colour. The readout
    // also reports the block size, 512.
    tick();
    EXPECT_TRUE (readout().getText().endsWith ("  /  LIVE FIELD")) << readout().getText();
    EXPECT_EQ (readout().findColour (juce::Label::textColourId), muted);
    EXPECT_TRUE (readout().getText().contains ("  BLK 512  /  ")) << readout().getText();
}

TEST_F (EditorRefreshTest, NewClipRestartsTheHold)
{
    openEditor();
    driver.process (0.05, 3.0f);
    // Eight ticks leave two of the hold. A new clip then starts a fresh ten, so OUT CLIP still
    // shows after 8 + 10 = 18 ticks in all.
    tick (8);
    driver.process (0.05, 3.0f);
    tick (10);
    EXPECT_TRUE (readout().getText().endsWith ("OUT CLIP"));
    // Silence adds no clip, so the eleventh tick after the last clip should end the hold.
    driver.process (0.05, 0.0f);
    tick();
    EXPECT_FALSE (readout().getText().endsWith ("OUT CLIP"));
}

TEST_F (EditorRefreshTest, TextureRebindsAndLaysOutWithinOneTick)
{
    openEditor();
    // With the texture off, head 1's two texture knobs are its card's only sliders without an ID.
    std::vector<juce::Slider*> texture;
    // With the texture off, the two knobs are found by their empty IDs and held as pointers to the
    // same objects.
    for (auto* child : findById (*editor, "headCard1")->getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->getComponentID().isEmpty())
            texture.push_back (slider);
    // Exactly two sliders without an ID; any other slider on the card must carry one.
    ASSERT_EQ (texture.size(), 2u);
    // Indexes the collected knobs by their order among the card's children.
    auto headControlsTexture = [&texture] (int i) -> juce::Slider& { return *texture[(size_t) i]; };
    auto& knob = headControlsTexture (0);
    // Hidden, or visible with no room.
    EXPECT_TRUE (! knob.isVisible() || knob.getBounds().isEmpty());

    // Bitcrush (type 5). After one tick, the same slider objects should carry the crush IDs, have
    // bounds, and sit in a row labelled BITS.
    driver.setParameter ("h1_filterType", 5.0f);
    tick();

    EXPECT_EQ (knob.getComponentID(), "h1_crushBits");
    EXPECT_EQ (headControlsTexture (1).getComponentID(), "h1_crushDownsample");
    EXPECT_TRUE (knob.isVisible());
    EXPECT_FALSE (knob.getBounds().isEmpty());
    EXPECT_TRUE (findLabel ([] (const juce::String& s) { return s == "BITS"; }) != nullptr);
}

TEST_F (EditorRefreshTest, PageAndPairFollowTheStateTree)
{
    openEditor();
    auto& state = driver.processor.getValueTreeState().state;
    // Page 7 is beyond the three pages, and the expectations below read it as MIX / FX, with no
    // LFO panel. Pair 2 shows heads 5 and 6.
    state.setProperty ("editorPage", 7, nullptr);
    state.setProperty ("headPair", 2, nullptr);
    tick();

    // Head 5's LFO card is reached through its rate knob's parent.
    auto& lfoCard = *findById (*editor, "h5_lfoRate")->getParentComponent();
    EXPECT_TRUE (lfoCard.isVisible() == false || lfoCard.getBounds().isEmpty()); // MIX / FX shows no LFO panel
    EXPECT_FALSE (get<juce::Slider> ("fxAmount").getBounds().isEmpty());

    // Back on the modulation page, the same card should show with bounds after one tick, without
    // reopening the editor.
    state.setProperty ("editorPage", 1, nullptr);
    tick();
    EXPECT_TRUE (lfoCard.isVisible());
    EXPECT_FALSE (lfoCard.getBounds().isEmpty());
}

//==================================================================================================
// TEMPO shows the tempo in use for every tempo a host may run at (20 to 999 bpm), also beyond the
// bpm parameter's 30 to 300, and writes nothing. Within the parameter's range the knob's travel is
// the parameter's, as it is without a host.
struct HostTempoCase
{
    // The host's tempo, the text TEMPO's box should show, and where the knob should sit along its
    // travel.
    double bpm;
    const char* text;
    double proportion; // of the knob's travel
};

// Names each row by its tempo in the test output.
void PrintTo (const HostTempoCase& row, std::ostream* os) { *os << row.bpm << " bpm"; }

class HostTempo : public EditorRefreshTest,
                  public ::testing::WithParamInterface<HostTempoCase>
{
};

TEST_P (HostTempo, TempoShowsTheTempoInUse)
{
    const auto& row = GetParam();
    setHost (row.bpm);
    openEditor();
    tick();

    auto& tempo = get<juce::Slider> ("bpm");
    EXPECT_EQ (shownText (tempo), row.text);
    // 120 within 30 to 300 sits (120 - 30) / 270 = 1/3 along. 20 and 400 lie beyond the range, so
    // the knob sits at an end while the text shows the tempo in use.
    EXPECT_NEAR (tempo.valueToProportionOfLength (tempo.getValue()), row.proportion, 1.0e-6);
    // The parameter keeps its default 120, whatever the host runs at.
    EXPECT_NEAR (driver.parameter ("bpm"), 120.0f, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Hosts, HostTempo,
                          ::testing::Values (HostTempoCase { 20.0, "20.0", 0.0 },           // the slowest a host may run
                                             HostTempoCase { 120.0, "120.0", 90.0 / 270.0 }, // 30 to 300 as without a host
                                             HostTempoCase { 400.0, "400.0", 1.0 }));

TEST_F (EditorRefreshTest, TempoComesBackToTheParametersRange)
{
    setHost (400.0);
    openEditor();
    tick();
    auto& tempo = get<juce::Slider> ("bpm");
    ASSERT_EQ (shownText (tempo), "400.0");

    // A host tempo inside the range again: the text follows it, and the range is back to 30 to
    // 300.
    setHost (90.0);
    tick();
    EXPECT_EQ (shownText (tempo), "90.0");
    EXPECT_EQ (tempo.getMinimum(), 30.0);
    EXPECT_EQ (tempo.getMaximum(), 300.0);

    // Without a host the knob is the parameter's again: the user cannot take it past 300.
    driver.processor.setPlayHead (nullptr);
    // A block without a play head gives the knob back to the parameter: enabled, showing 120.
    driver.processBlock();
    tick();
    EXPECT_TRUE (tempo.isEnabled());
    EXPECT_EQ (shownText (tempo), "120.0");
    // A slider clamps to its range, so 400 becomes 300, and the notification writes 300 to the
    // parameter.
    tempo.setValue (400.0, juce::sendNotificationSync); // as a drag sets it
    EXPECT_EQ (tempo.getValue(), 300.0);
    EXPECT_NEAR (driver.parameter ("bpm"), 300.0f, 1.0e-3f);
}

//==================================================================================================
// A disabled linear slider is drawn the way a disabled knob is: what shows its value (track and
// thumb, in the accent) at 30 % over the unchanged groove; an enabled one in the full accent.
struct LinearSliderCase
{
    std::string name;
    std::function<void (ProcessorDriver&)> arrange;
    int page;
    const char* id;
    bool enabled;
};

void PrintTo (const LinearSliderCase& row, std::ostream* os) { *os << row.name; }

class DisabledLinearSlider : public EditorRefreshTest,
                             public ::testing::WithParamInterface<LinearSliderCase>
{
};

TEST_P (DisabledLinearSlider, DimsItsValueLikeAKnob)
{
    namespace palette = marrowfen::palette;
    const auto& row = GetParam();
    // The parameter is set before the page and the editor, so the first refresh sees it.
    row.arrange (driver);
    driver.processor.getValueTreeState().state.setProperty ("editorPage", row.page, nullptr);
    openEditor();
    tick();

    auto& slider = get<juce::Slider> (row.id);
    // The slider must be laid out on the chosen page for the snapshot to show it.
    ASSERT_TRUE (slider.isVisible() && ! slider.getBounds().isEmpty());
    ASSERT_EQ (slider.isEnabled(), row.enabled);

    // The thumb's centre, on the groove's centre line.
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    // The thumb's x is the slider's position for its value, and y is the middle of its height.
    // This assumes a horizontal slider whose groove runs through its centre.
    const auto thumb = image.getPixelAt (juce::roundToInt (slider.getPositionOfValue (slider.getValue())), slider.getHeight() / 2);
    // The groove's colour, which enabling does not change, under the thumb.
    const juce::Colour groove { 0xff30343a };
    EXPECT_TRUE (viewtest::coloursMatch (thumb, row.enabled ? palette::accentColour
                                                            : groove.overlaidWith (palette::accentColour.withAlpha (0.3f))));
}

// abBlend follows abBlendEnabled. The loop position is usable with a one-bar loop (loopBars 0) and
// disabled at four bars (loopBars 2). fxAmount is disabled with the bus effect off.
INSTANTIATE_TEST_SUITE_P (
    Sliders, DisabledLinearSlider,
    ::testing::Values (
        LinearSliderCase { "PlaybackWithBlendOff", [] (ProcessorDriver& d) { d.setParameter ("abBlendEnabled", 0.0f); }, 0, "abBlend", false },
        LinearSliderCase { "PlaybackWithBlendOn", [] (ProcessorDriver& d) { d.setParameter ("abBlendEnabled", 1.0f); }, 0, "abBlend", true },
        LinearSliderCase { "StartWithAFourBarLoop", [] (ProcessorDriver& d) { d.setParameter ("loopBars", 2.0f); }, 0, "loopPosition", false },
        LinearSliderCase { "StartWithAOneBarLoop", [] (ProcessorDriver& d) { d.setParameter ("loopBars", 0.0f); }, 0, "loopPosition", true },
        LinearSliderCase { "FxMixWithBusFxOff", [] (ProcessorDriver& d) { d.setParameter ("fxType", 0.0f); }, 2, "fxAmount", false },
        LinearSliderCase { "FxMixWithSaturation", [] (ProcessorDriver& d) { d.setParameter ("fxType", 1.0f); }, 2, "fxAmount", true }),
    [] (const auto& row) { return row.param.name; });

//==================================================================================================
// Modulation dots: where the knob's value sits with both LFOs' published modulation applied.
struct DotCase
{
    std::string name;
    const char* knobId;
    // A 1-based destination; publish stores into slot destination - 1.
    int destination;
    float lfo1, lfo2;
    std::function<void (ProcessorDriver&)> arrange;
    double modulatedValue; // in the knob's own units; NAN for no dot
};

class ModulationDot : public EditorRefreshTest,
                      public ::testing::WithParamInterface<DotCase>
{
};

// Writes one head's value for one destination in bank 0 or 1 directly, as the audio thread would
// publish it.
void publish (const VanqMarrowfenProcessor& processor, int bank, int head, int destination, float value)
{
    // The audio thread, which does not run here, is the banks' only other writer.
    auto& lfo = const_cast<LfoBank&> (processor.getLfoBank (bank));
    // getLfoBank returns a const reference, hence the cast above. Destination 1 lands in slot 0.
    lfo.publishedValue[head][destination - 1].store (value);
}

TEST_P (ModulationDot, SitsAtTheModulatedValue)
{
    const auto& row = GetParam();
    if (row.arrange)
        row.arrange (driver);
    openEditor();

    // Bank 0 gets the lfo1 value and bank 1 the lfo2 value, both for head 1 (index 0). The editor
    // reads them at the next tick.
    publish (driver.processor, 0, 0, row.destination, row.lfo1);
    publish (driver.processor, 1, 0, row.destination, row.lfo2);
    tick();

    auto& knob = get<juce::Slider> (row.knobId);
    // The knob carries its dot as a modulation property: -1 for no dot, otherwise a proportion of
    // travel.
    const double dot = (double) knob.getProperties()["modulation"];
    if (std::isnan (row.modulatedValue))
        EXPECT_EQ (dot, -1.0);
    else
        EXPECT_NEAR (dot, knob.valueToProportionOfLength (juce::jlimit (knob.getMinimum(), knob.getMaximum(), row.modulatedValue)),
                     1.0e-6); // the dot never leaves the knob's travel
}

// At 120 bpm a sixteenth lasts 0.125 s, a quarter note 0.5 s.
INSTANTIATE_TEST_SUITE_P (
    Knobs, ModulationDot,
    ::testing::Values (
        DotCase { "NoDepthNoDot", "h1_pitch", 6, 0.0f, 0.0f, nullptr, NAN },
        DotCase { "BelowTheThresholdNoDot", "h1_pitch", 6, 0.00005f, 0.0f, nullptr, NAN },
        DotCase { "TuneQuarterUp", "h1_pitch", 6, 0.25f, 0.0f, nullptr, 6.0 },
        DotCase { "TwoLfosClampToOne", "h1_pitch", 6, 0.8f, 0.6f, nullptr, 24.0 },
        DotCase { "TwoLfosCancel", "h1_pitch", 6, 0.5f, -0.5f, nullptr, NAN },
        DotCase { "LevelClampsToTheKnob", "h1_level", 3, 0.8f, 0.6f, [] (ProcessorDriver& d) { d.setParameter ("h1_level", 0.5f); },
                  1.75 },
        DotCase { "LevelDown", "h1_level", 3, -0.2f, 0.0f, [] (ProcessorDriver& d) { d.setParameter ("h1_level", 0.5f); },
                  0.25 },
        DotCase { "SpeedDoubles", "h1_rate", 2, 0.5f, 0.0f, [] (ProcessorDriver& d) { d.setParameter ("h1_rate", 1.0f); }, 2.0 },
        DotCase { "LockedSizeAtItsShortestLength", "h1_size", 5, -1.0f, 0.0f,
                  [] (ProcessorDriver& d) { d.setParameter ("h1_sizeLock", 1.0f); }, 0.5 / 32.0 },
        DotCase { "LockedSizeTwoStepsUp", "h1_size", 5, 0.25f, 0.0f,
                  [] (ProcessorDriver& d) { d.setParameter ("h1_sizeLock", 4.0f); }, 0.5 },
        DotCase { "FreeSizeHalved", "h1_size", 5, -0.5f, 0.0f, [] (ProcessorDriver& d)
                  {
                      // Lock 0 frees the size; size 1.0 at -0.5 should give 0.5.
                      d.setParameter ("h1_sizeLock", 0.0f);
                      d.setParameter ("h1_size", 1.0f);
                  },
                  0.5 },
        DotCase { "CrushBitsUp", "h1_crushBits", 13, 0.5f, 0.0f,
                  [] (ProcessorDriver& d)
                  {
                      // The bitcrush texture at 4 bits; +0.5 should put the dot at 11.
                      d.setParameter ("h1_filterType", 5.0f);
                      d.setParameter ("h1_crushBits", 4.0f);
                  },
                  11.0 },
        DotCase { "FilterCutoffOctaveDown", "h1_filterCutoff", 7, -0.25f, 0.0f,
                  [] (ProcessorDriver& d)
                  {
                      // Low pass with the cutoff at 2000; -0.25 should put the dot at 1000, half
                      // of it.
                      d.setParameter ("h1_filterType", 1.0f);
                      d.setParameter ("h1_filterCutoff", 2000.0f);
                  },
                  1000.0 }),
    [] (const auto& row) { return row.param.name; });

TEST_F (EditorRefreshTest, TextureOffShowsNoDot)
{
    // Type 4 shows the saturation drive knob, so destination 11's published value should give it a
    // dot.
    driver.setParameter ("h1_filterType", 4.0f);
    openEditor();
    publish (driver.processor, 0, 0, 11, 0.5f);
    tick();
    auto& drive = get<juce::Slider> ("h1_satDrive");
    EXPECT_GE ((double) drive.getProperties()["modulation"], 0.0);

    // With the texture off, the drive knob's dot should be cleared to -1 at the next tick.
    driver.setParameter ("h1_filterType", 0.0f);
    tick();
    EXPECT_EQ ((double) drive.getProperties()["modulation"], -1.0);
}

TEST_F (EditorRefreshTest, PositionWrapsAroundTheField)
{
    openEditor();
    auto& position = get<juce::Slider> ("h1_time");
    // Set without notification, so the parameter keeps its own value and the refresh puts the knob
    // back to it.
    position.setValue (0.9, juce::dontSendNotification);
    // 0.6 on destination 1 moves the position by 0.3 of the field, as the expectation below shows.
    publish (driver.processor, 0, 0, 1, 0.6f);
    tick();
    // The refresh first brings the knob back to its parameter, so take the value it shows.
    const double v = position.getValue();
    // The position wraps at 1: with v at 0.9, 0.9 + 0.3 = 1.2 wraps to 0.2. The added 1.0 keeps
    // fmod's argument above zero.
    EXPECT_NEAR ((double) position.getProperties()["modulation"], position.valueToProportionOfLength (std::fmod (v + 0.3 + 1.0, 1.0)), 1.0e-6);
}
} // namespace
