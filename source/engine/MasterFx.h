#pragma once

// The master effect unit applied to the mixed output of the active field(s).
class MasterFx
{
public:
    void prepare (double newSampleRate) { sampleRate = newSampleRate; }

private:
    double sampleRate = 48000.0;
};
