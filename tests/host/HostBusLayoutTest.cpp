/*
 * Offers bus layouts to a fresh instance as a host would, and checks that the plug-in accepts
 * exactly matching mono or matching stereo. A refused layout must leave the layout the instance
 * already had. Whatever layout results, the instance is then prepared and fed a sine on every
 * input channel, and every output sample must be finite.
 */
#include "PluginHostFixture.h"

#include <cmath>

struct LayoutCase
{
    const char* description;
    juce::AudioChannelSet input, output;
    bool accepted;
};

void PrintTo (const LayoutCase& row, std::ostream* os) { *os << row.description; }

class HostBusLayout : public PluginHostFixture,
                      public ::testing::WithParamInterface<LayoutCase>
{
protected:
    // One input bus and one output bus, as each row describes.
    static juce::AudioProcessor::BusesLayout layoutOf (const LayoutCase& row)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.input);
        layout.outputBuses.add (row.output);
        return layout;
    }
};

TEST_P (HostBusLayout, IsNegotiatedLikeAHostWould)
{
    const auto& row = GetParam();
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Taken before the request, so that a refusal can be checked against it.
    const auto before = instance->getBusesLayout();
    const auto requested = layoutOf (row);

    EXPECT_EQ (instance->checkBusesLayoutSupported (requested), row.accepted);
    // The check and the actual change must agree; a host may call either one.
    EXPECT_EQ (instance->setBusesLayout (requested), row.accepted);
    EXPECT_TRUE (instance->getBusesLayout() == (row.accepted ? requested : before))
        << "a refused layout leaves the instance as it was";

    // Whatever was agreed, the instance processes audio with it.
    instance->prepareToPlay (sampleRate, blockSize);
    playHeadAt (*instance, 120.0, 0.0, true);

    // Sized from the layout that was agreed; after a refusal it has as many channels as the layout
    // kept from before.
    juce::AudioBuffer<float> input (instance->getTotalNumInputChannels(), 4 * blockSize);
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, 0.25f * (float) std::sin (0.05 * i));

    const auto output = render (*instance, input);
    ASSERT_EQ (output.getNumChannels(), instance->getTotalNumOutputChannels());

    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (channel, i))) << "channel " << channel << ", sample " << i;
}

// Matching mono or matching stereo only.
INSTANTIATE_TEST_SUITE_P (Layouts, HostBusLayout, ::testing::Values (
    LayoutCase { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
    LayoutCase { "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
    LayoutCase { "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
    LayoutCase { "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
    LayoutCase { "SurroundToSurround", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false }),
    [] (const auto& test) { return std::string (test.param.description); });
