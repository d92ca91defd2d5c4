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

// A slider makes its text box when its style or colours are set, which the binders do before the
// slider joins the editor, so the boxes come from the framework's default look. Made again, they
// come from the editor's look, with the same settings, as boxes that keep a typed value while a host
// moves the keyboard focus.
void remakeSliderTextBoxes (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            slider->lookAndFeelChanged();
        else
            remakeSliderTextBoxes (*child);
    }
}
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
    remakeSliderTextBoxes (surface);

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
