#pragma once

#include <gtest/gtest.h>

#include "processor/VanqMarrowfenProcessor.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A host transport that tests set by hand.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! position)
            return {};
        return *position;
    }

    std::optional<PositionInfo> position;
};

// A processor with a test transport and the helpers the processor-level tests share.
class ProcessorRig
{
public:
    static constexpr double sampleRate = 48000.0;

    void prepare (double rate = sampleRate, int maximumBlockSize = 512)
    {
        preparedRate = rate;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, maximumBlockSize);
    }

    void setParameter (const juce::String& id, float realValue)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    // The host reports a playing (or stopped) transport at this tempo and meter.
    void playHeadAt (double bpm, int numerator = 4, int denominator = 4, bool playing = true, double quarters = 0.0)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        info.setIsPlaying (playing);
        info.setPpqPosition (quarters);
        playHead.position = info;
    }

    // Renders one block of silence (or of the given input) and returns it.
    juce::AudioBuffer<float> processOneBlock (int numSamples, float inputValue = 0.0f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), inputValue, numSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    // Renders `input` through the processor in blocks of `blockSize`, advancing the test play head
    // (when it is set and playing) by each block, and returns the output.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize,
                                     const std::function<void (int, juce::MidiBuffer&)>& midiForBlock = {})
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int count = std::min (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, count);

            midi.clear();
            if (midiForBlock)
                midiForBlock (start, midi);

            processor.processBlock (block, midi);

            if (playHead.position && playHead.position->getIsPlaying())
            {
                const double bpm = playHead.position->getBpm().orFallback (120.0);
                playHead.position->setPpqPosition (*playHead.position->getPpqPosition() + count / preparedRate * bpm / 60.0);
            }
        }

        return output;
    }

    // A deterministic noise burst of the given length (both channels alike unless stereo is set).
    static juce::AudioBuffer<float> noise (int numSamples, bool stereo = true, float gain = 0.5f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (1234);
        for (int i = 0; i < numSamples; ++i)
        {
            const float left = gain * (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, stereo ? gain * (random.nextFloat() * 2.0f - 1.0f) : left);
        }
        return buffer;
    }

    TestPlayHead playHead;
    VanqMarrowfenProcessor processor;
    double preparedRate = sampleRate; // what render advances the play head by
};

class ProcessorFixture : public ::testing::Test, public ProcessorRig {};

// Records what the host is told about parameter changes, to check that each write the processor
// makes itself is one whole gesture: a begin, one change and an end of the same parameter.
class GestureLog : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({ index, 'c' }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ index, 'b' }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ index, 'e' }); }

    // The parameters written, in order; a single marker entry of -1 when the events do not come in
    // whole gestures.
    std::vector<int> gestures() const
    {
        if (! wholeGesturesOnly())
            return { -1 };

        std::vector<int> indices;
        for (size_t i = 0; i < events.size(); i += 3)
            indices.push_back (events[i].first);
        return indices;
    }

    // How many whole gestures there were, or -1 when the events do not come in whole gestures.
    int countWholeGestures() const { return wholeGesturesOnly() ? (int) events.size() / 3 : -1; }

    std::vector<std::pair<int, char>> events;

private:
    bool wholeGesturesOnly() const
    {
        if (events.size() % 3 != 0)
            return false;

        for (size_t i = 0; i < events.size(); i += 3)
        {
            const int index = events[i].first;
            if (events[i] != std::make_pair (index, 'b') || events[i + 1] != std::make_pair (index, 'c')
                || events[i + 2] != std::make_pair (index, 'e'))
                return false;
        }
        return true;
    }
};

// Renders the same input through fresh processors cut into blocks of each size; `configure` sets
// parameters and the transport before preparing. Returns one output per block size.
inline std::vector<juce::AudioBuffer<float>> renderWithBlockSizes (const juce::AudioBuffer<float>& input,
                                                                  std::initializer_list<int> blockSizes,
                                                                  const std::function<void (ProcessorRig&)>& configure,
                                                                  const std::function<void (int, juce::MidiBuffer&)>& midiForBlock = {})
{
    std::vector<juce::AudioBuffer<float>> outputs;
    for (const int blockSize : blockSizes)
    {
        ProcessorRig rig;
        configure (rig);
        rig.prepare (ProcessorRig::sampleRate, 512);
        outputs.push_back (rig.render (input, blockSize, midiForBlock));
    }
    return outputs;
}

inline void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                             float tolerance, const std::string& what)
{
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (channel, i), expected.getSample (channel, i), tolerance)
                << what << ", channel " << channel << ", sample " << i;
}
