#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The compressed audio of a saved state: two channels of little-endian floats, channel 0 then
// channel 1, in one zlib stream (deflate level 6).
namespace marrowfen::state
{
// Deflate can shrink data by at most about 1032:1, so a claim of more samples than the compressed
// bytes could hold is refused before anything is allocated.
constexpr double maxDeflateRatio = 1032.0;
constexpr int maxStoredSamples = 9216000; // 48 s at 192 kHz

bool compressedSizeCanHold (int numSamples, int compressedBytes) noexcept;

// Writes the int32 byte count and the zlib stream of the buffer's first two channels.
void writeCompressedAudio (juce::OutputStream& out, const juce::AudioBuffer<float>& audio);

// Inflates exactly two channels of numSamples into `audio` (resized when its shape differs).
// Fails when the stream holds less.
bool readCompressedAudio (const char* compressed, int compressedBytes, int numSamples, juce::AudioBuffer<float>& audio);
} // namespace marrowfen::state
