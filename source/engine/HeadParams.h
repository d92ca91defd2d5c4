#pragma once

// The settings of one LFO of one head, as the processor reads them from its parameters.
struct LfoSettings
{
    int destination = 0; // 0 off, 1..17 the modulation destinations
    int shape = 0;       // 0 sine .. 6 smooth random
    int timing = 0;      // 0 free (rate in Hz), 1 synced (division)
    int division = 5;    // synced cycle length, 0 "8 Bars" .. 17 "1/8 T"
    int retrigger = 0;   // 0 free-running, 1 head trigger, 2 transport
    float rate = 1.0f;   // Hz, free timing
    float depth = 0.0f;  // -1..1
};

// A snapshot of one head's parameters, handed to the field engine with every trigger and every
// rendered run. Only playMode is clamped by the processor; consumers clamp the rest where needed.
struct HeadParams
{
    float positionSeconds = 0.25f;   // start of the window, seconds from the field's first sample
    float sizeSeconds = 0.25f;       // window length in seconds
    float rate = 1.0f;               // 0.25..4
    float level = 0.7f;              // 0..1.25
    float drift = 0.0f;              // slip, -1..1
    float modeAmount = 0.0f;         // 0..1
    float pitch = 0.0f;              // semitones, -24..24
    float fine = 0.0f;               // cents, -100..100
    int pitchSnap = 1;               // 0 free, 1 semitone
    int rhythmMode = 0;              // 0 off, 3 stutter
    int rhythmDivision = 2;          // 0..4: 1/4 .. 1/64 note
    int rhythmPhase = 0;             // 0 transport, 1 head trigger, 2 free
    int rhythmPattern = 1;           // 0..7, carried only
    int stutterRepeats = 1;          // 0..3: 2, 4, 8 repeats, hold
    float rhythmDuty = 0.5f;         // 0..1, carried only
    float stutterDecay = 0.15f;      // 0..1
    int filterType = 0;              // 0 off, 1 low-pass, 2 high-pass, 3 band-pass, 4 saturation, 5 bitcrush
    float filterCutoff = 20000.0f;   // Hz
    float filterResonance = 0.0f;    // 0..1
    float satDrive = 6.0f;           // dB, 0..24
    float satTone = 0.8f;            // 0..1
    float crushBits = 12.0f;         // 2..16
    float crushDownsample = 1.0f;    // 1..64
    double quarterNoteSeconds = 0.5; // at the effective tempo
    int playMode = 0;                // 0 Repeat, 1 Ping-pong, 2 Scan, 3 Hold
    bool reverse = false;
    bool positionIsAbsolute = false; // positionSeconds is a position in the field, not a time behind the write head
    int sizeLock = 0;                // 0 free, 1..9 the locked lengths 1/128 .. 1/1
    int chokeGroup = 0;              // 0 off, 1..3 groups A..C
    LfoSettings lfo1;
    LfoSettings lfo2;
};
