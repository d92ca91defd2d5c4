#include "processor/VanqMarrowfenProcessor.h"

#include "editor/VanqMarrowfenEditor.h"
#include "params/DivisionTable.h"
#include "params/ParameterIds.h"
#include "params/ParameterLayout.h"
#include "processor/RawParameters.h"
#include "engine/SafeConvert.h"

#include <cmath>

// The engine counts its heads itself so that it builds without the parameter layout; they must agree.
static_assert (FieldEngine::numHeads == VanqMarrowfenProcessor::numHeads && LfoBank::numHeads == FieldEngine::numHeads
               && TransportClock::numHeads == FieldEngine::numHeads && StutterBank::numHeads == FieldEngine::numHeads
               && HeadFxBank::numHeads == FieldEngine::numHeads);

VanqMarrowfenProcessor::VanqMarrowfenProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VanqMarrowfenState", marrowfen::params::layout()),
      undoManager (30000, 30)
{
    for (auto& value : headPositionSeconds)
        value.store (0.0f);
    for (auto& value : cachedHeadTimeValue)
        value.store (0.0f);

    transportClock.sampleRate = 48000.0;
    transportClock.secondsPerBeat = 0.5;

    sceneSnapshots.reset (new SceneSnapshot[numSceneSnapshots]);
    for (int i = 0; i < numSceneSnapshots; ++i)
    {
        auto& snapshot = sceneSnapshots[(size_t) i];
        std::fill (std::begin (snapshot.raw), std::end (snapshot.raw), 0.0f);
        std::fill (std::begin (snapshot.normalised), std::end (snapshot.normalised), 0.0f);
        snapshot.state.store ((int) SceneSnapshotState::free);
        snapshot.sceneIndex = 0;
        snapshot.head = 0;
    }

    collectRawParameters();
    buildSceneParameterList();
    startTimerHz (100);
}

VanqMarrowfenProcessor::~VanqMarrowfenProcessor()
{
    stopTimer();
}

void VanqMarrowfenProcessor::collectRawParameters()
{
    using namespace marrowfen::params;

    for (int i = 0; i < numGlobalRaw; ++i)
        globalRaw[(size_t) i] = apvts.getRawParameterValue (marrowfen::raw::globalIds[i]);

    for (int head = 0; head < numHeads; ++head)
    {
        for (int i = 0; i < numLfoRaw; ++i)
        {
            const juce::String word (marrowfen::raw::lfoWords[i]);
            lfoRaw[head][i] = apvts.getRawParameterValue (headParamId (head, word));
            lfo2Raw[head][i] = apvts.getRawParameterValue (headParamId (head, word.replace ("lfo", "lfo2")));
        }
    }

    for (int head = 0; head < numHeads; ++head)
    {
        for (int step = 0; step < numSteps; ++step)
        {
            stepRaw[head][step] = apvts.getRawParameterValue (stepParamId (head, step));
            probabilityRaw[head][step] = apvts.getRawParameterValue (probabilityParamId (head, step));
            accentRaw[head][step] = apvts.getRawParameterValue (sequenceParamId (head, step, 2));
        }
    }

    for (int head = 0; head < numHeads; ++head)
        for (int i = 0; i < numHeadRaw; ++i)
            headRaw[head][i] = apvts.getRawParameterValue (headParamId (head, marrowfen::raw::headWords[i]));
}

const juce::String VanqMarrowfenProcessor::getName() const { return "Marrowfen"; }

void VanqMarrowfenProcessor::prepareToPlay (double requestedSampleRate, int maximumExpectedSamplesPerBlock)
{
    // The engines run at 8 kHz at least; every length the processor derives must use the same rate.
    const double newSampleRate = std::max (8000.0, std::isfinite (requestedSampleRate) ? requestedSampleRate : 48000.0);

    cancelPendingScene();

    sampleRate = newSampleRate;
    lastBlockSize.store (maximumExpectedSamplesPerBlock, std::memory_order_relaxed);

    for (auto& bank : lfoBanks)
    {
        bank.sampleRate = newSampleRate;
        bank.smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / (newSampleRate * 0.005)));
        bank.reset();
    }

    transportClock.sampleRate = newSampleRate;
    transportClock.rewind();

    masterFx.prepare (newSampleRate);

    if (scratchBuffer.getNumChannels() != 2 || scratchBuffer.getNumSamples() != 1)
        scratchBuffer.setSize (2, 1);

    blendWasActive = false;
    blendRunning = false;

    // The engines keep their fields through a prepare. At another rate, a field of four bars at the
    // tempo of the last block is converted to the length the next block asks for at the new rate:
    // its duration alone can round one sample apart from that, and a recording field whose length
    // changes is cleared.
    const double bpm = hostBpm.load(), quarters = quartersPerBar.load();
    const auto fourBarsAt = [bpm, quarters] (double rate)
    {
        return marrowfen::roundHalfAwayToInt (rate * 60.0 / bpm * quarters * 4.0);
    };

    for (auto& engine : fieldEngines)
    {
        const int tempoLength = std::min (fourBarsAt (engine.getSampleRate()), engine.getCapacity());
        const bool followsTempo = engine.getRecordingLength() == tempoLength;
        engine.prepare (newSampleRate, maximumExpectedSamplesPerBlock, followsTempo ? fourBarsAt (newSampleRate) : 0);
        engine.lfo1 = &lfoBanks[0];
        engine.lfo2 = &lfoBanks[1];
        engine.clock = &transportClock;
        engine.masterFx = &masterFx;
    }

    const int field = juce::jlimit (0, 1, marrowfen::truncateToInt (globalRaw[marrowfen::raw::recordField]->load()));
    activeField.store (field);
    fieldSwitchPending.store (false);

    fieldGains[0].store (field == 0 ? 1.0f : 0.0f, std::memory_order_relaxed);
    fieldGains[1].store (field == 0 ? 0.0f : 1.0f, std::memory_order_relaxed);
    lastOutput[0] = lastOutput[1] = 0.0f;
    declickCounter = 0;
    declickLength = std::max (8, juce::roundToInt (newSampleRate * 0.005));

    captureRequest.store (-1);
    captureState.store ((int) CaptureState::idle);
    captureProgress.store (0.0f);
    captureRemaining = 0.0;
    triggerCounter = 0;
    // A capture that finished just before this prepare holds its field only once its freeze is
    // written; the timer may not have run yet, and the take would otherwise be recorded over.
    writeRequestedFreezeParameters();
    for (auto& full : fieldFull)
        full.store (false);

    songClock.prepare (sampleRate);
    sequenceOriginStep = 0.0;
    effectiveFrozen = false;
    frozenInitialised = false;
    freezeChangePending.store (false);
    lastStep = -1;
    currentStep.store (0);
    wasPlaying = false;
    renderingSkipped = false;
    lastLoopQuarters = 0.0;
    lastLoopPosition = -1.0f;

    markHeadTimesStale();
    refreshHeadTimes();

    // A state loaded before this prepare (or before the audio thread took it) is installed into
    // the freshly prepared engines.
    const juce::ScopedLock lock (timerAndStateLock);
    dropRestoredFieldsOnceTaken();
    if (holdingRestoredFields)
        installRestoredFields (true);

    // Set under the lock that a load holds, so a load either finishes before the audio thread can
    // start or leaves the records to it.
    audioMayRun.store (true);
}

void VanqMarrowfenProcessor::releaseResources()
{
    audioMayRun.store (false);
}

double VanqMarrowfenProcessor::getTailLengthSeconds() const
{
    const auto& engine = getActiveFieldEngine();
    const double tail = std::max ((double) engine.getPublishedLength() / engine.getSampleRate(), 8.0);

    using namespace marrowfen;
    const int type = truncateToInt (globalRaw[raw::fxType]->load());

    if (type == 4)
        return std::max (tail, 30.0);

    if (type == 3)
    {
        double delaySeconds = globalRaw[raw::fxDelayFree]->load();
        if (globalRaw[raw::fxDelaySync]->load() > 0.5f)
        {
            const int division = juce::jlimit (0, marrowfen::params::numDelayDivisions - 1,
                                               truncateToInt (globalRaw[raw::fxDelayDivision]->load()));
            delaySeconds = 4.0 * getSixteenthSeconds() * marrowfen::params::divisionTable[(size_t) division];
        }

        // Repeats until the echo has fallen by 80 dB.
        const double feedback = globalRaw[raw::fxFeedback]->load();
        const double repeats = feedback > 0.0 ? std::ceil (std::log (0.0001) / std::log (feedback)) : 1.0;
        return std::max (tail, repeats * delaySeconds);
    }

    return tail;
}

bool VanqMarrowfenProcessor::acceptsMidi() const { return true; }
bool VanqMarrowfenProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* VanqMarrowfenProcessor::createEditor() { return new VanqMarrowfenEditor (*this); }
bool VanqMarrowfenProcessor::hasEditor() const { return true; }

int VanqMarrowfenProcessor::getNumPrograms() { return 1; }
int VanqMarrowfenProcessor::getCurrentProgram() { return 0; }
void VanqMarrowfenProcessor::setCurrentProgram (int) {}
const juce::String VanqMarrowfenProcessor::getProgramName (int) { return "Default"; }
void VanqMarrowfenProcessor::changeProgramName (int, const juce::String&) {}

bool VanqMarrowfenProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& input = layouts.getMainInputChannelSet();
    return input == layouts.getMainOutputChannelSet()
           && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

float VanqMarrowfenProcessor::getParameterValue (std::atomic<float>* raw) const
{
    // A record that a load dropped is the old scene, even before the audio thread has retired it.
    const int snapshot = activeSnapshot.load();
    if (snapshot >= 0 && raw != nullptr && sceneRetireRequests.load() == 0)
    {
        const auto found = sceneParameterIndex.find (raw);
        if (found != sceneParameterIndex.end())
            return sceneSnapshots[(size_t) snapshot].raw[found->second];
    }

    return raw != nullptr ? raw->load() : 0.0f;
}

void VanqMarrowfenProcessor::timerCallback()
{
    const juce::ScopedLock lock (timerAndStateLock);

    servicePendingSlotLoad();
    dropRestoredFieldsOnceTaken();

    writeRequestedFreezeParameters();

    // A scene that took effect on the audio thread reaches the parameters, and the host, within a tick.
    commitActiveSceneSnapshot();
}

// The freeze parameters that the audio thread asked to change (a finished capture holds its
// field, a released one lets it record again) take the new value and tell the host.
void VanqMarrowfenProcessor::writeRequestedFreezeParameters()
{
    for (int field = 0; field < 2; ++field)
    {
        const int write = pendingFreezeWrite[field].exchange (-1);
        if (write < 0)
            continue;

        if (auto* parameter = apvts.getParameter (marrowfen::raw::globalIds[marrowfen::raw::freezeOfField[field]]))
            parameter->setValueNotifyingHost (write == 0 ? 0.0f : 1.0f);

        if (write == 1)
            fieldFull[field].store (false);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VanqMarrowfenProcessor();
}
