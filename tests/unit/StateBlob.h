#pragma once

// A reader and writer of the saved-state layout, written for the tests from the documented byte
// layout alone: magic "KVOR", version, XML text, six slot records, active field and two field
// records, all little-endian, audio as one zlib stream per record. Tests compare the audio after
// inflating it, never the compressed bytes.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace stateblob
{
// Two inflated channels.
struct Audio
{
    std::vector<float> left, right;

    int size() const { return (int) left.size(); }
    const std::vector<float>& channel (int c) const { return c == 0 ? left : right; }
};

struct Slot
{
    bool present = false;
    int numSamples = 0;
    std::string compressed;
    std::optional<Audio> audio; // empty when the stream held less than numSamples per channel
};

struct Field
{
    bool present = false;
    int numSamples = 0;
    double lengthSeconds = 0.0;
    int writePosition = 0;
    double fieldOrigin = 0.0, songPosition = 0.0, samplesPerBeat = 0.0;
    bool gridValid = false;
    std::string compressed;
    std::optional<Audio> audio;
};

struct Blob
{
    int version = 0;
    std::string xml;
    std::array<Slot, 6> slots;
    bool hasFieldSection = false;
    int activeField = -1;
    std::array<Field, 2> fields;
    size_t bytesRead = 0; // where the layout ended (a host may append its own data after it)

    // The XML text as a tree; invalid when it does not parse.
    juce::ValueTree tree() const
    {
        if (auto element = juce::parseXML (juce::String::fromUTF8 (xml.data(), (int) xml.size())))
            return juce::ValueTree::fromXml (*element);
        return {};
    }
};

//==============================================================================
inline std::uint32_t readLittleEndian32 (const unsigned char* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

inline float floatFromLittleEndian (const unsigned char* p)
{
    const auto bits = readLittleEndian32 (p);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Inflates a zlib stream holding numSamples floats of channel 0, then numSamples of channel 1.
inline std::optional<Audio> inflate (const std::string& compressed, int numSamples)
{
    juce::GZIPDecompressorInputStream zip (new juce::MemoryInputStream (compressed.data(), compressed.size(), false), true,
                                           juce::GZIPDecompressorInputStream::zlibFormat);
    Audio audio;
    std::vector<unsigned char> bytes ((size_t) numSamples * 4);

    for (auto* channel : { &audio.left, &audio.right })
    {
        if (zip.read (bytes.data(), (int) bytes.size()) != (int) bytes.size())
            return std::nullopt;
        channel->resize ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            (*channel)[(size_t) i] = floatFromLittleEndian (bytes.data() + 4 * i);
    }

    return audio;
}

// Sequential little-endian reads; `ok` turns false once a read runs past the end.
class Cursor
{
public:
    Cursor (const void* data, size_t size) : bytes (static_cast<const unsigned char*> (data)), end (size) {}

    bool ok = true;
    size_t position = 0;

    const unsigned char* take (size_t count)
    {
        if (! ok || end - position < count)
        {
            ok = false;
            return nullptr;
        }
        const auto* p = bytes + position;
        position += count;
        return p;
    }

    int int32()
    {
        const auto* p = take (4);
        return p != nullptr ? (int) readLittleEndian32 (p) : 0;
    }

    double float64()
    {
        const auto* p = take (8);
        if (p == nullptr)
            return 0.0;
        const std::uint64_t bits = (std::uint64_t) readLittleEndian32 (p) | ((std::uint64_t) readLittleEndian32 (p + 4) << 32);
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    bool boolean()
    {
        const auto* p = take (1);
        return p != nullptr && *p != 0;
    }

    std::string text (size_t count)
    {
        const auto* p = take (count);
        return p != nullptr ? std::string (reinterpret_cast<const char*> (p), count) : std::string();
    }

private:
    const unsigned char* bytes;
    size_t end;
};

// Parses a blob in the documented layout; nullopt when it is not a complete one.
inline std::optional<Blob> parse (const void* data, size_t size)
{
    Cursor in (data, size);
    Blob blob;

    if (in.text (4) != "KVOR")
        return std::nullopt;

    blob.version = in.int32();
    const int xmlBytes = in.int32();
    if (! in.ok || xmlBytes < 0)
        return std::nullopt;
    blob.xml = in.text ((size_t) xmlBytes);

    for (auto& slot : blob.slots)
    {
        slot.present = in.boolean();
        if (! slot.present)
            continue;
        slot.numSamples = in.int32();
        const int compressedBytes = in.int32();
        if (! in.ok || compressedBytes < 0)
            return std::nullopt;
        slot.compressed = in.text ((size_t) compressedBytes);
        slot.audio = inflate (slot.compressed, slot.numSamples);
    }

    if (blob.version >= 2)
    {
        blob.hasFieldSection = true;
        blob.activeField = in.int32();

        for (auto& field : blob.fields)
        {
            field.present = in.boolean();
            if (! field.present)
                continue;
            field.numSamples = in.int32();
            field.lengthSeconds = in.float64();
            field.writePosition = in.int32();
            field.fieldOrigin = in.float64();
            field.songPosition = in.float64();
            field.samplesPerBeat = in.float64();
            field.gridValid = in.boolean();
            const int compressedBytes = in.int32();
            if (! in.ok || compressedBytes < 0)
                return std::nullopt;
            field.compressed = in.text ((size_t) compressedBytes);
            field.audio = inflate (field.compressed, field.numSamples);
        }
    }

    if (! in.ok)
        return std::nullopt;

    blob.bytesRead = in.position;
    return blob;
}

inline std::optional<Blob> parse (const juce::MemoryBlock& block) { return parse (block.getData(), block.getSize()); }

//==============================================================================
// Deflates floats of channel 0 then channel 1 into one zlib stream at level 6.
inline std::string deflate (const Audio& audio)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zip (compressed, 6, 0);
        for (int c = 0; c < 2; ++c)
        {
            for (float sample : audio.channel (c))
            {
                std::uint32_t bits;
                std::memcpy (&bits, &sample, sizeof (bits));
                const unsigned char bytes[4] { (unsigned char) bits, (unsigned char) (bits >> 8),
                                               (unsigned char) (bits >> 16), (unsigned char) (bits >> 24) };
                zip.write (bytes, 4);
            }
        }
    }
    return std::string (static_cast<const char*> (compressed.getData()), compressed.getDataSize());
}

// Builds blobs byte by byte, for states no writer would produce as well as valid ones.
class Writer
{
public:
    Writer& raw (const void* data, size_t size)
    {
        out.write (data, size);
        return *this;
    }

    Writer& int32 (int value)
    {
        const auto bits = (std::uint32_t) value;
        const unsigned char bytes[4] { (unsigned char) bits, (unsigned char) (bits >> 8), (unsigned char) (bits >> 16),
                                       (unsigned char) (bits >> 24) };
        return raw (bytes, 4);
    }

    Writer& float64 (double value)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        int32 ((int) (std::uint32_t) bits);
        return int32 ((int) (std::uint32_t) (bits >> 32));
    }

    Writer& boolean (bool value)
    {
        const unsigned char byte = value ? 1 : 0;
        return raw (&byte, 1);
    }

    Writer& header (int version = 2) { return raw ("KVOR", 4).int32 (version); }

    Writer& xml (const std::string& text) { return int32 ((int) text.size()).raw (text.data(), text.size()); }

    Writer& compressed (const std::string& stream) { return int32 ((int) stream.size()).raw (stream.data(), stream.size()); }

    Writer& slot (const Audio& audio) { return boolean (true).int32 (audio.size()).compressed (deflate (audio)); }

    Writer& emptySlots (int count)
    {
        for (int i = 0; i < count; ++i)
            boolean (false);
        return *this;
    }

    // A field record with its audio; numSamples is the audio's length.
    Writer& field (const Audio& audio, double lengthSeconds, int writePosition, double fieldOrigin = 0.0,
                   double songPosition = 0.0, double samplesPerBeat = 0.0, bool gridValid = false)
    {
        return fieldHeader (audio.size(), lengthSeconds, writePosition, fieldOrigin, songPosition, samplesPerBeat, gridValid)
            .compressed (deflate (audio));
    }

    // Everything of a field record before its compressed block.
    Writer& fieldHeader (int numSamples, double lengthSeconds, int writePosition, double fieldOrigin = 0.0,
                         double songPosition = 0.0, double samplesPerBeat = 0.0, bool gridValid = false)
    {
        return boolean (true)
            .int32 (numSamples)
            .float64 (lengthSeconds)
            .int32 (writePosition)
            .float64 (fieldOrigin)
            .float64 (songPosition)
            .float64 (samplesPerBeat)
            .boolean (gridValid);
    }

    juce::MemoryBlock block() const { return juce::MemoryBlock (out.getData(), out.getDataSize()); }
    size_t size() const { return out.getDataSize(); }

private:
    juce::MemoryOutputStream out;
};

// A deterministic stereo test signal of the given length, distinct per channel.
inline Audio testAudio (int numSamples, std::uint32_t seed = 7)
{
    Audio audio;
    juce::Random random ((juce::int64) seed);
    for (int i = 0; i < numSamples; ++i)
    {
        audio.left.push_back (random.nextFloat() - 0.5f);
        audio.right.push_back (0.25f * (random.nextFloat() - 0.5f));
    }
    return audio;
}
} // namespace stateblob
