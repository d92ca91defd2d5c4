#include <gtest/gtest.h>

#include "processor/VanqMarrowfenProcessor.h"

#include <memory>
#include <ostream>

namespace
{
// Sets parameters the way a host does (normalised, notifying) and drives the processor without
// a play head, so its own "play" and "bpm" parameters are the transport.
class HostFacing : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const char* id)
    {
        if (auto* p = processor->getValueTreeState().getParameter (id))
            return *p;

        ADD_FAILURE() << "no parameter " << id;
        static juce::AudioParameterFloat missing ({ "missing", 1 }, "Missing", 0.0f, 1.0f, 0.0f);
        return missing;
    }

    void setReal (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    void prepareAndRun (double sampleRate = 48000.0, int blockSize = 512)
    {
        processor->prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    std::unique_ptr<VanqMarrowfenProcessor> processor = std::make_unique<VanqMarrowfenProcessor>();
};

TEST_F (HostFacing, IdentityAndMidiFlags)
{
    EXPECT_EQ (processor->getName(), "Marrowfen");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
}

TEST_F (HostFacing, DeclaresOneStereoInputAndOutputBus)
{
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);

    const auto* input = processor->getBus (true, 0);
    const auto* output = processor->getBus (false, 0);
    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (input->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (output->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (input->isEnabledByDefault());
    EXPECT_TRUE (output->isEnabledByDefault());
}

TEST_F (HostFacing, OneDefaultProgramThatCannotBeChanged)
{
    // Keep every parameter's value to show that choosing or renaming a program touches none.
    std::vector<float> before;
    for (auto* p : processor->getParameters())
        before.push_back (p->getValue());

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    for (const int index : { 0, 1, 5, -1, 1000 })
        EXPECT_EQ (processor->getProgramName (index), "Default") << index;

    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Renamed");
    processor->changeProgramName (3, "Other");

    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getProgramName (3), "Default");

    const auto& parameters = processor->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getValue(), before[(size_t) i]) << i;
}

//==============================================================================
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool supported;
};

void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BusLayouts : public ::testing::TestWithParam<LayoutCase>
{
protected:
    static void SetUpTestSuite() { processor = new VanqMarrowfenProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }
    static VanqMarrowfenProcessor* processor;
};

VanqMarrowfenProcessor* BusLayouts::processor = nullptr;

TEST_P (BusLayouts, AcceptedOnlyWhenInputMatchesOutputInMonoOrStereo)
{
    const auto& c = GetParam();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);

    EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported) << c.name;
}

const LayoutCase layoutCases[] {
    { "mono/mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
    { "stereo/stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
    { "mono in, stereo out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
    { "stereo in, mono out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
    { "disabled/disabled", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    { "disabled in, stereo out", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
    { "stereo in, disabled out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), false },
    { "LCR/LCR", juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false },
    { "quad/quad", juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false },
    { "5.1/5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    { "discrete 2/discrete 2", juce::AudioChannelSet::discreteChannels (2), juce::AudioChannelSet::discreteChannels (2), false },
};

INSTANTIATE_TEST_SUITE_P (Table, BusLayouts, ::testing::ValuesIn (layoutCases));

TEST_F (HostFacing, LayoutWithoutBusesIsRefused)
{
    // No buses at all reads as a disabled main input and output.
    EXPECT_FALSE (processor->isBusesLayoutSupported (juce::AudioProcessor::BusesLayout()));
}

//==============================================================================
// The tail: at least the field (four bars, never below 8 s), at least 30 s for the reverb, and
// for the delay the repeats until the echo has fallen by 80 dB: n = ceil(ln 0.0001 / ln f).
// Feedback 0.35 gives 9 repeats, 0.5 gives 14, 0.92 gives 111, 0 gives a single echo.
// The field is four bars of the bpm parameter once a block has run (no play head): 8 s at 120 bpm,
// 16 s at 60 bpm.
struct TailCase
{
    const char* name;
    int fxType; // 0 Off, 1 Saturation, 2 Bitcrush, 3 Delay, 4 Reverb
    int delaySync; // 0 Free, 1 Sync
    int delayDivision;
    float delayFree;
    float feedback;
    float bpm;
    double sampleRate;
    double expected;
};

void PrintTo (const TailCase& c, std::ostream* os) { *os << c.name; }

class TailLength : public HostFacing, public ::testing::WithParamInterface<TailCase> {};

TEST_P (TailLength, FollowsFieldAndMasterEffect)
{
    const auto& c = GetParam();
    setReal ("fxType", (float) c.fxType);
    setReal ("fxDelaySync", (float) c.delaySync);
    setReal ("fxDelayDivision", (float) c.delayDivision);
    setReal ("fxDelayFree", c.delayFree);
    setReal ("fxFeedback", c.feedback);
    setReal ("bpm", c.bpm);

    prepareAndRun (c.sampleRate);

    EXPECT_NEAR (processor->getTailLengthSeconds(), c.expected, 1.0e-3) << c.name;
}

// The field buffers are sized for 48 s at the prepared rate; most cases run at the lowest rate the
// processor prepares for, since the tail in seconds does not depend on it.
constexpr double lowRate = 8000.0;

const TailCase tailCases[] {
    // Four bars of 2 s at 120 bpm: the field is 8 s, the floor.
    { "off, 120 bpm", 0, 1, 3, 0.25f, 0.35f, 120.0f, 48000.0, 8.0 },
    { "off, 60 bpm: four bars of 4 s = 16 s", 0, 1, 3, 0.25f, 0.35f, 60.0f, lowRate, 16.0 },
    { "off, 120 bpm, 44.1 kHz", 0, 1, 3, 0.25f, 0.35f, 120.0f, 44100.0, 8.0 },
    // Types other than delay and reverb ignore the delay settings, even ones that would give 222 s.
    { "saturation", 1, 0, 6, 2.0f, 0.92f, 120.0f, lowRate, 8.0 },
    { "bitcrush", 2, 0, 6, 2.0f, 0.92f, 120.0f, lowRate, 8.0 },
    { "reverb", 4, 0, 6, 2.0f, 0.92f, 120.0f, lowRate, 30.0 },
    // Free delay of 0.25 s.
    { "delay free 0.25 s, feedback 0.35: 9 x 0.25 = 2.25 s < field", 3, 0, 3, 0.25f, 0.35f, 120.0f, lowRate, 8.0 },
    { "delay free 0.25 s, feedback 0.92: 111 x 0.25", 3, 0, 3, 0.25f, 0.92f, 120.0f, lowRate, 27.75 },
    { "delay free 0.25 s, feedback 0: one echo", 3, 0, 3, 0.25f, 0.0f, 120.0f, lowRate, 8.0 },
    { "delay free 2 s, feedback 0.5: 14 x 2", 3, 0, 3, 2.0f, 0.5f, 120.0f, lowRate, 28.0 },
    // Synced delay: 4 sixteenths per quarter x the division's quarters, at the bpm parameter.
    { "delay sync 1/1 at 120 bpm: 2 s x 111", 3, 1, 6, 0.25f, 0.92f, 120.0f, lowRate, 222.0 },
    { "delay sync 1/1 at 60 bpm: 4 s x 111", 3, 1, 6, 0.25f, 0.92f, 60.0f, lowRate, 444.0 },
    { "delay sync 1/4 T at 120 bpm: 1/3 s x 111", 3, 1, 11, 0.25f, 0.92f, 120.0f, lowRate, 37.0 },
    { "delay sync 1/8 D at 120 bpm: 0.375 s x 111", 3, 1, 7, 0.25f, 0.92f, 120.0f, lowRate, 41.625 },
    { "delay sync 1/64 at 120 bpm: 31.25 ms x 111 < field", 3, 1, 0, 0.25f, 0.92f, 120.0f, lowRate, 8.0 },
    // Free timing ignores the division and the tempo.
    { "delay free ignores sync division", 3, 0, 6, 0.25f, 0.92f, 60.0f, lowRate, 27.75 },
};

INSTANTIATE_TEST_SUITE_P (Table, TailLength, ::testing::ValuesIn (tailCases));

TEST_F (HostFacing, TailBeforePrepareIsAtLeastTheFloor)
{
    EXPECT_GE (processor->getTailLengthSeconds(), 8.0);
}

//==============================================================================
TEST_F (HostFacing, PrepareMakesTheRecordedFieldActive)
{
    processor->prepareToPlay (lowRate, 512);
    EXPECT_EQ (processor->getActiveField(), 0);
    const auto* fieldA = &processor->getActiveFieldEngine();

    parameter ("recordField").setValueNotifyingHost (1.0f); // "B"
    processor->prepareToPlay (lowRate, 512);
    EXPECT_EQ (processor->getActiveField(), 1);
    const auto* fieldB = &processor->getActiveFieldEngine();
    EXPECT_NE (fieldB, fieldA);

    // Preparing again keeps the parameters, so B stays active.
    processor->prepareToPlay (lowRate * 2, 256);
    EXPECT_EQ (processor->getActiveField(), 1);
    EXPECT_EQ (&processor->getActiveFieldEngine(), fieldB);
    EXPECT_NEAR (processor->getTailLengthSeconds(), 8.0, 1.0e-3); // field B was prepared too

    parameter ("recordField").setValueNotifyingHost (0.0f);
    processor->prepareToPlay (lowRate, 512);
    EXPECT_EQ (processor->getActiveField(), 0);
    EXPECT_EQ (&processor->getActiveFieldEngine(), fieldA);
}

TEST_F (HostFacing, PublishesBlockSize)
{
    processor->prepareToPlay (8000.0, 333);
    EXPECT_EQ (processor->lastBlockSize.load(), 333); // the maximum until a block arrives

    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->lastBlockSize.load(), 100);
}

TEST_F (HostFacing, ParameterValueReadsRawValueAndNullAsZero)
{
    EXPECT_EQ (processor->getParameterValue (nullptr), 0.0f);

    auto* mix = processor->getValueTreeState().getRawParameterValue ("mix");
    ASSERT_NE (mix, nullptr);
    EXPECT_FLOAT_EQ (processor->getParameterValue (mix), 0.5f); // default

    setReal ("mix", 0.3f);
    EXPECT_NEAR (processor->getParameterValue (mix), 0.3f, 1.0e-6f);
}
} // namespace
