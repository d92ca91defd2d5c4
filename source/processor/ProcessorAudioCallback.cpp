// The audio callback: transport, block preamble, the event walk and the runs rendered between events.

#include "processor/VanqMarrowfenProcessor.h"

#include "engine/SafeConvert.h"
#include "processor/RawParameters.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

using namespace marrowfen;

namespace
{
constexpr double boundaryEpsilon = 1.0e-9;

// A sample from the host that is not a finite number is taken as silence before anything reads
// it: recorded and fed back into the field, or caught in the master effect's delay or reverb, it
// would never leave again. The dry path passes the silence on as well.
void silenceNonFiniteInput (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

// The host's bar lines lie `offset` sixteenths after those of a grid of whole bars from the song's
// start, the offset taken within one bar. A bar line on that grid (one meter all along) gives
// exactly 0, so bars then count as they do without a reported bar start. Hosts compute the bar
// start in floating point: one within a sample of a step line (a thirty-second note, the finer
// resolution) is taken as on it, so that its rounding never moves the pattern by a step or a bar.
double barGridOffset (double barStartSixteenths, double barSixteenths, double sixteenthsPerSample) noexcept
{
    const double line = std::round (barStartSixteenths * 2.0) / 2.0;
    const double barStart = std::abs (barStartSixteenths - line) <= sixteenthsPerSample ? line : barStartSixteenths;
    const double offset = barStart - std::floor (barStart / barSixteenths) * barSixteenths;
    return std::isfinite (offset) && offset > 1.0e-6 && barSixteenths - offset > 1.0e-6 ? offset : 0.0;
}
} // namespace

void VanqMarrowfenProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto started = std::chrono::steady_clock::now();
    const int numSamples = buffer.getNumSamples();
    lastBlockSize.store (numSamples, std::memory_order_relaxed);
    silenceNonFiniteInput (buffer);

    retireSceneSnapshotsOnRequest();
    takeAudioResetRequest();
    readTransport();
    block.songMove = songClock.beginBlock (block.playing, block.hostSixteenths, std::exchange (renderingSkipped, false),
                                           block.samplesPerSixteenth, numSamples);

    releaseAppliedScene();
    if (! block.playing && activatePendingScene())
        sceneJustApplied.store (true);

    hostBpm.store (block.bpm);
    quartersPerBar.store (block.quartersPerBar);
    isPlaying.store (block.playing);

    updateBlendGains();

    block.targetField = juce::jlimit (0, 1, truncateToInt (param (raw::recordField)));
    takeCaptureRequest();
    decideFreezeAndSwitch();
    settleFieldLength();

    readSequenceShape();
    if (sceneJustApplied.exchange (false))
    {
        sequenceOriginStep = barOriginStep (songClock.position());
        forRunningEngines ([] (FieldEngine& engine) { engine.resetVoices(); });
        lastStep = -1;
        triggerCounter = 0;
        startDeclick();
    }

    makeHeadParams (block.heads);

    const bool transportStarting = block.playing && ! wasPlaying;
    if (transportStarting)
        startTransport();

    const int release = headReleaseMask.exchange (0);
    for (int head = 0; head < numHeads; ++head)
        if ((release & (1 << head)) != 0)
            forRunningEngines ([head] (FieldEngine& engine) { engine.releaseHead (head); });

    auto& active = fieldEngines[(size_t) activeField.load()];
    if (transportStarting && ! effectiveFrozen)
        active.restartWrite();

    {
        const double quarters = loopLengthQuarters();
        const float position = param (raw::loopPosition);
        // The loop's playhead reads on by itself, through tempo changes too; it is placed from the
        // song again when the loop's bars, the meter or its position change, or the song moved.
        const bool songMoved = block.songMove != SongClock::Move::none;
        const bool restart = transportStarting || songMoved || quarters != lastLoopQuarters
                             || std::abs (position - lastLoopPosition) > 0.0005f;

        // A recording field goes on where the song now falls in it after the song went on without
        // the plug-in (bypassed, or not called), as a field that stops being held does, so that
        // what it records stays on the bar its origin gives; what the skipped span held stays until
        // it is written over. A song that went back (a host loop's wrap) is recorded on, one pass
        // after another. A capture keeps its take in one piece, and a field without a grid has no
        // place in the song to keep.
        const bool resumesAfterGap = block.songMove == SongClock::Move::gap && ! block.writeHold
                                     && active.hasValidGrid()
                                     && captureState.load() != (int) CaptureState::capturing;

        const double songSample = block.samplesPerSixteenth * songClock.position();
        if ((block.heldFrozen && ! effectiveFrozen && block.playing) || resumesAfterGap)
            active.alignToSongPosition (songSample);

        updateLoop (songSample, restart);
    }

    updateMixAndMasterFx();

    if (wasPlaying && ! block.playing)
    {
        forRunningEngines ([] (FieldEngine& engine) { engine.resetVoices(); });
        if (! effectiveFrozen)
            fieldEngines[(size_t) activeField.load()].restartWrite();
    }
    wasPlaying = block.playing;

    block.recordGain = param (raw::input);
    block.feedback = param (raw::feedback);
    block.mix = param (raw::mix);

    if (! block.playing)
    {
        lastStep = -1;
        currentStep.store (0);
        triggerCounter = 0;
    }

    block.sceneQuantize = juce::jlimit (0, 2, truncateToInt (param (raw::sceneQuantize)));
    block.runStart = 0;

    if (numSamples > 0)
        walkEvents (buffer, midi);

    if (block.runStart < numSamples)
        renderSegment (buffer, block.runStart, numSamples - block.runStart);

    lastLoopQuarters = block.loopQuarters;
    lastLoopPosition = block.loopPosition;
    midi.clear();
    fieldFrozen.store (effectiveFrozen, std::memory_order_relaxed);
    audioRanSinceFieldLoad.store (true);

    songClock.endBlock (numSamples);

    // An empty block has no duration to measure against: it leaves the load figure as it was.
    if (numSamples > 0)
    {
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        const double blockSeconds = std::max (numSamples / sampleRate, 0.000001);
        dspLoad.store (0.06 * (elapsed / blockSeconds) + 0.94 * dspLoad.load());
    }
}

// While the host bypasses the plug-in, nothing is rendered, but a state loaded meanwhile takes
// effect as it would at the start of a block: the scene records from before the load are retired
// (so quantized recalls are taken again), and the loaded active field, its recording and its
// freeze state are taken over, so the editor and a save show the loaded project. What only
// rendering uses (the LFOs' restart, the field's length for the host's tempo) waits for processBlock.
void VanqMarrowfenProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderingSkipped = true;
    retireSceneSnapshotsOnRequest();
    takeAudioResetRequest();
    takeLoadedFieldWithoutRendering();
    audioRanSinceFieldLoad.store (true);

    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

void VanqMarrowfenProcessor::takeLoadedFieldWithoutRendering()
{
    // A loaded recording keeps the length it was loaded at until a rendered block sets the length.
    auto& active = fieldEngines[(size_t) activeField.load()];
    const int before = active.getPublishedLength();
    forRunningEngines ([] (FieldEngine& engine) { engine.applyPendingBuffer(); });

    if (active.getPublishedLength() != before)
        markHeadTimesStale();

    if (playingFieldReplaced())
        lastStep = -1;

    // Taken over at once, as the first rendered block would: no freeze change is left waiting.
    if (! frozenInitialised)
    {
        effectiveFrozen = isFieldFrozen (activeField.load());
        frozenInitialised = true;
        fieldFrozen.store (effectiveFrozen, std::memory_order_relaxed);
        freezeChangePending.store (false);
    }
}

void VanqMarrowfenProcessor::readTransport()
{
    block.playing = isOn (param (raw::play));
    block.bpm = param (raw::bpm);
    block.quartersPerBar = 4.0;
    block.barOffset = 0.0;
    block.hostSixteenths.reset();
    bool positionValid = false;

    if (wrapperType != wrapperType_Standalone)
    {
        if (auto* hostPlayHead = getPlayHead())
        {
            if (const auto position = hostPlayHead->getPosition())
            {
                positionValid = true;
                block.playing = position->getIsPlaying();

                if (const auto tempo = position->getBpm(); tempo && std::isfinite (*tempo) && *tempo >= 20.0 && *tempo <= 999.0)
                    block.bpm = *tempo;

                if (const auto signature = position->getTimeSignature(); signature && signature->numerator > 0 && signature->denominator > 0)
                    block.quartersPerBar = signature->numerator * 4.0 / signature->denominator;

                // After a change of meter the bars no longer lie on a grid from the song's start; the
                // host's last bar line says where they do.
                if (const auto barStart = position->getPpqPositionOfLastBarStart(); barStart && std::isfinite (*barStart))
                    block.barOffset = barGridOffset (*barStart * 4.0, block.quartersPerBar * 4.0,
                                                     block.bpm / 15.0 / sampleRate);

                const auto quarters = position->getPpqPosition();
                const auto samples = position->getTimeInSamples();

                if (quarters && std::isfinite (*quarters))
                    block.hostSixteenths = *quarters * 4.0;
                else if (samples && sampleRate > 0.0)
                    block.hostSixteenths = (double) *samples / sampleRate * block.bpm / 60.0 * 4.0;
            }
        }
    }

    // The bpm parameter's range keeps its tempo finite; guard anyway, every length below divides by it.
    if (! std::isfinite (block.bpm) || block.bpm <= 0.0)
        block.bpm = 120.0;
    if (block.hostSixteenths && ! std::isfinite (*block.hostSixteenths))
        block.hostSixteenths = 0.0;

    hostPositionValid.store (positionValid);
    block.samplesPerBeat = sampleRate * 60.0 / block.bpm;
    block.samplesPerSixteenth = block.samplesPerBeat / 4.0;
}

void VanqMarrowfenProcessor::settleFieldLength()
{
    block.fieldLength = roundHalfAwayToInt (sampleRate * 60.0 / block.bpm * block.quartersPerBar * 4.0);
    fieldFitsMaxLength.store (block.fieldLength <= truncateToInt (sampleRate * 48.0));

    if (! fieldFitsMaxLength.load() && captureState.load() == (int) CaptureState::armed)
        captureState.store ((int) CaptureState::aborted);

    // A loaded recording is taken over first, with the length it was loaded at, so that a length
    // change in this block treats it like any other content of the field.
    auto& active = fieldEngines[(size_t) activeField.load()];
    const int before = active.getPublishedLength();
    active.applyPendingBuffer();
    const auto change = active.setLength (block.fieldLength, block.writeHold, true);
    const bool headsPlayOn = change == FieldEngine::LengthChange::kept || change == FieldEngine::LengthChange::followed;

    // Under a tempo ramp a recording field keeps its content, a held one stretches with the tempo,
    // and either way the heads keep playing: only their positions follow the new length. A field
    // emptied by a larger change waits for the next step line: the step under the song has fired
    // on its own line already.
    if (active.getPublishedLength() != before)
        markHeadTimesStale();

    // The other field of a blend is held and stretches; its heads play on exactly when the active
    // field's do.
    if (blendRunning)
    {
        auto& other = fieldEngines[(size_t) (1 - activeField.load())];
        other.applyPendingBuffer();
        other.setLength (block.fieldLength, true, headsPlayOn);
    }

    if (playingFieldReplaced())
        lastStep = -1;
}

// A field that plays took over a loaded recording since the last look (here, or in a run of the
// last block), which stopped its heads with the content they played: the step under the song
// starts them again, once.
bool VanqMarrowfenProcessor::playingFieldReplaced()
{
    bool replaced = false;

    for (int field = 0; field < 2; ++field)
    {
        const auto taken = fieldEngines[(size_t) field].loadsTaken;
        const bool plays = field == activeField.load() || blendRunning;
        replaced = replaced || (plays && taken != loadsHeard[(size_t) field]);
        loadsHeard[(size_t) field] = taken;
    }

    return replaced;
}

void VanqMarrowfenProcessor::readSequenceShape()
{
    block.stepsPerBar = isOn (param (raw::sequenceResolution)) ? 32 : 16;
    block.totalSteps = block.stepsPerBar << juce::jlimit (0, 2, truncateToInt (param (raw::sequenceBars)));
}

void VanqMarrowfenProcessor::startTransport()
{
    // Step 0 of the sequence lies on the downbeat of the bar that holds the song position.
    sequenceOriginStep = barOriginStep (songClock.position());

    for (int head = 0; head < numHeads; ++head)
    {
        if (block.heads[(size_t) head].lfo1.retrigger == 2)
            lfoBanks[0].restart (head);
        if (block.heads[(size_t) head].lfo2.retrigger == 2)
            lfoBanks[1].restart (head);
    }
}

double VanqMarrowfenProcessor::musicalPosition (int sample) const
{
    return songClock.at (sample);
}

// A line crossed since the sample before, which for a block's first sample is the last block's last:
// the song's speed may differ a little from block to block, and a line between the two is crossed once.
bool VanqMarrowfenProcessor::crosses (int sample, double gridSixteenths, double originSixteenths) const
{
    const double here = songClock.at (sample) - originSixteenths;
    const double previous = songClock.at (sample - 1) - originSixteenths;
    return std::floor (here / gridSixteenths + boundaryEpsilon) > std::floor (previous / gridSixteenths + boundaryEpsilon);
}

// Beats count from the song's start, bars from the host's bar lines.
bool VanqMarrowfenProcessor::crossesQuantizeLine (int sample, int quantize) const
{
    return quantize == 1 ? crosses (sample, 4.0, 0.0) : crosses (sample, block.quartersPerBar * 4.0, block.barOffset);
}

double VanqMarrowfenProcessor::barOriginStep (double sixteenths) const
{
    // With the tolerance that the line crossings and the steps use, a position a hair before a bar
    // line that counts as on it gives that bar as the origin, not the bar before.
    return std::floor ((sixteenths - block.barOffset) / (block.quartersPerBar * 4.0) + boundaryEpsilon) * block.stepsPerBar;
}

double VanqMarrowfenProcessor::absoluteStepAt (int sample) const
{
    return std::floor (block.stepsPerBar * (musicalPosition (sample) - block.barOffset) / (block.quartersPerBar * 4.0)
                       - sequenceOriginStep + boundaryEpsilon);
}

int VanqMarrowfenProcessor::stepOfAbsolute (double absolute) const
{
    const double total = block.totalSteps;
    const int step = truncateToInt (std::fmod (absolute, total) + total);
    return ((step % block.totalSteps) + block.totalSteps) % block.totalSteps;
}

int VanqMarrowfenProcessor::stepAt (int sample) const
{
    return stepOfAbsolute (absoluteStepAt (sample));
}

void VanqMarrowfenProcessor::walkEvents (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    auto nextMidi = midi.cbegin();
    const auto midiEnd = midi.cend();

    // Where the song has made up a tempo change its clocks run at its own speed again: a run of
    // its own.
    const int caughtUpAt = songClock.catchUpEnd() > 0 ? songClock.catchUpEnd() : -1;

    // The step changes only when the absolute step or the sequence length does: the wrap into the
    // sequence is redone only then.
    double absoluteBefore = std::numeric_limits<double>::quiet_NaN();
    int totalBefore = -1;
    int stepBefore = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double absolute = absoluteStepAt (i);
        if (! (absolute == absoluteBefore) || block.totalSteps != totalBefore)
        {
            stepBefore = stepOfAbsolute (absolute);
            absoluteBefore = absolute;
            totalBefore = block.totalSteps;
        }

        int step = stepBefore;
        const bool playing = block.playing;
        const int capture = captureState.load();

        const bool stepDue = playing && step != lastStep;
        const bool midiDue = nextMidi != midiEnd && (*nextMidi).samplePosition <= i;
        const bool freezeDue = playing && block.requestedFrozen != effectiveFrozen
                               && crossesQuantizeLine (i, block.freezeQuantize);
        const bool switchDue = playing && block.targetField != activeField.load()
                               && crossesQuantizeLine (i, block.freezeQuantize);
        const bool captureStartDue = playing && capture == (int) CaptureState::armed
                                     && captureTarget.load() == block.targetField
                                     && crossesQuantizeLine (i, 2);
        const bool captureEndDue = playing && capture == (int) CaptureState::capturing && isCaptureEndDue (i);
        // A recall that would only be refused (the previous scene not yet applied by the message
        // thread) is not due: it would cut every sample into a run of its own without changing anything.
        const bool sceneDue = canActivatePendingScene()
                              && (block.sceneQuantize == 0 || ! playing || crossesQuantizeLine (i, block.sceneQuantize));

        const bool caughtUp = i == caughtUpAt;

        if (! (stepDue || midiDue || freezeDue || switchDue || captureStartDue || captureEndDue || sceneDue || caughtUp))
            continue;

        if (i > block.runStart)
            renderSegment (buffer, block.runStart, i - block.runStart);
        block.runStart = i;

        const double songSample = musicalPosition (i) * block.samplesPerSixteenth;
        bool trigger = stepDue;

        if (sceneDue && activatePendingScene())
        {
            handleSceneActivation (i, step);
            trigger = playing;
        }

        if (switchDue)
        {
            handleFieldSwitchEvent (songSample);
            if (! blendRunning)
                trigger = true;
        }

        if (captureEndDue)
            handleCaptureEnd (songSample);

        if (captureStartDue && activeField.load() == captureTarget.load())
        {
            handleCaptureStart (songSample);
            trigger = true;
        }

        if (freezeDue && ! (switchDue || captureStartDue || captureEndDue))
            handleFreezeChange (songSample);

        if (trigger)
        {
            triggerStep (step);
            lastStep = step;
            currentStep.store (step);
        }

        for (; nextMidi != midiEnd && (*nextMidi).samplePosition <= i; ++nextMidi)
        {
            const auto event = *nextMidi;

            // Longer events (SysEx) are not ours; skipping them keeps the message from allocating.
            if (event.numBytes < 1 || event.numBytes > 3)
                continue;

            std::array<HeadParams, numHeads> heads;
            makeHeadParams (heads);
            handleMidiMessage (juce::MidiMessage (event.data, event.numBytes, (double) event.samplePosition), heads);
        }
    }
}

void VanqMarrowfenProcessor::handleSceneActivation (int sample, int& step)
{
    readSequenceShape();
    sequenceOriginStep = barOriginStep (musicalPosition (sample));
    step = stepAt (sample);

    updateBlendGains();
    forRunningEngines ([] (FieldEngine& engine) { engine.resetVoices(); });
    if (blendRunning)
        for (auto& engine : fieldEngines)
            engine.setLength (block.fieldLength, true);

    lastStep = -1;
    triggerCounter = 0;
    startDeclick();
    makeHeadParams (block.heads);
    block.mix = param (raw::mix);
    updateMixAndMasterFx();
    updateLoop (musicalPosition (sample) * block.samplesPerSixteenth, true);
}

void VanqMarrowfenProcessor::renderSegment (juce::AudioBuffer<float>& buffer, int start, int count)
{
    const double secondsPerBeat = 60.0 / block.bpm;
    // Every sample of a stopped block sits at the block's song position, so a run that begins later
    // in it reads the same position: synced LFOs and rhythm clocks hold still whatever the block size.
    const double songQuarters = musicalPosition (start) / 4.0;

    for (auto& bank : lfoBanks)
    {
        bank.secondsPerBeat = secondsPerBeat;
        bank.quartersPerBar = block.quartersPerBar;
        bank.playing = block.playing;
        bank.songQuarters = songQuarters;
        bank.songRate = songClock.rate (start);
    }

    transportClock.secondsPerBeat = secondsPerBeat;
    transportClock.playing = block.playing;
    transportClock.songQuarters = songQuarters;
    transportClock.songRate = songClock.rate (start);

    if (blendRunning)
        renderBlended (buffer, start, count);
    else
        fieldEngines[(size_t) activeField.load()].process (buffer, block.heads, block.recordGain, block.feedback,
                                                           block.mix, block.writeHold, start, count, true, true);

    countDownCapture (count);
    applyDeclick (buffer, start, count);

    const int channels = std::min (buffer.getNumChannels(), 2);
    for (int channel = 0; channel < channels; ++channel)
        lastOutput[channel] = buffer.getSample (channel, start + count - 1);
}

void VanqMarrowfenProcessor::startDeclick()
{
    declickFrom[0] = lastOutput[0];
    declickFrom[1] = lastOutput[1];
    declickCounter = declickLength;
}

void VanqMarrowfenProcessor::applyDeclick (juce::AudioBuffer<float>& buffer, int start, int count)
{
    const int channels = std::min (buffer.getNumChannels(), 2);

    for (int i = start; i < start + count && declickCounter > 0; ++i, --declickCounter)
    {
        const float u = (float) declickCounter / (float) declickLength;
        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            samples[i] = (1.0f - u) * samples[i] + u * declickFrom[channel];
        }
    }
}

double VanqMarrowfenProcessor::loopLengthQuarters() const
{
    const int bars = juce::jlimit (0, 2, truncateToInt (param (raw::loopBars)));
    return (1 << bars) * block.quartersPerBar;
}

void VanqMarrowfenProcessor::updateLoop (double songSample, bool restart)
{
    block.loopOn = isOn (param (raw::loopOn));
    block.loopQuarters = loopLengthQuarters();
    block.loopLength = std::max (8, roundHalfAwayToInt (block.loopQuarters * block.samplesPerBeat));
    block.loopPosition = param (raw::loopPosition);

    const bool active = block.loopOn && block.playing && fieldFitsMaxLength.load();
    const float level = param (raw::loopLevel);
    const int current = activeField.load();

    fieldEngines[(size_t) current].setLoop (active, block.loopLength, block.loopPosition, level, restart, songSample,
                                            block.samplesPerBeat, block.writeHold, block.quartersPerBar);

    if (blendRunning)
        fieldEngines[(size_t) (1 - current)].setLoop (active, block.loopLength, block.loopPosition, level, restart,
                                                      songSample, block.samplesPerBeat, true, block.quartersPerBar);
}

bool VanqMarrowfenProcessor::isBusAudible (int muteIndex, int soloIndex, bool anySolo) const
{
    return ! isOn (param (muteIndex)) && (! anySolo || isOn (param (soloIndex)));
}

void VanqMarrowfenProcessor::updateMixAndMasterFx()
{
    const bool anySolo = isOn (param (raw::inputSolo)) || isOn (param (raw::headsSolo)) || isOn (param (raw::loopSolo));
    const bool inputBus = isBusAudible (raw::inputMute, raw::inputSolo, anySolo);
    const bool headsBus = isBusAudible (raw::headsMute, raw::headsSolo, anySolo);
    const bool loopBus = isBusAudible (raw::loopMute, raw::loopSolo, anySolo);

    const float mix = param (raw::mix);
    const float inputLevel = param (raw::inputLevel);
    const float headsLevel = param (raw::headsLevel);

    MasterFxSettings settings;
    settings.fxType = truncateToInt (param (raw::fxType));
    settings.fxSource = truncateToInt (param (raw::fxSource));
    settings.fxDelayDivision = truncateToInt (param (raw::fxDelayDivision));
    settings.fxDelaySync = isOn (param (raw::fxDelaySync));
    settings.fxAmount = param (raw::fxAmount);
    settings.fxDrive = param (raw::fxDrive);
    settings.fxTone = param (raw::fxTone);
    settings.fxBits = param (raw::fxBits);
    settings.fxDownsample = param (raw::fxDownsample);
    settings.fxDelayFree = param (raw::fxDelayFree);
    settings.fxFeedback = param (raw::fxFeedback);
    settings.fxDecay = param (raw::fxDecay);
    settings.fxDamping = param (raw::fxDamping);
    settings.bpm = block.bpm;
    settings.inputAudible = inputBus && inputLevel > 0.0f && mix < 1.0f;
    settings.headsAudible = headsBus && headsLevel > 0.0f && mix > 0.0f;
    settings.loopAudible = loopBus && param (raw::loopLevel) > 0.0f && mix > 0.0f;
    masterFx.setParameters (settings);

    for (auto& engine : fieldEngines)
        engine.setMixGains (inputBus ? inputLevel : 0.0f, headsBus ? headsLevel : 0.0f, loopBus ? 1.0f : 0.0f);
}
