/*
 * Lays out the editor inside a scrolling surface. resized sizes the surface to the current page's
 * content height plus the rows shown on every page, then lays out those rows. It then lays out one
 * of three pages chosen by editorPage: 0 for PLAY, 1 for MODULATION, any other value for MIX / FX.
 * Page layouts place controls through showControl and showKnob, which record them in
 * shownByLayout. hidePageControlsNotShown then hides and collapses every listed page control that
 * was not recorded. Only the selected pair's heads, 2 * headPair and 2 * headPair + 1, get cards
 * or LFO panels. The heights summed in pageContentHeight must match what the page layouts remove
 * from the area, or the surface ends up too short or too tall.
 */
#include "editor/VanqMarrowfenEditor.h"

#include "params/ParameterIds.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <algorithm>

namespace
{
// Rows shown on every page, and the margin around the surface's content.
constexpr int margin = 12;
constexpr int topBarHeight = 64;
constexpr int recordRowHeight = 40;
constexpr int loopRowHeight = 40;
constexpr int tabRowHeight = 36;
// 64 + 40 + 40 + 36 + 2 * 12 = 204 pixels, taken above every page.
constexpr int fixedRowsHeight = topBarHeight + recordRowHeight + loopRowHeight + tabRowHeight + 2 * margin;

// PLAY page.
constexpr int fieldViewHeight = 134;
constexpr int pairRowHeight = 32;
constexpr int patternRowHeight = 32;
constexpr int stepGridHeight = 132;

// Head card rows; a card's height is the sum of these, its insets and its margin.
constexpr int cardMargin = 4;
constexpr int cardInsetX = 12;
constexpr int cardInsetY = 9;
constexpr int cardTitleHeight = 29;
constexpr int cardKnobRowHeight = 104;
constexpr int cardDetailsHeight = 78;
constexpr int cardGapHeight = 5;
constexpr int cardTextureHeight = 66;
constexpr int cardStutterHeight = 58;
// 2 * (4 + 9) + 29 + 104 + 5 + 66 + 58 = 288. The details row is not included; cardDetailsHeight
// is added only when a card's details are open.
constexpr int headCardHeight = 2 * (cardMargin + cardInsetY) + cardTitleHeight + cardKnobRowHeight + cardGapHeight
                               + cardTextureHeight + cardStutterHeight;
static_assert (headCardHeight == 288);

constexpr int captionHeight = 15;
constexpr int cardKnobHeight = 66;
constexpr int pitchSnapWidth = 108; // fixed, so the box may reach under the LEVEL column
constexpr int sideColumnWidth = 142; // texture and stutter rows' left column

// MODULATION page.
constexpr int lfoStripHeight = 264;
// One strip per head of the selected pair, so 2 * 264 = 528.
constexpr int lfoPanelsHeight = 2 * lfoStripHeight;

// MIX / FX page.
constexpr int routingSectionHeight = 196;
constexpr int masterSectionHeight = 200;
constexpr int busRowHeight = 126;
constexpr int masterKnobColumnWidth = 176;
} // namespace

// Empties the bounds as well as hiding, so a hidden control keeps no stale area.
void VanqMarrowfenEditor::setVisibleOrCollapse (juce::Component& component, bool visible)
{
    component.setVisible (visible);
    if (! visible)
        component.setBounds ({});
}

// The caption takes the top 15 pixels and the knob gets the rest. The area is then emptied, so the
// caller's rectangle has nothing left. A column 64 pixels tall gives a 15-pixel caption and a
// 49-pixel knob.
void VanqMarrowfenEditor::placeKnob (juce::Slider& knobSlider, juce::Label& caption, juce::Rectangle<int>& area)
{
    caption.setBounds (area.removeFromTop (captionHeight));
    knobSlider.setBounds (area);
    area.removeFromTop (area.getHeight());
}

// Recording the component here is what keeps hidePageControlsNotShown from hiding it in the same
// pass.
void VanqMarrowfenEditor::showControl (juce::Component& component, juce::Rectangle<int> bounds)
{
    component.setBounds (bounds);
    component.setVisible (true);
    shownByLayout.push_back (&component);
}

// Like placeKnob, but both parts are made visible and recorded as shown.
void VanqMarrowfenEditor::showKnob (juce::Slider& knobSlider, juce::Label& caption, juce::Rectangle<int>& area)
{
    knobSlider.setVisible (true);
    caption.setVisible (true);
    shownByLayout.push_back (&knobSlider);
    shownByLayout.push_back (&caption);
    placeKnob (knobSlider, caption, area);
}

// Sums the heights the selected page will remove from the area. PLAY with heads open, details open
// and the pattern shown: 288 + 78 + 134 + 32 + 32 + 132 = 696. MODULATION: 32 + 528 = 560. MIX /
// FX: 196 + 200 = 396.
int VanqMarrowfenEditor::pageContentHeight() const
{
    if (editorPage == 1)
        return pairRowHeight + lfoPanelsHeight;
    if (editorPage == 2)
        return routingSectionHeight + masterSectionHeight;

    int headsHeight = 0;
    if (! processor.headControlsCollapsed.load())
    {
        // If either head of the pair has details open, the whole panel grows by the details row,
        // so both cards keep the same height.
        const bool detailsShown = headControls[(size_t) (2 * headPair)].detailsOpen
                                  || headControls[(size_t) (2 * headPair + 1)].detailsOpen;
        headsHeight = headCardHeight + (detailsShown ? cardDetailsHeight : 0);
    }
    const int gridHeight = processor.sequenceCollapsed.load() ? 0 : stepGridHeight;
    return headsHeight + fieldViewHeight + pairRowHeight + patternRowHeight + gridHeight;
}

void VanqMarrowfenEditor::resized()
{
    // Read once so the HEADS button caption and layoutPlayPage agree for this whole pass.
    headsFoldedSeen = processor.headControlsCollapsed.load();

    viewport.setBounds (getLocalBounds());
    // The width leaves room for the scroll bar. The height is at least the editor's own. For
    // example, a 700-pixel editor on the fully open PLAY page gets 696 + 204 = 900, so it scrolls.
    surface.setSize (getWidth() - viewport.getScrollBarThickness(),
                     juce::jmax (getHeight(), pageContentHeight() + fixedRowsHeight));

    playPage.setButtonText ("PLAY");
    lfoFold.setButtonText ("MODULATION");
    routingFold.setButtonText ("MIX / FX");
    // dontSendNotification updates the tab and pair buttons' appearance without notifying their
    // listeners.
    playPage.setToggleState (editorPage == 0, juce::dontSendNotification);
    lfoFold.setToggleState (editorPage == 1, juce::dontSendNotification);
    routingFold.setToggleState (editorPage == 2, juce::dontSendNotification);
    headControlsFold.setButtonText (headsFoldedSeen ? "HEADS +" : "HEADS -");
    sequenceFold.setButtonText (processor.sequenceCollapsed.load() ? "PATTERN +" : "PATTERN -");
    for (int i = 0; i < (int) headPairButtons.size(); ++i)
        headPairButtons[(size_t) i].setToggleState (headPair == i, juce::dontSendNotification);

    // Each layout step below takes rows off the top of this one rectangle, so the call order fixes
    // the vertical order.
    auto area = surface.getLocalBounds().reduced (margin);
    layoutTopRows (area);

    // Hiding a control takes the keyboard focus from inside it, which closes an open value box, so
    // the page shows its own controls first and only the page controls it left out are hidden.
    shownByLayout.clear();
    // Any editorPage value other than 0 or 1 falls through to the MIX / FX page.
    if (editorPage == 0)
        layoutPlayPage (area);
    else if (editorPage == 1)
        layoutModulationPage (area);
    else
        layoutMixPage (area, parameterInt ("fxType"));
    // Runs after the page layout, once shownByLayout is complete for this pass.
    hidePageControlsNotShown();
}

void VanqMarrowfenEditor::layoutTopRows (juce::Rectangle<int>& area)
{
    constexpr int headerWidth = 290;
    auto topBar = area.removeFromTop (topBarHeight);
    // The leftmost 290 pixels are skipped, and the rest of the bar is filled from the right.
    topBar.removeFromLeft (headerWidth);
    freezeButton.setBounds (topBar.removeFromRight (96).reduced (3, 18));
    playButton.setBounds (topBar.removeFromRight (60).reduced (3, 18));
    // Iterates from the last knob while taking columns from the right, so topKnobs[0] ends up
    // leftmost. Each column is 68 pixels wide.
    for (int i = (int) topKnobs.size() - 1; i >= 0; --i)
    {
        auto column = topBar.removeFromRight (68);
        placeKnob (topKnobs[(size_t) i], topKnobLabels[(size_t) i], column);
    }
    // The version label gets whatever the header and right-hand controls leave.
    versionLabel.setBounds (topBar.reduced (12, 15));

    auto record = area.removeFromTop (recordRowHeight).reduced (4);
    recordLabel.setBounds (record.removeFromLeft (60));
    for (auto& button : recordButtons)
        button.setBounds (record.removeFromLeft (38).reduced (2, 1));
    snapLabel.setBounds (record.removeFromLeft (44));
    freezeQuantizeBox.setBounds (record.removeFromLeft (94).reduced (1, 2));
    takeLabel.setBounds (record.removeFromLeft (43));
    captureLengthBox.setBounds (record.removeFromLeft (111).reduced (2));
    captureButton.setBounds (record.removeFromLeft (73).reduced (3, 2));
    // The status label fills the rest of the record row.
    statusLabel.setBounds (record.reduced (12, 0));

    constexpr int playbackLabelHeight = 12;
    auto loop = area.removeFromTop (loopRowHeight).reduced (4);
    abBlendButton.setBounds (loop.removeFromLeft (64).reduced (2));
    auto blend = loop.removeFromLeft (205);
    playbackLabel.setBounds (blend.removeFromTop (playbackLabelHeight));
    abBlendSlider.setBounds (blend);
    loopButton.setBounds (loop.removeFromLeft (112).reduced (5, 2));
    loopBarsBox.setBounds (loop.removeFromLeft (96).reduced (2));
    startLabel.setBounds (loop.removeFromLeft (45));
    loopSlider.setBounds (loop.reduced (2));

    auto tabs = area.removeFromTop (tabRowHeight).reduced (4, 0);
    playPage.setBounds (tabs.removeFromLeft (76).reduced (2, 3));
    lfoFold.setBounds (tabs.removeFromLeft (118).reduced (2, 3));
    routingFold.setBounds (tabs.removeFromLeft (95).reduced (2, 3));
    sceneStrip.setBounds (tabs.reduced (0, 2));
    // Must follow sceneStrip.setBounds, because the strip's children are placed within its new
    // local bounds.
    layoutSceneStrip();
}

void VanqMarrowfenEditor::layoutSceneStrip()
{
    auto strip = sceneStrip.getLocalBounds().reduced (4, 2);
    scenesLabel.setBounds (strip.removeFromLeft (54));
    for (auto& button : sceneButtons)
        button.setBounds (strip.removeFromLeft (45).reduced (2, 1));
    sceneStore.setBounds (strip.removeFromLeft (57).reduced (2, 1));
    sceneRecall.setBounds (strip.removeFromLeft (64).reduced (2, 1));
    sceneQuantizeBox.setBounds (strip.removeFromLeft (82).reduced (2, 1));
    sceneCancel.setBounds (strip.removeFromLeft (62).reduced (2, 1));
    fxOutLabel.setBounds (strip.reduced (8, 0));
}

// Every control that belongs to one page only: those the layout in progress did not show.
void VanqMarrowfenEditor::hidePageControlsNotShown()
{
    // Linear search through shownByLayout. A control that belongs to a page but is missing from
    // the lists below is never hidden, and stays visible on other pages.
    const auto hideUnlessShown = [this] (juce::Component& component)
    {
        if (std::find (shownByLayout.begin(), shownByLayout.end(), &component) == shownByLayout.end())
            setVisibleOrCollapse (component, false);
    };

    // Top-row controls are absent from this list, so they are never hidden here.
    juce::Component* const pageControls[] = {
        &historyView, &stepGrid, &headControlsFold, &pairLabel, &headControlsPanel, &lfoPanel,
        &sequenceFold, &pageLabel, &sequenceBarsBox, &sequenceResolutionBox, &followButton,
        &copyButton, &pasteButton, &clearButton, &undoButton,
        &routingLabel, &midiButton, &velocityButton, &keyPitchBox, &rootNoteSlider, &midiHintLabel,
        &fxTypeBox, &fxSourceBox, &fxAmountSlider, &fxDelaySyncBox, &fxDelayDivisionBox,
    };
    for (auto* component : pageControls)
        hideUnlessShown (*component);

    for (auto& button : headPairButtons) hideUnlessShown (button);
    for (auto& button : barButtons) hideUnlessShown (button);
    for (auto& label : masterLabels) hideUnlessShown (label);
    for (auto& slider : masterKnobs) hideUnlessShown (slider);
    for (auto& slider : busKnobs) hideUnlessShown (slider);
    for (auto& label : busLabels) hideUnlessShown (label);
    for (auto& button : muteButtons) hideUnlessShown (button);
    for (auto& button : soloButtons) hideUnlessShown (button);
    // Hiding a whole card also hides its children, whatever their own visibility.
    for (auto& controls : headControls) hideUnlessShown (controls.card);
    for (auto& panels : lfoControls)
        for (auto& panel : panels)
            hideUnlessShown (panel.card);
}

// The HEADS fold button goes only in the PLAY page's pair row. Each pair button is 102 pixels
// wide, and the label takes the rest.
void VanqMarrowfenEditor::layoutPairRow (juce::Rectangle<int>& area, bool withHeadsFold)
{
    auto row = area.removeFromTop (pairRowHeight).reduced (4, 2);
    if (withHeadsFold)
        showControl (headControlsFold, row.removeFromLeft (100));
    for (auto& button : headPairButtons)
        showControl (button, row.removeFromLeft (102).reduced (3, 0));
    showControl (pairLabel, row.reduced (12, 0));
}

void VanqMarrowfenEditor::layoutPlayPage (juce::Rectangle<int>& area)
{
    showControl (historyView, area.removeFromTop (fieldViewHeight).reduced (3));
    layoutPairRow (area, true);

    // When heads are folded, no panel is shown, and pageContentHeight also counts 0 for it.
    if (! headsFoldedSeen)
    {
        const bool detailsShown = headControls[(size_t) (2 * headPair)].detailsOpen
                                  || headControls[(size_t) (2 * headPair + 1)].detailsOpen;
        showControl (headControlsPanel, area.removeFromTop (headCardHeight + (detailsShown ? cardDetailsHeight : 0)));
        // The left card gets half the width and the right card takes the remainder, so an odd
        // width gives its extra pixel to the right card.
        auto cards = headControlsPanel.getLocalBounds();
        layoutHeadCard (2 * headPair, cards.removeFromLeft (cards.getWidth() / 2));
        layoutHeadCard (2 * headPair + 1, cards);
    }

    // The pattern row is laid out even when the sequence is collapsed, so the PATTERN button stays
    // reachable to expand it.
    auto row = area.removeFromTop (patternRowHeight).reduced (4, 2);
    showControl (sequenceFold, row.removeFromLeft (105));
    showControl (pageLabel, row.removeFromLeft (96));
    showControl (sequenceBarsBox, row.removeFromLeft (96).reduced (2, 0));
    showControl (sequenceResolutionBox, row.removeFromLeft (76).reduced (2, 0));
    for (auto& button : barButtons)
        showControl (button, row.removeFromLeft (30).reduced (2, 0));
    showControl (followButton, row.removeFromLeft (73).reduced (2, 0));
    showControl (copyButton, row.removeFromLeft (57).reduced (2, 0));
    showControl (pasteButton, row.removeFromLeft (60).reduced (2, 0));
    showControl (clearButton, row.removeFromLeft (61).reduced (2, 0));
    showControl (undoButton, row.removeFromLeft (61).reduced (2, 0));

    // The step grid is shown only when the sequence is not collapsed; otherwise
    // hidePageControlsNotShown hides it.
    if (! processor.sequenceCollapsed.load())
        showControl (stepGrid, area.removeFromTop (stepGridHeight).reduced (2));
}

// Each head of the pair gets one 264-pixel strip, with LFO 1 on the left half and LFO 2 on the
// right.
void VanqMarrowfenEditor::layoutModulationPage (juce::Rectangle<int>& area)
{
    layoutPairRow (area, false);
    showControl (lfoPanel, area.removeFromTop (lfoPanelsHeight));

    auto panels = lfoPanel.getLocalBounds();
    for (int head = 2 * headPair; head <= 2 * headPair + 1; ++head)
    {
        auto strip = panels.removeFromTop (lfoStripHeight);
        layoutLfoPanel (lfoControls[(size_t) head][0], strip.removeFromLeft (strip.getWidth() / 2));
        layoutLfoPanel (lfoControls[(size_t) head][1], strip);
    }
}

void VanqMarrowfenEditor::layoutMixPage (juce::Rectangle<int>& area, int fxType)
{
    constexpr int routingLabelHeight = 20;
    constexpr int busCaptionHeight = 18;
    constexpr int columnCaptionHeight = 18;

    auto routing = area.removeFromTop (routingSectionHeight).reduced (4, 6);
    showControl (routingLabel, routing.removeFromTop (routingLabelHeight));

    auto buses = routing.removeFromTop (busRowHeight);
    const int stripWidth = buses.getWidth() / 3;
    for (size_t i = 0; i < busKnobs.size(); ++i)
    {
        // Every bus but the last gets a third of the row, and the last takes what remains.
        auto strip = (i + 1 < busKnobs.size() ? buses.removeFromLeft (stripWidth) : buses).reduced (8, 2);
        showControl (busLabels[i], strip.removeFromTop (busCaptionHeight));
        showControl (busKnobs[i], strip.removeFromLeft (108));
        showControl (muteButtons[i], strip.removeFromLeft (61).reduced (2, 32));
        showControl (soloButtons[i], strip.removeFromLeft (61).reduced (2, 32));
    }

    showControl (midiButton, routing.removeFromLeft (64).reduced (2, 5));
    showControl (velocityButton, routing.removeFromLeft (95).reduced (2, 5));
    showControl (keyPitchBox, routing.removeFromLeft (131).reduced (2, 5));
    showControl (rootNoteSlider, routing.removeFromLeft (98).reduced (2, 5));
    showControl (midiHintLabel, routing.reduced (8, 3));

    auto master = area.removeFromTop (masterSectionHeight).reduced (4, 8);
    // Columns are taken from the right starting at index 1, so masterKnobs[0] sits left of
    // masterKnobs[1]. The columns are removed even when fxType is 0, so the type, source and mix
    // columns keep their positions while the knobs stay hidden. masterLabels 3 and 4 caption these
    // knobs.
    for (int i = 1; i >= 0; --i)
    {
        auto column = master.removeFromRight (masterKnobColumnWidth);
        if (fxType > 0)
            showKnob (masterKnobs[(size_t) i], masterLabels[(size_t) (3 + i)], column);
    }

    auto typeColumn = master.removeFromLeft (164);
    showControl (masterLabels[0], typeColumn.removeFromTop (columnCaptionHeight));
    showControl (fxTypeBox, typeColumn.removeFromTop (32).reduced (2));

    auto sourceColumn = master.removeFromLeft (144);
    showControl (masterLabels[1], sourceColumn.removeFromTop (columnCaptionHeight));
    showControl (fxSourceBox, sourceColumn.removeFromTop (32).reduced (2));

    // The fxType value for which the delay sync and division boxes are shown.
    constexpr int delayFxType = 3;
    auto mixColumn = master.removeFromLeft (208);
    showControl (masterLabels[2], mixColumn.removeFromTop (columnCaptionHeight));
    showControl (fxAmountSlider, mixColumn.removeFromTop (34).reduced (3, 0));
    if (fxType == delayFxType)
    {
        auto delayRow = mixColumn.removeFromTop (34);
        showControl (fxDelaySyncBox, delayRow.removeFromLeft (86).reduced (2));
        showControl (fxDelayDivisionBox, delayRow.reduced (2));
    }
}

// Lays out one card in the given half of the head panel. Controls that are always present in a
// card get setBounds only, and are visible whenever the card is. Optional ones go through
// showControl, showKnob or setVisibleOrCollapse.
void VanqMarrowfenEditor::layoutHeadCard (int head, juce::Rectangle<int> area)
{
    auto& controls = headControls[(size_t) head];
    showControl (controls.card, area.reduced (cardMargin));

    auto inner = controls.card.getLocalBounds().reduced (cardInsetX, cardInsetY);
    const int innerWidth = inner.getWidth();

    auto title = inner.removeFromTop (cardTitleHeight);
    controls.title.setBounds (title.removeFromLeft (155));
    controls.detailsButton.setBounds (title.removeFromRight (68).reduced (2));
    controls.reverseButton.setBounds (title.removeFromRight (48).reduced (2));
    controls.playModeBox.setBounds (title.reduced (4, 2));

    auto knobRow = inner.removeFromTop (cardKnobRowHeight);
    // Each column is a fifth of the inner width, and the last knob's column takes any remainder.
    const int columnWidth = innerWidth / 5;
    for (size_t i = 0; i < controls.knobs.size(); ++i)
    {
        auto column = i + 1 < controls.knobs.size() ? knobRow.removeFromLeft (columnWidth) : knobRow;
        const int columnX = column.getX();
        const int fullWidth = column.getWidth();
        controls.knobLabels[i].setBounds (column.removeFromTop (captionHeight));
        controls.knobs[i].setBounds (column.removeFromTop (cardKnobHeight));

        // The boxes take what the row leaves below their knob.
        if (i == 1)
            controls.sizeLockBox.setBounds (columnX + 3, column.getY(), juce::jmax (0, fullWidth - 6), column.getHeight());
        else if (i == 3)
            controls.pitchSnapBox.setBounds (columnX + 3, column.getY(), pitchSnapWidth, column.getHeight());
    }

    // Used only to hide the details row when it is closed.
    juce::Component* const detailControls[] = { &controls.detailKnobs[0], &controls.detailKnobs[1], &controls.detailKnobs[2],
                                                &controls.detailLabels[0], &controls.detailLabels[1], &controls.detailLabels[2],
                                                &controls.chokeGroupBox };
    if (controls.detailsOpen)
    {
        constexpr int chokeWidth = 116;
        constexpr int chokeHeight = 27;
        auto details = inner.removeFromTop (cardDetailsHeight);
        // The choke box takes the top 27 pixels of a 116-pixel right column. The three detail
        // knobs share the rest in thirds.
        showControl (controls.chokeGroupBox, details.removeFromRight (chokeWidth).removeFromTop (chokeHeight).reduced (2, 1));
        const int detailWidth = details.getWidth() / 3;
        for (size_t i = 0; i < controls.detailKnobs.size(); ++i)
        {
            auto column = i + 1 < controls.detailKnobs.size() ? details.removeFromLeft (detailWidth) : details;
            showKnob (controls.detailKnobs[i], controls.detailLabels[i], column);
        }
    }
    else
    {
        for (auto* component : detailControls)
            setVisibleOrCollapse (*component, false);
    }

    // The gap is removed whether or not details are open, matching cardGapHeight in
    // headCardHeight.
    inner.removeFromTop (cardGapHeight);

    auto texture = inner.removeFromTop (cardTextureHeight);
    auto textureLeft = texture.removeFromLeft (sideColumnWidth);
    controls.textureTitle.setBounds (textureLeft.removeFromTop (captionHeight));
    controls.filterTypeBox.setBounds (textureLeft.removeFromTop (27).reduced (0, 2));

    // A filterType above 0 shows the two texture knobs. A value of 0 shows the "Untreated
    // fragment" label in their place.
    if (parameterInt (marrowfen::params::headParamId (head, "filterType")) > 0)
    {
        setVisibleOrCollapse (controls.untreatedLabel, false);
        auto first = texture.removeFromLeft (texture.getWidth() / 2).reduced (4, 0);
        auto second = texture.reduced (4, 0);
        for (size_t i = 0; i < controls.textureKnobs.size(); ++i)
        {
            // Knob 0 takes the left half and the other knob takes the rest.
            showKnob (controls.textureKnobs[i], controls.textureLabels[i], i == 0 ? first : second);
        }
    }
    else
    {
        for (size_t i = 0; i < controls.textureKnobs.size(); ++i)
        {
            setVisibleOrCollapse (controls.textureKnobs[i], false);
            setVisibleOrCollapse (controls.textureLabels[i], false);
        }
        showControl (controls.untreatedLabel, texture);
    }

    constexpr int stutterLineHeight = 30;
    constexpr int stutterGap = 4;
    constexpr int decayLabelWidth = 48;
    auto stutter = inner.removeFromTop (cardStutterHeight);
    auto modeLine = stutter.removeFromTop (stutterLineHeight);
    controls.rhythmModeBox.setBounds (modeLine.removeFromLeft (sideColumnWidth).reduced (0, 2));

    // With stutter off, only the mode box remains in the row.
    if (parameterOn (marrowfen::params::headParamId (head, "rhythmMode")))
    {
        showControl (controls.rhythmDivisionBox, modeLine.removeFromLeft (76).reduced (3, 2));
        showControl (controls.stutterRepeatsBox, modeLine.removeFromLeft (100).reduced (3, 2));
        showControl (controls.rhythmPhaseBox, modeLine.reduced (3, 2));
        // Skipping the side column lines the decay label and slider up under the boxes to the
        // right of the mode box.
        stutter.removeFromTop (stutterGap);
        stutter.removeFromLeft (sideColumnWidth);
        showControl (controls.decayLabel, stutter.removeFromLeft (decayLabelWidth));
        showControl (controls.stutterDecaySlider, stutter);
    }
    else
    {
        for (auto* component : std::initializer_list<juce::Component*> { &controls.rhythmDivisionBox, &controls.stutterRepeatsBox,
                                                                          &controls.rhythmPhaseBox, &controls.decayLabel,
                                                                          &controls.stutterDecaySlider })
            setVisibleOrCollapse (*component, false);
    }
}

// Worked through for the strip height used by layoutModulationPage: 264 becomes a 256-pixel card
// and a 244-pixel inner area. The title and four box rows take 15 + 25 + 23 + 23 + 23 = 109
// pixels. Each knob column then has 135 pixels: a 15-pixel caption and a 120-pixel knob.
void VanqMarrowfenEditor::layoutLfoPanel (LfoControls& panel, juce::Rectangle<int> area)
{
    showControl (panel.card, area.reduced (cardMargin));
    auto inner = panel.card.getLocalBounds().reduced (9, 6);

    panel.title.setBounds (inner.removeFromTop (captionHeight));
    panel.destinationBox.setBounds (inner.removeFromTop (25).reduced (0, 1));
    panel.shapeBox.setBounds (inner.removeFromTop (23).reduced (0, 1));
    auto timingRow = inner.removeFromTop (23).reduced (0, 1);
    panel.timingBox.setBounds (timingRow.removeFromLeft (68));
    panel.divisionBox.setBounds (timingRow.reduced (3, 0));
    panel.retriggerBox.setBounds (inner.removeFromTop (23).reduced (0, 1));

    auto speed = inner.removeFromLeft (inner.getWidth() / 2);
    placeKnob (panel.rateKnob, panel.speedLabel, speed);
    placeKnob (panel.depthKnob, panel.depthLabel, inner);
}
