// The message thread's cost of an open editor: CPU time per second of wall time, with the editor
// shown at its default size on the PLAY page, the transport playing and two heads sounding, while
// an audio thread runs the processor at the pace of real time. Needs a display (use xvfb-run).
//   marrowfen_editor_benchmark [--benchmark_...]
// The figure to read is the counter message_cpu_percent (percent of one core).

#include "EditorRig.h"
#include "HostXErrorHandler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace
{
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// Delivers messages (timers, repaints) for the given wall time, waiting for each as a host's message
// loop does. Waking up every millisecond to look for one instead would cost more than the editor.
void runMessageLoopFor (double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false); // the editor's timers wake it at least 20 times a second
}

void EditorMessageThreadLoad (benchmark::State& state)
{
    using namespace marrowfen::editorRig;

    ProcessorDriver driver;
    driver.playWithTwoHeadsSounding (4.0);

    // The audio thread keeps the field moving and the heads sounding at real-time pace.
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const auto blockTime = std::chrono::duration<double> (ProcessorDriver::blockSize / ProcessorDriver::sampleRate);
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            driver.processBlock();
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    });

    std::unique_ptr<juce::AudioProcessorEditor> editor (driver.processor.createEditorIfNeeded());
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoopFor (0.5); // first layout and paints

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const double cpuStart = threadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        runMessageLoopFor (1.0);
        const double cpuUsed = threadCpuSeconds() - cpuStart;
        const double wallUsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
        cpu += cpuUsed;
        wall += wallUsed;
        state.SetIterationTime (cpuUsed);
    }

    state.counters["message_cpu_percent"] = 100.0 * cpu / wall;

    running = false;
    audio.join();
    editor.reset();
}
} // namespace

BENCHMARK (EditorMessageThreadLoad)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    installHostXErrorHandler();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
