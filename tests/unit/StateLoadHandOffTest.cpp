// A loaded state reaches the audio thread's own memory (LFOs, clock, active field) only through
// requests that the next block carries out: nothing changes under a block that is running.

#include "ProcessorProbe.h"
#include "StateFixture.h"

#include "params/ParameterIds.h"

#include <cmath>
#include <string>

namespace
{
class StateLoadHandOff : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        setParameter ("h1_lfoDestination", 3.0f); // Level
        setParameter ("h1_lfoDepth", 0.5f);
        setParameter ("h1_lfoRate", 2.0f);
        prepare (ProcessorRig::sampleRate, 512);
        playHeadAt (120.0);
        render (noise (4800), 480);
    }
};
} // namespace

TEST_F (StateLoadHandOff, LfosAndTheClockRestartAtTheNextBlockNotAtTheLoad)
{
    const double phaseBefore = processor.getLfoBank (0).states[0].phase;
    const double clockBefore = processor.getTransportClock().freeClock;
    ASSERT_NEAR (phaseBefore, 0.2, 1.0e-6) << "0.1 s at 2 Hz";
    ASSERT_GT (clockBefore, 0.0);

    statetest::load (processor, statetest::save (processor));

    EXPECT_EQ (processor.getLfoBank (0).states[0].phase, phaseBefore) << "the load leaves the audio thread's LFOs alone";
    EXPECT_EQ (processor.getTransportClock().freeClock, clockBefore);

    processOneBlock (48);

    // Restarted from zero at the block's start, then 48 samples on.
    EXPECT_NEAR (processor.getLfoBank (0).states[0].phase, 48 * 2.0 / 48000.0, 1.0e-9);
    EXPECT_NEAR (processor.getTransportClock().freeClock, 48 / 24000.0, 1.0e-9) << "a quarter note is 24,000 samples";
}

TEST_F (StateLoadHandOff, TheLoadedActiveFieldTakesOverAtTheNextBlock)
{
    // A state whose field B is the active one (switching at once, not at the next bar line).
    setParameter ("freezeQuantize", 0.0f);
    setParameter ("recordField", 1.0f);
    processOneBlock (64);
    ASSERT_EQ (processor.getActiveField(), 1);
    const auto withFieldB = statetest::save (processor);

    setParameter ("recordField", 0.0f);
    processOneBlock (64);
    ASSERT_EQ (processor.getActiveField(), 0);

    statetest::load (processor, withFieldB);
    EXPECT_EQ (processor.getActiveField(), 0) << "not switched under a running block";

    // A save before the audio thread took the load gives the loaded state back.
    EXPECT_EQ (statetest::savedBlob (processor).activeField, 1);

    processOneBlock (64);
    EXPECT_EQ (processor.getActiveField(), 1);
}

// A host that bypasses the plug-in calls processBlockBypassed instead of processBlock. A state
// loaded then takes effect all the same: the editor shows the loaded field as it is held, a save
// gives the loaded fields back, and a quantized scene recall is taken, not refused as if the scene
// from before the load were still being retired. Nothing is rendered: the input passes through.
TEST_F (StateLoadHandOff, UnderHostBypassTheLoadTakesEffectWithoutRendering)
{
    // The state to load: field B active and held, scene 0 stored, recalls waiting for the bar line.
    setParameter ("freezeQuantize", 0.0f);
    setParameter ("sceneQuantize", 2.0f);
    setParameter ("recordField", 1.0f);
    setParameter ("freezeB", 1.0f);
    processOneBlock (64);
    ASSERT_EQ (processor.getActiveField(), 1);
    ASSERT_TRUE (processor.fieldFrozen.load());
    processor.setSelectedScene (0);
    processor.storeScene();
    const auto loaded = statetest::save (processor);
    const auto loadedBlob = stateblob::parse (loaded);
    ASSERT_TRUE (loadedBlob.has_value());

    // The project playing when the host bypasses: field A active and recording.
    setParameter ("recordField", 0.0f);
    setParameter ("freezeB", 0.0f);
    processOneBlock (64);
    ASSERT_EQ (processor.getActiveField(), 0);
    ASSERT_FALSE (processor.fieldFrozen.load());
    ASSERT_TRUE (processor.isPlaying.load()) << "a recall while playing waits for its boundary";

    statetest::load (processor, loaded);

    const auto input = noise (64);
    auto buffer = input;
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);
    expectSameAudio (buffer, input, 0.0f, "bypassed");

    EXPECT_EQ (processor.getActiveField(), 1) << "the loaded active field";
    EXPECT_TRUE (processor.fieldFrozen.load()) << "the loaded field B is held";
    EXPECT_FALSE (processor.getActiveFieldEngine().hasPendingLoad()) << "the loaded recording is the one shown";

    const auto saved = statetest::savedBlob (processor);
    EXPECT_EQ (saved.activeField, 1);
    for (size_t f = 0; f < 2; ++f)
        statetest::expectSameField (saved.fields[f], loadedBlob->fields[f], f == 0 ? "field A" : "field B");

    EXPECT_TRUE (processor.recallScene()) << "a quantized recall is taken under bypass";
    EXPECT_EQ (processor.getPendingSceneIndex(), 0) << "and waits for the bar line";
}

//==============================================================================
// A state loaded while the song plays replaces the field under heads that are sounding: taking the
// loaded recording stops them with the content they played. The step under the song starts them
// again at once, and only once, whether the recording comes at the field's length or at its own
// (saved at another tempo, then stretched to this one).
namespace
{
struct LoadWhilePlayingCase
{
    const char* name;
    double savedBpm; // the tempo the state was saved at; the song plays at 120
    bool held;       // the saved field is frozen

    friend void PrintTo (const LoadWhilePlayingCase& c, std::ostream* os) { *os << c.name; }
};

class LoadWhilePlaying : public ProcessorFixture, public ::testing::WithParamInterface<LoadWhilePlayingCase> {};

TEST_P (LoadWhilePlaying, TheHeadsSoundAgainFromTheStepUnderTheSong)
{
    const auto& c = GetParam();
    constexpr int blockSize = 600;
    for (int step = 0; step < 16; ++step)
        setParameter (marrowfen::params::stepParamId (0, step), 1.0f);
    setParameter ("h1_sizeLock", 0.0f); // "Free"
    setParameter ("h1_size", 1.0f);
    setParameter ("h1_modeAmount", 0.0f);
    setParameter ("h1_time", 5.5f); // a twelfth of the field in, recorded from the start
    setParameter ("mix", 1.0f);
    setParameter ("freezeQuantize", 0.0f);
    playHeadAt (c.savedBpm);
    prepare (ProcessorRig::sampleRate, blockSize);
    render (noise (96000), blockSize);
    if (c.held)
        setParameter ("freeze", 1.0f);
    render (noise (6000), blockSize);
    const auto saved = statetest::save (processor);

    // The song plays on at 120 bpm to the middle of a sixteenth (a sixteenth is 6,000 samples).
    const double quarters = *playHead.position->getPpqPosition();
    playHeadAt (120.0, 4, 4, true, std::ceil (quarters * 4.0) / 4.0 + 2.0);
    render (noise (99000), blockSize);

    const auto& voice = processor.getActiveFieldEngine().voices[0];
    ProcessorProbe probe (processor);
    ASSERT_TRUE (voice.active) << "head 1 sounds before the load";
    const auto reachedBefore = probe.stepsReached();

    statetest::load (processor, saved);
    const auto afterLoad = render (noise (blockSize), blockSize);

    EXPECT_TRUE (voice.active) << "head 1 sounds again after the load";
    EXPECT_EQ (voice.elapsed, (double) blockSize) << "from the block's first sample";
    EXPECT_EQ (probe.stepsReached(), reachedBefore + 1) << "the step under the song fires once";
    EXPECT_GT (afterLoad.getMagnitude (0, blockSize / 2, blockSize / 2), 0.05f) << "and is heard";

    render (noise (blockSize), blockSize);
    EXPECT_EQ (probe.stepsReached(), reachedBefore + 1) << "and not again before its line";
    EXPECT_EQ (voice.elapsed, 2.0 * blockSize);
}

INSTANTIATE_TEST_SUITE_P (StateLoadHandOff, LoadWhilePlaying,
                          ::testing::Values (LoadWhilePlayingCase { "RecordingAtTheFieldLength", 120.0, false },
                                             LoadWhilePlayingCase { "HeldAtTheFieldLength", 120.0, true },
                                             LoadWhilePlayingCase { "HeldAtALengthOfItsOwn", 100.0, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A switch to field B on a bar line takes over a recording loaded into B meanwhile: the switch fires
// the step on its line, and the take fires nothing more, then or at the next block.
TEST_F (ProcessorFixture, AFieldSwitchThatTakesALoadedRecordingFiresItsStepOnce)
{
    for (int step = 0; step < 16; ++step)
        setParameter (marrowfen::params::stepParamId (0, step), 1.0f);
    setParameter ("freezeQuantize", 2.0f); // "Bar"
    playHeadAt (120.0);
    prepare (ProcessorRig::sampleRate, 600);
    render (noise (48000), 600);

    ProcessorProbe probe (processor);
    ASSERT_TRUE (probe.fieldEngine (1).loadField (noise (4800), nullptr));
    setParameter ("recordField", 1.0f);

    // The next bar line is at 96,000 samples; every sixteenth (6,000 samples) fires a step.
    const auto reachedBefore = probe.stepsReached();
    render (noise (52200), 600);
    ASSERT_EQ (processor.getActiveField(), 1);
    EXPECT_EQ (probe.stepsReached(), reachedBefore + 9) << "the lines at 48,000 .. 96,000 samples, once each";
}
} // namespace
