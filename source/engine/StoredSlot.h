#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// One stored field recording carried by the saved state: two channels at the field's length.
struct StoredSlot
{
    juce::AudioBuffer<float> buffer;
    bool valid = false;
};
