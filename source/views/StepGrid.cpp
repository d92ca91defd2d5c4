#include "views/StepGrid.h"

#include "editor/MarrowfenFont.h"
#include "editor/Palette.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <array>
#include <cmath>

namespace
{
constexpr int numRows = VanqMarrowfenProcessor::numHeads;
constexpr int labelWidth = 42;
constexpr int resetItem = 1;
constexpr int firstProbabilityItem = 10; // 0%, 25% .. 100%
constexpr int firstAccentItem = 20;      // 0%, 25% .. 150%
constexpr int numProbabilityItems = 5;
constexpr int numAccentItems = 7;
constexpr int clearItem = 1;

const juce::String& rowLabel (int row)
{
    static const std::array<juce::String, numRows> labels { "H1", "H2", "H3", "H4", "H5", "H6" };
    return labels[(size_t) row];
}
} // namespace

StepGrid::StepGrid (VanqMarrowfenProcessor& owner)
    : processor (&owner),
      // The size the framework's default font has, in the editor's own typeface.
      labelFont (marrowfen::marrowfenFont (juce::Font().getHeight()))
{
    auto& state = processor->getValueTreeState();
    resolutionRaw = state.getRawParameterValue ("sequenceResolution");
    barsRaw = state.getRawParameterValue ("sequenceBars");
    startTimerHz (20);
}

StepGrid::~StepGrid()
{
    stopTimer();

    // An open menu draws with the editor's look, which goes soon after the grid; the framework's
    // own combo box closes its menu the same way when it goes.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

int StepGrid::stepsPerPage() const
{
    return processor->getParameterValue (resolutionRaw) > 0.5f ? 32 : 16;
}

// A shorter sequence than the page the processor holds shows its own last bar, never an empty one.
int StepGrid::displayedPage() const
{
    const int bars = 1 << juce::jlimit (0, 2, (int) processor->getParameterValue (barsRaw));
    return juce::jlimit (0, bars - 1, processor->sequencePage.load());
}

StepGrid::PageLook StepGrid::currentPageLook() const
{
    const int steps = stepsPerPage();
    return { displayedPage() * steps, steps, getWidth(), getHeight() };
}

StepGrid::CellLook StepGrid::lookOf (int row, int step, int playingStep) const
{
    CellLook look;
    look.playing = playingStep == step;
    look.on = processor->getParameterValue (processor->getStepRaw (row, step)) > 0.5f;
    if (look.on)
    {
        look.probability = processor->getParameterValue (processor->getProbabilityRaw (row, step));
        look.accent = processor->getParameterValue (processor->getAccentRaw (row, step));
    }
    return look;
}

// The cell's square as paint fills it, without the bars an on step adds.
juce::Rectangle<int> StepGrid::cellSquare (int row, int column, int steps) const
{
    const int rowHeight = getHeight() / numRows;
    const int x0 = column * (getWidth() - labelWidth) / steps;
    const int cellWidth = (column + 1) * (getWidth() - labelWidth) / steps - x0;
    return { x0 + 45, row * rowHeight + 3, juce::jmax (cellWidth - 6, 0), juce::jmax (rowHeight - 6, 0) };
}

// Everything paint draws for this cell with this look lies inside the returned rectangle.
juce::Rectangle<int> StepGrid::cellArea (int row, int column, int steps, const CellLook& look) const
{
    const int rowHeight = getHeight() / numRows;
    const int y = row * rowHeight;
    const int x0 = column * (getWidth() - labelWidth) / steps;
    const int cellWidth = (column + 1) * (getWidth() - labelWidth) / steps - x0;

    auto area = cellSquare (row, column, steps);
    if (look.on)
    {
        area = area.getUnion ({ x0 + 49, rowHeight > 6 ? y + rowHeight - 6 : y, juce::jmax (cellWidth - 14, 0), 1 });
        const float accentHeight = (float) (rowHeight - 12) * look.accent / 1.5f;
        if (accentHeight > 0.0f)
            area = area.getUnion ({ x0 + cellWidth + 34, y + 6, 2, (int) std::ceil (accentHeight) + 1 });
    }
    return area;
}

void StepGrid::paint (juce::Graphics& g)
{
    using namespace marrowfen::palette;

    const int width = getWidth();
    const int rowHeight = getHeight() / numRows;
    const auto page = currentPageLook();
    const int steps = page.steps;
    const int firstStep = page.firstStep;
    const int playingStep = processor->currentStep.load();
    const bool comparedPage = page == shownPage;

    g.setFont (labelFont);

    for (int row = 0; row < numRows; ++row)
    {
        const int y = row * rowHeight;
        const auto headColour = headColours[(size_t) row];

        g.setColour (headColour);
        g.drawText (rowLabel (row), juce::Rectangle<int> (0, y, labelWidth, rowHeight), juce::Justification::centred);

        for (int column = 0; column < steps; ++column)
        {
            const int step = firstStep + column;
            const int x0 = column * (width - labelWidth) / steps;
            const int cellWidth = (column + 1) * (width - labelWidth) / steps - x0;
            const auto look = lookOf (row, step, playingStep);
            const auto cell = (size_t) (row * steps + column);

            // Most repaints are of a cell or two: leave the others alone.
            if (! g.clipRegionIntersects (cellArea (row, column, steps, look)))
                continue;

            // Drawn from newer values than the last comparison saw: compare this cell afresh next time.
            if (comparedPage && look != shownCells[cell])
                staleCells[cell] = true;

            g.setColour (look.playing ? accentColour.withAlpha (0.35f) : panelColour);
            g.fillRoundedRectangle ((float) (x0 + 45), (float) (y + 3), (float) juce::jmax (cellWidth - 6, 0),
                                    (float) juce::jmax (rowHeight - 6, 0), 4.0f);

            if (! look.on)
                continue;

            const float probability = look.probability;
            const float accent = look.accent;

            g.setColour (headColour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.2f + 0.8f * probability)));
            g.fillRoundedRectangle ((float) (x0 + 49), (float) (y + 7), (float) juce::jmax (cellWidth - 14, 0),
                                    (float) juce::jmax (rowHeight - 14, 0), 3.0f);

            if (probability < 0.999f)
            {
                const float barWidth = (float) (cellWidth - 14) * probability;
                if (barWidth > 0.0f)
                {
                    g.setColour (inkColour.withAlpha (0.7f));
                    g.fillRect ((float) (x0 + 49), (float) (rowHeight > 6 ? y + rowHeight - 6 : y), barWidth, 1.0f);
                }
            }

            if (std::abs (accent - 1.0f) > 0.01f)
            {
                g.setColour (accent > 1.0f ? accentColour : inkColour.withAlpha (0.65f));
                g.fillRect ((float) (x0 + cellWidth + 34), (float) (y + 6), 2.0f,
                            (float) (rowHeight - 12) * accent / 1.5f);
            }
        }
    }
}

void StepGrid::repaintChangedCells()
{
    const auto page = currentPageLook();
    const int playingStep = processor->currentStep.load();
    const bool wholeGrid = ! (page == shownPage);

    if (wholeGrid)
        repaint();

    for (int row = 0; row < numRows; ++row)
    {
        for (int column = 0; column < page.steps; ++column)
        {
            const auto cell = (size_t) (row * page.steps + column);
            const auto look = lookOf (row, page.firstStep + column, playingStep);

            // Wider than the cell by the gap between cells: the renderer is exact only for shapes
            // that end before the right edge of what it repaints.
            if (! wholeGrid && (staleCells[cell] || look != shownCells[cell]))
                repaint (cellArea (row, column, page.steps, look).getUnion (cellArea (row, column, page.steps, shownCells[cell]))
                             .expanded (2, 0));

            shownCells[cell] = look;
            staleCells[cell] = false;
        }
    }

    shownPage = page;
}

juce::PopupMenu StepGrid::makeStepMenu (float probability, float accent)
{
    juce::PopupMenu probabilityMenu, accentMenu, menu;

    for (int k = 0; k < numProbabilityItems; ++k)
        probabilityMenu.addItem (firstProbabilityItem + k, juce::String (k * 25) + "%", true,
                                 std::abs (probability - (float) k * 0.25f) < 0.01f);

    for (int k = 0; k < numAccentItems; ++k)
        accentMenu.addItem (firstAccentItem + k, juce::String (k * 25) + "%", true,
                            std::abs (accent - (float) k * 0.25f) < 0.01f);

    menu.addSubMenu ("Probability", probabilityMenu);
    menu.addSubMenu ("Accent", accentMenu);
    menu.addItem (resetItem, "Reset to 100% / 100%");
    return menu;
}

void StepGrid::applyStepMenuResult (VanqMarrowfenProcessor& processor, int head, int step, int result)
{
    // Read again now: the menu may have stayed open while the step changed.
    float probability = processor.getParameterValue (processor.getProbabilityRaw (head, step));
    float accent = processor.getParameterValue (processor.getAccentRaw (head, step));

    if (result == resetItem)
    {
        probability = 1.0f;
        accent = 1.0f;
    }
    else if (result >= firstProbabilityItem && result < firstProbabilityItem + numProbabilityItems)
    {
        probability = (float) (result - firstProbabilityItem) * 0.25f;
    }
    else if (result >= firstAccentItem && result < firstAccentItem + numAccentItems)
    {
        accent = (float) (result - firstAccentItem) * 0.25f;
    }
    else
    {
        return;
    }

    processor.setStepProbabilityAccent (head, step, probability, accent);
}

void StepGrid::applyLabelMenuResult (VanqMarrowfenProcessor& processor, int head, int result)
{
    if (result == clearItem)
        processor.clearHeadSequence (head);
}

void StepGrid::mouseDown (const juce::MouseEvent& event)
{
    const int x = event.x, y = event.y;
    const int row = juce::jlimit (0, numRows - 1, y * numRows / juce::jmax (getHeight(), 1));
    const bool rightButton = event.mods.isRightButtonDown();
    juce::Component::SafePointer<StepGrid> grid (this);

    if (x < labelWidth)
    {
        if (! rightButton)
            return;

        juce::PopupMenu menu;
        menu.addItem (clearItem, "Clear H" + juce::String (row + 1));
        const int rowHeight = getHeight() / numRows;
        showMenu (std::move (menu), menuOptions ({ 0, row * rowHeight, labelWidth, rowHeight }), [grid, row] (int result)
        {
            if (grid != nullptr)
                applyLabelMenuResult (*grid->processor, row, result);
        });
        return;
    }

    const int steps = stepsPerPage();
    const int column = juce::jlimit (0, steps - 1, (x - labelWidth) * steps / juce::jmax (getWidth() - labelWidth, 1));
    const int step = displayedPage() * steps + column;

    if (! rightButton)
    {
        processor->toggleStep (row, step);
        return;
    }

    // The row and step are the ones under the mouse now, whatever the page shows when the choice is made.
    auto menu = makeStepMenu (processor->getParameterValue (processor->getProbabilityRaw (row, step)),
                                    processor->getParameterValue (processor->getAccentRaw (row, step)));
    showMenu (std::move (menu), menuOptions (cellSquare (row, column, steps)), [grid, row, step] (int result)
    {
        if (grid != nullptr)
            applyStepMenuResult (*grid->processor, row, step, result);
    });
}

// Targeted at the grid, the framework would place the menu under the grid's bottom-left corner, far
// from a cell in the middle: it opens at what was clicked instead.
juce::PopupMenu::Options StepGrid::menuOptions (juce::Rectangle<int> clickedArea)
{
    return juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (clickedArea));
}

void StepGrid::showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
{
    // A pop-up menu draws with the process-wide look unless it is given one: use the editor's.
    menu.setLookAndFeel (&getLookAndFeel());
    menuOpen = true;
    menu.showMenuAsync (options, [grid = juce::Component::SafePointer<StepGrid> (this), onResult = std::move (onResult)] (int result)
    {
        if (grid != nullptr)
            grid->menuOpen = false;
        onResult (result);
    });
}

void StepGrid::timerCallback()
{
    repaintChangedCells();
}
