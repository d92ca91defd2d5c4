// The audio callback must not allocate, free or lock. This binary replaces the global allocation
// functions, and on Linux also wraps malloc, calloc, realloc, free and the pthread mutex calls at
// link time (the JUCE modules allocate with malloc and lock through pthreads), so that every
// allocation or lock made on a thread while it is inside a counted section is seen. It is a binary
// of its own so that the replacements cannot disturb the other unit tests.

#include "ProcessorFixture.h"

#include "engine/CaptureState.h"
#include "params/ParameterIds.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>
#include <vector>

#if MARROWFEN_WRAP_LIBC
 #include <pthread.h>
#endif

namespace audiothread
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<int> releases { 0 };
std::atomic<int> locks { 0 };

void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void noteRelease (void* pointer) noexcept
{
    if (counting && pointer != nullptr)
        releases.fetch_add (1, std::memory_order_relaxed);
}

void noteLock() noexcept
{
    if (counting)
        locks.fetch_add (1, std::memory_order_relaxed);
}

// Counts what the calling thread does while it lives; sections do not nest.
struct CountedSection
{
    CountedSection() noexcept { counting = true; }
    ~CountedSection() { counting = false; }
};

struct Counts
{
    int allocations = 0, releases = 0, locks = 0;

    static Counts now() noexcept
    {
        return { audiothread::allocations.load(), audiothread::releases.load(), audiothread::locks.load() };
    }

    Counts since (const Counts& before) const noexcept
    {
        return { allocations - before.allocations, releases - before.releases, locks - before.locks };
    }

    bool none() const noexcept { return allocations == 0 && releases == 0 && locks == 0; }
};
} // namespace audiothread

//==============================================================================
// The replacements. With the libc wrappers in place, the replaced operators go straight to the real
// functions so that one allocation counts once.
#if MARROWFEN_WRAP_LIBC
extern "C"
{
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);
void __real_free (void*);
int __real_pthread_mutex_lock (pthread_mutex_t*);
int __real_pthread_mutex_trylock (pthread_mutex_t*);

void* __wrap_malloc (std::size_t size)
{
    audiothread::noteAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    audiothread::noteAllocation();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* pointer, std::size_t size)
{
    audiothread::noteAllocation();
    return __real_realloc (pointer, size);
}

void __wrap_free (void* pointer)
{
    audiothread::noteRelease (pointer);
    __real_free (pointer);
}

int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    audiothread::noteLock();
    return __real_pthread_mutex_lock (mutex);
}

int __wrap_pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    audiothread::noteLock();
    return __real_pthread_mutex_trylock (mutex);
}
}

namespace
{
void* rawAllocate (std::size_t size) noexcept { return __real_malloc (size == 0 ? 1 : size); }
void rawFree (void* pointer) noexcept { __real_free (pointer); }
} // namespace
#else
namespace
{
void* rawAllocate (std::size_t size) noexcept { return std::malloc (size == 0 ? 1 : size); }
void rawFree (void* pointer) noexcept { std::free (pointer); }
} // namespace
#endif

namespace
{
void* countedAllocate (std::size_t size)
{
    audiothread::noteAllocation();
    if (void* pointer = rawAllocate (size))
        return pointer;
    throw std::bad_alloc();
}

// An over-aligned block keeps the address of the raw block just below the pointer it hands out.
void* countedAllocateAligned (std::size_t size, std::align_val_t alignment)
{
    audiothread::noteAllocation();
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));
    auto* raw = static_cast<char*> (rawAllocate (size + align + sizeof (void*)));
    if (raw == nullptr)
        throw std::bad_alloc();

    const auto address = ((std::uintptr_t) (raw + sizeof (void*)) + align - 1) & ~(std::uintptr_t) (align - 1);
    auto* aligned = reinterpret_cast<void*> (address);
    static_cast<void**> (aligned)[-1] = raw;
    return aligned;
}

void countedFree (void* pointer) noexcept
{
    audiothread::noteRelease (pointer);
    rawFree (pointer);
}

void countedFreeAligned (void* pointer) noexcept
{
    audiothread::noteRelease (pointer);
    if (pointer != nullptr)
        rawFree (static_cast<void**> (pointer)[-1]);
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return countedAllocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return countedAllocateAligned (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    audiothread::noteAllocation();
    return rawAllocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    audiothread::noteAllocation();
    return rawAllocate (size);
}

void operator delete (void* pointer) noexcept { countedFree (pointer); }
void operator delete[] (void* pointer) noexcept { countedFree (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { countedFree (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { countedFree (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { countedFree (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { countedFree (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { countedFreeAligned (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { countedFreeAligned (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { countedFreeAligned (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { countedFreeAligned (pointer); }

//==============================================================================
namespace
{
using audiothread::Counts;
using audiothread::CountedSection;

// The counters themselves: a test that can only pass is worth nothing.
TEST (AudioThreadCounters, SeeAllocationsAndLocksInsideASectionOnly)
{
    const auto before = Counts::now();
    {
        CountedSection section;
        std::vector<float> samples (64);
        juce::String text ("a text long enough to need storage of its own on the heap");
        juce::Array<int> values;
        values.add (1);
        const juce::uint8 sysExBody[20] {};
        const auto sysEx = juce::MidiMessage::createSysExMessage (sysExBody, (int) sizeof (sysExBody));
        juce::ignoreUnused (samples, text, sysEx);
    }
    const auto inside = Counts::now().since (before);

#if MARROWFEN_WRAP_LIBC
    // The vector, the string, the array and the long MIDI message each allocate, and free again.
    constexpr int expectedAtLeast = 4;
#else
    // Only the vector and the string go through operator new; the JUCE containers use malloc.
    constexpr int expectedAtLeast = 2;
#endif
    EXPECT_GE (inside.allocations, expectedAtLeast);
    EXPECT_GE (inside.releases, expectedAtLeast);

    const auto outside = Counts::now();
    {
        juce::String untracked ("another text long enough to need storage of its own on the heap");
        juce::ignoreUnused (untracked);
    }
    EXPECT_TRUE (Counts::now().since (outside).none()) << "nothing counts outside a section";

#if MARROWFEN_WRAP_LIBC
    juce::CriticalSection lock;
    const auto beforeLock = Counts::now();
    {
        CountedSection section;
        const juce::ScopedLock scoped (lock);
    }
    EXPECT_GE (Counts::now().since (beforeLock).locks, 1) << "a critical section locks a pthread mutex";
#endif
}

//==============================================================================
// One session of a few hundred blocks with everything the audio thread runs switched on. Parameter
// changes and the message-thread operations (scene store and recall, capture requests, sequence
// clearing, freeze, slot loads) happen between blocks, outside the counted sections; only
// processBlock is counted.
struct SessionCase
{
    const char* name;
    bool hostPosition;  // the host reports a transport; otherwise the play and bpm parameters do
    bool playing;
    bool blend;         // fields A and B rendered together, with field switches at beat lines
    int channels;
    bool hostTrouble = false; // prepared again midway, at another rate and back; input samples that are not finite
};

void PrintTo (const SessionCase& c, std::ostream* os) { *os << c.name; }

class AudioThreadSession : public ::testing::TestWithParam<SessionCase>, public ProcessorRig
{
protected:
    static constexpr double startBpm = 240.0; // a bar a second: a capture and bar-quantized recalls happen
    static constexpr int numBlocks = 600;
    static constexpr int blockSizes[] { 480, 1, 64, 333, 0, 512, 17, 256, 512, 512 }; // a bar in ~180 blocks

    void configure (const SessionCase& c)
    {
        using namespace marrowfen::params;

        for (int head = 0; head < numHeads; ++head)
        {
            const auto set = [&] (const char* word, float value) { setParameter (headParamId (head, word), value); };

            set ("playMode", (float) (head % 4));
            set ("modeAmount", 0.5f);
            set ("level", 0.9f);
            set ("size", 0.05f + 0.02f * (float) head);
            set ("sizeLock", head == 1 ? 3.0f : 0.0f);
            set ("reverse", head == 2 ? 1.0f : 0.0f);
            set ("drift", head == 3 ? 0.3f : 0.0f);
            set ("pitch", (float) (2 * head - 5));
            set ("fine", 12.0f);
            set ("chokeGroup", head >= 4 ? 1.0f : 0.0f);
            set ("rhythmMode", head % 2 == 1 ? 1.0f : 0.0f);
            set ("rhythmDivision", (float) (head % 5));
            set ("rhythmPhase", (float) (head % 3));
            set ("stutterRepeats", (float) (head % 4));
            set ("filterType", (float) head); // off, low-pass, high-pass, band-pass, saturation, bitcrush
            set ("filterCutoff", 800.0f);
            set ("filterResonance", 0.6f);
            set ("crushDownsample", 4.0f);

            // Both LFOs of every head aimed somewhere, with every shape, timing and retrigger.
            set ("lfoDestination", (float) (1 + (3 * head) % 17));
            set ("lfoShape", (float) head);
            set ("lfoTiming", (float) (head % 2));
            set ("lfoRetrigger", (float) (head % 3));
            set ("lfoRate", 3.0f);
            set ("lfoDepth", 0.6f);
            set ("lfo2Destination", (float) (1 + (5 * head + 7) % 17));
            set ("lfo2Shape", (float) ((head + 3) % 7));
            set ("lfo2Timing", (float) ((head + 1) % 2));
            set ("lfo2Retrigger", (float) ((head + 1) % 3));
            set ("lfo2Depth", -0.4f);

            for (int step = 0; step < 32; step += 1 + head % 3)
            {
                setParameter (stepParamId (head, step), 1.0f);
                setParameter (probabilityParamId (head, step), step % 4 == 0 ? 0.5f : 1.0f);
            }
        }

        setParameter ("loopOn", 1.0f);
        setParameter ("feedback", 0.4f);
        setParameter ("freezeQuantize", 1.0f); // Beat: freezes and field switches wait for a beat line
        setParameter ("sceneQuantize", 1.0f);
        setParameter ("captureLength", 1.0f);
        setParameter ("fxAmount", 0.8f);
        setParameter ("abBlendEnabled", c.blend ? 1.0f : 0.0f);

        if (c.hostPosition)
        {
            playHeadAt (startBpm, 4, 4, c.playing, 0.0);
        }
        else
        {
            setParameter ("bpm", (float) startBpm);
            setParameter ("play", c.playing ? 1.0f : 0.0f);
        }
    }

    // The message thread's share of block k: parameter moves and editor operations.
    void betweenBlocks (const SessionCase& c, int k)
    {
        setParameter ("fxType", (float) ((k / 40) % 5));
        setParameter ("fxSource", (float) ((k / 25) % 4));
        setParameter ("fxDelaySync", (k / 100) % 2 == 0 ? 1.0f : 0.0f);
        setParameter ("keyPitch", (float) (1 + (k / 30) % 2));
        setParameter ("abBlend", 0.5f + 0.4f * std::sin ((float) k * 0.05f));

        if (k % 7 == 0)
            processor.commitActiveSceneSnapshot(); // the processor's timer would do this

        switch (k)
        {
            case 20:  processor.setSelectedScene (0); processor.storeScene(); break;
            case 40:  setParameter ("h1_level", 0.2f); setParameter ("sequenceResolution", 1.0f); break;
            case 60:  processor.recallScene(); break; // waits for a beat line while playing
            case 90:  processor.requestCapture(); break; // starts at the bar line near block 180
            case 110: setParameter ("loopPosition", 0.5f); setParameter ("loopBars", 1.0f); break;
            case 130: processor.clearHeadSequence (2); break;
            case 150: setTransport (c, c.playing, startBpm + 1.0, 4); break;  // automation: the field keeps its content
            case 200: setParameter ("sceneQuantize", 2.0f); processor.setSelectedScene (1); processor.storeScene(); break;
            case 230: setParameter ("mix", 0.9f); processor.recallScene(); break;
            case 260: processor.setSelectedScene (0); processor.recallScene(); break; // replaces a waiting recall
            case 370:
                // A captured (frozen) field goes to a stored slot and comes back as a loaded buffer,
                // which the audio thread takes over.
                if (processor.fieldFrozen.load() && processor.storeFieldToSelectedSlot())
                    loadedSlot = processor.loadSelectedSlotToField();
                if (c.hostTrouble) // the fields are converted, the slot's loaded one with them
                    reprepare (44100.0, 512);
                break;
            case 420: if (c.hostTrouble) reprepare (sampleRate, 512); break;
            case 380: processor.toggleFreeze(); break;
            case 400: if (c.blend) setParameter ("recordField", 1.0f); break; // switches at the next beat line
            case 430: processor.toggleFreeze(); break;
            case 440: if (c.playing) setTransport (c, false, startBpm, 4); break; // a stop ...
            case 455: if (c.playing) setTransport (c, true, startBpm, 4); break;  // ... and a start
            case 470: setParameter ("loopSolo", 1.0f); setParameter ("inputMute", 1.0f); break;
            case 490: setTransport (c, c.playing, 200.0, 3); break;                // new tempo and meter
            case 500: if (c.blend) setParameter ("recordField", 0.0f); break;
            case 520: setParameter ("sequenceBars", 2.0f); setParameter ("sequenceResolution", 0.0f); break;
            case 540: processor.requestCapture(); break;
            case 560: processor.cancelCapture(); break;
            default: break;
        }
    }

    void reprepare (double rate, int blockSize)
    {
        processor.releaseResources();
        prepare (rate, blockSize);
    }

    void setTransport (const SessionCase& c, bool playing, double tempo, int beatsPerBar)
    {
        if (c.hostPosition)
        {
            playHead.position->setIsPlaying (playing);
            playHead.position->setBpm (tempo);
            playHead.position->setTimeSignature (juce::AudioPlayHead::TimeSignature { beatsPerBar, 4 });
        }
        else
        {
            setParameter ("play", playing ? 1.0f : 0.0f);
            setParameter ("bpm", (float) tempo);
        }
    }

    // Notes for the heads and the keys, releases, a long (SysEx) event and one past the block's end.
    static void fillMidi (juce::MidiBuffer& midi, int k, int blockSize)
    {
        midi.clear();
        if (blockSize == 0)
            return;

        const int late = blockSize - 1;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + k % 6, (juce::uint8) (40 + k % 80)), (k * 37) % blockSize);
        midi.addEvent (juce::MidiMessage::noteOn (2, 60 + k % 13, 0.8f), late);
        midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (k + 3) % 6), 0);

        if (k % 10 == 0)
        {
            const juce::uint8 body[32] {};
            midi.addEvent (juce::MidiMessage::createSysExMessage (body, (int) sizeof (body)), late / 2);
        }

        if (k % 50 == 49)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), late);

        midi.addEvent (juce::MidiMessage::noteOn (1, 37, 1.0f), blockSize + 10); // never handled
    }

    bool loadedSlot = false;
};

TEST_P (AudioThreadSession, ProcessBlockNeitherAllocatesNorLocks)
{
    const auto& c = GetParam();
    configure (c);
    prepare (sampleRate, 512);

    // Buffers and MIDI are set up outside the counted sections, like a host's.
    juce::AudioBuffer<float> buffer (c.channels, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (99);

    Counts total;
    std::ostringstream firstOffence;
    bool sawSceneTakeEffect = false, sawCapture = false, sawHeadSound = false, sawSound = false, sawFieldB = false;
    bool allFinite = true;
    double songQuarters = 0.0;

    for (int k = 0; k < numBlocks; ++k)
    {
        betweenBlocks (c, k);
        if (testing::Test::HasFatalFailure())
            return;

        const int n = blockSizes[(size_t) k % std::size (blockSizes)];
        buffer.setSize (c.channels, n, false, false, true);
        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < n; ++i)
                buffer.setSample (channel, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        if (c.hostTrouble && n > 0 && k % 45 == 0)
        {
            const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
            buffer.setSample ((k / 45) % c.channels, (k * 13) % n, bad[(size_t) (k / 45) % 3]);
        }
        fillMidi (midi, k, n);

        const auto before = Counts::now();
        {
            CountedSection section;
            processor.processBlock (buffer, midi);
        }
        const auto block = Counts::now().since (before);

        if (! block.none() && total.none())
            firstOffence << "block " << k << " (" << n << " samples): " << block.allocations << " allocations, "
                         << block.releases << " releases, " << block.locks << " locks";

        total.allocations += block.allocations;
        total.releases += block.releases;
        total.locks += block.locks;

        if (c.hostPosition && playHead.position->getIsPlaying())
        {
            songQuarters += n / sampleRate * playHead.position->getBpm().orFallback (startBpm) / 60.0;
            playHead.position->setPpqPosition (songQuarters);
        }

        sawSceneTakeEffect = sawSceneTakeEffect || processor.getActiveSceneIndex() >= 0;
        sawCapture = sawCapture || processor.getCaptureState() == CaptureState::capturing;
        sawFieldB = sawFieldB || processor.getActiveField() == 1;
        for (int head = 0; head < 6; ++head)
            sawHeadSound = sawHeadSound || processor.getActiveFieldEngine().headActive[(size_t) head];
        if (n > 0)
            sawSound = sawSound || buffer.getMagnitude (0, n) > 0.0f;
        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < n; ++i)
                allFinite = allFinite && std::isfinite (buffer.getSample (channel, i));
    }

    EXPECT_EQ (total.allocations, 0) << firstOffence.str();
    EXPECT_EQ (total.releases, 0) << firstOffence.str();
    EXPECT_EQ (total.locks, 0) << firstOffence.str();

    // The session did reach what it means to cover.
    EXPECT_TRUE (sawSound);
    EXPECT_TRUE (allFinite);
    EXPECT_TRUE (sawHeadSound) << "MIDI notes trigger heads whatever the transport";
    EXPECT_TRUE (sawSceneTakeEffect);
    if (c.playing)
    {
        EXPECT_TRUE (sawCapture) << "a requested capture starts at the next bar line while playing";
        EXPECT_TRUE (loadedSlot) << "the captured field went through a stored slot";
        EXPECT_FALSE (processor.getActiveFieldEngine().hasPendingLoad());
    }
    if (c.blend && c.playing)
    {
        EXPECT_TRUE (sawFieldB) << "the field switch happens at a beat line";
    }
}

// Under the host's bypass the audio thread still takes a loaded state over (the scene records, the
// active field with its recording and freeze state) in processBlockBypassed: without allocating or
// locking either.
TEST (AudioThreadBypass, TakingALoadOverNeitherAllocatesNorLocks)
{
    ProcessorRig rig;
    rig.playHeadAt (120.0, 4, 4, false); // stopped: field switches happen at once
    rig.setParameter ("recordField", 1.0f);
    rig.prepare (ProcessorRig::sampleRate, 512);
    rig.processOneBlock (512);
    ASSERT_EQ (rig.processor.getActiveField(), 1);

    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);
    rig.setParameter ("recordField", 0.0f);
    rig.processOneBlock (512);
    ASSERT_EQ (rig.processor.getActiveField(), 0);

    rig.processor.setStateInformation (state.getData(), (int) state.getSize());

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    const auto before = Counts::now();
    {
        CountedSection section;
        rig.processor.processBlockBypassed (buffer, midi);
    }
    const auto counted = Counts::now().since (before);

    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.releases, 0);
    EXPECT_EQ (counted.locks, 0);
    EXPECT_EQ (rig.processor.getActiveField(), 1) << "the counted block took the load over";
}

const SessionCase sessionCases[] {
    { "HostPlaying", true, true, false, 2 },
    { "HostPlayingBlended", true, true, true, 2 },
    { "OwnTransportPlayingMono", false, true, false, 1 },
    { "HostStopped", true, false, false, 2 },
    { "HostPlayingThroughPreparesAndBadInput", true, true, false, 2, true },
};

INSTANTIATE_TEST_SUITE_P (Sessions, AudioThreadSession, ::testing::ValuesIn (sessionCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
