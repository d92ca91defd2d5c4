/*
 * Stores a stereo sample buffer as a length-prefixed zlib stream and reads it back. Writing
 * compresses channel by channel through a 4096-sample staging array, and only then writes the byte
 * count and the data. Reading first checks the claimed sample count against the compressed size,
 * then inflates each channel straight into the buffer and replaces non-finite samples with
 * silence.
 */
#include "processor/FieldAudioCodec.h"

#include <cmath>
#include <cstring>

namespace marrowfen::state
{
bool compressedSizeCanHold (int numSamples, int compressedBytes) noexcept
{
    // Example: 48000 samples are 384000 raw bytes and need at least 373 compressed bytes, because
    // 372 · 1032 + 64 falls 32 short. The product is formed in double, so large counts cannot
    // overflow an int.
    return compressedBytes >= 1 && (double) numSamples * 2.0 * sizeof (float) <= compressedBytes * maxDeflateRatio + 64.0;
}

void writeCompressedAudio (juce::OutputStream& out, const juce::AudioBuffer<float>& audio)
{
    juce::MemoryOutputStream compressed;
    {
        // Window bits 0 selects the zlib format.
        juce::GZIPCompressorOutputStream zip (compressed, 6, 0);
        const int numSamples = audio.getNumSamples();
        juce::uint32 chunk[4096];

        for (int channel = 0; channel < 2; ++channel)
        {
            // A one-channel buffer is written as both channels.
            const float* samples = audio.getReadPointer (std::min (channel, audio.getNumChannels() - 1));

            for (int start = 0; start < numSamples; start += 4096)
            {
                const int count = std::min (4096, numSamples - start);
                for (int i = 0; i < count; ++i)
                {
                    // The bits pass through memcpy into a uint32, so the byte swap works on the
                    // float's representation unchanged.
                    std::memcpy (chunk + i, samples + start + i, sizeof (juce::uint32));
                    chunk[i] = juce::ByteOrder::swapIfBigEndian (chunk[i]);
                }
                zip.write (chunk, (size_t) count * sizeof (juce::uint32));
            }
        }
    }

    // The compressor's scope has closed by this point, so its destructor has flushed every byte
    // before the size is read.
    out.writeInt ((int) compressed.getDataSize());
    out.write (compressed.getData(), compressed.getDataSize());
}

bool readCompressedAudio (const char* compressed, int compressedBytes, int numSamples, juce::AudioBuffer<float>& audio)
{
    if (numSamples < 1 || ! compressedSizeCanHold (numSamples, compressedBytes))
        return false;

    if (audio.getNumChannels() != 2 || audio.getNumSamples() != numSamples)
        audio.setSize (2, numSamples);

    juce::MemoryInputStream source (compressed, (size_t) compressedBytes, false);
    juce::GZIPDecompressorInputStream zip (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

    const int bytesPerChannel = numSamples * (int) sizeof (float);
    bool complete = true;

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* samples = audio.getWritePointer (channel);
        // A single short read leaves complete false, yet both channels are still read and cleaned.
        complete = zip.read (samples, bytesPerChannel) == bytesPerChannel && complete;

        // The stream holds little-endian floats; swap on a big-endian machine. A damaged state may
        // hold samples that are not finite numbers: they load as silence, or they would play and be
        // fed back for good.
        for (int i = 0; i < numSamples; ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (samples + i, &bits, sizeof (bits));

            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
        }
    }

    return complete;
}
} // namespace marrowfen::state
