#pragma once

#include <array>
#include <cstddef>

// The per-head, per-sample texture settings that the field engine builds.
struct HeadFxParams
{
    int filterType = 0;            // 0 off, 1 low-pass, 2 high-pass, 3 band-pass, 4 saturation, 5 bitcrush
    float filterCutoff = 20000.0f; // Hz; the cutoff LFO arrives separately
    float filterResonance = 0.0f;  // 0..1
    float satDrive = 6.0f;         // dB
    float satTone = 0.8f;          // 0..1
    float crushBits = 12.0f;       // 2..16
    float crushDownsample = 1.0f;  // 1..64
};

// One head's texture state.
struct HeadFxState
{
    double filterIntegrator1[2] {};
    double filterIntegrator2[2] {};
    double saturationState[2] {};
    double crushHeld[2] {};
    double driveDb = 6.0;
    double toneValue = 0.8;
    double driveGain = 2.0;
    double toneCoefficient = 0.5;
    double bitsValue = 12.0;
    double downsampleValue = 1.0;
    double crushCounter = 0.0;
    double weights[6] { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 }; // dry, low-pass, high-pass, band-pass, saturation, bitcrush
    int settledPath = 0;          // the path whose weight alone is 1 and the others exactly 0; -1 while crossfading
    double cachedCutoff = -1.0;
    double cachedLogCutoff = 0.0;
    double logCutoff = 0.0;
    double resonanceQ = 0.5;
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;
    double damping = 2.0;
    int coefficientCountdown = 0;
    bool initialized = false;
    double makeUpOfGain = 2.0;    // the drive gain makeUp was taken of, from the start the driveGain above
    double makeUp = 1.4142135623730951; // sqrt (makeUpOfGain), exactly
    int crushBitsRounded = -1;    // the whole bits crushLevels was made for
    double crushLevels = 1.0;     // 2^(crushBitsRounded - 1)

    // The filter coefficients are due from these values, but no filter has run since they were.
    bool coefficientsDue = false;
    double dueLogCutoff = 0.0;
    double dueResonanceQ = 0.5;
    double dueSampleRate = 48000.0;

    // The last settings as they arrived and what they gave after their checks; each pair starts
    // as the defaults and what they give.
    float cutoffSetting = -1.0f;  // gives cachedCutoff's first value
    float resonanceSetting = 0.0f;
    double resonanceTarget = 0.5; // the Q the resonance asks for
    float driveSetting = 6.0f, toneSetting = 0.8f;
    double driveTarget = 6.0, toneTarget = (double) 0.8f;
    float bitsSetting = 12.0f, downsampleSetting = 1.0f;
    double bitsTarget = 12.0, downsampleTarget = 1.0;
};

// The texture effects of the six heads of one field engine: a state-variable filter (low-, high- or
// band-pass), saturation with a tone low-pass, or bitcrush, one at a time per head. Type changes
// crossfade linearly over 5 ms and the settings follow 5 ms one-poles; a head whose type is off and
// whose crossfade has ended passes its input on bit for bit.
struct HeadFxBank
{
    static constexpr int numHeads = 6;

    std::array<HeadFxState, numHeads> states {};
    double sampleRate = 48000.0;
    double smoothingCoefficient = 0.004;
    double maxLogCutoff = 9.9; // ln of the highest filter cutoff

    // One sample of a head; cutoffModulation is the head's Cutoff LFO, -1..1, four octaves either way.
    std::array<float, 2> process (int head, const std::array<float, 2>& input, const HeadFxParams& params,
                                  float cutoffModulation);

    void reset();

    // The head has no texture and no crossfade running, so process passes its input on unchanged;
    // passBypassed does what process does to the state then.
    bool isBypassed (int head, int filterType) const noexcept
    {
        return filterType <= 0 && states[(std::size_t) head].settledPath == 0;
    }

    void passBypassed (int head) noexcept
    {
        auto& s = states[(std::size_t) head];
        s.initialized = false;
        for (int c = 0; c < 2; ++c)
            s.filterIntegrator1[c] = s.filterIntegrator2[c] = 0.0;
    }
};
