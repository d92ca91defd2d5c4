#include "engine/FieldEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>

void FieldEngine::setMixGains (float input, float heads, float loop)
{
    const float gains[3] { input, heads, loop };

    for (int bus = 0; bus < 3; ++bus)
        busGainTarget[bus] = std::isnan (gains[bus]) ? 0.0f : std::clamp (gains[bus], 0.0f, 2.0f);
}

bool FieldEngine::headSounds (int head) const noexcept
{
    return voices[(size_t) head].active || stutterBank.isEngaged (head);
}

float FieldEngine::positionModulation (int head) const noexcept
{
    float sum = 0.0f;

    for (const auto* bank : { lfo1, lfo2 })
        if (bank != nullptr)
            sum += bank->states[(size_t) head].modulation[0];

    return std::clamp (sum, -1.0f, 1.0f);
}

bool FieldEngine::headIsIdle (int head, const HeadParams& p) const noexcept
{
    const auto& voice = voices[(size_t) head];
    return ! voice.active && voice.residue[0] == 0.0f && voice.residue[1] == 0.0f && stutterBank.isIdle (head)
           && headFxBank.isBypassed (head, p.filterType) && (! isPrimary || clock->gate[(size_t) head] == 1.0f);
}

void FieldEngine::settleIdleHead (int head, const HeadParams& p) noexcept
{
    // What one sample of the head's voice, declick, stutter and texture steps leaves behind when
    // the head is idle; a second sample leaves the same.
    auto& voice = voices[(size_t) head];
    voice.residue[0] = voice.residue[1] = 0.0f;
    voice.lastOutput[0] = voice.lastOutput[1] = 0.0f;
    stutterBank.passIdle (head, p.rhythmMode);
    headFxBank.passBypassed (head);

    if (isPrimary)
    {
        if (lfo1 != nullptr && lfo1->isQuiet (head, p.lfo1))
            lfo1->states[(size_t) head].active = false;
        if (lfo2 != nullptr && lfo2->isQuiet (head, p.lfo2))
            lfo2->states[(size_t) head].active = false;
    }
}

//==============================================================================
void FieldEngine::process (juce::AudioBuffer<float>& buffer, const std::array<HeadParams, numHeads>& heads,
                           float recordGain, float feedback, float mix, bool hold, int startSample, int numSamples,
                           bool firstSegment, bool lastSegment)
{
    const int bufferLength = buffer.getNumSamples();

    if (numSamples < 0)
        numSamples = bufferLength - startSample;

    startSample = std::clamp (startSample, 0, bufferLength);
    numSamples = std::clamp (numSamples, 0, bufferLength - startSample);

    if (! beginRun (buffer, heads, recordGain, feedback, mix, hold, firstSegment))
        return;

    const int endSample = startSample + numSamples;

    for (int i = startSample; i < endSample; ++i)
        renderRunSample (i, i - startSample, lastSegment && i == endSample - 1);

    endRun (numSamples, lastSegment);

    for (int c = 2; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, startSample, numSamples);
}

bool FieldEngine::beginRun (juce::AudioBuffer<float>& buffer, const std::array<HeadParams, numHeads>& heads,
                            float recordGain, float feedback, float mix, bool hold, bool firstSegment)
{
    if (firstSegment)
    {
        applyPendingBuffer();
        takeLfoResetRequests();

        for (int h = 0; h < numHeads; ++h)
        {
            const auto& p = heads[(size_t) h];
            const float semitones = p.pitchSnap != 0 ? std::round (p.pitch) : p.pitch;
            const double x = (double) p.fine * 0.01 + (double) semitones;
            headPitchRatio[(size_t) h] = x == 0.0 ? 1.0 : std::pow (2.0, x / 12.0);
        }
    }

    // Before prepare there is no field to record into or read from.
    if (fieldLength < 8 || fieldLength > getCapacity())
        return false;

    if (writePosition < 0 || writePosition >= fieldLength)
        writePosition = roundToIndex ((double) writePosition, fieldLength);

    auto& r = run;
    r.heads = &heads;
    r.recordGain = recordGain;
    r.feedback = feedback;
    r.mix = mix;
    r.hold = hold;
    r.numChannels = std::min (buffer.getNumChannels(), 2);
    r.needSources = masterFx != nullptr || publishSources;

    for (int c = 0; c < 2; ++c)
    {
        r.io[c] = c < r.numChannels ? buffer.getWritePointer (c) : nullptr;
        r.field[c] = c < r.numChannels && ! hold ? fieldBuffers[(size_t) currentBuffer].getWritePointer (c) : nullptr;
    }

    r.busStep = 1.0f / (0.005f * (float) sampleRate);
    r.gateStep = (float) (1.0 / (sampleRate * 0.003));
    r.releaseSamples = 0.005 * sampleRate;

    // The clocks' steps depend only on what the processor set for the run.
    const auto& clk = *clock;
    r.clockStep = 1.0 / (clk.secondsPerBeat * clk.sampleRate);
    r.clockRuns = std::isfinite (r.clockStep);
    r.songStep = r.clockStep * clk.songRate;
    r.songRuns = r.clockRuns && std::isfinite (r.songStep);
    LfoBank* banks[2] { lfo1, lfo2 };
    for (int b = 0; b < 2; ++b)
    {
        r.bankStep[b] = 0.0;
        r.bankRuns[b] = false;

        if (banks[b] != nullptr && banks[b]->playing)
        {
            r.bankStep[b] = banks[b]->songRate / (banks[b]->secondsPerBeat * banks[b]->sampleRate);
            r.bankRuns[b] = std::isfinite (r.bankStep[b]);
        }
    }

    // A head that is silent now stays silent to the end of the run (nothing triggers it within a
    // run): its states are settled once here and its samples only keep its rhythm clock.
    r.quietHeads = 0;
    for (int h = 0; h < numHeads; ++h)
    {
        const auto& p = heads[(size_t) h];
        refreshModulationBase (h, p);
        prepareVoiceForRun (h, p);
        r.rhythmStep[(size_t) h] = clk.rhythmStep (p.rhythmPhase, r.clockRuns ? r.clockStep : 0.0,
                                                   r.songRuns ? r.songStep : 0.0);

        // The settings and the banks' transport hold for the run: the LFOs take them in once.
        if (isPrimary)
        {
            if (lfo1 != nullptr)
                lfo1->prepareRun (h, p.lfo1);
            if (lfo2 != nullptr)
                lfo2->prepareRun (h, p.lfo2);
        }

        const bool lfosQuiet = ! isPrimary || ((lfo1 == nullptr || lfo1->isQuiet (h, p.lfo1))
                                               && (lfo2 == nullptr || lfo2->isQuiet (h, p.lfo2)));
        if (lfosQuiet && headIsIdle (h, p))
        {
            r.quietHeads |= 1U << h;
            settleIdleHead (h, p);
        }
    }

    // Only a run that reads the field needs to know which of its cells hold a recording.
    prepareRunReader (r.quietHeads != (1U << numHeads) - 1U || loopActive);
    return true;
}

void FieldEngine::renderRunSample (int i, int sampleInRun, bool lastSampleOfRun)
{
    const auto& r = run;
    const auto& heads = *r.heads;
    const int numChannels = r.numChannels;
    auto& clk = *clock;

    ++sampleCount;

    for (int bus = 0; bus < 3; ++bus)
        busGain[bus] += std::clamp (busGainTarget[bus] - busGain[bus], -r.busStep, r.busStep);

    if (! r.hold)
        beginRecordedSample (sampleInRun);

    // A loop that is off and has faded out adds nothing and has nothing to move.
    float loopSum[2] {};
    if (loopActive || loopGain != 0.0f)
        renderFieldLoop (loopSum, numChannels);

    float headsSum[2] {};

    for (int h = 0; h < numHeads; ++h)
    {
        const auto& p = heads[(size_t) h];
        auto& voice = voices[(size_t) h];

        if ((r.quietHeads & (1U << h)) != 0)
        {
            if (isPrimary)
                clk.rhythmPhase[(size_t) h] = clk.rhythmClock (h, p.rhythmPhase);
            continue;
        }

        // LFO 1 before LFO 2; the banks are shared, so a secondary engine only reads what the
        // primary one advanced. An LFO with nothing to do only notes that it is off.
        if (isPrimary)
        {
            if (lfo1 != nullptr)
                lfo1->updatePrepared (h);
            if (lfo2 != nullptr)
                lfo2->updatePrepared (h);
        }

        // A head with nothing sounding, fading or smoothing would add exact zeros: only the
        // states its steps would set are set, and the rhythm clock is kept for the secondary engine.
        if (headIsIdle (h, p))
        {
            settleIdleHead (h, p);

            if (isPrimary)
                clk.rhythmPhase[(size_t) h] = clk.rhythmClock (h, p.rhythmPhase);
            continue;
        }

        // The live destinations act from here on; the latched ones come from the voice's trigger.
        const auto& m = modulationFor (h, p);
        const auto out = renderVoice (h, p, m, numChannels, lastSampleOfRun);

        // The declick residue carries the sound a retrigger cut off and fades it over ~3 ms.
        std::array<float, 2> voiceOut {};
        for (int c = 0; c < 2; ++c)
        {
            voiceOut[(size_t) c] = out[(size_t) c] + voice.residue[c];
            voice.residue[c] *= declickCoefficient;
            if (std::abs (voice.residue[c]) < 1e-8f)
                voice.residue[c] = 0.0f;
            voice.lastOutput[c] = voiceOut[(size_t) c];
        }

        double clockValue;
        if (isPrimary)
        {
            clockValue = clk.rhythmClock (h, p.rhythmPhase);
            clk.rhythmPhase[(size_t) h] = clockValue;
            auto& gate = clk.gate[(size_t) h];
            gate += std::clamp (1.0f - gate, -r.gateStep, r.gateStep);
        }
        else
        {
            clockValue = clk.rhythmPhase[(size_t) h];
        }

        const float g = clk.gate[(size_t) h];

        StutterParams stutter;
        stutter.rhythmMode = p.rhythmMode;
        stutter.division = m.stutterDivision;
        stutter.phaseSource = p.rhythmPhase;
        stutter.repeats = m.stutterRepeats;
        stutter.decay = m.stutterDecay;

        const bool live = headSounds (h);
        const float releaseFade = voice.releasing
                                    ? (float) std::clamp ((double) voice.releaseCount / r.releaseSamples, 0.0, 1.0)
                                    : 1.0f;
        const auto stuttered = stutterBank.process (h, voiceOut, stutter, clockValue, r.rhythmStep[(size_t) h],
                                                    clk.secondsPerBeat, live, m.level, releaseFade);

        HeadFxParams texture;
        texture.filterType = p.filterType;
        texture.filterCutoff = p.filterCutoff;
        texture.filterResonance = m.resonance;
        texture.satDrive = m.satDrive;
        texture.satTone = m.satTone;
        texture.crushBits = m.crushBits;
        texture.crushDownsample = m.crushDownsample;

        const auto textured = headFxBank.process (h, stuttered, texture, m.cutoff);

        for (int c = 0; c < 2; ++c)
            headsSum[c] += g * textured[(size_t) c];
    }

    if (isPrimary)
    {
        LfoBank* banks[2] { lfo1, lfo2 };
        for (int b = 0; b < 2; ++b)
            if (r.bankRuns[b])
                banks[b]->songQuarters += r.bankStep[b];

        // A clock without a tempo would run to infinity; it stands still instead.
        if (r.clockRuns)
        {
            const double dq = r.clockStep;
            clk.freeClock += dq;
            for (auto& headClock : clk.headClock)
                headClock += dq;
            if (clk.playing && r.songRuns)
                clk.songQuarters += r.songStep;
        }
    }

    std::array<float, 2> out {};
    SourceFrame sources;

    for (int c = 0; c < numChannels; ++c)
    {
        const float in = r.io[c][i];
        const float headsPart = headsSum[c] * busGain[1];
        const float loopPart = loopSum[c];
        const float x = loopPart + headsPart;
        // Soft saturation, within +-0.87; a zero (of either sign) passes as it is.
        const float y = x == 0.0f ? x : 0.87f * std::tanh (1.15f * x);
        const float dry = in * busGain[0] * (1.0f - r.mix);
        out[(size_t) c] = y * r.mix + dry;

        if (r.needSources)
        {
            // The slope of the saturation at 0 (0.87 * 1.15) where y / x is undefined.
            const float ratio = std::abs (x) <= 1e-12f ? 1.0005f : y / x;
            sources.input[c] = dry;
            sources.heads[c] = headsPart * r.mix * ratio;
            sources.loop[c] = loopPart * r.mix * ratio;
        }

        // The input enters before its bus gain and the mix; the feedback takes the saturated
        // heads and loop before the mix.
        if (! r.hold)
        {
            const float recorded = std::tanh (y * r.feedback + in * r.recordGain);
            r.field[c][writePosition] = recorded;
            cellPeak = std::max (cellPeak, std::abs (recorded));
        }
    }

    if (numChannels == 1)
    {
        out[1] = out[0];
        sources.input[1] = sources.input[0];
        sources.heads[1] = sources.heads[0];
        sources.loop[1] = sources.loop[0];
    }

    if (publishSources)
        lastSources = sources;

    if (masterFx != nullptr)
        out = masterFx->processSample (sources, out);

    for (int c = 0; c < numChannels; ++c)
        r.io[c][i] = out[(size_t) c];

    if (! r.hold)
        endRecordedSample();
}

void FieldEngine::endRun (int numSamples, bool lastSegment)
{
    if (lastSegment)
    {
        const int playhead = std::min ((int) wrapPosition (loopSpanStart + loopPosition, fieldLength), fieldLength - 1);
        sharedLoopPlayhead.store (playhead, std::memory_order_relaxed);
        sharedWritePosition.store (writePosition, std::memory_order_relaxed);

        for (int h = 0; h < numHeads; ++h)
        {
            const auto& voice = voices[(size_t) h];
            const float shift = (float) fieldLength * positionModulation (h);
            headWindowStart[(size_t) h].store (wrapPosition (voice.slip + voice.start + shift * 0.5, fieldLength),
                                               std::memory_order_relaxed);
            headWindowLength[(size_t) h].store (voice.playMode == 3 ? voice.holdLength : voice.size,
                                                std::memory_order_relaxed);
            headPlayPosition[(size_t) h].store (voice.readPosition, std::memory_order_relaxed);
            headActive[(size_t) h].store (headSounds (h), std::memory_order_relaxed);
        }
    }

    if (! run.hold)
    {
        contentAtLength = contentAtLength || numSamples > 0;

        if (gridValid.load (std::memory_order_relaxed))
            songPosition.store (songPosition.load (std::memory_order_relaxed) + numSamples, std::memory_order_relaxed);
    }
}

//==============================================================================
void FieldEngine::syncFrom (const FieldEngine& other)
{
    voices = other.voices;
    scanOffset = other.scanOffset;
    scanAnchor = other.scanAnchor;
    scanActive = other.scanActive;
    loopPlaced = false; // this field's loop has not run along: the song places it in this field

    stutterBank.reset();
    headFxBank.reset();

    for (int h = 0; h < numHeads; ++h)
    {
        auto& voice = voices[(size_t) h];

        for (int c = 0; c < 2; ++c)
            voice.residue[c] = voice.lastOutput[c] = 0.0f;

        // A head that only repeats a stutter slice must play its window once here, so that this
        // engine's stutter can capture a slice from this engine's field.
        if (other.stutterBank.isEngaged (h) && ! voice.active)
        {
            const double passes = std::ceil (voice.size / voice.rate);
            voice.active = true;
            voice.elapsed = 0.0;
            voice.offset = 0.0;
            voice.remaining = std::isfinite (passes) ? (int) std::clamp (passes, 8.0, (double) INT_MAX) : 8;
        }

        if (voice.active)
        {
            auto& state = stutterBank.states[(size_t) h];
            state.triggered = true;
            state.released = false;
        }
    }
}
