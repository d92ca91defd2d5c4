#include <gtest/gtest.h>

#include "params/PercentText.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <limits>
#include <ostream>

namespace
{
using marrowfen::params::percentText;
using marrowfen::params::percentValue;

struct PercentCase
{
    float value;
    const char* text;
    const char* reason;
};

// The value is multiplied by 100 in single precision, then rounded with ties to the even integer.
const PercentCase percentCases[] {
    { 0.7f, "70%", "0.7f x 100 rounds to 70.0f" },
    { 0.125f, "12%", "12.5 is a tie: the even neighbour wins" },
    { 0.285f, "28%", "0.285f x 100 rounds to 28.5f in single precision, a tie going down to 28" },
    { 0.575f, "58%", "0.575f x 100 is 57.4999988 exactly but 57.5f in single precision, a tie going up to 58" },
    { 0.005f, "0%", "0.5 ties to 0" },
    { -0.125f, "-12%", "-12.5 ties to -12; the sign stays" },
    { 1.25f, "125%", "exact" },
    { 1.5f, "150%", "exact" },
    { 0.025f, "2%", "2.5000000373 exactly, 2.5f in single precision: a tie to 2 (3 if rounded in double)" },
    { 0.045f, "4%", "4.5000001788 exactly, 4.5f in single precision: a tie to 4 (5 if rounded in double)" },
    { 0.055f, "6%", "5.4999999702 exactly, 5.5f in single precision: a tie to 6 (5 if rounded in double)" },
    { 0.165f, "16%", "16.5000006557 exactly, 16.5f in single precision: a tie to 16" },
    { -0.575f, "-58%", "mirror of 0.575" },
    { 1.005f, "100%", "100.4999995 exactly, 100.5f in single precision: a tie to 100" },
    { -0.004f, "0%", "-0.4 rounds to zero, which has no sign" },
    { 0.0f, "0%", "zero" },
    { 2.0f, "200%", "top of the heads level" },
    { -1.0f, "-100%", "bottom of an LFO depth" },
};

void PrintTo (const PercentCase& c, std::ostream* os) { *os << c.value << " -> " << c.text; }

class PercentTextCases : public ::testing::TestWithParam<PercentCase> {};

TEST_P (PercentTextCases, WholePercentTiesToEven)
{
    const auto& c = GetParam();
    EXPECT_EQ (percentText (c.value, 1024), juce::String (c.text)) << c.value << ": " << c.reason;
}

INSTANTIATE_TEST_SUITE_P (Table, PercentTextCases, ::testing::ValuesIn (percentCases));

TEST (PercentText, IgnoresTheLengthArgument)
{
    EXPECT_EQ (percentText (0.7f, 0), "70%");
    EXPECT_EQ (percentText (0.7f, 2), "70%");
    EXPECT_EQ (percentText (-1.0f, -1), "-100%");
}

// A host may hand any float to a parameter's text function: values that have no integer percent
// must still give some text rather than reach an out-of-range conversion.
TEST (PercentText, NonFiniteAndHugeValuesGiveText)
{
    const float awkward[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(), 1.0e20f, -1.0e20f };

    for (const float value : awkward)
        EXPECT_TRUE (percentText (value, 1024).endsWith ("%")) << value;
}

//==============================================================================
struct ValueCase
{
    const char* text;
    float value;
};

const ValueCase valueCases[] {
    { "50%", 0.5f },   { "50", 0.5f },      { " 50 % ", 0.5f }, { "0%", 0.0f },    { "100%", 1.0f },
    { "150%", 1.5f },  { "-25%", -0.25f },  { "-100", -1.0f },  { "12.5%", 0.125f }, { "200%", 2.0f },
};

TEST (PercentValue, ReadsTextWithOrWithoutTheSign)
{
    for (const auto& c : valueCases)
        EXPECT_FLOAT_EQ (percentValue (c.text), c.value) << c.text;
}

// A value shown as text reads back as the same whole percent.
TEST (PercentValue, ReadsBackWhatPercentTextShows)
{
    for (int percent = -100; percent <= 200; ++percent)
    {
        const float value = (float) percent / 100.0f;
        EXPECT_NEAR (percentValue (percentText (value, 1024)), value, 1.0e-6f) << percent;
    }
}

//==============================================================================
// Through the parameters themselves, as a host would type a value: the framework's own parser
// would read "50%" as 50, so the percent parameters must use the percent reader.
class PercentParameterText : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = new VanqMarrowfenProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    static juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    static float realValueForText (const char* id, const char* text)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    static VanqMarrowfenProcessor* processor;
};

VanqMarrowfenProcessor* PercentParameterText::processor = nullptr;

TEST_F (PercentParameterText, TypedPercentReadsAsRealValue)
{
    const struct { const char* id; const char* text; float real; } cases[] {
        { "mix", "50%", 0.5f },
        { "mix", "50", 0.5f },
        { "input", "50%", 0.5f },                    // range 0..2: normalised 0.25
        { "input", "150", 1.5f },
        { "headsLevel", "200%", 2.0f },
        { "h1_lfoDepth", "-25%", -0.25f },
        { "h4_step9_accent", "150%", 1.5f },
        { "h2_step3_probability", "75%", 0.75f },
        { "fxFeedback", "35%", 0.35f },
        { "mix", "250%", 1.0f },                     // clamped to the top of the range
    };

    for (const auto& c : cases)
        EXPECT_NEAR (realValueForText (c.id, c.text), c.real, 1.0e-5f) << c.id << " " << c.text;
}

TEST_F (PercentParameterText, TextRoundTripsThroughTheParameter)
{
    for (const char* id : { "mix", "input", "headsLevel", "h5_lfo2Depth", "h6_step128_accent" })
    {
        auto& p = parameter (id);
        for (const float normalised : { 0.0f, 0.1f, 0.5f, 0.73f, 1.0f })
        {
            const auto text = p.getText (normalised, 1024);
            const float real = p.convertFrom0to1 (normalised);
            // The text rounds to a whole percent, so the value read back is within half a percent.
            EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (text)), real, 0.005f + 1.0e-6f) << id << " " << text;
        }
    }
}
} // namespace
