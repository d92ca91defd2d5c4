// The callback's output in the three load cases, compared bit for bit with the output recorded
// before the render loop was optimised: the optimisations skip work, they must not change a sample.
// A deliberate change of the sound updates the recorded values below together with the change.

#include <gtest/gtest.h>

#include "RenderScenarios.h"

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <vector>

namespace
{
using namespace renderScenarios;

constexpr int blocksPerRender = 282; // about 3 s

struct Recorded
{
    Scenario scenario;
    std::uint64_t hash;    // FNV-1a over the bits of every output sample, left then right per block
    float samples[4];      // output at the probes below, for a readable first difference
};

struct Probe
{
    int channel;
    int index;
};

constexpr Probe probes[4] { { 0, 48000 }, { 1, 96000 }, { 0, 120000 }, { 1, blocksPerRender * blockSize - 1 } };

// Recorded from the render loop before optimisation.
const Recorded recorded[] {
    { Scenario::idle, 0xe73f171a4f1a586dull, { 0.236584634f, 0.0113264024f, 0.111443788f, -0.0389358401f } },
    { Scenario::everyday, 0xba50fadcb462a526ull, { 0.236584634f, 0.0113264024f, 0.111443788f, -0.0819365084f } },
    { Scenario::worst, 0xc5ddeba466f58decull, { 0.0826199278f, 0.0223739147f, -0.0640866831f, 0.141934082f } },
};

class RenderIdentityTest : public ::testing::TestWithParam<Recorded>
{
};

TEST_P (RenderIdentityTest, OutputMatchesTheRecordedRendering)
{
    const auto& expected = GetParam();
    ScenarioRun run (expected.scenario);

    std::vector<float> output[2];
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (int block = 0; block < blocksPerRender; ++block)
    {
        const auto& buffer = run.renderBlock();

        for (int channel = 0; channel < 2; ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            output[channel].insert (output[channel].end(), samples, samples + blockSize);

            for (int i = 0; i < blockSize; ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, samples + i, sizeof (bits));
                for (int byte = 0; byte < 4; ++byte)
                {
                    hash ^= (bits >> (8 * byte)) & 0xffu;
                    hash *= 0x100000001b3ull;
                }
            }
        }
    }

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (output[probes[k].channel][(size_t) probes[k].index], expected.samples[k])
            << "probe " << k << " of " << nameOf (expected.scenario);

    EXPECT_EQ (hash, expected.hash) << nameOf (expected.scenario) << " rendered 0x" << std::hex << hash
                                    << std::dec << ", probes " << std::setprecision (9)
                                    << output[probes[0].channel][(size_t) probes[0].index] << "f, "
                                    << output[probes[1].channel][(size_t) probes[1].index] << "f, "
                                    << output[probes[2].channel][(size_t) probes[2].index] << "f, "
                                    << output[probes[3].channel][(size_t) probes[3].index] << "f";
}

INSTANTIATE_TEST_SUITE_P (LoadCases, RenderIdentityTest, ::testing::ValuesIn (recorded),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param.scenario)); });
} // namespace
