// The step sequencer's trigger and the MIDI note handling.

#include "processor/VanqMarrowfenProcessor.h"

void VanqMarrowfenProcessor::triggerStep (int)
{
}

void VanqMarrowfenProcessor::handleMidiMessage (const juce::MidiMessage&, const std::array<HeadParams, 6>&)
{
}
