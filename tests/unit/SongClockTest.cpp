// The song clock under a host's tempo ramp: the host reports one tempo a block, so the clock counts
// each block at the tempo of its start and is a fraction of a sample off the host's song at the next.

#include "HostSong.h"

#include "processor/SongClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Ramps at blocks of up to 1,024 samples, over which the host's song moves less than a sample
// against the clock. Over a block of 8,192 samples it moves several, which the clock makes up in a
// short run of its own at the next block's start.
std::vector<TempoChangeCase> tempoRamps()
{
    std::vector<TempoChangeCase> cases;
    for (const auto& c : tempoChangeCases)
        if (! c.jump() && c.blockSize <= 1024)
            cases.push_back (c);
    cases.push_back ({ "RampDown_44k_512", hostmodels::exact, { 140.0, 100.0, 16.0, 48.0 }, 44100.0, 512 });
    return cases;
}

class SongClockUnderRamps : public ::testing::TestWithParam<TempoChangeCase> {};

// The host's song runs on sample by sample at the tempo of where it is and is reported at each
// block's start, rounded to ticks where the host rounds. Through a ramp up or down the clock takes
// the host's song at every block without standing at its start, which would split the block's
// render in two, and without going back over a sample it has played.
TEST_P (SongClockUnderRamps, NoBlockStandsOrGoesBack)
{
    const auto& c = GetParam();
    SongClock clock;
    clock.prepare (c.sampleRate);

    const double ticks = c.host.ticksPerQuarter;
    const auto reported = [ticks] (double quarters) { return ticks > 0.0 ? std::round (quarters * ticks) / ticks : quarters; };

    const int numSamples = (int) ((c.secondsToEnd() + 1.0) * c.sampleRate);
    double quarters = 0.0;
    int blocks = 0, standing = 0, back = 0;

    for (int start = 0; start < numSamples; start += c.blockSize, ++blocks)
    {
        const double bpm = c.tempo.at (quarters);
        clock.beginBlock (true, reported (quarters) * 4.0, false, c.sampleRate * 60.0 / bpm / 4.0, c.blockSize);

        if (blocks > 0 && quarters > c.tempo.start)
        {
            standing += clock.catchUpEnd() > 0 ? 1 : 0;
            back += clock.at (0) <= clock.at (-1) ? 1 : 0;
        }

        clock.endBlock (c.blockSize);

        for (int i = 0; i < c.blockSize; ++i)
            quarters += c.tempo.at (quarters) / 60.0 / c.sampleRate;
    }

    EXPECT_EQ (standing, 0) << "of " << blocks << " blocks";
    EXPECT_EQ (back, 0) << "of " << blocks << " blocks";
}

INSTANTIATE_TEST_SUITE_P (TempoRamps, SongClockUnderRamps, ::testing::ValuesIn (tempoRamps()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
