/*
 * Defines the item texts of the editor's texture-type and LFO boxes. The order of each list must
 * follow the bound parameter's choices, because entry i is the text shown for choice i.
 */
#include "editor/CaptionLists.h"

namespace marrowfen::captions
{
const juce::StringArray headFxNames { "OFF", "LOW-PASS", "HIGH-PASS", "BAND-PASS", "SATURATION", "BITCRUSH" };

// Whole-bar spans come first, then straight notes, then dotted (D) and triplet (T) values. Moving
// an entry would put a different text on the same stored choice.
const juce::StringArray lfoDivisionNames { "8 BARS", "4 BARS", "2 BARS", "1/1", "1/2", "1/4",
                                           "1/8", "1/16", "1/32", "1/64", "1/1 D", "1/2 D",
                                           "1/4 D", "1/8 D", "1/1 T", "1/2 T", "1/4 T", "1/8 T" };

const juce::StringArray lfoDestinationNames { "OFF", "POSITION", "RATE", "LEVEL", "SLIP", "SIZE / LOCK",
                                              "PITCH", "CUTOFF", "FINE", "PLAYBACK AMOUNT", "RESONANCE",
                                              "SAT DRIVE", "SAT TONE", "CRUSH BITS", "CRUSH DOWNSAMPLE",
                                              "STUTTER DIVISION", "STUTTER REPEATS", "STUTTER DECAY" };
} // namespace marrowfen::captions
