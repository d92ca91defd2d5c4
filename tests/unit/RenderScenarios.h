#pragma once

// The three load cases the callback is measured and checked in: the benchmark times them and the
// output-identity test renders them. Both must drive the processor in exactly the same way, so the
// settings, the host transport and the input live here once.

#include "processor/VanqMarrowfenProcessor.h"

#include "TestSignals.h"

#include <algorithm>
#include <memory>

namespace renderScenarios
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;

enum class Scenario
{
    idle,     // all defaults, host transport stopped
    everyday, // all defaults, transport playing (the factory pattern triggers the heads)
    worst     // every costly feature at once, see configure()
};

constexpr Scenario allScenarios[] { Scenario::idle, Scenario::everyday, Scenario::worst };

// The host's tempo: steady at bpm, or ramped by the block over 20 s from bpm to 20 bpm faster, or
// from 20 bpm faster down to bpm.
enum class Tempo
{
    steady,
    rampUp,
    rampDown
};

inline const char* nameOf (Scenario scenario)
{
    switch (scenario)
    {
        case Scenario::idle: return "idle";
        case Scenario::everyday: return "everyday";
        case Scenario::worst: return "worst";
    }
    return "";
}

// A host transport that moves on by one block each time it is told to, at a fixed tempo or at one
// ramped by the block between 120 and 140 bpm over 20 s, as a host reports a tempo ramp.
class ScenarioPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        info.setPpqPosition (quarters);
        info.setTimeInSamples (samples);
        return info;
    }

    void advance (int numSamples)
    {
        if (! playing)
            return;
        samples += numSamples;
        quarters += numSamples * tempo / 60.0 / sampleRate;
        const double ramped = 20.0 * std::min (1.0, (double) samples / (20.0 * sampleRate));
        if (ramp != Tempo::steady)
            tempo = ramp == Tempo::rampUp ? bpm + ramped : bpm + 20.0 - ramped;
    }

    void setRamp (Tempo newRamp)
    {
        ramp = newRamp;
        tempo = ramp == Tempo::rampDown ? bpm + 20.0 : bpm;
    }

    bool playing = false;
    Tempo ramp = Tempo::steady;
    double tempo = bpm;
    double quarters = 0.0;
    juce::int64 samples = 0;
};

// One prepared processor in a scenario, fed stereo noise block by block.
class ScenarioRun
{
public:
    explicit ScenarioRun (Scenario s, Tempo tempo = Tempo::steady)
        : scenario (s), processor (std::make_unique<VanqMarrowfenProcessor>())
    {
        playHead.playing = scenario != Scenario::idle;
        playHead.setRamp (tempo);
        processor->setPlayHead (&playHead);
        configure();
        processor->prepareToPlay (sampleRate, blockSize);
        buffer.setSize (2, blockSize);
    }

    // Renders the next block over fresh noise and returns it; the first block of the worst case
    // carries the six head notes.
    const juce::AudioBuffer<float>& renderBlock()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, 0.5f * noise.next());
            buffer.setSample (1, i, 0.5f * noise.next());
        }

        midi.clear();
        if (scenario == Scenario::worst && blocksRendered == 0)
            for (int note = 36; note <= 41; ++note)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        processor->processBlock (buffer, midi);
        playHead.advance (blockSize);
        ++blocksRendered;
        return buffer;
    }

    VanqMarrowfenProcessor& getProcessor() { return *processor; }

private:
    void set (const juce::String& id, float realValue)
    {
        if (auto* parameter = processor->getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
        else
            jassertfalse;
    }

    void configure()
    {
        if (scenario != Scenario::worst)
            return;

        for (int head = 0; head < 6; ++head)
        {
            const auto id = [head] (const char* base) { return "h" + juce::String (head + 1) + "_" + base; };

            set (id ("playMode"), 3.0f);   // Hold
            set (id ("pitch"), 7.0f);
            set (id ("fine"), 13.0f);
            set (id ("sizeLock"), 6.0f);   // 1/4
            set (id ("modeAmount"), 0.8f);
            set (id ("lfoDestination"), 6.0f);  // Pitch
            set (id ("lfoDepth"), 0.3f);
            set (id ("lfoRate"), 3.0f);
            set (id ("lfo2Destination"), 7.0f); // Cutoff
            set (id ("lfo2Depth"), 0.5f);
            set (id ("filterType"), (float) (3 + head / 2)); // band-pass, saturation, bitcrush: two heads each
            set (id ("rhythmMode"), 1.0f);  // Stutter
        }

        set ("feedback", 0.9f);
        set ("loopOn", 1.0f);
        set ("abBlendEnabled", 1.0f);
        set ("abBlend", 0.5f);
        set ("fxType", 4.0f);   // Reverb
        set ("fxSource", 3.0f); // All
        set ("fxAmount", 0.5f);
    }

    Scenario scenario;
    ScenarioPlayHead playHead;
    std::unique_ptr<VanqMarrowfenProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    Noise noise { 0x5eed1234u };
    int blocksRendered = 0;
};
} // namespace renderScenarios
