#include <gtest/gtest.h>

#include "editor/MarrowfenLook.h"
#include "editor/Palette.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace marrowfen::palette;

namespace
{
const juce::Colour shadowColour { 0xff101216 };
const juce::Colour faceColour { 0xff2a2f34 };
const juce::Colour nothing { 0x00000000 };
const juce::Colour headThree { 0xffff752b };

// The knob's area: x 0, y 0, 114 by 108, so w = h = 100, the centre is (57, 54) and r = 34. The
// arcs stroke radii 35 to 37, the shadow reaches 38, the pointer sits 22.1 from the centre and the
// modulation dot 41. The travel runs from 9 o'clock to 3 o'clock over the top.
constexpr int knobWidth = 114;
constexpr int knobHeight = 108;
constexpr float startAngle = -juce::MathConstants<float>::halfPi;
constexpr float endAngle = juce::MathConstants<float>::halfPi;

// A knob of the smallest kind: 14 wide, so w = 0 and r = 0, at x 10: centre (17, 15).
constexpr int tinyX = 10;
constexpr int tinyWidth = 14;
constexpr int tinyHeight = 30;

struct KnobSetup
{
    float position = 0.5f; // at 12 o'clock
    bool enabled = true;
    std::optional<juce::uint32> accent;
    std::optional<double> modulation;
    bool tiny = false;
};

struct KnobPixelCase
{
    const char* name;
    KnobSetup knob;
    int x, y; // a pixel that the shape named in the case covers whole
    juce::Colour expected;
};

void PrintTo (const KnobPixelCase& c, std::ostream* os) { *os << c.name; }

juce::Image renderKnob (const KnobSetup& setup)
{
    MarrowfenLook look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setEnabled (setup.enabled);

    if (setup.accent)
        slider.getProperties().set ("accent", static_cast<juce::int64> (*setup.accent));
    if (setup.modulation)
        slider.getProperties().set ("modulation", *setup.modulation);

    juce::Image image (juce::Image::ARGB, 120, 110, true);
    {
        juce::Graphics g (image);
        if (setup.tiny)
            look.drawRotarySlider (g, tinyX, 0, tinyWidth, tinyHeight, setup.position, startAngle, endAngle, slider);
        else
            look.drawRotarySlider (g, 0, 0, knobWidth, knobHeight, setup.position, startAngle, endAngle, slider);
    }
    return image;
}

KnobSetup atPosition (float position) { KnobSetup k; k.position = position; return k; }
KnobSetup disabled() { KnobSetup k; k.enabled = false; return k; }
KnobSetup accented (juce::uint32 argb) { KnobSetup k; k.accent = argb; return k; }
KnobSetup modulated (double m, std::optional<juce::uint32> accent = {}) { KnobSetup k; k.modulation = m; k.accent = accent; return k; }
KnobSetup tiny (std::optional<double> m = {}) { KnobSetup k; k.tiny = true; k.modulation = m; return k; }

// The track under the value arc: ink at alpha 0.12 over the shadow disc.
const juce::Colour trackOverShadow = shadowColour.overlaidWith (inkColour.withAlpha (0.12f));
const juce::Colour modulationOfAccent = accentColour.brighter (0.4f);

const double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

class LookKnobPixels : public ::testing::TestWithParam<KnobPixelCase> {};

TEST_P (LookKnobPixels, DrawsTheKnobGeometry)
{
    const auto& c = GetParam();
    const auto actual = renderKnob (c.knob).getPixelAt (c.x, c.y);

    // Allow for the renderer's 8-bit blending; every pair of colours told apart here differs far more.
    constexpr int tolerance = 4;
    EXPECT_NEAR (actual.getAlpha(), c.expected.getAlpha(), tolerance) << actual.toDisplayString (true);
    if (c.expected.getAlpha() > 0)
    {
        EXPECT_NEAR (actual.getRed(), c.expected.getRed(), tolerance) << actual.toDisplayString (true);
        EXPECT_NEAR (actual.getGreen(), c.expected.getGreen(), tolerance) << actual.toDisplayString (true);
        EXPECT_NEAR (actual.getBlue(), c.expected.getBlue(), tolerance) << actual.toDisplayString (true);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, LookKnobPixels,
    ::testing::Values (
        KnobPixelCase { "FaceAtTheCentre", {}, 57, 54, faceColour },
        KnobPixelCase { "FaceInsideTheRadius", {}, 80, 70, faceColour },
        KnobPixelCase { "ShadowBelowTheFace", {}, 57, 90, shadowColour },
        KnobPixelCase { "NothingOutsideTheShadow", {}, 57, 95, nothing },
        // At 10:30, inside the travel already covered: the value arc in the default accent.
        KnobPixelCase { "ValueArcInAccent", {}, 31, 28, accentColour },
        // At 1:30, past the value: only the faint track.
        KnobPixelCase { "TrackPastTheValue", {}, 82, 28, trackOverShadow },
        KnobPixelCase { "ValueArcDisabledAtAlphaPointThree", disabled(), 31, 28, trackOverShadow.overlaidWith (accentColour.withAlpha (0.3f)) },
        KnobPixelCase { "DisabledKeepsTheFace", disabled(), 57, 54, faceColour },
        KnobPixelCase { "DisabledKeepsTheTrack", disabled(), 82, 28, trackOverShadow },
        KnobPixelCase { "DisabledKeepsThePointer", disabled(), 56, 31, inkColour },
        KnobPixelCase { "ValueArcInTheKnobsAccent", accented (headThree.getARGB()), 31, 28, headThree },
        // The pointer dot 0.65 r from the centre at the value's angle, 12 o'clock here.
        KnobPixelCase { "PointerLeftHalf", {}, 56, 31, inkColour },
        KnobPixelCase { "PointerRightHalf", {}, 57, 31, inkColour },
        KnobPixelCase { "ValueAtTheStartDrawsNoArc", atPosition (0.0f), 31, 28, trackOverShadow },
        KnobPixelCase { "PointerAtTheStartAngle", atPosition (0.0f), 34, 53, inkColour },
        // The modulation dot, r + 7 from the centre, in the knob colour brightened by 0.4.
        KnobPixelCase { "ModulationZeroAtTheStart", modulated (0.0), 15, 53, modulationOfAccent },
        KnobPixelCase { "ModulationOneAtTheEnd", modulated (1.0), 98, 54, modulationOfAccent },
        KnobPixelCase { "ModulationHalfAtTwelve", modulated (0.5), 56, 12, modulationOfAccent },
        KnobPixelCase { "ModulationInTheKnobsAccent", modulated (1.0, headThree.getARGB()), 98, 54, headThree.brighter (0.4f) },
        KnobPixelCase { "ModulationOneLeavesTheStartEmpty", modulated (1.0), 15, 53, nothing },
        KnobPixelCase { "ModulationMinusOneDrawsNoDot", modulated (-1.0), 15, 53, nothing },
        KnobPixelCase { "ModulationNaNDrawsNoDot", modulated (notANumber), 15, 53, nothing },
        KnobPixelCase { "ModulationNaNDrawsNoDotAtTheEnd", modulated (notANumber), 98, 54, nothing },
        KnobPixelCase { "NoModulationPropertyDrawsNoDot", {}, 15, 53, nothing },
        // r = 0: an 8-by-8 shadow disc around (17, 15), the pointer at the centre, the dot at radius 7.
        KnobPixelCase { "TinyShadowDisc", tiny(), 17, 17, shadowColour },
        KnobPixelCase { "TinyNothingBeyondTheShadow", tiny(), 17, 20, nothing },
        KnobPixelCase { "TinyPointerAtTheCentre", tiny(), 16, 14, inkColour },
        KnobPixelCase { "TinyModulationAtTheEnd", tiny (1.0), 23, 14, modulationOfAccent },
        KnobPixelCase { "TinyModulationAtTheStart", tiny (0.0), 9, 14, modulationOfAccent },
        KnobPixelCase { "TinyNoModulation", tiny (-1.0), 23, 14, nothing }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A modulation that is absent, negative or not a number leaves the knob exactly as it is without
// one: no dot anywhere, not merely at the two ends of the travel.
TEST (LookKnobModulation, DrawsNothingForMinusOneOrNaN)
{
    const auto unmodulated = renderKnob ({});

    for (const double modulation : { -1.0, -0.001, notANumber })
    {
        const auto image = renderKnob (modulated (modulation));
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), unmodulated.getPixelAt (x, y)) << "modulation " << modulation << " at " << x << ", " << y;
    }
}

TEST (LookColours, SetsTheTenControlColours)
{
    MarrowfenLook look;

    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff292e34));
    EXPECT_EQ (look.findColour (juce::ComboBox::textColourId), inkColour);
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xff51555a));
    EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff292e34));
    EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId), accentColour.darker (0.35f));
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOffId), inkColour);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), inkColour);
    EXPECT_EQ (look.findColour (juce::Slider::trackColourId), accentColour);
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), accentColour);
    EXPECT_EQ (look.findColour (juce::Slider::backgroundColourId), juce::Colour (0xff30343a));
}
