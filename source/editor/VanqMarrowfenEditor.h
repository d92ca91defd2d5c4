#pragma once

#include "editor/EditorCard.h"
#include "editor/EditorSurface.h"
#include "editor/EditorTooltipWindow.h"
#include "editor/EmbeddedWindowPosition.h"
#include "editor/FieldLoopPositionSlider.h"
#include "editor/FieldPositionAttachment.h"
#include "editor/HeadControls.h"
#include "editor/LfoControls.h"
#include "editor/MarrowfenLook.h"
#include "editor/OwnXErrorGuard.h"
#include "views/HistoryView.h"
#include "views/StepGrid.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class VanqMarrowfenProcessor;

// The plug-in's window: three pages (PLAY, MODULATION, MIX / FX) on a vertically scrolled surface.
// The members are declared in the order they must be built; destruction runs the other way, so
// every attachment goes before its control and the look goes after every component.
class VanqMarrowfenEditor : public juce::AudioProcessorEditor,
                            public juce::Timer
{
public:
    using Surface = marrowfen::editor::Surface;
    using Card = marrowfen::editor::Card;
    using HeadControls = marrowfen::editor::HeadControls;
    using LfoControls = marrowfen::editor::LfoControls;
    using EditorTooltipWindow = marrowfen::editor::EditorTooltipWindow;

    explicit VanqMarrowfenEditor (VanqMarrowfenProcessor& processor);
    ~VanqMarrowfenEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Slider property set while a parameter-attached slider is being dragged.
    static constexpr const char* draggingProperty = "dragging";

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    //==============================================================================================
    // Construction (EditorConstruction.cpp, EditorHeadCards.cpp)
    void buildTopBar();
    void buildRecordRow();
    void buildPageTabs();
    void buildPairRow();
    void buildHeadCard (int head);
    void buildLfoPanel (int head, int lfo);
    void buildPatternRow();
    void buildMasterEffect();
    void buildScenes();
    void buildMonitorBuses();
    void buildMidiRow();
    void buildSceneStrip();
    void paintHeader (juce::Graphics& g);

    //==============================================================================================
    // Binders (EditorBinders.cpp)
    void styleLabel (juce::Label& label, const juce::String& text, juce::Component& parent, juce::Colour colour);
    void knob (juce::Slider& slider, const juce::String& paramId, juce::Component& parent, juce::Colour accent, bool attach);
    void horizontal (juce::Slider& slider, const juce::String& paramId, juce::Component& parent, int textBoxWidth);
    void bindCombo (juce::ComboBox& box, const juce::String& paramId, const juce::StringArray& items, juce::Component& parent);
    void addComboBox (juce::ComboBox& box, const juce::String& paramId, const juce::StringArray& items, juce::Component& parent);
    void bindToggle (juce::Button& button, const juce::String& paramId, juce::Component& parent);
    void bindHeadFX (int head, int fxType);
    void bindMasterFX (int fxType);
    void endDragsInProgress (juce::Component& parent);

    //==============================================================================================
    // Layout (EditorLayout.cpp)
    void layoutTopRows (juce::Rectangle<int>& area);
    void layoutSceneStrip();
    void layoutPairRow (juce::Rectangle<int>& area, bool withHeadsFold);
    void layoutPlayPage (juce::Rectangle<int>& area);
    void layoutModulationPage (juce::Rectangle<int>& area);
    void layoutMixPage (juce::Rectangle<int>& area, int fxType);
    void layoutHeadCard (int head, juce::Rectangle<int> area);
    void layoutLfoPanel (LfoControls& panel, juce::Rectangle<int> area);
    void hidePageControlsNotShown();
    int pageContentHeight() const;
    static void placeKnob (juce::Slider& knobSlider, juce::Label& caption, juce::Rectangle<int>& area);
    void showControl (juce::Component& component, juce::Rectangle<int> bounds); // bounds, visible, noted as shown
    void showKnob (juce::Slider& knobSlider, juce::Label& caption, juce::Rectangle<int>& area); // placeKnob, visible, noted
    static void setVisibleOrCollapse (juce::Component& component, bool visible);

    //==============================================================================================
    // Commands (EditorCommands.cpp)
    void freezeClicked();                  // HOLD: toggle the active field's freeze
    void recordTargetClicked (int field);  // A / B: set recordField in one gesture
    void captureClicked();                 // ARM / CANCEL
    void headsFoldClicked();               // HEADS
    void headSelectedInField (int head);   // a lane pressed in the field view
    void headPairClicked (int pair);       // H1 - H2, H3 - H4, H5 - H6
    void playModeChanged (int head);       // the user chose a mode in a card's play-mode box
    void detailsClicked (int head);        // DETAILS / LESS
    void sequenceFoldClicked();            // PATTERN
    void barPageClicked (int page);        // bar buttons 1 to 4
    void followClicked();                  // FOLLOW
    void copyClicked();
    void pasteClicked();
    void clearClicked();
    void undoClicked();
    void sceneClicked (int scene);         // S1 to S4
    void storeSceneClicked();
    void recallSceneClicked();
    void cancelSceneClicked();
    static juce::String speedText (double value);
    static juce::String tuneText (double value);
    static juce::String levelText (double value);
    juce::String modeAmountText (int head, double value) const;
    double modeAmountValue (int head, const juce::String& text) const;
    int headPlayMode (int head) const;
    // Undoes the last sequence edit (perform) or tells whether there is one: the one place that
    // knows who keeps the sequence's undo history.
    bool sequenceUndo (bool perform);

    //==============================================================================================
    // Refresh (EditorRefresh.cpp)
    void setEditorPage (int page);
    bool refreshHead (int head, double sixteenthSeconds); // true when the card's layout must be redone
    void refreshModulationDots (int head, int fxType, int sizeLock, double sixteenthSeconds);
    void refreshRecordRow();
    void refreshTransport (double sixteenthSeconds);
    void refreshSequence();
    void refreshMasterEffect();
    void refreshScenes();
    void refreshReadouts();
    float parameterValue (const juce::String& id) const; // as the processor sees it (scene snapshots included)
    int parameterInt (const juce::String& id) const;
    bool parameterOn (const juce::String& id) const;
    float summedModulation (int head, int destination) const; // both LFOs, clamped to -1..1

    //==============================================================================================
    VanqMarrowfenProcessor& processor;
    marrowfen::editor::OwnXErrorGuard xErrorGuard; // before any window of the editor's exists
    marrowfen::editor::EmbeddedWindowPosition windowPosition { *this }; // where its window's mouse events land
    MarrowfenLook look;
    Surface surface;
    juce::Viewport viewport;
    EditorTooltipWindow tooltips; // shows the controls' tips, inside the editor
    HistoryView historyView;
    StepGrid stepGrid;
    std::array<HeadControls, 6> headControls;
    std::array<std::array<LfoControls, 2>, 6> lfoControls; // head, then LFO 1 and LFO 2
    juce::Component headControlsPanel;
    juce::Component lfoPanel;
    juce::Component sceneStrip;
    juce::TextButton headControlsFold { "HEADS" };
    std::array<juce::TextButton, 3> headPairButtons;
    juce::Label pairLabel;
    int headPair = 0;              // the head pair shown, 0 to 2
    bool headsFoldedSeen = false;  // headControlsCollapsed as the last layout saw it
    std::array<juce::Slider, 4> topKnobs;
    std::array<juce::Label, 4> topKnobLabels;
    juce::Label versionLabel;
    juce::TextButton playButton { "PLAY" };
    juce::TextButton freezeButton { "HOLD" };
    juce::TextButton captureButton { "ARM" };
    juce::TextButton abBlendButton { "A+B" };
    juce::TextButton loopButton { "FIELD LOOP" };
    juce::TextButton lfoFold { "MODULATION" };
    juce::TextButton routingFold { "ROUTING" };
    std::array<juce::TextButton, 2> recordButtons;
    juce::ComboBox freezeQuantizeBox;
    juce::ComboBox captureLengthBox;
    juce::ComboBox loopBarsBox;
    FieldLoopPositionSlider loopSlider;
    juce::Slider abBlendSlider;
    juce::Label recordLabel, snapLabel, takeLabel, statusLabel, startLabel, playbackLabel;
    FieldPositionAttachment* loopPositionAttachment = nullptr; // owned by positionAttachments
    juce::TextButton sequenceFold { "PATTERN" }, followButton { "FOLLOW" }, copyButton { "COPY" },
        pasteButton { "PASTE" }, clearButton { "CLEAR" }, undoButton { "UNDO" };
    juce::ComboBox sequenceBarsBox, sequenceResolutionBox;
    std::array<juce::TextButton, 4> barButtons;
    juce::Label pageLabel;
    juce::ComboBox fxTypeBox, fxSourceBox, fxDelaySyncBox, fxDelayDivisionBox;
    juce::Slider fxAmountSlider;
    std::array<juce::Slider, 2> masterKnobs;
    std::array<juce::Label, 5> masterLabels;
    int boundMasterFx = -1; // master effect type the master knobs are bound to; -1 before the first
    std::array<std::unique_ptr<SliderAttachment>, 2> masterFxAttachments;
    std::array<juce::TextButton, 4> sceneButtons;
    juce::TextButton sceneStore { "STORE" }, sceneRecall { "RECALL" }, sceneCancel { "CANCEL" };
    juce::ComboBox sceneQuantizeBox;
    juce::Label scenesLabel, fxOutLabel;
    std::array<juce::Slider, 3> busKnobs;
    std::array<juce::Label, 3> busLabels;
    std::array<juce::TextButton, 3> muteButtons, soloButtons;
    juce::TextButton midiButton { "MIDI" }, velocityButton { "VELOCITY" };
    juce::ComboBox keyPitchBox;
    juce::Slider rootNoteSlider;
    juce::Label routingLabel, midiHintLabel;
    juce::TextButton playPage { "PLAY" };
    int editorPage = 0;           // 0 PLAY, 1 MODULATION, 2 MIX / FX
    bool routingExpanded = false; // editorPage == 2
    int clipHoldTicks = 0;        // ticks left of the OUT CLIP readout
    std::vector<juce::Component*> shownByLayout; // the controls the layout in progress has shown
    std::vector<std::unique_ptr<SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<ComboBoxAttachment>> comboAttachments;
    std::vector<std::unique_ptr<ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<FieldPositionAttachment>> positionAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VanqMarrowfenEditor)
};
