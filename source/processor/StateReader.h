#pragma once

#include <juce_core/juce_core.h>

// Reads the little-endian fields of a saved state from untrusted bytes. Every read checks that the
// bytes are there: at the end of the data a read fails instead of inventing a value.
class StateReader
{
public:
    StateReader (const void* data, size_t size) noexcept;

    bool readInt32 (int& value) noexcept;
    bool readDouble (double& value) noexcept;
    bool readBool (bool& value) noexcept;

    // Points at the next `count` bytes and moves past them; fails when fewer remain.
    bool readBlock (size_t count, const char*& block) noexcept;

    size_t remaining() const noexcept { return size - position; }

private:
    const char* bytes;
    size_t size;
    size_t position = 0;
};
