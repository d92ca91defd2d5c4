// Samples that are not finite numbers, from a damaged saved state or from the host's input, must
// not reach the fields, the stored slots or the master effect: once recorded and fed back, or held
// in a delay or reverb, they would make every later output sample non-finite.

#include "StateFixture.h"

#include <cmath>
#include <limits>

using namespace statetest;

namespace
{
struct BadValue
{
    const char* name;
    float value;
};

const BadValue badValues[] {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "PlusInfinity", std::numeric_limits<float>::infinity() },
    { "MinusInfinity", -std::numeric_limits<float>::infinity() },
};

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

bool allFinite (const stateblob::Audio& audio)
{
    for (int c = 0; c < 2; ++c)
        for (float sample : audio.channel (c))
            if (! std::isfinite (sample))
                return false;
    return true;
}

//==============================================================================
// A saved state whose field and slot audio hold a bad value at a few places: the field on both
// channels, at its ends and in a run of two; the slot once.
class NonFiniteFieldAudio : public ::testing::TestWithParam<BadValue> {};

TEST_P (NonFiniteFieldAudio, LoadsAsSilence)
{
    constexpr double rate = 8000.0;
    constexpr int eightSeconds = 64000; // 4 bars at 120 bpm
    const float bad = GetParam().value;

    const auto clean = stateblob::testAudio (eightSeconds, 11);
    auto damaged = clean;
    const std::vector<std::pair<int, int>> badPlaces { { 0, 0 }, { 0, 1000 }, { 0, 1001 }, { 1, 4000 }, { 0, eightSeconds - 1 } };
    for (const auto& [channel, index] : badPlaces)
        (channel == 0 ? damaged.left : damaged.right)[(size_t) index] = bad;

    const auto cleanSlot = stateblob::testAudio (4000, 12);
    auto damagedSlot = cleanSlot;
    damagedSlot.left[17] = bad;

    const auto state = stateblob::Writer()
                           .header()
                           .xml (frozenTreeXml())
                           .slot (damagedSlot)
                           .emptySlots (5)
                           .int32 (0)
                           .field (damaged, 8.0, 100)
                           .boolean (false)
                           .block();

    ProcessorRig rig;
    rig.playHeadAt (120.0);
    rig.prepare (rate, 256);
    load (rig.processor, state);

    // The heads play the frozen field for two seconds.
    const auto output = rig.render (silence (16000), 256);
    EXPECT_TRUE (allFinite (output));
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.0f) << "the heads play the field";

    const auto saved = savedBlob (rig.processor);
    ASSERT_TRUE (saved.fields[0].present);
    ASSERT_TRUE (saved.fields[0].audio.has_value());
    ASSERT_EQ (saved.fields[0].numSamples, eightSeconds);

    auto expected = clean;
    for (const auto& [channel, index] : badPlaces)
        (channel == 0 ? expected.left : expected.right)[(size_t) index] = 0.0f;
    EXPECT_TRUE (saved.fields[0].audio->left == expected.left);
    EXPECT_TRUE (saved.fields[0].audio->right == expected.right);

    ASSERT_TRUE (saved.slots[0].present && saved.slots[0].audio.has_value());
    EXPECT_TRUE (allFinite (*saved.slots[0].audio));
    EXPECT_EQ (saved.slots[0].audio->left[17], 0.0f);
    EXPECT_TRUE (saved.slots[0].audio->right == cleanSlot.right);

    // The slot loaded into the field brings no bad sample with it either.
    rig.processor.setSelectedSlot (0);
    ASSERT_TRUE (rig.processor.loadSelectedSlotToField());
    EXPECT_TRUE (allFinite (rig.render (silence (8000), 256)));
    const auto afterSlot = savedBlob (rig.processor);
    ASSERT_TRUE (afterSlot.fields[0].audio.has_value());
    EXPECT_TRUE (allFinite (*afterSlot.fields[0].audio));
}

INSTANTIATE_TEST_SUITE_P (Values, NonFiniteFieldAudio, ::testing::ValuesIn (badValues),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// One bad input sample on each channel while the field records with feedback 0.9 and the master
// delay or reverb works on everything. The processor takes it as silence, everywhere, the dry path
// included: the output and the recording are exactly those of the same input with 0 in its place.
struct BadInputCase
{
    BadValue bad;
    int fxType; // 3 delay, 4 reverb
};

void PrintTo (const BadInputCase& c, std::ostream* os) { *os << c.bad.name << " fx " << c.fxType; }

class NonFiniteInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P (NonFiniteInput, IsTakenAsSilence)
{
    const auto& c = GetParam();
    constexpr int blockSize = 512;
    constexpr int badIndex = 5000;

    const auto run = [&] (float value, stateblob::Blob& saved)
    {
        ProcessorRig rig;
        rig.setParameter ("feedback", 0.9f);
        rig.setParameter ("fxType", (float) c.fxType);
        rig.setParameter ("fxSource", 3.0f); // all
        rig.setParameter ("fxAmount", 1.0f);
        rig.setParameter ("fxFeedback", 0.9f);
        rig.playHeadAt (120.0);
        rig.prepare (ProcessorRig::sampleRate, blockSize);

        auto input = ProcessorRig::noise (96000); // 2 s
        input.setSample (0, badIndex, value);
        input.setSample (1, badIndex + 7, value);

        const auto output = rig.render (input, blockSize);
        saved = savedBlob (rig.processor);
        return output;
    };

    stateblob::Blob withBad, withZero;
    const auto output = run (c.bad.value, withBad);
    const auto reference = run (0.0f, withZero);

    EXPECT_TRUE (allFinite (output));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), reference.getSample (channel, i))
                << "channel " << channel << ", sample " << i;

    for (size_t f = 0; f < 2; ++f)
    {
        ASSERT_EQ (withBad.fields[f].present, withZero.fields[f].present) << "field " << f;
        if (! withBad.fields[f].present)
            continue;
        ASSERT_TRUE (withBad.fields[f].audio.has_value()) << "field " << f;
        EXPECT_TRUE (allFinite (*withBad.fields[f].audio)) << "field " << f;
        EXPECT_TRUE (withBad.fields[f].audio->left == withZero.fields[f].audio->left) << "field " << f;
        EXPECT_TRUE (withBad.fields[f].audio->right == withZero.fields[f].audio->right) << "field " << f;
    }
}

std::vector<BadInputCase> badInputCases()
{
    std::vector<BadInputCase> cases;
    for (const auto& bad : badValues)
        for (const int fxType : { 3, 4 })
            cases.push_back ({ bad, fxType });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Values, NonFiniteInput, ::testing::ValuesIn (badInputCases()),
                          [] (const auto& testInfo)
                          {
                              return std::string (testInfo.param.bad.name)
                                     + (testInfo.param.fxType == 3 ? "Delay" : "Reverb");
                          });
} // namespace
