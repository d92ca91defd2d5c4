#include "engine/FieldEngine.h"
#include "engine/PitchShifter.h"
#include "engine/SameBits.h"

#include "params/DivisionTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

// Head voices: triggering, the per-sample step of the four play modes, and the releases.

namespace
{
constexpr int repeatMode = 0;
constexpr int pingPongMode = 1;
constexpr int scanMode = 2;
constexpr int holdMode = 3;

constexpr int scanStepEntry = 12; // divisionTable index of the shortest scan step (1/32 quarter note)

// std::clamp passes a NaN through; every value clamped here ends up in a length or a count, so a
// value that is not a number takes the fallback instead.
template <typename T>
T clampOr (T value, T low, T high, T fallback) noexcept
{
    return std::isnan (value) ? fallback : std::clamp (value, low, high);
}

// A non-negative sample count as an int: ceil or round of lengths can exceed the int range at
// very high sample rates and low rates, and a count that is not a number plays nothing.
int toCount (double value) noexcept
{
    if (! (value > 0.0))
        return 0;
    return value >= (double) INT_MAX ? INT_MAX : (int) value;
}

int roundEven (double value) noexcept
{
    return (int) std::nearbyint (value);
}

// A pitch that is not a number, or so low that its ratio comes out as 0, plays unpitched.
double usableRatio (double ratio) noexcept
{
    return std::isfinite (ratio) && ratio > 0.0 ? ratio : 1.0;
}

// The Hold loop spans 1/32 of the window at amount 0 and the whole window at amount 1.
double holdLengthFor (double amount, double size) noexcept
{
    return std::clamp (std::exp2 (5.0 * (amount - 1.0)) * size, 8.0, std::max (8.0, size));
}
} // namespace

//==============================================================================
void FieldEngine::triggerHead (int head, const HeadParams& p, float gain, float keyRatio, int keyMode)
{
    if (head < 0 || head >= numHeads)
        return;

    const auto h = (size_t) head;
    const int releaseSamples = std::max (8, roundEven (0.005 * sampleRate));
    const auto length = (double) fieldLength;

    // A choke silences the other heads of the group with a short fade, whatever they play.
    if (p.chokeGroup > 0)
    {
        for (int j = 0; j < numHeads; ++j)
        {
            auto& other = voices[(size_t) j];

            if (j != head && (other.active || stutterBank.isEngaged (j)) && other.chokeGroup == p.chokeGroup)
            {
                stutterBank.release (j);
                other.releasing = true;
                other.releaseCount = releaseSamples;
            }
        }
    }

    // Only the primary engine restarts head-triggered LFOs and the head's clock; a secondary engine
    // reads the same banks.
    const auto latched = LfoBank::latchAtTrigger (lfo1, lfo2, head, p, isPrimary);
    if (isPrimary)
        clock->headClock[h] = 0.0;

    stutterBank.states[h].triggered = true;
    stutterBank.states[h].released = false;

    auto& v = voices[h];
    const float previous[2] { v.lastOutput[0], v.lastOutput[1] };
    v = HeadVoice {};
    // What the voice was playing fades out through the declick instead of being cut.
    v.residue[0] = previous[0];
    v.residue[1] = previous[1];
    v.reverse = p.reverse;
    v.playMode = p.playMode;
    v.chokeGroup = p.chokeGroup;

    v.lfoStutterDivision = latched.stutterDivision;
    v.lfoStutterRepeats = latched.stutterRepeats;
    v.lfoStutterDecay = latched.stutterDecay;

    double start = p.positionIsAbsolute
                     ? (double) p.positionSeconds * sampleRate
                     : (double) writePosition - clampOr ((double) p.positionSeconds, 0.005, 5.995, 0.005) * sampleRate;
    start = wrapPosition (start, fieldLength);

    const float ratio = clampOr (keyRatio, 0.25f, 4.0f, 1.0f);
    v.keyPitch = keyMode == 2 ? ratio : 1.0f;
    v.keyRate = keyMode == 2 ? 1.0f : ratio;

    v.rate = clampOr ((double) p.rate * (double) v.keyRate, 1.0 / 16.0, 16.0, 1.0);
    v.gain = clampOr (gain, 0.0f, 1.5f, 0.0f);

    // The Size / Lock LFO, latched at the trigger, may move the window length.
    v.size = clampOr (latched.sizeSeconds (p) * sampleRate, 8.0, length, 8.0);
    v.sizeSetting = v.size;
    v.holdLock = p.sizeLock;

    v.lfoModeAmount = latched.playbackAmount;
    const float amount = clampOr (latched.playbackAmount + p.modeAmount, 0.0f, 1.0f, 0.0f);
    v.modeAmount = amount;

    static constexpr int repeatCounts[4] { 1, 2, 4, 8 };
    v.repeats = repeatCounts[std::clamp (roundEven (3.0 * amount), 0, 3)];
    v.segmentLength = std::max (8, roundEven (v.size));
    v.holdLength = holdLengthFor (amount, v.size);

    if (p.playMode == scanMode)
    {
        const int entry = scanStepEntry + std::clamp (roundEven (5.0 * amount), 0, 5);
        const double step = sampleRate * p.quarterNoteSeconds * marrowfen::params::divisionTable[(size_t) entry];

        // Moving the head starts the scan again from its new position.
        if (! scanActive[h] || std::abs (scanAnchor[h] - start) > 0.5)
        {
            scanOffset[h] = 0.0;
            scanAnchor[h] = start;
            scanActive[h] = true;
        }

        start = wrapPosition (start + scanOffset[h], fieldLength);
        scanOffset[h] = wrapPosition (scanOffset[h] + (p.reverse ? -step : step), fieldLength);
    }
    else
    {
        scanActive[h] = false;
    }

    v.start = start;

    if (p.playMode == pingPongMode)
        v.remaining = std::max (8, toCount (std::ceil (v.repeats * 2.0 * v.size / v.rate)));
    else if (p.playMode == repeatMode && v.repeats > 1)
        v.remaining = std::max (8, toCount ((double) v.segmentLength * v.repeats)); // output samples, whatever the rate
    else if (p.playMode == holdMode)
        v.remaining = INT_MAX;
    else
        v.remaining = std::max (8, toCount (std::ceil (v.size / v.rate)));

    // A pitched trigger starts fully shifted rather than gliding in.
    const float semitones = p.pitchSnap != 0 ? std::round (p.pitch) : p.pitch;
    const double ratioFromPitch = std::exp2 (((double) p.fine * 0.01 + (double) semitones) / 12.0);
    v.pitchRatio = usableRatio (ratioFromPitch) * (double) v.keyPitch;
    v.shiftMix = std::abs (v.pitchRatio - 1.0) > 1e-8 ? 1.0f : 0.0f;

    v.readPosition = v.start;
    v.active = true;

    headWindowStart[h].exchange (v.start, std::memory_order_relaxed);
    headWindowLength[h].exchange (v.playMode == holdMode ? v.holdLength : v.size, std::memory_order_relaxed);
}

//==============================================================================
void FieldEngine::prepareVoiceForRun (int head, const HeadParams& p) noexcept
{
    const auto& v = voices[(size_t) head];
    auto& constants = run.voiceConstants[(size_t) head];

    // An LFO on the size keeps the size of the trigger; otherwise a Hold loop follows the controls.
    constants.sizeFromLfo = (p.lfo1.destination == 5 && std::abs (p.lfo1.depth) > 1e-6f)
                            || (p.lfo2.destination == 5 && std::abs (p.lfo2.depth) > 1e-6f);
    constants.size = clampOr ((double) p.sizeSeconds * sampleRate, 8.0, (double) fieldLength, 8.0);
    // Tempo automation moves a note-locked size a little every block, and rebuilding the loop each
    // time would restart its fade-in every few blocks: while the lock stays, the loop keeps the
    // length it was built at until the size has moved more than 1 % from it.
    constants.sizeFromTempo = v.holdLock > 0 && v.holdLock == p.sizeLock
                              && std::abs (constants.size - v.size) <= 0.01 * v.size;
    constants.amount = clampOr (v.lfoModeAmount + p.modeAmount, 0.0f, 1.0f, 0.0f);
    constants.pitchFromKey = (double) v.keyPitch * usableRatio (headPitchRatio[(size_t) head]);
}

//==============================================================================
std::array<float, 2> FieldEngine::renderVoice (int head, const HeadParams& p, const HeadModulation& m, int numChannels,
                                               bool lastSampleOfRun)
{
    auto& v = voices[(size_t) head];

    if (! v.active)
        return {};

    const double releaseSeconds = 0.005 * sampleRate;
    const auto length = (double) fieldLength;

    // Switching a sounding Hold head to another mode lets it go; it does not start again by itself.
    if (v.playMode == holdMode && p.playMode != holdMode && ! v.releasing)
    {
        stutterBank.release (head);
        v.releasing = true;
        v.releaseCount = std::max (8, roundEven (releaseSeconds));
    }

    if (v.playMode == holdMode)
    {
        const auto& constants = run.voiceConstants[(size_t) head];
        // Against the control's size the loop was taken from: a held field's stretch moves the
        // loop's own size with the content it holds, and that is no move of the control.
        const bool sizeMoved = ! constants.sizeFromLfo && ! constants.sizeFromTempo
                               && std::abs (v.sizeSetting - constants.size) > 0.5;
        const float amount = constants.amount;

        if (std::abs (amount - v.modeAmount) > 1e-4f || sizeMoved)
        {
            if (! constants.sizeFromLfo)
            {
                v.size = constants.size;
                v.sizeSetting = constants.size;
                v.holdLock = p.sizeLock;
            }
            v.modeAmount = amount;
            v.holdLength = holdLengthFor (amount, v.size);
            v.offset = std::fmod (v.offset, v.holdLength);
            // The new loop fades in while the old sound fades out through the declick.
            v.residue[0] = v.lastOutput[0];
            v.residue[1] = v.lastOutput[1];
            v.elapsed = 0.0;
        }
    }

    const double targetRate = clampOr ((double) v.keyRate * (double) m.rate, 1.0 / 16.0, 16.0, 1.0);
    v.rate += (double) smoothingCoefficient * (targetRate - v.rate);

    const double dir = v.reverse ? -1.0 : 1.0;

    // A Hold loop uses the fade only for its fade-in, which is complete once the voice has played
    // for releaseSeconds (the longest fade): the two divisions are then left out.
    double duration = 0.0;
    double fade = 1.0;
    double fadeIn = 1.0;

    if (! (v.playMode == holdMode && v.elapsed >= releaseSeconds))
    {
        duration = v.size / v.rate;
        fade = std::max (1.0, std::min (duration / 2.0, releaseSeconds));
        fadeIn = std::clamp (v.elapsed / fade, 0.0, 1.0);
    }

    const bool repeating = v.playMode == repeatMode && v.repeats > 1;
    const double pingPongLength = v.repeats * 2.0 * v.size;
    const double crossfade = std::min (0.003 * sampleRate * v.rate, v.holdLength / 2.0);

    double q;
    double env;
    double crossfadeMix = 0.0;
    double partner = 0.0;

    if (repeating)
    {
        const auto k = (double) ((std::int64_t) v.elapsed % v.segmentLength);
        if (k == 0.0)
            v.offset = 0.0;
        q = v.offset;
        env = std::clamp (k / fade, 0.0, 1.0)
            * std::clamp ((std::min (duration, (double) v.segmentLength) - k) / fade, 0.0, 1.0);
    }
    else if (v.playMode == pingPongMode)
    {
        q = std::fmod (v.offset, 2.0 * v.size);
        if (q > v.size)
            q = 2.0 * v.size - q;
        env = fadeIn * std::clamp (((pingPongLength - v.offset) / v.rate) / fade, 0.0, 1.0);
    }
    else if (v.playMode == holdMode)
    {
        // Past the seam the loop continues at the crossfade length: the samples before it were
        // just heard in the crossfade.
        if (v.offset >= v.holdLength)
            v.offset = std::fmod (v.offset - v.holdLength, v.holdLength - crossfade) + crossfade;
        q = v.offset;
        if (q > v.holdLength - crossfade)
        {
            crossfadeMix = (q - (v.holdLength - crossfade)) / crossfade;
            partner = q - (v.holdLength - crossfade);
        }
        env = fadeIn;
    }
    else
    {
        q = v.offset;
        env = fadeIn * std::clamp (((v.size - v.offset) / v.rate) / fade, 0.0, 1.0);
    }

    if (v.releasing)
        env *= std::clamp ((double) v.releaseCount / releaseSeconds, 0.0, 1.0);

    const double base = v.slip + v.start + m.positionShift;
    v.readPosition = wrapPosition (base + q * dir, fieldLength);

    std::array<float, 2> out {};

    // The pitch glides and the shifter fades every sample, whether the field is read or not.
    const double pitchTarget = run.voiceConstants[(size_t) head].pitchFromKey * usableRatio (m.pitchFactor);
    const double shiftWindow = v.playMode == holdMode ? v.holdLength : v.size;
    const auto grain = publishSources ? followPitch (head, pitchTarget, shiftWindow)
                                      : PitchShifter::follow (v, pitchTarget, shiftWindow, sampleRate,
                                                              (double) smoothingCoefficient);

    if (v.playMode == pingPongMode || v.playMode == holdMode || q < v.size)
    {
        const auto gainNow = (float) ((double) m.level * (double) v.gain * env);
        // In the backward half of a Ping-pong cycle the taps run backwards with the voice.
        const double travel = v.playMode == pingPongMode && std::fmod (v.offset, 2.0 * v.size) > v.size ? -1.0 : 1.0;

        if (numChannels >= 2 && runReader.direct)
        {
            // A field with nothing written reads silence wherever the taps are.
            std::array<float, 2> s {};
            if (! runReader.noneWritten)
            {
                s = readPair (v.readPosition);
                if (crossfadeMix > 0.0)
                {
                    const auto seam = readPair (partner * dir + base);
                    for (size_t c = 0; c < 2; ++c)
                        s[c] = s[c] + (seam[c] - s[c]) * (float) crossfadeMix;
                }
                if (v.shiftMix > 0.0f)
                    s = PitchShifter::blendPair (s, v, grain, q, travel,
                                                 [this, dir, base] (double o) { return readPair (o * dir + base); });
            }
            for (size_t c = 0; c < 2; ++c)
                out[c] = s[c] * gainNow;
        }
        else for (int c = 0; c < std::min (numChannels, 2); ++c)
        {
            float s = readSample (c, v.readPosition);
            if (crossfadeMix > 0.0)
                s = s + (readSample (c, partner * dir + base) - s) * (float) crossfadeMix;
            if (v.shiftMix > 0.0f)
                s = PitchShifter::blend (s, v, grain, q, travel,
                                         [this, c, dir, base] (double o) { return readSample (c, o * dir + base); });
            out[(size_t) c] = s * gainNow;
        }
    }

    PitchShifter::advance (v, grain);
    v.offset += v.rate;
    if (m.slip != 0.0f)
    {
        v.slip -= 0.12 * (double) m.slip;
        if (v.slip >= length)
            v.slip -= length;
        else if (v.slip <= -length)
            v.slip += length;
    }
    v.elapsed += 1.0;

    bool ended = false;

    if (v.releasing)
    {
        v.releaseCount -= 1;
        if (v.releaseCount <= 0)
        {
            v.active = false;
            v.remaining = 0;
            ended = true;
        }
    }

    if (! ended && v.playMode != holdMode)
    {
        if (repeating)
        {
            v.remaining -= 1;
            ended = v.remaining <= 0;
        }
        else
        {
            const double limit = v.playMode == pingPongMode ? pingPongLength : v.size;
            v.remaining = toCount (std::ceil ((limit - v.offset) / v.rate));
            ended = v.remaining == 0;
        }

        if (ended)
            v.active = false;
    }

    // The published play position shows where the voice stands after this sample.
    if (ended || lastSampleOfRun)
    {
        double next = v.offset;

        if (repeating)
        {
            if ((std::int64_t) v.elapsed % v.segmentLength == 0)
                next = 0.0;
        }
        else if (v.playMode == pingPongMode)
        {
            next = std::fmod (v.offset, 2.0 * v.size);
            if (next > v.size)
                next = 2.0 * v.size - next;
        }
        else if (v.playMode == holdMode && next >= v.holdLength)
        {
            next = std::fmod (next - v.holdLength, v.holdLength - crossfade) + crossfade;
        }

        v.readPosition = wrapPosition (v.slip + v.start + m.positionShift + next * dir, fieldLength);
    }

    return out;
}

//==============================================================================
void FieldEngine::followStretch (int oldLength, int length) noexcept
{
    // The content that lay at field position x now lies at x * ratio. Every place a head keeps in
    // samples of the field moves with it, so the head reads on where it was, at the field's new
    // speed; its window, Hold loop and scan steps keep the content they spanned, so a Ping-pong
    // turns and a loop meets its seam at the same sound. Counts of output samples (elapsed,
    // remaining, segment lengths, fades) are times rather than places and stay as they are.
    const double ratio = (double) length / oldLength;

    for (int head = 0; head < numHeads; ++head)
    {
        const auto h = (size_t) head;
        auto& v = voices[h];

        v.start *= ratio;
        v.slip *= ratio;
        v.offset *= ratio;
        v.size *= ratio;
        v.holdLength *= ratio;
        v.stretch *= ratio;
        v.readPosition = wrapPosition (v.readPosition * ratio, length);

        // The next trigger's start follows the content as well (the head times are taken again
        // from the new length), so a scan goes on from where it stood rather than starting anew.
        scanOffset[h] = wrapPosition (scanOffset[h] * ratio, length);
        scanAnchor[h] *= ratio;

        headWindowStart[h].store (wrapPosition (headWindowStart[h].load (std::memory_order_relaxed) * ratio, length),
                                  std::memory_order_relaxed);
        headWindowLength[h].store (headWindowLength[h].load (std::memory_order_relaxed) * ratio,
                                   std::memory_order_relaxed);
    }
}

//==============================================================================

PitchShifter::Grain FieldEngine::followPitch (int head, double target, double window) noexcept
{
    using marrowfen::sameBits;
    auto& v = voices[(size_t) head];
    const auto smoothing = (double) smoothingCoefficient;

    // The source engine made this sample's step from the same inputs: its results are what follow gives.
    if (const auto* source = modulationSource; source != nullptr)
    {
        const auto& step = source->grainSteps[(size_t) head];

        if (step.stamp == source->sampleCount && sameBits (step.pitchRatio, v.pitchRatio) && sameBits (step.rate, v.rate)
            && sameBits (step.grainPhase, v.grainPhase) && sameBits (step.shiftMix, v.shiftMix)
            && sameBits (step.target, target) && sameBits (step.window, window) && sameBits (step.stretch, v.stretch)
            && sameBits (step.sampleRate, sampleRate) && sameBits (step.smoothing, smoothing))
        {
            v.pitchRatio = step.pitchRatioAfter;
            v.shiftMix = step.shiftMixAfter;
            return step.grain;
        }
    }

    auto& step = grainSteps[(size_t) head];
    step.pitchRatio = v.pitchRatio;
    step.rate = v.rate;
    step.grainPhase = v.grainPhase;
    step.shiftMix = v.shiftMix;
    step.target = target;
    step.window = window;
    step.stretch = v.stretch;
    step.sampleRate = sampleRate;
    step.smoothing = smoothing;
    step.grain = PitchShifter::follow (v, target, window, sampleRate, smoothing);
    step.pitchRatioAfter = v.pitchRatio;
    step.shiftMixAfter = v.shiftMix;
    step.stamp = sampleCount;
    return step.grain;
}

//==============================================================================
void FieldEngine::setHeadMidiNote (int head, int note, int channel)
{
    if (head < 0 || head >= numHeads)
        return;

    voices[(size_t) head].midiNote = note;
    voices[(size_t) head].midiChannel = channel;
}

void FieldEngine::noteOff (int note, int channel)
{
    const int releaseSamples = std::max (8, roundEven (0.005 * sampleRate));

    for (int head = 0; head < numHeads; ++head)
    {
        auto& v = voices[(size_t) head];

        if (v.midiNote < 0 || (note >= 0 && note != v.midiNote) || (channel != 0 && channel != v.midiChannel))
            continue;

        // The note stays recorded, so a later note-off of the same note finds the head again. Only
        // a Hold voice is let go; the other modes play their window to the end.
        stutterBank.release (head);

        if (v.active && v.playMode == holdMode)
        {
            v.releasing = true;
            v.releaseCount = releaseSamples;
        }
    }
}

void FieldEngine::releaseHead (int head)
{
    if (head < 0 || head >= numHeads)
        return;

    auto& v = voices[(size_t) head];

    // A head that a note started belongs to that note until its note-off.
    if (v.midiNote != -1)
        return;

    stutterBank.release (head);

    if (v.active && v.playMode == holdMode)
    {
        v.releasing = true;
        v.releaseCount = std::max (8, roundEven (0.005 * sampleRate));
    }
}
