#include "PluginHostFixture.h"

struct TailCase
{
    const char* description;
    std::vector<std::pair<int, float>> settings; // parameter index and normalised value, as automation sends them
    double expectedSeconds;
};

void PrintTo (const TailCase& row, std::ostream* os) { *os << row.description; }

class HostTailLength : public PluginHostFixture,
                       public ::testing::WithParamInterface<TailCase>
{
};

TEST_P (HostTailLength, CoversWhatIsStillSounding)
{
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& [index, value] : GetParam().settings)
        instance->getParameters()[index]->setValueNotifyingHost (value);

    // Values a host sets reach the plug-in with the next block it processes.
    playHeadAt (*instance, 120.0, 0.0, false);
    render (*instance, juce::AudioBuffer<float> (2, blockSize));

    EXPECT_NEAR (instance->getTailLengthSeconds(), GetParam().expectedSeconds, 1.0 / sampleRate);
}

// Parameter indices: 4 "Master FX" (5 choices, Delay is 3, Reverb 4), 11 "FX Delay Timing" (Free is 0),
// 13 "FX Delay Time" (0.01 to 2 s, skew 0.35), 14 "FX Feedback" (0 to 0.92).
INSTANTIATE_TEST_SUITE_P (MasterEffects, HostTailLength, ::testing::Values (
    // The field holds four bars: 8 s at the default 120 bpm.
    TailCase { "Defaults", {}, 8.0 },
    // A reverb is given at least 30 s to die away.
    TailCase { "Reverb", { { 4, 1.0f } }, 30.0 },
    // Feedback 0.92 needs ceil(ln 0.0001 / ln 0.92) = 111 repeats of 0.25 s to fall by 80 dB.
    TailCase { "LongDelay",
               { { 4, 0.75f }, { 11, 0.0f }, { 13, juce::NormalisableRange<float> (0.01f, 2.0f, 0.001f, 0.35f).convertTo0to1 (0.25f) }, { 14, 1.0f } },
               111 * 0.25 }),
    [] (const auto& test) { return std::string (test.param.description); });
