#include "engine/FieldEngine.h"

#include <algorithm>
#include <cmath>

void FieldEngine::prepare (double newSampleRate, int)
{
    sampleRate = std::max (8000.0, newSampleRate);
    const auto capacity = static_cast<int> (std::ceil (maxFieldSeconds * sampleRate));
    fieldLength = std::max (8, std::min (fieldLength, capacity));
    sharedLength.store (fieldLength);
}
