// Three threads drive one processor the way JUCE's Linux VST 3 wrapper does: an audio thread runs
// the callback, a thread of its own runs the processor's timer, and this test's thread (the message
// thread) saves and loads state, recalls scenes and edits steps with undo. A fixed seed picks the
// message thread's operations; the run is bounded by time and by a count of operations. Built with
// MARROWFEN_SANITIZER, this is the run that shows races and freed memory in the hand-offs.

#include "ProcessorProbe.h"
#include "StateFixture.h"

#include <chrono>
#include <random>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// A longer run for sanitizer builds can be asked for with MARROWFEN_STRESS_MS.
const auto runTime = std::chrono::milliseconds (juce::SystemStats::getEnvironmentVariable ("MARROWFEN_STRESS_MS", "2000").getIntValue());
constexpr int maxOperations = 3000;
constexpr int minLoadChecks = 3;
// Only a stuck hand-off takes this long; sanitizer builds run many times slower than release.
constexpr auto waitLimit = std::chrono::seconds (30);

// The audio thread renders blocks back to back; the timer thread ticks every millisecond, ten
// times as often as the framework's timer, for more interleavings per second.
class AudioAndTimerThreads
{
public:
    explicit AudioAndTimerThreads (VanqMarrowfenProcessor& p)
        : processor (p),
          audio ([this] { runAudio(); }),
          timer ([this] { runTimer(); })
    {
    }

    ~AudioAndTimerThreads()
    {
        stop.store (true);
        audio.join();
        timer.join();
    }

    // Waits until the audio thread has rendered a whole block, and the timer run a whole tick, that
    // started after this call.
    bool waitForFreshBlockAndTick() const
    {
        const auto block = blocks.load();
        const auto tick = ticks.load();
        return waitUntil ([&] { return blocks.load() >= block + 2 && ticks.load() >= tick + 2; });
    }

    template <typename Condition>
    static bool waitUntil (Condition&& condition)
    {
        const auto limit = Clock::now() + waitLimit;
        while (! condition())
        {
            if (Clock::now() > limit)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

private:
    void runAudio()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::yield();
        }
    }

    void runTimer()
    {
        ProcessorProbe probe (processor);
        while (! stop.load())
        {
            probe.runTimer();
            ticks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    VanqMarrowfenProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, ticks { 0 };
    std::thread audio, timer;
};

// A saved state and the scene parameter values it holds. No scene holds any of these values.
struct SavedState
{
    juce::MemoryBlock blob;
    float mix, level, sceneQuantize;
};

class ProcessorStress : public ProcessorFixture
{
protected:
    // The processor's own transport at 240 bpm with scenes on the beat, at 8 kHz so that a beat is
    // 2,000 samples and saving or loading the 4 s fields is quick. Scene s holds mix 0.1 (s + 1),
    // head 1 level 0.2 (s + 1) and head s + 1's step 16 on.
    void SetUp() override
    {
        setParameter ("bpm", 240.0f);
        setParameter ("play", 1.0f);
        setParameter ("sceneQuantize", 1.0f);
        prepare (8000.0, 256);

        for (int s = 0; s < VanqMarrowfenProcessor::numScenes; ++s)
        {
            setParameter ("mix", sceneMix (s));
            setParameter ("h1_level", 0.2f * (float) (s + 1));
            setParameter (marrowfen::params::stepParamId (s, 15), 1.0f);
            processor.selectedHead.store (s);
            processor.setSelectedScene (s);
            processor.storeScene();
            setParameter (marrowfen::params::stepParamId (s, 15), 0.0f);
        }

        for (int k = 0; k < 2; ++k)
        {
            SavedState state { {}, 0.55f + 0.2f * (float) k, 0.5f + 0.3f * (float) k, 1.0f };
            setParameter ("mix", state.mix);
            setParameter ("h1_level", state.level);
            processor.setSelectedScene (k + 1);
            state.blob = statetest::save (processor);
            states.push_back (state);
        }
    }

    static float sceneMix (int scene) { return 0.1f * (float) (scene + 1); }

    float audioValue (const char* id) { return processor.getParameterValue (processor.getValueTreeState().getRawParameterValue (id)); }
    float parameterValue (const char* id) { return statetest::rawValue (processor, id); }

    std::vector<float> stepPicture()
    {
        std::vector<float> picture;
        for (int head = 0; head < VanqMarrowfenProcessor::numHeads; ++head)
            for (int step = 0; step < VanqMarrowfenProcessor::numSteps; ++step)
                picture.push_back (parameterValue (marrowfen::params::stepParamId (head, step).toRawUTF8()));
        return picture;
    }

    // Loads a state and checks what must hold once the audio thread and the timer have seen the load.
    void loadAndCheck (const SavedState& state, std::mt19937& random, AudioAndTimerThreads& threads)
    {
        statetest::load (processor, state.blob);
        EXPECT_FALSE (processor.getUndoManager().canUndo()) << "a load starts a fresh history";

        ASSERT_TRUE (threads.waitForFreshBlockAndTick());

        // The loaded values are what the audio thread uses, and the timer committed no older scene.
        EXPECT_NEAR (audioValue ("mix"), state.mix, 1.0e-4f);
        EXPECT_NEAR (audioValue ("h1_level"), state.level, 1.0e-4f);
        EXPECT_NEAR (parameterValue ("mix"), state.mix, 1.0e-4f);
        EXPECT_NEAR (parameterValue ("h1_level"), state.level, 1.0e-4f);
        EXPECT_EQ (processor.getActiveSceneIndex(), -1);
        EXPECT_EQ (processor.getPendingSceneIndex(), -1);

        // Edits since the load undo exactly, and no further.
        const auto loaded = stepPicture();
        const int edits = 1 + (int) (random() % 3);
        for (int i = 0; i < edits; ++i)
            processor.toggleStep ((int) (random() % 6), 16 + (int) (random() % 100));
        int undos = 0;
        while (processor.getUndoManager().canUndo() && undos <= edits)
            undos += processor.getUndoManager().undo() ? 1 : 0;
        EXPECT_EQ (undos, edits);
        EXPECT_TRUE (stepPicture() == loaded) << "undone back to the loaded steps";

        // A quantized recall is accepted again; an edit made before its commit is out of reach after it.
        processor.setStepProbabilityAccent (0, 3, 0.5f, 0.5f);
        const int scene = (int) (random() % VanqMarrowfenProcessor::numScenes);
        processor.setSelectedScene (scene);
        ASSERT_TRUE (processor.recallScene()) << "a quantized recall once the load has been taken";
        // Only the commit writes the scene's mix into the parameter; the audio thread lets the record
        // go at the block after the commit has finished.
        ProcessorProbe probe (processor);
        ASSERT_TRUE (AudioAndTimerThreads::waitUntil ([&] {
            return std::abs (parameterValue ("mix") - sceneMix (scene)) < 1.0e-4f && probe.activeSnapshot() < 0;
        })) << "the recalled scene was never committed";
        EXPECT_EQ (processor.getActiveSceneIndex(), scene);
        EXPECT_FALSE (processor.getUndoManager().canUndo()) << "the commit started a fresh history";
        EXPECT_FALSE (processor.getUndoManager().undo());
    }

    std::vector<SavedState> states;
};
} // namespace

TEST_F (ProcessorStress, LoadsRecallsAndUndoAgainstTheAudioThreadAndTheTimer)
{
    std::mt19937 random (15);
    int loadChecks = 0, operations = 0;

    {
        AudioAndTimerThreads threads (processor);
        const auto end = Clock::now() + runTime;

        while ((Clock::now() < end && operations < maxOperations) || loadChecks < minLoadChecks)
        {
            ++operations;
            const int pick = (int) (random() % 100);
            const int head = (int) (random() % 6), step = (int) (random() % 128);

            if (pick < 20)
                processor.toggleStep (head, step);
            else if (pick < 28)
                processor.setStepProbabilityAccent (head, step, (float) (random() % 5) * 0.25f, (float) (random() % 7) * 0.25f);
            else if (pick < 38)
                processor.getUndoManager().undo();
            else if (pick < 42)
                processor.getUndoManager().canUndo();
            else if (pick < 58)
            {
                processor.setSelectedScene ((int) (random() % 4));
                processor.recallScene();
            }
            else if (pick < 62)
                processor.cancelPendingScene();
            else if (pick < 65)
                processor.storeScene();
            else if (pick < 68)
                processor.clearSequencePage();
            else if (pick < 70)
                processor.copySequencePage();
            else if (pick < 72)
                processor.pasteSequencePage();
            else if (pick < 76)
                setParameter ("sceneQuantize", (float) (random() % 3)); // immediate recalls too
            else if (pick < 80)
                setParameter ("mix", 0.01f * (float) (random() % 100)); // host automation
            else if (pick < 84)
                statetest::save (processor);
            else if (pick < 94)
                statetest::load (processor, states[random() % states.size()].blob); // lands anywhere
            else
            {
                loadAndCheck (states[random() % states.size()], random, threads);
                ++loadChecks;
                if (HasFatalFailure())
                    break;
            }

            // Give the other threads room to land between the message thread's steps.
            if (operations % 8 == 0)
                std::this_thread::yield();
        }
    }

    EXPECT_GE (loadChecks, minLoadChecks);
    RecordProperty ("operations", operations);
    RecordProperty ("loadChecks", loadChecks);
}
