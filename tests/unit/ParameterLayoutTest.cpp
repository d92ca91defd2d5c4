/*
 * Checks the processor's 2,600 parameters against tables written out independently of the layout
 * code: for every index, the ID, name, kind, range, skew, default, label and value text. One
 * processor is built once for the whole suite and only read, so the tests share its default state.
 * Further tests pin literal IDs at key indices, the one step switched on per head in the factory
 * pattern, the per-head position defaults, the only integer parameter, the percent texts, the ID
 * builders against the index order, and the note lengths in the division table.
 */
#include <gtest/gtest.h>

#include "params/DivisionTable.h"
#include "params/ParameterIds.h"
#include "params/PercentText.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
//==============================================================================
// The expected parameters, written out by hand rather than derived from the layout code, so that
// a slip in the layout (order, range, default, name, text) cannot also slip into the expectation.

enum class Kind { floating, integer, boolean, choice };
// Chooses the label expected from the parameter, and for percent whether its text must match
// percentText; none expects an empty label.
enum class Text { none, percent, hz, semitones, cents };

struct Row
{
    // Per-head rows get their "hN_" prefix and sequence rows their whole ID only in expectedAt, so
    // the tables hold just the shared part.
    juce::String id;   // full ID for global rows; the base word for per-head rows
    juce::String name; // full name for global rows; the name suffix for per-head rows
    Kind kind;
    // These stay at their defaults for bool rows, which checkOther does not compare against the
    // range at all.
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    // Compared against the parameter's real value, not its normalised one; the per-head time row
    // holds NaN here until expectedAt replaces it.
    float defaultValue = 0.0f; // real value; a bool's 0 or 1; a choice's index
    juce::StringArray choices;
    Text text = Text::none;
};

// Skew comes last here so most rows can leave it at 1, but the aggregate below must still list it
// before the default, in the Row field order.
Row floatRow (const char* id, const char* name, float start, float end, float interval, float def,
              Text text = Text::none, float skew = 1.0f)
{
    // Empty choices: a float row compares only its range, default and text in checkFloat.
    return { id, name, Kind::floating, start, end, interval, skew, def, {}, text };
}

Row boolRow (const char* id, const char* name, bool def)
{
    // A bool row counts as a 0..1 range whose default is exactly 0 or 1, which checkOther compares
    // with the parameter's normalised default.
    return { id, name, Kind::boolean, 0.0f, 1.0f, 0.0f, 1.0f, def ? 1.0f : 0.0f, {}, Text::none };
}

Row choiceRow (const char* id, const char* name, const juce::StringArray& texts, int defaultIndex)
{
    // The range runs over the choice indices, e.g. five master FX choices give 0..4 with step 1;
    // checkOther reads only the choices and the default index from it.
    return { id, name, Kind::choice, 0.0f, (float) (texts.size() - 1), 1.0f, 1.0f, (float) defaultIndex, texts, Text::none };
}

// Only start, end and default are checked for an int row; the interval of 1 is just filled in.
Row intRow (const char* id, const char* name, int minimum, int maximum, int def)
{
    return { id, name, Kind::integer, (float) minimum, (float) maximum, 1.0f, 1.0f, (float) def, {}, Text::none };
}

// Shorthand so the long float rows still fit on one line.
constexpr auto P = Text::percent;

const juce::StringArray delayDivisions { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1",
                                         "1/8 D", "1/4 D", "1/16 T", "1/8 T", "1/4 T" };

const juce::StringArray lfoDestinations { "Off", "Position", "Rate", "Level", "Slip", "Size / Lock", "Pitch",
                                          "Cutoff", "Fine", "Playback Amount", "Resonance", "Sat Drive", "Sat Tone",
                                          "Crush Bits", "Crush Downsample", "Stutter Division", "Stutter Repeats",
                                          "Stutter Decay" };

const juce::StringArray lfoDivisions { "8 Bars", "4 Bars", "2 Bars", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32",
                                       "1/64", "1/1 D", "1/2 D", "1/4 D", "1/8 D", "1/1 T", "1/2 T", "1/4 T", "1/8 T" };

const juce::StringArray lfoShapes { "Sine", "Triangle", "Ramp Up", "Ramp Down", "Square", "Sample & Hold", "Smooth Random" };
const juce::StringArray lfoRetriggers { "Free-running", "Head Trigger", "Transport" };

// The 36 global parameters followed by the 8 monitor-bus parameters: indices 0..43.
const std::vector<Row>& globalRows()
{
    // Built once on first use; its order is the layout order, so the position of a row in this
    // list is the parameter index it is expected at.
    static const std::vector<Row> rows {
        floatRow ("input", "Input", 0.0f, 2.0f, 0.001f, 1.0f, P),
        floatRow ("bpm", "BPM", 30.0f, 300.0f, 0.1f, 120.0f),
        floatRow ("feedback", "Feedback", 0.0f, 0.92f, 0.001f, 0.0f, P),
        floatRow ("mix", "Mix", 0.0f, 1.0f, 0.001f, 0.5f, P),
        choiceRow ("fxType", "Master FX", { "Off", "Saturation", "Bitcrush", "Delay", "Reverb" }, 0),
        choiceRow ("fxSource", "FX Source", { "Input", "Heads", "Field Loop", "All" }, 1),
        floatRow ("fxAmount", "FX Amount", 0.0f, 1.0f, 0.001f, 0.35f, P),
        floatRow ("fxDrive", "FX Drive", 0.0f, 24.0f, 0.01f, 6.0f),
        floatRow ("fxTone", "FX Tone", 0.0f, 1.0f, 0.001f, 0.8f),
        floatRow ("fxBits", "FX Bits", 2.0f, 16.0f, 1.0f, 12.0f),
        floatRow ("fxDownsample", "FX Downsample", 1.0f, 64.0f, 1.0f, 1.0f, Text::none, 0.45f),
        choiceRow ("fxDelaySync", "FX Delay Timing", { "Free", "Sync" }, 1),
        choiceRow ("fxDelayDivision", "FX Delay Division", delayDivisions, 3),
        floatRow ("fxDelayFree", "FX Delay Time", 0.01f, 2.0f, 0.001f, 0.25f, Text::none, 0.35f),
        floatRow ("fxFeedback", "FX Feedback", 0.0f, 0.92f, 0.001f, 0.35f, P),
        floatRow ("fxDecay", "FX Reverb Decay", 0.0f, 1.0f, 0.001f, 0.5f),
        floatRow ("fxDamping", "FX Reverb Damping", 0.0f, 1.0f, 0.001f, 0.5f),
        boolRow ("freeze", "Freeze Buffer", false),
        boolRow ("freezeB", "Freeze Buffer B", false),
        choiceRow ("recordField", "Recorded Field", { "A", "B" }, 0),
        boolRow ("abBlendEnabled", "A/B Playback Blend", false),
        floatRow ("abBlend", "A/B Crossfade", 0.0f, 1.0f, 0.001f, 0.5f, P),
        choiceRow ("sequenceResolution", "Sequence Resolution", { "1/16", "1/32" }, 0),
        choiceRow ("sequenceBars", "Sequence Length", { "1 Bar", "2 Bars", "4 Bars" }, 0),
        choiceRow ("sceneQuantize", "Scene Recall Timing", { "Immediate", "Beat", "Bar" }, 0),
        choiceRow ("captureLength", "Capture Length", { "Manual", "1 Bar", "2 Bars", "4 Bars" }, 0),
        choiceRow ("freezeQuantize", "Freeze Quantize", { "Off", "Beat", "Bar" }, 2),
        boolRow ("play", "Play", false),
        boolRow ("loopOn", "Field Loop", false),
        choiceRow ("loopBars", "Loop Length", { "1 Bar", "2 Bars", "4 Bars" }, 0),
        floatRow ("loopPosition", "Loop Position", 0.0f, 1.0f, 0.001f, 0.0f, P),
        floatRow ("loopLevel", "Loop Level", 0.0f, 1.0f, 0.001f, 0.7f, P),
        boolRow ("midiOn", "MIDI On", true),
        boolRow ("velocityOn", "Velocity On", true),
        choiceRow ("keyPitch", "Key Pitch", { "Off", "Rate", "Pitch" }, 1),
        intRow ("rootNote", "Root Note", 36, 84, 60),

        // Monitor buses: the names keep the lower-case bus word; the loop bus has no level here.
        floatRow ("inputLevel", "input Monitor Level", 0.0f, 1.0f, 0.001f, 1.0f, P),
        boolRow ("inputMute", "input Mute", false),
        boolRow ("inputSolo", "input Solo", false),
        floatRow ("headsLevel", "heads Monitor Level", 0.0f, 2.0f, 0.001f, 1.0f, P),
        boolRow ("headsMute", "heads Mute", false),
        boolRow ("headsSolo", "heads Solo", false),
        boolRow ("loopMute", "loop Mute", false),
        boolRow ("loopSolo", "loop Solo", false),
    };
    // The reference stays valid because the vector is a function-local static.
    return rows;
}

// A head's "time" default differs per head; the row carries NaN and the test fills it in.
constexpr float headTimeDefault[6] { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 5.98f };
// Position of the "time" row in headRows: 32 settings come before it, so a row inserted or removed
// above it must change this number.
constexpr int timeRow = 32;

// The 42 per-head settings, base words and name suffixes.
const std::vector<Row>& headRows()
{
    // Like globalRows, order is index order within each head's block of 426: settings 0..41, then
    // the step parameters.
    static const std::vector<Row> rows {
        choiceRow ("filterType", "Head FX", { "Off", "Low-pass", "High-pass", "Band-pass", "Saturation", "Bitcrush" }, 0),
        floatRow ("filterCutoff", "Cutoff", 20.0f, 20000.0f, 0.1f, 20000.0f, Text::hz, 0.25f),
        floatRow ("filterResonance", "Resonance", 0.0f, 1.0f, 0.001f, 0.0f, P),
        floatRow ("satDrive", "Saturation Drive", 0.0f, 24.0f, 0.01f, 6.0f),
        floatRow ("satTone", "Saturation Tone", 0.0f, 1.0f, 0.001f, 0.8f, P),
        floatRow ("crushBits", "Bit Depth", 2.0f, 16.0f, 1.0f, 12.0f),
        floatRow ("crushDownsample", "Downsample", 1.0f, 64.0f, 1.0f, 1.0f, Text::none, 0.45f),
        choiceRow ("rhythmMode", "Rhythm Mode", { "Off", "Stutter" }, 0),
        choiceRow ("rhythmDivision", "Rhythm Division", { "1/4", "1/8", "1/16", "1/32", "1/64" }, 2),
        choiceRow ("rhythmPhase", "Rhythm Phase", { "Transport", "Head Trigger", "Free" }, 0),
        choiceRow ("rhythmPattern", "Legacy Mask Pattern",
                   { "All", "Alternating", "Pairs", "Pulse", "Offbeat", "Three", "Tresillo", "Break" }, 1),
        choiceRow ("stutterRepeats", "Stutter Repeats", { "2", "4", "8", "Hold" }, 1),
        floatRow ("stutterDecay", "Stutter Decay", 0.0f, 1.0f, 0.01f, 0.15f, P),
        floatRow ("rhythmDuty", "Gate Duty", 0.0f, 1.0f, 0.01f, 0.5f, P),
        floatRow ("pitch", "Pitch", -24.0f, 24.0f, 0.01f, 0.0f, Text::semitones),
        floatRow ("fine", "Fine", -100.0f, 100.0f, 0.1f, 0.0f, Text::cents),
        choiceRow ("pitchSnap", "Pitch Snap", { "Free", "Semitone" }, 1),
        choiceRow ("chokeGroup", "Choke Group", { "Off", "A", "B", "C" }, 0),
        choiceRow ("lfoDestination", "LFO Destination", lfoDestinations, 0),
        choiceRow ("lfoShape", "LFO Shape", lfoShapes, 0),
        choiceRow ("lfoTiming", "LFO Timing", { "Free", "Sync" }, 0),
        choiceRow ("lfoDivision", "LFO Division", lfoDivisions, 5),
        choiceRow ("lfoRetrigger", "LFO Retrigger", lfoRetriggers, 0),
        floatRow ("lfoRate", "LFO Rate", 0.01f, 20.0f, 0.001f, 1.0f, Text::none, 0.3f),
        floatRow ("lfoDepth", "LFO Depth", -1.0f, 1.0f, 0.001f, 0.0f, P),
        choiceRow ("lfo2Destination", "LFO 2 Destination", lfoDestinations, 0),
        choiceRow ("lfo2Shape", "LFO 2 Shape", lfoShapes, 0),
        choiceRow ("lfo2Timing", "LFO 2 Timing", { "Free", "Sync" }, 0),
        choiceRow ("lfo2Division", "LFO 2 Division", lfoDivisions, 5),
        choiceRow ("lfo2Retrigger", "LFO 2 Retrigger", lfoRetriggers, 0),
        floatRow ("lfo2Rate", "LFO 2 Rate", 0.01f, 20.0f, 0.001f, 1.0f, Text::none, 0.3f),
        floatRow ("lfo2Depth", "LFO 2 Depth", -1.0f, 1.0f, 0.001f, 0.0f, P),
        floatRow ("time", "Position", 0.005f, 5.995f, 0.001f, std::numeric_limits<float>::quiet_NaN(), Text::none, 0.5f),
        floatRow ("size", "Size", 0.01f, 12.0f, 0.001f, 0.25f, Text::none, 0.45f),
        floatRow ("rate", "Rate", 0.25f, 4.0f, 0.001f, 1.0f, Text::none, 0.45f),
        floatRow ("stretch", "Legacy Stretch", 0.0f, 1.0f, 0.001f, 0.0f, P),
        choiceRow ("playMode", "Play Mode", { "Repeat", "Ping-pong", "Scan", "Hold" }, 0),
        floatRow ("modeAmount", "Mode Amount", 0.0f, 1.0f, 0.001f, 0.0f),
        choiceRow ("sizeLock", "Size Lock", { "Free", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "3/4", "1/1" }, 4),
        floatRow ("level", "Level", 0.0f, 1.25f, 0.001f, 0.7f, P),
        boolRow ("reverse", "Reverse", false),
        floatRow ("drift", "Slip", -1.0f, 1.0f, 0.001f, 0.0f),
    };
    // 42 rows; the last, drift, is what LandmarkIndices expects at index 85 for head 1.
    return rows;
}

// The parameter expected at a zero-based layout index: 44 global and monitor rows, then per
// head 42 settings followed by 128 steps of (switch, probability, accent).
Row expectedAt (int index)
{
    // Indices 0..43 are the global and monitor rows, taken as they stand.
    if (index < 44)
        return globalRows()[(size_t) index];

    // Example: index 76 gives j = 32, head 1, r = 32, which is timeRow, so the row becomes h1_time
    // with head 1's default 0.25.
    const int j = index - 44;
    // 426 = 42 settings + 128 steps x 3; n is the one-based head number used in the ID and the
    // name.
    const int n = j / 426 + 1;
    const int r = j % 426;
    const auto head = "h" + juce::String (n);
    const auto namePrefix = "Head " + juce::String (n) + " ";

    if (r < 42)
    {
        auto row = headRows()[(size_t) r];
        row.id = head + "_" + row.id;
        row.name = namePrefix + row.name;
        // Only the time row's default depends on the head; the NaN from the table is replaced
        // here.
        if (r == timeRow)
            row.defaultValue = headTimeDefault[n - 1];
        return row;
    }

    // Example: index 469 gives j = 425, r = 425, r - 42 = 383, so step 383 / 3 + 1 = 128 and kind
    // 383 % 3 = 2, the accent: h1_step128_accent.
    const int m = (r - 42) / 3 + 1;
    const int kind = (r - 42) % 3;
    const auto stepId = head + "_step" + juce::String (m);
    const auto stepName = namePrefix + "Step " + juce::String (m);

    if (kind == 0)
    {
        // Head n has only step 2n - 1 on: head 1 step 1, head 6 step 11, as
        // FactoryPatternHasOneStepOnPerHead lists by name.
        auto row = boolRow ("", "", m - 1 == 2 * (n - 1)); // the factory pattern: one step per head
        row.id = stepId;
        row.name = stepName;
        return row;
    }

    // Probability runs 0..1 and accent 0..1.5, both percent with a default of 1; kind 1 is
    // probability and 2 the accent.
    auto row = kind == 1 ? floatRow ("", "", 0.0f, 1.0f, 0.01f, 1.0f, P) : floatRow ("", "", 0.0f, 1.5f, 0.01f, 1.0f, P);
    row.id = stepId + (kind == 1 ? "_probability" : "_accent");
    row.name = stepName + (kind == 1 ? " Probability" : " Accent");
    return row;
}

// The text each Text value expects from getLabel; Text::none breaks out and expects an empty
// string.
juce::String expectedLabel (Text text)
{
    switch (text)
    {
        case Text::percent:   return "%";
        case Text::hz:        return "Hz";
        case Text::semitones: return "st";
        case Text::cents:     return "cents";
        case Text::none:      break;
    }
    return {};
}

//==============================================================================
class ParameterLayout : public ::testing::Test
{
protected:
    // One processor for the whole suite: building 2,600 parameters is the slow part.
    static void SetUpTestSuite() { processor = new VanqMarrowfenProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    // Parameters in layout order; position i should also report getParameterIndex() == i.
    static const juce::Array<juce::AudioProcessorParameter*>& parameters() { return processor->getParameters(); }

    // Looks a parameter up by its ID; the callers assert on the result because JUCE returns
    // nullptr for an unknown ID.
    static juce::RangedAudioParameter* parameter (const juce::String& id)
    {
        return processor->getValueTreeState().getParameter (id);
    }

    static VanqMarrowfenProcessor* processor;
};

VanqMarrowfenProcessor* ParameterLayout::processor = nullptr;

void checkFloat (juce::AudioProcessorParameter& parameter, const Row& row)
{
    // The ASSERTs in this helper return only from the helper, so a wrong kind skips the remaining
    // checks for that row while the loop in the test goes on.
    auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter);
    ASSERT_NE (p, nullptr) << "not a float parameter";

    // Exact float comparisons hold because the expectation and the layout both use the same float
    // literals.
    EXPECT_EQ (p->range.start, row.start);
    EXPECT_EQ (p->range.end, row.end);
    EXPECT_EQ (p->range.interval, row.interval);
    EXPECT_EQ (p->range.skew, row.skew);
    // No parameter may use the symmetric skew around the centre of its range.
    EXPECT_FALSE (p->range.symmetricSkew);
    // The parameter state sets each parameter to its default snapped to the interval through the
    // skewed mapping, which may move it by a rounding step (h3_time: 1.0 comes back a few ulps off).
    EXPECT_FLOAT_EQ (p->get(), row.defaultValue);
    // The stored default is normalised; it must match the expected real default mapped through the
    // parameter's own range.
    EXPECT_NEAR (parameter.getDefaultValue(), p->range.convertTo0to1 (row.defaultValue), 1.0e-6f);
    EXPECT_EQ (p->getLabel(), expectedLabel (row.text));

    // A percent parameter shows percentText of its real value; the others keep the framework's
    // number text, which never carries a "%".
    for (const float normalised : { 0.0f, 0.37f, 1.0f })
    {
        const auto text = parameter.getText (normalised, 1024);
        if (row.text == Text::percent)
            EXPECT_EQ (text, marrowfen::params::percentText (p->range.convertFrom0to1 (normalised), 1024));
        else
            EXPECT_FALSE (text.endsWith ("%")) << text;
    }
}

// The non-float kinds: none carries a label, and each must be of the JUCE parameter class its Kind
// names.
void checkOther (juce::AudioProcessorParameter& parameter, const Row& row)
{
    EXPECT_EQ (parameter.getLabel(), juce::String());

    switch (row.kind)
    {
        case Kind::integer:
        {
            auto* p = dynamic_cast<juce::AudioParameterInt*> (&parameter);
            ASSERT_NE (p, nullptr) << "not an int parameter";
            EXPECT_EQ (p->getRange().getStart(), (int) row.start);
            EXPECT_EQ (p->getRange().getEnd(), (int) row.end);
            EXPECT_EQ (p->get(), (int) row.defaultValue);
            break;
        }
        case Kind::boolean:
        {
            auto* p = dynamic_cast<juce::AudioParameterBool*> (&parameter);
            ASSERT_NE (p, nullptr) << "not a bool parameter";
            EXPECT_EQ (p->get(), row.defaultValue > 0.5f);
            EXPECT_EQ (parameter.getDefaultValue(), row.defaultValue);
            break;
        }
        case Kind::choice:
        {
            auto* p = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
            ASSERT_NE (p, nullptr) << "not a choice parameter";
            EXPECT_EQ (p->choices, row.choices);
            EXPECT_EQ (p->getIndex(), (int) row.defaultValue);
            // The normalised default, mapped back to a choice index and rounded, must land on the
            // expected default index.
            EXPECT_EQ (juce::roundToInt (p->convertFrom0to1 (parameter.getDefaultValue())), (int) row.defaultValue);
            break;
        }
        // Float rows are checked in checkFloat, which the test calls instead of this function.
        case Kind::floating:
            break;
    }
}

//==============================================================================
TEST_F (ParameterLayout, EveryParameterMatchesTheTableAtItsIndex)
{
    // 44 + 6 x 426 = 2600; an ASSERT, because with any other count expectedAt would fall out of
    // step with the layout.
    ASSERT_EQ (parameters().size(), 2600); // 36 global + 8 monitor + 6 x (42 + 128 x 3)

    for (int i = 0; i < parameters().size(); ++i)
    {
        auto& parameter = *parameters()[i];
        const auto row = expectedAt (i);
        // Each failure message names the index and the expected ID, so a shifted layout shows
        // where the shift begins.
        SCOPED_TRACE ("index " + juce::String (i) + " (" + row.id + ")");

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, row.id);
        EXPECT_EQ (parameter.getName (1024), row.name);
        // Every parameter reports a version hint of 1.
        EXPECT_EQ (parameter.getVersionHint(), 1);
        EXPECT_EQ (parameter.getParameterIndex(), i);

        if (row.kind == Kind::floating)
            checkFloat (parameter, row);
        else
            checkOther (parameter, row);
    }
}

// Landmarks of the order, stated as literal IDs so a mistake shared by the index formula above
// and the layout would still show.
TEST_F (ParameterLayout, LandmarkIndices)
{
    // Examples: 76 = 44 + 32 for h1_time, 470 = 44 + 426 for head 2, 2216 = 44 + 5 x 426 + 42 for
    // h6_step1, 2599 the last parameter.
    const struct { int index; const char* id; } landmarks[] {
        { 0, "input" },    { 35, "rootNote" },           { 36, "inputLevel" },         { 43, "loopSolo" },
        { 44, "h1_filterType" }, { 76, "h1_time" },      { 85, "h1_drift" },           { 86, "h1_step1" },
        { 87, "h1_step1_probability" }, { 88, "h1_step1_accent" }, { 469, "h1_step128_accent" },
        { 470, "h2_filterType" }, { 2174, "h6_filterType" }, { 2216, "h6_step1" }, { 2599, "h6_step128_accent" },
    };

    for (const auto& landmark : landmarks)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters()[landmark.index]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, juce::String (landmark.id)) << "index " << landmark.index;
    }
}

TEST_F (ParameterLayout, FactoryPatternHasOneStepOnPerHead)
{
    const juce::StringArray onByDefault { "h1_step1", "h2_step3", "h3_step5", "h4_step7", "h5_step9", "h6_step11" };

    int stepsOn = 0;
    // The "_step" ID also matches the probability and accent parameters, but only the switches are
    // bool parameters, so the bool cast leaves out the other two.
    for (auto* p : parameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        if (withId != nullptr && dynamic_cast<juce::AudioParameterBool*> (p) != nullptr
            && withId->paramID.contains ("_step") && p->getValue() > 0.5f)
        {
            ++stepsOn;
            EXPECT_TRUE (onByDefault.contains (withId->paramID)) << withId->paramID;
        }
    }
    // Exactly six switches on, one per head; together with the check above this also rules out a
    // duplicate or a missing head.
    EXPECT_EQ (stepsOn, 6);
}

TEST_F (ParameterLayout, HeadTimeDefaultsPerHead)
{
    // Repeats headTimeDefault on purpose, so a mistake in that table cannot pass unnoticed here;
    // the values lie within the time range 0.005..5.995.
    const float expected[] { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 5.98f };

    for (int head = 0; head < 6; ++head)
    {
        auto* time = dynamic_cast<juce::AudioParameterFloat*> (parameter ("h" + juce::String (head + 1) + "_time"));
        ASSERT_NE (time, nullptr);
        EXPECT_FLOAT_EQ (time->get(), expected[head]) << "head " << head + 1;
    }
}

// Settings that take whole numbers, such as fxBits with interval 1, are float parameters, and the
// rest are choices; only rootNote may be an AudioParameterInt.
TEST_F (ParameterLayout, RootNoteIsTheOnlyIntegerParameter)
{
    int integers = 0;
    for (auto* p : parameters())
        if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
            ++integers;

    EXPECT_EQ (integers, 1);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameter ("rootNote")), nullptr);
}

TEST_F (ParameterLayout, PercentParametersShowWholePercentTexts)
{
    // Real values are turned into normalised ones through each parameter's own range before its
    // text is asked for.
    const struct { const char* id; float real; const char* text; } cases[] {
        { "mix", 0.5f, "50%" },                     // default
        { "input", 1.0f, "100%" },                  // default
        { "input", 2.0f, "200%" },                  // top of range
        { "fxAmount", 0.35f, "35%" },               // default
        { "headsLevel", 2.0f, "200%" },             // the heads bus reaches 200 %
        { "h3_lfoDepth", -1.0f, "-100%" },          // negative keeps its sign
        { "h6_step128_accent", 1.5f, "150%" },      // top of the accent range
        { "h2_step17_probability", 0.25f, "25%" },
        { "h1_level", 1.25f, "125%" },
    };

    for (const auto& c : cases)
    {
        auto* p = parameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // The text is rounded to a whole percent with its sign kept, and the "%" shows in the text
        // as well as in the label.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.real), 1024), juce::String (c.text)) << c.id;
        EXPECT_EQ (p->getLabel(), "%") << c.id;
    }

    // The current value's text goes through the same function.
    EXPECT_EQ (parameter ("loopLevel")->getCurrentValueAsText(), "70%"); // default 0.7
}

//==============================================================================
// Every ID the builders produce names the parameter at the index the layout order gives it.
TEST_F (ParameterLayout, SequenceIdsNameTheParameterAtTheirIndex)
{
    using namespace marrowfen::params;

    // Runs over every step parameter of every head; zero-based head and step as the builders take
    // them.
    for (int head = 0; head < 6; ++head)
        for (int step = 0; step < 128; ++step)
            for (int kind = 0; kind < 3; ++kind)
            {
                // Example: head 1, step 16, kind 1 gives 44 + 426 + 42 + 48 + 1 = 561, the
                // h2_step17_probability parameter.
                const int index = 44 + head * 426 + 42 + step * 3 + kind;
                // Compares pointers, so the ID must find that very parameter object, not merely
                // one with the same name.
                EXPECT_EQ (parameter (sequenceParamId (head, step, kind)), parameters()[index])
                    << "head " << head << " step " << step << " kind " << kind;
            }

    EXPECT_EQ (parameter (headParamId (0, "filterType")), parameters()[44]);
    // 44 + 5 x 426 + 41 = 2215, head 6's last setting, just before h6_step1 at 2216.
    EXPECT_EQ (parameter (headParamId (5, "drift")), parameters()[44 + 5 * 426 + 41]);
}

struct IdCase
{
    juce::String actual;
    const char* expected;
};

TEST (ParameterIds, BuildersFollowTheScheme)
{
    using namespace marrowfen::params;

    // Builders take zero-based head and step numbers and write one-based ones into the ID.
    const IdCase cases[] {
        { headParamId (0, "time"), "h1_time" },
        { headParamId (5, "lfo2Depth"), "h6_lfo2Depth" },
        { stepParamId (0, 0), "h1_step1" },
        { stepParamId (0, 9), "h1_step10" },                  // no leading zeros
        { stepParamId (1, 16), "h2_step17" },
        { stepParamId (5, 127), "h6_step128" },
        { probabilityParamId (2, 15), "h3_step16_probability" },
        { probabilityParamId (5, 127), "h6_step128_probability" },
        { sequenceParamId (1, 16, 0), "h2_step17" },
        { sequenceParamId (1, 16, 1), "h2_step17_probability" },
        { sequenceParamId (1, 16, 2), "h2_step17_accent" },
        { sequenceParamId (5, 127, 2), "h6_step128_accent" },
        { sequenceParamId (0, 0, 7), "h1_step1_accent" },     // any kind but 0 and 1 is the accent
        { sequenceParamId (0, 0, -1), "h1_step1_accent" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, juce::String (c.expected));
}

//==============================================================================
TEST (DivisionTable, NoteLengthsInQuarterNotes)
{
    // 12 delay divisions in the order of the delay division choices, then 9 size locks in the
    // order of the size lock choices without "Free"; lengths in quarter notes, so 1/4 is 1.0.
    const double expected[21] {
        0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, // delay 1/64 .. 1/1
        0.75, 1.5,                               // 1/8 D, 1/4 D
        1.0 / 6, 1.0 / 3, 2.0 / 3,               // 1/16 T, 1/8 T, 1/4 T: the double quotients
        0.03125, 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 3.0, 4.0 // size locks 1/128 .. 1/1
    };

    // 12 delay entries + 9 size lock entries = 21.
    ASSERT_EQ (marrowfen::params::divisionTable.size(), 21u);
    for (size_t i = 0; i < 21; ++i)
        EXPECT_EQ (marrowfen::params::divisionTable[i], expected[i]) << "entry " << i;
}
} // namespace
