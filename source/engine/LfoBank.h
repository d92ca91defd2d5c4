#pragma once

#include "engine/HeadParams.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

// What an LFO is aimed at (LfoSettings::destination; 0 is off). Live destinations act on every
// sample; latched ones are read once at a head's trigger and held by its voice until the next.
namespace LfoDestination
{
enum : int
{
    off = 0,
    position, rate, level, slip, sizeLock, pitch, cutoff, fine, playbackAmount, resonance,
    satDrive, satTone, crushBits, crushDownsample, stutterDivision, stutterRepeats, stutterDecay
};

constexpr int count = 17;

constexpr bool isLatched (int destination) noexcept
{
    return destination == sizeLock || destination == playbackAmount
        || (destination >= stutterDivision && destination <= stutterDecay);
}
} // namespace LfoDestination

// One LFO of one head. All zero at construction and after a reset.
struct LfoState
{
    double phase = 0.0;                 // cycles since the last restart; never wrapped
    int countdown = 0;                  // samples until the waveform is evaluated again
    float value = 0.0f;                 // last waveform value times the clamped depth
    bool active = false;                // has a destination and a depth
    std::uint32_t destinationMask = 0;  // bit d - 1: destination d's smoothed value is non-zero
    std::array<float, LfoDestination::count> modulation {}; // smoothed value of destination d at d - 1

    // The phase step and what it was computed from (timing, cycle, rate, tempo, sample rate).
    double step = 0.0;
    int stepTiming = -1;
    double stepCycle = -1.0;
    float stepRate = -1.0f;
    double stepSecondsPerBeat = -1.0;
    double stepSampleRate = -1.0;

    // What the per-sample step takes from the head's settings and the bank's transport, worked out
    // by LfoBank::prepareRun for as long as neither changes.
    struct Plan
    {
        bool runs = false;           // has a destination and a depth
        bool followsSong = false;    // synced with transport retrigger: the phase is the song position
        bool advances = false;       // runs, may move (not held by a stopped transport), finite step
        int shape = 0;
        int driven = -1;             // destination - 1 while it runs, else -1
        std::uint32_t drivenBit = 0; // 1 << driven while it runs, else 0
        float depth = 0.0f;          // clamped
        double cycle = 1.0;          // cycle length in quarter notes
    };

    Plan plan;
};

// The LFO values a head's trigger latches: LFO 1 plus LFO 2, each sum clamped to -1..1.
struct LfoTriggerValues
{
    float sizeLock = 0.0f;        // shapes the window at the trigger only
    float playbackAmount = 0.0f;  // the voice keeps it as lfoModeAmount
    float stutterDivision = 0.0f; // the voice keeps these three as lfoStutterDivision, ...Repeats, ...Decay
    float stutterRepeats = 0.0f;
    float stutterDecay = 0.0f;

    // The window length in seconds that a trigger with these values plays (before the voice turns it
    // into samples and limits it to 8 .. field length): the head's own size when Size / Lock is not
    // modulated, else the modulated free size or the locked length moved by up to 8 lock steps.
    double sizeSeconds (const HeadParams& params) const noexcept;
};

// One LFO (LFO 1 or LFO 2) for all six heads. The processor owns two; the primary field engine
// advances them sample by sample, any other engine only reads them.
//
// Threads: everything is audio-thread state except publishedValue (read by the editor) and the reset
// request (set by the message thread). The processor writes the transport fields before every run.
struct LfoBank
{
    static constexpr int numHeads = 6;
    static constexpr int numDestinations = LfoDestination::count;
    using Values = std::array<float, numDestinations>; // destination d at d - 1

    std::array<LfoState, numHeads> states {};
    std::atomic<float> publishedValue[numHeads][numDestinations] {}; // modulation, for the editor
    double sampleRate = 48000.0;
    double songQuarters = 0.0;     // song position in quarter notes; the primary engine advances it
    double songRate = 1.0;         // the song's speed against the tempo's
    double secondsPerBeat = 0.5;
    double quartersPerBar = 4.0;
    bool playing = false;
    float smoothingCoefficient = 0.004f; // per-sample step of the destinations' 5 ms one-pole

    // Length of one synced cycle in quarter notes for a division choice (clamped to 0..17); the bar
    // divisions follow quartersPerBar.
    double cycleQuarters (int division) const noexcept;

    // One sample of one head's LFO with that head's settings: evaluate (every 32 samples), glide
    // each touched destination toward its target, advance the phase. The same as prepareRun
    // followed by updatePrepared.
    void update (int head, const LfoSettings& settings) noexcept;

    // Works out once what update takes from the head's settings and from the bank's sample rate,
    // tempo, meter and play state, for updatePrepared to use on every sample that follows.
    void prepareRun (int head, const LfoSettings& settings) noexcept;

    // update with the settings last given to prepareRun, valid while those settings and the bank's
    // sample rate, tempo, meter and play state stay as they were then (a run of the render loop).
    // An LFO with nothing to do only notes that it is off.
    void updatePrepared (int head) noexcept
    {
        auto& state = states[(size_t) head];
        if (! state.plan.runs && state.destinationMask == 0)
            state.active = false;
        else
            stepPrepared (state, head);
    }

    // The head's LFO is off and has nothing left to glide: update would only clear `active`.
    bool isQuiet (int head, const LfoSettings& settings) const noexcept
    {
        const bool wantsToRun = settings.destination >= 1 && settings.destination <= LfoDestination::count
                                && std::abs (settings.depth) > 1.0e-6f;
        return ! wantsToRun && states[(size_t) head].destinationMask == 0;
    }

    // Starts one head's LFO from the top of its cycle at its next evaluation. Used for the head
    // trigger and transport retriggers.
    void restart (int head) noexcept;

    // The head's smoothed values per destination; for a head-trigger LFO the entry of its
    // destination is instead the unsmoothed value at phase 0.
    Values valuesAtTrigger (int head, const LfoSettings& settings) const noexcept;

    // What a head's trigger does with both banks (a null bank contributes nothing). The voice's
    // trigger calls this once, before it computes the window, with restartHeadTriggered set on the
    // primary engine only: banks whose retrigger for this head is "Head Trigger" restart the head's
    // LFO, then both banks' valuesAtTrigger are summed and clamped per destination. The voice keeps
    // playbackAmount and the three stutter values, and takes its size from sizeSeconds().
    static LfoTriggerValues latchAtTrigger (LfoBank* lfo1, LfoBank* lfo2, int head, const HeadParams& params,
                                            bool restartHeadTriggered) noexcept;

    // Every state back to zero and the published values to 0; the song position to 0. The sample
    // rate, tempo, meter, play state and smoothing are kept. Only while audio is stopped (prepare)
    // or on the audio thread; the message thread asks with requestReset instead.
    void reset() noexcept;

    // Message thread: asks the audio thread to reset the bank at the start of its next run.
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    // Audio thread, at the start of a run: performs a requested reset. The song position that the
    // processor has just set for the run is kept, as it would have overwritten a reset made earlier.
    bool takeResetRequest() noexcept;

    // Editor: the smoothed modulation of a head's destination (1..17), 0 for anything out of range.
    float getPublishedValue (int head, int destination) const noexcept;

private:
    std::atomic<bool> resetRequested { false };

    void stepPrepared (LfoState& state, int head) noexcept;
    void evaluate (LfoState& state, int head) noexcept;
    void glide (LfoState& state, int head, int index, float target) noexcept;
    void glideAll (LfoState& state, int head) noexcept;
};

// One head's modulation in one sample: the sum of its two LFOs per destination and what the live
// and latched destinations make of the head's settings. The render loop builds one per head and
// sample and hands it to the voice; the stutter and texture settings are taken from it.
struct HeadModulation
{
    // LFO 1 + LFO 2 per destination, clamped to -1..1; index = destination 1..17 (0 unused).
    std::array<float, LfoDestination::count + 1> amount {};
    float operator[] (std::size_t destination) const noexcept { return amount[destination]; }

    // Live destinations, applied to the head's current settings.
    double positionShift = 0.0;   // Position: samples the window moves, (float) fieldLength x m / 2
    float rate = 1.0f;            // Rate: rate x 2^(2m), 0.25..4
    float level = 0.0f;           // Level: level + 1.25 m, 0..1.25
    float slip = 0.0f;            // Slip: drift + m, -1..1
    float fineCents = 0.0f;       // Fine: cents added to the head's fine, which stays within +-100
    double pitchFactor = 1.0;     // Pitch with Fine: 2^(2m + fineCents / 1200); exactly 1 without either
    float cutoff = 0.0f;          // Cutoff: m; the filter's log cutoff moves by m x ln 16
    float resonance = 0.0f;       // Resonance: 0..1
    float satDrive = 0.0f;        // Sat Drive: dB, 0..24
    float satTone = 0.0f;         // Sat Tone: 0..1
    float crushBits = 16.0f;      // Crush Bits: 2..16, limited with or without modulation
    float crushDownsample = 1.0f; // Crush Downsample: 1..64 when modulated, else the setting unchanged

    // Latched destinations: the LFO part held since the trigger, the parameter part current.
    float modeAmount = 0.0f;      // Playback Amount: 0..1
    int stutterDivision = 0;      // 0..4
    int stutterRepeats = 0;       // 0..3
    float stutterDecay = 0.0f;    // 0..1

    // lfo1 / lfo2 may be null (no modulation from that bank); latched are the voice's values held
    // since its last trigger (playbackAmount and the three stutter values; sizeLock is not used).
    static HeadModulation make (const LfoBank* lfo1, const LfoBank* lfo2, int head, const HeadParams& params,
                                int fieldLength, const LfoTriggerValues& latched) noexcept;

    // make, from what make gives for the same head, params, length and latched values without any
    // LFO: only the destinations the banks use now are summed and applied.
    static HeadModulation makeOver (const HeadModulation& unmodulated, const LfoBank* lfo1, const LfoBank* lfo2,
                                    int head, const HeadParams& params, int fieldLength) noexcept;

    // The live values of the destinations in `destinations` (bit d - 1 for destination d) from the
    // amounts and the head's settings.
    void computeLive (const HeadParams& params, int fieldLength, std::uint32_t destinations) noexcept;
};
