// The audio callback's cost in three load cases (see tests/unit/RenderScenarios.h): the real-time
// factor (seconds of audio rendered per second of the rendering thread's CPU time) and the share of
// one core that one instance takes, each over 20 s of noise in 512-sample blocks at 48 kHz, at a
// steady tempo and under a host's tempo ramp up and down, plus the resident memory that one prepared
// instance adds.
//
// Figures vary from run to run on a busy machine; take the median of several repetitions, e.g.
//   marrowfen_benchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include "RenderScenarios.h"

#include <fstream>
#include <unistd.h>

namespace
{
using namespace renderScenarios;

constexpr int blocksPerRender = (int) (20.0 * sampleRate / blockSize);

void renderScenario (benchmark::State& state, Scenario scenario, Tempo tempo = Tempo::steady)
{
    double audioSeconds = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto run = std::make_unique<ScenarioRun> (scenario, tempo);
        state.ResumeTiming();

        for (int block = 0; block < blocksPerRender; ++block)
            benchmark::DoNotOptimize (run->renderBlock().getReadPointer (0));

        audioSeconds += blocksPerRender * blockSize / sampleRate;

        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }

    state.counters["realTimeFactor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["coreSharePercent"] = benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsRate
                                                                                    | benchmark::Counter::kInvert);
}

// Resident set size of this process in bytes.
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

void residentMemoryOfOnePreparedInstance (benchmark::State& state)
{
    double added = 0.0;

    for (auto _ : state)
    {
        const double before = residentBytes();
        VanqMarrowfenProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        added = residentBytes() - before;
        benchmark::DoNotOptimize (&processor);
    }

    state.counters["residentMB"] = added / (1024.0 * 1024.0);
}
} // namespace

// First, while the process has not yet held and freed an instance.
BENCHMARK (residentMemoryOfOnePreparedInstance)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderScenario, idle, Scenario::idle)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderScenario, everyday, Scenario::everyday)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderScenario, worst, Scenario::worst)->Unit (benchmark::kMillisecond);
// The host ramps the tempo block by block from 120 to 140 bpm over the 20 s, or back down.
BENCHMARK_CAPTURE (renderScenario, everydayTempoRamp, Scenario::everyday, Tempo::rampUp)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderScenario, worstTempoRamp, Scenario::worst, Tempo::rampUp)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderScenario, everydayTempoRampDown, Scenario::everyday, Tempo::rampDown)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderScenario, worstTempoRampDown, Scenario::worst, Tempo::rampDown)->Unit (benchmark::kMillisecond);
