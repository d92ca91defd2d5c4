/*
 * Tests the editor's value texts: the strings a knob shows for a parameter value, and the values
 * read back from what a user types. It covers plain percent knobs, head texture effects and master
 * effects. Table-driven gtest suites feed each case into one check. The text tables pin exact
 * formats (decimal counts, unit switches, the Q mapping), and the parse tables pin which suffixes
 * and bare numbers are accepted. A round-trip suite then sends every shown value of each effect
 * and knob pair through the text function and back through the matching value function, so
 * formatting and parsing rules must change together.
 */
#include <gtest/gtest.h>

#include "editor/ValueTexts.h"

#include <cmath>
#include <vector>

using namespace marrowfen::texts;

namespace
{
// Head texture types: 1-3 filters, 4 saturation, 5 bitcrush. Master types: 1 saturation, 2 bitcrush,
// 3 delay, 4 reverb.
struct TextCase
{
    // Becomes the gtest case name through caseName, so it must be a valid test name and unique
    // within its instantiation.
    const char* name;
    int fxType;
    int knob;
    // In the parameter's own units: dB for drive, Hz for cutoff, a 0 to 1 fraction for tone and
    // resonance, seconds for delay time (0.25 shows as "250 ms").
    double value;
    const char* text;
};

// Mirrors TextCase with text and value swapped; value is what the value function must return,
// within 1e-9.
struct ParseCase
{
    const char* name;
    int fxType;
    int knob;
    const char* text;
    double value;
};

// Converts the case name to the std::string that the name-generator lambdas below must return.
std::string caseName (const char* name) { return name; }
// Lets gtest print a failing case by its name rather than as raw struct bytes.
void PrintTo (const TextCase& c, std::ostream* os) { *os << c.name; }
void PrintTo (const ParseCase& c, std::ostream* os) { *os << c.name; }
} // namespace

//==============================================================================
struct PercentTextCase
{
    double value;
    const char* text;
};

// Percent cases are identified in failure output by their expected text.
void PrintTo (const PercentTextCase& c, std::ostream* os) { *os << c.text; }

class KnobPercentText : public ::testing::TestWithParam<PercentTextCase> {};

TEST_P (KnobPercentText, ShowsTheValueTimesAHundredInGeneralFormat)
{
    // The comparison is exact on juce::String, so 0.7 must give "70%", not "70.0%", and 0.355 must
    // give "35.5%".
    EXPECT_EQ (knobPercentText (GetParam().value), juce::String (GetParam().text));
}

// General format keeps the significant decimals and drops trailing zeros; nothing is cut to an integer.
INSTANTIATE_TEST_SUITE_P (Examples, KnobPercentText,
                          ::testing::Values (PercentTextCase { 0.355, "35.5%" }, PercentTextCase { 0.7, "70%" },
                                             PercentTextCase { -0.5, "-50%" }, PercentTextCase { -1.0, "-100%" },
                                             PercentTextCase { 0.333, "33.3%" }, PercentTextCase { 0.0, "0%" },
                                             PercentTextCase { 1.0, "100%" }, PercentTextCase { 0.12345, "12.345%" }));

struct PercentParseCase
{
    const char* text;
    double value;
};

void PrintTo (const PercentParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class KnobPercentValue : public ::testing::TestWithParam<PercentParseCase> {};

TEST_P (KnobPercentValue, ReadsTheLeadingNumberAsAPercentage)
{
    // Tolerance is needed because values such as 35.5 / 100 are not exact in binary floating
    // point.
    EXPECT_NEAR (knobPercentValue (GetParam().text), GetParam().value, 1.0e-12);
}

// The "70 %" case shows that a space before the sign is accepted, since only the leading number is
// read.
INSTANTIATE_TEST_SUITE_P (Examples, KnobPercentValue,
                          ::testing::Values (PercentParseCase { "35.5", 0.355 }, PercentParseCase { "35.5%", 0.355 },
                                             PercentParseCase { "-100%", -1.0 }, PercentParseCase { "70 %", 0.7 },
                                             // No leading number reads as 0; the slider clamps it to its range.
                                             PercentParseCase { "loud", 0.0 }, PercentParseCase { "", 0.0 }));

//==============================================================================
class HeadFxText : public ::testing::TestWithParam<TextCase> {};

TEST_P (HeadFxText, ShowsTheValueInTheUnitOfTheBoundParameter)
{
    const auto& c = GetParam();
    // Exact string equality, so spacing between number and unit and the number of decimals are
    // both part of the contract.
    EXPECT_EQ (headFxText (c.fxType, c.knob, c.value), juce::String (c.text));
}

INSTANTIATE_TEST_SUITE_P (
    Table, HeadFxText,
    ::testing::Values (TextCase { "SaturationDriveOneDecimal", 4, 0, 6.0, "6.0 dB" },
                       TextCase { "SaturationDriveMaximum", 4, 0, 24.0, "24.0 dB" },
                       TextCase { "SaturationTonePercent", 4, 1, 0.8, "80%" },
                       TextCase { "SaturationToneFraction", 4, 1, 0.355, "35.5%" },
                       TextCase { "Bits", 5, 0, 12.0, "12 bits" },
                       TextCase { "Downsample", 5, 1, 4.0, "4x" },
                       // Cutoff switches to kHz with two decimals at 1000 Hz.
                       TextCase { "CutoffOneKilohertz", 1, 0, 1000.0, "1.00 kHz" },
                       TextCase { "CutoffTop", 2, 0, 20000.0, "20.00 kHz" },
                       TextCase { "CutoffKilohertzRounded", 3, 0, 2346.0, "2.35 kHz" },
                       TextCase { "CutoffJustBelowKilohertz", 1, 0, 999.9, "999.9 Hz" },
                       TextCase { "CutoffHertzGeneralFormat", 2, 0, 440.5, "440.5 Hz" },
                       TextCase { "CutoffBottom", 3, 0, 20.0, "20 Hz" },
                       // Resonance shows the filter Q = 0.5 + 7.5 x value.
                       TextCase { "ResonanceMinimumQ", 1, 1, 0.0, "0.50 Q" },
                       TextCase { "ResonanceMaximumQ", 2, 1, 1.0, "8.00 Q" },
                       TextCase { "ResonanceMiddleQ", 3, 1, 0.5, "4.25 Q" }),
    [] (const auto& testInfo) { return caseName (testInfo.param.name); });

class HeadFxValue : public ::testing::TestWithParam<ParseCase> {};

TEST_P (HeadFxValue, ReadsTypedTextBackIntoTheParameter)
{
    const auto& c = GetParam();
    // Absolute tolerance of 1e-9 absorbs rounding in the Q inverse and in the kHz scaling.
    EXPECT_NEAR (headFxValue (c.fxType, c.knob, c.text), c.value, 1.0e-9);
}

// Parsing inverts the shown units: a k or K suffix multiplies by 1000, so "2.5k" reads as 2500,
// and Q text maps back as (Q − 0.5) / 7.5, so "4.25" reads as 0.5. Text with no number reads as 0.
INSTANTIATE_TEST_SUITE_P (
    Table, HeadFxValue,
    ::testing::Values (ParseCase { "KilohertzText", 1, 0, "2.5 kHz", 2500.0 },
                       ParseCase { "LowerCaseK", 2, 0, "2.5k", 2500.0 },
                       ParseCase { "UpperCaseK", 3, 0, "2.5K", 2500.0 },
                       ParseCase { "OneAndAHalfK", 1, 0, "1.5k", 1500.0 },
                       ParseCase { "HertzText", 1, 0, "440.5 Hz", 440.5 },
                       ParseCase { "BareHertz", 2, 0, "440", 440.0 },
                       ParseCase { "QTextMinimum", 1, 1, "0.50 Q", 0.0 },
                       ParseCase { "QTextMaximum", 2, 1, "8.00 Q", 1.0 },
                       ParseCase { "BareQ", 3, 1, "4.25", 0.5 },
                       ParseCase { "ToneWithPercent", 4, 1, "80%", 0.8 },
                       // A bare tone reads as a percentage, as on the master tone and every percent knob.
                       ParseCase { "BareToneIsAPercentage", 4, 1, "80", 0.8 },
                       ParseCase { "DriveText", 4, 0, "6.0 dB", 6.0 },
                       ParseCase { "BitsText", 5, 0, "12 bits", 12.0 },
                       ParseCase { "DownsampleText", 5, 1, "4x", 4.0 },
                       ParseCase { "NoNumber", 4, 0, "hot", 0.0 }),
    [] (const auto& testInfo) { return caseName (testInfo.param.name); });

//==============================================================================
class MasterFxText : public ::testing::TestWithParam<TextCase> {};

TEST_P (MasterFxText, ShowsTheValueInTheUnitOfTheBoundParameter)
{
    const auto& c = GetParam();
    // Same exact-string check as the head table, with master effect numbering.
    EXPECT_EQ (masterFxText (c.fxType, c.knob, c.value), juce::String (c.text));
}

// Delay time is stored in seconds and shown in milliseconds in general format: 0.0125 s gives
// "12.5 ms", and 0.01 s gives "10 ms" with no decimals.
INSTANTIATE_TEST_SUITE_P (Table, MasterFxText,
                          ::testing::Values (TextCase { "SaturationDrive", 1, 0, 6.0, "6.0 dB" },
                                             TextCase { "SaturationTone", 1, 1, 0.8, "80%" },
                                             TextCase { "Bits", 2, 0, 12.0, "12 bits" },
                                             TextCase { "Downsample", 2, 1, 4.0, "4x" },
                                             TextCase { "DelayTimeInMilliseconds", 3, 0, 0.25, "250 ms" },
                                             TextCase { "DelayTimeShortest", 3, 0, 0.01, "10 ms" },
                                             TextCase { "DelayTimeFraction", 3, 0, 0.0125, "12.5 ms" },
                                             TextCase { "DelayFeedback", 3, 1, 0.35, "35%" },
                                             TextCase { "ReverbDecay", 4, 0, 0.5, "50%" },
                                             TextCase { "ReverbDamping", 4, 1, 0.333, "33.3%" }),
                          [] (const auto& testInfo) { return caseName (testInfo.param.name); });

class MasterFxValue : public ::testing::TestWithParam<ParseCase> {};

TEST_P (MasterFxValue, ReadsTypedTextBackIntoTheParameter)
{
    const auto& c = GetParam();
    // Master parsing is checked within the same 1e-9 absolute tolerance as head parsing.
    EXPECT_NEAR (masterFxValue (c.fxType, c.knob, c.text), c.value, 1.0e-9);
}

// Bare numbers take the shown unit: "500" on delay time reads as 500 ms, so 0.5 s, and "35" on
// feedback reads as 35%, so 0.35.
INSTANTIATE_TEST_SUITE_P (Table, MasterFxValue,
                          ::testing::Values (ParseCase { "DriveText", 1, 0, "6.0 dB", 6.0 },
                                             ParseCase { "ToneWithPercent", 1, 1, "80%", 0.8 },
                                             ParseCase { "BareTone", 1, 1, "80", 0.8 },
                                             ParseCase { "BitsText", 2, 0, "12 bits", 12.0 },
                                             ParseCase { "DownsampleText", 2, 1, "4x", 4.0 },
                                             ParseCase { "BareMilliseconds", 3, 0, "500", 0.5 },
                                             ParseCase { "MillisecondText", 3, 0, "250 ms", 0.25 },
                                             ParseCase { "FeedbackText", 3, 1, "35%", 0.35 },
                                             ParseCase { "BareFeedback", 3, 1, "35", 0.35 },
                                             ParseCase { "DecayText", 4, 0, "50%", 0.5 },
                                             ParseCase { "BareDamping", 4, 1, "50", 0.5 }),
                          [] (const auto& testInfo) { return caseName (testInfo.param.name); });

//==============================================================================
// Every value that a text shows exactly must read back as itself, so typing what a knob shows never
// moves it.
struct RoundTripCase
{
    const char* name;
    // Chooses between the master and head pair of text and value functions; fxType is read in that
    // side's numbering.
    bool master;
    int fxType;
    int knob;
    // Each value is checked on its own, so a failure names the text that did not read back.
    std::vector<double> values;
};

void PrintTo (const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ValueTextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P (ValueTextRoundTrip, ReadsEveryShownValueBackAsItself)
{
    const auto& c = GetParam();

    for (const double value : c.values)
    {
        // Text and value functions are taken from the same side, since the same fxType number
        // means a different effect on each.
        const auto text = c.master ? masterFxText (c.fxType, c.knob, value) : headFxText (c.fxType, c.knob, value);
        const double readBack = c.master ? masterFxValue (c.fxType, c.knob, text) : headFxValue (c.fxType, c.knob, text);
        // The tolerance scales with magnitude, so 20000 Hz may drift by 2e-5, while fractions near
        // 0 keep a 1e-9 absolute bound.
        EXPECT_NEAR (readBack, value, 1.0e-9 * std::max (1.0, std::abs (value))) << "text " << text;
    }
}

namespace
{
// Both ends are inclusive: integersFrom (2, 16) yields 15 values, and first greater than last
// yields an empty list.
std::vector<double> integersFrom (int first, int last)
{
    std::vector<double> values;
    for (int v = first; v <= last; ++v)
        values.push_back (v);
    return values;
}

// 999.9 and 1000 straddle the Hz to kHz switch; 12340 has exactly two kHz decimals (12.34), so it
// survives that rounding.
const std::vector<double> cutoffs { 20.0, 55.5, 440.5, 999.9, 1000.0, 2500.0, 12340.0, 20000.0 };
const std::vector<double> resonances { 0.0, 0.1, 0.5, 0.9, 1.0 };          // Q 0.50, 1.25, 4.25, 7.25, 8.00
// 0.001 shows as "0.1%", which checks that small fractions keep their significant digit through
// the text.
const std::vector<double> fractions { 0.0, 0.001, 0.355, 0.5, 0.8, 0.92, 1.0 }; // percent texts
// Drives have at most one decimal, matching the one-decimal dB text, so "12.3 dB" reads back
// exactly.
const std::vector<double> drives { 0.0, 0.5, 6.0, 12.3, 24.0 };
// 1.999 s shows as "1999 ms", which checks that four-digit millisecond texts keep every digit.
const std::vector<double> delayTimes { 0.01, 0.0125, 0.25, 0.5, 1.999, 2.0 };
} // namespace

// Each effect and knob pair gets its own named case, so a failure points at one pairing.
INSTANTIATE_TEST_SUITE_P (
    EveryPair, ValueTextRoundTrip,
    ::testing::Values (RoundTripCase { "HeadLowPassCutoff", false, 1, 0, cutoffs },
                       RoundTripCase { "HeadHighPassCutoff", false, 2, 0, cutoffs },
                       RoundTripCase { "HeadBandPassCutoff", false, 3, 0, cutoffs },
                       RoundTripCase { "HeadLowPassResonance", false, 1, 1, resonances },
                       RoundTripCase { "HeadHighPassResonance", false, 2, 1, resonances },
                       RoundTripCase { "HeadBandPassResonance", false, 3, 1, resonances },
                       RoundTripCase { "HeadSaturationDrive", false, 4, 0, drives },
                       RoundTripCase { "HeadSaturationTone", false, 4, 1, fractions },
                       RoundTripCase { "HeadBits", false, 5, 0, integersFrom (2, 16) },
                       RoundTripCase { "HeadDownsample", false, 5, 1, integersFrom (1, 64) },
                       RoundTripCase { "MasterSaturationDrive", true, 1, 0, drives },
                       RoundTripCase { "MasterSaturationTone", true, 1, 1, fractions },
                       RoundTripCase { "MasterBits", true, 2, 0, integersFrom (2, 16) },
                       RoundTripCase { "MasterDownsample", true, 2, 1, integersFrom (1, 64) },
                       RoundTripCase { "MasterDelayTime", true, 3, 0, delayTimes },
                       RoundTripCase { "MasterDelayFeedback", true, 3, 1, fractions },
                       RoundTripCase { "MasterReverbDecay", true, 4, 0, fractions },
                       RoundTripCase { "MasterReverbDamping", true, 4, 1, fractions }),
    [] (const auto& testInfo) { return caseName (testInfo.param.name); });

TEST (PercentRoundTrip, ReadsEveryShownValueBackAsItself)
{
    // Includes negative values down to -100% as well as 0.001, which shows as "0.1%", so sign and
    // small significant digits both survive the round trip.
    for (const double value : { -1.0, -0.5, 0.0, 0.001, 0.355, 0.7, 1.0 })
        EXPECT_NEAR (knobPercentValue (knobPercentText (value)), value, 1.0e-12) << knobPercentText (value);
}
