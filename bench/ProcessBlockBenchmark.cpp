// Real-time factor of the audio callback: seconds of audio processed per second of CPU time.

#include <benchmark/benchmark.h>

#include "processor/VanqMarrowfenProcessor.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setParameter (VanqMarrowfenProcessor& processor, const char* id, float realValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

void processBlockRecordingAndPlaying (benchmark::State& state)
{
    VanqMarrowfenProcessor processor;
    setParameter (processor, "play", 1.0f);
    setParameter (processor, "mix", 0.5f);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto value = (float) (0.5 * std::sin (phase));
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sampleRate;
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Seconds of audio per second of processing: the real-time factor.
    state.counters["realTimeFactor"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                           benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlockRecordingAndPlaying)->Unit (benchmark::kMicrosecond);
