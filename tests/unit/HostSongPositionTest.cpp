// The song position as hosts report it: rounded or truncated to ticks, with jitter, from a transport
// running a little fast or slow, in blocks of any size. Whatever the rounding, the field records
// every input sample, the field loop reads on without a break, a stutter on the transport keeps
// repeating its slice, every step fires once on its line and a quantized freeze lands on its beat.

#include "HostSong.h"
#include "ProcessorFixture.h"
#include "ProcessorProbe.h"

#include "params/ParameterIds.h"

#include <cmath>
#include <ostream>

namespace
{
using marrowfen::params::headParamId;
using marrowfen::params::stepParamId;

using namespace hostmodels;

// A transport that runs off speed is followed once the clock has measured it, within a few seconds.
constexpr double settleSeconds = 8.0;

juce::AudioBuffer<float> sine (int numSamples, double sampleRate, double hz, float gain)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, gain * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
    return buffer;
}

//==============================================================================
struct RecordingCase
{
    HostModel host;
    double sampleRate;
    int blockSize;
    double bpm;
    double seconds;
    double hostLoopStart = 0.0, hostLoopEnd = 0.0; // in seconds; the host's loop, none when equal

    friend void PrintTo (const RecordingCase& c, std::ostream* os)
    {
        *os << c.host.name << ", " << c.sampleRate << " Hz, blocks of " << c.blockSize << ", " << c.bpm << " bpm";
    }
};

class FieldUnderHostPositions : public ProcessorFixture, public ::testing::WithParamInterface<RecordingCase> {};

// The write head moves on by the samples rendered: field sample i holds input sample i, whatever the
// host reports, and a host loop's wrap records on, one pass after another.
TEST_P (FieldUnderHostPositions, TheFieldHoldsEveryInputSampleInOrder)
{
    const auto& c = GetParam();
    setParameter ("feedback", 0.0f);
    playHeadAt (c.bpm);
    prepare (c.sampleRate, c.blockSize);

    const double quarterSeconds = 60.0 / c.bpm;
    HostSong song (*this, c.host, c.bpm, c.hostLoopStart / quarterSeconds, c.hostLoopEnd / quarterSeconds);
    const auto input = noise ((int) (c.seconds * c.sampleRate));
    auto audio = input;
    song.play (audio, c.blockSize);

    const auto& engine = processor.getActiveFieldEngine();
    ASSERT_GT (engine.getPublishedLength(), input.getNumSamples());
    const auto& field = engine.fieldBuffers[(size_t) engine.currentBuffer];

    int wrong = 0, first = -1;
    for (int i = 0; i < input.getNumSamples(); ++i)
        if (field.getSample (0, i) != std::tanh (input.getSample (0, i)))
        {
            ++wrong;
            first = first < 0 ? i : first;
        }

    EXPECT_EQ (wrong, 0) << "the first wrong field sample is " << first;
}

INSTANTIATE_TEST_SUITE_P (
    HostPositions, FieldUnderHostPositions,
    ::testing::Values (RecordingCase { exact, 48000.0, 256, 120.0, 3.0 },
                       RecordingCase { ticks1920, 48000.0, 256, 120.0, 3.0 },
                       RecordingCase { truncated1920, 48000.0, 256, 120.0, 3.0 },
                       RecordingCase { ticks1920, 44100.0, 512, 120.0, 3.0 },
                       RecordingCase { ticks1920, 48000.0, 512, 128.0, 3.0 },
                       RecordingCase { ticks960, 48000.0, 1024, 100.0, 3.0 },
                       RecordingCase { jitter, 48000.0, 512, 123.0, 3.0 },
                       RecordingCase { fast, 48000.0, 256, 120.0, 3.0 },
                       RecordingCase { slowTicksJitterSplit, 96000.0, 512, 93.75, 3.0 },
                       // A host loop from 2.3 to 6.1 s over 7 s of the 8 s field.
                       RecordingCase { ticks1920, 48000.0, 1024, 120.0, 7.0, 2.3, 6.1 }),
    [] (const auto& info)
    {
        const auto& c = info.param;
        return std::string (c.host.name) + "_" + std::to_string ((int) c.sampleRate) + "_" + std::to_string (c.blockSize)
               + "_" + std::to_string ((int) c.bpm) + (c.hostLoopEnd > c.hostLoopStart ? "_HostLoop" : "");
    });

//==============================================================================
class LoopUnderHostPositions : public ProcessorFixture, public ::testing::WithParamInterface<HostModel> {};

// A held field holding a 440 Hz sine (880 whole cycles in a bar at 120 bpm), played by the one-bar
// field loop alone on the field's second bar, so that the end of the first bar, which leads into the
// loop's start, holds the sine too: the output is the sine, with no sample skipped or repeated
// anywhere, the loop's seam included.
TEST_P (LoopUnderHostPositions, TheLoopReadsOnWithoutABreak)
{
    constexpr double bpm = 120.0, hz = 440.0;
    playTheLoopAloneOnTheSecondBar (*this);
    playHeadAt (bpm);
    prepare (sampleRate, 256);

    HostSong song (*this, GetParam(), bpm);
    auto recording = sine ((int) (4.5 * sampleRate), sampleRate, hz, 0.5f);
    song.play (recording, 256);

    setParameter ("freeze", 1.0f);
    juce::AudioBuffer<float> heard (2, (int) (10.0 * sampleRate));
    heard.clear();
    song.play (heard, 256);
    ASSERT_TRUE (processor.fieldFrozen.load());

    // A sine of peak p moves its second difference by at most p (2 pi f / rate)^2; the loop's soft
    // saturation adds a little. A skipped or repeated sample moves it by about p 2 pi f / rate.
    const float* out = heard.getReadPointer (0);
    float peak = 0.0f;
    for (int i = heard.getNumSamples() / 2; i < heard.getNumSamples(); ++i)
        peak = std::max (peak, std::abs (out[i]));
    ASSERT_GT (peak, 0.3f);

    const double w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    const double limit = 2.0 * peak * w * w;
    int breaks = 0, first = -1;
    for (int i = (int) (0.1 * sampleRate); i < heard.getNumSamples() - 1; ++i)
        if (std::abs (out[i + 1] - 2.0 * out[i] + out[i - 1]) > limit)
        {
            ++breaks;
            first = first < 0 ? i : first;
        }

    EXPECT_EQ (breaks, 0) << "the first break is at sample " << first;
}

INSTANTIATE_TEST_SUITE_P (HostPositions, LoopUnderHostPositions,
                          ::testing::Values (exact, ticks1920, ticks960, truncated1920, jitter, fast,
                                             slowTicksJitterSplit, fastTicksSplit),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class StutterUnderHostPositions : public ProcessorFixture, public ::testing::WithParamInterface<HostModel>
{
protected:
    // Head 1 holds a window of a held noise field and stutters it at 1/16 on the transport, its
    // slice repeated without end. Returns how many blocks after the first slice ended with the
    // stutter anywhere but in its repeats: each is a restart.
    int countRestarts (const HostModel& host)
    {
        ProcessorRig rig;
        for (int step = 0; step < 16; ++step)
            rig.setParameter (stepParamId (0, step), 0.0f);
        rig.setParameter (headParamId (0, "playMode"), 3.0f);       // "Hold"
        rig.setParameter (headParamId (0, "level"), 1.0f);
        rig.setParameter (headParamId (0, "rhythmMode"), 1.0f);     // "Stutter"
        rig.setParameter (headParamId (0, "rhythmDivision"), 2.0f); // "1/16"
        rig.setParameter (headParamId (0, "rhythmPhase"), 0.0f);    // "Transport"
        rig.setParameter (headParamId (0, "stutterRepeats"), 3.0f); // "Hold"
        rig.setParameter ("freezeQuantize", 0.0f);
        rig.playHeadAt (120.0);
        rig.prepare (sampleRate, 512);

        HostSong song (rig, host, 120.0);
        auto recording = noise ((int) (2.0 * sampleRate));
        song.play (recording, 512);
        rig.setParameter ("freeze", 1.0f);

        juce::AudioBuffer<float> audio (2, (int) (20.0 * sampleRate));
        audio.clear();
        const auto& stutter = rig.processor.getActiveFieldEngine().stutterBank.states[0];
        int restarts = 0;

        song.play (audio, 512,
                   [&] (int played) { restarts += played > sampleRate / 2 && stutter.stage != 2 ? 1 : 0; },
                   [] (int start, juce::MidiBuffer& midi)
                   {
                       if (start == 0)
                           midi.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 0);
                   });
        return restarts;
    }
};

// The slice is captured once and repeated as long as the song runs on: the host's rounding and
// jitter are no relocation of the clock.
TEST_P (StutterUnderHostPositions, TheSliceKeepsRepeating)
{
    EXPECT_EQ (countRestarts (GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P (HostPositions, StutterUnderHostPositions,
                          ::testing::Values (exact, ticks1920, ticks960, truncated1920, jitter, fast,
                                             slowTicksJitterSplit, fastTicksSplit),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct StepLineCase
{
    HostModel host;
    int numerator, denominator;
    double bpm;

    friend void PrintTo (const StepLineCase& c, std::ostream* os)
    {
        *os << c.host.name << ", " << c.numerator << "/" << c.denominator << ", " << c.bpm << " bpm";
    }
};

class StepsUnderHostPositions : public ProcessorFixture, public ::testing::WithParamInterface<StepLineCase> {};

// A sequence of 32 steps a bar reaches each step line once, within a few samples of where the host's
// song crosses it: never twice, never late. In 7/32 and 5/16 the lines fall between ticks. A step
// reached twice, or a line missed, anywhere in the song shows in every block after it.
TEST_P (StepsUnderHostPositions, EveryStepLineIsReachedOnce)
{
    const auto& c = GetParam();
    setParameter ("sequenceResolution", 1.0f); // 32 steps a bar
    playHeadAt (c.bpm, c.numerator, c.denominator);
    prepare (sampleRate, 512);

    HostSong song (*this, c.host, c.bpm);
    ProcessorProbe probe (processor);
    const double stepQuarters = c.numerator * 4.0 / c.denominator / 32.0;
    const double marginQuarters = 16.0 / sampleRate * c.bpm / 60.0;
    const auto linesUpTo = [&] (double q) { return q < 0.0 ? 0.0 : std::floor (q / stepQuarters) + 1.0; };

    int failures = 0;
    song.play ((int) (60.0 * sampleRate), 512, [&] (int played)
    {
        // The block's last sample lies one sample's song span before where the host's song now is.
        const double last = song.quarters - c.host.speed * c.bpm / 60.0 / sampleRate;
        const double reached = (double) probe.stepsReached();
        if (played > settleSeconds * sampleRate && (reached < linesUpTo (last - marginQuarters) || reached > linesUpTo (last + marginQuarters)) && failures++ < 3)
            ADD_FAILURE() << reached << " steps reached after " << played << " samples, where the song crossed "
                          << linesUpTo (last) << " step lines";
    });

    EXPECT_EQ (failures, 0);
}

INSTANTIATE_TEST_SUITE_P (
    HostPositions, StepsUnderHostPositions,
    ::testing::Values (StepLineCase { exact, 7, 32, 120.0 },
                       StepLineCase { ticks1920, 7, 32, 120.0 },
                       StepLineCase { ticks960, 7, 32, 120.0 },
                       StepLineCase { ticks960, 5, 16, 120.0 },
                       StepLineCase { jitter, 4, 4, 120.0 },
                       StepLineCase { slow, 4, 4, 120.0 },
                       StepLineCase { slowTicksJitterSplit, 4, 4, 123.0 },
                       StepLineCase { fastTicksSplit, 7, 8, 100.0 }),
    [] (const auto& info)
    {
        const auto& c = info.param;
        return std::string (c.host.name) + "_" + std::to_string (c.numerator) + "_" + std::to_string (c.denominator);
    });

//==============================================================================
class FreezeUnderHostPositions : public ProcessorFixture, public ::testing::WithParamInterface<HostModel> {};

// A beat-quantized freeze asked for in the middle of a beat takes effect at the next beat line: the
// block holding that line ends with the field in the state asked for, never a beat later.
TEST_P (FreezeUnderHostPositions, AToggleLandsOnTheNextBeat)
{
    const auto& host = GetParam();
    constexpr double bpm = 120.0;
    setParameter ("freezeQuantize", 1.0f); // "Beat"
    playHeadAt (bpm);
    prepare (sampleRate, 512);

    HostSong song (*this, host, bpm);
    bool asked = false;
    double dueBy = 0.0; // the beat line that the toggle asked for lands on, in quarters
    int late = 0, toggles = 0;
    const double oneSample = bpm / 60.0 / sampleRate;

    song.play ((int) (120.0 * sampleRate), 512, [&] (int)
    {
        const double last = song.quarters - host.speed * oneSample;

        if (processor.fieldFrozen.load() != asked && last > dueBy + 16.0 * oneSample)
            ++late;

        // Every third beat, a quarter of a beat after the line, the toggle flips.
        if (processor.fieldFrozen.load() == asked && last > settleSeconds * bpm / 60.0 && std::fmod (last, 3.0) > 0.25 && std::fmod (last, 3.0) < 0.5)
        {
            asked = ! asked;
            setParameter ("freeze", asked ? 1.0f : 0.0f);
            dueBy = std::floor (last) + 1.0;
            ++toggles;
        }
    });

    EXPECT_GT (toggles, 30);
    EXPECT_EQ (late, 0);
}

INSTANTIATE_TEST_SUITE_P (HostPositions, FreezeUnderHostPositions,
                          ::testing::Values (exact, ticks960, jitter, fastJitter,
                                             slowTicksJitterSplit, fastTicksSplit),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// A host that adds up its position in floating point can start a hair before a bar line. The step
// there counts as on the line, and so must the bar it starts: a two-bar sequence starts on its first
// step, not on the first step of its second bar.
TEST_F (ProcessorFixture, ATransportStartingAHairBeforeABarLineStartsOnTheSequencesFirstStep)
{
    setParameter ("sequenceBars", 1.0f); // two bars
    playHeadAt (120.0, 4, 4, true, std::nextafter (4.0, 0.0));
    prepare (sampleRate, 512);

    processOneBlock (512);
    EXPECT_EQ (processor.currentStep.load(), 0);
}
} // namespace

namespace
{
class CaptureUnderHostPositions : public ProcessorFixture, public ::testing::WithParamInterface<HostModel> {};

// A one-bar capture asked for while the song plays starts on the next bar line: the field's first
// sample holds the click played on that downbeat, though the host's position at the block that
// holds the line was up to half a tick (6 samples at 1/1920, 12 at 1/960) off. The clock averages
// the rounding out to within a sample or two.
TEST_P (CaptureUnderHostPositions, ATakeHoldsTheBarFromItsFirstSample)
{
    constexpr double bpm = 120.0;
    constexpr int bar = 96000, blockSize = 1024;
    setParameter ("headsMute", 1.0f);
    setParameter ("feedback", 0.0f);
    setParameter ("captureLength", 1.0f); // "1 Bar"
    playHeadAt (bpm);
    prepare (sampleRate, blockSize);

    juce::AudioBuffer<float> clicks (2, 10 * bar);
    clicks.clear();
    for (int b = 0; b < 10; ++b)
        for (int c = 0; c < 2; ++c)
            clicks.setSample (c, b * bar, 0.9f);

    HostSong song (*this, GetParam(), bpm);
    song.play (clicks, blockSize, [this] (int played)
    {
        // Asked for in bar 2, it starts at bar 3, where a block of 1,024 starts 256 samples before
        // the line and the host rounds its position there 0.48 of a 1/1920 tick (6 samples) ahead.
        if (played >= 2 * bar + bar / 3 && processor.getCaptureState() == CaptureState::idle)
            processor.requestCapture();
    });

    ASSERT_EQ (processor.getCaptureState(), CaptureState::done);
    const auto& engine = processor.getActiveFieldEngine();
    int loudest = 0;
    for (int i = -8; i <= 8; ++i)
    {
        const int at = (i + engine.fieldLength) % engine.fieldLength;
        if (std::abs (engine.readStoredSample (engine.currentBuffer, 0, at))
            > std::abs (engine.readStoredSample (engine.currentBuffer, 0, (loudest + engine.fieldLength) % engine.fieldLength)))
            loudest = i;
    }

    EXPECT_LE (std::abs (loudest), 2) << "the downbeat's click lies at field position " << loudest;
}

INSTANTIATE_TEST_SUITE_P (HostPositions, CaptureUnderHostPositions,
                          ::testing::Values (exact, ticks1920, ticks960, jitter, HostModel { "Ticks1920Split", 1920.0, false, 0.0, 1.0, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
