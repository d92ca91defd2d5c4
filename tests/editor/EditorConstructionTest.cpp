/*
 * Builds the plugin editor over a driven processor and checks what it constructs and how it treats
 * the host: each named control's parent, text, items and toggling, caption colours, size limits,
 * knob ranges, percent texts, tooltips, the view restored from the state tree, and gesture endings
 * when the window closes or a knob is rebound. The EditorConstructionTest fixture owns a
 * ProcessorDriver and builds the editor only when a test calls openEditor. Each test therefore
 * sets parameters, atomics or state-tree properties first, so the editor sees them when it is
 * built. Parameterised suites run tables of cases through shared test bodies. ParameterTraffic
 * listens on the processor and records, in order, the parameter indices of value writes and
 * gesture begins and ends.
 */
#include <gtest/gtest.h>

#include "EditorRig.h"
#include "RealInputWaits.h"
#include "ViewTestSupport.h"
#include "XTestInput.h"
#include "editor/FieldPositionBindings.h"
#include "editor/Palette.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace marrowfen::editorRig;

namespace
{
// Counts the host-visible traffic of the processor's parameters.
class ParameterTraffic : public juce::AudioProcessorListener
{
public:
    // Each host-visible write bumps the count and appends its parameter index, so a test can count
    // writes to one parameter with std::count over `written`.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        written.push_back (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Begin and end indices are kept in arrival order, so tests compare whole sequences such as {
    // before, after } instead of just counts.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.push_back (index); }

    // Always equal to written.size(); a zero after opening the editor shows that construction
    // wrote no parameter.
    int changes = 0;
    std::vector<int> begun, ended, written;
};

// Fixture with no SetUp: the editor is built only by openEditor, so a test can first prepare the
// processor the editor reads at construction.
class EditorConstructionTest : public ::testing::Test
{
public:
    // The new editor is built before the old one is released by the assignment, so two would
    // briefly coexist; the reopening test calls editor.reset() first.
    void openEditor() { editor = std::make_unique<VanqMarrowfenEditor> (driver.processor); }

    // The scrolled content, where most controls sit: the editor's first child is taken to be a
    // Viewport, and a child of another type makes the reference dynamic_cast throw std::bad_cast.
    juce::Component& surface() { return *dynamic_cast<juce::Viewport&> (*editor->getChildComponent (0)).getViewedComponent(); }

    template <typename Type = juce::Component>
    Type& find (const juce::String& id)
    {
        // Searches the whole editor by component ID, so the result may sit on the surface, in a
        // card or in the scene strip.
        return findComponent<Type> (*editor, id);
    }

    void setState (const juce::String& name, const juce::var& value)
    {
        // Written without an undo manager, straight into the tree the editor reads its page, pair
        // and detail flags from when it opens.
        driver.processor.getValueTreeState().state.setProperty (name, value, nullptr);
    }

    int parameterIndex (const juce::String& id)
    {
        // Converts an ID to the index that listener callbacks report, so gesture vectors can be
        // compared with it.
        return driver.processor.getValueTreeState().getParameter (id)->getParameterIndex();
    }

    // Declared before `editor`, so members are destroyed in reverse order and the editor always
    // goes before the processor it listens to.
    ProcessorDriver driver;
    std::unique_ptr<VanqMarrowfenEditor> editor;
};

// A label under `parent` (any depth) showing exactly this text.
juce::Label* findLabel (juce::Component& parent, const juce::String& text)
{
    // Depth-first in child order: a child is checked before its own descendants, so with duplicate
    // texts the first one reached wins; nullptr when none matches.
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return label;
        // Recurses into every child, including labels, which normally have none.
        if (auto* found = findLabel (*child, text))
            return found;
    }
    return nullptr;
}

// What a control is and where it sits: "surface" is the scrolled content, "lfoCard" an LFO panel's
// card (which has no ID) inside "lfoPanel"; any other parent is named by its component ID.
struct ControlCase
{
    // The component ID, also turned into the test name with underscores removed.
    std::string id;
    std::string parent;
    std::string text;     // button text, or the combo box's items joined by "|"; empty for sliders
    bool toggles = false; // clicking toggles the button's state
};

// Items in menu order, e.g. a box holding NOW, BEAT and BAR gives "NOW|BEAT|BAR"; a box with no
// items gives an empty string.
std::string itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items.joinIntoString ("|").toStdString();
}

class ControlTable : public EditorConstructionTest,
                     public ::testing::WithParamInterface<ControlCase>
{
};

TEST_P (ControlTable, ExistsWithItsParentAndText)
{
    const auto& row = GetParam();
    openEditor();

    // Matched by ID, so rows for components that are neither buttons nor combo boxes check only
    // their parent.
    auto& control = find (row.id);
    auto* parent = control.getParentComponent();
    ASSERT_NE (parent, nullptr);
    // An lfoCard row checks the grandparent instead, because the card itself has no ID to compare
    // with.
    if (row.parent == "surface")
        EXPECT_EQ (parent, &surface());
    else if (row.parent == "lfoCard")
        EXPECT_EQ (parent->getParentComponent(), &find ("lfoPanel"));
    else
        EXPECT_EQ (parent->getComponentID().toStdString(), row.parent);

    // Sliders, panels and grids fall through both casts, so their empty `text` and default
    // `toggles` are never compared.
    if (auto* button = dynamic_cast<juce::Button*> (&control))
    {
        EXPECT_EQ (button->getButtonText().toStdString(), row.text);
        EXPECT_EQ (button->getClickingTogglesState(), row.toggles);
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
    {
        // Item texts and their order must match exactly; an extra, missing or reordered item fails
        // the row.
        EXPECT_EQ (itemsOf (*box), row.text);
        EXPECT_EQ (box->getItemId (0), 1); // item ID = choice index + 1
    }
}

// Shared by freezeQuantize and sceneQuantize; `bars` is shared by loopBars and sequenceBars.
const std::string quantize = "NOW|BEAT|BAR";
const std::string bars = "1 BAR|2 BARS|4 BARS";

// One row per control; the generated test names are the IDs without underscores, e.g. h1_playMode
// becomes h1playMode, so every ID must stay unique after that change.
INSTANTIATE_TEST_SUITE_P (
    EveryNamedControl, ControlTable,
    ::testing::Values (
        ControlCase { "fieldView", "surface", "" }, ControlCase { "sequenceGrid", "surface", "" },
        ControlCase { "headControlsPanel", "surface", "" }, ControlCase { "lfoPanel", "surface", "" },
        ControlCase { "sceneStrip", "surface", "" },
        // Top bar.
        ControlCase { "input", "surface", "" }, ControlCase { "bpm", "surface", "" },
        ControlCase { "feedback", "surface", "" }, ControlCase { "mix", "surface", "" },
        ControlCase { "freezeField", "surface", "HOLD", true },
        // Record and loop rows.
        ControlCase { "recordA", "surface", "A" }, ControlCase { "recordB", "surface", "B" },
        ControlCase { "freezeQuantize", "surface", quantize },
        ControlCase { "captureLength", "surface", "ROLL|1 BAR|2 BARS|4 BARS" },
        ControlCase { "captureButton", "surface", "ARM" },
        ControlCase { "abBlendEnabled", "surface", "A+B", true }, ControlCase { "abBlend", "surface", "" },
        ControlCase { "loopOn", "surface", "FIELD LOOP", true }, ControlCase { "loopBars", "surface", bars },
        ControlCase { "loopPosition", "surface", "" },
        // Tabs (the third gets its final text from the layout) and the pair row.
        ControlCase { "playPage", "surface", "PLAY" }, ControlCase { "lfoFold", "surface", "MODULATION" },
        ControlCase { "routingFold", "surface", "MIX / FX" },
        ControlCase { "headControlsFold", "surface", "HEADS -" },
        ControlCase { "headPair1", "surface", "H1 - H2" }, ControlCase { "headPair2", "surface", "H3 - H4" },
        ControlCase { "headPair3", "surface", "H5 - H6" },
        // Pattern row.
        ControlCase { "sequenceFold", "surface", "PATTERN -" }, ControlCase { "sequenceBars", "surface", bars },
        ControlCase { "sequenceResolution", "surface", "1/16|1/32" },
        // Master effect.
        ControlCase { "fxType", "surface", "OFF|SATURATION|BITCRUSH|DELAY|REVERB" },
        ControlCase { "fxSource", "surface", "INPUT|HEADS|FIELD LOOP|ALL" }, ControlCase { "fxAmount", "surface", "" },
        ControlCase { "fxDelaySync", "surface", "FREE|SYNC" },
        ControlCase { "fxDelayDivision", "surface", "1/64|1/32|1/16|1/8|1/4|1/2|1/1|1/8 D|1/4 D|1/16 T|1/8 T|1/4 T" },
        // Scenes live in the strip.
        ControlCase { "sceneStore", "sceneStrip", "STORE" }, ControlCase { "sceneRecall", "sceneStrip", "RECALL" },
        ControlCase { "sceneCancel", "sceneStrip", "CANCEL" }, ControlCase { "sceneQuantize", "sceneStrip", quantize },
        // Monitor buses and MIDI.
        ControlCase { "inputLevel", "surface", "" }, ControlCase { "headsLevel", "surface", "" },
        ControlCase { "loopLevel", "surface", "" },
        ControlCase { "inputMute", "surface", "MUTE", true }, ControlCase { "headsSolo", "surface", "SOLO", true },
        ControlCase { "loopMute", "surface", "MUTE", true }, ControlCase { "loopSolo", "surface", "SOLO", true },
        ControlCase { "midiOn", "surface", "MIDI", true }, ControlCase { "velocityOn", "surface", "VELOCITY", true },
        ControlCase { "keyPitch", "surface", "PITCH OFF|PITCH RATE|PITCH TUNE" },
        ControlCase { "rootNote", "surface", "" },
        // Head cards: head 1 in full, the numbering on the others.
        ControlCase { "headCard1", "headControlsPanel", "" }, ControlCase { "headCard6", "headControlsPanel", "" },
        ControlCase { "headDetails1", "headCard1", "DETAILS" }, ControlCase { "headDetails6", "headCard6", "DETAILS" },
        ControlCase { "h1_playMode", "headCard1", "REPEAT|PING-PONG|SCAN|HOLD" },
        ControlCase { "h1_reverse", "headCard1", "REV", true },
        ControlCase { "h1_time", "headCard1", "" }, ControlCase { "h1_size", "headCard1", "" },
        ControlCase { "h1_rate", "headCard1", "" }, ControlCase { "h1_pitch", "headCard1", "" },
        ControlCase { "h1_level", "headCard1", "" },
        ControlCase { "h1_sizeLock", "headCard1", "FREE|1/128|1/64|1/32|1/16|1/8|1/4|1/2|3/4|1/1" },
        ControlCase { "h1_pitchSnap", "headCard1", "FREE TUNE|SEMITONE" },
        ControlCase { "h1_fine", "headCard1", "" }, ControlCase { "h1_drift", "headCard1", "" },
        ControlCase { "h1_modeAmount", "headCard1", "" },
        ControlCase { "h1_chokeGroup", "headCard1", "CHOKE OFF|CHOKE A|CHOKE B|CHOKE C" },
        ControlCase { "h1_filterType", "headCard1", "OFF|LOW-PASS|HIGH-PASS|BAND-PASS|SATURATION|BITCRUSH" },
        ControlCase { "h1_rhythmMode", "headCard1", "STUTTER OFF|STUTTER ON" },
        ControlCase { "h1_rhythmDivision", "headCard1", "1/4|1/8|1/16|1/32|1/64" },
        ControlCase { "h1_stutterRepeats", "headCard1", "2 REPEATS|4 REPEATS|8 REPEATS|HOLD REPEAT" },
        ControlCase { "h1_rhythmPhase", "headCard1", "TRANSPORT|HEAD TRIGGER|FREE" },
        ControlCase { "h1_stutterDecay", "headCard1", "" },
        ControlCase { "h6_level", "headCard6", "" }, ControlCase { "h4_playMode", "headCard4", "REPEAT|PING-PONG|SCAN|HOLD" },
        // LFO panels: LFO 1 and LFO 2 words.
        ControlCase { "h1_lfoShape", "lfoCard", "SINE|TRIANGLE|RAMP UP|RAMP DOWN|SQUARE|SAMPLE & HOLD|SMOOTH RANDOM" },
        ControlCase { "h1_lfoTiming", "lfoCard", "FREE|SYNC" },
        ControlCase { "h1_lfoRetrigger", "lfoCard", "FREE-RUNNING|HEAD TRIGGER|TRANSPORT" },
        ControlCase { "h3_lfo2Rate", "lfoCard", "" }, ControlCase { "h3_lfo2Depth", "lfoCard", "" },
        ControlCase { "h6_lfo2Retrigger", "lfoCard", "FREE-RUNNING|HEAD TRIGGER|TRANSPORT" }),
    [] (const auto& row) { return juce::String (row.param.id).replace ("_", "").toStdString(); });

// Captions carry no IDs: each is found by its text under its parent, with its colour.
struct CaptionCase
{
    // Must equal the label's whole text; a substring does not match.
    std::string text;
    std::string parent; // component ID, or "surface"
    // Compared with the label's textColourId colour, as found through the label's own colour
    // lookup.
    juce::Colour colour;
};

class CaptionTable : public EditorConstructionTest,
                     public ::testing::WithParamInterface<CaptionCase>
{
};

TEST_P (CaptionTable, ShowsItsTextInItsColour)
{
    const auto& row = GetParam();
    openEditor();

    // "surface" resolves to the scrolled content; any other parent is looked up by its component
    // ID.
    auto& parent = row.parent == "surface" ? surface() : find (row.parent);
    // The text is streamed with a failed ASSERT so the report names the missing caption.
    auto* label = findLabel (parent, row.text);
    ASSERT_NE (label, nullptr) << row.text;
    EXPECT_EQ (label->findColour (juce::Label::textColourId), row.colour);
}

using namespace marrowfen::palette;

// One row per caption; head captions take that head's colour, e.g. headCard2 uses headColours[1].
INSTANTIATE_TEST_SUITE_P (
    EveryCaption, CaptionTable,
    ::testing::Values (
        CaptionCase { "REC GAIN", "surface", mutedColour }, CaptionCase { "TEMPO", "surface", mutedColour },
        CaptionCase { "RECYCLE", "surface", mutedColour }, CaptionCase { "DRY/WET", "surface", mutedColour },
        CaptionCase { "RECORD", "surface", accentColour }, CaptionCase { "SNAP", "surface", mutedColour },
        CaptionCase { "TAKE", "surface", mutedColour },
        CaptionCase { "A      PLAYBACK      B", "surface", mutedColour },
        CaptionCase { "START", "surface", mutedColour },
        CaptionCase { "PAIR VIEW / SIX-HEAD ENGINE", "surface", mutedColour },
        CaptionCase { "BUS FX", "surface", mutedColour }, CaptionCase { "SOURCE", "surface", mutedColour },
        CaptionCase { "FX MIX", "surface", mutedColour },
        CaptionCase { "INPUT MONITOR", "surface", mutedColour },
        CaptionCase { "OPTIONAL MIDI / C1-F1 TRIGGER HEADS", "surface", mutedColour },
        CaptionCase { "ROUTING", "surface", accentColour },
        CaptionCase { "SCENES", "sceneStrip", accentColour },
        CaptionCase { "HEAD 01", "headCard1", headColours[0] }, CaptionCase { "HEAD 06", "headCard6", headColours[5] },
        CaptionCase { "POSITION", "headCard2", headColours[1] }, CaptionCase { "SIZE / LOCK", "headCard2", headColours[1] },
        CaptionCase { "SPEED", "headCard3", headColours[2] }, CaptionCase { "TUNE", "headCard3", headColours[2] },
        CaptionCase { "LEVEL", "headCard4", headColours[3] },
        CaptionCase { "FINE", "headCard1", mutedColour }, CaptionCase { "SLIP", "headCard1", mutedColour },
        CaptionCase { "TEXTURE", "headCard1", mutedColour },
        CaptionCase { "Untreated fragment", "headCard1", mutedColour }, CaptionCase { "DECAY", "headCard1", mutedColour },
        CaptionCase { "HEAD 03 / LFO 2", "lfoPanel", headColours[2] }, CaptionCase { "HEAD 05 / LFO 1", "lfoPanel", headColours[4] }),
    [] (const auto& row)
    {
        // Keeps only letters, digits and underscores, e.g. "HEAD 01" in "headCard1" becomes
        // "HEAD01_in_headCard1", and "DRY/WET" becomes "DRYWET_in_surface".
        auto name = juce::String (row.param.text + "_in_" + row.param.parent).retainCharacters (
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
        return name.toStdString();
    });

TEST_F (EditorConstructionTest, OpensAtItsDefaultSizeWithinItsLimits)
{
    openEditor();
    // The default width equals the minimum width, so the editor opens at its narrowest allowed
    // size.
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 900);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1120);
    EXPECT_EQ (constrainer->getMinimumHeight(), 780);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);
    // Resizing must stay enabled for the constrainer limits above to matter to the host.
    EXPECT_TRUE (editor->isResizable());

    // The viewport is the editor's first child; the tooltip window and the corner resizer follow it.
    auto* viewport = dynamic_cast<juce::Viewport*> (editor->getChildComponent (0));
    ASSERT_NE (viewport, nullptr);
    // The content is taller than the default window, so it scrolls vertically, while its width
    // fits and needs no horizontal bar.
    EXPECT_TRUE (viewport->isVerticalScrollBarShown());
    EXPECT_FALSE (viewport->isHorizontalScrollBarShown());
}

TEST_F (EditorConstructionTest, LfoPanelsAreStackedInHeadThenLfoOrder)
{
    openEditor();
    auto& panels = find ("lfoPanel");
    // Twelve panels: six heads with two LFOs each, in the order below.
    ASSERT_EQ (panels.getNumChildComponents(), 12);
    for (int i = 0; i < 12; ++i)
    {
        // The head is i / 2 + 1 and the LFO is i % 2 + 1, e.g. i = 5 gives "HEAD 03 / LFO 2".
        const auto title = "HEAD 0" + juce::String (i / 2 + 1) + " / LFO " + juce::String (i % 2 + 1);
        auto* label = findLabel (*panels.getChildComponent (i), title);
        EXPECT_NE (label, nullptr) << title;
        // Assumes each panel is a Card; both LFOs of a head share that head's accent, e.g. panels
        // 4 and 5 use headColours[2].
        EXPECT_EQ (dynamic_cast<VanqMarrowfenEditor::Card*> (panels.getChildComponent (i))->accent, headColours[(size_t) (i / 2)]);
    }

    auto& cards = find ("headControlsPanel");
    ASSERT_EQ (cards.getNumChildComponents(), 6);
    // Cards must be direct children in head order, with IDs headCard1 to headCard6.
    for (int head = 0; head < 6; ++head)
        EXPECT_EQ (cards.getChildComponent (head)->getComponentID(), "headCard" + juce::String (head + 1));
}

TEST_F (EditorConstructionTest, TooltipsAreSet)
{
    openEditor();
    // Full-text matches; the other checks compare only the start of longer texts.
    EXPECT_EQ (find<juce::Button> ("freezeField").getTooltip(), "Hold or resume the selected recording on the chosen snap boundary.");
    EXPECT_EQ (find<juce::Slider> ("abBlend").getTooltip(), "Blend both recorded fields. Only Record A/B receives new input.");
    EXPECT_TRUE (find<juce::Slider> ("h2_modeAmount").getTooltip().startsWith ("Repeat count / Ping-pong cycles"));
    EXPECT_TRUE (find<juce::ComboBox> ("h2_lfo2Destination").getTooltip().startsWith ("17 per-head targets."));
    EXPECT_TRUE (find<StepGrid> ("sequenceGrid").getTooltip().startsWith ("Two lanes."));
    // The CLEAR button is found by its text rather than an ID.
    EXPECT_TRUE (findButtonByText (*editor, "CLEAR")->getTooltip().startsWith ("Clear the displayed bar."));
}

// The texts show through the editor's one tooltip window: resting the mouse on HOLD for the
// framework's usual delay shows HOLD's text, drawn the editor's way, inside the editor, although (as
// in a host's embedded window) no window of this process has the keyboard focus.
TEST_F (EditorConstructionTest, RealPointerHoveringHoldShowsItsTooltip)
{
    // Needs a real X display with the XTest extension; the test fails rather than skips when none
    // is there.
    XTestInput input;
    ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)";

    openEditor();
    // Placed at the origin as its own desktop window, so the real pointer can be moved over it.
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Waits until the window system has mapped the window before moving the pointer.
    ASSERT_TRUE (realInput::waitUntilMapped (input, *editor));

    juce::TooltipWindow* tooltips = nullptr;
    // Takes the last TooltipWindow among the editor's direct children.
    for (auto* child : editor->getChildren())
        if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
            tooltips = window;
    ASSERT_NE (tooltips, nullptr) << "the editor shows no tooltips";

    // The mouse comes to rest on HOLD.
    auto& hold = find<juce::Button> ("freezeField");
    // Moves the real pointer, not a synthesised event, so the framework's own hover timing decides
    // when the tip appears.
    ASSERT_TRUE (realInput::movePointerOver (input, hold));

    // 700 ms is the framework's delay; the limit only bounds a busy machine's wait.
    ASSERT_TRUE (realInput::deliverMessagesUntil ([&] { return tooltips->isVisible(); })) << "no tip showed over HOLD";

    // Captures what the tooltip window actually shows, to compare with a reference drawn below.
    const auto shown = tooltips->createComponentSnapshot (tooltips->getLocalBounds());
    // Draws a reference at the window's size with the window's own look-and-feel, so any
    // difference in text or drawing style shows up as differing pixels.
    const auto drawn = [&] (const juce::String& text)
    {
        // The window is opaque, so its picture has black where the rounded corners leave nothing.
        juce::Image image (juce::Image::RGB, tooltips->getWidth(), tooltips->getHeight(), true);
        juce::Graphics g (image);
        tooltips->getLookAndFeel().drawTooltip (g, text, image.getWidth(), image.getHeight());
        return image;
    };
    // Zero differing pixels means the tip shows HOLD's own tooltip text.
    EXPECT_EQ (viewtest::differingPixels (shown, drawn (hold.getTooltip())), 0);
    // A single changed character must produce differing pixels, otherwise the equality above would
    // prove nothing.
    EXPECT_GT (viewtest::differingPixels (shown, drawn ("Hold or resume the selected recording on the chosen snap boundary!")), 0)
        << "the comparison tells texts apart";
    // The tip window must be the editor's child, not a separate desktop window.
    EXPECT_EQ (tooltips->getParentComponent(), editor.get());

    // A click on the control hides its tip, however short the click.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // The centre of HOLD in editor coordinates, which are also the peer's, since the editor is the
    // window's top component.
    const auto overHold = editor->getLocalArea (&hold, hold.getLocalBounds()).getCentre().toFloat();
    // Sends a press and then a release straight through the peer, a click of almost no length.
    for (const auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, overHold, buttons, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    // Delivers messages until the tip hides, failing if it stays visible.
    EXPECT_TRUE (realInput::deliverMessagesUntil ([&] { return ! tooltips->isVisible(); })) << "the click left the tip showing";
}

TEST_F (EditorConstructionTest, PositionAndSizeKnobsHaveNoSliderAttachmentOfTheirOwn)
{
    openEditor();
    // Without a slider attachment the percent texts are never installed and the range is the
    // field-position one: POSITION spans 0 to 1 even though its parameter is what the head knows.
    auto& position = find<juce::Slider> ("h2_time");
    // POSITION ranges over the field position 0 to 1, whatever range its parameter has.
    EXPECT_EQ (position.getMinimum(), 0.0);
    EXPECT_EQ (position.getMaximum(), 1.0);
    auto& size = find<juce::Slider> ("h2_size");
    EXPECT_DOUBLE_EQ (size.getMinimum(), 0.01);
    // The upper bound depends on the current tempo; the SizeKnobRange cases trace it.
    EXPECT_DOUBLE_EQ (size.getMaximum(), marrowfen::fieldPosition::sizeKnobMaximum (driver.processor));

    // The loop position knob starts at 0 too.
    EXPECT_EQ (find<juce::Slider> ("loopPosition").getMinimum(), 0.0);
}

// SIZE / LOCK reaches one 4/4 bar at the tempo (16 sixteenths), but never beyond 12 seconds.
struct SizeRangeCase
{
    // Beats per minute, applied through the host or the bpm parameter depending on hostTempo.
    double bpm;
    bool hostTempo; // the host's tempo rules while its position is valid; the parameter stops at 30
    // Expected upper bound in seconds: four beats of 60 / bpm, capped at 12, e.g. 10 bpm gives 24
    // s, capped to 12.
    double maximum;
};

class SizeKnobRange : public EditorConstructionTest,
                      public ::testing::WithParamInterface<SizeRangeCase>
{
};

TEST_P (SizeKnobRange, SpansOneBarAtTheTempo)
{
    // The tempo is set before opening, because the range is checked on the editor as it is first
    // built.
    if (GetParam().hostTempo)
    {
        // Host tempo is read only when the position is marked valid, so both atomics are stored.
        driver.processor.hostBpm.store (GetParam().bpm);
        driver.processor.hostPositionValid.store (true);
    }
    else
    {
        // The parameter path covers tempos down to its own floor of 30.
        driver.setParameter ("bpm", (float) GetParam().bpm);
    }
    openEditor();
    auto& size = find<juce::Slider> ("h4_size");
    EXPECT_DOUBLE_EQ (size.getMinimum(), 0.01);
    // Compared within 1e-9, since the bound comes from a division of tempo.
    EXPECT_NEAR (size.getMaximum(), GetParam().maximum, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Tempi, SizeKnobRange,
                          ::testing::Values (SizeRangeCase { 120.0, false, 2.0 }, // 4 beats of 0.5 s
                                             SizeRangeCase { 30.0, false, 8.0 }, // 4 beats of 2 s
                                             SizeRangeCase { 20.0, true, 12.0 }, // 4 beats of 3 s, the cap itself
                                             SizeRangeCase { 10.0, true, 12.0 })); // a 24 s bar, capped

TEST_F (EditorConstructionTest, PercentParametersShowPercentTexts)
{
    // The parameter is set before opening, so the knob starts at 0.355 too.
    driver.setParameter ("mix", 0.355f);
    openEditor();
    // Fractions show as percent, e.g. 0.355 gives "35.5%" and a depth of -1 gives "-100%".
    EXPECT_EQ (find<juce::Slider> ("mix").getTextFromValue (0.355), "35.5%");
    EXPECT_EQ (find<juce::Slider> ("h1_lfoDepth").getTextFromValue (-1.0), "-100%");
    // Typed text without the percent sign parses back to a fraction: "35.5" gives 0.355.
    EXPECT_NEAR (find<juce::Slider> ("mix").getValueFromText ("35.5"), 0.355, 1e-9);
}

TEST_F (EditorConstructionTest, FirstRefreshBindsTheMasterAndTextureKnobs)
{
    driver.setParameter ("fxType", 3.0f);        // delay
    driver.setParameter ("h2_filterType", 1.0f); // low-pass
    openEditor();

    // No timerCallback ran, so these delay knobs can exist only because opening the editor already
    // binds them to the chosen effect type.
    EXPECT_NE (findById (*editor, "fxDelayFree"), nullptr);
    EXPECT_NE (findById (*editor, "fxFeedback"), nullptr);
    // The effect-specific caption comes with the knobs.
    EXPECT_NE (findLabel (surface(), "TIME"), nullptr);
    // The low-pass texture pair sits in its head's card, head 2 here.
    EXPECT_EQ (find ("h2_filterCutoff").getParentComponent(), &find ("headCard2"));
    EXPECT_EQ (find ("h2_filterResonance").getParentComponent(), &find ("headCard2"));
    EXPECT_NE (findLabel (find ("headCard2"), "CUTOFF"), nullptr);
}

// Page, pair and details come back from the processor's state tree.
struct SavedViewCase
{
    // Used as the generated test name.
    std::string name;
    // A void var means nothing is stored, and the property is left unset.
    juce::var page, pair;
    // Zero-based: 5 selects head 6, whose pair is index 2.
    int selectedHead;
    // Zero-based page (play, modulation, mix) and pair expected after clamping.
    int expectedPage, expectedPair;
};

class SavedView : public EditorConstructionTest,
                  public ::testing::WithParamInterface<SavedViewCase>
{
};

TEST_P (SavedView, OpensOnTheStoredPageAndPair)
{
    const auto& row = GetParam();
    // Stores only what the row sets, so "nothing stored" really leaves the tree without these
    // properties.
    if (! row.page.isVoid())
        setState ("editorPage", row.page);
    if (! row.pair.isVoid())
        setState ("headPair", row.pair);
    driver.processor.selectedHead.store (row.selectedHead);

    // Listens only while opening: restoring the view must not write any parameter to the host.
    ParameterTraffic traffic;
    driver.processor.addListener (&traffic);
    openEditor();
    driver.processor.removeListener (&traffic);
    EXPECT_EQ (traffic.changes, 0);

    const char* tabs[] = { "playPage", "lfoFold", "routingFold" };
    // Exactly one tab may be toggled on, the expected page.
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ (find<juce::Button> (tabs[page]).getToggleState(), page == row.expectedPage) << tabs[page];

    // The pair row is checked only on the play and modulation pages.
    if (row.expectedPage < 2)
    {
        for (int pair = 0; pair < 3; ++pair)
            EXPECT_EQ (find<juce::Button> ("headPair" + juce::String (pair + 1)).getToggleState(), pair == row.expectedPair);
    }

    if (row.expectedPage == 0)
    {
        // A head belongs to pair head / 2, e.g. head index 3 gives pair 1, and only that pair's
        // two cards show.
        for (int head = 0; head < 6; ++head)
            EXPECT_EQ (find ("headCard" + juce::String (head + 1)).isVisible(), head / 2 == row.expectedPair);
    }
}

// Traces: page 5 clamps to 2 and -1 to 0; head index 5 picks pair 2 and index 3 picks pair 1 when
// no pair is stored; a stored pair 0 wins over head 5; pair 7 clamps to 2.
INSTANTIATE_TEST_SUITE_P (
    StateTree, SavedView,
    ::testing::Values (SavedViewCase { "NothingStored", {}, {}, 0, 0, 0 },
                       SavedViewCase { "PageFiveClampsToMix", 5, {}, 0, 2, 0 },
                       SavedViewCase { "PageMinusOneClampsToPlay", -1, {}, 0, 0, 0 },
                       SavedViewCase { "ModulationPage", 1, 2, 0, 1, 2 },
                       SavedViewCase { "PairFollowsHeadSix", {}, {}, 5, 0, 2 },
                       SavedViewCase { "PairFollowsHeadFour", {}, {}, 3, 0, 1 },
                       SavedViewCase { "StoredPairWinsOverHead", {}, 0, 5, 0, 0 },
                       SavedViewCase { "PairOutOfRangeClamps", {}, 7, 0, 0, 2 }),
    [] (const auto& row) { return row.param.name; });

TEST_F (EditorConstructionTest, DetailsStateCountsHeadsFromZero)
{
    setState ("headDetail1", true); // head 2
    openEditor();
    // Head 2's detail controls show while head 1's stay hidden.
    EXPECT_TRUE (find ("h2_chokeGroup").isVisible());
    EXPECT_FALSE (find ("h1_chokeGroup").isVisible());
    EXPECT_TRUE (find ("h2_modeAmount").isVisible());
    EXPECT_FALSE (find ("h1_modeAmount").isVisible());
}

TEST_F (EditorConstructionTest, ReopeningRestoresPagePairAndDetails)
{
    openEditor();
    // Messages are delivered between clicks, so anything the clicks post runs before the next step
    // and before closing.
    dynamic_cast<juce::Button&> (find ("headPair2")).triggerClick();
    dynamic_cast<juce::Button&> (find ("headDetails4")).triggerClick();
    deliverPendingMessages();
    dynamic_cast<juce::Button&> (find ("lfoFold")).triggerClick();
    deliverPendingMessages();
    // Closes before reopening, so the second editor has only the state tree to learn the view
    // from.
    editor.reset();

    openEditor();
    EXPECT_TRUE (find<juce::Button> ("lfoFold").getToggleState());
    EXPECT_TRUE (find<juce::Button> ("headPair2").getToggleState());
    // Pair 2 is heads 3 and 4, so head 3's LFO destination panel shows and head 1's does not.
    EXPECT_TRUE (find ("h3_lfoDestination").getParentComponent()->isVisible());
    EXPECT_FALSE (find ("h1_lfoDestination").getParentComponent()->isVisible());

    // Back on the play page, the details opened for head 4 are still open.
    dynamic_cast<juce::Button&> (find ("playPage")).triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (find ("headCard4").isVisible());
    EXPECT_TRUE (find ("h4_chokeGroup").isVisible());
    EXPECT_FALSE (find ("h3_chokeGroup").isVisible());
}

// A drag is a host gesture; closing the window mid-drag must not leave it open.
class DragOnClose : public EditorConstructionTest,
                    public ::testing::WithParamInterface<std::string>
{
};

TEST_P (DragOnClose, EndsTheGesture)
{
    const juce::String id (GetParam());
    // Enabled before opening, so the editor is built with the blend slider draggable.
    driver.setParameter ("abBlendEnabled", 1.0f); // the blend slider takes drags only while blending
    openEditor();
    auto& slider = find<juce::Slider> (id);

    ParameterTraffic traffic;
    driver.processor.addListener (&traffic);

    // A synthesised left press at the slider's centre, handed straight to the slider without a
    // window.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent press (source, centre, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &slider, &slider, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false);
    slider.mouseDown (press);
    // The press alone must begin exactly one gesture, on this knob's parameter, and end none.
    ASSERT_EQ (traffic.begun.size(), 1u);
    EXPECT_EQ (traffic.begun[0], parameterIndex (id));
    EXPECT_TRUE (traffic.ended.empty());

    // Destroys the editor mid-drag; the gesture end must be sent during that destruction.
    editor.reset();
    // Removed only after the reset, so the end sent while closing is still recorded.
    driver.processor.removeListener (&traffic);
    ASSERT_EQ (traffic.ended.size(), 1u);
    EXPECT_EQ (traffic.ended[0], parameterIndex (id));
}

// Test names drop underscores, e.g. h1_rate becomes h1rate.
INSTANTIATE_TEST_SUITE_P (Knobs, DragOnClose, ::testing::Values ("h1_rate", "mix", "h1_time", "abBlend"),
                          [] (const auto& row) { return juce::String (row.param).replace ("_", "").toStdString(); });

// The refresh ends drags whose release the editor missed, its own only: a drag in another window of
// the process (another editor, or a host's window made with the framework) is that window's to end.
TEST_F (EditorConstructionTest, RefreshLeavesAnotherWindowsDragAlone)
{
    // Counts releases that reach this window, to prove the editor did not send one.
    struct ReleaseCounter : juce::Component
    {
        void mouseUp (const juce::MouseEvent&) override { ++releases; }
        int releases = 0;
    };

    openEditor();
    ReleaseCounter other;
    other.setBounds (0, 0, 100, 100);
    // A separate window of the same process, not a child of the editor.
    other.addToDesktop (0);
    other.setVisible (true);
    auto* peer = other.getPeer();
    ASSERT_NE (peer, nullptr);

    // A press the framework holds while no button of the window system is down, as when another
    // window's release is still on its way.
    const auto send = [peer] (juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 50.0f, 50.0f }, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    // The framework now counts one source as dragging.
    ASSERT_EQ (juce::Desktop::getInstance().getNumDraggingMouseSources(), 1);

    // The editor's refresh runs once; it must leave this other window's drag alone.
    editor->timerCallback();
    EXPECT_EQ (other.releases, 0);

    // The release arrives later and still reaches the window exactly once.
    send (juce::ModifierKeys());
    EXPECT_EQ (other.releases, 1);
}

// A type change from the host binds a texture or master knob to other parameters. A drag on the knob
// ends there, on the parameter that began it; the rest of that drag moves nothing, and a new press
// drags the new parameter.
struct RebindCase
{
    std::string name;
    // Choice parameter whose value picks the knob's binding.
    const char* typeId;
    // Choice indices written as plain parameter values.
    float typeBefore, typeAfter;
    const char* knobBefore;
    const char* knobAfter;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo (const RebindCase& row, std::ostream* os) { *os << row.name; }

class DragOnRebind : public EditorConstructionTest,
                     public ::testing::WithParamInterface<RebindCase>
{
public:
    // Mouse events as the framework hands them to a knob dragged downwards from its centre.
    void press (juce::Slider& knob) { knob.mouseDown (event (knob, 0.0f, false)); }
    // `pixels` is measured from the centre, not from the last event, so 30 then 60 moves the
    // pointer 30 more pixels.
    void dragDown (juce::Slider& knob, float pixels) { knob.mouseDrag (event (knob, pixels, true)); }
    // A release has no buttons down.
    void release (juce::Slider& knob, float pixels) { knob.mouseUp (event (knob, pixels, true, juce::ModifierKeys())); }

    // Mid-range, so a drag either way moves it.
    void centreParameter (const juce::String& id) { driver.processor.getValueTreeState().getParameter (id)->setValueNotifyingHost (0.5f); }

private:
    // Each event starts its drag at the knob's centre with one click, matching what the framework
    // sends a knob dragged from there.
    static juce::MouseEvent event (juce::Slider& knob, float pixelsDown, bool dragged,
                                   juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre.translated (0.0f, pixelsDown), mods,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, centre, now, 1, dragged);
    }
};

TEST_P (DragOnRebind, EndsTheGestureOnTheParameterThatBeganIt)
{
    const auto& row = GetParam();
    // Set before opening, so the knob starts bound to knobBefore.
    driver.setParameter (row.typeId, row.typeBefore);
    // Both parameters start mid-range, so a write can be detected on either.
    centreParameter (row.knobBefore);
    centreParameter (row.knobAfter);
    openEditor();
    // The same Slider object is kept after its ID changes to knobAfter.
    auto& knob = find<juce::Slider> (row.knobBefore);
    const int before = parameterIndex (row.knobBefore);
    const int after = parameterIndex (row.knobAfter);
    // Number of recorded writes to one parameter index.
    const auto writesOf = [] (const ParameterTraffic& traffic, int index)
    { return std::count (traffic.written.begin(), traffic.written.end(), index); };

    ParameterTraffic traffic;
    driver.processor.addListener (&traffic);
    // Removes the listener even when an ASSERT returns early, so the processor never keeps a
    // pointer to the destroyed local.
    const juce::ScopeGuard stopListening { [&] { driver.processor.removeListener (&traffic); } };

    press (knob);
    // A 30-pixel drag must begin one gesture on knobBefore and write it.
    dragDown (knob, 30.0f);
    ASSERT_EQ (traffic.begun, std::vector<int> { before });
    ASSERT_NE (writesOf (traffic, before), 0) << "the drag moved the knob";

    // The type change comes from outside the editor; the rebind happens only at the next refresh.
    driver.setParameter (row.typeId, row.typeAfter);
    editor->timerCallback();
    ASSERT_EQ (knob.getComponentID(), row.knobAfter) << "rebound at the next refresh";
    // The rebind ends the open gesture on the parameter that began it.
    EXPECT_EQ (traffic.ended, std::vector<int> { before });

    // The rest of the same drag, without a new press, must neither begin a gesture nor write
    // knobAfter.
    dragDown (knob, 60.0f);
    release (knob, 60.0f);
    EXPECT_EQ (traffic.begun, std::vector<int> { before });
    EXPECT_EQ (traffic.ended, std::vector<int> { before });
    EXPECT_EQ (writesOf (traffic, after), 0) << "moved without a press";

    // A fresh press, drag and release begin and end a gesture on knobAfter and write it.
    press (knob);
    dragDown (knob, 30.0f);
    release (knob, 30.0f);
    EXPECT_EQ (traffic.begun, (std::vector<int> { before, after }));
    EXPECT_EQ (traffic.ended, (std::vector<int> { before, after }));
    EXPECT_NE (writesOf (traffic, after), 0) << "a new press drags the new parameter";
}

// Low-pass to Saturation moves the texture pair from cutoff to drive; master Saturation to Bitcrush
// moves the master pair from drive to bits.
INSTANTIATE_TEST_SUITE_P (TypeChanges, DragOnRebind,
                          ::testing::Values (RebindCase { "HeadTexture", "h1_filterType", 1.0f, 4.0f, "h1_filterCutoff", "h1_satDrive" },
                                             RebindCase { "MasterEffect", "fxType", 1.0f, 2.0f, "fxDrive", "fxBits" }),
                          [] (const auto& row) { return row.param.name; });

// A step-grid menu draws with the editor's look, which goes with the editor: closing the window while
// a menu is open must close the menu first (a Debug build asserts when a look dies still in use).
TEST_F (EditorConstructionTest, ClosingWithAStepMenuOpenClosesTheMenu)
{
    // Uses the full editor so the menu draws with the editor's look.
    openEditor();
    auto& grid = find<StepGrid> ("sequenceGrid");
    // The grid needs real bounds for the press below to land on a cell.
    ASSERT_FALSE (grid.getBounds().isEmpty());

    auto& modal = *juce::ModalComponentManager::getInstance();
    const juce::Point<float> cell (42.0f + 20.0f, 15.0f); // head 1's first cell
    // A right-button press opens the cell's menu modally, counted through the modal manager.
    grid.mouseDown (viewtest::mouseEvent (grid, cell, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), cell));
    ASSERT_EQ (modal.getNumModalComponents(), 1) << "the menu did not open";

    // In a Debug build the framework reports a failed assertion on the error stream and carries on.
    std::stringstream errors;
    // Captures assertion reports written to std::cerr while the editor is destroyed.
    auto* const errorStream = std::cerr.rdbuf (errors.rdbuf());
    editor.reset();
    // Restored before any expectation, so failure messages print normally.
    std::cerr.rdbuf (errorStream);

    EXPECT_EQ (modal.getNumModalComponents(), 0) << "the menu outlived the editor";
    // Any assertion text the framework wrote while closing fails the test and is shown in full.
    EXPECT_EQ (errors.str().find ("JUCE Assertion failure"), std::string::npos) << errors.str();

    // Dismisses any menu left open and runs its messages, so it cannot affect later tests.
    juce::PopupMenu::dismissAllActiveMenus();
    deliverPendingMessages();
}
} // namespace
