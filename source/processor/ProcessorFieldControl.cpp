// Capture, freeze, switching between fields A and B, and the A/B blend.

#include "processor/VanqMarrowfenProcessor.h"

#include "engine/SafeConvert.h"
#include "processor/RawParameters.h"

#include <cmath>

using namespace marrowfen;

//==============================================================================
// Message thread

void VanqMarrowfenProcessor::requestCapture()
{
    // The bar count comes from the capture length parameter, truncated; zero or less sends no
    // request, so this never posts the value 0 that takeCaptureRequest treats as an abort.
    int bars = truncateToInt (param (raw::captureLength));
    if (bars <= 0)
        return;

    // The request packs the bar code into the low two bits and the record field into bit 2. For
    // example, length 2 with record field 1 gives 2 | 4 = 6, which takeCaptureRequest reads as
    // field 1 and barsForCode[2] = 2 bars. Code 3 means 4 bars there. The exchange replaces any
    // request the audio thread has not taken yet.
    bars = std::min (bars, 3);
    captureRequest.exchange (bars | (truncateToInt (param (raw::recordField)) << 2));
}

void VanqMarrowfenProcessor::toggleFreeze()
{
    // The freeze parameter of the field that is active now is the one toggled.
    const int field = activeField.load();
    auto* parameter = apvts.getParameter (raw::globalIds[raw::freezeOfField[field]]);

    // While a capture is writing into this field, the freeze counts as off, so the toggle always
    // turns the parameter on.
    const bool capturingInto = captureState.load() == (int) CaptureState::capturing && captureTarget.load() == field;
    // Outside a capture, a field that is full counts as frozen even with its parameter off, so the
    // toggle turns it off.
    const bool wasFrozen = ! capturingInto && (parameter->getValue() > 0.5f || fieldFull[field].load());

    // Overwrites any value queued by finishCapture (1) or handleCaptureStart (0) and drops the
    // full mark, so only the parameter decides the freeze from now on.
    pendingFreezeWrite[field].store (-1);
    fieldFull[field].store (false);
    // isFieldFrozen then lets a later switch-on end the capture instead of ignoring it.
    if (capturingInto)
        freezeReleasedDuringCapture.store (true);

    // The gesture lets the host record a single change.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (wasFrozen ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

//==============================================================================
// Audio thread

bool VanqMarrowfenProcessor::isFieldFrozen (int field)
{
    // This reads the parameter only; the capture case and the full mark below can override it.
    const bool on = isOn (param (raw::freezeOfField[field]));

    // During a capture, a freeze that was already on does not count; turning it on after it went off does.
    if (captureState.load() == (int) CaptureState::capturing && captureTarget.load() == field)
    {
        if (! on)
        {
            freezeReleasedDuringCapture.store (true);
            return false;
        }
        return freezeReleasedDuringCapture.load();
    }

    // Outside a capture, a full field stays frozen even with its parameter off.
    return on || fieldFull[field].load();
}

// Runs for both completed and aborted takes.
void VanqMarrowfenProcessor::finishCapture (bool completed)
{
    const int target = captureTarget.load();
    // The field is marked full and 1 is queued in pendingFreezeWrite either way, so an aborted
    // take also leaves the field frozen.
    fieldFull[target].store (true);
    pendingFreezeWrite[target].store (1);

    captureState.store ((int) (completed ? CaptureState::done : CaptureState::aborted));
    captureRemaining = 0.0;

    // An aborted take leaves progress where it stopped.
    if (completed)
        captureProgress.store (1.0f);
}

void VanqMarrowfenProcessor::takeCaptureRequest()
{
    // Consumes the request: -1 means none, 0 means abort, and a positive value is the packed bars
    // and field from requestCapture.
    const int request = captureRequest.exchange (-1);
    const auto state = [this] { return (CaptureState) captureState.load(); };

    if (request == 0)
    {
        if (state() == CaptureState::capturing)
            finishCapture (false);
        else
            captureState.store ((int) CaptureState::aborted);
    }
    else if (request > 0)
    {
        // The codes map to bar counts; code 3 gives 4 bars.
        static constexpr int barsForCode[4] { 0, 1, 2, 4 };

        // A running take is aborted first, so its field is still marked full before the new
        // request arms.
        if (state() == CaptureState::capturing)
            finishCapture (false);

        captureTarget.store ((request >> 2) & 1);
        captureBars = barsForCode[request & 3];
        captureState.store ((int) CaptureState::armed);
        captureProgress.store (0.0f);
    }

    // A running take aborts when the transport stops, the target field moves, the tempo changes by
    // more than 0.001 bpm, the bar length changes, or the field's content generation changed under
    // it.
    if (state() == CaptureState::capturing
        && (! block.playing || captureTarget.load() != block.targetField
            || std::abs (block.bpm - captureBpm) > 0.001
            || std::abs (block.quartersPerBar - captureQuartersPerBar) > 1.0e-8
            || ! captureTakeIntact()))
        finishCapture (false);

    // An armed request aborts if the target field moves before recording starts.
    if (state() == CaptureState::armed && captureTarget.load() != block.targetField)
        captureState.store ((int) CaptureState::aborted);
}

void VanqMarrowfenProcessor::decideFreezeAndSwitch()
{
    block.requestedFrozen = isFieldFrozen (activeField.load());
    // The quantize setting is clamped to 0..2; 0 means changes apply at once.
    block.freezeQuantize = juce::jlimit (0, 2, truncateToInt (param (raw::freezeQuantize)));

    // The switch happens here only when stopped or unquantized; otherwise fieldSwitchPending below
    // stays set.
    if (block.targetField != activeField.load() && (! block.playing || block.freezeQuantize == 0))
        switchActiveField (block.samplesPerSixteenth * songClock.position());

    fieldSwitchPending.store (block.targetField != activeField.load());

    // The first block after a prepare or a state load takes the frozen state over at once.
    if (! frozenInitialised)
    {
        effectiveFrozen = block.requestedFrozen;
        frozenInitialised = true;
    }

    // A full active field forces the frozen state, even when the request says otherwise.
    if (fieldFull[activeField.load()].load())
        effectiveFrozen = true;

    // heldFrozen keeps the state before this block's request is applied.
    block.heldFrozen = effectiveFrozen;

    // When playing with quantize on, effectiveFrozen keeps its old value and freezeChangePending
    // marks the difference; otherwise the request applies at once.
    if (! (block.playing && block.freezeQuantize >= 1))
        effectiveFrozen = block.requestedFrozen;

    // Freezing during a capture aborts the take.
    if (effectiveFrozen && captureState.load() == (int) CaptureState::capturing)
        finishCapture (false);

    // Writing also holds when the host gives a valid position but is stopped.
    block.writeHold = effectiveFrozen || (hostPositionValid.load() && ! block.playing);
    freezeChangePending.store (block.playing && block.requestedFrozen != effectiveFrozen);
}

void VanqMarrowfenProcessor::switchActiveField (double songSample)
{
    // Without a blend running, the outgoing engine is silenced; while blending it keeps sounding
    // under its gain.
    if (! blendRunning)
        fieldEngines[(size_t) activeField.load()].resetVoices();

    activeField.store (block.targetField);
    auto& engine = fieldEngines[(size_t) block.targetField];
    engine.applyPendingBuffer();

    // A loaded recording taken here stopped the heads it replaced. The switch starts them again;
    // while blending, where it starts nothing, the step under the song does.
    if (playingFieldReplaced() && blendRunning)
        lastStep = -1;

    if (! blendRunning)
        engine.resetVoices();

    // The new field's freeze applies at once, with no quantized wait.
    effectiveFrozen = isFieldFrozen (block.targetField);
    block.requestedFrozen = effectiveFrozen;
    frozenInitialised = true;

    // An unfrozen field resumes in step with the song if it has a grid, and otherwise starts
    // writing again.
    if (! effectiveFrozen)
    {
        if (engine.hasValidGrid())
            engine.alignToSongPosition (songSample);
        else
            engine.restartWrite();
    }

    markHeadTimesStale();

    // A hard switch resets the step and declicks; a blended one relies on the gain ramp.
    if (! blendRunning)
    {
        lastStep = -1;
        startDeclick();
    }

    // The gain targets change with the active field.
    updateBlendGains();
    fieldSwitchPending.store (false);
}

void VanqMarrowfenProcessor::updateBlendGains()
{
    const bool enabled = isOn (param (raw::abBlendEnabled));
    const double crossfade = juce::jlimit (0.0, 1.0, (double) param (raw::abBlend));
    const int active = activeField.load();

    // With the blend off, the active field gets gain 1 and the other 0.
    float targets[2] { active == 0 ? 1.0f : 0.0f, active == 0 ? 0.0f : 1.0f };
    if (enabled)
    {
        // Equal power, with exact zeros at the ends.
        targets[0] = crossfade >= 1.0 ? 0.0f : (float) std::cos (crossfade * juce::MathConstants<double>::halfPi);
        // With crossfade 0.5 both gains are cos(pi/4) = sin(pi/4) ≈ 0.707, whose squares sum to 1.
        targets[1] = crossfade <= 0.0 ? 0.0f : (float) std::sin (crossfade * juce::MathConstants<double>::halfPi);
    }

    // When the blend turns on, the inactive engine first takes over the active one's state.
    if (enabled && ! blendWasActive)
        fieldEngines[(size_t) (1 - active)].syncFrom (fieldEngines[(size_t) active]);

    const float gains[2] { fieldGains[0].load (std::memory_order_relaxed), fieldGains[1].load (std::memory_order_relaxed) };
    // After the blend is turned off, blendRunning stays true until both gains reach their targets
    // within 1e-6, so renderBlended finishes the ramp instead of jumping.
    blendRunning = enabled
                   || (blendWasActive && (std::abs (gains[0] - targets[0]) > 1.0e-6f
                                          || std::abs (gains[1] - targets[1]) > 1.0e-6f));

    // Without a running blend, the gains snap to their targets.
    if (! blendRunning)
    {
        fieldGains[0].store (targets[0], std::memory_order_relaxed);
        fieldGains[1].store (targets[1], std::memory_order_relaxed);
    }

    blendTargets[0] = targets[0];
    blendTargets[1] = targets[1];
    blendWasActive = enabled || blendRunning;

    // While blending, engine B is not primary and takes its modulation from A. Both engines
    // publish sources, and neither runs the master effect, because renderBlended feeds it the
    // mixed frame.
    fieldEngines[0].isPrimary = true;
    fieldEngines[1].isPrimary = ! blendRunning;
    fieldEngines[1].modulationSource = blendRunning ? &fieldEngines[0] : nullptr;
    for (auto& engine : fieldEngines)
    {
        engine.publishSources = blendRunning;
        engine.masterFx = blendRunning ? nullptr : &masterFx;
    }
}

void VanqMarrowfenProcessor::renderBlended (juce::AudioBuffer<float>& buffer, int start, int count)
{
    // Without two scratch channels there is no place for engine B's single sample.
    if (scratchBuffer.getNumChannels() < 2 || buffer.getNumChannels() < 1 || count <= 0)
        return; // not prepared, or nothing to render
    const int channels = buffer.getNumChannels();
    const int active = activeField.load();
    // Each gain moves at most this much per sample, so a full 0 to 1 ramp takes 5 ms. At 48000 Hz,
    // step ≈ 0.004167 and the ramp lasts 240 samples.
    const float step = (float) (1.0 / (sampleRate * 0.005));
    float gains[2] { fieldGains[0].load (std::memory_order_relaxed), fieldGains[1].load (std::memory_order_relaxed) };

    // Nothing in the run reads an output sample once it is written, so the master effect takes the
    // mixed samples in pieces after the engines have made them.
    constexpr int pieceLength = 64;
    SourceFrame pieceSources[pieceLength];
    std::array<float, 2> pieceDry[pieceLength];
    std::array<float, 2> pieceOut[pieceLength];
    int pieceStart = start;
    int pieceFill = 0;

    const auto flushPiece = [&]
    {
        masterFx.processRun (pieceSources, pieceDry, pieceOut, pieceFill);
        for (int k = 0; k < pieceFill; ++k)
            for (int c = 0; c < channels && c < 2; ++c)
                buffer.setSample (c, pieceStart + k, pieceOut[k][(size_t) c]);
        pieceStart += pieceFill;
        pieceFill = 0;
    };

    // Sample by sample, field A's engine first: field B's takes over what A's made from the same inputs.
    auto& engineA = fieldEngines[0];
    auto& engineB = fieldEngines[1];
    // Engine A renders in place in the output buffer. Each engine holds its writing when it is not
    // the active field or when the block holds writes.
    const bool runsA = engineA.beginRun (buffer, block.heads, block.recordGain, block.feedback, block.mix,
                                         active != 0 || block.writeHold, true);
    // Engine B works on scratch sample 0, refilled with the input at every step.
    const bool runsB = engineB.beginRun (scratchBuffer, block.heads, block.recordGain, block.feedback, block.mix,
                                         active != 1 || block.writeHold, true);

    for (int i = start; i < start + count; ++i)
    {
        const bool last = i == start + count - 1;

        scratchBuffer.setSample (0, 0, buffer.getSample (0, i));
        // A mono input feeds its one channel to both scratch channels.
        scratchBuffer.setSample (1, 0, buffer.getSample (std::min (1, channels - 1), i));

        if (runsA)
            engineA.renderRunSample (i, i - start, last);
        if (runsB)
            engineB.renderRunSample (0, i - start, last);

        for (int k = 0; k < 2; ++k)
            gains[k] += juce::jlimit (-step, step, blendTargets[k] - gains[k]);

        const auto& a = fieldEngines[0].lastSources;
        const auto& b = fieldEngines[1].lastSources;
        SourceFrame& mixed = pieceSources[pieceFill];
        // The frame starts as a copy of the active field's, so its input and other members come
        // from that field; only heads and loop are mixed by gain.
        mixed = fieldEngines[(size_t) active].lastSources;
        for (int c = 0; c < 2; ++c)
        {
            mixed.heads[c] = a.heads[c] * gains[0] + b.heads[c] * gains[1];
            mixed.loop[c] = a.loop[c] * gains[0] + b.loop[c] * gains[1];
        }

        // With a mono output, channel 0 is copied so the effect sees matching channels.
        if (channels == 1)
        {
            mixed.input[1] = mixed.input[0];
            mixed.heads[1] = mixed.heads[0];
            mixed.loop[1] = mixed.loop[0];
        }

        auto& dry = pieceDry[pieceFill];
        for (int c = 0; c < 2; ++c)
            dry[(size_t) c] = mixed.input[c] + mixed.heads[c] + mixed.loop[c];

        // A full piece of 64 goes to the effect at once; the last partial piece is flushed after
        // the loop.
        if (++pieceFill == pieceLength)
            flushPiece();
    }

    if (pieceFill > 0)
        flushPiece();

    if (runsA)
        engineA.endRun (count, true);
    if (runsB)
        engineB.endRun (count, true);

    for (int c = 2; c < channels; ++c)
        buffer.clear (c, start, count);

    // The ramped gains carry over to the next block.
    fieldGains[0].store (gains[0], std::memory_order_relaxed);
    fieldGains[1].store (gains[1], std::memory_order_relaxed);
}

void VanqMarrowfenProcessor::countDownCapture (int count)
{
    // The countdown pauses while writes are held.
    if (captureState.load() != (int) CaptureState::capturing || block.writeHold)
        return;

    // captureRemaining is in the same units as captureBars * quartersPerBar. For example, 512
    // samples at samplesPerBeat 24000 subtract about 0.0213.
    captureRemaining -= count / block.samplesPerBeat;
    captureSamplesTaken += count;
    // Progress is the share of the total used, clamped to 0..1.
    captureProgress.store ((float) juce::jlimit (0.0, 1.0, 1.0 - captureRemaining / captureTotal));
}

bool VanqMarrowfenProcessor::captureTakeIntact() const
{
    // Clearing the field or loading a recording into it changes the generation recorded at capture
    // start.
    return fieldEngines[(size_t) captureTarget.load()].contentGeneration.load (std::memory_order_relaxed)
           == captureContentGeneration;
}

bool VanqMarrowfenProcessor::isCaptureEndDue (int sample)
{
    // These samples of the current run are not yet counted in captureRemaining or
    // captureSamplesTaken.
    const int recorded = sample - block.runStart;

    // The field holds one lap. Bars whose exact length lies a fraction above a whole sample count
    // up to the next sample while the field length rounds to the nearest one, and a tempo that
    // drifts within the abort tolerance stretches the count further (and may shorten the field
    // under the write head): either way the capture would write past the field's end onto its own
    // first samples. It ends when the field is full instead.
    const int length = fieldEngines[(size_t) activeField.load()].fieldLength;

    // The 1e-8 margin lets an end that lands exactly on this sample count despite rounding.
    return recorded / block.samplesPerBeat + 1.0e-8 >= captureRemaining || captureSamplesTaken + recorded >= length;
}

void VanqMarrowfenProcessor::handleFieldSwitchEvent (double songSample)
{
    switchActiveField (songSample);
    // The new field's freeze sets whether it may write.
    block.writeHold = effectiveFrozen;
    fieldEngines[(size_t) activeField.load()].setLength (block.fieldLength, block.writeHold);
    makeHeadParams (block.heads);
    updateLoop (songSample, ! blendRunning);
    freezeChangePending.store (false);
}

void VanqMarrowfenProcessor::handleCaptureEnd (double songSample)
{
    // A take that the field lost on the way (cleared, or replaced by a loaded recording) is not done.
    finishCapture (captureTakeIntact());
    // The finished field stays frozen; finishCapture also marked it full, so isFieldFrozen keeps
    // reporting it frozen.
    block.writeHold = block.requestedFrozen = effectiveFrozen = true;
    updateLoop (songSample, false);
    freezeChangePending.store (false);
}

void VanqMarrowfenProcessor::handleCaptureStart (double songSample)
{
    const int field = activeField.load();
    // Clearing the full mark and queuing 0 lets the field record.
    fieldFull[field].store (false);
    pendingFreezeWrite[field].store (0);
    // A freeze already on at the start is ignored until it goes off; one that was off makes any
    // later switch-on end the take.
    freezeReleasedDuringCapture.store (param (raw::freezeOfField[field]) < 0.5f);

    captureBpm = block.bpm;
    captureQuartersPerBar = block.quartersPerBar;
    // Total and remaining both start at bars times quarters per bar; captureProgress is computed
    // from them.
    captureRemaining = captureTotal = captureBars * block.quartersPerBar;
    captureState.store ((int) CaptureState::capturing);

    block.writeHold = block.requestedFrozen = effectiveFrozen = false;

    fieldEngines[(size_t) field].startCapture();
    captureSamplesTaken = 0;
    // captureTakeIntact later compares against this generation.
    captureContentGeneration = fieldEngines[(size_t) field].contentGeneration.load (std::memory_order_relaxed);
    startDeclick();
    makeHeadParams (block.heads);
    updateLoop (songSample, true);
    // The step restarts from scratch for the new take.
    lastStep = -1;
    freezeChangePending.store (false);
}

void VanqMarrowfenProcessor::handleFreezeChange (double songSample)
{
    // A quantized freeze change applies here, at its due sample.
    effectiveFrozen = block.writeHold = block.requestedFrozen;

    // Freezing mid-capture aborts the take.
    if (effectiveFrozen && captureState.load() == (int) CaptureState::capturing)
        finishCapture (false);

    auto& engine = fieldEngines[(size_t) activeField.load()];
    engine.setLength (block.fieldLength, block.writeHold);

    // Unfreezing resumes in step with the song position.
    if (! effectiveFrozen)
        engine.alignToSongPosition (songSample);

    updateLoop (songSample, false);
    freezeChangePending.store (false);
}
