// A loaded state reaches the audio thread's own memory (LFOs, clock, active field) only through
// requests that the next block carries out: nothing changes under a block that is running.

#include "StateFixture.h"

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
