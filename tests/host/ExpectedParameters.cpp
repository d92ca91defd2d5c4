/*
 * Builds, from fixed tables and the naming scheme, the full list of parameter IDs and display
 * names in the order the plug-in lays them out. The global table comes first, then monitor rows
 * for each bus, then one block for each of the six heads. A head's block has its 42 parameter
 * rows, then 128 steps of three rows each. The counts match the constants in the header: 36 global
 * rows plus 8 bus rows make 44, and 42 + 3 × 128 makes 426 per head, so 44 + 6 × 426 = 2600.
 */
#include "ExpectedParameters.h"

namespace
{
// Thirty-six rows, in layout order; any row added or moved here shifts every later index and must
// be matched in numGlobalParameters.
const ExpectedParameter globalParameters[] {
    { "input", "Input" },
    { "bpm", "BPM" },
    { "feedback", "Feedback" },
    { "mix", "Mix" },
    { "fxType", "Master FX" },
    { "fxSource", "FX Source" },
    { "fxAmount", "FX Amount" },
    { "fxDrive", "FX Drive" },
    { "fxTone", "FX Tone" },
    { "fxBits", "FX Bits" },
    { "fxDownsample", "FX Downsample" },
    { "fxDelaySync", "FX Delay Timing" },
    { "fxDelayDivision", "FX Delay Division" },
    { "fxDelayFree", "FX Delay Time" },
    { "fxFeedback", "FX Feedback" },
    { "fxDecay", "FX Reverb Decay" },
    { "fxDamping", "FX Reverb Damping" },
    { "freeze", "Freeze Buffer" },
    { "freezeB", "Freeze Buffer B" },
    { "recordField", "Recorded Field" },
    { "abBlendEnabled", "A/B Playback Blend" },
    { "abBlend", "A/B Crossfade" },
    { "sequenceResolution", "Sequence Resolution" },
    { "sequenceBars", "Sequence Length" },
    { "sceneQuantize", "Scene Recall Timing" },
    { "captureLength", "Capture Length" },
    { "freezeQuantize", "Freeze Quantize" },
    { "play", "Play" },
    { "loopOn", "Field Loop" },
    { "loopBars", "Loop Length" },
    { "loopPosition", "Loop Position" },
    { "loopLevel", "Loop Level" },
    { "midiOn", "MIDI On" },
    { "velocityOn", "Velocity On" },
    { "keyPitch", "Key Pitch" },
    { "rootNote", "Root Note" },
};

// Base word and name suffix of each head parameter before the second LFO.
const ExpectedParameter headParametersBeforeLfo2[] {
    { "filterType", "Head FX" },
    { "filterCutoff", "Cutoff" },
    { "filterResonance", "Resonance" },
    { "satDrive", "Saturation Drive" },
    { "satTone", "Saturation Tone" },
    { "crushBits", "Bit Depth" },
    { "crushDownsample", "Downsample" },
    { "rhythmMode", "Rhythm Mode" },
    { "rhythmDivision", "Rhythm Division" },
    { "rhythmPhase", "Rhythm Phase" },
    { "rhythmPattern", "Legacy Mask Pattern" },
    { "stutterRepeats", "Stutter Repeats" },
    { "stutterDecay", "Stutter Decay" },
    { "rhythmDuty", "Gate Duty" },
    { "pitch", "Pitch" },
    { "fine", "Fine" },
    { "pitchSnap", "Pitch Snap" },
    { "chokeGroup", "Choke Group" },
    { "lfoDestination", "LFO Destination" },
    { "lfoShape", "LFO Shape" },
    { "lfoTiming", "LFO Timing" },
    { "lfoDivision", "LFO Division" },
    { "lfoRetrigger", "LFO Retrigger" },
    { "lfoRate", "LFO Rate" },
    { "lfoDepth", "LFO Depth" },
};

// These ten rows follow the second LFO's seven rows, so "level" lands on head row 25 + 7 + 8 = 40.
const ExpectedParameter headParametersAfterLfo2[] {
    { "time", "Position" },
    { "size", "Size" },
    { "rate", "Rate" },
    { "stretch", "Legacy Stretch" },
    { "playMode", "Play Mode" },
    { "modeAmount", "Mode Amount" },
    { "sizeLock", "Size Lock" },
    { "level", "Level" },
    { "reverse", "Reverse" },
    { "drift", "Slip" },
};
} // namespace

std::vector<ExpectedParameter> expectedParameters()
{
    std::vector<ExpectedParameter> result (std::begin (globalParameters), std::end (globalParameters));

    // Each literal becomes a juce::String, so the + below joins Strings; the lowercase bus word
    // appears as it is in the name, e.g. "heads Mute".
    for (const juce::String bus : { "input", "heads", "loop" })
    {
        // The loop bus has no monitor level, so the buses give 3 + 3 + 2 = 8 rows.
        if (bus != "loop")
            result.push_back ({ bus + "Level", bus + " Monitor Level" });

        result.push_back ({ bus + "Mute", bus + " Mute" });
        result.push_back ({ bus + "Solo", bus + " Solo" });
    }

    for (int head = 1; head <= 6; ++head)
    {
        const auto idPrefix = "h" + juce::String (head) + "_";
        const auto namePrefix = "Head " + juce::String (head) + " ";

        // Rows are rebuilt for each head; only the prefixes differ between heads.
        std::vector<ExpectedParameter> rows (std::begin (headParametersBeforeLfo2), std::end (headParametersBeforeLfo2));

        // The seven "lfo" rows are repeated for the second LFO, e.g. "lfoRate"/"LFO Rate" becomes
        // "lfo2Rate"/"LFO 2 Rate".
        for (const auto& row : headParametersBeforeLfo2)
            if (row.id.startsWith ("lfo"))
                rows.push_back ({ row.id.replace ("lfo", "lfo2"), row.name.replace ("LFO", "LFO 2") });

        rows.insert (rows.end(), std::begin (headParametersAfterLfo2), std::end (headParametersAfterLfo2));

        // Head 2's first row comes out as "h2_filterType" / "Head 2 Head FX".
        for (const auto& row : rows)
            result.push_back ({ idPrefix + row.id, namePrefix + row.name });

        for (int step = 1; step <= 128; ++step)
        {
            const auto id = idPrefix + "step" + juce::String (step);
            const auto name = namePrefix + "Step " + juce::String (step);

            result.push_back ({ id, name });
            // The order switch, probability, accent matches the kind 0, 1, 2 used by
            // stepParameterIndex.
            result.push_back ({ id + "_probability", name + " Probability" });
            result.push_back ({ id + "_accent", name + " Accent" });
        }
    }

    return result;
}
