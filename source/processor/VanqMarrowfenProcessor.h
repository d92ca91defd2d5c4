#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/CaptureState.h"
#include "engine/FieldEngine.h"
#include "engine/HeadParams.h"
#include "engine/LfoBank.h"
#include "engine/MasterFx.h"
#include "engine/StoredSlot.h"
#include "engine/TransportClock.h"
#include "params/ParameterIds.h"
#include "processor/RawParameters.h"
#include "processor/SceneSnapshot.h"
#include "processor/SequenceUndoHistory.h"
#include "processor/SongClock.h"
#include "processor/StateReader.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The plug-in's audio processor: owns the parameters, both field engines and everything the
// audio callback drives. Threads: "audio" is the host's audio thread; "message" is the thread
// that constructs, prepares, saves and loads, and runs the timer and the editor.
class VanqMarrowfenProcessor : public juce::AudioProcessor,
                               private juce::Timer
{
public:
    static constexpr int numHeads = marrowfen::params::numHeads;
    static constexpr int numSteps = marrowfen::params::numSteps;
    static constexpr int numGlobalRaw = marrowfen::raw::numGlobal;
    static constexpr int numHeadRaw = marrowfen::raw::numHead;
    static constexpr int numLfoRaw = marrowfen::raw::numLfo;
    static constexpr int numScenes = 4;
    static constexpr int numStoredSlots = 6;

    VanqMarrowfenProcessor();
    ~VanqMarrowfenProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // A parameter's value as every part of the plug-in sees it: the active scene snapshot's value
    // for a scene parameter while a quantized recall is in effect, else the raw value (0 for null).
    float getParameterValue (std::atomic<float>* raw) const;

    // Head snapshots and head-time conversions. Lock-free; the conversions run on the message thread
    // too, reading only what the audio thread publishes.
    std::array<HeadParams, numHeads>& makeHeadParams (std::array<HeadParams, numHeads>& out);
    LfoSettings getHeadLfoSettings (int head, bool secondLfo) const;
    void refreshHeadTimes();
    double getSixteenthSeconds() const;
    double getHeadSizeSeconds (int head) const;
    double timeValueToSeconds (float timeValue) const;
    float secondsToTimeValue (double seconds) const;
    float snapTimeValue (float timeValue) const;
    float getHeadPositionSeconds (int head) const noexcept { return headPositionSeconds[(size_t) head].load(); }

    // The step sequencer's probability gate: whether a step of the head with this probability plays
    // at this value of the trigger counter. A pure function of its arguments.
    static bool stepPassesProbability (juce::uint64 counter, int head, float probability) noexcept;

    // Capture and freeze requests from the editor.
    void requestCapture();
    void cancelCapture() { captureRequest.store (0); }
    void toggleFreeze();
    // Stored field slots (message thread).
    void setSelectedSlot (int slot);
    bool hasSlot (int slot) const;
    bool storeFieldToSelectedSlot();
    bool loadSelectedSlotToField();
    void servicePendingSlotLoad();

    CaptureState getCaptureState() const noexcept { return (CaptureState) captureState.load(); }
    float getCaptureProgress() const noexcept { return captureProgress.load(); }
    int getActiveField() const noexcept { return activeField.load(); }
    bool isFieldSwitchPending() const noexcept { return fieldSwitchPending.load(); }

    // Scenes (message thread). Only storing, recalling and querying a slot take sceneLock.
    bool hasScene (int index) const;
    bool storeScene();
    bool recallScene();
    void cancelPendingScene();
    void commitActiveSceneSnapshot();
    int getPendingSceneIndex() const;
    int getSelectedScene() const noexcept { return selectedScene.load(); }
    void setSelectedScene (int index) noexcept { selectedScene.store (juce::jlimit (0, numScenes - 1, index)); }
    int getActiveSceneIndex() const noexcept { return activeSceneIndex.load(); }

    // Step-sequence editing with undo (message thread). Heads 0..5, absolute steps 0..127.
    void toggleStep (int head, int step);
    void setStepProbabilityAccent (int head, int step, float probability, float accent);
    void copySequencePage();
    void pasteSequencePage();
    void clearSequencePage();
    void clearHeadSequence (int head);
    bool isClipboardValid() const noexcept { return clipboardValid.load (std::memory_order_relaxed); }
    int getPendingHeadReleases() const noexcept { return headReleaseMask.load(); }
    // A step's switch, probability and accent as raw values, to be read through getParameterValue.
    std::atomic<float>* getStepRaw (int head, int step) const noexcept { return stepRaw[head][step]; }
    std::atomic<float>* getProbabilityRaw (int head, int step) const noexcept { return probabilityRaw[head][step]; }
    std::atomic<float>* getAccentRaw (int head, int step) const noexcept { return accentRaw[head][step]; }

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }
    // The editor's UNDO and its enablement go through this history on the message thread.
    SequenceUndoHistory& getUndoManager() noexcept { return undoManager; }
    FieldEngine& getActiveFieldEngine() noexcept { return fieldEngines[(size_t) activeField.load()]; }
    const FieldEngine& getActiveFieldEngine() const noexcept { return fieldEngines[(size_t) activeField.load()]; }
    // Field A (0) or B (1), and its gain in the A/B blend as the audio thread last left it.
    const FieldEngine& getFieldEngine (int field) const noexcept { return fieldEngines[(size_t) (field != 0)]; }
    float getFieldGain (int field) const noexcept { return fieldGains[field != 0].load (std::memory_order_relaxed); }
    // LFO 1 (index 0) or LFO 2 (index 1); the editor reads their published values.
    const LfoBank& getLfoBank (int index) const noexcept { return lfoBanks[(size_t) (index != 0 ? 1 : 0)]; }
    // The master effect's output meter, for the editor: the peak as last published, and the clip
    // flag, which taking clears (the audio thread only ever sets it).
    float getMasterPeakLevel() const noexcept { return masterFx.peakLevel.load (std::memory_order_relaxed); }
    bool takeMasterClipped() noexcept { return masterFx.clipped.exchange (false, std::memory_order_relaxed); }
    // Audio-thread state: only for a caller that runs the audio callback itself on the same thread.
    const TransportClock& getTransportClock() const noexcept { return transportClock; }

    // Published for the editor and the views.
    std::atomic<int> selectedHead { 0 };
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<double> quartersPerBar { 4.0 };
    std::atomic<bool> fieldFitsMaxLength { true };
    std::atomic<bool> freezeChangePending { false };
    std::atomic<int> currentStep { 0 };
    std::atomic<double> dspLoad { 0.0 };
    std::atomic<bool> fieldFrozen { false };
    std::atomic<bool> hostPositionValid { false };
    std::atomic<bool> isPlaying { false };
    std::atomic<int> lastBlockSize { 0 };

    // Panel flags that survive closing the editor (editor and state load write them).
    std::atomic<bool> sequenceCollapsed { false }, headControlsCollapsed { false }, lfoCollapsed { true };
    std::atomic<bool> rhythmCollapsed { true }, headFXCollapsed { true }, fxCollapsed { true };

    std::atomic<int> sequencePage { 0 };
    std::atomic<bool> sequenceFollow { true };

private:
    // The values of one audio block that the event walk and its handlers share (audio thread only).
    struct BlockValues
    {
        bool playing = false;
        double bpm = 120.0;
        double quartersPerBar = 4.0;
        double barOffset = 0.0;           // sixteenths from the song's start to the first bar line on the host's bar grid
        int targetField = 0;
        bool requestedFrozen = false;
        int freezeQuantize = 2;
        bool writeHold = false;
        bool heldFrozen = false;          // effectiveFrozen before this block's freeze decision
        int fieldLength = 0;
        double samplesPerBeat = 24000.0;  // samples per quarter note
        double samplesPerSixteenth = 6000.0;
        std::optional<double> hostSixteenths; // the host's song position, where it reports one
        SongClock::Move songMove = SongClock::Move::none;
        bool loopOn = false;
        double loopQuarters = 4.0;        // the loop's length in quarter notes, and in samples at the tempo
        int loopLength = 8;
        float loopPosition = 0.0f;
        std::array<HeadParams, numHeads> heads {};
        float recordGain = 1.0f, feedback = 0.0f, mix = 0.5f;
        int sceneQuantize = 0;
        int stepsPerBar = 16;
        int totalSteps = 16;
        int runStart = 0;
    };

    void timerCallback() override;
    void writeRequestedFreezeParameters();
    void collectRawParameters();
    float param (int globalIndex) const { return getParameterValue (globalRaw[(size_t) globalIndex]); }
    float headParam (int head, int index) const { return getParameterValue (headRaw[head][index]); }

    // The audio callback's steps.
    void readTransport();
    void settleFieldLength();
    void takeLoadedFieldWithoutRendering();
    bool playingFieldReplaced();
    void startTransport();
    void walkEvents (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void renderSegment (juce::AudioBuffer<float>& buffer, int start, int count);
    void renderBlended (juce::AudioBuffer<float>& buffer, int start, int count);
    void applyDeclick (juce::AudioBuffer<float>& buffer, int start, int count);
    void startDeclick();
    double loopLengthQuarters() const;
    void updateLoop (double songSample, bool restart);
    void updateMixAndMasterFx();
    bool isBusAudible (int muteIndex, int soloIndex, bool anySolo) const;
    double musicalPosition (int sample) const;
    bool crosses (int sample, double gridSixteenths, double originSixteenths) const;
    bool crossesQuantizeLine (int sample, int quantize) const; // 1 a beat, else a bar
    double barOriginStep (double sixteenths) const;            // absolute step of the downbeat at or before
    int stepAt (int sample) const;
    double absoluteStepAt (int sample) const;       // steps since the sequence's origin, not wrapped
    int stepOfAbsolute (double absolute) const;     // wrapped into the sequence
    void readSequenceShape();
    void markHeadTimesStale();

    // The engines that play: the active one, and the other one too while the two fields are blended.
    template <typename Fn>
    void forRunningEngines (Fn&& fn)
    {
        const int active = activeField.load();
        fn (fieldEngines[(size_t) active]);
        if (blendRunning)
            fn (fieldEngines[(size_t) (1 - active)]);
    }

    // Capture, freeze, field switching and blending (audio thread).
    bool isFieldFrozen (int field);
    void takeCaptureRequest();
    void decideFreezeAndSwitch();
    void switchActiveField (double songSample);
    void updateBlendGains();
    void finishCapture (bool completed);
    void handleFieldSwitchEvent (double songSample);
    void handleCaptureEnd (double songSample);
    void handleCaptureStart (double songSample);
    void handleFreezeChange (double songSample);
    void countDownCapture (int count);
    bool isCaptureEndDue (int sample);
    bool captureTakeIntact() const; // the captured field has kept what the capture recorded into it

    // Sequencer and MIDI (audio thread).
    void triggerStep (int step);
    void handleMidiMessage (const juce::MidiMessage& message, const std::array<HeadParams, numHeads>& heads);
    void copyChokeGroups (const std::array<HeadParams, numHeads>& heads);

    // Scene hand-off (audio thread side). Activation takes the pending record, then publishes it;
    // the two steps are separate so that tests can land a state load between them.
    void retireSceneSnapshotsOnRequest();
    void retireSceneSnapshots();
    void releaseAppliedScene();
    bool activatePendingScene();
    int takePendingScene();
    bool publishTakenScene (int record);
    bool canActivatePendingScene() const noexcept;
    void handleSceneActivation (int sample, int& step);

    // Scene parameters and recall paths (message thread).
    void buildSceneParameterList();
    bool recallSceneQuantized (const juce::ValueTree& scene, int sceneIndex);
    void recallSceneImmediately (const juce::ValueTree& scene, int sceneIndex);

    // Sequence editing (message thread).
    void editSequence (int head, int step, bool clear, int page);
    void readSequencePicture (float* picture);
    void commitSequenceEdit (const float* before, const float* after, const juce::String& transactionName);
    int stepsPerSequencePage() const;
    int displayedSequencePage() const;

    //==========================================================================
    // Parameters and undo
    juce::AudioProcessorValueTreeState apvts;
    SequenceUndoHistory undoManager; // owned by the message thread; others only mark it stale
    std::array<std::atomic<float>, numHeads> headPositionSeconds {}; // refreshHeadTimes writes them on either thread
    std::array<std::atomic<float>, numHeads> cachedHeadTimeValue {}; // the time value each position was made from

    //==========================================================================
    // Engines and shared engine state. Once prepared, the plain members are the audio thread's; the
    // message thread uses only the engines' own message-thread functions and the published atomics.
    std::array<FieldEngine, 2> fieldEngines;
    std::atomic<int> activeField { 0 };
    std::atomic<bool> fieldSwitchPending { false };
    std::array<LfoBank, 2> lfoBanks;
    TransportClock transportClock;
    MasterFx masterFx;
    juce::AudioBuffer<float> scratchBuffer; // field B's input sample while both fields play
    bool blendWasActive = false;
    bool blendRunning = false; // both engines play in this block
    std::atomic<float> fieldGains[2] { 1.0f, 0.0f }; // audio thread writes, the editor reads
    float blendTargets[2] { 1.0f, 0.0f }; // where fieldGains are heading in this block

    //==========================================================================
    // Raw parameter pointers, set once by the constructor
    std::array<std::atomic<float>*, numGlobalRaw> globalRaw {};
    std::atomic<float>* stepRaw[numHeads][numSteps] {};
    std::atomic<float>* headRaw[numHeads][numHeadRaw] {};
    std::atomic<float>* lfoRaw[numHeads][numLfoRaw] {};
    std::atomic<float>* lfo2Raw[numHeads][numLfoRaw] {};
    std::atomic<float>* probabilityRaw[numHeads][numSteps] {};
    std::atomic<float>* accentRaw[numHeads][numSteps] {};

    //==========================================================================
    // Sequencer (audio thread) and sequence editing (message thread)
    juce::uint64 triggerCounter = 0; // input of the probability gate
    double sequenceOriginStep = 0.0; // absolute step at which step 0 lies
    float pageClipboard[numHeads][32][3] {};
    // Copy and paste (message thread) own the clipboard; a state load, which a host may run on
    // another thread, only clears the flag, while the editor's refresh reads it.
    std::atomic<bool> clipboardValid { false };
    int clipboardStepsPerPage = 16;

    //==========================================================================
    // Capture and freeze. The plain members are the audio thread's.
    std::atomic<int> captureRequest { -1 };
    std::atomic<int> captureState { (int) CaptureState::idle };
    std::atomic<int> captureTarget { 0 };
    std::atomic<int> pendingFreezeWrite[2] { -1, -1 };
    std::atomic<bool> fieldFull[2] { false, false };
    std::atomic<bool> freezeReleasedDuringCapture { false };
    double captureRemaining = 0.0;
    double captureTotal = 1.0;
    double captureBpm = 120.0;
    double captureQuartersPerBar = 4.0;
    int captureBars = 0;
    std::atomic<float> captureProgress { 0.0f };
    int captureSamplesTaken = 0; // samples the capture has recorded: once they fill the field it ends
    std::uint32_t captureContentGeneration = 0; // the captured field's contentGeneration as the capture started

    //==========================================================================
    // Scenes. The slots are the message thread's, under sceneLock; the parameter list and its index
    // are built by the constructor and only read afterwards.
    static constexpr int numSceneSnapshots = 3;
    std::array<juce::ValueTree, numScenes> sceneSlots;
    juce::CriticalSection sceneLock;
    std::unique_ptr<SceneSnapshot[]> sceneSnapshots; // numSceneSnapshots records
    std::atomic<int> pendingSnapshot { -1 };
    std::atomic<int> activeSnapshot { -1 };     // written only by the audio thread (or by a load while no audio runs)
    // Loads that asked the audio thread to drop the pending and active records (message thread adds,
    // audio thread subtracts what it carried out). While it is above 0 the active record is the
    // scene from before the load: nothing commits it, saves it or reads through it, and no
    // quantized recall starts.
    std::atomic<int> sceneRetireRequests { 0 };
    // Between prepareToPlay and releaseResources the audio thread may run; outside it a load
    // retires the records itself.
    std::atomic<bool> audioMayRun { false };
    std::atomic<int> activeSceneIndex { -1 };
    std::atomic<int> selectedScene { 0 };
    std::atomic<bool> sceneJustApplied { false };
    std::vector<SceneParameter> sceneParameters;
    std::unordered_map<std::atomic<float>*, int> sceneParameterIndex;

    //==========================================================================
    // Output declick (audio thread)
    float lastOutput[2] {};
    float declickFrom[2] {};
    int declickCounter = 0;
    int declickLength = 1;

    //==========================================================================
    // Stored slots (message thread, under slotLock)
    std::array<StoredSlot, numStoredSlots> storedSlots;
    juce::CriticalSection slotLock;
    std::atomic<int> selectedSlot { 0 };
    std::atomic<int> pendingSlotLoad { -1 }; // a slot for the timer to load, -1 none; nothing posts one

    //==========================================================================
    // Audio-thread state
    std::atomic<int> headReleaseMask { 0 }; // sequence clearing sets a bit per head to release
    bool effectiveFrozen = false;
    bool frozenInitialised = false;
    SongClock songClock;
    double sampleRate = 48000.0; // set by prepareToPlay only; the time conversions read it on the message thread too
    BlockValues block;
    int lastStep = -1;
    std::array<std::uint32_t, 2> loadsHeard {}; // each engine's loadsTaken as playingFieldReplaced last saw it
    bool wasPlaying = false;
    bool renderingSkipped = false;      // the host bypassed the plug-in since the last rendered block
    double lastLoopQuarters = 0.0;
    float lastLoopPosition = -1.0f;

    //==========================================================================
    // Saved state (message thread, under timerAndStateLock)

    // A field's audio and position facts decoded from a saved state.
    struct RestoredField
    {
        juce::AudioBuffer<float> audio;
        FieldInfo info;
        double lengthSeconds = 0.0;
        bool present = false;
    };

    void writeFieldBuffers (juce::OutputStream& out);
    void readFieldBuffers (StateReader& in);
    void installRestoredFields (bool includingActiveField);
    void dropRestoredFieldsOnceTaken();
    void applyStateTree (juce::ValueTree tree);
    void migrateRhythmModes (juce::ValueTree tree);
    double defaultValueOf (const juce::String& id) const;

    // Fields decoded from the last loaded state. Hosts restore a state before they prepare the
    // processor, which empties the engines, so the fields are kept until the audio thread has taken
    // them over and installed again by prepareToPlay when it comes after the load.
    std::array<RestoredField, 2> restoredFields;
    bool holdingRestoredFields = false;   // restoredFields hold the last loaded state's fields
    int restoredActiveField = -1;         // that state's active field; -1 when its reading ended early
    bool restoredFieldsInstalled = false; // handed to prepared engines
    std::atomic<bool> audioRanSinceFieldLoad { false };

    // Requests from the message thread that the audio thread carries out at the start of its next block.
    enum AudioResetRequest
    {
        resetClock = 1,           // the transport clock back to the song's start
        resetAfterFieldLoad = 2   // take the freeze state over at once, no declick from old output
    };
    std::atomic<int> audioResetRequest { 0 };
    std::atomic<int> activeFieldRequest { -1 }; // the active field of a loaded state, -1 none
    void takeAudioResetRequest();

    // The framework may run this processor's timer on a thread of its own while the host saves or
    // loads the state on another: both take this lock, and so does every scene snapshot commit, so a
    // commit never overlaps a load or a save. Never taken on the audio thread.
    juce::CriticalSection timerAndStateLock;

    // Tests drive the scene hand-off's steps and the timer through it.
    friend class ProcessorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VanqMarrowfenProcessor)
};
