#pragma once

// One playback head of a field engine. Every reset puts a voice back to these values; a voice that
// is never triggered stays inactive and silent (only a fading declick residue can remain).
struct HeadVoice
{
    bool active = false;
    bool reverse = false;
    bool releasing = false;      // fading out over releaseCount samples
    double readPosition = 0.0;   // field position read in the last sample; published as the play position
    double start = 0.0;          // window start in the field, samples
    double size = 1.0;           // window length, samples
    double holdLength = 1.0;     // length of the Hold loop, samples
    double sizeSetting = 1.0;    // the size control's window, samples, that size was last taken from
    double rate = 1.0;           // smoothed playback rate
    int remaining = 0;           // samples left to play; INT_MAX in Hold, which ends only by a release
    int segmentLength = 1;       // output samples per repeat in Repeat mode
    int repeats = 1;             // 1, 2, 4 or 8
    int releaseCount = 0;        // samples left in the release fade
    int midiNote = -1;           // note that started the head, -1 none
    int midiChannel = 0;         // 1..16
    int chokeGroup = 0;          // of the last trigger, 0 none
    double elapsed = 0.0;        // samples since the trigger or since a Hold loop was re-windowed
    double offset = 0.0;         // position within the window before reflection or looping
    double slip = 0.0;           // accumulated slip, within +-field length
    double pitchRatio = 1.0;     // smoothed
    double grainPhase = 0.0;     // pitch shifter phase, 0..1
    double stretch = 1.0;        // how far a held field has stretched since the trigger (new / old length)
    float shiftMix = 0.0f;       // pitch shifter wet amount
    float keyPitch = 1.0f;       // pitch factor from a MIDI key
    float lfoStutterDivision = 0.0f; // LFO values latched at the trigger
    float lfoStutterRepeats = 0.0f;
    float lfoStutterDecay = 0.0f;
    float lfoModeAmount = 0.0f;
    float gain = 1.0f;           // trigger gain (accent or velocity), 0..1.5
    float keyRate = 1.0f;        // rate factor from a MIDI key
    float residue[2] {};         // declick residue added to the output
    float lastOutput[2] {};      // last output including the residue
    float modeAmount = 0.0f;     // the mode amount in force
    int playMode = 0;            // of the trigger, 0..3
    int holdLock = 0;            // size lock the Hold loop's size was taken with, 0 free
};
