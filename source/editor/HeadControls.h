#pragma once

#include "editor/ChoiceBoxAttachment.h"
#include "editor/EditorCard.h"
#include "editor/HeadTimeSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class FieldPositionAttachment;

namespace marrowfen::editor
{
// One head's card on the PLAY page: every control is a child of `card`. The editor builds, binds
// and lays it out; the order of the members is the order of destruction in reverse, so the
// texture attachments go before the texture knobs.
struct HeadControls
{
    Card card;
    juce::Label title;
    juce::TextButton detailsButton { "DETAILS" };
    juce::TextButton reverseButton { "REV" };
    juce::ComboBox playModeBox, sizeLockBox, pitchSnapBox, chokeGroupBox, filterTypeBox, rhythmModeBox,
        rhythmDivisionBox, stutterRepeatsBox, rhythmPhaseBox;
    std::array<HeadTimeSlider, 5> knobs;   // POSITION, SIZE / LOCK, SPEED, TUNE, LEVEL
    std::array<juce::Label, 5> knobLabels;
    std::array<juce::Slider, 3> detailKnobs; // FINE, SLIP, AMOUNT
    std::array<juce::Label, 3> detailLabels;
    std::array<juce::Slider, 2> textureKnobs;
    std::array<juce::Label, 2> textureLabels;
    juce::Label textureTitle, untreatedLabel, decayLabel;
    juce::Slider stutterDecaySlider;
    FieldPositionAttachment* timeAttachment = nullptr; // owned by the editor's positionAttachments
    FieldPositionAttachment* sizeAttachment = nullptr; // likewise
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 2> fxAttachments;
    std::unique_ptr<ChoiceBoxAttachment> playModeAttachment; // a user's choice of mode also selects the head
    int boundFx = -1;      // texture type the texture knobs are bound to; -1 before the first binding
    int rhythmShown = -1;  // stutter switch as last laid out; -1 before the first layout
    bool detailsOpen = false;
};
} // namespace marrowfen::editor
