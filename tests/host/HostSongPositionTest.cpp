#include "PluginHostFixture.h"

#include <cmath>
#include <ostream>

namespace
{
struct TickCase
{
    const char* name;
    double ticksPerQuarter; // 0: the host reports its song position exactly

    friend void PrintTo (const TickCase& c, std::ostream* os) { *os << c.name; }
};

class HostSongPosition : public PluginHostFixture, public ::testing::WithParamInterface<TickCase> {};

// A host that reports its song position in whole ticks, as Ardour does (1/1920 of a quarter note),
// has it up to half a tick (6 samples at 120 bpm) off at almost every block. The field loop alone,
// playing the second bar of a held field that holds a 440 Hz sine (880 whole cycles in a bar at 120
// bpm) from before that bar on, reads on through that without a break, across its own seam too: a
// skipped or repeated sample would show as a jump of the sine's second difference.
TEST_P (HostSongPosition, TheFieldLoopReadsOnWithoutABreak)
{
    constexpr int bar = 96000;
    constexpr double hz = 440.0;

    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    // Normalised values: the choices' first entries ("1 Bar", "Off") are 0.
    for (const auto& [id, value] : { std::pair { "headsMute", 1.0f }, { "mix", 1.0f }, { "feedback", 0.0f },
                                     { "loopOn", 1.0f }, { "loopBars", 0.0f }, { "loopLevel", 1.0f },
                                     { "loopPosition", 0.333f }, { "freezeQuantize", 0.0f } })
    {
        auto* parameter = parameterWithId (*instance, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (value);
    }

    playHead.ticksPerQuarter = GetParam().ticksPerQuarter;
    playHeadAt (*instance, 120.0, 0.0, true);

    const int recorded = 9 * bar / 4;
    juce::AudioBuffer<float> sine (2, recorded);
    for (int i = 0; i < recorded; ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
    render (*instance, sine);

    parameterWithId (*instance, "freeze")->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> silence (2, 5 * bar);
    silence.clear();
    const auto heard = render (*instance, silence);
    const float* out = heard.getReadPointer (0);

    float peak = 0.0f;
    for (int i = 0; i < heard.getNumSamples(); ++i)
        peak = std::max (peak, std::abs (out[i]));
    ASSERT_GT (peak, 0.3f);

    const double w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    int breaks = 0, first = -1;
    for (int i = blockSize; i < heard.getNumSamples() - 1; ++i)
        if (std::abs (out[i + 1] - 2.0 * out[i] + out[i - 1]) > 2.0 * peak * w * w)
        {
            ++breaks;
            first = first < 0 ? i : first;
        }

    EXPECT_EQ (breaks, 0) << "the first break is at sample " << first;
}

INSTANTIATE_TEST_SUITE_P (HostSongPositions, HostSongPosition,
                          ::testing::Values (TickCase { "Exact", 0.0 }, TickCase { "Ticks1920", 1920.0 },
                                             TickCase { "Ticks960", 960.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
