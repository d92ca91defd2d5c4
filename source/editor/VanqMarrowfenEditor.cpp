#include "editor/VanqMarrowfenEditor.h"

#include "editor/Palette.h"
#include "processor/VanqMarrowfenProcessor.h"

namespace
{
constexpr int defaultWidth = 1120;
constexpr int defaultHeight = 900;
constexpr int minimumWidth = 1120;
constexpr int minimumHeight = 780;
constexpr int maximumWidth = 1600;
constexpr int maximumHeight = 1200;
constexpr int refreshRateHz = 20;
} // namespace

VanqMarrowfenEditor::VanqMarrowfenEditor (VanqMarrowfenProcessor& owner)
    : AudioProcessorEditor (owner),
      processor (owner),
      tooltips (*this),
      historyView (owner),
      stepGrid (owner)
{
    // Before any child is added, so every descendant draws with it.
    setLookAndFeel (&look);

    surface.painter = [this] (juce::Graphics& g) { paintHeader (g); };
    // The header painter fills every pixel, so nothing beneath the surface need be painted.
    surface.setOpaque (true);

    viewport.setViewedComponent (&surface, false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);
    // Inside the editor rather than on the desktop, as a plug-in's tips should be, so they scale with it.
    addChildComponent (tooltips);

    surface.addAndMakeVisible (historyView);
    surface.addAndMakeVisible (stepGrid);
    historyView.setComponentID ("fieldView");
    stepGrid.setComponentID ("sequenceGrid");

    buildTopBar();
    buildRecordRow();
    buildPageTabs();

    surface.addAndMakeVisible (lfoPanel);
    surface.addAndMakeVisible (headControlsPanel);
    lfoPanel.setComponentID ("lfoPanel");
    headControlsPanel.setComponentID ("headControlsPanel");

    buildPairRow();
    for (int head = 0; head < (int) headControls.size(); ++head)
        buildHeadCard (head);

    buildPatternRow();
    buildMasterEffect();
    buildScenes();
    buildMonitorBuses();
    buildMidiRow();
    buildSceneStrip();

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (defaultWidth, defaultHeight);
    startTimerHz (refreshRateHz);

    // Binds the master and texture knobs, whose bound types start at -1.
    timerCallback();
}

VanqMarrowfenEditor::~VanqMarrowfenEditor()
{
    stopTimer();
    endDragsInProgress (surface);
    setLookAndFeel (nullptr);
}

void VanqMarrowfenEditor::paint (juce::Graphics& g)
{
    g.fillAll (marrowfen::palette::backgroundColour);
}
