#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The per-head, per-sample stutter settings that the field engine builds.
struct StutterParams
{
    int rhythmMode = 0;  // 0 off, 3 stutter
    int division = 2;    // 0..4: 1/4 .. 1/64 note
    int phaseSource = 0; // 0 transport, 1 head trigger, 2 free
    int repeats = 1;     // 0..3: 2, 4, 8, endless
    float decay = 0.15f; // gain lost per repeat
};

// One head's stutter state.
struct StutterState
{
    bool triggered = false;   // the head was triggered since the last restart
    bool repeatStart = false; // a repeat, a rest or the finished stage has just begun; the next sample declicks
    bool hasLastPhase = false;
    bool waiting = false;     // the clock stands while the song runs (it waits for the host's to catch up)
    bool released = false;    // stopped by release until the next trigger or until stutter mode is left
    int engagedMode = 0;      // 3 while engaged
    int stage = 3;            // 0 waiting for a boundary, 1 capturing, 2 repeating, 3 finished
    int division = 2;         // the division engaged with; another one restarts
    int sliceLength = 1;      // samples to capture
    int captureIndex = 0;     // next sample to capture; once captured, how many the slice buffer holds
    int playIndex = 0;
    int repeatLength = 1;     // samples of the current repeat: up to the clock's next line
    int playEnd = 1;          // the repeat ends here, or its held slice runs out and it rests
    int repeatsDone = 0;
    int repeatTarget = 4;     // 2, 4, 8 or INT_MAX (endless)
    int declickRemaining = 0;
    double sliceNumber = 0.0; // division count at the last restart
    double lastPhase = 0.0;   // rhythm clock of the previous sample, quarter notes
    double phaseStep = 0.0;   // the clock's move a sample (quarter notes) that the lengths were reckoned with
    double line = 0.0;        // where the capture or repeat under way ends, in divisions of the clock
    float gain = 1.0f;        // of the current repeat
    float decay = 0.15f;      // gain lost per repeat, 0..1
    float lastOutput[2] {};
    float heldOutput[2] {};   // frozen when a declick starts
};

// The stutter of the six heads of one field engine: each head passes its output through until a
// division boundary, captures one slice of the division's length and repeats it, quieter by the
// decay each time. The capture and every repeat end on the clock's next division line, so a
// tempo that changes under a stutter changes the length of its repeats rather than restarting it.
// Every change of what is heard fades over 3 ms from the last output.
struct StutterBank
{
    static constexpr int numHeads = 6;

    double sampleRate = 48000.0;
    std::array<juce::AudioBuffer<float>, numHeads> buffers; // slice buffers, sized by the engine's prepare
    std::array<StutterState, numHeads> states {};

    // One sample of a head. phase is the head's rhythm clock in quarter notes and phaseStep how far
    // it moves a sample (0 while it stands: a clock that stands after it ran waits, it has not
    // stopped); level the head's level, which the slice is captured without and played back with.
    std::array<float, 2> process (int head, const std::array<float, 2>& input, const StutterParams& params,
                                  double phase, double phaseStep, double secondsPerBeat, bool live, float level,
                                  float releaseFade);

    // Stops an engaged stutter of the head; nothing happens when none is engaged.
    void release (int head);

    void reset();

    // The head's stutter is engaged, not finished and not released, so the head still sounds.
    bool isEngaged (int head) const noexcept;

    // Not engaged and not fading: a silent, inactive head passes through unchanged. passIdle does
    // what process would do for such a head with a silent input.
    bool isIdle (int head) const noexcept
    {
        const auto& state = states[(size_t) head];
        return state.engagedMode != 3 && state.declickRemaining <= 0;
    }

    void passIdle (int head, int rhythmMode) noexcept
    {
        auto& state = states[(size_t) head];
        if (rhythmMode != 3)
            state.released = false;
        state.lastOutput[0] = state.lastOutput[1] = 0.0f;
    }

    // The 3 ms crossfade from the last output that every transition starts.
    int declickLength() const noexcept;

    // What the tempo and the sample rate give, kept until either changes (the clock's tempo is set
    // once per run): samples per beat, the clock jump that counts as a
    // relocation, and the rounded slice length of each division (0 where it is not a finite number).
    struct Timing
    {
        double sampleRate = -1.0;
        double secondsPerBeat = -1.0;
        double samplesPerBeat = 0.0;
        double jumpLimit = 0.0;
        int sliceLengths[5] {};
        bool sliceFinite[5] {};
    };
    Timing timing;
    void updateTiming (double secondsPerBeat) noexcept
    {
        if (secondsPerBeat != timing.secondsPerBeat || sampleRate != timing.sampleRate)
            makeTiming (secondsPerBeat);
    }
    void makeTiming (double secondsPerBeat) noexcept;
    void startDeclick (StutterState& state) const noexcept;
    void restart (StutterState& state, const StutterParams& params, double phase, double phaseStep, int division,
                  int bufferLength) noexcept;
    void beginCapture (StutterState& state, int phaseSource, double x, int bufferLength) noexcept;
    void beginRepeat (StutterState& state, double x, int bufferLength) noexcept;
    // Samples of a capture or repeat of which `done` are past, from this sample's clock x (in
    // divisions) to the first sample at or after state.line.
    int lengthToLine (const StutterState& state, int done, double x, int limit) const noexcept;
    static void capture (StutterState& state, juce::AudioBuffer<float>& slice, const std::array<float, 2>& input,
                         float level) noexcept;
    static void hold (StutterState& state, juce::AudioBuffer<float>& slice, const std::array<float, 2>& input,
                      float level) noexcept;
    static void setPlayEnd (StutterState& state) noexcept;
    // One sample of a repeat of the held slice; the repeat's end counts it and sets up the next.
    static std::array<float, 2> playRepeat (StutterState& state, const juce::AudioBuffer<float>& slice, float level,
                                            float releaseFade) noexcept;
    static void endRepeat (StutterState& state) noexcept;
    std::array<float, 2> disengage (StutterState& state, const std::array<float, 2>& input) noexcept;
    std::array<float, 2> processEngaged (int head, const std::array<float, 2>& input, const StutterParams& params,
                                         double phase, double phaseStep, double moved, int division, bool jump,
                                         float level, float releaseFade) noexcept;
    std::array<float, 2> declick (StutterState& state, const std::array<float, 2>& input) const noexcept;
};
