#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace marrowfen::params
{
// The 2,600 parameters in their fixed order: 36 global, 8 monitor-bus, then per head its
// 42 settings followed by 128 steps (switch, probability, accent). Ranges, defaults and
// names are part of the saved-state format and never change.
juce::AudioProcessorValueTreeState::ParameterLayout layout();

// The default of each head's "time" (Position) parameter, heads 1 to 6.
inline constexpr float headTimeDefaults[6] { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 5.98f };
} // namespace marrowfen::params
