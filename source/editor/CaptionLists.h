#pragma once

#include <juce_core/juce_core.h>

// The items of the editor's texture-type and LFO boxes: entry i stands for choice i of the bound
// parameter (the box's item ID is i + 1).
namespace marrowfen::captions
{
extern const juce::StringArray headFxNames;         // 6 entries
extern const juce::StringArray lfoDivisionNames;    // 18 entries
extern const juce::StringArray lfoDestinationNames; // 18 entries
} // namespace marrowfen::captions
