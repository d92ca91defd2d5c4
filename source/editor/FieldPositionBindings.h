#pragma once

#include "editor/FieldLoopPositionSlider.h"
#include "editor/FieldPositionAttachment.h"
#include "editor/HeadTimeSlider.h"

#include <memory>

class VanqMarrowfenProcessor;

// The mappings, snaps and texts of the controls that show field positions rather than their
// parameters' own units, and the attachments that bind them. Each function sets the control up
// completely (range, functions, attachment) and returns the attachment for the editor to own.
namespace marrowfen::fieldPosition
{
// The loop-start slider ("loopPosition"): its maxPosition and snapFunction, range, and attachment.
std::unique_ptr<FieldPositionAttachment> bindLoopSlider (FieldLoopPositionSlider& slider, VanqMarrowfenProcessor& processor);

// A head's POSITION knob (h<n>_time): range, snap, texts, attachment, and the drag start that
// selects the head. head is zero-based.
std::unique_ptr<FieldPositionAttachment> bindPositionKnob (HeadTimeSlider& slider, VanqMarrowfenProcessor& processor, int head);

// A head's SIZE / LOCK knob (h<n>_size): range, texts and attachment.
std::unique_ptr<FieldPositionAttachment> bindSizeKnob (HeadTimeSlider& slider, VanqMarrowfenProcessor& processor, int head);

// The SIZE / LOCK knob's upper limit: one 4/4 bar at the effective tempo, at most 12 s.
double sizeKnobMaximum (const VanqMarrowfenProcessor& processor);
} // namespace marrowfen::fieldPosition
