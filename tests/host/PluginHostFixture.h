#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Transport as a host reports it: tempo, meter and song position, moved on by the host after each block.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void advance (int numSamples, double sampleRate);

    PositionInfo position;
    double songQuarters = 0.0;    // where the song really is; the reported position may be rounded
    double ticksPerQuarter = 0.0; // the reported position rounded to ticks of a quarter note, as some hosts do; 0 exact
};

// Loads the built bundle through the framework's VST 3 hosting once per suite, as a host's plug-in scan
// would, and creates instances from the description it found.
class PluginHostFixture : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // Every test needs the scan to have found the plug-in; without it nothing below means anything.
    void SetUp() override;

    static const juce::PluginDescription& description() { return *pluginDescription; }

    // A fresh instance, as a host creates one per insert; null (with a recorded failure) when loading fails.
    static std::unique_ptr<juce::AudioPluginInstance> createInstance();

    // A fresh instance, stereo in and out, prepared at 48 kHz for 512-sample blocks.
    static std::unique_ptr<juce::AudioPluginInstance> createPreparedInstance();

    // Points the transport at a song position in quarter notes and attaches it to the instance.
    void playHeadAt (juce::AudioPluginInstance& instance, double bpm, double ppqPosition, bool playing,
                     int numerator = 4, int denominator = 4);

    // Runs the input through the instance block by block, as the host's audio callback would, moving the
    // transport on after every block. MIDI events are placed by sample offset into the whole input.
    juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance,
                                     const juce::AudioBuffer<float>& input,
                                     const juce::MidiBuffer& midi = {});

    // The same through the instance's bypassed callback: the host bypasses the plug-in.
    juce::AudioBuffer<float> renderBypassed (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input);

    static juce::AudioBuffer<float> stereoSine (int numSamples);

    // A hosted parameter by the plug-in's ID (a VST 3 host knows it by the ID's hash); null when none has it.
    static juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& instance, const juce::String& id);

    HostPlayHead playHead;

private:
    juce::AudioBuffer<float> renderBlocks (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                           const juce::MidiBuffer& midi, bool bypassed);

    static std::unique_ptr<juce::VST3PluginFormat> format;
    static std::unique_ptr<juce::PluginDescription> pluginDescription;
};
