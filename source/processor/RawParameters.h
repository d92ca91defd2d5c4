#pragma once

// Indexes into the processor's raw parameter pointer tables, with the parameter words they are
// looked up by. The order is the order of the tables.
namespace marrowfen::raw
{
enum Global
{
    recordField, bpm, midiOn, velocityOn, keyPitch, rootNote, captureLength, sceneQuantize,
    fxType, fxDelaySync, fxDelayDivision, fxDelayFree, fxFeedback, play, abBlendEnabled, abBlend,
    loopOn, freezeQuantize, loopBars, loopPosition, loopLevel, input, feedback, mix,
    inputMute, inputSolo, inputLevel, headsMute, headsSolo, headsLevel, loopMute, loopSolo,
    freeze, freezeB, fxSource, fxAmount, fxDrive, fxTone, fxBits, fxDownsample,
    fxDecay, fxDamping, sequenceBars, sequenceResolution,
    numGlobal
};

inline constexpr const char* globalIds[numGlobal] {
    "recordField", "bpm", "midiOn", "velocityOn", "keyPitch", "rootNote", "captureLength", "sceneQuantize",
    "fxType", "fxDelaySync", "fxDelayDivision", "fxDelayFree", "fxFeedback", "play", "abBlendEnabled", "abBlend",
    "loopOn", "freezeQuantize", "loopBars", "loopPosition", "loopLevel", "input", "feedback", "mix",
    "inputMute", "inputSolo", "inputLevel", "headsMute", "headsSolo", "headsLevel", "loopMute", "loopSolo",
    "freeze", "freezeB", "fxSource", "fxAmount", "fxDrive", "fxTone", "fxBits", "fxDownsample",
    "fxDecay", "fxDamping", "sequenceBars", "sequenceResolution"
};

// The freeze switch of field A (0) and field B (1).
inline constexpr Global freezeOfField[2] { freeze, freezeB };

enum Head
{
    time, size, sizeLock, rate, playMode, modeAmount, level, reverse, drift, chokeGroup,
    pitch, fine, pitchSnap, rhythmMode, rhythmDivision, rhythmPhase, rhythmPattern, rhythmDuty,
    stutterRepeats, stutterDecay, filterType, filterCutoff, filterResonance, satDrive, satTone,
    crushBits, crushDownsample,
    numHead
};

inline constexpr const char* headWords[numHead] {
    "time", "size", "sizeLock", "rate", "playMode", "modeAmount", "level", "reverse", "drift", "chokeGroup",
    "pitch", "fine", "pitchSnap", "rhythmMode", "rhythmDivision", "rhythmPhase", "rhythmPattern", "rhythmDuty",
    "stutterRepeats", "stutterDecay", "filterType", "filterCutoff", "filterResonance", "satDrive", "satTone",
    "crushBits", "crushDownsample"
};

enum Lfo
{
    lfoDestination, lfoShape, lfoTiming, lfoDivision, lfoRetrigger, lfoRate, lfoDepth,
    numLfo
};

// LFO 2's words are these with "lfo2" in place of "lfo".
inline constexpr const char* lfoWords[numLfo] {
    "lfoDestination", "lfoShape", "lfoTiming", "lfoDivision", "lfoRetrigger", "lfoRate", "lfoDepth"
};
} // namespace marrowfen::raw
