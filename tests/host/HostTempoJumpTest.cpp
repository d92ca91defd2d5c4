#include "PluginHostFixture.h"

#include <cmath>
#include <ostream>
#include <string>

namespace
{
struct JumpCase
{
    const char* name;
    double from, to; // bpm before and after the bar line the tempo jumps on

    friend void PrintTo (const JumpCase& c, std::ostream* os) { *os << c.name; }
};

class HostTempoJump : public PluginHostFixture, public ::testing::WithParamInterface<JumpCase> {};

// The host's tempo jumps on a bar line 200 samples into a block; the plug-in hears of it at the next
// block, where its held field stretches to the new tempo. Head 1 alone plays, from step 1 of every
// bar, a held field of noise. The note that starts on the jump's bar line is heard all through its
// first 1,500 samples: the stretch carries it on at the field's new speed.
TEST_P (HostTempoJump, TheNoteOnTheJumpsBarLineSoundsOn)
{
    const auto& c = GetParam();
    constexpr double jumpQuarters = 20.0; // the sixth bar's line; the field of four bars is full by then
    constexpr int offsetInBlock = 200;

    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    for (int head = 1; head <= 6; ++head)
        for (int step = 1; step <= 16; ++step)
        {
            const auto id = "h" + std::to_string (head) + "_step" + std::to_string (step);
            auto* parameter = parameterWithId (*instance, id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (head == 1 && step == 1 ? 1.0f : 0.0f);
        }
    for (const auto& [id, value] : { std::pair { "mix", 1.0f }, { "feedback", 0.0f }, { "freezeQuantize", 0.0f } })
        parameterWithId (*instance, id)->setValueNotifyingHost (value);

    playHeadAt (*instance, c.from, 0.0, true);

    const int line = (int) std::ceil (jumpQuarters * 60.0 / c.from * sampleRate);
    const int numSamples = line + 4096;
    auto input = [] (int length)
    {
        juce::AudioBuffer<float> noise (2, length);
        juce::Random random (99);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                noise.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        return noise;
    };

    juce::AudioBuffer<float> heard (2, numSamples);
    bool frozen = false;
    int start = 0;
    for (int length = (line - offsetInBlock) % blockSize; start < numSamples; start += length, length = blockSize)
    {
        length = std::min (length > 0 ? length : blockSize, numSamples - start);

        // Held a bar before the jump.
        if (! frozen && playHead.songQuarters >= jumpQuarters - 4.0)
        {
            parameterWithId (*instance, "freeze")->setValueNotifyingHost (1.0f);
            frozen = true;
        }

        const auto block = render (*instance, input (length));
        for (int channel = 0; channel < 2; ++channel)
            heard.copyFrom (channel, start, block, channel, 0, length);

        // The song runs at the old tempo up to the line and at the new one after it; the host
        // reports the new tempo from the next block on.
        const int end = start + length;
        if (end > line)
        {
            playHead.songQuarters = jumpQuarters + (end - line) * c.to / 60.0 / sampleRate;
            playHead.position.setPpqPosition (playHead.songQuarters);
            playHead.position.setBpm (c.to);
        }
    }

    ASSERT_TRUE (frozen);

    // Windows of 250 samples past the note's 5 ms fade-in.
    int silent = 0;
    for (int from = line + 250; from < line + 1500; from += 250)
        silent += heard.getRMSLevel (0, from, 250) < 0.02f ? 1 : 0;
    EXPECT_EQ (silent, 0) << "of 5 windows of the note's first 1,500 samples were silent";
}

INSTANTIATE_TEST_SUITE_P (HostTempoJumps, HostTempoJump,
                          ::testing::Values (JumpCase { "HalfTheTempo", 120.0, 60.0 }, JumpCase { "ThreeTimesTheTempo", 60.0, 180.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
