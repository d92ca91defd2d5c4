#include "engine/FieldEngine.h"

#include <cstring>

void FieldEngine::refreshModulationBase (int head, const HeadParams& params) noexcept
{
    const auto& voice = voices[(size_t) head];

    LfoTriggerValues latched;
    latched.playbackAmount = voice.lfoModeAmount;
    latched.stutterDivision = voice.lfoStutterDivision;
    latched.stutterRepeats = voice.lfoStutterRepeats;
    latched.stutterDecay = voice.lfoStutterDecay;

    // The values without LFOs are made again only when what they are made from has changed.
    auto& base = modulationBase[(size_t) head];
    if (! base.valid || base.fieldLength != fieldLength
        || std::memcmp (&base.params, &params, sizeof (HeadParams)) != 0
        || std::memcmp (&base.latched, &latched, sizeof (LfoTriggerValues)) != 0)
    {
        std::memcpy (&base.params, &params, sizeof (HeadParams));
        std::memcpy (&base.latched, &latched, sizeof (LfoTriggerValues));
        base.fieldLength = fieldLength;
        base.value = HeadModulation::make (nullptr, nullptr, head, params, fieldLength, latched);
        base.valid = true;
    }
}

HeadModulation FieldEngine::headModulation (int head, const HeadParams& params) noexcept
{
    // Within a run the settings, the length and the latched values stay as they are: the values
    // without LFOs were made as the run began, and only the destinations in use are applied over
    // them per sample.
    return HeadModulation::makeOver (modulationBase[(size_t) head].value, lfo1, lfo2, head, params, fieldLength);
}

// A reset asked for by the message thread (a state load) happens here, at the start of a run on the
// audio thread, so the banks are never written by two threads at once.
void FieldEngine::takeLfoResetRequests() noexcept
{
    if (! isPrimary)
        return;

    for (auto* bank : { lfo1, lfo2 })
        if (bank != nullptr)
            bank->takeResetRequest();
}

const HeadModulation& FieldEngine::modulationFor (int head, const HeadParams& params) noexcept
{
    const auto h = (size_t) head;
    const auto* source = modulationSource;

    // The source made it in the sample this engine renders now if its stamp is its current sample;
    // the banks have not moved since, so equal settings, length and latched values give the same.
    if (source != nullptr && source->sampleModulationStamp[h] == source->sampleCount
        && source->sampleModulationParams[h] == &params && source->fieldLength == fieldLength
        && source->lfo1 == lfo1 && source->lfo2 == lfo2)
    {
        const auto& mine = voices[h];
        const auto& theirs = source->voices[h];

        if (mine.lfoModeAmount == theirs.lfoModeAmount && mine.lfoStutterDivision == theirs.lfoStutterDivision
            && mine.lfoStutterRepeats == theirs.lfoStutterRepeats && mine.lfoStutterDecay == theirs.lfoStutterDecay)
            return source->sampleModulation[h];
    }

    sampleModulation[h] = headModulation (head, params);
    sampleModulationParams[h] = &params;
    sampleModulationStamp[h] = sampleCount;
    return sampleModulation[h];
}
