#include "engine/FieldEngine.h"

// Head voices. Nothing starts a voice yet: triggers are ignored, so every voice stays inactive and
// contributes silence, and there is nothing to release.

void FieldEngine::triggerHead (int, const HeadParams&, float, float, int) {}

void FieldEngine::setHeadMidiNote (int head, int note, int channel)
{
    if (head < 0 || head >= numHeads)
        return;

    voices[(size_t) head].midiNote = note;
    voices[(size_t) head].midiChannel = channel;
}

void FieldEngine::noteOff (int, int) {}

void FieldEngine::releaseHead (int) {}

// The per-sample step of a head's voice.
std::array<float, 2> FieldEngine::renderVoice (int, const HeadParams&, const Modulation&, float, float, float, int,
                                               bool)
{
    return {};
}
