/*
 * Checks the editor's layout without showing it on screen. Each test sets state-tree properties,
 * processor atomics or parameters, then builds the editor over the driver's processor at a given
 * size. It then reads the bounds, visibility and button text of controls found by component ID.
 * Positions are in the coordinates of the surface, the component scrolled by the viewport that is
 * the editor's first child; the constants below give the row heights the expected positions are
 * added up from. Tables cover the PLAY page's folds and details rows, each page's and effect's
 * controls, a card's texture and stutter rows, overlaps at the size limits, and relayouts that
 * must leave shown controls alone.
 */
#include <gtest/gtest.h>

#include "EditorRig.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace marrowfen::editorRig;

namespace
{
// Figures below come from the page's rows: a 12-pixel margin, the four rows every page shows
// (64 + 40 + 40 + 36 = 180), then on PLAY the field view (134), the pair row (32), two head cards
// side by side (288, or 366 with a details row), the pattern row (32) and the step grid (132).
constexpr int margin = 12;
// Bottom of the rows every page shows, in surface coordinates: 12 + 180 = 192. Each page's own
// rows start here.
constexpr int fixedRowsBottom = margin + 180;
// Height of the head cards' row with every details row closed. An open details row adds 366 - 288
// = 78.
constexpr int headCardHeight = 288;
constexpr int detailsHeight = 78;

// Each test gets its own driver and editor. Tests set state and parameters before openEditor, so
// that the editor's first layout already reflects them.
class EditorLayoutTest : public ::testing::Test
{
public:
    // Replaces any editor opened before. setSize lays the editor out, so the size passed here is
    // the one the layout is checked at.
    void openEditor (int width = 1120, int height = 900)
    {
        editor = std::make_unique<VanqMarrowfenEditor> (driver.processor);
        editor->setSize (width, height);
    }

    // Takes the editor's first child as its viewport. The reference dynamic_cast throws
    // std::bad_cast if that child is anything else, which fails the test.
    juce::Viewport& viewport() { return dynamic_cast<juce::Viewport&> (*editor->getChildComponent (0)); }
    // The scrolled surface every page's rows sit on. Bounds checked below are in its coordinates.
    juce::Component& surface() { return *viewport().getViewedComponent(); }

    template <typename Type = juce::Component>
    Type& find (const juce::String& id)
    {
        // Searches the editor by component ID. Type lets a test read a Button's text or a Slider's
        // state without a cast of its own.
        return findComponent<Type> (*editor, id);
    }

    void setState (const juce::String& name, const juce::var& value)
    {
        // Writes straight to the processor's state tree, with no undo manager. Keys used here
        // include editorPage, headPair and the headDetail flags.
        driver.processor.getValueTreeState().state.setProperty (name, value, nullptr);
    }

    void clickTab (const juce::String& id)
    {
        // triggerClick only posts the click, so the pending messages are delivered before the test
        // reads the new page.
        find<juce::Button> (id).triggerClick();
        deliverPendingMessages();
    }

    ProcessorDriver driver;
    std::unique_ptr<VanqMarrowfenEditor> editor;
};

TEST_F (EditorLayoutTest, DefaultWindowFitsThePlayPageWithoutScrolling)
{
    openEditor (1120, 900);
    // 288 + 198 + 132 = 618 of content plus 204 of fixed rows is 822, below the window's 900.
    EXPECT_EQ (surface().getHeight(), 900);
    // The surface leaves room for the vertical scroll bar even when the page fits and nothing
    // scrolls.
    EXPECT_EQ (surface().getWidth(), 1120 - viewport().getScrollBarThickness());
    // 12 + 180 + 134 + 32 + 288 + 32 + 132 = 810 is the grid row's bottom. The grid sits 2 pixels
    // inside it, at 808.
    EXPECT_EQ (find ("sequenceGrid").getBottom(), fixedRowsBottom + 134 + 32 + headCardHeight + 32 + 132 - 2);
}

TEST_F (EditorLayoutTest, MinimumHeightScrollsByFortyTwoPixels)
{
    openEditor (1120, 780);
    // Below the content's 822 pixels, the surface keeps the content's height instead of following
    // the window.
    EXPECT_EQ (surface().getHeight(), 822);
    // 822 - 780 = 42 pixels of travel, with no horizontal scroll bar taking height from the view.
    EXPECT_EQ (surface().getHeight() - viewport().getViewHeight(), 42);
}

// One row per combination of open details row, shown pair and folds, with the layout each should
// give in a 780-pixel window.
struct ContentCase
{
    std::string name;
    const char* detailKey; // a "headDetail" property set true, or nullptr
    // The headPair property: 0 shows heads 1 and 2, and 2 shows heads 5 and 6. The headDetail keys
    // count heads from 0.
    int pair;
    bool headsFolded, patternFolded;
    // The larger of the content's height and the window's 780: 822 by default, 900 with a shown
    // details row, and 780 once a fold takes a row out.
    int surfaceHeightAt780;
    int patternRowTop; // the PATTERN button's top, in surface coordinates
};

class PlayContent : public EditorLayoutTest,
                    public ::testing::WithParamInterface<ContentCase>
{
};

// Everything is set before the editor opens, so only the first layout is checked.
TEST_P (PlayContent, GrowsAndShrinksWithFoldsAndDetails)
{
    const auto& row = GetParam();
    if (row.detailKey != nullptr)
        setState (row.detailKey, true);
    setState ("headPair", row.pair);
    // The folds are atomics on the processor, not state-tree properties, and are set before the
    // editor opens.
    driver.processor.headControlsCollapsed.store (row.headsFolded);
    driver.processor.sequenceCollapsed.store (row.patternFolded);
    openEditor (1120, 780);

    EXPECT_EQ (surface().getHeight(), row.surfaceHeightAt780);
    // The PATTERN button sits 2 pixels below its row's top, so its y locates the row.
    EXPECT_EQ (find ("sequenceFold").getY(), row.patternRowTop + 2);
    EXPECT_EQ (find ("headControlsPanel").isVisible(), ! row.headsFolded);
    EXPECT_EQ (find ("sequenceGrid").isVisible(), ! row.patternFolded);
    EXPECT_EQ (find<juce::Button> ("headControlsFold").getButtonText(), row.headsFolded ? "HEADS +" : "HEADS -");
    EXPECT_EQ (find<juce::Button> ("sequenceFold").getButtonText(), row.patternFolded ? "PATTERN +" : "PATTERN -");
    // The pair row stays whatever is folded.
    EXPECT_TRUE (find ("headPair1").isVisible());
    // The pair row starts at 192 + 134 = 326, and its buttons sit 2 pixels lower whichever rows
    // are folded.
    EXPECT_EQ (find ("headPair1").getY(), fixedRowsBottom + 134 + 2);
}

// Top of the head cards' row: 192 + 134 + 32 = 358. The pattern row follows the cards, or takes
// their place when they are folded.
constexpr int openRowTop = fixedRowsBottom + 134 + 32;

// Heads folded gives 822 - 288 = 534 and pattern folded gives 822 - 132 = 690. Both are under 780,
// so the surface takes the window's height; even 690 + 78 = 768 with details stays under. A
// details row of a head outside the shown pair adds nothing.
INSTANTIATE_TEST_SUITE_P (
    FoldsAndDetails, PlayContent,
    ::testing::Values (
        ContentCase { "Default", nullptr, 0, false, false, 822, openRowTop + headCardHeight },
        ContentCase { "DetailsOfShownHead", "headDetail1", 0, false, false, 900, openRowTop + headCardHeight + detailsHeight },
        ContentCase { "DetailsOfHeadFiveOnThirdPair", "headDetail4", 2, false, false, 900, openRowTop + headCardHeight + detailsHeight },
        ContentCase { "DetailsOfAnotherPair", "headDetail2", 0, false, false, 822, openRowTop + headCardHeight },
        ContentCase { "HeadsFolded", nullptr, 0, true, false, 780, openRowTop },
        ContentCase { "HeadsFoldedHidesDetails", "headDetail0", 0, true, false, 780, openRowTop },
        ContentCase { "PatternFolded", nullptr, 0, false, true, 780, openRowTop + headCardHeight },
        ContentCase { "PatternFoldedWithDetails", "headDetail0", 0, false, true, 780,
                      openRowTop + headCardHeight + detailsHeight }),
    [] (const auto& row) { return row.param.name; });

TEST_F (EditorLayoutTest, ShownCardsShareThePanelAndGrowTogether)
{
    // headDetail2 is head 3, and pair 1 shows heads 3 and 4, so the open details row belongs to a
    // shown card.
    setState ("headDetail2", true);
    setState ("headPair", 1);
    openEditor (1120, 900);

    auto& panel = find ("headControlsPanel");
    // The panel spans the surface less both margins, starts at the cards' row top, and is 288 + 78
    // = 366 high because one shown card has its details open.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (margin, openRowTop, surface().getWidth() - 2 * margin, headCardHeight + detailsHeight));
    auto& left = find ("headCard3");
    auto& right = find ("headCard4");
    // Each card is inset 4 pixels on every side of its half of the panel, so it is 366 - 8 = 358
    // high.
    EXPECT_EQ (left.getBounds(), juce::Rectangle<int> (4, 4, panel.getWidth() / 2 - 8, headCardHeight + detailsHeight - 8));
    EXPECT_EQ (right.getX(), panel.getWidth() / 2 + 4);
    // Head 4's card takes the taller height too, though its own details row is closed.
    EXPECT_EQ (right.getHeight(), left.getHeight());
    // Only head 3's details row is open; head 4 keeps its row closed inside the taller card.
    EXPECT_TRUE (find ("h3_chokeGroup").isVisible());
    EXPECT_FALSE (find ("h4_chokeGroup").isVisible());
}

TEST_F (EditorLayoutTest, PitchSnapBoxIsAFixedWidth)
{
    openEditor (1120, 900);
    auto& tune = find ("h1_pitch");
    auto& box = find ("h1_pitchSnap");
    // The snap box keeps 108 pixels whatever the tune knob's width. It sits 3 pixels in from the
    // knob's left edge, directly under the knob.
    EXPECT_EQ (box.getWidth(), 108);
    EXPECT_EQ (box.getX(), tune.getX() + 3);
    EXPECT_EQ (box.getY(), tune.getBottom());
    // The SIZE / LOCK box takes its column's width less 3 on each side.
    auto& size = find ("h1_size");
    EXPECT_EQ (find ("h1_sizeLock").getWidth(), size.getWidth() - 6);
}

// Which controls each page shows (any control not listed as shown is hidden).
struct VisibilityCase
{
    // page is the editorPage property: 0 PLAY, 1 modulation, 2 MIX / FX. fxType is the effect
    // parameter's value: 0 off, 3 delay and 4 reverb in the rows below.
    std::string name;
    int page;
    int fxType;
    std::vector<std::string> shown, hidden;
};

class PageVisibility : public EditorLayoutTest,
                       public ::testing::WithParamInterface<VisibilityCase>
{
};

TEST_P (PageVisibility, ShowsOnlyThePagesControls)
{
    const auto& row = GetParam();
    // Set through the parameter before the editor opens, so the effect's controls are already
    // shown or hidden at the first layout.
    driver.setParameter ("fxType", (float) row.fxType);
    setState ("editorPage", row.page);
    openEditor (1120, 900);

    for (const auto& id : row.shown)
    {
        auto& control = find (id);
        EXPECT_TRUE (control.isVisible()) << id;
        // A shown control must also have room: visible with empty bounds is a failure.
        EXPECT_FALSE (control.getBounds().isEmpty()) << id;
    }
    for (const auto& id : row.hidden)
    {
        auto& control = find (id);
        EXPECT_FALSE (control.isVisible()) << id;
        EXPECT_TRUE (control.getBounds().isEmpty()) << id; // hidden controls collapse
    }
}

// Controls of the three pages, by ID (the master knobs are named after the bound effect's pair).
const std::vector<std::string> playOnly { "fieldView", "sequenceGrid", "headControlsFold", "headControlsPanel", "headCard1",
                                          "headCard2", "sequenceFold", "sequenceBars", "sequenceResolution" };
// Shown on the PLAY and modulation pages only; MIX / FX hides them.
const std::vector<std::string> pairRow { "headPair1", "headPair2", "headPair3" };
const std::vector<std::string> mixOnly { "inputLevel", "headsLevel", "loopLevel", "inputMute", "loopSolo", "midiOn",
                                         "velocityOn", "keyPitch", "rootNote", "fxType", "fxSource", "fxAmount" };
// Controls every page keeps, including the page tabs and the scene strip.
const std::vector<std::string> everyPage { "input", "bpm", "feedback", "mix", "freezeField", "recordA", "recordB",
                                           "captureButton", "loopPosition", "playPage", "lfoFold", "routingFold",
                                           "sceneStrip", "sceneStore", "sceneQuantize" };

// Concatenates the lists in order; a control named twice is checked twice.
std::vector<std::string> join (std::initializer_list<std::vector<std::string>> lists)
{
    std::vector<std::string> all;
    for (const auto& list : lists)
        all.insert (all.end(), list.begin(), list.end());
    return all;
}

// Pair 0 is shown throughout, so headCard3 and headCard6 stay hidden on PLAY, and heads 1 and 2's
// LFO controls show on the modulation page. The delay's sync controls show only on MIX / FX with
// the delay chosen.
INSTANTIATE_TEST_SUITE_P (
    PagesAndEffects, PageVisibility,
    ::testing::Values (
        VisibilityCase { "Play", 0, 0, join ({ everyPage, playOnly, pairRow }),
                         join ({ mixOnly, { "lfoPanel", "headCard3", "headCard6", "fxDelaySync", "fxDelayDivision" } }) },
        VisibilityCase { "Modulation", 1, 0, join ({ everyPage, pairRow, { "lfoPanel", "h1_lfoShape", "h2_lfo2Depth" } }),
                         join ({ playOnly, mixOnly, { "fxDelaySync" } }) },
        VisibilityCase { "MixWithEffectOff", 2, 0, join ({ everyPage, mixOnly }),
                         join ({ playOnly, pairRow, { "lfoPanel", "fxDrive", "fxTone", "fxDelaySync", "fxDelayDivision" } }) },
        VisibilityCase { "MixWithReverb", 2, 4, join ({ everyPage, mixOnly, { "fxDecay", "fxDamping" } }),
                         { "fxDelaySync", "fxDelayDivision", "lfoPanel" } },
        VisibilityCase { "MixWithDelay", 2, 3, join ({ everyPage, mixOnly, { "fxDelayFree", "fxFeedback", "fxDelaySync", "fxDelayDivision" } }),
                         { "headControlsPanel" } },
        VisibilityCase { "PlayWithDelay", 0, 3, join ({ everyPage, playOnly }),
                         { "fxDelaySync", "fxDelayDivision", "fxDelayFree", "fxFeedback" } }),
    [] (const auto& row) { return row.param.name; });

TEST_F (EditorLayoutTest, ModulationPageShowsThePairsFourPanels)
{
    // The modulation page with pair 1: the panel should show only heads 3 and 4's LFO cards.
    setState ("editorPage", 1);
    setState ("headPair", 1);
    openEditor (1120, 900);

    auto& panel = find ("lfoPanel");
    // This page has no field view, so the panel starts 32 below the fixed rows, at 224. It is two
    // 264-pixel rows, 528 high.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (margin, fixedRowsBottom + 32, surface().getWidth() - 2 * margin, 528));
    EXPECT_FALSE (find ("headControlsFold").isVisible());
    // Without the HEADS button the pair buttons start at the row's left edge.
    EXPECT_EQ (find ("headPair1").getX(), margin + 4 + 3);

    // The panel's children go two per head, in order, so i / 2 is the head counted from 0.
    // Children 4 to 7 belong to heads 3 and 4.
    int shown = 0;
    for (int i = 0; i < panel.getNumChildComponents(); ++i)
    {
        const bool visible = panel.getChildComponent (i)->isVisible();
        EXPECT_EQ (visible, i / 2 == 2 || i / 2 == 3) << "panel " << i;
        shown += visible ? 1 : 0;
    }
    EXPECT_EQ (shown, 4);
    // Head 3 on top (LFO 1 left, LFO 2 right), head 4 below.
    EXPECT_EQ (panel.getChildComponent (4)->getBounds(), juce::Rectangle<int> (4, 4, panel.getWidth() / 2 - 8, 256));
    // Child 7 is head 4's second LFO, on the second row: 264 + 4 = 268.
    EXPECT_EQ (panel.getChildComponent (7)->getY(), 264 + 4);
}

struct CardRowCase
{
    std::string name;
    // filterType 0 turns the texture off, 1 is low pass and 5 bitcrush in the rows below.
    // rhythmMode 0 or 1 turns the stutter off or on.
    float filterType, rhythmMode;
    bool untreatedShown, textureKnobsShown, stutterShown;
};

class CardRows : public EditorLayoutTest,
                 public ::testing::WithParamInterface<CardRowCase>
{
};

TEST_P (CardRows, FollowTextureAndStutterSwitches)
{
    const auto& row = GetParam();
    driver.setParameter ("h1_filterType", row.filterType);
    driver.setParameter ("h1_rhythmMode", row.rhythmMode);
    openEditor (1120, 900);

    auto& card = find ("headCard1");
    // Found by its text, as it has no ID. The label should show only while the texture is off.
    juce::Label* untreated = nullptr;
    for (auto* child : card.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "Untreated fragment")
            untreated = label;
    ASSERT_NE (untreated, nullptr);
    EXPECT_EQ (untreated->isVisible(), row.untreatedShown);

    int textureKnobs = 0;
    for (auto* child : card.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child);
            slider != nullptr && slider->isVisible() && slider->getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag
            && slider->getY() > find ("h1_filterType").getY() - 20)
            ++textureKnobs;
    EXPECT_EQ (textureKnobs, row.textureKnobsShown ? 2 : 0);

    EXPECT_TRUE (find ("h1_rhythmMode").isVisible());
    // The rhythm mode switch always shows; its four stutter controls follow it.
    for (const char* id : { "h1_rhythmDivision", "h1_stutterRepeats", "h1_rhythmPhase", "h1_stutterDecay" })
        EXPECT_EQ (find (id).isVisible(), row.stutterShown) << id;
}

INSTANTIATE_TEST_SUITE_P (Switches, CardRows,
                          ::testing::Values (CardRowCase { "AllOff", 0.0f, 0.0f, true, false, false },
                                             CardRowCase { "LowPassStutterOn", 1.0f, 1.0f, false, true, true },
                                             CardRowCase { "BitcrushStutterOff", 5.0f, 0.0f, false, true, false }),
                          [] (const auto& row) { return row.param.name; });

// At both size limits, on every page and with every optional row open, no two visible siblings
// overlap and every visible control lies inside its parent.
struct SizeCase
{
    // The editor's two size limits, 1120 x 780 and 1600 x 1200, each tried on the three pages.
    int width, height, page;
};

class NoOverlap : public EditorLayoutTest,
                  public ::testing::WithParamInterface<SizeCase>
{
public:
    // Checks one parent's visible, non-empty children pairwise, n(n-1)/2 overlap tests plus a
    // containment test each. It then descends into the panels, the scene strip and any Card, and
    // stops descending once it has checked children at depth 2 below the surface.
    void checkChildren (juce::Component& parent, int depth)
    {
        std::vector<juce::Component*> visible;
        for (auto* child : parent.getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
                visible.push_back (child);

        for (size_t i = 0; i < visible.size(); ++i)
        {
            EXPECT_TRUE (parent.getLocalBounds().contains (visible[i]->getBounds()))
                << describe (*visible[i]) << " " << visible[i]->getBounds().toString() << " outside " << describe (parent)
                << " " << parent.getLocalBounds().toString();
            for (size_t j = i + 1; j < visible.size(); ++j)
                EXPECT_FALSE (visible[i]->getBounds().intersects (visible[j]->getBounds()))
                    << describe (*visible[i]) << " " << visible[i]->getBounds().toString() << " overlaps "
                    << describe (*visible[j]) << " " << visible[j]->getBounds().toString();
        }

        // The editor's own containers: the surface's panels and strip, and the cards in them.
        if (depth < 2)
            for (auto* child : visible)
                if (child->getComponentID() == "headControlsPanel" || child->getComponentID() == "lfoPanel"
                    || child->getComponentID() == "sceneStrip" || dynamic_cast<VanqMarrowfenEditor::Card*> (child) != nullptr)
                    checkChildren (*child, depth + 1);
    }

    // Names a component in failure messages: its ID, else a label's or button's text, else
    // typeid's implementation-defined type name.
    static std::string describe (juce::Component& component)
    {
        if (component.getComponentID().isNotEmpty())
            return component.getComponentID().toStdString();
        if (auto* label = dynamic_cast<juce::Label*> (&component))
            return "label '" + label->getText().toStdString() + "'";
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            return "button '" + button->getButtonText().toStdString() + "'";
        return typeid (component).name();
    }
};

TEST_P (NoOverlap, AtTheSizeLimits)
{
    const auto& row = GetParam();
    // Opens every optional row on all six heads: the details row, a texture (filter type 2) and
    // the stutter. The delay effect is added for its extra MIX / FX controls.
    for (int head = 0; head < 6; ++head)
    {
        setState ("headDetail" + juce::String (head), true);
        driver.setParameter ("h" + juce::String (head + 1) + "_filterType", 2.0f);
        driver.setParameter ("h" + juce::String (head + 1) + "_rhythmMode", 1.0f);
    }
    driver.setParameter ("fxType", 3.0f);
    setState ("editorPage", row.page);
    openEditor (row.width, row.height);
    // Both limit sizes are taken as given, so the checks run at exactly those sizes.
    EXPECT_EQ (editor->getWidth(), row.width);
    EXPECT_EQ (editor->getHeight(), row.height);

    // Starts from the surface, so the fixed rows, the page's rows and the cards inside the panels
    // are all checked.
    checkChildren (surface(), 0);
}

INSTANTIATE_TEST_SUITE_P (Limits, NoOverlap,
                          ::testing::Values (SizeCase { 1120, 780, 0 }, SizeCase { 1120, 780, 1 }, SizeCase { 1120, 780, 2 },
                                             SizeCase { 1600, 1200, 0 }, SizeCase { 1600, 1200, 1 }, SizeCase { 1600, 1200, 2 }),
                          [] (const auto& row)
                          {
                              return std::to_string (row.param.width) + "x" + std::to_string (row.param.height) + "Page"
                                     + std::to_string (row.param.page);
                          });

// A second layout at the same size must not move anything. Children are compared by index, so
// their order must not change either.
TEST_F (EditorLayoutTest, LayingOutTwiceGivesTheSameBounds)
{
    openEditor (1120, 900);
    std::vector<juce::Rectangle<int>> first;
    for (auto* child : surface().getChildren())
        first.push_back (child->getBounds());
    editor->resized();
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ (surface().getChildComponent ((int) i)->getBounds(), first[i]);
}

// Hiding a control moves the keyboard focus out of it and closes a value box being typed into, so
// a layout must not hide and show again what stays where it is. A new texture for head 3 (not on
// screen: the pair of heads 1 and 2 is shown, or another page) rebinds its knobs and lays the editor
// out again at the next refresh; so does a host setting the window to the size it has.
class QuietRelayout : public EditorLayoutTest,
                      public ::testing::WithParamInterface<int>,
                      private juce::ComponentListener
{
public:
    // Registers on every descendant of the surface, recursively, and keeps each one so the
    // listener can be removed again.
    void listenToAll (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            child->addComponentListener (this);
            listened.push_back (child);
            listenToAll (*child);
        }
    }

    // Components deleted since registering read as null through SafePointer and are skipped.
    void stopListening()
    {
        for (auto& child : listened)
            if (child != nullptr)
                child->removeComponentListener (this);
        listened.clear();
    }

    // Visible, and so are its parents up to the surface (the editor is not on the desktop).
    bool onScreen (juce::Component& component)
    {
        // Walks up to the surface. A null parent on the way means the component left the tree,
        // which counts as off screen.
        for (auto* c = &component; c != &surface(); c = c->getParentComponent())
            if (c == nullptr || ! c->isVisible())
                return false;
        return true;
    }

    // One entry per visibility change, move or resize, duplicates included. SafePointer turns
    // deleted components into null.
    std::vector<juce::Component::SafePointer<juce::Component>> touched;

private:
    void componentVisibilityChanged (juce::Component& component) override { touched.push_back (&component); }
    void componentMovedOrResized (juce::Component& component, bool, bool) override { touched.push_back (&component); }

    std::vector<juce::Component::SafePointer<juce::Component>> listened;
};

// Runs on each page. The first tick settles the editor; then head 3's texture changes off screen,
// one tick rebinds and lays out, and resized at the same size stands for a host resetting the
// size.
TEST_P (QuietRelayout, TouchesOnlyWhatChanges)
{
    setState ("editorPage", GetParam());
    openEditor (1120, 900);
    editor->timerCallback();

    listenToAll (surface());
    driver.setParameter ("h3_filterType", 1.0f);
    editor->timerCallback();
    // findById gives null when no component carries the ID, so this proves the knob was rebound
    // before the layouts are judged.
    ASSERT_NE (findById (*editor, "h3_filterCutoff"), nullptr) << "the refresh saw the new texture";
    editor->resized();
    stopListening();

    std::set<std::string> putBack; // hidden or moved, and back where they were
    // Components that changed but are hidden now, such as head 3's card, may change freely. Only
    // components still on screen afterwards must not have been touched.
    for (auto& component : touched)
        if (component != nullptr && onScreen (*component))
            putBack.insert (NoOverlap::describe (*component));
    EXPECT_EQ (putBack, std::set<std::string> {});
}

INSTANTIATE_TEST_SUITE_P (Pages, QuietRelayout, ::testing::Values (0, 1, 2),
                          [] (const auto& row) { return std::string ("Page") + std::to_string (row.param); });

// The third tab's button carries the routingFold ID. Clicking it switches to MIX / FX and clears
// PLAY's toggle, as the checks below expect.
TEST_F (EditorLayoutTest, TabsShowTheirPageAndTheThirdReadsMixFx)
{
    openEditor (1120, 900);
    EXPECT_EQ (find<juce::Button> ("routingFold").getButtonText(), "MIX / FX");
    clickTab ("routingFold");
    EXPECT_TRUE (find<juce::Button> ("routingFold").getToggleState());
    EXPECT_FALSE (find<juce::Button> ("playPage").getToggleState());
    EXPECT_TRUE (find ("fxType").isVisible());
    EXPECT_FALSE (find ("fieldView").isVisible());
}
} // namespace
