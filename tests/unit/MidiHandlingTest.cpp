// MIDI notes through the audio callback: head selection and triggering, velocity, transposition
// around the root note, the notes that do nothing, releases, and SysEx events that are skipped.

#include "ProcessorFixture.h"

#include "params/ParameterIds.h"

#include <cmath>
#include <vector>

namespace
{
using marrowfen::params::headParamId;

constexpr int blockLength = 64;

class MidiHandlingTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        // No host position and play off: nothing but MIDI triggers a head. Every head holds its
        // loop, so a voice stays active and only a trigger restarts its elapsed count.
        for (int head = 0; head < 6; ++head)
            setParameter (headParamId (head, "playMode"), 3.0f);
        prepare();
    }

    // One block with these events at its first sample.
    void send (const std::vector<juce::MidiMessage>& messages)
    {
        juce::AudioBuffer<float> buffer (2, blockLength);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent (message, 0);
        processor.processBlock (buffer, midi);
    }

    const HeadVoice& voice (int head) { return processor.getActiveFieldEngine().voices[(size_t) head]; }

    // The head that the last block triggered, or -1; a voice triggered at the block's first sample
    // has played exactly one block.
    int triggeredHead()
    {
        int found = -1;
        for (int head = 0; head < 6; ++head)
        {
            if (voice (head).active && voice (head).elapsed == (double) blockLength)
            {
                EXPECT_EQ (found, -1) << "more than one head triggered";
                found = head;
            }
        }
        return found;
    }
};

//==============================================================================
struct NoteCase
{
    const char* what;
    bool midiOn;
    bool velocityOn;
    int keyPitch; // 0 Off, 1 Rate, 2 Pitch
    int rootNote;
    int selected; // the selected head before the note
    int note;
    int velocity;
    int head;     // triggered head, -1 none
    float gain;
    float keyRate;
    float keyPitchFactor;
    int selectedAfter;
};

// Rows run in order on one processor; each sets everything it depends on.
const NoteCase noteCases[] {
    { "note 36 selects head 1, velocity 100", true, true, 1, 60, 4, 36, 100, 0, 100.0f / 127, 1, 1, 0 },
    { "note 41 selects head 6, full gain without velocity", true, false, 1, 60, 0, 41, 100, 5, 1, 1, 1, 5 },
    { "note 38 still triggers with key pitch off", true, true, 0, 60, 0, 38, 127, 2, 1, 1, 1, 2 },
    { "an octave above the root doubles the rate", true, false, 1, 60, 2, 72, 30, 2, 1, 2, 1, 2 },
    { "an octave below halves it", true, true, 1, 60, 2, 48, 127, 2, 1, 0.5f, 1, 2 },
    { "36 semitones up is held at 24", true, true, 1, 60, 3, 96, 127, 3, 1, 4, 1, 3 },
    { "root 36: note 108 is held at 24", true, true, 1, 36, 3, 108, 127, 3, 1, 4, 1, 3 },
    { "root 84: note 48 is held at -24", true, true, 1, 84, 3, 48, 127, 3, 1, 0.25f, 1, 3 },
    { "19 semitones up: 2^(19 / 12)", true, true, 1, 36, 1, 55, 127, 1, 1, 2.9966142f, 1, 1 },
    { "key pitch: a fifth up at the head's speed", true, true, 2, 60, 5, 67, 127, 5, 1, 1, 1.4983071f, 5 },
    { "key pitch: two octaves up at most", true, true, 2, 60, 5, 100, 127, 5, 1, 1, 4, 5 },
    { "velocity 1", true, true, 1, 60, 0, 60, 1, 0, 1.0f / 127, 1, 1, 0 },
    { "note 42 does nothing", true, true, 1, 60, 1, 42, 100, -1, 0, 0, 0, 1 },
    { "note 47 does nothing", true, true, 1, 60, 1, 47, 100, -1, 0, 0, 0, 1 },
    { "note 35 does nothing", true, true, 1, 60, 1, 35, 100, -1, 0, 0, 0, 1 },
    { "note 109 does nothing", true, true, 1, 60, 1, 109, 100, -1, 0, 0, 0, 1 },
    { "key pitch off: note 60 does nothing", true, true, 0, 60, 1, 60, 100, -1, 0, 0, 0, 1 },
    { "MIDI off: note 36 does nothing", false, true, 1, 60, 1, 36, 100, -1, 0, 0, 0, 1 },
    { "MIDI off: note 72 does nothing", false, true, 1, 60, 1, 72, 100, -1, 0, 0, 0, 1 },
    { "no head selected: a keyed note does nothing", true, true, 1, 60, 9, 72, 100, -1, 0, 0, 0, 9 }
};

TEST_F (MidiHandlingTest, NotesSelectTriggerAndTranspose)
{
    for (const auto& c : noteCases)
    {
        SCOPED_TRACE (c.what);
        setParameter ("midiOn", c.midiOn ? 1.0f : 0.0f);
        setParameter ("velocityOn", c.velocityOn ? 1.0f : 0.0f);
        setParameter ("keyPitch", (float) c.keyPitch);
        setParameter ("rootNote", (float) c.rootNote);
        processor.selectedHead.store (c.selected);

        send ({ juce::MidiMessage::noteOn (3, c.note, (juce::uint8) c.velocity) });

        EXPECT_EQ (processor.selectedHead.load(), c.selectedAfter);
        ASSERT_EQ (triggeredHead(), c.head);
        if (c.head < 0)
            continue;

        const auto& v = voice (c.head);
        EXPECT_FLOAT_EQ (v.gain, c.gain);
        EXPECT_FLOAT_EQ (v.keyRate, c.keyRate);
        EXPECT_FLOAT_EQ (v.keyPitch, c.keyPitchFactor);
        EXPECT_NEAR (v.rate, c.keyRate, 1e-6); // the head's own rate is 1
        EXPECT_EQ (v.midiNote, c.note);
        EXPECT_EQ (v.midiChannel, 3);
    }
}

//==============================================================================
TEST_F (MidiHandlingTest, ReleasesReachWhatNotesStartedEvenWithMidiOff)
{
    setParameter ("keyPitch", 1.0f);
    setParameter (headParamId (3, "playMode"), 0.0f);
    setParameter (headParamId (3, "modeAmount"), 1.0f); // 8 repeats of 1/16 note: 48,000 samples
    send ({ juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100),    // head 1
            juce::MidiMessage::noteOn (2, 37, (juce::uint8) 100),    // head 2
            juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100),    // selects head 3 ...
            juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),    // ... and replays it by note 60
            juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100) }); // head 4, repeating
    ASSERT_EQ (voice (2).midiNote, 60);

    setParameter ("midiOn", 0.0f);

    // Each message in turn, then which heads fade out. Only Hold voices fade; a repeating head
    // plays its repeats to the end.
    const struct
    {
        juce::MidiMessage message;
        std::array<bool, 4> releasing;
        const char* what;
    } steps[] {
        { juce::MidiMessage::noteOff (2, 36), { false, false, false, false }, "note 36 off on another channel" },
        { juce::MidiMessage::noteOff (1, 38), { false, false, false, false }, "note 38 no longer holds head 3" },
        { juce::MidiMessage::noteOff (1, 39), { false, false, false, false }, "a repeating head plays on" },
        { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0), { true, false, false, false }, "velocity 0 is a note-off" },
        { juce::MidiMessage::allNotesOff (2), { true, true, false, false }, "all notes off on channel 2" },
        { juce::MidiMessage::allSoundOff (1), { true, true, true, false }, "all sound off on channel 1" },
    };

    for (const auto& step : steps)
    {
        send ({ step.message });
        for (int head = 0; head < 4; ++head)
            EXPECT_EQ (voice (head).releasing, step.releasing[(size_t) head]) << step.what << ", head " << head + 1;
    }

    // The releases end within 5 ms; the repeats go on.
    for (int i = 0; i < 240 / blockLength + 1; ++i)
        send ({});
    for (int head = 0; head < 4; ++head)
        EXPECT_EQ (voice (head).active, head == 3) << head;
}

TEST_F (MidiHandlingTest, SysExEventsAreSkippedAndTheNoteBesideThemPlaysAtItsSample)
{
    // A SysEx whose payload looks like a note-on for note 36.
    const juce::uint8 sysEx[] { 0xf0, 0x90, 0x24, 0x64, 0x00, 0xf7 };

    {
        juce::AudioBuffer<float> buffer (2, blockLength);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (sysEx, (int) sizeof (sysEx), 0);
        processor.processBlock (buffer, midi);
    }
    for (int head = 0; head < 6; ++head)
        EXPECT_FALSE (voice (head).active) << head;
    EXPECT_EQ (processor.selectedHead.load(), 0);

    {
        juce::AudioBuffer<float> buffer (2, blockLength);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (sysEx, (int) sizeof (sysEx), 10);
        midi.addEvent (juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100), 10);
        midi.addEvent (sysEx, (int) sizeof (sysEx), 10);
        processor.processBlock (buffer, midi);
    }

    // The note starts head 4 at its own sample, 10: 54 samples played by the block's end.
    EXPECT_TRUE (voice (3).active);
    EXPECT_EQ (voice (3).elapsed, (double) (blockLength - 10));
    EXPECT_EQ (processor.selectedHead.load(), 3);
}
} // namespace
