// The step grid: which step a click or a menu choice edits, and the cells' probability and accent bars.

#include "ViewTestSupport.h"

#include "editor/Palette.h"
#include "params/ParameterIds.h"
#include "views/StepGrid.h"

using namespace viewtest;
using namespace marrowfen::palette;
using marrowfen::params::sequenceParamId;

namespace
{
// 682 x 180: the 42-pixel label column, then 16 columns of 40 (or 32 of 20) pixels; rows 30 high.
constexpr int gridWidth = 42 + 16 * 40, gridHeight = 6 * 30;

// A grid whose menus are handed to the test instead of popping up.
class MenuCapturingGrid : public StepGrid
{
public:
    using StepGrid::StepGrid;

    juce::PopupMenu lastMenu;
    juce::PopupMenu::Options lastOptions;
    std::function<void (int)> lastCallback;
    int menusShown = 0;

private:
    void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult) override
    {
        lastMenu = std::move (menu);
        lastOptions = options;
        lastCallback = std::move (onResult);
        ++menusShown;
    }
};

class StepGridTest : public ::testing::Test
{
protected:
    StepGridTest()
    {
        grid->setBounds (0, 0, gridWidth, gridHeight);
        processor->currentStep.store (-1); // no cell lit as the playing one

        // Start from an empty sequence rather than the factory pattern.
        for (int head = 0; head < 6; ++head)
            for (int step = 0; step < 128; ++step)
                set (head, step, 0, 0.0f);
    }

    void click (int x, int y, bool right = false)
    {
        const auto button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        const juce::Point<float> at ((float) x, (float) y);
        grid->mouseDown (mouseEvent (*grid, at, juce::ModifierKeys (button), at));
    }

    // Resolution 0 = 16 steps a bar, 1 = 32; bars as the choice index 0 = 1, 1 = 2, 2 = 4 bars.
    void shape (int resolution, int barsChoice, int page)
    {
        setParameter (*processor, "sequenceResolution", (float) resolution);
        setParameter (*processor, "sequenceBars", (float) barsChoice);
        processor->sequencePage.store (page);
    }

    float value (int head, int step, int kind) { return parameterValue (*processor, sequenceParamId (head, step, kind)); }
    void set (int head, int step, int kind, float v) { setParameter (*processor, sequenceParamId (head, step, kind), v); }

    std::vector<std::pair<int, int>> stepsOn()
    {
        std::vector<std::pair<int, int>> on;
        for (int head = 0; head < 6; ++head)
            for (int step = 0; step < 128; ++step)
                if (value (head, step, 0) > 0.5f)
                    on.emplace_back (head, step);
        return on;
    }

    std::unique_ptr<VanqMarrowfenProcessor> processor = makePreparedProcessor();
    std::unique_ptr<MenuCapturingGrid> grid = std::make_unique<MenuCapturingGrid> (*processor);
};
} // namespace

//==============================================================================
struct ClickCase
{
    int resolution, barsChoice, page;
    int x, y;
    int head, step; // the one step expected on afterwards
};

class StepGridClickTest : public StepGridTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P (StepGridClickTest, AClickTogglesExactlyTheStepUnderTheMouseOnTheShownPage)
{
    const auto c = GetParam();
    shape (c.resolution, c.barsChoice, c.page);

    click (c.x, c.y);
    EXPECT_EQ (stepsOn(), (std::vector<std::pair<int, int>> { { c.head, c.step } }));
    EXPECT_EQ (grid->menusShown, 0);

    click (c.x, c.y);
    EXPECT_TRUE (stepsOn().empty());
}

INSTANTIATE_TEST_SUITE_P (Pages, StepGridClickTest, ::testing::Values (
    ClickCase { 0, 0, 0, 42, 0, 0, 0 },            // the first cell's first pixel
    ClickCase { 0, 1, 1, 42 + 5 * 40 + 20, 75, 2, 21 }, // 2 bars, page 1: column 5 is step 16 + 5
    ClickCase { 0, 1, 1, 42 + 5 * 40 + 39, 89, 2, 21 }, // the column's and the row's last pixels
    ClickCase { 1, 2, 3, 42 + 31 * 20 + 10, 175, 5, 127 }, // 32 steps, 4 bars, last page, last cell
    ClickCase { 0, 0, 3, 42 + 40, 35, 1, 1 },      // 1 bar: page 3 is page 0
    ClickCase { 0, 1, 7, 42, 0, 0, 16 }));          // 2 bars: page 7 is the last page, 1

TEST_F (StepGridTest, APressInTheLabelColumnOnlyActsOnTheRightButton)
{
    click (20, 75);
    EXPECT_TRUE (stepsOn().empty());
    EXPECT_EQ (grid->menusShown, 0);

    for (int step : { 0, 5, 100 })
        set (2, step, 0, 1.0f);
    set (1, 5, 0, 1.0f);

    click (20, 75, true);
    ASSERT_EQ (grid->menusShown, 1);
    juce::PopupMenu::MenuItemIterator items (grid->lastMenu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Clear H3");
    EXPECT_EQ (items.getItem().itemID, 1);
    EXPECT_FALSE (items.next());

    grid->lastCallback (0); // dismissed
    EXPECT_EQ (stepsOn().size(), 4u);

    grid->lastCallback (1);
    EXPECT_EQ (stepsOn(), (std::vector<std::pair<int, int>> { { 1, 5 } }));
}

TEST_F (StepGridTest, TheMenuActsOnTheStepUnderTheMouseAtThePress)
{
    shape (0, 1, 1);
    click (42 + 3 * 40 + 10, 45, true); // head 2, step 16 + 3, which is off
    ASSERT_EQ (grid->menusShown, 1);
    auto choose = grid->lastCallback;

    processor->sequencePage.store (0); // the page turns while the menu is open
    choose (11);                       // "Probability" 25 %
    EXPECT_FLOAT_EQ (value (1, 19, 1), 0.25f);
    EXPECT_FLOAT_EQ (value (1, 19, 2), 1.0f);
    EXPECT_FLOAT_EQ (value (1, 3, 1), 1.0f);
    EXPECT_LT (value (1, 19, 0), 0.5f) << "the step stays off";

    choose (26);                       // "Accent" 150 %, keeping the probability chosen before
    EXPECT_FLOAT_EQ (value (1, 19, 1), 0.25f);
    EXPECT_FLOAT_EQ (value (1, 19, 2), 1.5f);

    choose (0);                        // dismissed
    EXPECT_FLOAT_EQ (value (1, 19, 2), 1.5f);

    choose (1);                        // "Reset to 100% / 100%"
    EXPECT_FLOAT_EQ (value (1, 19, 1), 1.0f);
    EXPECT_FLOAT_EQ (value (1, 19, 2), 1.0f);

    grid.reset();
    choose (12);                       // the grid has gone: nothing happens
    EXPECT_FLOAT_EQ (value (1, 19, 1), 1.0f);
}

TEST_F (StepGridTest, TheStepMenuTicksTheCurrentProbabilityAndAccent)
{
    set (4, 2, 1, 0.5f);
    set (4, 2, 2, 1.25f);
    click (42 + 2 * 40 + 20, 4 * 30 + 15, true);
    ASSERT_EQ (grid->menusShown, 1);

    std::vector<std::string> entries;
    for (juce::PopupMenu::MenuItemIterator it (grid->lastMenu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr)
            entries.push_back (std::to_string (item.itemID) + " " + item.text.toStdString() + (item.isTicked ? " *" : ""));
    }

    EXPECT_EQ (entries, (std::vector<std::string> {
        "10 0%", "11 25%", "12 50% *", "13 75%", "14 100%",
        "20 0%", "21 25%", "22 50%", "23 75%", "24 100%", "25 125% *", "26 150%",
        "1 Reset to 100% / 100%" }));
}

// A menu opens at what was clicked, the cell's square or the lane's name, not under the whole grid.
struct MenuPlaceCase
{
    const char* name;
    int x, y;                     // the right click, in the grid
    juce::Rectangle<int> target;  // the menu's target area, in the grid
};

void PrintTo (const MenuPlaceCase& c, std::ostream* os) { *os << c.name; }

class StepGridMenuPlace : public StepGridTest, public ::testing::WithParamInterface<MenuPlaceCase> {};

TEST_P (StepGridMenuPlace, TheMenuOpensAtTheClickedCellOrLaneName)
{
    const auto c = GetParam();
    // Inside a window, away from its corner: the target area is in screen coordinates.
    juce::Component window;
    window.setBounds (0, 0, 900, 400);
    window.addAndMakeVisible (*grid);
    grid->setTopLeftPosition (30, 120);

    click (c.x, c.y, true);
    ASSERT_EQ (grid->menusShown, 1);
    EXPECT_EQ (grid->lastOptions.getTargetScreenArea().toString(), c.target.translated (30, 120).toString());
    EXPECT_EQ (grid->lastOptions.getTargetComponent(), grid.get());
}

// A cell's square lies 45 pixels right of its column's start and 3 below its row's top, 6 smaller
// than the 40 x 30 slot; a lane's name fills the 42-pixel label column of its row.
INSTANTIATE_TEST_SUITE_P (Clicks, StepGridMenuPlace, ::testing::Values (
    MenuPlaceCase { "FirstCell", 42 + 10, 10, { 45, 3, 34, 24 } },
    MenuPlaceCase { "MiddleCell", 42 + 7 * 40 + 20, 2 * 30 + 15, { 7 * 40 + 45, 2 * 30 + 3, 34, 24 } },
    MenuPlaceCase { "LastCell", 42 + 15 * 40 + 39, 6 * 30 - 1, { 15 * 40 + 45, 5 * 30 + 3, 34, 24 } },
    MenuPlaceCase { "LaneName", 20, 4 * 30 + 10, { 0, 4 * 30, 42, 30 } }),
    [] (const ::testing::TestParamInfo<MenuPlaceCase>& c) { return std::string (c.param.name); });

struct MenuResultCase
{
    int result;
    float probability, accent; // expected afterwards, from 0.5 / 0.75
};

class StepMenuResultTest : public ::testing::TestWithParam<MenuResultCase> {};

TEST_P (StepMenuResultTest, EachChoiceSetsItsValueAndKeepsTheOther)
{
    const auto c = GetParam();
    auto processor = makePreparedProcessor();
    setParameter (*processor, sequenceParamId (3, 40, 1), 0.5f);
    setParameter (*processor, sequenceParamId (3, 40, 2), 0.75f);

    StepGrid::applyStepMenuResult (*processor, 3, 40, c.result);

    EXPECT_FLOAT_EQ (parameterValue (*processor, sequenceParamId (3, 40, 1)), c.probability);
    EXPECT_FLOAT_EQ (parameterValue (*processor, sequenceParamId (3, 40, 2)), c.accent);
}

INSTANTIATE_TEST_SUITE_P (Choices, StepMenuResultTest, ::testing::Values (
    MenuResultCase { 0, 0.5f, 0.75f },
    MenuResultCase { 1, 1.0f, 1.0f },
    MenuResultCase { 10, 0.0f, 0.75f },
    MenuResultCase { 14, 1.0f, 0.75f },
    MenuResultCase { 15, 0.5f, 0.75f },   // no such item
    MenuResultCase { 20, 0.5f, 0.0f },
    MenuResultCase { 26, 0.5f, 1.5f },
    MenuResultCase { 27, 0.5f, 0.75f }));

//==============================================================================
TEST_F (StepGridTest, AOneBarSequenceAlwaysShowsItsOnlyPage)
{
    set (0, 0, 0, 1.0f);   // first step of bar 1
    set (0, 32, 0, 1.0f);  // ... and of bar 3
    set (0, 32, 1, 0.0f);  // drawn faint, so the two can be told apart

    // The first cell's inner square: at full probability in the head colour itself.
    const auto innerPixel = [this] { return grid->createComponentSnapshot (grid->getLocalBounds()).getPixelAt (62, 15); };
    const auto full = headColours[0], faint = panelColour.overlaidWith (headColours[0].withAlpha (0.2f));

    shape (0, 0, 2);
    EXPECT_TRUE (coloursMatch (innerPixel(), full));

    shape (0, 2, 2);
    EXPECT_TRUE (coloursMatch (innerPixel(), faint));

    shape (0, 1, 2); // two bars: page 2 shows the last one, bar 2, whose first step is off
    EXPECT_TRUE (coloursMatch (innerPixel(), panelColour));
}

// Cell of head 2, column 2 (step 2): x0 = 80, top 30. The inner square spans x 129 .. 155 and
// y 37 .. 53; the probability bar lies on y 54 from x 129, (40 - 14) * P wide; the accent bar on
// x 154 .. 156 from y 36, (30 - 12) * A / 1.5 high.
enum class Mark { none, probability, raised, lowered };

struct BarCase
{
    float probability, accent;
    Mark at131_54, at150_54, at155_40, at155_50;
};

class StepGridBarTest : public StepGridTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P (StepGridBarTest, ProbabilityAndAccentBarsShowTheirValues)
{
    const auto c = GetParam();
    set (1, 2, 0, 1.0f);
    set (1, 2, 1, c.probability);
    set (1, 2, 2, c.accent);
    const auto image = grid->createComponentSnapshot (grid->getLocalBounds());

    const auto colourOf = [] (Mark mark)
    {
        switch (mark)
        {
            case Mark::probability: return panelColour.overlaidWith (inkColour.withAlpha (0.7f));
            case Mark::raised: return accentColour;
            case Mark::lowered: return panelColour.overlaidWith (inkColour.withAlpha (0.65f));
            case Mark::none: break;
        }
        return panelColour;
    };

    EXPECT_TRUE (coloursMatch (image.getPixelAt (131, 54), colourOf (c.at131_54))) << "probability bar start";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (150, 54), colourOf (c.at150_54))) << "probability bar end";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (155, 40), colourOf (c.at155_40))) << "accent bar top";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (155, 50), colourOf (c.at155_50))) << "accent bar bottom";
}

INSTANTIATE_TEST_SUITE_P (Values, StepGridBarTest, ::testing::Values (
    BarCase { 1.0f, 1.0f, Mark::none, Mark::none, Mark::none, Mark::none },                   // nothing to show
    BarCase { 0.99f, 1.0f, Mark::probability, Mark::probability, Mark::none, Mark::none },    // 25.7 wide
    BarCase { 0.5f, 1.0f, Mark::probability, Mark::none, Mark::none, Mark::none },            // 13 wide
    BarCase { 0.0f, 1.0f, Mark::none, Mark::none, Mark::none, Mark::none },                   // no width
    BarCase { 1.0f, 1.5f, Mark::none, Mark::none, Mark::raised, Mark::raised },               // 18 high
    BarCase { 1.0f, 1.25f, Mark::none, Mark::none, Mark::raised, Mark::raised },              // 15 high: to y 51
    BarCase { 1.0f, 1.1f, Mark::none, Mark::none, Mark::raised, Mark::none },                 // 13.2 high
    BarCase { 1.0f, 0.5f, Mark::none, Mark::none, Mark::lowered, Mark::none }));              // 6 high

//==============================================================================
// The grid repaints only the cells whose look changed: painting just those over the old picture, as
// a window does, must leave exactly the new picture on screen.
struct GridChange
{
    const char* name;
    std::function<void (VanqMarrowfenProcessor&)> apply;
    int cellsRepainted; // -1: the whole grid
};

class StepGridRepaintTest : public StepGridTest, public ::testing::WithParamInterface<GridChange> {};

TEST_P (StepGridRepaintTest, PaintingWhatItRepaintsOverTheOldPictureGivesTheNewOne)
{
    const auto c = GetParam();
    set (0, 3, 0, 1.0f);
    set (4, 9, 0, 1.0f);
    set (4, 9, 1, 0.5f);
    set (4, 9, 2, 1.5f);
    processor->currentStep.store (6);

    EXPECT_TRUE (recordRepaints (*grid, [this] { grid->repaintChangedCells(); }).whole); // the first look
    const auto before = grid->createComponentSnapshot (grid->getLocalBounds());

    c.apply (*processor);
    const auto repaints = recordRepaints (*grid, [this] { grid->repaintChangedCells(); });
    const auto after = grid->createComponentSnapshot (grid->getLocalBounds());

    if (c.cellsRepainted < 0)
    {
        EXPECT_TRUE (repaints.whole);
        return;
    }

    // Each changed cell: at least its 34 x 24 square, at most its 40 x 30 slot.
    ASSERT_FALSE (repaints.whole);
    int pixels = 0;
    for (const auto& area : repaints.areas)
        pixels += area.getWidth() * area.getHeight();
    EXPECT_GE (pixels, c.cellsRepainted * 34 * 24);
    EXPECT_LE (pixels, c.cellsRepainted * 40 * 30);

    EXPECT_EQ (differingPixels (repaintedOver (*grid, before, repaints.areas), after), 0);
}

INSTANTIATE_TEST_SUITE_P (Changes, StepGridRepaintTest, ::testing::Values (
    GridChange { "NothingChanges", [] (VanqMarrowfenProcessor&) {}, 0 },
    GridChange { "AStepTurnsOn", [] (VanqMarrowfenProcessor& p) { setParameter (p, sequenceParamId (2, 11, 0), 1.0f); }, 1 },
    GridChange { "AStepTurnsOff", [] (VanqMarrowfenProcessor& p) { setParameter (p, sequenceParamId (0, 3, 0), 0.0f); }, 1 },
    GridChange { "ProbabilityChanges", [] (VanqMarrowfenProcessor& p) { setParameter (p, sequenceParamId (4, 9, 1), 0.75f); }, 1 },
    GridChange { "AccentDrops", [] (VanqMarrowfenProcessor& p) { setParameter (p, sequenceParamId (4, 9, 2), 0.25f); }, 1 },
    GridChange { "AnOffStepsAccentShowsNothing", [] (VanqMarrowfenProcessor& p) { setParameter (p, sequenceParamId (5, 1, 2), 1.5f); }, 0 },
    GridChange { "ThePlayingStepMoves", [] (VanqMarrowfenProcessor& p) { p.currentStep.store (7); }, 12 },
    GridChange { "PlayingMovesToAnotherBar", [] (VanqMarrowfenProcessor& p) { p.currentStep.store (20); }, 6 },
    GridChange { "ThePageChanges", [] (VanqMarrowfenProcessor& p)
    {
        setParameter (p, "sequenceBars", 1.0f);
        p.sequencePage.store (1);
    }, -1 },
    GridChange { "TheResolutionChanges", [] (VanqMarrowfenProcessor& p) { setParameter (p, "sequenceResolution", 1.0f); }, -1 }),
    [] (const ::testing::TestParamInfo<GridChange>& change) { return std::string (change.param.name); });
