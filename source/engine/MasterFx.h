#pragma once

#include "engine/SourceFrame.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

// The settings the audio callback hands the master effect once per block (and after a scene change).
// The values at construction are the parameters' defaults.
struct MasterFxSettings
{
    int fxType = 0;            // 0 off, 1 saturation, 2 bitcrush, 3 delay, 4 reverb
    int fxSource = 1;          // 0 input, 1 heads, 2 field loop, 3 all
    int fxDelayDivision = 3;   // index into divisionTable (0..11), used when fxDelaySync is set
    bool fxDelaySync = true;
    float fxAmount = 0.35f;    // 0..1
    float fxDrive = 6.0f;      // dB
    float fxTone = 0.8f;       // 0..1
    float fxBits = 12.0f;
    float fxDownsample = 1.0f; // samples each crushed value is held
    float fxDelayFree = 0.25f; // seconds
    float fxFeedback = 0.35f;
    float fxDecay = 0.5f;      // 0..1
    float fxDamping = 0.5f;    // 0..1
    double bpm = 120.0;        // the block's effective tempo
    bool inputAudible = true;  // whether each bus is heard in the mix at all
    bool headsAudible = true;
    bool loopAudible = true;
};

// The one master effect: saturation, bitcrush, delay or reverb on a chosen source, mixed into the
// output by an amount. Everything runs on the audio thread; only the meter words are read elsewhere.
class MasterFx
{
public:
    // Sizes the delay lines and the reverb (the unit's only allocation) and resets everything.
    void prepare (double newSampleRate);

    // Once per block, before the block is rendered. The first call after prepare sets every ramp at once.
    void setParameters (const MasterFxSettings& newSettings);

    // One output sample from the sample's sources and its mixed (dry) value, the sum of the three sources.
    std::array<float, 2> processSample (const SourceFrame& sources, const std::array<float, 2>& dry);

    // processSample over numSamples samples, out[i] from sources[i] and dry[i], with the same results.
    // The reverb takes the run in pieces rather than one sample at a time.
    void processRun (const SourceFrame* sources, const std::array<float, 2>* dry, std::array<float, 2>* out,
                     int numSamples);

    // Written by the audio thread; the editor's timer reads the peak and exchanges the clip flag with false.
    std::atomic<float> peakLevel { 0.0f };
    std::atomic<bool> clipped { false };

private:
    bool sendsSettled() const noexcept;
    void meter (const std::array<float, 2>& out) noexcept;
    void advanceSendGains() noexcept;

    std::array<float, 2> processEffect (int type, std::array<float, 2> x, float driveGain, float toneCoefficient,
                                        float bits, float downsample, float delaySamples, float feedback);

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    MasterFxSettings settings;             // the last settings applied, type and source clamped
    std::array<std::vector<float>, 2> delayLines;
    juce::Reverb reverb;
    Ramp amountRamp, driveGainRamp, toneCoefficientRamp, bitsRamp, downsampleRamp, delaySamplesRamp, feedbackRamp,
        sourceEnableRamp;
    Ramp typeCrossfade { 1.0f };
    float crushHeld[2] {};
    float saturationState[2] {};
    float sendGain[3] { 0.0f, 1.0f, 0.0f }; // input, heads, loop
    double sampleRate = 48000.0;
    float crushCounter = 0.0f;
    float peak = 0.0f;
    float peakRelease = 0.999f;
    float sendCoefficient = 0.004f;
    int writeIndex = 0;
    int filled = 0; // samples written since the delay was last selected, at most the line length
    int currentType = 0;
    int previousType = 0;
    bool parametersApplied = false;
    bool settledOff = false; // off with every ramp and send at its target, since the last settings
};
