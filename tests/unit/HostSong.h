#pragma once

// A host's song as the processor sees it: a position reported once a block, rounded to ticks or
// jittered, from a transport that may run a little off speed, and a tempo that may ramp from block
// to block or jump in the middle of a block, as a host's tempo map does.

#include "ProcessorFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

// How a host reports its song position at the start of each block.
struct HostModel
{
    const char* name;
    double ticksPerQuarter = 0.0; // the position rounded to ticks of a quarter note; 0 exact
    bool truncated = false;       // ticks cut off rather than rounded
    double jitterSamples = 0.0;   // each block's position off by up to this many samples either way
    double speed = 1.0;           // the host's song against the samples it asks for
    bool randomBlocks = false;    // blocks of 1 to 512 samples rather than one size

    friend void PrintTo (const HostModel& m, std::ostream* os) { *os << m.name; }
};

namespace hostmodels
{
inline const HostModel exact { "Exact" };
inline const HostModel ticks1920 { "Ticks1920", 1920.0 };
inline const HostModel ticks960 { "Ticks960", 960.0 };
inline const HostModel truncated1920 { "Truncated1920", 1920.0, true };
inline const HostModel jitter { "Jitter", 0.0, false, 6.0 };
inline const HostModel fast { "FivePercentFast", 0.0, false, 0.0, 1.05 };
inline const HostModel slowTicksJitterSplit { "SlowTicksJitterSplit", 960.0, false, 6.0, 0.97, true };
inline const HostModel fastTicksSplit { "FastTicksSplit", 1920.0, false, 0.0, 1.03, true };
inline const HostModel fastJitter { "ThreePercentFastJitter", 0.0, false, 6.0, 1.03 };
inline const HostModel slow { "ThreePercentSlow", 0.0, false, 0.0, 0.97 };
} // namespace hostmodels

// The host's tempo along the song: `from` until quarter note `start`, then a straight line in
// quarter notes to `to` at quarter note `end`, and `to` after it. A start equal to the end is a jump.
struct TempoMap
{
    double from = 120.0, to = 120.0;
    double start = 0.0, end = 0.0;

    double at (double quarters) const noexcept
    {
        if (quarters < start)
            return from;
        if (quarters >= end)
            return to;
        return from + (to - from) * (quarters - start) / (end - start);
    }

    bool steady() const noexcept { return from == to; }
};

// Plays the song through the rig as the model's host would, from a song position onwards.
class HostSong
{
public:
    HostSong (ProcessorRig& r, const HostModel& m, double bpm, double loopStartQuarters = 0.0, double loopEndQuarters = 0.0)
        : HostSong (r, m, TempoMap { bpm, bpm }, loopStartQuarters, loopEndQuarters)
    {
    }

    HostSong (ProcessorRig& r, const HostModel& m, const TempoMap& t, double loopStartQuarters = 0.0, double loopEndQuarters = 0.0)
        : rig (r), model (m), tempo (t), loopStart (loopStartQuarters), loopEnd (loopEndQuarters)
    {
    }

    // Renders `audio` in place in the model's blocks; afterBlock gets the number of samples played
    // so far. A first block of its own length moves every later block's edges against the song.
    void play (juce::AudioBuffer<float>& audio, int blockSize, const std::function<void (int)>& afterBlock = {},
               const std::function<void (int, juce::MidiBuffer&)>& midiForBlock = {}, int firstBlock = 0)
    {
        juce::MidiBuffer midi;
        int count = 0;

        for (int start = 0; start < audio.getNumSamples(); start += count)
        {
            count = start == 0 && firstBlock > 0 ? firstBlock
                  : model.randomBlocks          ? 1 + random.nextInt (512)
                                                : blockSize;
            count = std::min (count, audio.getNumSamples() - start);
            rig.playHead.position->setPpqPosition (reported());
            rig.playHead.position->setBpm (tempo.at (quarters));

            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, count);
            midi.clear();
            if (midiForBlock)
                midiForBlock (start, midi);
            rig.processor.processBlock (block, midi);

            advance (count);

            if (afterBlock)
                afterBlock (start + count);
        }
    }

    void play (int numSamples, int blockSize, const std::function<void (int)>& afterBlock = {}, int firstBlock = 0)
    {
        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        play (silence, blockSize, afterBlock, {}, firstBlock);
    }

    double quarters = 0.0; // where the host's song really is

    // Where the host's song was at each sample played, when asked for.
    bool keepsHistory = false;
    std::vector<double> history;

private:
    // The host's song runs on sample by sample at the tempo of where it is, so that a jump takes
    // effect at the sample after its line, inside a block.
    void advance (int count)
    {
        const double perSample = model.speed / rig.preparedRate / 60.0;

        if (keepsHistory)
        {
            for (int i = 0; i < count; ++i)
            {
                history.push_back (quarters);
                quarters += perSample * tempo.at (quarters);
            }
        }
        else if (tempo.steady())
            quarters += count * perSample * tempo.from;
        else
            for (int i = 0; i < count; ++i)
                quarters += perSample * tempo.at (quarters);

        if (loopEnd > loopStart && quarters >= loopEnd)
            quarters -= loopEnd - loopStart;
    }

    double reported()
    {
        double q = quarters;
        if (model.ticksPerQuarter > 0.0)
            q = (model.truncated ? std::floor (q * model.ticksPerQuarter) : std::round (q * model.ticksPerQuarter))
                / model.ticksPerQuarter;

        // Jitter never puts the song before its start.
        const double samplesPerQuarter = rig.preparedRate * 60.0 / tempo.at (quarters);
        return std::max (0.0, q + model.jitterSamples * (2.0 * random.nextDouble() - 1.0) / samplesPerQuarter);
    }

    ProcessorRig& rig;
    HostModel model;
    TempoMap tempo;
    double loopStart, loopEnd;
    juce::Random random { 77 };
};

// The one-bar field loop alone on the second of the field's four bars, so that the end of the first
// bar leads into the loop's start: no heads, no feedback, a freeze at once.
inline void playTheLoopAloneOnTheSecondBar (ProcessorRig& rig)
{
    rig.setParameter ("feedback", 0.0f);
    rig.setParameter ("headsMute", 1.0f);
    rig.setParameter ("mix", 1.0f);
    rig.setParameter ("loopOn", 1.0f);
    rig.setParameter ("loopLevel", 1.0f);
    rig.setParameter ("loopBars", 0.0f);
    rig.setParameter ("loopPosition", 0.333f);
    rig.setParameter ("freezeQuantize", 0.0f);
}

// A host's tempo change: a ramp reported block by block, or a jump that falls `lineOffset` samples
// into a block (the plug-in hears of it at the next block).
struct TempoChangeCase
{
    const char* name;
    HostModel host;
    TempoMap tempo;
    double sampleRate;
    int blockSize;
    int lineOffset = 0; // for a jump: where in its block the song crosses the jump's line

    bool jump() const noexcept { return tempo.start == tempo.end; }

    // The first block's length that puts the jump's line `lineOffset` samples into a block.
    int firstBlock() const noexcept
    {
        if (! jump())
            return 0;
        const auto line = (long long) std::ceil (tempo.start * 60.0 / tempo.from * sampleRate);
        const int first = (int) ((line - lineOffset) % blockSize);
        return first > 0 ? first : blockSize;
    }

    // Seconds of song until the change is over.
    double secondsToEnd() const noexcept
    {
        const double rampQuarters = tempo.end - tempo.start;
        return tempo.start * 60.0 / tempo.from + rampQuarters * 60.0 / (0.5 * (tempo.from + tempo.to));
    }

    friend void PrintTo (const TempoChangeCase& c, std::ostream* os) { *os << c.name; }
};

// Ramps over eight bars from the fourth bar on, and jumps on a bar line, at several rates, block
// sizes and offsets into a block, with and without tick rounding; the small jumps change the field
// length by less than 1 %, which a recording field keeps its content through.
inline const TempoChangeCase tempoChangeCases[] = {
    { "RampUp_48k_512", hostmodels::exact, { 120.0, 140.0, 16.0, 48.0 }, 48000.0, 512 },
    { "RampDown_44k_256_Ticks1920", hostmodels::ticks1920, { 140.0, 100.0, 16.0, 48.0 }, 44100.0, 256 },
    { "RampUp_96k_1024_Ticks960", hostmodels::ticks960, { 120.0, 135.0, 16.0, 48.0 }, 96000.0, 1024 },
    { "RampUp_48k_8192", hostmodels::exact, { 100.0, 125.0, 16.0, 48.0 }, 48000.0, 8192 },
    { "RampDown_48k_32_Ticks1920", hostmodels::ticks1920, { 130.0, 110.0, 16.0, 48.0 }, 48000.0, 32 },
    { "JumpDown_48k_512_At200", hostmodels::exact, { 120.0, 60.0, 16.0, 16.0 }, 48000.0, 512, 200 },
    { "JumpUp_48k_512_At200", hostmodels::exact, { 60.0, 180.0, 8.0, 8.0 }, 48000.0, 512, 200 },
    { "JumpDown_44k_1024_Ticks1920_At700", hostmodels::ticks1920, { 120.0, 90.0, 16.0, 16.0 }, 44100.0, 1024, 700 },
    { "JumpUp_96k_2048_Ticks960_At1500", hostmodels::ticks960, { 90.0, 140.0, 12.0, 12.0 }, 96000.0, 2048, 1500 },
    { "JumpDown_48k_8192_At5000", hostmodels::exact, { 125.0, 100.0, 16.0, 16.0 }, 48000.0, 8192, 5000 },
    // The rest of the block at the old tempo crosses the next line, which the slower song reaches later.
    { "JumpDown_48k_8192_At1000", hostmodels::exact, { 120.0, 60.0, 16.0, 16.0 }, 48000.0, 8192, 1000 },
    { "JumpUp_48k_32_Ticks1920_At7", hostmodels::ticks1920, { 100.0, 120.0, 16.0, 16.0 }, 48000.0, 32, 7 },
    { "SmallJumpUp_48k_512_At300", hostmodels::exact, { 120.0, 121.0, 16.0, 16.0 }, 48000.0, 512, 300 },
    { "SmallJumpDown_44k_1024_Ticks1920_At900", hostmodels::ticks1920, { 126.0, 125.0, 16.0, 16.0 }, 44100.0, 1024, 900 },
};
