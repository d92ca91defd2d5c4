#include "PluginHostFixture.h"

#include <cmath>

using HostBypass = PluginHostFixture;

// The host switches its bypass on for 1.3 s from bar 6 while the song plays on, as a musician does
// to compare. At 120 bpm and 48 kHz a bar is 96,000 samples and the field four bars. The field
// records a click on every downbeat and the one-bar loop plays the field's first bar in time with
// the song, so after the bypass its clicks still land on the downbeats, as they do without one.
TEST_F (HostBypass, TheFieldLoopStaysOnTheDownbeatAfterABypassWhilePlaying)
{
    constexpr int bar = 96000;
    constexpr int bypassStart = 6 * bar;                 // 1,125 blocks of 512
    constexpr int bypassLength = 122 * blockSize;        // 1.3 s
    constexpr int total = 15 * bar;

    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (instance->getBypassParameter(), nullptr);

    for (const auto& [id, value] : { std::pair { "headsMute", 1.0f }, { "mix", 1.0f }, { "feedback", 0.0f },
                                     { "loopOn", 1.0f }, { "loopBars", 0.0f }, { "loopLevel", 1.0f } })
    {
        auto* parameter = parameterWithId (*instance, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (value);
    }

    juce::AudioBuffer<float> input (2, total);
    input.clear();
    for (int downbeat = 0; downbeat < total; downbeat += bar)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, downbeat, 0.9f);

    const auto slice = [&input] (int start, int length)
    { return juce::AudioBuffer<float> (input.getArrayOfWritePointers(), 2, start, length); };

    playHeadAt (*instance, 120.0, 0.0, true);
    render (*instance, slice (0, bypassStart));
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    render (*instance, slice (bypassStart, bypassLength));
    instance->getBypassParameter()->setValueNotifyingHost (0.0f);
    const int after = bypassStart + bypassLength;
    const auto out = render (*instance, slice (after, total - after));

    for (int b = 12; b <= 14; ++b)
    {
        const int downbeat = b * bar - after;
        int loudest = downbeat - bar / 2;
        for (int t = downbeat - bar / 2; t < downbeat + bar / 2; ++t)
            if (std::abs (out.getSample (0, t)) > std::abs (out.getSample (0, loudest)))
                loudest = t;

        // tanh(0.9) recorded, 0.87 tanh(1.15 x) heard: about 0.59.
        EXPECT_GT (std::abs (out.getSample (0, loudest)), 0.5f) << "bar " << b;
        EXPECT_LE (std::abs (loudest - downbeat), 2) << "bar " << b << ": the loudest sample lies "
                                                     << loudest - downbeat << " samples from the downbeat";
    }
}
