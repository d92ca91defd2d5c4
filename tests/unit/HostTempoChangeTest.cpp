// Host tempo changes: a tempo ramped block by block, and a jump of the tempo on a bar line inside a
// block that the plug-in hears of at the next block. Whatever the tempo does, every step line fires
// once and on its line, the field loop reads on without a jump, and a stutter keeps repeating.

#include "HostSong.h"
#include "ProcessorFixture.h"
#include "ProcessorProbe.h"

#include "params/ParameterIds.h"

#include <cmath>

namespace
{
using marrowfen::params::headParamId;
using marrowfen::params::stepParamId;

class StepsUnderTempoChanges : public ProcessorFixture, public ::testing::WithParamInterface<TempoChangeCase> {};

// Head 1 plays a long window from every sixteenth step. After each block that fired a step, the
// voice's age says at which sample it fired; that must be where the host's song crossed the step's
// line. A step fired twice shows as one more step reached than lines crossed, in every later block.
// The plug-in hears of a jump only at the next block, so the line the jump sits on fires at the old
// tempo (it is on the line: the jump sits on it) and a line in the rest of that block may fire early
// or late; from the next block on, every line fires on its sample.
TEST_P (StepsUnderTempoChanges, EveryLineFiresOnceOnItsSample)
{
    const auto& c = GetParam();
    for (int step = 0; step < 16; ++step)
        setParameter (stepParamId (0, step), 1.0f);
    setParameter (headParamId (0, "sizeLock"), 0.0f); // "Free"
    setParameter (headParamId (0, "size"), 1.0f);
    setParameter (headParamId (0, "modeAmount"), 0.0f);
    playHeadAt (c.tempo.from);
    prepare (c.sampleRate, c.blockSize);

    HostSong song (*this, c.host, c.tempo);
    song.keepsHistory = true;
    ProcessorProbe probe (processor);

    // Exact positions give the line's own sample; rounding to ticks averages out to within a tenth
    // of a tick (a sample or two at 1/1920). The plug-in hears one tempo a block: inside a block a
    // ramp moves the song on by up to one block's change of speed, which the clock takes up at the
    // next. The block that holds a jump runs on at the old tempo: the plug-in hears of the jump
    // only at its end, so that block is exempt.
    const double rampSamples = (c.secondsToEnd() - c.tempo.start * 60.0 / c.tempo.from) * c.sampleRate;
    const double speedChangePerBlock = c.jump() ? 0.0 : std::abs (c.tempo.to / c.tempo.from - 1.0) * c.blockSize / rampSamples;
    const double tick = c.host.ticksPerQuarter > 0.0 ? c.sampleRate * 60.0 / std::min (c.tempo.from, c.tempo.to) / c.host.ticksPerQuarter : 0.0;
    const double margin = 1.0 + 0.1 * tick + c.blockSize * speedChangePerBlock;
    const double settled = 2.0 * c.sampleRate; // the clock takes up a rounded start within a second or so
    const double jumpSample = c.jump() ? std::ceil (c.tempo.start * 60.0 / c.tempo.from * c.sampleRate) : -1.0;
    const auto& voice = processor.getActiveFieldEngine().voices[0];

    const auto linesUpTo = [] (double quarters) { return std::floor (quarters * 4.0 + 1.0e-9) + 1.0; };

    int failures = 0;
    const auto fail = [&] (const std::string& what)
    {
        if (failures++ < 4)
            ADD_FAILURE() << what;
    };

    // A line the block holding the jump fired ahead of the slower song counts as reached early.
    double reachedEarly = 0.0;
    juce::uint64 reachedBefore = 0;
    int blockStart = 0;
    song.play ((int) ((c.secondsToEnd() + 3.0) * c.sampleRate), c.blockSize, [&] (int played)
    {
        const auto& h = song.history;
        const double crossed = linesUpTo (h[(size_t) played - 1]);
        const auto reached = probe.stepsReached();
        const bool exempt = c.jump() && blockStart <= jumpSample && played > jumpSample;

        if (played > settled && ! exempt)
        {
            // Where the host crossed the last line of the block, and where the voice says it fired.
            int lineSample = played - 1;
            while (lineSample > 0 && linesUpTo (h[(size_t) lineSample - 1]) == crossed)
                --lineSample;

            // A line within the margin of the block's end may fire in either block.
            const double last = h[(size_t) played - 1], speed = last - h[(size_t) played - 2];
            if ((double) reached > std::max (linesUpTo (last + margin * speed), reachedEarly)
                || (double) reached < linesUpTo (last - margin * speed))
                fail ("after " + std::to_string (played) + " samples " + std::to_string (reached)
                      + " steps reached where the song crossed " + std::to_string (crossed) + " lines");
            else if (reached > reachedBefore && voice.active && lineSample >= blockStart
                     && std::abs ((played - voice.elapsed) - lineSample) > margin)
                fail ("a step fired at sample " + std::to_string (played - voice.elapsed) + ", its line is at "
                      + std::to_string (lineSample));
        }

        if (exempt)
            reachedEarly = (double) reached;
        reachedBefore = reached;
        blockStart = played;
    }, c.firstBlock());

    // Every line the song crossed was reached once.
    EXPECT_EQ ((double) probe.stepsReached(), linesUpTo (song.history.back()));
    EXPECT_EQ (failures, 0);
}

INSTANTIATE_TEST_SUITE_P (TempoChanges, StepsUnderTempoChanges, ::testing::ValuesIn (tempoChangeCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
