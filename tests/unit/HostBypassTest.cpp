// The field through a host bypass while the song plays: the host either calls the bypassed
// callback for a while or stops calling the plug-in at all, and the song moves on meanwhile.
// Either way the field keeps its place in the song, so the field loop stays on the bar.

#include "ProcessorFixture.h"

#include <cmath>
#include <ostream>

namespace
{
// At 120 bpm and 48 kHz a beat is 24,000 samples, a bar 96,000 and the field (four bars) 384,000.
constexpr int bar = 96000;
constexpr int blockSize = 512;
constexpr int bypassFromBar = 6;
constexpr int totalBars = 15;

enum class HostBypass
{
    bypassedCallback, // the host calls processBlockBypassed for each block it bypasses
    noCalls,          // the host calls nothing, and the next block starts further on in the song
};

struct BypassCase
{
    const char* name;
    const char* description;
    HostBypass how;
    int bypassedBlocks;
    int recordField;   // the field that records
    bool blend;        // A/B blend on, at the recording field's end of the crossfade
};

void PrintTo (const BypassCase& row, std::ostream* os) { *os << row.description; }

class FieldThroughHostBypass : public ProcessorFixture, public ::testing::WithParamInterface<BypassCase>
{
protected:
    void SetUp() override
    {
        const auto& row = GetParam();
        setParameter ("headsMute", 1.0f); // only the loop is heard
        setParameter ("mix", 1.0f);       // and not the dry input
        setParameter ("feedback", 0.0f);  // the field records the input alone
        setParameter ("loopOn", 1.0f);
        setParameter ("loopLevel", 1.0f);
        setParameter ("loopBars", 0.0f);  // one bar
        setParameter ("recordField", (float) row.recordField);
        setParameter ("abBlendEnabled", row.blend ? 1.0f : 0.0f);
        setParameter ("abBlend", (float) row.recordField);
        playHeadAt (120.0);
        prepare (sampleRate, blockSize);
    }

    // Plays the song from its start with a click on every downbeat; from bar 6 the host bypasses the
    // plug-in for the case's number of blocks while its transport runs on. Returns the left output,
    // silence where the plug-in was bypassed.
    std::vector<float> playWithBypass()
    {
        const auto& row = GetParam();
        const int total = totalBars * bar;
        const int bypassStart = bypassFromBar * bar / blockSize;
        std::vector<float> out ((size_t) total, 0.0f);
        juce::MidiBuffer midi;

        for (int index = 0; index * blockSize < total; ++index)
        {
            const int start = index * blockSize;
            const int count = std::min (blockSize, total - start);
            juce::AudioBuffer<float> buffer (2, count);
            buffer.clear();
            if (const int intoBlock = (bar - start % bar) % bar; intoBlock < count)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, intoBlock, 0.9f);

            const bool bypassed = index >= bypassStart && index < bypassStart + row.bypassedBlocks;

            if (! bypassed)
            {
                processor.processBlock (buffer, midi);
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + count, out.begin() + start);
            }
            else if (row.how == HostBypass::bypassedCallback)
            {
                processor.processBlockBypassed (buffer, midi);
            }

            playHead.position->setPpqPosition (*playHead.position->getPpqPosition() + count / sampleRate * 2.0);
        }

        return out;
    }
};

// The click recorded at each downbeat lies at the start of a bar of the field, and the one-bar loop
// plays the field's first bar in time with the song: its click is heard on every downbeat, whatever
// the bypass did in between. A field whose write head stood still through the bypass would hold
// the clicks one bypass length late and play them there.
TEST_P (FieldThroughHostBypass, TheLoopsClicksStayOnTheDownbeat)
{
    const auto out = playWithBypass();

    for (int b = 12; b <= 14; ++b)
    {
        const int downbeat = b * bar;
        int loudest = downbeat - bar / 2;
        for (int t = downbeat - bar / 2; t < downbeat + bar / 2; ++t)
            if (std::abs (out[(size_t) t]) > std::abs (out[(size_t) loudest]))
                loudest = t;

        // tanh(0.9) recorded, 0.87 tanh(1.15 x) heard: about 0.59.
        EXPECT_GT (std::abs (out[(size_t) loudest]), 0.5f) << "bar " << b;
        EXPECT_LE (std::abs (loudest - downbeat), 2) << "bar " << b << ": the loudest sample lies "
                                                     << loudest - downbeat << " samples from the downbeat";
    }
}

INSTANTIATE_TEST_SUITE_P (
    HostBypass, FieldThroughHostBypass,
    ::testing::Values (
        // 122 blocks of 512 are 1.3 s, 188 about 2 s, 328 about 3.5 s.
        BypassCase { "Callback1s3", "bypassed callback, 1.3 s", HostBypass::bypassedCallback, 122, 0, false },
        BypassCase { "Callback3s5", "bypassed callback, 3.5 s", HostBypass::bypassedCallback, 328, 0, false },
        BypassCase { "NoCalls1s3", "no calls, 1.3 s", HostBypass::noCalls, 122, 0, false },
        BypassCase { "NoCalls2s", "no calls, 2 s", HostBypass::noCalls, 188, 0, false },
        BypassCase { "NoCalls3s5", "no calls, 3.5 s", HostBypass::noCalls, 328, 0, false },
        // While blending, the active field records and the other is held.
        BypassCase { "CallbackBlendB", "bypassed callback, blend, field B records", HostBypass::bypassedCallback, 122, 1, true },
        BypassCase { "NoCallsBlendA", "no calls, blend, field A records", HostBypass::noCalls, 188, 0, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace

namespace
{
// A song that moves on in time with the rendered audio, though not at the last block's tempo or
// not forward, leaves no gap: the write head runs on by each block's length.
struct SongMoveCase
{
    const char* name;
    double startBpm, endBpm; // a linear ramp over the first two seconds
    double hostLoopQuarters; // the host's loop, from the song's start; 0 for none
};

void PrintTo (const SongMoveCase& row, std::ostream* os) { *os << row.name; }

class SongMovesWithoutAGap : public ProcessorFixture, public ::testing::WithParamInterface<SongMoveCase>
{
};

TEST_P (SongMovesWithoutAGap, TheWriteHeadRunsOnByEachBlock)
{
    const auto& row = GetParam();
    constexpr double rampSeconds = 2.0;
    constexpr int blocks = 280; // about three seconds

    setParameter ("feedback", 0.0f);
    playHeadAt (row.startBpm);
    prepare (sampleRate, blockSize);

    const auto& engine = processor.getActiveFieldEngine();
    double seconds = 0.0;
    int before = -1;

    for (int index = 0; index < blocks; ++index)
    {
        const auto bpmAt = [&row] (double t)
        { return row.startBpm + (row.endBpm - row.startBpm) * std::min (1.0, t / rampSeconds); };

        playHead.position->setBpm (bpmAt (seconds));
        processOneBlock (blockSize, 0.1f);

        const int position = engine.sharedWritePosition.load();
        const int length = engine.getPublishedLength();
        if (before >= 0)
        {
            ASSERT_EQ ((position - before + length) % length, blockSize) << "block " << index;
        }
        before = position;

        // The host moves its song on by the tempo along the block.
        const double next = seconds + blockSize / sampleRate;
        double quarters = *playHead.position->getPpqPosition()
                          + (next - seconds) * (bpmAt (seconds) + bpmAt (next)) / 2.0 / 60.0;
        if (row.hostLoopQuarters > 0.0 && quarters >= row.hostLoopQuarters)
            quarters -= row.hostLoopQuarters;
        playHead.position->setPpqPosition (quarters);
        seconds = next;
    }
}

INSTANTIATE_TEST_SUITE_P (
    HostBypass, SongMovesWithoutAGap,
    ::testing::Values (
        // From 120 to 240 bpm in two seconds the tempo rises by 0.53 % over a block of 512
        // samples, and the host's song runs up to 1.4 samples ahead of the tempo at the block's start.
        SongMoveCase { "AcceleratingRamp", 120.0, 240.0, 0.0 },
        SongMoveCase { "DeceleratingRamp", 180.0, 120.0, 0.0 },
        // The host's loop of one bar takes the song back to its start, into the first bar of the field's four.
        SongMoveCase { "HostLoopWrap", 120.0, 120.0, 4.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
