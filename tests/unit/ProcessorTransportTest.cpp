#include "ProcessorFixture.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

//==============================================================================
// The field is four bars at the block's tempo and meter; the host's tempo counts only within 20..999 bpm.

struct FieldLengthCase
{
    const char* name;
    double hostBpm;
    int numerator, denominator;
    int expectedLength;      // what the block computes: 48,000 x 60 / bpm x quarters per bar x 4
    bool fits;               // at most 48 s
    double expectedBpm;      // the tempo the block uses (the bpm parameter, 120, when the host's is unusable)
};

class FieldLengthFromTempo : public ProcessorFixture, public ::testing::WithParamInterface<FieldLengthCase> {};

TEST_P (FieldLengthFromTempo, FollowsTheHostTransport)
{
    const auto& c = GetParam();
    prepare();
    playHeadAt (c.hostBpm, c.numerator, c.denominator);
    processOneBlock (64);

    EXPECT_DOUBLE_EQ (processor.hostBpm.load(), c.expectedBpm);
    EXPECT_EQ (processor.fieldFitsMaxLength.load(), c.fits);

    // A length beyond the 48-second capacity is limited to it.
    const int capacity = (int) std::ceil (48.0 * sampleRate);
    EXPECT_EQ (processor.getActiveFieldEngine().getPublishedLength(), std::min (c.expectedLength, capacity));
}

INSTANTIATE_TEST_SUITE_P (
    Processor, FieldLengthFromTempo,
    ::testing::Values (
        FieldLengthCase { "bpm120", 120.0, 4, 4, 384000, true, 120.0 },      // 8 s
        FieldLengthCase { "bpm60", 60.0, 4, 4, 768000, true, 60.0 },         // 16 s
        FieldLengthCase { "bpm20", 20.0, 4, 4, 2304000, true, 20.0 },        // exactly 48 s still fits
        FieldLengthCase { "bpm20in5_4", 20.0, 5, 4, 2880000, false, 20.0 },  // 60 s does not fit
        FieldLengthCase { "sixEight", 120.0, 6, 8, 288000, true, 120.0 },    // three quarter notes a bar
        FieldLengthCase { "belowRange", 19.9, 4, 4, 384000, true, 120.0 },   // falls back to the bpm parameter
        FieldLengthCase { "aboveRange", 1000.0, 4, 4, 384000, true, 120.0 },
        FieldLengthCase { "notFinite", std::numeric_limits<double>::quiet_NaN(), 4, 4, 384000, true, 120.0 },
        FieldLengthCase { "badMeter", 120.0, 0, 4, 384000, true, 120.0 }),   // a 0 numerator means 4/4
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (ProcessorFixture, WithoutHostPositionItsOwnPlayAndBpmAreTheTransport)
{
    setParameter ("bpm", 90.0f);
    setParameter ("play", 1.0f);
    prepare();
    processOneBlock (64);

    EXPECT_FALSE (processor.hostPositionValid.load());
    EXPECT_TRUE (processor.isPlaying.load());
    EXPECT_NEAR (processor.hostBpm.load(), 90.0, 1.0e-4);
    EXPECT_DOUBLE_EQ (processor.quartersPerBar.load(), 4.0);
    // 48,000 x 60 / 90 x 16 = 512,000 samples.
    EXPECT_EQ (processor.getActiveFieldEngine().getPublishedLength(), 512000);
}

TEST_F (ProcessorFixture, AnEmptyBlockLeavesTheLoadFigureAlone)
{
    prepare();
    processOneBlock (512);
    const double before = processor.dspLoad.load();
    EXPECT_GT (before, 0.0);

    processOneBlock (0);
    EXPECT_EQ (processor.dspLoad.load(), before);
}

//==============================================================================
// Head time values and field positions, at 120 bpm and 48 kHz with an 8-second field and no grid marks
// (a sixteenth is 0.125 s).

struct TimeConversionCase
{
    float timeValue;
    double expectedSeconds;
    const char* why;
};

class HeadTimeConversion : public ProcessorFixture, public ::testing::WithParamInterface<TimeConversionCase>
{
protected:
    void SetUp() override
    {
        prepare();
        playHeadAt (120.0, 4, 4, false);
        processOneBlock (16);
        ASSERT_EQ (processor.getActiveFieldEngine().getPublishedLength(), 384000);
    }
};

TEST_P (HeadTimeConversion, SnapsToTheSixteenthGrid)
{
    const auto& c = GetParam();
    EXPECT_NEAR (processor.timeValueToSeconds (c.timeValue), c.expectedSeconds, 1.0e-9) << c.why;
}

INSTANTIATE_TEST_SUITE_P (
    Processor, HeadTimeConversion,
    ::testing::Values (
        TimeConversionCase { 0.25f, 7.625, "7.6667 s is nearest sixteenth 61" },
        TimeConversionCase { 5.98f, 0.0, "0.0267 s rounds down to the field start" },
        TimeConversionCase { 5.995f, 0.0, "the top of the range is the field start" },
        TimeConversionCase { 0.005f, 7.875, "never the field's end: the last sixteenth before it" },
        TimeConversionCase { 3.0f, 4.0, "the middle of the field" },
        TimeConversionCase { 5.953125f, 0.125, "exactly half a sixteenth rounds away from zero" },
        TimeConversionCase { 5.859375f, 0.25, "1.5 sixteenths rounds away from zero, not to even" },
        TimeConversionCase { -1.0f, 7.875, "below the range clamps to 0.005" },
        TimeConversionCase { 9.0f, 0.0, "above the range clamps to 5.995" },
        TimeConversionCase { std::numeric_limits<float>::quiet_NaN(), 7.875, "not a number reads as 0.005" }));

TEST_F (HeadTimeConversion, PositionsConvertBackToTimeValues)
{
    EXPECT_FLOAT_EQ (processor.secondsToTimeValue (4.0), 3.0f);
    EXPECT_FLOAT_EQ (processor.secondsToTimeValue (0.0), 5.995f);
    EXPECT_FLOAT_EQ (processor.secondsToTimeValue (8.0), 0.005f);
    EXPECT_FLOAT_EQ (processor.snapTimeValue (0.25f), 0.28125f); // 6 x (1 - 7.625 / 8)
}

// A beat-grid mark within half a sixteenth (and a sample) of the position wins over the sixteenth grid.
// The field gets a single mark from a loaded recording whose grid has one sixteenth per field.
TEST_F (HeadTimeConversion, SnapsToANearbyGridMark)
{
    struct Case { int markSample; double expectedSeconds; const char* why; };
    const Case cases[] {
        { 369600, 7.70, "7.70 s is 0.0333 s from 7.6667 s: within 1/48000 + 0.0625" },
        { 374400, 7.625, "7.80 s is 0.1333 s away: the sixteenth grid decides" },
    };

    for (const auto& c : cases)
    {
        const double samplesPerBeat = 4.0 * 384000.0; // one sixteenth per field: one mark
        FieldInfo info;
        info.samplesPerBeat = samplesPerBeat;
        info.fieldOrigin = 384000.0 - c.markSample; // the sixteenth boundary falls on the mark
        info.songPosition = info.fieldOrigin;
        info.gridValid = true;

        juce::AudioBuffer<float> silence (2, 384000);
        silence.clear();
        auto& engine = processor.getActiveFieldEngine();
        engine.cancelPendingLoad();
        ASSERT_TRUE (engine.loadField (silence, &info));
        ASSERT_NEAR (engine.snapPosition (7.6), c.markSample / 48000.0, 1.0e-9) << "the only mark";

        EXPECT_NEAR (processor.timeValueToSeconds (0.25f), c.expectedSeconds, 1.0e-9) << c.why;
    }
}

TEST_F (HeadTimeConversion, TheDefaultHeadsSitOnTheirSnappedPositions)
{
    // prepareToPlay refreshed the cache for a 1-sample field; the length change marked it stale.
    std::array<HeadParams, 6> heads;
    processor.makeHeadParams (heads);
    EXPECT_FLOAT_EQ (heads[0].positionSeconds, 7.625f);
    EXPECT_FLOAT_EQ (heads[5].positionSeconds, 0.0f);
    for (const auto& head : heads)
        EXPECT_TRUE (head.positionIsAbsolute);
}

struct HeadSizeCase
{
    float sizeLock;
    float size;
    double expectedSeconds;
};


TEST_F (HeadTimeConversion, HeadSizesFollowTheLockOrTheFreeSize)
{
    const HeadSizeCase cases[] {
        { 4.0f, 1.0f, 0.125 },  // "1/16" at 120 bpm
        { 9.0f, 1.0f, 2.0 },    // "1/1"
        { 0.0f, 12.0f, 2.0 },   // free size is capped at 16 sixteenths
        { 0.0f, 0.01f, 0.01 },  // the smallest free size
        { 0.0f, 0.5f, 0.5 },
    };

    for (const auto& c : cases)
    {
        setParameter ("h2_sizeLock", c.sizeLock);
        setParameter ("h2_size", c.size);
        EXPECT_NEAR (processor.getHeadSizeSeconds (1), c.expectedSeconds, 1.0e-6) << c.sizeLock << " " << c.size;
    }
}

TEST_F (ProcessorFixture, SixteenthLengthFollowsTheEffectiveTempo)
{
    setParameter ("bpm", 30.0f);
    prepare();
    processOneBlock (16);
    EXPECT_DOUBLE_EQ (processor.getSixteenthSeconds(), 0.5);

    playHeadAt (174.0);
    processOneBlock (16);
    EXPECT_DOUBLE_EQ (processor.getSixteenthSeconds(), 15.0 / 174.0);
}

//==============================================================================
// Events are sample-accurate: however the host cuts the audio into blocks, the output is the same.

TEST (BlockSizeInvariance, RecordingAndMixingWhilePlaying)
{
    const auto input = ProcessorFixture::noise (24000);
    const auto outputs = renderWithBlockSizes (input, { 512, 61, 1 }, [] (ProcessorRig& rig) {
        rig.setParameter ("mix", 0.5f);
        rig.setParameter ("feedback", 0.5f);
        rig.playHeadAt (120.0);
    });

    expectSameAudio (outputs[1], outputs[0], 1.0e-5f, "61-sample blocks");
    expectSameAudio (outputs[2], outputs[0], 1.0e-5f, "1-sample blocks");
}

//==============================================================================
// Bars follow the host's bar lines where it reports the last one: a song that changes its meter
// keeps the sequence's first step and the bar-quantized events on the host's downbeats. At 8 kHz and
// 120 bpm a quarter note is 4,000 samples; blocks of one sample show where each thing happens.

// A host song at 120 bpm in `before`/4 up to quarter note `change` and in `after`/4 from there.
struct HostSong
{
    double change;
    int before, after;

    int numeratorAt (double quarters) const { return quarters < change ? before : after; }

    double lastBarStart (double quarters) const
    {
        if (quarters < change)
            return std::floor (quarters / before) * before;
        return change + std::floor ((quarters - change) / after) * after;
    }
};

constexpr HostSong fourThenThree { 8.0, 4, 3 }; // downbeats at quarter notes 0, 4, 8, 11, 14, 17 ...
constexpr HostSong threeAllAlong { 0.0, 3, 3 }; // 0, 3, 6, 9, 12 ...

class MeterChangeTest : public ProcessorFixture
{
protected:
    static constexpr double songRate = 8000.0;
    static constexpr int quarter = 4000; // samples

    // The transport starts at sample `from` of the song.
    void start (const HostSong& hostSong, bool reportsBarStart, int from = 0)
    {
        song = hostSong;
        reportBarStart = reportsBarStart;
        played = from;
        place (from);
        prepare (songRate, 512);
    }

    // Renders the song's next sample as a block of its own, the play head set for it.
    void playSample()
    {
        place (played);
        processOneBlock (1);
        ++played;
    }

    HostSong song {};
    bool reportBarStart = false;
    double barStartError = 0.0; // quarter notes the host's figure for the last bar start is off by
    int played = 0;

private:
    void place (int sample)
    {
        const double quarters = (double) sample / quarter;
        playHeadAt (120.0, song.numeratorAt (quarters), 4, true, quarters);
        if (reportBarStart)
            playHead.position->setPpqPositionOfLastBarStart (song.lastBarStart (quarters) + barStartError);
    }
};

struct DownbeatCase
{
    const char* name;
    HostSong song;
    bool reportsBarStart;
    std::vector<int> stepZeroAt; // quarter notes where the sequence's step 1 begins, up to quarter note 15

    friend void PrintTo (const DownbeatCase& c, std::ostream* os) { *os << c.name; }
};

class SequenceDownbeats : public MeterChangeTest, public ::testing::WithParamInterface<DownbeatCase> {};

TEST_P (SequenceDownbeats, FirstStepOfEachBarFallsOnTheHostsDownbeat)
{
    const auto& c = GetParam();
    start (c.song, c.reportsBarStart);

    std::vector<int> stepZeroAt;
    int previous = -1;
    while (played < 15 * quarter)
    {
        playSample();
        const int step = processor.currentStep.load();
        if (step == 0 && previous != 0)
            stepZeroAt.push_back (played - 1);
        previous = step;
    }

    std::vector<int> expected;
    for (const int q : c.stepZeroAt)
        expected.push_back (q * quarter);
    EXPECT_EQ (stepZeroAt, expected);
}

INSTANTIATE_TEST_SUITE_P (
    Processor, SequenceDownbeats,
    ::testing::Values (
        DownbeatCase { "MeterChangeWithBarLines", fourThenThree, true, { 0, 4, 8, 11, 14 } },
        // Without a reported bar line the bars of 3/4 count from the song's start: 0, 3, 6, 9, 12.
        // Quarter note 8 is two thirds into one of them, 16 x 2 / 3 = 10.7 steps: step index 10 plays.
        DownbeatCase { "MeterChangeWithoutBarLines", fourThenThree, false, { 0, 4, 9, 12 } },
        // One meter all along: the same bars either way.
        DownbeatCase { "OneMeterWithBarLines", threeAllAlong, true, { 0, 3, 6, 9, 12 } },
        DownbeatCase { "OneMeterWithoutBarLines", threeAllAlong, false, { 0, 3, 6, 9, 12 } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (MeterChangeTest, EveryStepOfABarAfterAMeterChangeIsASixteenthOfThatBar)
{
    start (fourThenThree, true);

    std::vector<std::pair<int, int>> changes; // sample, step
    while (played < 15 * quarter)
    {
        playSample();
        const int step = processor.currentStep.load();
        if (changes.empty() || changes.back().second != step)
            changes.emplace_back (played - 1, step);
    }

    // Steps of 1,000 samples in the bars of 4/4, of 750 in those of 3/4.
    std::vector<std::pair<int, int>> expected;
    for (const auto& [downbeat, stepLength] : { std::pair { 0, 1000 }, { 4, 1000 }, { 8, 750 }, { 11, 750 }, { 14, 750 } })
        for (int k = 0; k < 16 && downbeat * quarter + k * stepLength < 15 * quarter; ++k)
            expected.emplace_back (downbeat * quarter + k * stepLength, k);

    EXPECT_EQ (changes, expected);
}

// The transport starts at quarter note 12, inside the song's 3/4 part. Step 0 of a two-bar
// sequence (32 steps) lies on the downbeat of the bar that holds the start, and the sequence goes on
// bar by bar from there.
struct SequenceStartCase
{
    const char* name;
    bool reportsBarStart;
    std::vector<std::pair<int, int>> stepAt; // quarter note, the step playing there

    friend void PrintTo (const SequenceStartCase& c, std::ostream* os) { *os << c.name; }
};

class SequenceStart : public MeterChangeTest, public ::testing::WithParamInterface<SequenceStartCase> {};

TEST_P (SequenceStart, StepZeroLiesOnTheDownbeatOfTheBarTheTransportStartsIn)
{
    const auto& c = GetParam();
    setParameter ("sequenceBars", 1.0f); // "2 Bars"
    start (fourThenThree, c.reportsBarStart, 12 * quarter);

    for (const auto& [at, step] : c.stepAt)
    {
        while (played <= at * quarter)
            playSample();
        EXPECT_EQ (processor.currentStep.load(), step) << "quarter note " << at;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Processor, SequenceStart,
    ::testing::Values (
        // The start lies a quarter note into the bar from 11; a step of a 3/4 bar is 3/4 of a
        // sixteenth, so a quarter note is 5.3 steps. The next downbeats are 14 and 17.
        SequenceStartCase { "WithBarLines", true, { { 12, 5 }, { 14, 16 }, { 17, 0 } } },
        // Bars of 3/4 from the song's start: 12 is a downbeat, then 15 and 18.
        SequenceStartCase { "WithoutBarLines", false, { { 12, 0 }, { 15, 16 }, { 18, 0 } } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Hosts compute the last bar start in floating point, so it may come a hair early or late. A
// two-bar sequence (32 steps) started on a downbeat keeps step 0 on that downbeat and on the one two
// bars on, whichever way the figure is off.
struct BarStartRoundingCase
{
    const char* name;
    HostSong song;
    double error;        // quarter notes
    int startQuarter;    // a downbeat
    int barQuarters;

    friend void PrintTo (const BarStartRoundingCase& c, std::ostream* os) { *os << c.name; }
};

class BarStartRounding : public MeterChangeTest, public ::testing::WithParamInterface<BarStartRoundingCase> {};

TEST_P (BarStartRounding, KeepsThePatternOnTheHostsDownbeats)
{
    const auto& c = GetParam();
    setParameter ("sequenceBars", 1.0f); // "2 Bars"
    barStartError = c.error;
    start (c.song, true, c.startQuarter * quarter);

    for (const auto& [bar, step] : { std::pair { 0, 0 }, { 1, 16 }, { 2, 0 } })
    {
        const int at = (c.startQuarter + bar * c.barQuarters) * quarter;
        while (played <= at)
            playSample();
        EXPECT_EQ (processor.currentStep.load(), step) << "bar " << bar;
    }
}

constexpr HostSong fourAllAlong { 0.0, 4, 4 };

INSTANTIATE_TEST_SUITE_P (
    Processor, BarStartRounding,
    ::testing::Values (BarStartRoundingCase { "Exact", fourAllAlong, 0.0, 16, 4 },
                       BarStartRoundingCase { "Early", fourAllAlong, -1.0e-6, 16, 4 },
                       BarStartRoundingCase { "Late", fourAllAlong, 1.0e-6, 16, 4 },
                       // After a change of meter the bar lines lie off the song's grid of 4/4 bars.
                       BarStartRoundingCase { "EarlyAfterAMeterChange", fourThenThree, -1.0e-6, 11, 3 },
                       BarStartRoundingCase { "LateAfterAMeterChange", fourThenThree, 1.0e-6, 11, 3 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Each bar-quantized request made within a bar takes effect on the host's next downbeat.
enum class BarEvent { capture, scene, freeze, fieldSwitch };

struct BarEventCase
{
    const char* name;
    BarEvent event;
    double requestedAt; // quarter notes
    int expectedAt;     // quarter notes: the next downbeat

    friend void PrintTo (const BarEventCase& c, std::ostream* os) { *os << c.name; }
};

class BarQuantizedEvents : public MeterChangeTest, public ::testing::WithParamInterface<BarEventCase> {};

TEST_P (BarQuantizedEvents, TakeEffectOnTheHostsNextDownbeat)
{
    const auto& c = GetParam();
    setParameter ("captureLength", 1.0f); // "1 Bar"
    setParameter ("sceneQuantize", 2.0f); // "Bar"
    setParameter ("freezeQuantize", 2.0f);
    processor.setSelectedScene (0);
    ASSERT_TRUE (processor.storeScene());
    start (fourThenThree, true);

    const auto happened = [this, &c] {
        switch (c.event)
        {
            case BarEvent::capture: return processor.getCaptureState() == CaptureState::capturing;
            case BarEvent::scene: return processor.getActiveSceneIndex() == 0;
            case BarEvent::freeze: return processor.fieldFrozen.load();
            case BarEvent::fieldSwitch: return processor.getActiveField() == 1;
        }
        return false;
    };

    const int request = (int) (c.requestedAt * quarter);
    while (played < request)
        playSample();

    switch (c.event)
    {
        case BarEvent::capture: processor.requestCapture(); break;
        case BarEvent::scene: ASSERT_TRUE (processor.recallScene()); break;
        case BarEvent::freeze: processor.toggleFreeze(); break;
        case BarEvent::fieldSwitch: setParameter ("recordField", 1.0f); break;
    }

    while (played < 16 * quarter && ! happened())
        playSample();

    EXPECT_EQ (played - 1, c.expectedAt * quarter) << "quarter note " << (double) (played - 1) / quarter;
}

INSTANTIATE_TEST_SUITE_P (
    Processor, BarQuantizedEvents,
    ::testing::Values (
        BarEventCase { "CaptureIn4_4", BarEvent::capture, 1.0, 4 },
        BarEventCase { "CaptureInTheFirstBarOf3_4", BarEvent::capture, 8.5, 11 },
        BarEventCase { "FreezeInTheFirstBarOf3_4", BarEvent::freeze, 9.5, 11 },
        BarEventCase { "SceneInTheSecondBarOf3_4", BarEvent::scene, 11.5, 14 },
        BarEventCase { "FieldSwitchInTheSecondBarOf3_4", BarEvent::fieldSwitch, 12.5, 14 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
