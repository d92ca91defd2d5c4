// The step trigger: the probability gate, accents as gains, a recorded burst repeated by a head that
// its step triggers at every bar, and the same audio whatever the host's block size.

#include "ProcessorFixture.h"

#include "params/ParameterIds.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using marrowfen::params::headParamId;
using marrowfen::params::probabilityParamId;
using marrowfen::params::sequenceParamId;
using marrowfen::params::stepParamId;

constexpr juce::uint64 wrap = juce::uint64 { 1 } << 32;

// Every step switch of every head off (the factory pattern has one step on per head).
void clearSteps (ProcessorRig& rig)
{
    for (int head = 0; head < 6; ++head)
        for (int step = 0; step < 16; ++step)
            rig.setParameter (stepParamId (head, step), 0.0f);
}

//==============================================================================
struct GateCase
{
    juce::uint64 counter;
    int head;
    float probability;
    bool passes;
    const char* why;
};

void PrintTo (const GateCase& c, std::ostream* os) { *os << c.why; }

class ProbabilityGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P (ProbabilityGateTest, PassesWhenTheProbabilityExceedsTheHashedThreshold)
{
    const auto& c = GetParam();
    EXPECT_EQ (VanqMarrowfenProcessor::stepPassesProbability (c.counter, c.head, c.probability), c.passes) << c.why;
}

// Thresholds: counter 0, head 1: 0.0078; counter 1, head 1: 0.6444; counter 0, head 4: 0.4205. The
// counter's two 32-bit halves are XORed first, so 2^32 + 1 draws like 0 and 2^32 like 1.
INSTANTIATE_TEST_SUITE_P (
    Table, ProbabilityGateTest,
    ::testing::Values (GateCase { 5, 2, 0.0f, false, "probability 0 never plays" },
                       GateCase { 5, 2, -0.5f, false, "below 0 never plays" },
                       GateCase { 5, 2, 1.0f, true, "probability 1 always plays" },
                       GateCase { 5, 2, 3.0f, true, "above 1 always plays" },
                       GateCase { 0, 0, std::numeric_limits<float>::quiet_NaN(), false, "not a number never plays" },
                       GateCase { 0, 0, 0.5f, true, "first trigger, head 1: threshold 0.0078" },
                       GateCase { 0, 0, 0.0080f, true, "just above 0.0078" },
                       GateCase { 0, 0, 0.0077f, false, "just below 0.0078" },
                       GateCase { 1, 0, 0.5f, false, "second trigger, head 1: threshold 0.6444" },
                       GateCase { 1, 0, 0.645f, true, "just above 0.6444" },
                       GateCase { 1, 0, 0.644f, false, "just below 0.6444" },
                       GateCase { 0, 3, 0.421f, true, "head 4 at counter 0: threshold 0.4205" },
                       GateCase { 0, 3, 0.420f, false, "just below 0.4205" },
                       GateCase { wrap + 1, 0, 0.0080f, true, "2^32 + 1 folds to 0" },
                       GateCase { wrap + 1, 0, 0.0077f, false, "2^32 + 1 folds to 0" },
                       GateCase { wrap, 0, 0.645f, true, "2^32 folds to 1" },
                       GateCase { wrap, 0, 0.644f, false, "2^32 folds to 1" }));

TEST (ProbabilityGate, CountersThatFoldAlikeDrawAlikeAndTheRateMatchesTheProbability)
{
    int passes = 0;
    constexpr int count = 20000;

    for (juce::uint64 counter = 0; counter < count; ++counter)
    {
        for (int head = 0; head < 6; ++head)
        {
            for (const float p : { 0.1f, 0.5f, 0.9f })
            {
                // (2^32 x 7) + n XOR-folds to n ^ 7.
                const bool here = VanqMarrowfenProcessor::stepPassesProbability (counter ^ 7u, head, p);
                ASSERT_EQ (VanqMarrowfenProcessor::stepPassesProbability (7 * wrap + counter, head, p), here)
                    << counter << " " << head << " " << p;
            }
        }

        passes += VanqMarrowfenProcessor::stepPassesProbability (counter, 2, 0.3f) ? 1 : 0;
    }

    // A uniform draw: 30 % of the steps play, give or take a few standard deviations (0.3 %).
    EXPECT_NEAR (passes / (double) count, 0.3, 0.012);
}

//==============================================================================
class StepTriggerTest : public ProcessorFixture
{
protected:
    static constexpr int sixteenth = 6000; // samples at 48 kHz and 120 bpm

    // Renders one sixteenth note per block, so that a step triggers at each block's first sample,
    // and notes per head whether its voice was triggered at that step: a Hold voice plays on, and
    // only a trigger brings its elapsed count back to one block's length.
    std::vector<std::array<bool, 6>> stepsPlayed (int steps)
    {
        std::vector<std::array<bool, 6>> played;

        for (int k = 0; k < steps; ++k)
        {
            juce::AudioBuffer<float> block (2, sixteenth);
            block.clear();
            render (block, sixteenth);

            std::array<bool, 6> heads {};
            for (int h = 0; h < 6; ++h)
            {
                const auto& voice = processor.getActiveFieldEngine().voices[(size_t) h];
                heads[(size_t) h] = voice.active && voice.elapsed == (double) sixteenth;
            }
            played.push_back (heads);
        }
        return played;
    }
};

TEST_F (StepTriggerTest, TheSameSongFromAStopDrawsTheSameSteps)
{
    clearSteps (*this);
    for (const int head : { 0, 3 })
    {
        setParameter (headParamId (head, "playMode"), 3.0f);
        for (int step = 0; step < 16; ++step)
        {
            setParameter (stepParamId (head, step), 1.0f);
            setParameter (probabilityParamId (head, step), 0.5f);
        }
    }
    playHeadAt (120.0);
    prepare();

    const auto first = stepsPlayed (32);

    // One stopped block resets the counter; the song starts again from its beginning.
    playHeadAt (120.0, 4, 4, false);
    processOneBlock (512);
    playHeadAt (120.0);
    const auto second = stepsPlayed (32);

    for (size_t k = 0; k < first.size(); ++k)
    {
        // Step k is the k-th trigger since the start: counter k, drawn per head.
        EXPECT_EQ (first[k][0], VanqMarrowfenProcessor::stepPassesProbability (k, 0, 0.5f)) << "step " << k;
        EXPECT_EQ (first[k][3], VanqMarrowfenProcessor::stepPassesProbability (k, 3, 0.5f)) << "step " << k;
        EXPECT_EQ (first[k], second[k]) << "step " << k;
        for (const int silent : { 1, 2, 4, 5 })
            EXPECT_FALSE (first[k][(size_t) silent]);
    }

    // Threshold 0.0078 at counter 0 and 0.6444 at counter 1 for head 1; 0.4205 at counter 0 for head 4.
    EXPECT_TRUE (first[0][0]);
    EXPECT_FALSE (first[1][0]);
    EXPECT_TRUE (first[0][3]);
}

TEST_F (StepTriggerTest, TheAccentIsTheTriggerGain)
{
    clearSteps (*this);
    const float accents[6] { 1.5f, 0.0f, 0.75f, 1.0f, 0.25f, 1.2f };
    for (int head = 0; head < 6; ++head)
    {
        setParameter (headParamId (head, "playMode"), 3.0f);
        setParameter (stepParamId (head, 0), 1.0f);
        setParameter (sequenceParamId (head, 0, 2), accents[head]);
    }
    playHeadAt (120.0);
    prepare();

    processOneBlock (64);
    for (int head = 0; head < 6; ++head)
    {
        const auto& voice = processor.getActiveFieldEngine().voices[(size_t) head];
        EXPECT_TRUE (voice.active) << head;
        EXPECT_FLOAT_EQ (voice.gain, accents[head]) << head;
        EXPECT_EQ (voice.keyRate, 1.0f);
        EXPECT_EQ (voice.keyPitch, 1.0f);
        EXPECT_EQ (voice.midiNote, -1);
    }
}

//==============================================================================
// Head 1 repeats a 1/16 window (6,000 samples) 8 times from its step at every bar. Its position,
// time 4.5, is (1 - 4.5 / 6) x 8 s = 2 s: field sample 96,000, which the write head (restarted at the
// transport start) records at song sample 96,000 + n x 384,000. A 100-sample burst enters at song
// sample 97,000, 1,000 samples into the window.
TEST_F (StepTriggerTest, ARecordedBurstRepeatsWhereTheBarTriggersReadIt)
{
    clearSteps (*this);
    setParameter (stepParamId (0, 0), 1.0f);
    setParameter (headParamId (0, "playMode"), 0.0f);
    setParameter (headParamId (0, "sizeLock"), 4.0f);
    setParameter (headParamId (0, "modeAmount"), 1.0f);
    setParameter (headParamId (0, "level"), 1.0f);
    setParameter (headParamId (0, "time"), 4.5f);
    setParameter ("mix", 1.0f);
    setParameter ("feedback", 0.0f);
    setParameter ("input", 1.0f);
    playHeadAt (120.0);
    prepare();

    constexpr int bar = 96000;
    constexpr int segment = 6000;
    constexpr int burstOffset = 1000;
    constexpr int burstLength = 100;
    const int total = 6 * bar + 2000;

    juce::AudioBuffer<float> input (2, total);
    input.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < burstLength; ++i)
            input.setSample (c, bar + burstOffset + i, 0.5f);

    const auto output = render (input, 512);
    ASSERT_FLOAT_EQ (processor.getHeadPositionSeconds (0), 2.0f);

    // Where a repeat carries the burst: segment k of the trigger at the start of bar b.
    // Bar 2 (its write head is at the window): the first segment reads each sample just before it is
    // written, so it hears the field's old (empty) content; the later 7 carry the burst. Bars 3 to 5
    // (bar 5 is the field's second lap) read it in all 8. Bar 6 writes over the window again: its
    // first segment still reads the old lap with the burst, the later ones the new silent lap.
    std::vector<int> repeatStarts;
    for (int k = 1; k < 8; ++k)
        repeatStarts.push_back (1 * bar + k * segment);
    for (int b = 2; b <= 4; ++b)
        for (int k = 0; k < 8; ++k)
            repeatStarts.push_back (b * bar + k * segment);
    repeatStarts.push_back (5 * bar);

    // Full level, accent 1 and no fade 1,000 samples into a segment: the recorded tanh(0.5),
    // saturated by the output stage at mix 1.
    const float level = 0.87f * std::tanh (1.15f * std::tanh (0.5f));

    std::vector<float> expected ((size_t) total, 0.0f);
    for (const int start : repeatStarts)
        for (int i = 0; i < burstLength; ++i)
            expected[(size_t) (start + burstOffset + i)] = level;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            ASSERT_NEAR (output.getSample (c, i), expected[(size_t) i], 1e-6f)
                << "channel " << c << ", sample " << i << " (bar " << i / bar + 1 << ", " << i % bar << ")";
}

//==============================================================================
TEST (StepTriggerBlockSizes, HeadsFromTheSequenceAndFromNotesSoundTheSameInAnyBlockSize)
{
    const std::initializer_list<int> blockSizes { 512, 61, 1 };
    const std::vector<int> sizes (blockSizes);
    int current = -1;

    const auto configure = [&current] (ProcessorRig& rig)
    {
        ++current;
        rig.playHeadAt (240.0); // a sixteenth note is 3,000 samples
        rig.setParameter ("mix", 0.7f);
        rig.setParameter ("feedback", 0.4f);
        rig.setParameter ("sequenceResolution", 1.0f); // thirty-second steps of 1,500 samples

        for (int head = 0; head < 3; ++head)
        {
            rig.setParameter (headParamId (head, "time"), 5.9f - 0.2f * (float) head); // 3,000, 9,000, 15,000
            rig.setParameter (headParamId (head, "sizeLock"), 3.0f);
            rig.setParameter (headParamId (head, "chokeGroup"), 1.0f);
        }

        rig.setParameter (headParamId (0, "modeAmount"), 1.0f);
        rig.setParameter (headParamId (1, "playMode"), 1.0f);
        rig.setParameter (headParamId (1, "reverse"), 1.0f);
        rig.setParameter (headParamId (1, "drift"), 0.5f);
        rig.setParameter (headParamId (2, "playMode"), 3.0f);
        rig.setParameter (headParamId (2, "modeAmount"), 0.3f);

        for (int step = 0; step < 32; ++step)
        {
            rig.setParameter (stepParamId (0, step), step % 3 == 0 ? 1.0f : 0.0f);
            rig.setParameter (stepParamId (1, step), 1.0f);
            rig.setParameter (probabilityParamId (1, step), 0.4f);
            rig.setParameter (sequenceParamId (1, step, 2), 0.25f + 0.04f * (float) step);
        }
    };

    // Note 38 selects and holds head 3, note 72 retriggers it at twice the rate, the note-off lets it go.
    struct Note { int sample; juce::MidiMessage message; };
    const std::vector<Note> notes {
        { 4321, juce::MidiMessage::noteOn (1, 38, (juce::uint8) 90) },
        { 9000, juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127) },
        { 15007, juce::MidiMessage::noteOff (1, 72) },
        { 21000, juce::MidiMessage::noteOn (2, 36, (juce::uint8) 64) },
    };

    const auto midiForBlock = [&] (int start, juce::MidiBuffer& midi)
    {
        const int length = sizes[(size_t) current];
        for (const auto& note : notes)
            if (note.sample >= start && note.sample < start + length)
                midi.addEvent (note.message, note.sample - start);
    };

    const auto input = ProcessorRig::noise (30000);
    const auto outputs = renderWithBlockSizes (input, blockSizes, configure, midiForBlock);

    // The heads are heard: the output is more than the dry 30 % of the input.
    float wet = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            wet = std::max (wet, std::abs (outputs[0].getSample (c, i) - 0.3f * input.getSample (c, i)));
    ASSERT_GT (wet, 0.01f);

    expectSameAudio (outputs[1], outputs[0], 1e-6f, "blocks of 61");
    expectSameAudio (outputs[2], outputs[0], 1e-6f, "blocks of 1");
}
} // namespace
