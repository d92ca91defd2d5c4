#include "PluginHostFixture.h"

#include <cmath>

namespace
{
void expectFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "channel " << channel << ", sample " << i;
}
} // namespace

using HostAudio = PluginHostFixture;

// What comes out with every parameter at its default. While the plug-in passes audio through unchanged
// this is the input itself; once the heads play, this is the expectation to revise.
// With the host stopped no step triggers a head, so what is heard is the dry input at (1 - mix):
// half of it at the default mix of 0.5.
TEST_F (HostAudio, StoppedTransportPlaysTheDryInputAtTheMix)
{
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    playHeadAt (*instance, 120.0, 0.0, false);

    const auto input = stereoSine (48000);
    const auto output = render (*instance, input);

    ASSERT_EQ (output.getNumChannels(), 2);
    expectFinite (output);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (channel, i), 0.5f * input.getSample (channel, i), 1.0e-6f)
                << "channel " << channel << ", sample " << i;
}

// The framework's bypass, switched by the host, hands the input back untouched whatever the plug-in does.
TEST_F (HostAudio, HostBypassPassesTheInputThrough)
{
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (instance->getBypassParameter(), nullptr);

    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    playHeadAt (*instance, 120.0, 0.0, true);

    const auto input = stereoSine (8 * blockSize);
    const auto output = render (*instance, input);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

struct TransportCase
{
    const char* description;
    bool attached; // false: the host gives no position at all
    double bpm, ppq;
    bool playing;
    int numerator, denominator;
};

void PrintTo (const TransportCase& row, std::ostream* os) { *os << row.description; }

class HostTransport : public PluginHostFixture,
                      public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P (HostTransport, OutputStaysFinite)
{
    const auto& row = GetParam();
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    if (row.attached)
        playHeadAt (*instance, row.bpm, row.ppq, row.playing, row.numerator, row.denominator);

    expectFinite (render (*instance, stereoSine (48000)));
}

// Tempos outside 20 to 999 bpm are not taken from the host; the plug-in's own tempo stands in.
INSTANTIATE_TEST_SUITE_P (Transports, HostTransport, ::testing::Values (
    TransportCase { "NoPositionFromHost", false, 0.0, 0.0, false, 4, 4 },
    TransportCase { "Stopped", true, 120.0, 0.0, false, 4, 4 },
    TransportCase { "PlayingFromStart", true, 120.0, 0.0, true, 4, 4 },
    TransportCase { "PlayingMidSongInThreeFour", true, 93.0, 37.25, true, 3, 4 },
    TransportCase { "PlayingInSevenEight", true, 140.0, 3.5, true, 7, 8 },
    TransportCase { "SlowestHostTempo", true, 20.0, 0.0, true, 4, 4 },
    TransportCase { "FastestHostTempo", true, 999.0, 0.0, true, 4, 4 },
    TransportCase { "ZeroTempo", true, 0.0, 0.0, true, 4, 4 },
    TransportCase { "TempoBeyondRange", true, 5000.0, 0.0, true, 4, 4 }),
    [] (const auto& test) { return std::string (test.param.description); });

TEST_F (HostAudio, MidiThroughTheAudioCallbackLeavesNoMidiAndFiniteAudio)
{
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    playHeadAt (*instance, 120.0, 0.0, true);

    juce::MidiBuffer midi;
    int position = 3;

    // Notes 36 to 41 pick heads; others are pitched. A controller and a pitch bend travel through the
    // client's controller stand-ins.
    for (int note : { 36, 38, 41, 60, 72, 127, 0 })
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), position + 700);
        position += 450;
    }

    midi.addEvent (juce::MidiMessage::noteOn (16, 60, (juce::uint8) 1), position);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), position + 10);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), position + 20);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), position + 30);

    expectFinite (render (*instance, stereoSine (position + 4 * blockSize), midi));

    // One block by hand, to see what the host gets back.
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer blockMidi;
    blockMidi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 127), 0);
    blockMidi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), blockSize - 1);

    instance->processBlock (block, blockMidi);

    EXPECT_TRUE (blockMidi.isEmpty()) << "the plug-in produces no MIDI";
    expectFinite (block);
}
