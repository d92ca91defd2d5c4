/*
 * Sets up the editor's colours and typeface, and draws its knobs and disabled linear sliders.
 * drawRotarySlider draws, from back to front, a shadow disc, the knob face, a faint full-travel
 * arc, the value arc, a pointer dot and an optional modulation dot. drawLinearSlider hands every
 * slider to the framework except a disabled horizontal or vertical one, which it draws itself.
 * Each font getter asks LookAndFeel_V4 for its usual font and rebuilds that font in the embedded
 * face. createSliderTextBox builds a SliderValueBox with the framework's colours.
 */
#include "editor/MarrowfenLook.h"

#include "editor/MarrowfenFont.h"
#include "editor/Palette.h"
#include "editor/SliderValueBox.h"

#include <cmath>

namespace
{
const juce::Colour comboAndButtonFill { 0xff292e34 };
const juce::Colour comboOutline { 0xff51555a };
const juce::Colour linearTrackGroove { 0xff30343a };
const juce::Colour knobShadow { 0xff101216 };
const juce::Colour knobFace { 0xff2a2f34 };
constexpr float disabledValueAlpha = 0.3f; // of a disabled control's value arc, track and thumb

// Radius is used for both axes with no rotation, and the arc opens a new sub-path. Angles are
// radians clockwise from twelve o'clock, matching the slider's rotary angles.
juce::Path centredArc (float cx, float cy, float radius, float fromAngle, float toAngle)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    return arc;
}
} // namespace

MarrowfenLook::MarrowfenLook()
{
    using namespace marrowfen::palette;

    // This covers only face lookups that go through this look; the font getters below rebuild
    // their fonts as well, for lookups that go through the default look.
    setDefaultSansSerifTypeface (marrowfen::marrowfenTypeface());

    setColour (juce::ComboBox::backgroundColourId, comboAndButtonFill);
    setColour (juce::ComboBox::textColourId, inkColour);
    setColour (juce::ComboBox::outlineColourId, comboOutline);
    setColour (juce::TextButton::buttonColourId, comboAndButtonFill);
    // A toggled-on button is the accent, darkened, so its ink text still stands out.
    setColour (juce::TextButton::buttonOnColourId, accentColour.darker (0.35f));
    setColour (juce::TextButton::textColourOffId, inkColour);
    setColour (juce::TextButton::textColourOnId, inkColour);
    // drawLinearSlider reads these three colours back through findColour when it draws a disabled
    // slider.
    setColour (juce::Slider::trackColourId, accentColour);
    setColour (juce::Slider::thumbColourId, accentColour);
    setColour (juce::Slider::backgroundColourId, linearTrackGroove);
}

void MarrowfenLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    using namespace marrowfen::palette;

    const auto& properties = slider.getProperties();

    // The accent is stored as a 64-bit integer so that ARGB values above 0x7fffffff survive as positive numbers.
    const auto accentArgb = static_cast<juce::int64> (
        properties.getWithDefault ("accent", static_cast<juce::int64> (accentColour.getARGB())));
    // The low 32 bits are the ARGB value; anything stored above them is dropped.
    const juce::Colour knobColour (static_cast<juce::uint32> (accentArgb & 0xffffffff));

    // A margin of 7 pixels left and right and 4 top and bottom leaves room for the modulation dot.
    const float w = juce::jmax (static_cast<float> (width) - 14.0f, 0.0f);
    const float h = juce::jmax (static_cast<float> (height) - 8.0f, 0.0f);
    const float cx = static_cast<float> (x) + 7.0f + w / 2.0f;
    const float cy = static_cast<float> (y) + 4.0f + h / 2.0f;
    // Example: a 60 by 50 knob gives w 46, h 42 and r about 14.3. The shadow reaches r + 4 and the
    // modulation dot's outer edge r + 9, about 23.3. That fits inside the 25 pixels above and
    // below the centre and the 30 pixels to each side.
    const float r = 0.34f * juce::jmin (w, h);

    g.setColour (knobShadow);
    // The shadow is a 4-pixel ring around the face, drawn first so the face covers its middle.
    g.fillEllipse (cx - r - 4.0f, cy - r - 4.0f, 2.0f * r + 8.0f, 2.0f * r + 8.0f);

    g.setColour (knobFace);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    const juce::PathStrokeType arcStroke (2.0f);
    const float arcRadius = r + 2.0f;

    // The full travel is drawn faintly, so the value arc above it shows how much of the range is
    // used.
    g.setColour (inkColour.withAlpha (0.12f));
    g.strokePath (centredArc (cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle), arcStroke, juce::AffineTransform());

    // The position is interpolated linearly. With angles of -2.4 and 2.4, a position of 0.5 gives
    // 0, straight up.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // A disabled knob keeps its colour but shows its value arc at 0.3 alpha.
    g.setColour (knobColour.withAlpha (slider.isEnabled() ? 1.0f : disabledValueAlpha));
    g.strokePath (centredArc (cx, cy, arcRadius, rotaryStartAngle, angle), arcStroke, juce::AffineTransform());

    // Angles run clockwise from twelve o'clock, hence sin for x and -cos for y.
    const float pointerDistance = 0.65f * r;
    g.setColour (inkColour);
    g.fillEllipse (cx + std::sin (angle) * pointerDistance - 1.5f, cy - std::cos (angle) * pointerDistance - 1.5f, 3.0f, 3.0f);

    // A NaN fails this test, so a broken modulation value draws no dot rather than one at a junk angle.
    const double modulation = properties.getWithDefault ("modulation", -1.0);
    if (modulation >= 0.0)
    {
        // The modulation proportion maps onto the same angular travel as the value. It is not
        // clamped here.
        const float modulationAngle = rotaryStartAngle + static_cast<float> (modulation) * (rotaryEndAngle - rotaryStartAngle);
        const float dotDistance = r + 7.0f;
        g.setColour (knobColour.brighter (0.4f));
        g.fillEllipse (cx + std::sin (modulationAngle) * dotDistance - 2.0f,
                       cy - std::cos (modulationAngle) * dotDistance - 2.0f, 4.0f, 4.0f);
    }
}

void MarrowfenLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                      float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool plainLinear = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical;
    // Enabled sliders and the bar and two- or three-value styles are all drawn by the framework as
    // usual.
    if (slider.isEnabled() || ! plainLinear)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The groove as the framework draws it. The value track and thumb go opaque into one layer that is
    // then laid on faintly, so the thumb keeps one even colour where it covers the track.
    const bool horizontal = slider.isHorizontal();
    // The track is a quarter of the cross size, at most 6: a height of 20 gives 5, a height of 40
    // gives 6.
    const float trackWidth = juce::jmin (6.0f, horizontal ? (float) height * 0.25f : (float) width * 0.25f);
    // A vertical track starts at the bottom edge and ends at the top, so the value fills upward
    // from the minimum.
    const juce::Point<float> start (horizontal ? (float) x : (float) x + (float) width * 0.5f,
                                    horizontal ? (float) y + (float) height * 0.5f : (float) (height + y));
    const juce::Point<float> end (horizontal ? (float) (width + x) : start.x, horizontal ? start.y : (float) y);
    // sliderPos is a pixel coordinate along the track's axis; the other coordinate stays on the
    // track's centre line.
    const juce::Point<float> thumb (horizontal ? sliderPos : start.x, horizontal ? start.y : sliderPos);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path groove;
    groove.startNewSubPath (start);
    groove.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (groove, stroke);

    juce::Path value;
    value.startNewSubPath (start);
    value.lineTo (thumb);
    // The thumb radius is used as the width and height of the thumb's ellipse.
    const auto thumbSize = (float) getSliderThumbRadius (slider);

    // Every draw up to endTransparencyLayer is composited at 0.3 alpha as one image. The two calls
    // must stay paired.
    g.beginTransparencyLayer (disabledValueAlpha);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (value, stroke);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbSize, thumbSize).withCentre (thumb));
    g.endTransparencyLayer();
}

juce::Font MarrowfenLook::getLabelFont (juce::Label& label)
{
    return marrowfen::marrowfenFontLike (LookAndFeel_V4::getLabelFont (label));
}

juce::Label* MarrowfenLook::createSliderTextBox (juce::Slider& slider)
{
    using juce::Slider;
    using juce::TextEditor;

    // The settings of the framework's own box, colour for colour.
    const bool bar = slider.getSliderStyle() == Slider::LinearBar || slider.getSliderStyle() == Slider::LinearBarVertical;
    // The slider takes ownership of the returned label.
    auto* box = new SliderValueBox();
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    box->setColour (juce::Label::textColourId, slider.findColour (Slider::textBoxTextColourId));
    // Bar sliders give the label a transparent background so the bar stays visible behind the
    // text.
    box->setColour (juce::Label::backgroundColourId,
                    bar ? juce::Colours::transparentBlack : slider.findColour (Slider::textBoxBackgroundColourId));
    box->setColour (juce::Label::outlineColourId, slider.findColour (Slider::textBoxOutlineColourId));
    box->setColour (TextEditor::textColourId, slider.findColour (Slider::textBoxTextColourId));
    box->setColour (TextEditor::backgroundColourId,
                    slider.findColour (Slider::textBoxBackgroundColourId).withAlpha (bar ? 0.7f : 1.0f));
    box->setColour (TextEditor::outlineColourId, slider.findColour (Slider::textBoxOutlineColourId));
    box->setColour (TextEditor::highlightColourId, slider.findColour (Slider::textBoxHighlightColourId));

    // With the grey colour scheme, a bar's text turns dark to stay legible over the light bar.
    if (getCurrentColourScheme() == getGreyColourScheme() && bar)
        box->setColour (juce::Label::textColourId, juce::Colours::black.withAlpha (0.7f));

    return box;
}

juce::Font MarrowfenLook::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The framework's choice of height and style is kept; only the face changes.
    return marrowfen::marrowfenFontLike (LookAndFeel_V4::getTextButtonFont (button, buttonHeight));
}

juce::Font MarrowfenLook::getComboBoxFont (juce::ComboBox& box)
{
    return marrowfen::marrowfenFontLike (LookAndFeel_V4::getComboBoxFont (box));
}

juce::Font MarrowfenLook::getPopupMenuFont()
{
    // Popup menus of combo boxes and sliders take their text font from here.
    return marrowfen::marrowfenFontLike (LookAndFeel_V4::getPopupMenuFont());
}

juce::Font MarrowfenLook::getMenuBarFont (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText)
{
    return marrowfen::marrowfenFontLike (LookAndFeel_V4::getMenuBarFont (menuBar, itemIndex, itemText));
}

juce::Font MarrowfenLook::getSliderPopupFont (juce::Slider& slider)
{
    return marrowfen::marrowfenFontLike (LookAndFeel_V4::getSliderPopupFont (slider));
}

juce::Font MarrowfenLook::getTabButtonFont (juce::TabBarButton& button, float height)
{
    return marrowfen::marrowfenFontLike (LookAndFeel_V4::getTabButtonFont (button, height));
}

juce::Font MarrowfenLook::getSidePanelTitleFont (juce::SidePanel& panel)
{
    return marrowfen::marrowfenFontLike (LookAndFeel_V4::getSidePanelTitleFont (panel));
}

// The three alert window fonts follow the same pattern as the getters above.
juce::Font MarrowfenLook::getAlertWindowTitleFont() { return marrowfen::marrowfenFontLike (LookAndFeel_V4::getAlertWindowTitleFont()); }
juce::Font MarrowfenLook::getAlertWindowMessageFont() { return marrowfen::marrowfenFontLike (LookAndFeel_V4::getAlertWindowMessageFont()); }
juce::Font MarrowfenLook::getAlertWindowFont() { return marrowfen::marrowfenFontLike (LookAndFeel_V4::getAlertWindowFont()); }
