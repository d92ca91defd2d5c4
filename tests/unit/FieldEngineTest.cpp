// The field itself: buffers, length, reads, loading, copying out and grid snapping.

#include "FieldEngineProbe.h"
#include "HeldLayoutChange.h"

#include "engine/FieldEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> makeSource (int channels, int length, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> source (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            source.setSample (c, i, value (c, i));
    return source;
}

// Marks as position -> level, wherever in the cell array they sit.
std::map<int, int> marksOf (const FieldEngine& engine)
{
    std::map<int, int> marks;
    for (const auto& cell : engine.gridMarks)
        if (const int m = cell.load(); m >= 0)
            marks[m / 4] = m % 4;
    return marks;
}

class FieldEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { engine.prepare (rate, 512); }

    // Loads content of exactly the field's length (copied sample for sample) and takes it over.
    void loadExact (const std::function<float (int, int)>& value, const FieldInfo* info = nullptr)
    {
        const int length = engine.getPublishedLength();
        ASSERT_TRUE (engine.loadField (makeSource (2, length, value), info));
        engine.applyPendingBuffer();
    }

    // Records numSamples of a constant input with silent heads, feedback 0 and mix 0.
    void record (float input, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, numSamples);
        engine.process (buffer, heads, 1.0f, 0.0f, 0.0f, false, 0, numSamples, true, true);
    }

    std::unique_ptr<FieldEngine> owner = std::make_unique<FieldEngine>();
    FieldEngine& engine = *owner;
    std::array<HeadParams, 6> heads {};
};

//==============================================================================
struct PrepareCase
{
    double requestedRate;
    double expectedRate;
    int capacity;    // ceil(48 s x rate)
    int fieldLength; // 8 s until the processor sets the tempo length
};

class FieldEnginePrepareTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P (FieldEnginePrepareTest, SizesTheRecordingBufferToFortyEightSecondsAndStartsWithEightSeconds)
{
    const auto& c = GetParam();
    auto engine = std::make_unique<FieldEngine>();
    engine->prepare (c.requestedRate, 256);

    EXPECT_DOUBLE_EQ (engine->getSampleRate(), c.expectedRate);
    EXPECT_EQ (engine->fieldBuffers[0].getNumChannels(), 2);
    EXPECT_EQ (engine->fieldBuffers[0].getNumSamples(), c.capacity);
    EXPECT_EQ (engine->getCapacity(), c.capacity);

    // The second buffer only takes loaded recordings: no memory until the first load, then the full size.
    EXPECT_EQ (engine->fieldBuffers[1].getNumSamples(), 0);
    juce::AudioBuffer<float> recording (2, 64);
    recording.clear();
    ASSERT_TRUE (engine->loadField (recording, nullptr));
    EXPECT_EQ (engine->fieldBuffers[1].getNumChannels(), 2);
    EXPECT_EQ (engine->fieldBuffers[1].getNumSamples(), c.capacity);
    EXPECT_EQ (engine->fieldLength, c.fieldLength);
    EXPECT_EQ (engine->getPublishedLength(), c.fieldLength);
    EXPECT_EQ (engine->storedLength[0].load(), c.fieldLength);
    EXPECT_EQ (engine->currentCell, -1);
    EXPECT_EQ (engine->gridMarks[0].load(), -1);
    EXPECT_EQ (engine->gridMarks[2047].load(), -1);
}

INSTANTIATE_TEST_SUITE_P (Rates, FieldEnginePrepareTest,
                          ::testing::Values (PrepareCase { 48000.0, 48000.0, 2304000, 384000 },
                                             PrepareCase { 44100.0, 44100.0, 2116800, 352800 },
                                             // below the floor: taken as 8,000 Hz
                                             PrepareCase { 4000.0, 8000.0, 384000, 64000 },
                                             // not a rate at all: the construction default
                                             PrepareCase { std::numeric_limits<double>::quiet_NaN(), 48000.0, 2304000, 384000 }));

TEST_F (FieldEngineTest, PrepareDerivesTheDeclickAndSmoothingSteps)
{
    // exp(-1 / (48000 x 0.003)) = exp(-1/144); 1 - exp(-1 / (48000 x 0.005)) = 1 - exp(-1/240)
    EXPECT_NEAR (engine.declickCoefficient, 0.9930795, 1e-6);
    EXPECT_NEAR (engine.smoothingCoefficient, 0.0041580, 1e-6);
    EXPECT_EQ (engine.ownClock.gate[0], 1.0f);
    EXPECT_EQ (engine.stutterBank.buffers[0].getNumSamples(), 96001); // ceil(2 s) + 1
}

//==============================================================================
TEST_F (FieldEngineTest, SetLengthClampsToEightSamplesAndTheCapacity)
{
    const int capacity = 2304000;
    const std::vector<std::pair<int, int>> cases {
        { 5, 8 }, { -100, 8 }, { 8, 8 }, { 1000, 1000 }, { capacity, capacity }, { capacity + 1, capacity },
        { std::numeric_limits<int>::max(), capacity },
    };

    for (const auto& [requested, expected] : cases)
    {
        engine.setLength (requested, false);
        EXPECT_EQ (engine.fieldLength, expected) << requested;
        EXPECT_EQ (engine.getPublishedLength(), expected) << requested;
    }
}

TEST_F (FieldEngineTest, SettingTheSameLengthClearsOnlyWhenTheStoredLengthDiffers)
{
    engine.setLength (1000, false);
    record (0.5f, 10);
    ASSERT_EQ (engine.writePosition, 10);

    // Same length, same stored length: nothing happens.
    engine.setLength (1000, false);
    EXPECT_EQ (engine.writePosition, 10);
    EXPECT_NEAR (engine.readSample (0, 3.0), std::tanh (0.5f), 1e-6);

    // A held stretch leaves the stored length at 1000; unfreezing at the new length clears.
    engine.setLength (500, true);
    EXPECT_EQ (engine.storedLength[0].load(), 1000);
    engine.setLength (500, false);
    EXPECT_EQ (engine.storedLength[0].load(), 500);
    EXPECT_EQ (engine.writePosition, 0);
    EXPECT_EQ (engine.readSample (0, 3.0), 0.0f);
}

TEST_F (FieldEngineTest, HalvingWithKeptContentStretchesReadsWritePositionAndMarks)
{
    engine.setLength (1000, false);

    // Sixteenths of 25 samples whose song grid starts one sample before the field: marks at
    // 24, 49, 74, ... 999, the k-th being sixteenth k = (m + 1) / 25.
    FieldInfo info;
    info.writePosition = 301;
    info.fieldOrigin = 1.0;
    info.samplesPerBeat = 100.0;
    info.gridValid = true;
    loadExact ([] (int c, int i) { return (float) (c + 1) * (float) i / 1000.0f; }, &info);
    ASSERT_EQ (engine.writePosition, 301);

    engine.setLength (500, true);

    EXPECT_EQ (engine.getPublishedLength(), 500);
    EXPECT_EQ (engine.writePosition, 150); // 150.5 rounds to even
    EXPECT_EQ (engine.getPublishedWritePosition(), 150);

    // Sample i of the new field is old sample 2i.
    for (int i : { 0, 1, 123, 250, 499 })
    {
        EXPECT_FLOAT_EQ (engine.readSample (0, i), (float) (2 * i) / 1000.0f) << i;
        EXPECT_FLOAT_EQ (engine.readSample (1, i), 2.0f * (float) (2 * i) / 1000.0f) << i;
    }

    const auto marks = marksOf (engine);
    EXPECT_EQ (marks.at (12), 1);  // 24 -> 12
    EXPECT_EQ (marks.at (24), 1);  // 49 -> 24.5, to even
    EXPECT_EQ (marks.at (37), 1);  // 74 -> 37
    EXPECT_EQ (marks.at (50), 2);  // 99 -> 49.5, to even; sixteenth 4 begins a beat
    EXPECT_EQ (marks.at (200), 3); // 399 -> 199.5; sixteenth 16 begins a bar
    EXPECT_EQ (marks.at (499), 2); // 999 -> 499.5 -> 500, clamped to the last sample; sixteenth 40
    EXPECT_EQ (marks.size(), 40u);

    // Saving a stretched field saves it resampled to the field length.
    juce::AudioBuffer<float> saved (2, 500);
    ASSERT_TRUE (engine.copyFieldTo (saved));
    EXPECT_FLOAT_EQ (saved.getSample (0, 321), 0.642f);
}

//==============================================================================
// A field that records keeps its content through a length change of at most 1 %: the samples stay
// where they are, those past the new end are dropped, and what was never written (here stale audio
// of an earlier, cleared field) still reads as silence. Field of 10,000 samples (cells of about 4.9
// samples), recorded from sample 0 with a sixteenth every 25 samples.

struct KeptLengthCase
{
    const char* name;
    int recorded;      // samples recorded before the change
    int newLength;
    int writePosition; // after the change
};

class FieldEngineKeptLength : public FieldEngineTest, public ::testing::WithParamInterface<KeptLengthCase> {};

TEST_P (FieldEngineKeptLength, KeepsTheRecordingInPlace)
{
    const auto& c = GetParam();
    engine.setLength (20480, false);
    loadExact ([] (int, int) { return 0.9f; }); // stale audio under the field that follows
    ASSERT_EQ (engine.setLength (10000, false), FieldEngine::LengthChange::cleared);

    engine.samplesPerBeat.store (100.0);
    engine.gridValid.store (true);
    record (0.5f, c.recorded);

    ASSERT_EQ (engine.setLength (c.newLength, false), FieldEngine::LengthChange::kept);
    EXPECT_EQ (engine.getPublishedLength(), c.newLength);
    EXPECT_EQ (engine.writePosition, c.writePosition);

    const int kept = std::min (c.recorded, c.newLength);
    for (int i = 0; i < c.newLength; ++i)
        ASSERT_EQ (engine.readSample (0, i), i < kept ? std::tanh (0.5f) : 0.0f) << i;

    std::vector<int> expectedMarks, marks;
    for (int position = 0; position < kept; position += 25)
        expectedMarks.push_back (position);
    for (const auto& [position, level] : marksOf (engine))
        marks.push_back (position);
    EXPECT_EQ (marks, expectedMarks);

    // Recording goes on from the write position without clearing what lies before it in its cell.
    record (1.0f, 100);
    EXPECT_EQ (engine.readSample (0, c.writePosition - 1), std::tanh (0.5f));
    EXPECT_NEAR (engine.readSample (0, c.writePosition), std::tanh (1.0f), 1e-6);
}

INSTANTIATE_TEST_SUITE_P (
    Lengths, FieldEngineKeptLength,
    ::testing::Values (KeptLengthCase { "shorter", 6000, 9950, 6000 },
                       KeptLengthCase { "longer", 6000, 10080, 6000 },
                       // The write head was past the new end: it wraps, the samples past the end go.
                       KeptLengthCase { "shorterThanTheRecording", 9980, 9950, 30 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FieldEngineTest, ARecordedOrLoadedFieldKeepsItsContentThroughASmallLengthChange)
{
    // Loaded and not yet recorded into: the loaded recording stays, as a recorded one does.
    engine.setLength (10000, false);
    loadExact ([] (int, int) { return 0.5f; });
    EXPECT_EQ (engine.setLength (9950, false), FieldEngine::LengthChange::kept);
    EXPECT_EQ (engine.readSample (0, 9949), 0.5f);

    // Loaded at a length of its own, then moved by just over 1 % of it.
    ASSERT_TRUE (engine.loadField (makeSource (2, 100, [] (int, int) { return 0.5f; }), nullptr, 9000));
    engine.applyPendingBuffer();
    EXPECT_EQ (engine.setLength (9100, false), FieldEngine::LengthChange::cleared);

    // Recorded, then moved by just over 1 %.
    record (0.5f, 100);
    EXPECT_EQ (engine.setLength (9000, false), FieldEngine::LengthChange::cleared);

    // Held: stretched, and with keepVoices its heads play on through a stretch of any size.
    record (0.5f, 100);
    EXPECT_EQ (engine.setLength (9050, true), FieldEngine::LengthChange::stretched);
    EXPECT_EQ (engine.setLength (9100, true, true), FieldEngine::LengthChange::followed);
    EXPECT_EQ (engine.setLength (18200, true, true), FieldEngine::LengthChange::followed);
    EXPECT_EQ (engine.storedLength[(size_t) engine.currentBuffer].load(), 9000);
}

//==============================================================================
// A save copies the field while the audio thread goes on: it records, and under a tempo ramp moves
// the length by a few samples every block. Those small moves leave every sample where it was, so the
// copy holds the recording at the length it began at; only a change of what the field holds (a
// clear, a newly taken load) overtakes it. Field of 100,000 samples recorded in a ramp of values,
// 60,000 of them.

enum class DuringCopy { keptLengthChanges, keptGrowth, keptShrinkThenGrowth, heldStretches, clear, loadTaken };

struct CopyInterleavingCase
{
    const char* name;
    DuringCopy meanwhile;
    bool holds;
};

class FieldEngineRecordedRamp : public FieldEngineTest
{
protected:
    void recordRamp (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, (float) ((recorded + i) % 997 + 1) / 2000.0f * (c == 0 ? 1.0f : -1.0f));
        engine.process (buffer, heads, 1.0f, 0.0f, 0.0f, false, 0, numSamples, true, true);
        recorded += numSamples;
    }

    // The field of 100,000 samples with the first 60,000 recorded, and what reading it gives.
    juce::AudioBuffer<float> recordField()
    {
        engine.setLength (100000, false);
        recordRamp (60000);
        juce::AudioBuffer<float> field (2, 100000);
        EXPECT_TRUE (engine.copyFieldTo (field));
        return field;
    }

    static void expectSameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                                   int numSamples)
    {
        ASSERT_GE (actual.getNumSamples(), numSamples);
        ASSERT_GE (expected.getNumSamples(), numSamples);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i))
                    << "channel " << channel << ", sample " << i;
    }

    int recorded = 0;
};

class FieldEngineCopyInterleaving : public FieldEngineRecordedRamp, public ::testing::WithParamInterface<CopyInterleavingCase> {};

TEST_P (FieldEngineCopyInterleaving, CopiesTheRecordingAtItsLengthUnlessReplaced)
{
    const auto& c = GetParam();
    engine.setLength (100000, false);
    recordRamp (60000);

    juce::AudioBuffer<float> before (2, 100000);
    ASSERT_TRUE (engine.copyFieldTo (before));

    FieldEngineProbe probe (engine);
    const auto snapshot = probe.takeSnapshot();
    ASSERT_EQ (snapshot.length, 100000);
    EXPECT_EQ (snapshot.info.writePosition, 60000);

    int writtenFrom = 0, writtenTo = 0; // what the audio thread records meanwhile
    switch (c.meanwhile)
    {
        case DuringCopy::keptLengthChanges:
            ASSERT_EQ (engine.setLength (99700, false), FieldEngine::LengthChange::kept);
            writtenFrom = engine.writePosition;
            recordRamp (512);
            writtenTo = engine.writePosition;
            ASSERT_EQ (engine.setLength (99400, false), FieldEngine::LengthChange::kept);
            break;
        case DuringCopy::keptGrowth:
            // A falling ramp: what the growths zero lies past the end the copy was made at.
            ASSERT_EQ (engine.setLength (100300, false), FieldEngine::LengthChange::kept);
            writtenFrom = engine.writePosition;
            recordRamp (512);
            writtenTo = engine.writePosition;
            ASSERT_EQ (engine.setLength (100600, false), FieldEngine::LengthChange::kept);
            break;
        case DuringCopy::keptShrinkThenGrowth:
            // A ramp turning: growing back zeroes samples the copy reads.
            ASSERT_EQ (engine.setLength (99700, false), FieldEngine::LengthChange::kept);
            ASSERT_EQ (engine.setLength (99708, false), FieldEngine::LengthChange::kept);
            break;
        case DuringCopy::heldStretches:
            ASSERT_EQ (engine.setLength (99700, true, true), FieldEngine::LengthChange::followed);
            ASSERT_EQ (engine.setLength (99400, true, true), FieldEngine::LengthChange::followed);
            break;
        case DuringCopy::clear:
            ASSERT_EQ (engine.setLength (90000, false), FieldEngine::LengthChange::cleared);
            break;
        case DuringCopy::loadTaken:
            ASSERT_TRUE (engine.loadField (makeSource (2, 100, [] (int, int) { return 0.25f; }), nullptr));
            engine.applyPendingBuffer();
            break;
    }

    juce::AudioBuffer<float> copy (2, snapshot.length);
    probe.copySnapshot (snapshot, copy);
    ASSERT_EQ (probe.snapshotHolds (snapshot), c.holds);

    if (! c.holds)
        return;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 100000; ++i)
        {
            if (i < writtenFrom || i >= writtenTo)
            {
                ASSERT_EQ (copy.getSample (channel, i), before.getSample (channel, i))
                    << "channel " << channel << ", sample " << i;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (
    Interleavings, FieldEngineCopyInterleaving,
    ::testing::Values (CopyInterleavingCase { "keptLengthChanges", DuringCopy::keptLengthChanges, true },
                       CopyInterleavingCase { "keptGrowth", DuringCopy::keptGrowth, true },
                       CopyInterleavingCase { "keptShrinkThenGrowth", DuringCopy::keptShrinkThenGrowth, false },
                       CopyInterleavingCase { "heldStretches", DuringCopy::heldStretches, true },
                       CopyInterleavingCase { "clear", DuringCopy::clear, false },
                       CopyInterleavingCase { "loadTaken", DuringCopy::loadTaken, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// The audio thread's work landing inside a copy, where a copy that did not check its snapshot would
// mix two layouts of the field: between its reads of the field length and of the rest of the layout
// (the stored length and the written cells), or between the snapshot and the reading of its
// samples. Every copy is of one layout whole: the field as the change left it, which is what the
// field then plays. Field of 100,000 samples, 60,000 of them recorded; in some cases a recording of
// 50,000 samples at 0.25 is loaded at its own length and not yet taken when the copy begins, so
// the copy's snapshot is of that recording.
//
// A capture start empties the field without moving its length, and the first block of the take
// lands over the start of the old recording: a copy that read the samples after it and kept its
// snapshot would hold the new block, silence to the end of its last cell and the old recording
// after that.

enum class ChangeInCopy
{
    keptLengthChange,
    clearAndRecord,
    loadTaken,
    captureStartAndRecord,
    loadTakenThenCaptureStartAndRecord,
    loadTakenThenClearAndRecord,
    reset
};

struct CopyConsistencyCase
{
    const char* name;
    FieldEngineProbe::CopyPoint point;
    ChangeInCopy change;
    int length;               // the field length after the change
    bool loadPending = false; // the 50,000-sample recording waits to be taken as the copy begins

    friend void PrintTo (const CopyConsistencyCase& c, std::ostream* os) { *os << c.name; }
};

class FieldEngineCopyConsistency : public FieldEngineRecordedRamp, public ::testing::WithParamInterface<CopyConsistencyCase> {};

TEST_P (FieldEngineCopyConsistency, CopiesOneLayoutWhole)
{
    const auto& c = GetParam();
    const auto field = recordField();

    if (c.loadPending)
    {
        ASSERT_TRUE (engine.loadField (makeSource (2, 50000, [] (int, int) { return 0.25f; }), nullptr, 50000));
        ASSERT_TRUE (engine.hasPendingLoad());
    }

    FieldEngineProbe probe (engine);
    bool changed = false;
    probe.interleaveCopy ([&] (FieldEngineProbe::CopyPoint point)
    {
        if (point != c.point || changed)
            return;

        changed = true;
        switch (c.change)
        {
            case ChangeInCopy::keptLengthChange:
                ASSERT_EQ (engine.setLength (99700, false), FieldEngine::LengthChange::kept);
                break;
            case ChangeInCopy::clearAndRecord:
                ASSERT_EQ (engine.setLength (90000, false), FieldEngine::LengthChange::cleared);
                recordRamp (512);
                break;
            case ChangeInCopy::loadTaken:
                ASSERT_TRUE (engine.loadField (makeSource (2, 100, [] (int, int) { return 0.25f; }), nullptr));
                engine.applyPendingBuffer();
                break;
            case ChangeInCopy::captureStartAndRecord:
                engine.startCapture();
                recordRamp (512);
                break;
            case ChangeInCopy::loadTakenThenCaptureStartAndRecord:
                engine.applyPendingBuffer();
                engine.startCapture();
                recordRamp (512);
                break;
            case ChangeInCopy::loadTakenThenClearAndRecord:
                engine.applyPendingBuffer();
                ASSERT_EQ (engine.setLength (90000, false), FieldEngine::LengthChange::cleared);
                recordRamp (512);
                break;
            case ChangeInCopy::reset:
                engine.reset();
                break;
        }
    });

    juce::AudioBuffer<float> copy;
    FieldInfo info;
    ASSERT_TRUE (engine.copyRecording (copy, info));
    ASSERT_TRUE (changed);

    ASSERT_EQ (engine.getPublishedLength(), c.length);
    ASSERT_EQ (copy.getNumSamples(), c.length);
    EXPECT_EQ (info.writePosition, engine.getPublishedWritePosition());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < c.length; ++i)
            ASSERT_EQ (copy.getSample (channel, i), engine.readSample (channel, i)) << "channel " << channel << ", sample " << i;

    // A kept length change moves no sample: the recording is copied as it was made.
    if (c.change == ChangeInCopy::keptLengthChange)
        expectSameSamples (copy, field, c.length);
}

INSTANTIATE_TEST_SUITE_P (
    Interleavings, FieldEngineCopyConsistency,
    ::testing::Values (
        CopyConsistencyCase { "keptLengthChangeInsideTheSnapshot", FieldEngineProbe::CopyPoint::lengthRead,
                              ChangeInCopy::keptLengthChange, 99700 },
        CopyConsistencyCase { "clearInsideTheSnapshot", FieldEngineProbe::CopyPoint::lengthRead,
                              ChangeInCopy::clearAndRecord, 90000 },
        CopyConsistencyCase { "clearBeforeTheSamplesAreRead", FieldEngineProbe::CopyPoint::snapshotTaken,
                              ChangeInCopy::clearAndRecord, 90000 },
        CopyConsistencyCase { "loadTakenBeforeTheSamplesAreRead", FieldEngineProbe::CopyPoint::snapshotTaken,
                              ChangeInCopy::loadTaken, 100000 },
        CopyConsistencyCase { "captureStartBeforeTheSamplesAreRead", FieldEngineProbe::CopyPoint::snapshotTaken,
                              ChangeInCopy::captureStartAndRecord, 100000 },
        CopyConsistencyCase { "resetBeforeTheSamplesAreRead", FieldEngineProbe::CopyPoint::snapshotTaken,
                              ChangeInCopy::reset, 100000 },
        // The take alone leaves the loaded recording as the copy read it; what follows it does not.
        // A taken load brings its own length of 50,000; a reset leaves the length as it was.
        CopyConsistencyCase { "captureStartOverATakenLoadBeforeTheSamplesAreRead",
                              FieldEngineProbe::CopyPoint::snapshotTaken,
                              ChangeInCopy::loadTakenThenCaptureStartAndRecord, 50000, true },
        CopyConsistencyCase { "clearOverATakenLoadBeforeTheSamplesAreRead", FieldEngineProbe::CopyPoint::snapshotTaken,
                              ChangeInCopy::loadTakenThenClearAndRecord, 90000, true },
        CopyConsistencyCase { "resetDroppingAPendingLoadBeforeTheSamplesAreRead",
                              FieldEngineProbe::CopyPoint::snapshotTaken, ChangeInCopy::reset, 100000, true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A recording field recorded all round shrinks by a few samples under a save's copy and grows back
// (a ramp turning, a wobbling tempo): growing zeroes the samples it adds, which the field held before
// it shrank. The copy is made again, of the field as it now plays.
TEST_F (FieldEngineRecordedRamp, ACopyAcrossAShrinkAndAGrowthBackIsOfOneMoment)
{
    engine.setLength (100000, false);
    recordRamp (140000);

    FieldEngineProbe probe (engine);
    bool changed = false;
    probe.interleaveCopy ([&] (FieldEngineProbe::CopyPoint point)
    {
        if (point != FieldEngineProbe::CopyPoint::snapshotTaken || std::exchange (changed, true))
            return;

        ASSERT_EQ (engine.setLength (99700, false), FieldEngine::LengthChange::kept);
        recordRamp (512);
        ASSERT_EQ (engine.setLength (99708, false), FieldEngine::LengthChange::kept);
    });

    juce::AudioBuffer<float> copy;
    FieldInfo info;
    ASSERT_TRUE (engine.copyRecording (copy, info));
    ASSERT_TRUE (changed);

    ASSERT_EQ (copy.getNumSamples(), 99708);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < copy.getNumSamples(); ++i)
            ASSERT_EQ (copy.getSample (channel, i), engine.readSample (channel, i)) << "channel " << channel << ", sample " << i;
}

// An audio thread that stops in the middle of a layout change for longer than a copy waits for it
// (a stalled host thread) leaves the copy with the recording as it stands, never with nothing.
TEST_F (FieldEngineRecordedRamp, ACopyDuringAStalledLayoutChangeStillHoldsTheRecording)
{
    const auto field = recordField();

    FieldEngineProbe probe (engine);
    probe.setLayoutWait (std::chrono::milliseconds (20));
    probe.beginLayoutChange();
    juce::AudioBuffer<float> copy;
    FieldInfo info;
    const bool copied = engine.copyRecording (copy, info);
    probe.endLayoutChange();

    ASSERT_TRUE (copied);
    ASSERT_EQ (copy.getNumChannels(), 2);
    ASSERT_EQ (copy.getNumSamples(), 100000); // the length in force as the copy began
    EXPECT_EQ (info.writePosition, 60000);    // the next sample the recording writes
    expectSameSamples (copy, field, 100000);
}

// An audio thread held halfway through a clear or a kept length change, past the copy's wait: the
// stored length, the cell flags and the samples then mix two layouts of the field. The copy is of
// one moment: the field as it was when the change began, as it would have been copied just before.
// Stale audio from an earlier recording lies past the 60,000 recorded samples, where the field
// reads as silence.
struct HeldChangeCase
{
    const char* name;
    FieldEngineProbe::ChangePoint point;
    int length; // what the audio thread sets the length of 100,000 samples to
    FieldEngine::LengthChange change;

    friend void PrintTo (const HeldChangeCase& c, std::ostream* os) { *os << c.name; }
};

class FieldEngineHeldChange : public FieldEngineRecordedRamp, public ::testing::WithParamInterface<HeldChangeCase>
{
protected:
    // recordField, over a field that held other audio before it was cleared.
    juce::AudioBuffer<float> recordFieldOverStaleAudio()
    {
        engine.setLength (100000, false);
        loadExact ([] (int channel, int) { return channel == 0 ? 0.9f : -0.9f; });
        EXPECT_EQ (engine.setLength (90000, false), FieldEngine::LengthChange::cleared);
        return recordField();
    }
};

TEST_P (FieldEngineHeldChange, CopiesTheFieldAsItWasWhenTheChangeBegan)
{
    const auto& c = GetParam();
    const auto field = recordFieldOverStaleAudio();

    FieldEngineProbe probe (engine);
    probe.setLayoutWait (std::chrono::milliseconds (20));

    juce::AudioBuffer<float> copy;
    FieldInfo info;
    bool copied = false;
    FieldEngine::LengthChange change {};
    {
        HeldLayoutChange held (probe, c.point, [&] { change = engine.setLength (c.length, false); });
        ASSERT_TRUE (held.holds());
        copied = engine.copyRecording (copy, info);
    }

    ASSERT_EQ (change, c.change);
    ASSERT_TRUE (copied);
    ASSERT_EQ (copy.getNumSamples(), 100000);
    EXPECT_EQ (info.writePosition, 60000);
    expectSameSamples (copy, field, 100000);
}

INSTANTIATE_TEST_SUITE_P (
    Interleavings, FieldEngineHeldChange,
    ::testing::Values (
        HeldChangeCase { "clear", FieldEngineProbe::ChangePoint::clearHalfDone, 90000, FieldEngine::LengthChange::cleared },
        HeldChangeCase { "keptLengthChange", FieldEngineProbe::ChangePoint::keptHalfDone, 99700,
                         FieldEngine::LengthChange::kept }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A copy that a clear overtakes on every try, for as long as the copy waits and once more: the
// samples it read are partly the recording the clear threw away and partly what was recorded
// after, which no moment of the field ever held. It is not given as the recording.
TEST_F (FieldEngineRecordedRamp, ACopyThatAClearOvertakesOnEveryTryIsRefused)
{
    recordField();

    FieldEngineProbe probe (engine);
    probe.setLayoutWait (std::chrono::milliseconds (20));
    int clears = 0;
    probe.interleaveCopy ([&] (FieldEngineProbe::CopyPoint point)
    {
        if (point != FieldEngineProbe::CopyPoint::snapshotTaken)
            return;

        ASSERT_EQ (engine.setLength (clears % 2 == 0 ? 90000 : 100000, false), FieldEngine::LengthChange::cleared);
        ++clears;
        recordRamp (512);
    });

    juce::AudioBuffer<float> copy;
    FieldInfo info;
    EXPECT_FALSE (engine.copyRecording (copy, info));
    EXPECT_GE (clears, 2);
}

TEST_F (FieldEngineTest, CopyingARecordingGivesItsLengthAndFacts)
{
    // A held field stretched to the tempo is copied at the field length, resampled as it plays.
    engine.setLength (1000, false);
    record (0.5f, 400);
    engine.setLength (500, true);

    juce::AudioBuffer<float> copy;
    FieldInfo info;
    ASSERT_TRUE (engine.copyRecording (copy, info));
    ASSERT_EQ (copy.getNumChannels(), 2);
    ASSERT_EQ (copy.getNumSamples(), 500);
    EXPECT_EQ (info.writePosition, 200);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ (copy.getSample (1, i), engine.readSample (1, i)) << i;

    // A loaded recording not yet taken is copied at the length it was loaded at.
    ASSERT_TRUE (engine.loadField (makeSource (2, 10, [] (int, int) { return 0.25f; }), nullptr, 300));
    ASSERT_TRUE (engine.copyRecording (copy, info));
    EXPECT_EQ (copy.getNumSamples(), 300);
    EXPECT_EQ (copy.getSample (0, 299), 0.25f);

    // An engine that was never prepared has nothing to copy.
    FieldEngine unprepared;
    EXPECT_FALSE (unprepared.copyRecording (copy, info));
}

TEST_F (FieldEngineTest, ClearingIsLazyAndTheFirstWriteInACellZeroesTheRestOfIt)
{
    engine.setLength (20480, false);
    loadExact ([] (int, int) { return 0.5f; });

    // A new length without kept content: 40,960 samples, cells of 20 samples.
    engine.setLength (40960, false);
    EXPECT_EQ (engine.readSample (0, 5.0), 0.0f);
    EXPECT_EQ (engine.fieldBuffers[(size_t) engine.currentBuffer].getSample (0, 5), 0.5f); // not touched yet

    record (1.0f, 1);

    EXPECT_NEAR (engine.readSample (0, 0.0), std::tanh (1.0f), 1e-6);
    EXPECT_EQ (engine.readSample (0, 19.0), 0.0f);
    EXPECT_EQ (engine.fieldBuffers[(size_t) engine.currentBuffer].getSample (1, 19), 0.0f); // zeroed with the cell
    EXPECT_EQ (engine.readSample (0, 20.0), 0.0f);                                         // next cell: unwritten
    EXPECT_EQ (engine.fieldBuffers[(size_t) engine.currentBuffer].getSample (0, 20), 0.5f);
}

//==============================================================================
struct WrapCase
{
    double position;
    float expected; // the ramp i / 1000 read at the wrapped position
};

class FieldEngineReadWrapTest : public FieldEngineTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P (FieldEngineReadWrapTest, PositionsOutsideTheFieldAreWrappedAndNonFiniteOnesReadSilence)
{
    engine.setLength (1000, false);
    loadExact ([] (int, int i) { return (float) i / 1000.0f; });

    const auto& c = GetParam();
    EXPECT_NEAR (engine.readSample (0, c.position), c.expected, 1e-6) << c.position;
}

INSTANTIATE_TEST_SUITE_P (
    Positions, FieldEngineReadWrapTest,
    ::testing::Values (WrapCase { 250.0, 0.25f }, WrapCase { -1.0, 0.999f }, WrapCase { 1000.0, 0.0f },
                       WrapCase { 2500.5, 0.5005f },
                       WrapCase { 999.5, 0.4995f },          // between the last and the first sample
                       WrapCase { 1.0e15 + 250.0, 0.25f },   // a multiple of the length plus 250
                       WrapCase { -1.0e15 + 250.0, 0.25f },
                       WrapCase { 1152921504606846976.0, 0.976f }, // 2^60 = ...976 modulo 1000
                       WrapCase { std::numeric_limits<double>::quiet_NaN(), 0.0f },
                       WrapCase { std::numeric_limits<double>::infinity(), 0.0f },
                       WrapCase { -std::numeric_limits<double>::infinity(), 0.0f }));

TEST_F (FieldEngineTest, WrappedPositionsStayInsideTheField)
{
    EXPECT_EQ (FieldEngine::wrapPosition (-1.0e-20, 1000), 0.0); // would round up to the length itself
    EXPECT_EQ (FieldEngine::wrapPosition (std::numeric_limits<double>::quiet_NaN(), 1000), 0.0);

    for (double position : { 1.0e308, -1.0e308, 4.0e18, -7.5e12 })
    {
        const double wrapped = FieldEngine::wrapPosition (position, 1000);
        EXPECT_GE (wrapped, 0.0) << position;
        EXPECT_LT (wrapped, 1000.0) << position;
    }
}

TEST_F (FieldEngineTest, StoredReadsClampTheChannelAndIgnoreAnUnknownBuffer)
{
    engine.setLength (1000, false);
    loadExact ([] (int c, int i) { return c == 0 ? (float) i : -(float) i; });
    const int current = engine.currentBuffer;

    EXPECT_EQ (engine.readStoredSample (current, 5, 7), -7.0f);  // channel clamped to 1
    EXPECT_EQ (engine.readStoredSample (current, -3, 7), 7.0f);  // and to 0
    EXPECT_EQ (engine.readStoredSample (current, 0, 1007), 7.0f); // index wrapped into the field
    EXPECT_EQ (engine.readStoredSample (current, 0, -993), 7.0f);
    EXPECT_EQ (engine.readStoredSample (2, 0, 7), 0.0f);
    EXPECT_EQ (engine.readStoredSample (-1, 0, 7), 0.0f);
}

//==============================================================================
TEST_F (FieldEngineTest, LoadedAudioIsPendingUntilTheNextRunAndASecondLoadIsRefused)
{
    engine.setLength (1000, false);
    const auto source = makeSource (2, 1000, [] (int c, int i) { return c == 0 ? 0.25f : (float) i / 2000.0f; });

    ASSERT_TRUE (engine.loadField (source, nullptr));
    EXPECT_EQ (engine.pendingBuffer.load(), 1);
    EXPECT_EQ (engine.currentBuffer, 0);
    EXPECT_EQ (engine.readSample (0, 10.0), 0.0f); // still the old (empty) field

    EXPECT_FALSE (engine.loadField (source, nullptr));

    // Saving meanwhile saves the pending recording.
    juce::AudioBuffer<float> saved (2, 1000);
    ASSERT_TRUE (engine.copyFieldTo (saved));
    EXPECT_EQ (saved.getSample (0, 10), 0.25f);
    EXPECT_EQ (saved.getSample (1, 400), 0.2f);

    // A later segment of a run does not take it; the start of the next run does.
    juce::AudioBuffer<float> block (2, 16);
    block.clear();
    engine.process (block, heads, 1.0f, 0.0f, 0.0f, true, 0, 16, false, true);
    EXPECT_EQ (engine.pendingBuffer.load(), 1);
    engine.process (block, heads, 1.0f, 0.0f, 0.0f, true, 0, 16, true, true);
    EXPECT_EQ (engine.pendingBuffer.load(), -1);
    EXPECT_EQ (engine.currentBuffer, 1);
    EXPECT_EQ (engine.readSample (0, 10.0), 0.25f);
    EXPECT_EQ (engine.readSample (1, 400.0), 0.2f);

    // Once taken, the next load goes into the other buffer.
    ASSERT_TRUE (engine.loadField (source, nullptr));
    EXPECT_EQ (engine.pendingBuffer.load(), 0);
}

//==============================================================================
// A load that the audio thread overtakes, by clearing the field (at the same length, as an unfreeze
// after a stretch does, or at a new one), is refused before its hand-over and made again, and once
// handed over it keeps its audio whatever the audio thread clears before taking it: a loaded field
// never plays as silence. The field is 500 samples, stretched from a 1,000-sample recording.

struct OvertakenLoadCase
{
    const char* name;
    int targetLength;       // 0: the load is made at the field length
    int clearedAt;          // the field length the audio thread clears at
    bool beforeHandOver;    // the clear lands between the preparation and the hand-over, else after it
    int loadedLength;       // the length of the field that plays the recording
};

class FieldEngineOvertakenLoad : public FieldEngineTest, public ::testing::WithParamInterface<OvertakenLoadCase> {};

TEST_P (FieldEngineOvertakenLoad, IsRefusedOrKeepsItsAudio)
{
    const auto& c = GetParam();
    engine.setLength (1000, false);
    record (0.5f, 10);
    engine.setLength (500, true);

    FieldEngineProbe probe (engine);
    const auto source = makeSource (2, 1000, [] (int, int) { return 0.25f; });
    const auto load = probe.prepareLoad (source, c.targetLength);

    if (c.beforeHandOver)
    {
        ASSERT_EQ (engine.setLength (c.clearedAt, false), FieldEngine::LengthChange::cleared);
        EXPECT_FALSE (probe.handOverLoad (load));
        EXPECT_FALSE (engine.hasPendingLoad());
        ASSERT_TRUE (engine.loadField (source, nullptr, c.targetLength)); // made again
    }
    else
    {
        ASSERT_TRUE (probe.handOverLoad (load));
        ASSERT_EQ (engine.setLength (c.clearedAt, false), FieldEngine::LengthChange::cleared);
    }

    engine.applyPendingBuffer();
    EXPECT_EQ (engine.getPublishedLength(), c.loadedLength);
    for (const int i : { 0, c.loadedLength / 2, c.loadedLength - 1 })
        EXPECT_EQ (engine.readSample (0, i), 0.25f) << i;
}

INSTANTIATE_TEST_SUITE_P (
    Interleavings, FieldEngineOvertakenLoad,
    ::testing::Values (OvertakenLoadCase { "fieldLengthClearedBeforeHandOver", 0, 500, true, 500 },
                       OvertakenLoadCase { "fieldLengthMovedBeforeHandOver", 0, 700, true, 700 },
                       OvertakenLoadCase { "ownLengthClearedBeforeHandOver", 800, 500, true, 800 },
                       OvertakenLoadCase { "ownLengthMovedBeforeHandOver", 800, 700, true, 800 },
                       OvertakenLoadCase { "fieldLengthClearedAfterHandOver", 0, 500, false, 500 },
                       OvertakenLoadCase { "fieldLengthMovedAfterHandOver", 0, 700, false, 500 },
                       OvertakenLoadCase { "ownLengthClearedAfterHandOver", 800, 500, false, 800 },
                       OvertakenLoadCase { "ownLengthMovedAfterHandOver", 800, 700, false, 800 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FieldEngineTest, AMonoSourceFillsBothChannelsAndTwoSamplesStretchOverTheField)
{
    engine.setLength (1001, false);
    ASSERT_TRUE (engine.loadField (makeSource (1, 2, [] (int, int i) { return (float) i; }), nullptr));
    engine.applyPendingBuffer();

    // Linear from the first to the last sample: sample i = i / 1000 on both channels.
    for (int i : { 0, 1, 250, 999, 1000 })
    {
        EXPECT_NEAR (engine.readSample (0, i), i / 1000.0, 1e-6) << i;
        EXPECT_NEAR (engine.readSample (1, i), i / 1000.0, 1e-6) << i;
    }

    EXPECT_NEAR (engine.overview[2047].load(), 1.0f, 1e-6); // the last cell holds the peak
    EXPECT_NEAR (engine.overview[1024].load(), 0.5f, 1e-3);
}

TEST_F (FieldEngineTest, UnusableSourcesAreRefusedWithoutAHandOff)
{
    engine.setLength (1000, false);

    const std::vector<std::pair<int, int>> shapes { { 0, 1000 }, { 2, 0 }, { 2, 1 }, { 1, 1 } }; // channels, samples

    for (const auto& [channels, samples] : shapes)
    {
        const juce::AudioBuffer<float> source (channels, samples);
        EXPECT_FALSE (engine.loadField (source, nullptr)) << channels << " x " << samples;
        EXPECT_EQ (engine.pendingBuffer.load(), -1);
    }

    // An engine that was never prepared has nowhere to put a field.
    auto unprepared = std::make_unique<FieldEngine>();
    EXPECT_FALSE (unprepared->loadField (makeSource (2, 100, [] (int, int) { return 1.0f; }), nullptr));
    EXPECT_EQ (unprepared->pendingBuffer.load(), -1);
}

TEST_F (FieldEngineTest, PositionFactsOfAHalfLengthSourceAreDoubledAndTheMarksRebuilt)
{
    engine.setLength (2000, false);

    FieldInfo info;
    info.writePosition = 300;
    info.fieldOrigin = 10.0;
    info.songPosition = 5000.0;
    info.samplesPerBeat = 100.0;
    info.gridValid = true;
    ASSERT_TRUE (engine.loadField (makeSource (2, 1000, [] (int, int) { return 0.1f; }), &info));

    EXPECT_EQ (engine.pendingInfo.writePosition, 600);
    EXPECT_DOUBLE_EQ (engine.pendingInfo.fieldOrigin, 20.0);
    EXPECT_DOUBLE_EQ (engine.pendingInfo.songPosition, 10000.0);
    EXPECT_DOUBLE_EQ (engine.pendingInfo.samplesPerBeat, 200.0);

    // Sixteenths of 50 samples with the song grid 20 samples before the field: 30, 80, ... 1980.
    const auto marks = marksOf (engine);
    EXPECT_EQ (marks.size(), 40u);
    EXPECT_EQ (marks.at (30), 1);  // sixteenth 1
    EXPECT_EQ (marks.at (180), 2); // sixteenth 4, a beat
    EXPECT_EQ (marks.at (780), 3); // sixteenth 16, a bar
    EXPECT_EQ (marks.count (0), 0u);

    engine.applyPendingBuffer();
    EXPECT_EQ (engine.writePosition, 600);
    EXPECT_EQ (engine.getPublishedWritePosition(), 600);
    EXPECT_TRUE (engine.gridValid);
    EXPECT_DOUBLE_EQ (engine.samplesPerBeat, 200.0);
    EXPECT_DOUBLE_EQ (engine.songPosition, 10000.0);
    EXPECT_DOUBLE_EQ (engine.fieldOrigin, 20.0);
}

TEST_F (FieldEngineTest, DamagedPositionFactsLoadWithoutAGridAndWithAWritePositionInsideTheField)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    engine.setLength (1000, false);

    struct Case { int writePosition; double origin, song, beat; };
    const std::vector<Case> cases {
        { std::numeric_limits<int>::max(), nan, 0.0, 100.0 },
        { -7, 0.0, inf, 100.0 },
        { 5, 0.0, 0.0, nan },
        { 5, 1.0e300, 0.0, 100.0 },  // finite but far beyond any sixteenth count
        { 5, 0.0, 0.0, inf },
    };

    for (const auto& c : cases)
    {
        FieldInfo info { c.writePosition, c.origin, c.song, c.beat, true };
        ASSERT_TRUE (engine.loadField (makeSource (2, 1000, [] (int, int) { return 0.1f; }), &info));
        EXPECT_TRUE (marksOf (engine).empty()) << c.origin << " " << c.song << " " << c.beat;

        engine.applyPendingBuffer();
        EXPECT_GE (engine.writePosition, 0);
        EXPECT_LT (engine.writePosition, 1000);
        EXPECT_TRUE (std::isfinite (engine.songPosition) && std::isfinite (engine.fieldOrigin));

        record (0.5f, 4); // recording with whatever grid is left must stay inside the field
        EXPECT_LT (engine.writePosition, 1000);
    }
}

TEST_F (FieldEngineTest, CopyingOutNeedsTwoChannelsOfTheFieldLength)
{
    engine.setLength (1000, false);
    loadExact ([] (int c, int i) { return (float) (i + c); });

    juce::AudioBuffer<float> mono (1, 1000), shorter (2, 999), good (2, 1000);
    EXPECT_FALSE (engine.copyFieldTo (mono));
    EXPECT_FALSE (engine.copyFieldTo (shorter));
    ASSERT_TRUE (engine.copyFieldTo (good));
    EXPECT_EQ (good.getSample (0, 999), 999.0f);
    EXPECT_EQ (good.getSample (1, 0), 1.0f);
}

//==============================================================================
TEST_F (FieldEngineTest, SnapPositionFindsTheNearestMarkAndTheLowestOnATie)
{
    EXPECT_EQ (engine.snapPosition (1.0), -1.0); // no marks yet

    // One second at 48 kHz, a quarter note of 0.25 s: marks every 0.0625 s from 0 to 0.9375 s.
    engine.setLength (48000, false);
    FieldInfo info;
    info.samplesPerBeat = 12000.0;
    info.gridValid = true;
    loadExact ([] (int, int) { return 0.0f; }, &info);

    const std::vector<std::pair<double, double>> cases {
        { 0.1, 0.125 },        // 0.025 away, against 0.0375 to 0.0625
        { 0.09375, 0.0625 },   // exactly between two marks: the lower cell wins
        { 0.5, 0.5 },
        { 2.0, 0.9375 },       // past the end: the last mark
        { -5.0, 0.0 },
    };

    for (const auto& [seconds, expected] : cases)
        EXPECT_DOUBLE_EQ (engine.snapPosition (seconds), expected) << seconds;
}

//==============================================================================
TEST_F (FieldEngineTest, RecordingMarksTheSixteenthsOfTheSongPosition)
{
    engine.setLength (4800, false);

    // The loaded grid has sixteenths of 300 samples on field positions 0, 300, ...; the song
    // position at the write head is 150 samples further on, so recording puts them at 150, 450, ...
    FieldInfo info;
    info.songPosition = 150.0;
    info.samplesPerBeat = 1200.0;
    info.gridValid = true;
    loadExact ([] (int, int) { return 0.0f; }, &info);
    ASSERT_EQ (marksOf (engine).count (300), 1u);

    record (0.5f, 1200);

    const auto marks = marksOf (engine);
    EXPECT_EQ (marks.at (150), 1);  // sixteenth 1
    EXPECT_EQ (marks.at (450), 1);  // 2
    EXPECT_EQ (marks.at (750), 1);  // 3
    EXPECT_EQ (marks.at (1050), 2); // sixteenth 4 begins a beat
    EXPECT_EQ (marks.count (300), 0u); // the write head's cells lose the loaded marks
    EXPECT_EQ (marks.count (1200), 1u); // not reached yet
    EXPECT_DOUBLE_EQ (engine.songPosition, 1350.0);
    EXPECT_EQ (engine.writePosition, 1200);
}

TEST_F (FieldEngineTest, ASongPositionThatIsNotFiniteWritesNoMarks)
{
    engine.setLength (4800, false);
    engine.gridValid = true;
    engine.samplesPerBeat = 1200.0;

    for (double song : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e300 })
    {
        engine.songPosition = song;
        record (0.5f, 64);
        EXPECT_TRUE (marksOf (engine).empty()) << song;
    }
}
} // namespace
