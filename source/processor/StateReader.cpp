/*
 * Reads fixed-size little-endian fields in order from a byte buffer. Each typed read gets its
 * bytes through readBlock, which moves the position only when enough bytes remain, so a failed
 * read leaves it unchanged.
 */
#include "processor/StateReader.h"

#include <cstring>

StateReader::StateReader (const void* data, size_t sizeInBytes) noexcept
    : bytes (static_cast<const char*> (data)), size (data != nullptr ? sizeInBytes : 0)
{
}

bool StateReader::readBlock (size_t count, const char*& block) noexcept
{
    if (count > remaining())
        return false;

    block = bytes + position;
    position += count;
    return true;
}

bool StateReader::readInt32 (int& value) noexcept
{
    const char* block = nullptr;
    if (! readBlock (4, block))
        return false;

    value = (int) juce::ByteOrder::littleEndianInt (block);
    return true;
}

bool StateReader::readDouble (double& value) noexcept
{
    const char* block = nullptr;
    if (! readBlock (8, block))
        return false;

    const auto bits = juce::ByteOrder::littleEndianInt64 (block);
    // Copies the bits into the double without aliasing.
    std::memcpy (&value, &bits, sizeof (value));
    return true;
}

bool StateReader::readBool (bool& value) noexcept
{
    const char* block = nullptr;
    if (! readBlock (1, block))
        return false;

    value = *block != 0;
    return true;
}
