#include "engine/MasterFx.h"

#include "engine/SafeConvert.h"
#include "params/DivisionTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Settings can arrive as NaN or infinity from a host or a loaded state. Infinities clamp like any
// out-of-range value; a NaN, which no clamp catches, takes the parameter's default instead.
float finiteOr (float value, float fallback) noexcept
{
    return std::isnan (value) ? fallback : value;
}

constexpr float maxStoredDelayValue = 4.0f;
constexpr float maxReverbOutput = 4.0f;
} // namespace

void MasterFx::prepare (double newSampleRate)
{
    settledOff = false;
    // A rate that is not a positive number would size nothing sensible; the unit then runs at its default.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    sendCoefficient = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));

    // 16 s covers the longest synced delay (1/1 at 20 bpm, 12 s); the two extra samples keep the
    // interpolating read clear of the write position.
    const int lineLength = std::max (8, marrowfen::truncateToInt (std::ceil (16.0 * sampleRate) + 2.0));
    for (auto& line : delayLines)
        line.assign ((size_t) lineLength, 0.0f);

    reverb.setSampleRate (sampleRate);

    const int rampSteps = marrowfen::truncateToInt (std::floor (0.02 * sampleRate));
    for (auto* ramp : { &amountRamp, &driveGainRamp, &toneCoefficientRamp, &bitsRamp, &downsampleRamp,
                        &delaySamplesRamp, &feedbackRamp, &sourceEnableRamp })
        ramp->reset (rampSteps);

    typeCrossfade.reset (marrowfen::truncateToInt (std::floor (0.025 * sampleRate)));

    peakRelease = (float) std::exp (-1.0 / (0.25 * sampleRate));

    reverb.reset();
    writeIndex = 0;
    filled = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        crushHeld[ch] = 0.0f;
        saturationState[ch] = 0.0f;
    }
    crushCounter = 0.0f;
    peak = 0.0f;
    parametersApplied = false;
    currentType = 0;
    previousType = 0;

    peakLevel.exchange (0.0f);
    clipped.exchange (false);
    typeCrossfade.setCurrentAndTargetValue (1.0f);
    sendGain[0] = 0.0f;
    sendGain[1] = 1.0f;
    sendGain[2] = 0.0f;
}

void MasterFx::setParameters (const MasterFxSettings& newSettings)
{
    settledOff = false;
    const MasterFxSettings defaults;

    settings = newSettings;
    settings.fxType = juce::jlimit (0, 4, settings.fxType);
    settings.fxSource = juce::jlimit (0, 3, settings.fxSource);

    // Until the first settings after prepare arrive the ramps hold stale targets, so they start at the values.
    const auto apply = [this] (Ramp& ramp, float value)
    {
        if (parametersApplied)
            ramp.setTargetValue (value);
        else
            ramp.setCurrentAndTargetValue (value);
    };

    apply (amountRamp, juce::jlimit (0.0f, 1.0f, finiteOr (settings.fxAmount, defaults.fxAmount)));

    const float driveDb = juce::jlimit (0.0f, 24.0f, finiteOr (settings.fxDrive, defaults.fxDrive));
    apply (driveGainRamp, std::pow (10.0f, driveDb / 20.0f));

    // 300 Hz at tone 0 to 18 kHz at tone 1, kept below Nyquist at low sample rates.
    const double tone = juce::jlimit (0.0f, 1.0f, finiteOr (settings.fxTone, defaults.fxTone));
    const double cutoff = std::min (0.45 * sampleRate, 300.0 * std::pow (60.0, tone));
    apply (toneCoefficientRamp, (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * cutoff / sampleRate)));

    apply (bitsRamp, juce::jlimit (2.0f, 16.0f, finiteOr (settings.fxBits, defaults.fxBits)));
    apply (downsampleRamp, juce::jlimit (1.0f, 64.0f, finiteOr (settings.fxDownsample, defaults.fxDownsample)));
    apply (feedbackRamp, juce::jlimit (0.0f, 0.92f, finiteOr (settings.fxFeedback, defaults.fxFeedback)));

    double delaySeconds;
    if (settings.fxDelaySync)
    {
        const int division = juce::jlimit (0, marrowfen::params::numDelayDivisions - 1, settings.fxDelayDivision);
        delaySeconds = 60.0 / marrowfen::usableBpm (settings.bpm) * marrowfen::params::divisionTable[(size_t) division];
    }
    else
        delaySeconds = juce::jlimit (0.01f, 2.0f, finiteOr (settings.fxDelayFree, defaults.fxDelayFree));

    // The read interpolates between two samples behind the write position, so the delay stays two
    // samples short of the line either way.
    const int lineLength = (int) delayLines[0].size();
    double delaySamples = delaySeconds * sampleRate;
    delaySamples = delaySamples < 2.0 ? 2.0 : std::min (delaySamples, (double) std::max (2, lineLength - 2));
    apply (delaySamplesRamp, (float) delaySamples);

    const int source = settings.fxSource;
    const bool sourceAudible = ((source == 0 || source == 3) && settings.inputAudible)
                            || ((source == 1 || source == 3) && settings.headsAudible)
                            || ((source == 2 || source == 3) && settings.loopAudible);
    apply (sourceEnableRamp, sourceAudible ? 1.0f : 0.0f);

    // The unit mixes wet and dry itself, so the reverb gives its wet signal only.
    juce::Reverb::Parameters reverbParameters;
    reverbParameters.roomSize = juce::jlimit (0.0f, 1.0f, finiteOr (settings.fxDecay, defaults.fxDecay)) * 0.8f + 0.15f;
    reverbParameters.damping = juce::jlimit (0.0f, 1.0f, finiteOr (settings.fxDamping, defaults.fxDamping));
    reverbParameters.wetLevel = 1.0f;
    reverbParameters.dryLevel = 0.0f;
    reverbParameters.width = 1.0f;
    reverbParameters.freezeMode = 0.0f;
    reverb.setParameters (reverbParameters);

    if (settings.fxType != currentType)
    {
        previousType = currentType;
        currentType = settings.fxType;
        typeCrossfade.setCurrentAndTargetValue (0.0f);
        typeCrossfade.setTargetValue (1.0f);

        // The entered effect starts from a clean state; the left one keeps running through the crossfade.
        switch (currentType)
        {
            case 1:
                saturationState[0] = saturationState[1] = 0.0f;
                break;
            case 2:
                crushCounter = 0.0f;
                crushHeld[0] = crushHeld[1] = 0.0f;
                break;
            case 3:
                writeIndex = 0;
                filled = 0;
                delaySamplesRamp.setCurrentAndTargetValue ((float) delaySamples);
                break;
            case 4:
                reverb.reset();
                break;
            default:
                break;
        }
    }

    parametersApplied = true;
}

std::array<float, 2> MasterFx::processSample (const SourceFrame& sources, const std::array<float, 2>& dry)
{
    // Off, with every ramp and send at its target: the sample passes as it is and only the meter runs.
    // Nothing but new settings or a prepare moves it out of that state, so it is checked until reached.
    if (settledOff
        || (settledOff = currentType == 0 && ! typeCrossfade.isSmoothing() && ! amountRamp.isSmoothing()
                         && ! driveGainRamp.isSmoothing() && ! toneCoefficientRamp.isSmoothing()
                         && ! bitsRamp.isSmoothing() && ! downsampleRamp.isSmoothing()
                         && ! delaySamplesRamp.isSmoothing() && ! feedbackRamp.isSmoothing()
                         && ! sourceEnableRamp.isSmoothing() && sendsSettled()))
    {
        previousType = currentType;
        meter (dry);
        return dry;
    }

    const float amount = amountRamp.getNextValue();
    const float driveGain = driveGainRamp.getNextValue();
    const float toneCoefficient = toneCoefficientRamp.getNextValue();
    const float bits = bitsRamp.getNextValue();
    const float downsample = downsampleRamp.getNextValue();
    const float delaySamples = delaySamplesRamp.getNextValue();
    const float feedback = feedbackRamp.getNextValue();
    const float sourceEnable = sourceEnableRamp.getNextValue();
    const float crossfade = typeCrossfade.getNextValue();

    if (! typeCrossfade.isSmoothing())
        previousType = currentType;

    advanceSendGains();

    std::array<float, 2> fxIn;
    for (int ch = 0; ch < 2; ++ch)
        fxIn[(size_t) ch] = sendGain[0] * sources.input[ch] + sendGain[1] * sources.heads[ch] + sendGain[2] * sources.loop[ch];

    auto out = dry;

    // With no effect on either side of a crossfade the sample passes bit for bit.
    if (currentType != 0 || previousType != 0)
    {
        auto wet = processEffect (currentType, fxIn, driveGain, toneCoefficient, bits, downsample, delaySamples, feedback);

        if (previousType != currentType)
        {
            const auto old = processEffect (previousType, fxIn, driveGain, toneCoefficient, bits, downsample,
                                            delaySamples, feedback);
            for (size_t ch = 0; ch < 2; ++ch)
                wet[ch] = old[ch] + (wet[ch] - old[ch]) * crossfade;
        }

        // At amount 1 the selected sources are replaced by their processed version; the rest stays dry.
        for (size_t ch = 0; ch < 2; ++ch)
            out[ch] = dry[ch] + (wet[ch] - fxIn[ch]) * amount * sourceEnable;
    }

    meter (out);
    return out;
}

void MasterFx::processRun (const SourceFrame* sources, const std::array<float, 2>* dry, std::array<float, 2>* out,
                           int numSamples)
{
    // Only a settled reverb gains from whole runs; everything else goes sample by sample.
    if (! (currentType == 4 && previousType == 4))
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = processSample (sources[i], dry[i]);
        return;
    }

    // The reverb's state depends on its own input only, so each piece runs the per-sample steps
    // up to the reverb's input first, the reverb over the piece, then the mix and the meter, in the
    // same arithmetic as processSample.
    constexpr int pieceLength = 64;
    float wetLeft[pieceLength], wetRight[pieceLength], fxInLeft[pieceLength], fxInRight[pieceLength];
    float amounts[pieceLength], enables[pieceLength];

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const int n = std::min (pieceLength, numSamples - start);

        for (int k = 0; k < n; ++k)
        {
            const auto& frame = sources[start + k];
            const float amount = amountRamp.getNextValue();
            driveGainRamp.getNextValue();
            toneCoefficientRamp.getNextValue();
            bitsRamp.getNextValue();
            downsampleRamp.getNextValue();
            delaySamplesRamp.getNextValue();
            feedbackRamp.getNextValue();
            const float sourceEnable = sourceEnableRamp.getNextValue();
            typeCrossfade.getNextValue();

            advanceSendGains();

            fxInLeft[k] = sendGain[0] * frame.input[0] + sendGain[1] * frame.heads[0] + sendGain[2] * frame.loop[0];
            fxInRight[k] = sendGain[0] * frame.input[1] + sendGain[1] * frame.heads[1] + sendGain[2] * frame.loop[1];
            wetLeft[k] = fxInLeft[k];
            wetRight[k] = fxInRight[k];
            amounts[k] = amount;
            enables[k] = sourceEnable;
        }

        reverb.processStereo (wetLeft, wetRight, n);

        for (int k = 0; k < n; ++k)
        {
            const float wet[2] { juce::jlimit (-maxReverbOutput, maxReverbOutput, wetLeft[k]),
                                 juce::jlimit (-maxReverbOutput, maxReverbOutput, wetRight[k]) };
            const float fxIn[2] { fxInLeft[k], fxInRight[k] };
            auto result = dry[start + k];

            for (size_t ch = 0; ch < 2; ++ch)
                result[ch] = result[ch] + (wet[ch] - fxIn[ch]) * amounts[k] * enables[k];

            meter (result);
            out[start + k] = result;
        }
    }
}

bool MasterFx::sendsSettled() const noexcept
{
    const int source = settings.fxSource;
    return sendGain[0] == ((source == 0 || source == 3) ? 1.0f : 0.0f)
        && sendGain[1] == ((source == 1 || source == 3) ? 1.0f : 0.0f)
        && sendGain[2] == ((source == 2 || source == 3) ? 1.0f : 0.0f);
}

// One sample's step of the three bus sends towards the chosen source: a one-pole that lands exactly.
void MasterFx::advanceSendGains() noexcept
{
    const int source = settings.fxSource;
    const float sendTargets[3] { (source == 0 || source == 3) ? 1.0f : 0.0f,
                                 (source == 1 || source == 3) ? 1.0f : 0.0f,
                                 (source == 2 || source == 3) ? 1.0f : 0.0f };

    for (int bus = 0; bus < 3; ++bus)
    {
        sendGain[bus] += (sendTargets[bus] - sendGain[bus]) * sendCoefficient;
        if (std::abs (sendTargets[bus] - sendGain[bus]) < 1.0e-5f)
            sendGain[bus] = sendTargets[bus];
    }
}

void MasterFx::meter (const std::array<float, 2>& out) noexcept
{
    peak *= peakRelease;
    bool clippedNow = false;
    for (const float sample : out)
    {
        peak = std::max (std::abs (sample), peak);
        clippedNow = clippedNow || std::abs (sample) > 1.0f;
    }

    // Only the audio thread sets the flag; the editor alone clears it, so a clip stays visible until seen.
    if (clippedNow)
        clipped.store (true, std::memory_order_relaxed);
    peakLevel.store (peak, std::memory_order_relaxed);
}

std::array<float, 2> MasterFx::processEffect (int type, std::array<float, 2> x, float driveGain, float toneCoefficient,
                                              float bits, float downsample, float delaySamples, float feedback)
{
    switch (type)
    {
        case 1:
        {
            const float makeUp = std::sqrt (driveGain);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                saturationState[ch] += (std::tanh (x[ch] * driveGain) / makeUp - saturationState[ch]) * toneCoefficient;
                x[ch] = saturationState[ch];
            }
            return x;
        }

        case 2:
        {
            if (crushCounter <= 0.0f)
            {
                // Bits are rounded half away from zero: 2.5 bits already gives the 3-bit grid.
                const float steps = std::ldexp (1.0f, (int) std::round (bits) - 1);
                for (size_t ch = 0; ch < 2; ++ch)
                    crushHeld[ch] = std::round (juce::jlimit (-1.0f, 1.0f, x[ch]) * steps) / steps;
                crushCounter += downsample;
            }
            crushCounter -= 1.0f;
            return { crushHeld[0], crushHeld[1] };
        }

        case 3:
        {
            const int lineLength = (int) delayLines[0].size();
            std::array<float, 2> read { 0.0f, 0.0f };
            if (lineLength == 0)
                return read;

            // Until the line holds the delay length since the delay was selected, the effect stays silent.
            // The delay is at most the line length, so one wrap brings the read position into the line.
            if ((float) filled >= delaySamples)
            {
                double position = (float) writeIndex - delaySamples;
                if (position < 0.0)
                    position += lineLength;

                const int i0 = juce::jlimit (0, lineLength - 1, (int) position);
                const int i1 = (i0 + 1) % lineLength;
                const float fraction = (float) (position - i0);
                for (size_t ch = 0; ch < 2; ++ch)
                    read[ch] = (1.0f - fraction) * delayLines[ch][(size_t) i0] + fraction * delayLines[ch][(size_t) i1];
            }

            for (size_t ch = 0; ch < 2; ++ch)
                delayLines[ch][(size_t) writeIndex] = juce::jlimit (-maxStoredDelayValue, maxStoredDelayValue,
                                                                    x[ch] + read[ch] * feedback);

            writeIndex = (writeIndex + 1) % lineLength;
            filled = std::min (filled + 1, lineLength);
            return read;
        }

        case 4:
        {
            float left = x[0], right = x[1];
            reverb.processStereo (&left, &right, 1);
            return { juce::jlimit (-maxReverbOutput, maxReverbOutput, left),
                     juce::jlimit (-maxReverbOutput, maxReverbOutput, right) };
        }

        default:
            return x;
    }
}
