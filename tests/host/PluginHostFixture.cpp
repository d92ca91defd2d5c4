/*
 * Drives the built VST 3 bundle as a host would. The suite-wide scan stores the single description
 * found in the bundle, and each test creates instances from it. `render` then pushes input through
 * the instance in `blockSize` chunks, advancing the shared `playHead` after every block.
 * `SetUpTestSuite` must have filled the static `format` and `pluginDescription` before
 * `createInstance` runs, and `playHeadAt` attaches the transport that `render` moves on.
 */
#include "PluginHostFixture.h"

#include <cmath>

#ifndef MARROWFEN_VST3_BUNDLE
 #error "The build passes the path of the built bundle in MARROWFEN_VST3_BUNDLE"
#endif

std::unique_ptr<juce::VST3PluginFormat> PluginHostFixture::format;
std::unique_ptr<juce::PluginDescription> PluginHostFixture::pluginDescription;

void HostPlayHead::advance (int numSamples, double sampleRate)
{
    // A stopped transport reports the same position block after block.
    if (! position.getIsPlaying())
        return;

    // `orFallback (0)` counts from zero when no sample position was ever set.
    const auto samples = position.getTimeInSamples().orFallback (0) + numSamples;
    position.setTimeInSamples (samples);
    position.setTimeInSeconds ((double) samples / sampleRate);

    // With no tempo the song position cannot move, though time in samples still does.
    if (const auto bpm = position.getBpm())
    {
        // For example, 512 samples at 48 kHz and 120 bpm add 512 / 48000 * 2 ≈ 0.0213 quarters.
        songQuarters += (double) numSamples / sampleRate * *bpm / 60.0;
        // Only the reported value is rounded; `songQuarters` keeps the exact sum, so rounding
        // never accumulates. With 960 ticks, 1.0004 quarters reports as round (960.384) / 960 =
        // 1.0.
        position.setPpqPosition (ticksPerQuarter > 0.0 ? std::round (songQuarters * ticksPerQuarter) / ticksPerQuarter
                                                       : songQuarters);
    }
}

void PluginHostFixture::SetUpTestSuite()
{
    format = std::make_unique<juce::VST3PluginFormat>();

    const juce::String bundle (MARROWFEN_VST3_BUNDLE);
    ASSERT_TRUE (juce::File (bundle).isDirectory()) << "no bundle at " << bundle;

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, bundle);

    // One bundle, one plug-in class: a host lists it once.
    ASSERT_EQ (found.size(), 1) << "classes found in " << bundle;
    // The description is copied because `found` owns its entries and is destroyed when this
    // function returns.
    pluginDescription = std::make_unique<juce::PluginDescription> (*found.getFirst());
}

void PluginHostFixture::TearDownTestSuite()
{
    pluginDescription.reset();
    format.reset();
}

void PluginHostFixture::SetUp()
{
    // A failed ASSERT in `SetUpTestSuite` only leaves that function, so each test checks here
    // instead of dereferencing a null description.
    ASSERT_NE (pluginDescription, nullptr) << "the plug-in was not found by the scan";
}

std::unique_ptr<juce::AudioPluginInstance> PluginHostFixture::createInstance()
{
    juce::String error;
    auto instance = format->createInstanceFromDescription (*pluginDescription, sampleRate, blockSize, error);

    // `ADD_FAILURE` does not stop the test, so the caller still receives null and must check for
    // it.
    if (instance == nullptr)
        ADD_FAILURE() << "could not create an instance: " << error;

    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHostFixture::createPreparedInstance()
{
    auto instance = createInstance();

    if (instance != nullptr)
    {
        const auto stereo = juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (stereo);
        layout.outputBuses.add (stereo);

        // A refused layout is recorded, but the instance is still prepared with whatever layout it
        // kept.
        if (! instance->setBusesLayout (layout))
            ADD_FAILURE() << "the stereo layout was refused";

        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}

void PluginHostFixture::playHeadAt (juce::AudioPluginInstance& instance, double bpm, double ppqPosition,
                                    bool playing, int numerator, int denominator)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (bpm);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
    position.setPpqPosition (ppqPosition);

    // For example, ppq 8 at 120 bpm gives 8 * 60 / 120 * 48000 = 192000 samples.
    const auto samples = (juce::int64) std::llround (ppqPosition * 60.0 / bpm * sampleRate);
    position.setTimeInSamples (samples);
    position.setTimeInSeconds ((double) samples / sampleRate);

    const double quartersPerBar = numerator * 4.0 / denominator;
    // In 4/4 a bar is 4 quarters, so ppq 5 puts the last bar start at 4; in 6/8 a bar is 6 * 4 / 8
    // = 3 quarters.
    position.setPpqPositionOfLastBarStart (std::floor (ppqPosition / quartersPerBar) * quartersPerBar);
    position.setIsPlaying (playing);

    playHead.position = position;
    playHead.songQuarters = ppqPosition;
    // The instance is handed the address of this fixture's `playHead`, so later changes to it are
    // what the instance reads.
    instance.setPlayHead (&playHead);
}

juce::AudioBuffer<float> PluginHostFixture::render (juce::AudioPluginInstance& instance,
                                                    const juce::AudioBuffer<float>& input,
                                                    const juce::MidiBuffer& midi)
{
    return renderBlocks (instance, input, midi, false);
}

juce::AudioBuffer<float> PluginHostFixture::renderBypassed (juce::AudioPluginInstance& instance,
                                                            const juce::AudioBuffer<float>& input)
{
    return renderBlocks (instance, input, {}, true);
}

juce::AudioBuffer<float> PluginHostFixture::renderBlocks (juce::AudioPluginInstance& instance,
                                                          const juce::AudioBuffer<float>& input,
                                                          const juce::MidiBuffer& midi, bool bypassed)
{
    // The plug-in processes the block in place, so the block needs room for the larger of the
    // input and output channel counts; only output channels are copied out.
    const int numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const int numSamples = input.getNumSamples();

    juce::AudioBuffer<float> output (instance.getTotalNumOutputChannels(), numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer blockMidi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int length = juce::jmin (blockSize, numSamples - start);
        // Keeping the allocation lets the shorter last block reuse the buffer.
        block.setSize (numChannels, length, false, false, true);
        block.clear();

        // Extra input channels are dropped, and instance inputs without a source stay silent after
        // the clear.
        for (int channel = 0; channel < juce::jmin (input.getNumChannels(), instance.getTotalNumInputChannels()); ++channel)
            block.copyFrom (channel, 0, input, channel, start, length);

        blockMidi.clear();
        // The offset of -start moves whole-input positions into the block; an event at sample 600
        // lands at 88 in the second block.
        blockMidi.addEvents (midi, start, length, -start);

        if (bypassed)
            instance.processBlockBypassed (block, blockMidi);
        else
            instance.processBlock (block, blockMidi);

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);

        // Advancing after each block means the next block sees the moved position, as under a
        // host.
        playHead.advance (length, sampleRate);
    }

    return output;
}

juce::AudioProcessorParameter* PluginHostFixture::parameterWithId (juce::AudioPluginInstance& instance, const juce::String& id)
{
    // The host's ID is the 31-bit hash of the plug-in's ID, written as a decimal string.
    const juce::String hostId ((juce::uint32) id.hashCode() & 0x7fffffffu);

    // Parameters that are not hosted parameters are skipped, and the first match wins.
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter); hosted != nullptr && hosted->getParameterID() == hostId)
            return parameter;

    return nullptr;
}

juce::AudioBuffer<float> PluginHostFixture::stereoSine (int numSamples)
{
    // Different pitches left and right, so a swapped or duplicated channel shows.
    constexpr double frequencies[] { 440.0, 660.0 };

    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i,
                              0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequencies[channel] * i / sampleRate));

    return buffer;
}
