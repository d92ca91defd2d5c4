/*
 * Checks that the embedded font helper returns one shared typeface at the asked height, and that
 * the look gives that face to the controls it styles. The rendering tests compare pixel snapshots.
 * Text in the embedded face must differ from the framework default by more than 50 pixels. A
 * control under the look must match, pixel for pixel, a twin given the embedded font by hand.
 * LookedParent installs the look on a parent only, so children reach it through their parent as
 * they do in the editor.
 */
#include <gtest/gtest.h>

#include "editor/MarrowfenFont.h"
#include "editor/MarrowfenLook.h"

namespace
{
// Renders the component with its children at scale 1, so two components of equal size give images
// of equal size.
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Returns -1 when the sizes differ, which fails both the equal-to-zero and the greater-than-50
// checks.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return -1;

    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}

// Enough glyphs that two different faces cannot draw them alike.
const juce::String sample { "MARROWFEN 0123 ms" };

// A parent that owns the look the way the editor does: installed on the parent only, removed first.
struct LookedParent : juce::Component
{
    LookedParent() { setLookAndFeel (&look); setSize (200, 60); }
    // The body runs before the member look is destroyed, so the component never points at a dead
    // look.
    ~LookedParent() override { setLookAndFeel (nullptr); }

    MarrowfenLook look;
};

// Every label gets the same text and 180 x 30 bounds, so their snapshots compare pixel by pixel.
juce::Label& addLabel (juce::Component& parent, juce::Label& label)
{
    label.setText (sample, juce::dontSendNotification);
    label.setBounds (0, 0, 180, 30);
    parent.addAndMakeVisible (label);
    return label;
}
} // namespace

TEST (MarrowfenFont, CarriesTheEmbeddedTypefaceAtTheAskedHeight)
{
    const auto font = marrowfen::marrowfenFont (12.0f);
    EXPECT_EQ (font.getTypefaceName(), juce::String ("Rajdhani"));
    EXPECT_EQ (font.getHeight(), 12.0f);
    EXPECT_EQ (font.getTypefacePtr(), marrowfen::marrowfenTypeface());
}

TEST (MarrowfenFont, SharesOneTypefaceAndKeepsItForBold)
{
    const auto plain = marrowfen::marrowfenFont (12.0f);
    const auto bold = marrowfen::marrowfenFont (15.0f, true);

    // A system face named like the embedded one would differ in the pointer, not in the name.
    EXPECT_EQ (bold.getTypefacePtr(), plain.getTypefacePtr());
    EXPECT_EQ (bold.getHeight(), 15.0f);
}

TEST (MarrowfenFont, DrawsWhateverLookIsTheDefault)
{
    // The embedded font must not depend on the process-wide default look, which belongs to the host.
    MarrowfenLook look;
    // If the look were the default, both drawings below could use the embedded face and the test
    // would prove nothing.
    ASSERT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*> (&look));

    juce::Image embedded (juce::Image::ARGB, 200, 30, true);
    juce::Image framework (juce::Image::ARGB, 200, 30, true);
    {
        juce::Graphics g (embedded);
        g.setColour (juce::Colours::white);
        g.setFont (marrowfen::marrowfenFont (20.0f));
        g.drawText (sample, 0, 0, 200, 30, juce::Justification::centredLeft);
    }
    {
        juce::Graphics g (framework);
        g.setColour (juce::Colours::white);
        // A bare Font takes its face from the default look, not from the embedded typeface.
        g.setFont (juce::Font (20.0f));
        g.drawText (sample, 0, 0, 200, 30, juce::Justification::centredLeft);
    }
    EXPECT_GT (differingPixels (embedded, framework), 50);
}

TEST (LookFonts, HandsOutTheEmbeddedFaceForEveryControl)
{
    LookedParent parent;
    juce::Label label;
    juce::TextButton button ("HOLD");
    juce::ComboBox box;
    juce::Slider slider;
    for (auto* child : std::initializer_list<juce::Component*> { &label, &button, &box, &slider })
    {
        child->setSize (80, 24);
        parent.addAndMakeVisible (child);
    }

    auto& look = parent.look;
    const auto typeface = marrowfen::marrowfenTypeface();
    EXPECT_EQ (look.getLabelFont (label).getTypefacePtr(), typeface);
    EXPECT_EQ (look.getTextButtonFont (button, 24).getTypefacePtr(), typeface);
    EXPECT_EQ (look.getComboBoxFont (box).getTypefacePtr(), typeface);
    EXPECT_EQ (look.getPopupMenuFont().getTypefacePtr(), typeface);
    EXPECT_EQ (look.getSliderPopupFont (slider).getTypefacePtr(), typeface);
    EXPECT_EQ (look.getAlertWindowMessageFont().getTypefacePtr(), typeface);

    // Heights stay the framework's: a label keeps its own font's height.
    label.setFont (juce::Font (13.0f));
    EXPECT_EQ (look.getLabelFont (label).getHeight(), 13.0f);
}

TEST (LookFonts, ALabelRendersInTheEmbeddedFace)
{
    // The same label three ways: under the look with the label's default font, under the default
    // look with the embedded font set by hand, and under the default look as the framework has it.
    LookedParent looked;
    juce::Label underLook;
    addLabel (looked, underLook);

    juce::Component plainParent;
    plainParent.setSize (200, 60);
    juce::Label embeddedByHand, frameworkDefault;
    // Gives the hand-set label the same height as the looked label's font, so only the face could
    // make their pixels differ.
    addLabel (plainParent, embeddedByHand).setFont (marrowfen::marrowfenFont (underLook.getFont().getHeight()));
    addLabel (plainParent, frameworkDefault);

    const auto lookImage = snapshot (underLook);
    EXPECT_EQ (differingPixels (lookImage, snapshot (embeddedByHand)), 0);
    EXPECT_GT (differingPixels (lookImage, snapshot (frameworkDefault)), 50);
}

TEST (LookFonts, AKnobsTextBoxRendersInTheEmbeddedFace)
{
    auto makeKnob = [] (juce::Component& parent, juce::Slider& knob) -> juce::Label&
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 15);
        knob.setRange (0.0, 1000.0);
        // Each knob shows the same sample text whatever its value, so the text boxes draw
        // identical glyphs.
        knob.textFromValueFunction = [] (double) { return sample; };
        parent.addAndMakeVisible (knob);
        knob.setBounds (0, 0, 120, 60);
        knob.setValue (250.0, juce::dontSendNotification);
        // Refreshes the text box after the value was set without notification.
        knob.updateText();

        for (auto* child : knob.getChildren())
            if (auto* textBox = dynamic_cast<juce::Label*> (child))
                return *textBox;

        // The function-local static keeps the returned reference valid after a failure, so the
        // checks that follow still run, on an empty label.
        ADD_FAILURE() << "the knob has no text box";
        static juce::Label none;
        return none;
    };

    LookedParent looked;
    looked.setSize (200, 80);
    juce::Slider knobUnderLook;
    auto& lookTextBox = makeKnob (looked, knobUnderLook);

    juce::Component plainParent;
    plainParent.setSize (200, 80);
    juce::Slider frameworkKnob, embeddedByHandKnob;
    auto& frameworkTextBox = makeKnob (plainParent, frameworkKnob);
    auto& handTextBox = makeKnob (plainParent, embeddedByHandKnob);
    // Matches the framework text box's height, so only the face separates the two.
    handTextBox.setFont (marrowfen::marrowfenFont (frameworkTextBox.getFont().getHeight()));

    EXPECT_EQ (lookTextBox.getText(), sample);
    // The text box gets its look through the knob from LookedParent, so asking it for a label font
    // shows which face it draws with.
    EXPECT_EQ (lookTextBox.getLookAndFeel().getLabelFont (lookTextBox).getTypefaceName(), juce::String ("Rajdhani"));

    const auto lookImage = snapshot (lookTextBox);
    EXPECT_EQ (differingPixels (lookImage, snapshot (handTextBox)), 0);
    EXPECT_GT (differingPixels (lookImage, snapshot (frameworkTextBox)), 50);
}
