/*
 * Builds the plug-in's parameter layout in one fixed sequence: 36 globals, 8 monitor-bus
 * parameters, then for each of the 6 heads its 42 settings followed by its 128 steps of three
 * parameters each. Every parameter passes through LayoutBuilder, which wraps JUCE's float, int,
 * bool and choice parameters and appends them to a single Layout, so call order alone fixes each
 * parameter's position. The per-head helpers derive IDs from headParamId and the step ID
 * functions, and display names from a "Head n " prefix. Percent-labelled floats all share one
 * attribute set built in layout().
 */
#include "params/ParameterLayout.h"

#include "params/ParameterIds.h"
#include "params/PercentText.h"

namespace marrowfen::params
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// Every ID receives this same version hint through pid.
constexpr int versionHint = 1;

juce::ParameterID pid (const juce::String& id) { return { id, versionHint }; }

// Adds parameters in layout order; every float, int, bool and choice goes through here.
class LayoutBuilder
{
public:
    // Holds only a reference: the Layout passed in must outlive the builder, as it does in
    // layout(), where both live on the same stack frame.
    explicit LayoutBuilder (Layout& target) : layout (target) {}

    // Skew below 1 gives the low end more of the control's travel. With fxDownsample's 1..64 and
    // skew 0.45, the control's midpoint maps to about 1 + 63 · 0.5^(1/0.45) ≈ 14.5 before the
    // interval of 1 snaps it to a whole number. The false keeps the skew one-sided rather than
    // symmetric about the middle.
    void addFloat (const juce::String& id, const juce::String& name, float start, float end, float interval,
                   float defaultValue, const FloatAttributes& attributes = {}, float skew = 1.0f)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            pid (id), name, juce::NormalisableRange<float> (start, end, interval, skew, false), defaultValue, attributes));
    }

    void addInt (const juce::String& id, const juce::String& name, int minimum, int maximum, int defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterInt> (pid (id), name, minimum, maximum, defaultValue));
    }

    void addBool (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultValue));
    }

    void addChoice (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, defaultIndex));
    }

private:
    Layout& layout;
};

// Same order as the first twelve entries of divisionTable, which the fxDelayDivision choice
// indexes directly, so names and note lengths must change together.
const juce::StringArray delayDivisionNames { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1",
                                             "1/8 D", "1/4 D", "1/16 T", "1/8 T", "1/4 T" };

// A choice parameter holds an index into its list, so reordering or inserting names changes which
// entry a saved index selects.
const juce::StringArray lfoDestinationNames { "Off", "Position", "Rate", "Level", "Slip", "Size / Lock",
                                              "Pitch", "Cutoff", "Fine", "Playback Amount", "Resonance",
                                              "Sat Drive", "Sat Tone", "Crush Bits", "Crush Downsample",
                                              "Stutter Division", "Stutter Repeats", "Stutter Decay" };

const juce::StringArray lfoDivisionNames { "8 Bars", "4 Bars", "2 Bars", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32",
                                           "1/64", "1/1 D", "1/2 D", "1/4 D", "1/8 D", "1/1 T", "1/2 T", "1/4 T",
                                           "1/8 T" };

const juce::StringArray lfoShapeNames { "Sine", "Triangle", "Ramp Up", "Ramp Down", "Square", "Sample & Hold",
                                        "Smooth Random" };

// Index 2, Transport, is the setting for which startTransport restarts a head's LFO when playback
// begins.
const juce::StringArray lfoRetriggerNames { "Free-running", "Head Trigger", "Transport" };

// Adds 36 parameters, matching numGlobalParameters; the skews below 1 give short free delay times
// and small downsample factors more of the control's travel.
void addGlobals (LayoutBuilder& b, const FloatAttributes& percent)
{
    const FloatAttributes none;

    b.addFloat ("input", "Input", 0.0f, 2.0f, 0.001f, 1.0f, percent);
    b.addFloat ("bpm", "BPM", 30.0f, 300.0f, 0.1f, 120.0f);
    b.addFloat ("feedback", "Feedback", 0.0f, 0.92f, 0.001f, 0.0f, percent);
    b.addFloat ("mix", "Mix", 0.0f, 1.0f, 0.001f, 0.5f, percent);
    b.addChoice ("fxType", "Master FX", { "Off", "Saturation", "Bitcrush", "Delay", "Reverb" }, 0);
    b.addChoice ("fxSource", "FX Source", { "Input", "Heads", "Field Loop", "All" }, 1);
    b.addFloat ("fxAmount", "FX Amount", 0.0f, 1.0f, 0.001f, 0.35f, percent);
    b.addFloat ("fxDrive", "FX Drive", 0.0f, 24.0f, 0.01f, 6.0f);
    b.addFloat ("fxTone", "FX Tone", 0.0f, 1.0f, 0.001f, 0.8f);
    b.addFloat ("fxBits", "FX Bits", 2.0f, 16.0f, 1.0f, 12.0f);
    b.addFloat ("fxDownsample", "FX Downsample", 1.0f, 64.0f, 1.0f, 1.0f, none, 0.45f);
    b.addChoice ("fxDelaySync", "FX Delay Timing", { "Free", "Sync" }, 1);
    b.addChoice ("fxDelayDivision", "FX Delay Division", delayDivisionNames, 3);
    b.addFloat ("fxDelayFree", "FX Delay Time", 0.01f, 2.0f, 0.001f, 0.25f, none, 0.35f);
    b.addFloat ("fxFeedback", "FX Feedback", 0.0f, 0.92f, 0.001f, 0.35f, percent);
    b.addFloat ("fxDecay", "FX Reverb Decay", 0.0f, 1.0f, 0.001f, 0.5f);
    b.addFloat ("fxDamping", "FX Reverb Damping", 0.0f, 1.0f, 0.001f, 0.5f);
    b.addBool ("freeze", "Freeze Buffer", false);
    b.addBool ("freezeB", "Freeze Buffer B", false);
    b.addChoice ("recordField", "Recorded Field", { "A", "B" }, 0);
    b.addBool ("abBlendEnabled", "A/B Playback Blend", false);
    b.addFloat ("abBlend", "A/B Crossfade", 0.0f, 1.0f, 0.001f, 0.5f, percent);
    b.addChoice ("sequenceResolution", "Sequence Resolution", { "1/16", "1/32" }, 0);
    b.addChoice ("sequenceBars", "Sequence Length", { "1 Bar", "2 Bars", "4 Bars" }, 0);
    b.addChoice ("sceneQuantize", "Scene Recall Timing", { "Immediate", "Beat", "Bar" }, 0);
    b.addChoice ("captureLength", "Capture Length", { "Manual", "1 Bar", "2 Bars", "4 Bars" }, 0);
    b.addChoice ("freezeQuantize", "Freeze Quantize", { "Off", "Beat", "Bar" }, 2);
    b.addBool ("play", "Play", false);
    b.addBool ("loopOn", "Field Loop", false);
    b.addChoice ("loopBars", "Loop Length", { "1 Bar", "2 Bars", "4 Bars" }, 0);
    b.addFloat ("loopPosition", "Loop Position", 0.0f, 1.0f, 0.001f, 0.0f, percent);
    b.addFloat ("loopLevel", "Loop Level", 0.0f, 1.0f, 0.001f, 0.7f, percent);
    b.addBool ("midiOn", "MIDI On", true);
    b.addBool ("velocityOn", "Velocity On", true);
    b.addChoice ("keyPitch", "Key Pitch", { "Off", "Rate", "Pitch" }, 1);
    b.addInt ("rootNote", "Root Note", 36, 84, 60);
}

// Adds 8 parameters: level, mute and solo for input and heads, and only mute and solo for loop,
// giving IDs such as "inputLevel" and "loopSolo". The heads level reaches 2.0, shown as 200%,
// while input stops at 100%.
void addMonitorBuses (LayoutBuilder& b, const FloatAttributes& percent)
{
    // The loop bus has no level here: its level is the global loopLevel.
    for (const juce::String word : { "input", "heads", "loop" })
    {
        if (word != "loop")
            b.addFloat (word + "Level", word + " Monitor Level", 0.0f, word == "heads" ? 2.0f : 1.0f, 0.001f, 1.0f, percent);

        b.addBool (word + "Mute", word + " Mute", false);
        b.addBool (word + "Solo", word + " Solo", false);
    }
}

// Adds one LFO's seven parameters. word sets the ID stem and caption the display text, so head 0
// with word "lfo2" gives IDs such as "h1_lfo2Rate" and names such as "Head 1 LFO 2 Rate".
void addLfo (LayoutBuilder& b, int head, const juce::String& prefix, const juce::String& word,
             const juce::String& caption, const FloatAttributes& percent)
{
    const auto id = [&] (const char* suffix) { return headParamId (head, word + suffix); };
    const auto name = [&] (const char* suffix) { return prefix + caption + suffix; };

    b.addChoice (id ("Destination"), name (" Destination"), lfoDestinationNames, 0);
    b.addChoice (id ("Shape"), name (" Shape"), lfoShapeNames, 0);
    b.addChoice (id ("Timing"), name (" Timing"), { "Free", "Sync" }, 0);
    b.addChoice (id ("Division"), name (" Division"), lfoDivisionNames, 5);
    b.addChoice (id ("Retrigger"), name (" Retrigger"), lfoRetriggerNames, 0);
    b.addFloat (id ("Rate"), name (" Rate"), 0.01f, 20.0f, 0.001f, 1.0f, {}, 0.3f);
    b.addFloat (id ("Depth"), name (" Depth"), -1.0f, 1.0f, 0.001f, 0.0f, percent);
}

// Adds the 42 per-head settings in three groups: 18 effect, rhythm, pitch and choke parameters,
// two LFOs of 7 each, then 10 playback parameters.
void addHeadSettings (LayoutBuilder& b, int head, const FloatAttributes& percent)
{
    const FloatAttributes none;
    const auto prefix = "Head " + juce::String (head + 1) + " ";
    const auto id = [head] (const char* base) { return headParamId (head, base); };

    b.addChoice (id ("filterType"), prefix + "Head FX", { "Off", "Low-pass", "High-pass", "Band-pass", "Saturation", "Bitcrush" }, 0);
    // A skew of 0.25 puts most of the control's travel in the low frequencies: its midpoint sits
    // near 20 + 19980 · 0.5^4 ≈ 1269 Hz.
    b.addFloat (id ("filterCutoff"), prefix + "Cutoff", 20.0f, 20000.0f, 0.1f, 20000.0f, FloatAttributes().withLabel ("Hz"), 0.25f);
    b.addFloat (id ("filterResonance"), prefix + "Resonance", 0.0f, 1.0f, 0.001f, 0.0f, percent);
    b.addFloat (id ("satDrive"), prefix + "Saturation Drive", 0.0f, 24.0f, 0.01f, 6.0f);
    b.addFloat (id ("satTone"), prefix + "Saturation Tone", 0.0f, 1.0f, 0.001f, 0.8f, percent);
    b.addFloat (id ("crushBits"), prefix + "Bit Depth", 2.0f, 16.0f, 1.0f, 12.0f);
    b.addFloat (id ("crushDownsample"), prefix + "Downsample", 1.0f, 64.0f, 1.0f, 1.0f, none, 0.45f);
    b.addChoice (id ("rhythmMode"), prefix + "Rhythm Mode", { "Off", "Stutter" }, 0);
    b.addChoice (id ("rhythmDivision"), prefix + "Rhythm Division", { "1/4", "1/8", "1/16", "1/32", "1/64" }, 2);
    // Index order matches TransportClock::rhythmClock, where 1 follows the head's own clock since
    // its trigger, 2 the free clock and 0 the song.
    b.addChoice (id ("rhythmPhase"), prefix + "Rhythm Phase", { "Transport", "Head Trigger", "Free" }, 0);
    b.addChoice (id ("rhythmPattern"), prefix + "Legacy Mask Pattern",
                 { "All", "Alternating", "Pairs", "Pulse", "Offbeat", "Three", "Tresillo", "Break" }, 1);
    b.addChoice (id ("stutterRepeats"), prefix + "Stutter Repeats", { "2", "4", "8", "Hold" }, 1);
    b.addFloat (id ("stutterDecay"), prefix + "Stutter Decay", 0.0f, 1.0f, 0.01f, 0.15f, percent);
    b.addFloat (id ("rhythmDuty"), prefix + "Gate Duty", 0.0f, 1.0f, 0.01f, 0.5f, percent);
    b.addFloat (id ("pitch"), prefix + "Pitch", -24.0f, 24.0f, 0.01f, 0.0f, FloatAttributes().withLabel ("st"));
    b.addFloat (id ("fine"), prefix + "Fine", -100.0f, 100.0f, 0.1f, 0.0f, FloatAttributes().withLabel ("cents"));
    b.addChoice (id ("pitchSnap"), prefix + "Pitch Snap", { "Free", "Semitone" }, 1);
    b.addChoice (id ("chokeGroup"), prefix + "Choke Group", { "Off", "A", "B", "C" }, 0);

    addLfo (b, head, prefix, "lfo", "LFO", percent);
    addLfo (b, head, prefix, "lfo2", "LFO 2", percent);

    // The default comes from headTimeDefaults, so head must be 0..5; the 0.005..5.995 range holds
    // all six defaults, the largest of which is 5.98.
    b.addFloat (id ("time"), prefix + "Position", 0.005f, 5.995f, 0.001f, headTimeDefaults[head], none, 0.5f);
    b.addFloat (id ("size"), prefix + "Size", 0.01f, 12.0f, 0.001f, 0.25f, none, 0.45f);
    b.addFloat (id ("rate"), prefix + "Rate", 0.25f, 4.0f, 0.001f, 1.0f, none, 0.45f);
    b.addFloat (id ("stretch"), prefix + "Legacy Stretch", 0.0f, 1.0f, 0.001f, 0.0f, percent);
    b.addChoice (id ("playMode"), prefix + "Play Mode", { "Repeat", "Ping-pong", "Scan", "Hold" }, 0);
    b.addFloat (id ("modeAmount"), prefix + "Mode Amount", 0.0f, 1.0f, 0.001f, 0.0f);
    // Choice n from 1 upward reads divisionTable[firstSizeLockEntry + n], so the default 4
    // ("1/16") reads entry 15, which is 0.25 quarter notes.
    b.addChoice (id ("sizeLock"), prefix + "Size Lock",
                 { "Free", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "3/4", "1/1" }, 4);
    b.addFloat (id ("level"), prefix + "Level", 0.0f, 1.25f, 0.001f, 0.7f, percent);
    b.addBool (id ("reverse"), prefix + "Reverse", false);
    b.addFloat (id ("drift"), prefix + "Slip", -1.0f, 1.0f, 0.001f, 0.0f);
}

// Adds three parameters for each of the 128 steps: the switch, its probability (default 100%) and
// its accent, which runs from 0 to 150% with 100% as the default.
void addSteps (LayoutBuilder& b, int head, const FloatAttributes& percent)
{
    const auto prefix = "Head " + juce::String (head + 1) + " ";

    for (int step = 0; step < numSteps; ++step)
    {
        // The factory pattern: one step per head, two steps further along for each head.
        const auto name = prefix + "Step " + juce::String (step + 1);
        // With zero-based indices, head 0 starts with step 0 on, head 1 with step 2, and so on up
        // to head 5 with step 10.
        b.addBool (stepParamId (head, step), name, step == 2 * head);
        b.addFloat (probabilityParamId (head, step), name + " Probability", 0.0f, 1.0f, 0.01f, 1.0f, percent);
        // Kind 2 selects the accent suffix, giving "h1_step1_accent" for the first head's first
        // step.
        b.addFloat (sequenceParamId (head, step, 2), name + " Accent", 0.0f, 1.5f, 0.01f, 1.0f, percent);
    }
}
} // namespace

// Built once and shared by every percent-labelled float, so each one formats and parses text the
// same way.
juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    const auto percent = FloatAttributes().withLabel ("%").withStringFromValueFunction (percentText).withValueFromStringFunction (percentValue);

    Layout result;
    LayoutBuilder builder (result);

    addGlobals (builder, percent);
    addMonitorBuses (builder, percent);

    // Each head's settings and steps are added together, so every head occupies a block of 426
    // consecutive parameters after the first 44.
    for (int head = 0; head < numHeads; ++head)
    {
        addHeadSettings (builder, head, percent);
        addSteps (builder, head, percent);
    }

    return result;
}
} // namespace marrowfen::params
