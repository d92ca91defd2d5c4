// Hosts deactivate and prepare a plug-in again for routine reasons (an export, a new block size, a
// restarted audio device, a new sample rate). The recorded fields, their frozen state and the
// stored slots are the user's material and must come through it.

#include "StateFixture.h"

#include <cmath>

using namespace statetest;

namespace
{
struct ReprepareCase
{
    const char* name;
    double fromRate;
    int fromBlock;
    double toRate;
    int toBlock;
    double bpm;
    bool frozen;        // both fields frozen; otherwise they go on recording after the prepare
    int expectedLength; // four bars at bpm and toRate, rounded halves away from zero
};

void PrintTo (const ReprepareCase& c, std::ostream* os) { *os << c.name; }

class Reprepare : public ::testing::TestWithParam<ReprepareCase>, public ProcessorRig
{
protected:
    // A lap of noise recorded into field A, then one into field B, with the host playing at the
    // case's tempo; B stays active. Frozen: both fields frozen and B's recording stored in slot 2.
    void recordBothFields (const ReprepareCase& c)
    {
        setParameter ("freezeQuantize", 0.0f); // switches and freezes at once
        playHeadAt (c.bpm);
        prepare (c.fromRate, c.fromBlock);

        const int lap = (int) std::ceil (c.fromRate * 60.0 / c.bpm * 16.0 / c.fromBlock + 1.0) * c.fromBlock;
        render (noise (lap), c.fromBlock);
        setParameter ("recordField", 1.0f);
        render (noise (lap, true, 0.25f), c.fromBlock);

        if (c.frozen)
        {
            setParameter ("freeze", 1.0f);
            setParameter ("freezeB", 1.0f);
            render (silence (c.fromBlock), c.fromBlock);
            processor.setSelectedSlot (2);
            ASSERT_TRUE (processor.storeFieldToSelectedSlot());
        }
    }

    void reprepare (const ReprepareCase& c)
    {
        processor.releaseResources();
        prepare (c.toRate, c.toBlock);
    }
};

// The loader's conversion of a saved field to `length` samples at `rate`: what a state saved at
// another rate becomes when it is loaded.
stateblob::Field convertedField (const stateblob::Field& saved, double rate, int length)
{
    juce::AudioBuffer<float> audio (2, saved.numSamples);
    for (int c = 0; c < 2; ++c)
        std::copy (saved.audio->channel (c).begin(), saved.audio->channel (c).end(), audio.getWritePointer (c));

    FieldInfo info;
    info.writePosition = saved.writePosition;
    info.fieldOrigin = saved.fieldOrigin;
    info.songPosition = saved.songPosition;
    info.samplesPerBeat = saved.samplesPerBeat;
    info.gridValid = saved.gridValid;

    auto engine = std::make_unique<FieldEngine>();
    engine->prepare (rate, 512);
    EXPECT_TRUE (engine->loadField (audio, &info, length));
    engine->applyPendingBuffer();

    juce::AudioBuffer<float> converted (2, length);
    EXPECT_TRUE (engine->copyFieldTo (converted));
    const auto facts = engine->getFieldInfo();

    stateblob::Field field;
    field.present = true;
    field.numSamples = length;
    field.lengthSeconds = length / engine->getSampleRate();
    field.writePosition = facts.writePosition;
    field.fieldOrigin = facts.fieldOrigin;
    field.songPosition = facts.songPosition;
    field.samplesPerBeat = facts.samplesPerBeat;
    field.gridValid = facts.gridValid;

    stateblob::Audio samples;
    samples.left.assign (converted.getReadPointer (0), converted.getReadPointer (0) + length);
    samples.right.assign (converted.getReadPointer (1), converted.getReadPointer (1) + length);
    field.audio = samples;
    return field;
}

// The audio of both fields from sample `from` on; a block rendered while recording after the
// prepare writes the field's first samples (the transport starts and writing restarts at 0).
void expectSameAudioFrom (const stateblob::Field& actual, const stateblob::Field& expected, int from,
                          const std::string& what)
{
    ASSERT_EQ (actual.numSamples, expected.numSamples) << what;
    ASSERT_TRUE (actual.audio.has_value() && expected.audio.has_value()) << what;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < expected.numSamples; ++i)
            ASSERT_EQ (actual.audio->channel (c)[(size_t) i], expected.audio->channel (c)[(size_t) i])
                << what << ", channel " << c << ", sample " << i;
}

// The field as a block that plays it leaves it: the field loop brings the grid facts of a converted
// field onto the block's own beat length. Converted lengths are whole samples, so the facts may move
// by up to a sample in a field's length (under 1e-5 of them here).
void expectSameRecording (const stateblob::Field& actual, const stateblob::Field& expected, const std::string& what)
{
    ASSERT_EQ (actual.present, expected.present) << what;
    EXPECT_EQ (actual.numSamples, expected.numSamples) << what;
    EXPECT_EQ (actual.writePosition, expected.writePosition) << what;
    EXPECT_EQ (actual.gridValid, expected.gridValid) << what;

    for (const auto& [a, e] : { std::pair { actual.fieldOrigin, expected.fieldOrigin },
                                std::pair { actual.songPosition, expected.songPosition },
                                std::pair { actual.samplesPerBeat, expected.samplesPerBeat } })
        EXPECT_NEAR (a, e, 1.0e-5 * std::max (1.0, std::abs (e))) << what;

    expectSameAudio (actual.audio, expected.audio, what);
}

bool hasSound (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples()) > 1.0e-4f;
}
} // namespace

TEST_P (Reprepare, TheFieldsFrozenStateAndSlotsSurvive)
{
    const auto& c = GetParam();
    recordBothFields (c);
    if (HasFatalFailure())
        return;

    const auto before = savedBlob (processor);
    for (const auto& field : before.fields)
    {
        ASSERT_TRUE (field.present);
        ASSERT_GT (field.audio->left.size(), 0u);
    }
    ASSERT_TRUE (std::any_of (before.fields[0].audio->left.begin(), before.fields[0].audio->left.end(),
                              [] (float s) { return s != 0.0f; }))
        << "field A holds the recording";

    reprepare (c);
    const auto after = savedBlob (processor);

    EXPECT_EQ (after.activeField, 1);
    std::array<stateblob::Field, 2> expected;
    for (size_t f = 0; f < 2; ++f)
    {
        const auto what = std::string ("field ") + "AB"[f];
        expected[f] = c.toRate == c.fromRate ? before.fields[f] : convertedField (before.fields[f], c.toRate, c.expectedLength);
        EXPECT_EQ (expected[f].numSamples, c.expectedLength) << what;
        expectSameField (after.fields[f], expected[f], what + ", saved right after the prepare");
    }

    for (size_t s = 0; s < 6; ++s)
    {
        ASSERT_EQ (after.slots[s].present, before.slots[s].present) << "slot " << s;
        if (before.slots[s].present)
        {
            EXPECT_TRUE (after.slots[s].audio->left == before.slots[s].audio->left
                         && after.slots[s].audio->right == before.slots[s].audio->right) << "slot " << s;
        }
    }
    EXPECT_EQ (before.slots[2].present, c.frozen);

    // The next blocks play the fields: frozen, they are heard and stay as they are; recording, the
    // first block's samples are new and the rest is the old recording, not a cleared field.
    const auto output = render (silence (8 * c.toBlock), c.toBlock);
    const auto played = savedBlob (processor);

    EXPECT_EQ (rawValue (processor, "freeze") > 0.5f, c.frozen);
    EXPECT_EQ (rawValue (processor, "freezeB") > 0.5f, c.frozen);
    EXPECT_EQ (processor.fieldFrozen.load(), c.frozen);

    if (c.frozen)
    {
        for (size_t f = 0; f < 2; ++f)
            expectSameRecording (played.fields[f], expected[f], std::string ("field ") + "AB"[f] + ", saved after playing");
        EXPECT_TRUE (hasSound (output)) << "the heads replay the frozen field";
    }
    else
    {
        EXPECT_EQ (played.fields[1].numSamples, c.expectedLength);
        expectSameAudioFrom (played.fields[1], expected[1], 8 * c.toBlock, "the recording field B after playing");
        expectSameRecording (played.fields[0], expected[0], "field A, not played");
    }
}

const ReprepareCase reprepareCases[] {
    // 4 bars at 120 bpm: 8 s.
    { "SameRateFrozen", 48000.0, 512, 48000.0, 512, 120.0, true, 384000 },
    { "SameRateRecording", 48000.0, 512, 48000.0, 512, 120.0, false, 384000 },
    { "OtherBlockSizeFrozen", 48000.0, 512, 48000.0, 128, 120.0, true, 384000 },
    { "From44k1To48kFrozen", 44100.0, 441, 48000.0, 480, 120.0, true, 384000 },
    { "From48kTo96kFrozen", 48000.0, 512, 96000.0, 512, 120.0, true, 768000 },
    { "From96kTo44k1Frozen", 96000.0, 512, 44100.0, 512, 120.0, true, 352800 },
    // 4 bars at 101 bpm: 419,168.32 samples at 44.1 kHz (419,168), 456,237.62 at 48 kHz (456,238).
    // The recording's duration alone would give 456,237 samples at 48 kHz, and the next block's
    // length change would clear a recording field.
    { "From44k1To48kRecordingAt101Bpm", 44100.0, 441, 48000.0, 480, 101.0, false, 456238 },
    { "From44k1To48kFrozenAt101Bpm", 44100.0, 441, 48000.0, 480, 101.0, true, 456238 },
};

INSTANTIATE_TEST_SUITE_P (Cases, Reprepare, ::testing::ValuesIn (reprepareCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
