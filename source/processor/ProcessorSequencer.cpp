// The step sequencer's trigger, its probability gate and the MIDI note handling.

#include "processor/VanqMarrowfenProcessor.h"

#include "engine/IntegerHash.h"
#include "engine/SafeConvert.h"
#include "processor/RawParameters.h"

#include <cmath>
#include <cstdint>

using namespace marrowfen;

bool VanqMarrowfenProcessor::stepPassesProbability (juce::uint64 counter, int head, float probability) noexcept
{
    if (probability <= 0.0f)
        return false;
    if (probability >= 1.0f)
        return true;

    // The high word is folded in, so every bit of the 64-bit counter takes part in the draw.
    // The hash spreads neighbouring counters over the whole range.
    const auto v = marrowfen::lowBias32 ((std::uint32_t) counter ^ (std::uint32_t) (counter >> 32)
                                         ^ ((std::uint32_t) (head + 1) * 0x9E3779B9u));

    // A probability that is not a number compares false here and never plays.
    return (double) probability > ((double) v + 0.5) * 0x1.0p-32;
}

void VanqMarrowfenProcessor::copyChokeGroups (const std::array<HeadParams, numHeads>& heads)
{
    // A choke acts on the groups as they are set now, not as they were at each head's last trigger.
    forRunningEngines ([&heads] (FieldEngine& engine)
    {
        for (int head = 0; head < numHeads; ++head)
            engine.voices[(size_t) head].chokeGroup = heads[(size_t) head].chokeGroup;
    });
}

void VanqMarrowfenProcessor::triggerStep (int step)
{
    std::array<HeadParams, numHeads> heads;
    makeHeadParams (heads);
    copyChokeGroups (heads);

    // Every step counts, played or not, so the same song draws the same outcomes.
    const auto counter = triggerCounter++;

    if (step < 0 || step >= numSteps)
        return;

    for (int head = 0; head < numHeads; ++head)
    {
        if (! isOn (getParameterValue (stepRaw[head][step])))
            continue;

        if (! stepPassesProbability (counter, head, getParameterValue (probabilityRaw[head][step])))
            continue;

        const float accent = getParameterValue (accentRaw[head][step]);
        forRunningEngines ([&] (FieldEngine& engine)
        {
            engine.triggerHead (head, heads[(size_t) head], accent, 1.0f, 0);
        });
    }
}

void VanqMarrowfenProcessor::handleMidiMessage (const juce::MidiMessage& message, const std::array<HeadParams, numHeads>& heads)
{
    copyChokeGroups (heads);

    const int channel = message.getChannel();

    // Releases are honoured whatever midiOn says, so switching MIDI off never leaves a head hanging.
    if (message.isNoteOff (true))
    {
        const int note = message.getNoteNumber();
        forRunningEngines ([=] (FieldEngine& engine) { engine.noteOff (note, channel); });
        return;
    }

    if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        forRunningEngines ([=] (FieldEngine& engine) { engine.noteOff (-1, channel); });
        return;
    }

    if (param (raw::midiOn) < 0.5f)
        return;

    const bool velocityOn = isOn (param (raw::velocityOn));
    const int keyMode = truncateToInt (param (raw::keyPitch));
    const int root = truncateToInt (param (raw::rootNote), 60);

    if (! message.isNoteOn (false))
        return;

    const int note = message.getNoteNumber();
    const float gain = velocityOn ? message.getFloatVelocity() : 1.0f;

    if (note >= 36 && note <= 41)
    {
        const int head = note - 36;
        selectedHead.exchange (head);

        forRunningEngines ([&] (FieldEngine& engine)
        {
            engine.triggerHead (head, heads[(size_t) head], gain, 1.0f, 0);
            engine.setHeadMidiNote (head, note, channel);
        });
    }
    else if (note >= 48 && note <= 108 && keyMode >= 1)
    {
        // The editor and scene recall write the selected head too; a value outside the heads plays nothing.
        const int head = selectedHead.load();
        if (head < 0 || head >= numHeads)
            return;

        const int semitones = juce::jlimit (-24, 24, note - root);
        const float ratio = std::exp2 ((float) semitones / 12.0f);

        forRunningEngines ([&] (FieldEngine& engine)
        {
            engine.triggerHead (head, heads[(size_t) head], gain, ratio, keyMode);
            engine.setHeadMidiNote (head, note, channel);
        });
    }
}
