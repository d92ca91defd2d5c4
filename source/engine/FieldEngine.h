#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/FieldInfo.h"
#include "engine/HeadFxBank.h"
#include "engine/HeadParams.h"
#include "engine/HeadVoice.h"
#include "engine/LfoBank.h"
#include "engine/MasterFx.h"
#include "engine/PitchShifter.h"
#include "engine/SourceFrame.h"
#include "engine/StutterBank.h"
#include "engine/TransportClock.h"

#include <array>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>

// The engine of one recorded field (A or B): a circular stereo recording whose length follows the
// tempo, written by the input and the heads' feedback and read by six heads and the field loop.
//
// Threads: everything runs on the audio thread except prepare and the functions under "Message
// thread" below. The atomics are the values other threads read (relaxed: a reader may see them one
// render old, and one of them newer than another); sampleRate changes only in prepare.
class FieldEngine
{
public:
    static constexpr int numHeads = 6;
    static constexpr int numCells = 2048;        // display and lazy-clearing cells of the field
    static constexpr double maxFieldSeconds = 48.0;

    FieldEngine();

    // Sizes the buffers and resets playback. A field the engine already holds survives: at the same
    // rate as it is, at another rate converted the way loadField converts a recording (to
    // keptFieldLength samples when one is given, else to its duration at the new rate).
    void prepare (double newSampleRate, int maximumBlockSize, int keptFieldLength = 0);
    void reset();

    // What setLength did to the field.
    enum class LengthChange
    {
        none,      // the length and the content stay as they were
        kept,      // a recording field moved by at most 1 %: its content stays in place, its heads play on
        stretched, // a held field: its content is heard stretched to the new length, its heads start
                   // afresh and its loop reads on
        followed,  // a held field stretched with keepVoices: its heads play on at its new speed
        cleared    // the content is gone
    };

    // keepVoices: a held field's heads play on through its stretch, whatever its size, following
    // the content to where the stretch moves it (a tempo ramp or a tempo jump under a frozen field).
    LengthChange setLength (int samples, bool keepContent, bool keepVoices = false);
    void setMixGains (float input, float heads, float loop);

    void resetVoices();
    void restartWrite();
    void startCapture();
    void applyPendingBuffer();

    // Renders samples startSample .. startSample + numSamples - 1 of buffer in place (numSamples < 0:
    // to the end of the buffer). One rendered run passes firstSegment on its first call and
    // lastSegment on its last.
    void process (juce::AudioBuffer<float>& buffer, const std::array<HeadParams, numHeads>& heads,
                  float recordGain, float feedback, float mix, bool hold, int startSample, int numSamples,
                  bool firstSegment, bool lastSegment);

    // process in its three steps, for two engines rendered side by side sample by sample. beginRun
    // sets up a run over buffer (false: the engine is not prepared, and renders nothing);
    // renderRunSample renders sample `index` of that buffer as the run's sample sampleInRun;
    // endRun closes a run of numSamples samples. Channels beyond the second are left as they are.
    bool beginRun (juce::AudioBuffer<float>& buffer, const std::array<HeadParams, numHeads>& heads, float recordGain,
                   float feedback, float mix, bool hold, bool firstSegment);
    void renderRunSample (int index, int sampleInRun, bool lastSampleOfRun);
    void endRun (int numSamples, bool lastSegment);

    // Takes over the other engine's heads when the two fields start to play together.
    void syncFrom (const FieldEngine& other);

    // Head triggering and MIDI note bookkeeping.
    void triggerHead (int head, const HeadParams& params, float gain, float keyRatio, int keyMode);
    void setHeadMidiNote (int head, int note, int channel);
    void noteOff (int note, int channel);

    // Head release (a running stutter stops, a Hold voice fades out) unless a MIDI note holds the head.
    void releaseHead (int head);

    // The field loop and the alignment of the field to the song.
    void setLoop (bool active, int length, float position, float level, bool restart, double songSample,
                  double samplesPerBeat, bool frozen, double quartersPerBar);
    void alignToSongPosition (double songSample);

    // The beat grid of the recording that plays next: a pending loaded one's, else the field's own.
    bool hasValidGrid() const noexcept;

    float readSample (int channel, double position) const noexcept;
    float readStoredSample (int buffer, int channel, int index) const noexcept;

    // A position brought into 0 .. length (length excluded); a position that is not finite gives 0.
    static double wrapPosition (double position, int length) noexcept;
    static double wrapFarPosition (double position, int length) noexcept; // wrapPosition, out of line

    //==========================================================================
    // Message thread.

    // Resamples a recording into the buffer that is not playing, at the current field length or at
    // targetLength when one is given; the audio thread takes it over with its length at its next run.
    bool loadField (const juce::AudioBuffer<float>& source, const FieldInfo* info, int targetLength = 0);

    // Takes back a loaded recording that the audio thread has not taken yet, so a newer one can be loaded.
    void cancelPendingLoad() noexcept;
    bool copyFieldTo (juce::AudioBuffer<float>& destination) const;

    // The recording as a save or a stored slot keeps it: destination is sized to the length in
    // force when the copy began and filled as copyFieldTo fills it, and info receives the facts of
    // that moment. Under a tempo ramp the length moves every block while the field records; those
    // small moves leave every sample in place, so the copy stays whole at the length it began at,
    // unless the field shrinks below that length and grows back: growing zeroes the samples it adds.
    // A copy overtaken by a change of what the field holds (a clear, a capture start, a reset, a
    // newly taken load, such a growth; for a copy of a pending load, any of these after its take)
    // is made again.
    // A layout change that the audio thread stays in for longer than layoutWait (a stalled audio
    // thread) leaves the copy with the field as it was when that change began. False when the
    // engine has no field to copy (not prepared), or when every try until layoutWait had passed was
    // overtaken: a copy that mixes two layouts is never given as the recording.
    bool copyRecording (juce::AudioBuffer<float>& destination, FieldInfo& info) const;
    double snapPosition (double seconds) const;

    // The position facts a save writes beside the field's audio: the pending loaded recording's while
    // the audio thread has not taken it, else the field's own.
    FieldInfo getFieldInfo() const noexcept;
    // The length of the recording copyFieldTo copies: a pending loaded one's, else the field length.
    int getRecordingLength() const noexcept;

    //==========================================================================
    // Any thread.

    int getCapacity() const noexcept { return fieldBuffers[0].getNumSamples(); }
    bool hasPendingLoad() const noexcept { return pendingBuffer.load (std::memory_order_acquire) >= 0; }
    int getPublishedLength() const noexcept { return sharedLength.load (std::memory_order_relaxed); }
    int getPublishedWritePosition() const noexcept { return sharedWritePosition.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate; }

    //==========================================================================
    std::array<juce::AudioBuffer<float>, 2> fieldBuffers; // 2 channels x ceil(48 s) each
    int currentBuffer = 0;                                // the buffer that records and plays
    std::atomic<int> pendingBuffer { -1 };                // message -> audio: a loaded buffer not yet taken
    std::array<HeadVoice, numHeads> voices {};
    int fieldLength = 1;                                  // samples, 8..capacity once prepared
    int writePosition = 0;                                // next sample that recording writes
    // The field's content was made at its length: recorded since it was last laid out anew
    // (prepared, cleared or stretched), or taken over from a load at that length. Only such a field
    // keeps its content through a small length change.
    bool contentAtLength = false;
    std::uint32_t loadsTaken = 0;                         // audio thread: loaded recordings taken over, counted
    // Audio thread writes, any thread reads: counts the times the field's content was thrown away or
    // replaced (a clear, a capture start, a reset, a loaded recording taken over).
    std::atomic<std::uint32_t> contentGeneration { 0 };
    // Audio thread writes, copies read: a kept length change that grows the field zeroes the samples
    // it adds, from the old end on. Where the field had been longer before, a copy made at that
    // length reads those samples as recorded: the growths are counted, and the old end of the last
    // few kept, so that such a copy is made again (snapshotHolds).
    static constexpr int keptGrowthsKept = 16;
    std::atomic<std::uint32_t> keptGrowths { 0 };
    std::array<std::atomic<int>, keptGrowthsKept> keptGrowthFrom {};
    // Audio thread writes, the message thread reads: odd while the audio thread changes the field's
    // layout (its length, current buffer, stored lengths or cell flags as a whole), and counted up
    // after each change, so that a copy takes all of them from one moment.
    std::atomic<std::uint32_t> layoutSequence { 0 };
    // Audio thread writes, the message thread reads: the layout and facts as they stood when the
    // change under way began, written just before layoutSequence turns odd and left alone while it
    // stays odd. No change overwrites a sample that the layout before it reads as recorded, so
    // this record and the buffer's samples are the field of that moment.
    struct LayoutRecord
    {
        std::atomic<int> buffer { 0 }, length { 1 }, storedLength { 1 };
        std::atomic<std::uint32_t> generation { 0 }, growths { 0 };
        std::atomic<int> writePosition { 0 };
        std::atomic<double> fieldOrigin { 0.0 }, songPosition { 0.0 }, samplesPerBeat { 0.0 };
        std::atomic<bool> gridValid { false };
        std::array<std::atomic<std::uint8_t>, numCells> written {};
    };
    LayoutRecord layoutBefore;
    // How long a copy waits for the audio thread to finish a layout change before it copies the
    // layout as it stood when the change began (a change takes microseconds; this only bounds
    // the wait for an audio thread that stopped in the middle of one). Message thread.
    std::chrono::steady_clock::duration layoutWait = std::chrono::seconds (1);
    double sampleRate = 48000.0;
    FieldInfo pendingInfo;                                // the pending buffer's facts, set before it is published
    // The message thread's own account of the load hand-off, so that it never reads currentBuffer
    // while the audio thread, having just taken a buffer, may still be writing it.
    int playingBuffer = 0;                                // message: the buffer that plays, or will once taken
    int publishedBuffer = -1;                             // message: the last load's buffer, until seen taken or taken back
    std::array<double, numHeads> headPitchRatio {};       // from each head's pitch and fine, set as a run starts
    HeadFxBank headFxBank;
    StutterBank stutterBank;
    TransportClock ownClock;                              // used until the processor wires its shared clock
    TransportClock* clock = &ownClock;
    LfoBank* lfo1 = nullptr;
    LfoBank* lfo2 = nullptr;
    MasterFx* masterFx = nullptr;                         // null: no master effect here
    bool isPrimary = true;                                // advances the LFOs, clocks and rhythm gates
    // A secondary engine rendered right after this one, sample by sample: a head's modulation that
    // this engine made in its current sample from the same inputs is taken over rather than made again.
    const FieldEngine* modulationSource = nullptr;
    bool publishSources = false;                          // keep each sample's sources in lastSources
    SourceFrame lastSources;
    std::array<std::atomic<double>, numHeads> headPlayPosition; // published at the end of each run
    std::array<std::atomic<bool>, numHeads> headActive;   // the head sounds (its voice or its stutter)
    std::atomic<int> sharedWritePosition { 0 };
    std::array<std::atomic<double>, numHeads> headWindowStart;  // each head's window, for the field view
    std::array<std::atomic<double>, numHeads> headWindowLength;
    bool loopActive = false;
    int loopStart = 0;                                    // the loop as its settings place it at the tempo
    int loopLength = 1;
    // The span of the field the loop reads, in field samples: loopStart and loopLength where the
    // song placed the loop, carried with the content through a held field's stretch since then.
    double loopSpanStart = 0.0, loopSpanLength = 1.0;
    double loopPosition = 0.0;                            // the loop's playhead, counted from loopSpanStart
    bool loopSpanStretched = false;                       // the span went with a stretch since setLoop last saw it
    bool loopSpanBehind = false;                          // the span takes up a new start and length after the seam
    double loopBeat = 0.0;                                // samples per beat the loop's length was set at; 0 none
    bool loopPlaced = false;                              // the playhead reads on from where the song placed it
    bool loopSeamChosen = false;                          // the seam's blend partner is chosen for this pass
    bool loopLeadsIn = true;                              // the seam blends into what leads into the start
    float loopPositionSetting = 0.0f;                     // the loopPosition parameter, 0..1
    float loopLevel = 0.7f;
    float loopGain = 0.0f;                                // fades the loop in and out over 5 ms
    // The grid facts: atomics because a save on the message thread reads them while the field records.
    std::atomic<double> songPosition { 0.0 };             // song position in samples at the write position
    std::atomic<bool> gridValid { false };
    std::atomic<double> fieldOrigin { 0.0 };              // song position in samples of field sample 0
    std::atomic<int> sixteenthsPerBar { 16 };
    std::array<std::array<std::atomic<std::uint8_t>, numCells>, 2> cellWritten; // per buffer; unwritten cells read as silence
    std::array<std::atomic<int>, 2> storedLength;         // field length at which each buffer's content was made
    std::atomic<int> sharedLength { 1 };                  // fieldLength as published
    std::atomic<int> sharedLoopStart { 0 }, sharedLoopLength { 1 }, sharedLoopPlayhead { 0 };
    std::atomic<bool> sharedLoopActive { false };
    float busGainTarget[3] { 1.0f, 1.0f, 1.0f };          // input, heads, loop
    float busGain[3] { 1.0f, 1.0f, 1.0f };                // ramps toward busGainTarget over 5 ms
    std::array<double, numHeads> scanOffset {};           // Scan mode: how far each head has moved from its anchor
    std::array<double, numHeads> scanAnchor {};           // Scan mode: the window start the scan began from
    std::array<bool, numHeads> scanActive {};
    float declickCoefficient = 0.0f;                      // per-sample decay of a voice's declick residue
    float smoothingCoefficient = 0.0f;                    // 5 ms one-pole step of rate and pitch
    std::array<std::atomic<int>, numCells> gridMarks;     // position * 4 + level, -1 none
    std::array<std::atomic<float>, numCells> overview;    // peak absolute value per cell
    int currentCell = -1;                                 // the display cell being recorded, and its peak so far
    float cellPeak = 0.0f;
    std::atomic<double> samplesPerBeat { 0.0 };           // of the field's grid; 0 = not set

private:
    // round(value) modulo length with ties to even, as an index 0 .. length - 1; 0 when not finite.
    static int roundToIndex (double value, int length) noexcept;
    // floor as a 64-bit integer, saturating, with 0 for a value that is not finite.
    static std::int64_t floorToInt64 (double value) noexcept;
    // Grid-mark level of the sixteenth note k: 3 on a bar, 2 on a beat, 1 otherwise.
    static int sixteenthLevel (std::int64_t k, int sixteenthsPerBar) noexcept;
    static int cellOf (std::int64_t position, int length) noexcept;

    // Sample `index` of a field of `length` samples whose content was made at `stored` samples: the
    // content stretched to the length, linear between the stored samples (storedSample (i)) around it.
    template <typename StoredSample>
    static float readStretched (const StoredSample& storedSample, int stored, int length, int index) noexcept
    {
        const double d = (double) stored * index / length;
        const int e = std::min ((int) d, stored - 1);
        const auto t = (float) (d - e);
        const float a = storedSample (e);
        return a + (storedSample ((e + 1) % stored) - a) * t;
    }

    // The current buffer as one run reads it: set at the start of every process call. A run whose
    // recording has the field's own length (the usual case) reads through readPair, which gives
    // exactly what readSample gives, for both channels at one position.
    struct RunReader
    {
        const float* samples[2] {};
        const std::atomic<std::uint8_t>* written = nullptr;
        int length = 0;
        double cellScale = 0.0;   // numCells / length, a first guess of a sample's cell
        bool direct = false;      // the fields above are valid and the recording is at the field length
        // direct, and the written cells are one span (maybe empty): cells spanFirstCell up to
        // spanEndCell, which hold samples spanFrom up to spanTo. Recording keeps it up to date.
        bool span = false;
        int spanFirstCell = 0, spanEndCell = 0;
        int spanFrom = 0, spanTo = 0;
        bool noneWritten = false; // direct, no cell holds a recording and none will in this run
    };

    RunReader runReader;          // audio thread only

    // What beginRun sets up for the samples of a run.
    struct Run
    {
        const std::array<HeadParams, numHeads>* heads = nullptr;
        float* io[2] {};          // the buffer rendered in place
        float* field[2] {};       // the recording, null while the write is held
        int numChannels = 0;
        float recordGain = 0.0f, feedback = 0.0f, mix = 0.0f;
        bool hold = true;
        bool needSources = false;
        float busStep = 0.0f, gateStep = 0.0f;
        double releaseSamples = 0.0;
        double clockStep = 0.0;    // quarter notes per sample at the tempo
        bool clockRuns = false;
        double songStep = 0.0;     // the same for the song position, at the song's steered speed
        bool songRuns = false;
        double bankStep[2] {};
        bool bankRuns[2] {};
        std::uint32_t quietHeads = 0; // bit h: head h stays silent through the run
        std::array<double, numHeads> rhythmStep {}; // quarter notes each head's rhythm clock moves a sample

        // Per head, what its voice takes from settings that hold for the run.
        struct VoiceConstants
        {
            bool sizeFromLfo = false;   // a Hold loop keeps its size
            double size = 8.0;          // else the loop's size, samples
            bool sizeFromTempo = false; // only the tempo moved that size, within 1 %: the loop keeps its own
            float amount = 0.0f;        // the Hold loop's mode amount with its latched LFO part
            double pitchFromKey = 1.0;  // the key's pitch times the head's pitch and fine
        };
        std::array<VoiceConstants, numHeads> voiceConstants {};
    };

    Run run;                      // audio thread only

    // Each head's modulation of this engine's current sample, for an engine that takes it over.
    std::array<HeadModulation, numHeads> sampleModulation {};
    std::array<const HeadParams*, numHeads> sampleModulationParams {};
    std::array<std::uint64_t, numHeads> sampleModulationStamp {};
    std::uint64_t sampleCount = 0; // samples rendered, counting from 1

    // Each head's pitch-shifter step of this engine's current sample: what it started from and what
    // it gave, for an engine that takes it over (the two engines' voices move alike while blending).
    struct GrainStep
    {
        double pitchRatio = 0.0, rate = 0.0, grainPhase = 0.0, target = 0.0, window = 0.0, stretch = 0.0;
        float shiftMix = 0.0f;
        double sampleRate = 0.0, smoothing = 0.0;
        PitchShifter::Grain grain;
        double pitchRatioAfter = 0.0;
        float shiftMixAfter = 0.0f;
        std::uint64_t stamp = 0;
    };
    std::array<GrainStep, numHeads> grainSteps {};
    // PitchShifter::follow for a head while blending (publishSources), through grainSteps.
    PitchShifter::Grain followPitch (int head, double target, double window) noexcept;
    // The head's modulation in this sample; valid until this engine or its source renders the head again.
    const HeadModulation& modulationFor (int head, const HeadParams& params) noexcept;

    // Sets runReader up for a run; scanCells: the run reads the field, so note whether all or none
    // of its cells are written.
    void prepareRunReader (bool scanCells) noexcept;
    int cellOfInRun (int index) const noexcept;
    static int firstSampleOfCell (int cell, int length) noexcept;
    // The recording has just entered a cell that was not written: the written span grows or ends.
    void noteCellWritten (int cell) noexcept;
    std::array<float, 2> readPair (double position) const noexcept;

    // loadField in its two steps. prepareLoad resamples the recording into the buffer that is not
    // playing and lays out its cells, marks, overview and facts; handOverLoad publishes it. The
    // audio thread may overtake a load between its start and its hand-over (see loadOvertaken): the
    // load is then refused, and loadField makes it again.
    struct PreparedLoad
    {
        int buffer = -1;              // -1: the source or the engine cannot take a load
        int length = 0;
        bool atFieldLength = false;   // made at the field length rather than at a length of its own
        std::uint32_t generation = 0; // contentGeneration when the load began
        bool ready = false;           // laid out and not overtaken while it was resampled
    };
    PreparedLoad prepareLoad (const juce::AudioBuffer<float>& source, const FieldInfo* info, int targetLength);
    bool handOverLoad (const PreparedLoad& load);
    bool loadOvertaken (const PreparedLoad& load) const noexcept;

    // copyRecording in its steps. takeSnapshot notes, from one moment of the audio thread's, which
    // buffer holds the recording, at what length, which of its cells are written and the facts
    // that go with it; copySnapshot copies the samples that snapshot describes; the copy holds
    // while contentGeneration has not moved since the snapshot (for a pending load: while it is
    // still pending, or has moved by its take alone).
    struct RecordingSnapshot
    {
        int buffer = -1;              // -1: nothing to copy
        int length = 0;               // the field length the copy is made at
        int storedLength = 0;         // the length the buffer's content was made at
        std::array<std::uint8_t, numCells> written {}; // per cell of storedLength
        FieldInfo info;
        std::uint32_t generation = 0; // contentGeneration as the snapshot found the layout
        std::uint32_t growths = 0;    // keptGrowths likewise
        bool pendingLoad = false;     // a loaded recording the audio thread had not taken yet
        // Read from layoutBefore while the audio thread stayed inside the change that layoutSequence
        // numbers `sequence`: the copy holds while it is still there, as that change overwrites no
        // sample the snapshot reads as recorded.
        bool duringChange = false;
        std::uint32_t sequence = 0;
    };
    // deadline: when the wait for a layout that no change holds open ends.
    RecordingSnapshot takeSnapshot (std::chrono::steady_clock::time_point deadline) const;
    void readLayout (RecordingSnapshot& snapshot, int buffer) const;
    // The layout as layoutBefore holds it; the buffer it belongs to, or -1 when it cannot be copied.
    int readLayoutBefore (RecordingSnapshot& snapshot) const;
    void copySnapshot (const RecordingSnapshot& snapshot, juce::AudioBuffer<float>& destination) const;
    bool snapshotHolds (const RecordingSnapshot& snapshot) const noexcept;
    // A kept growth since the snapshot zeroed samples that the copy read as recorded.
    bool grewUnder (const RecordingSnapshot& snapshot) const noexcept;

    // Audio thread: brackets a change of the field's layout (see layoutSequence and layoutBefore).
    struct LayoutChange
    {
        explicit LayoutChange (FieldEngine& e) noexcept : engine (e) { engine.openLayoutChange(); }
        ~LayoutChange() { engine.closeLayoutChange(); }
        FieldEngine& engine;
    };
    void openLayoutChange() noexcept;
    void closeLayoutChange() noexcept;
    friend class FieldEngineProbe;

    // Where a test holds the audio thread inside a layout change (set through FieldEngineProbe
    // only; empty otherwise): halfway through the cells that a clear empties, or that a kept
    // length change lays out anew.
    enum class ChangePoint { clearHalfDone, keptHalfDone };
    std::function<void (ChangePoint)> changeInterleaving;

    // Where a test lands the audio thread's work inside a copy (set through FieldEngineProbe only;
    // empty otherwise): after the snapshot has read the field length and before it reads the rest
    // of the layout, and after a snapshot has been taken and before its samples are copied.
    enum class CopyPoint { lengthRead, snapshotTaken };
    std::function<void (CopyPoint)> copyInterleaving;

    // A recording field's small length change: the content stays in place (setLength).
    void keepContentAtLength (int length) noexcept;
    // A held field's stretch that its heads play on through: every position a head keeps in
    // samples of the field follows the content to where the stretch has moved it (setLength).
    void followStretch (int oldLength, int length) noexcept;

    void clearCellMarksAndOverview();
    void resetPlayback();
    // resetVoices in its two parts: the loop stops, and the heads (their voices, stutters and effects) stop.
    void stopLoop() noexcept;
    void stopHeads() noexcept;
    // The loop's span and playhead go with the held content that a stretch by `ratio` moves (setLength).
    void stretchLoop (double ratio) noexcept;
    // The song places the loop's playhead `position` samples into the span its settings give.
    void placeLoop (double position) noexcept;
    // The loop reads on from one setLoop to the next, while its start and length (previously
    // previousStart and previousLength) move only with the tempo.
    void followLoop (int previousStart, int previousLength) noexcept;
    // Whether the field holds a recording over `count` samples from `from` (wrapped into the field).
    bool holdsRecordingOver (double from, int count) const noexcept;
    bool holdsRecording() const noexcept;
    void beginRecordedSample (int sampleInRun);
    void endRecordedSample();
    bool headSounds (int head) const noexcept;
    // Nothing of the head sounds, fades or smooths: its steps would add exact zeros.
    bool headIsIdle (int head, const HeadParams& params) const noexcept;
    void settleIdleHead (int head, const HeadParams& params) noexcept;
    float positionModulation (int head) const noexcept;

    // Per-sample steps of the render loop that live with their own features.
    HeadModulation headModulation (int head, const HeadParams& params) noexcept;
    // Makes the head's modulation without LFOs again if its settings, the length or its latched
    // values have changed; at the start of every run, before headModulation.
    void refreshModulationBase (int head, const HeadParams& params) noexcept;

    // Per head: the modulation without LFOs for the settings, length and latched values it was made from.
    struct ModulationBase
    {
        HeadParams params;
        LfoTriggerValues latched;
        int fieldLength = 0;
        HeadModulation value;
        bool valid = false;
    };
    std::array<ModulationBase, numHeads> modulationBase {};
    void takeLfoResetRequests() noexcept;
    void renderFieldLoop (float loopSum[2], int numChannels);
    std::array<float, 2> renderVoice (int head, const HeadParams& params, const HeadModulation& modulation,
                                      int numChannels, bool lastSampleOfRun);
    // Sets the run's constants of a head's voice; beginRun, for every head.
    void prepareVoiceForRun (int head, const HeadParams& params) noexcept;

    JUCE_DECLARE_NON_COPYABLE (FieldEngine)
};

//==============================================================================
// The per-sample reads, inline for the render loop.

inline double FieldEngine::wrapPosition (double position, int length) noexcept
{
    // Inside the field, or less than one length past its end (where the subtraction is exact and
    // equals what fmod gives), no library call is needed.
    const auto l = (double) length;
    if (position >= 0.0 && position < l)
        return position;
    if (position >= l && position < 2.0 * l)
        return position - l;
    return wrapFarPosition (position, length);
}

inline int FieldEngine::cellOfInRun (int index) const noexcept
{
    // cellOf (index, length) without its division: the scaled guess is off by at most one near a
    // cell boundary, which the exact integer comparisons put right.
    const auto& r = runReader;
    const auto scaled = (std::int64_t) index * numCells;
    auto cell = (std::int64_t) ((double) index * r.cellScale);

    if ((cell + 1) * r.length <= scaled)
        ++cell;
    else if (cell * r.length > scaled)
        --cell;

    return (int) std::clamp<std::int64_t> (cell, 0, numCells - 1);
}

inline std::array<float, 2> FieldEngine::readPair (double position) const noexcept
{
    // readSample for both channels at once, in the same arithmetic.
    if (! std::isfinite (position))
        return {};

    const auto& r = runReader;
    if (r.noneWritten)
        return {};

    const auto l = (double) fieldLength;
    const double x = position >= 0.0 && position < l ? position : wrapPosition (position, fieldLength);
    const int i = std::min ((int) x, fieldLength - 1);
    const auto t = (float) (x - i);

    const bool writtenA = r.span ? i >= r.spanFrom && i < r.spanTo
                                 : r.written[(size_t) cellOfInRun (i)].load (std::memory_order_relaxed) != 0;
    const float a0 = writtenA ? r.samples[0][i] : 0.0f;
    const float a1 = writtenA ? r.samples[1][i] : 0.0f;

    if (t == 0.0f)
        return { a0, a1 };

    const int j = i + 1 == fieldLength ? 0 : i + 1;
    const bool writtenB = r.span ? j >= r.spanFrom && j < r.spanTo
                                 : r.written[(size_t) cellOfInRun (j)].load (std::memory_order_relaxed) != 0;
    const float b0 = writtenB ? r.samples[0][j] : 0.0f;
    const float b1 = writtenB ? r.samples[1][j] : 0.0f;

    return { a0 + (b0 - a0) * t, a1 + (b1 - a1) * t };
}
