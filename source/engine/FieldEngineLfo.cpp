#include "engine/FieldEngine.h"

HeadModulation FieldEngine::headModulation (int head, const HeadParams& params) const noexcept
{
    const auto& voice = voices[(size_t) head];

    LfoTriggerValues latched;
    latched.playbackAmount = voice.lfoModeAmount;
    latched.stutterDivision = voice.lfoStutterDivision;
    latched.stutterRepeats = voice.lfoStutterRepeats;
    latched.stutterDecay = voice.lfoStutterDecay;

    return HeadModulation::make (lfo1, lfo2, head, params, fieldLength, latched);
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
