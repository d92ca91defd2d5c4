#pragma once

#include "engine/LfoBank.h"
#include "engine/MasterFx.h"
#include "engine/TransportClock.h"

#include <atomic>

// The engine of one recorded field (A or B).
class FieldEngine
{
public:
    static constexpr double maxFieldSeconds = 48.0;

    void prepare (double newSampleRate, int maximumBlockSize);

    int getPublishedLength() const noexcept { return sharedLength.load(); }
    double getSampleRate() const noexcept { return sampleRate; }

    TransportClock ownClock;
    TransportClock* clock = &ownClock;
    LfoBank* lfo1 = nullptr;
    LfoBank* lfo2 = nullptr;
    MasterFx* masterFx = nullptr;

private:
    double sampleRate = 48000.0;
    int fieldLength = 1;
    std::atomic<int> sharedLength { 1 };
};
