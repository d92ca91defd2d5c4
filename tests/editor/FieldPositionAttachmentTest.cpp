// The field-position attachment and the bindings of the loop-start slider and the POSITION and
// SIZE / LOCK knobs: what the host hears, and what the controls show and snap to.

#include "ViewTestSupport.h"

#include "editor/FieldPositionBindings.h"

using namespace viewtest;
using marrowfen::fieldPosition::bindLoopSlider;
using marrowfen::fieldPosition::bindPositionKnob;
using marrowfen::fieldPosition::bindSizeKnob;

namespace
{
// At 48 kHz and 120 bpm (no host tempo) the field holds four 4/4 bars: 8 s, sixteenths of 0.125 s.
constexpr double fieldSeconds = 8.0;
// The POSITION knob keeps its value to 0.00001 of the field.
constexpr double sliderStep = 0.00001;

class FieldPositionAttachmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (0, 0, 200, 20);
        slider.setRange (0.0, 1.0, 0.0);
    }

    // The level parameter (0 .. 1.25) shown on the slider as a proportion of its range.
    std::unique_ptr<FieldPositionAttachment> attachLevel()
    {
        return std::make_unique<FieldPositionAttachment> (
            level, slider, [] (float v) { return (double) v / 1.25; }, [] (double x) { return (float) (x * 1.25); });
    }

    void press (float x, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        slider.mouseDown (mouseEvent (slider, { x, 10.0f }, mods, { x, 10.0f }));
    }
    void drag (float x, float fromX) { slider.mouseDrag (mouseEvent (slider, { x, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), { fromX, 10.0f }, true)); }
    void release (float x, float fromX) { slider.mouseUp (mouseEvent (slider, { x, 10.0f }, juce::ModifierKeys(), { fromX, 10.0f }, true)); }

    std::unique_ptr<VanqMarrowfenProcessor> processor = makePreparedProcessor();
    juce::RangedAudioParameter& level = parameter (*processor, "h1_level");
    juce::Slider slider;
};

using Events = std::vector<std::string>;
} // namespace

TEST_F (FieldPositionAttachmentTest, ShowsTheParameterAtOnceWithoutWritingItBack)
{
    setParameter (*processor, "h1_level", 0.5f);
    HostRecorder host (level);

    auto attachment = attachLevel();

    EXPECT_NEAR (slider.getValue(), 0.4, 1e-6); // 0.5 of 1.25
    EXPECT_EQ (host.events, Events {});
}

TEST_F (FieldPositionAttachmentTest, ADragIsOneGestureWithAWritePerChange)
{
    auto attachment = attachLevel();
    HostRecorder host (level);

    press (40.0f);          // the press itself moves the value: the first write of the gesture
    drag (100.0f, 40.0f);
    drag (100.0f, 40.0f);   // no movement, no write
    drag (150.0f, 40.0f);
    release (150.0f, 40.0f);

    EXPECT_EQ (host.events, (Events { "begin", "write", "write", "write", "end" }));
    EXPECT_NEAR (parameterValue (*processor, "h1_level"), slider.getValue() * 1.25, 0.001);
}

TEST_F (FieldPositionAttachmentTest, AChangeOutsideADragIsOneCompleteGesture)
{
    auto attachment = attachLevel();
    HostRecorder host (level);

    slider.setValue (0.2, juce::sendNotificationSync); // as typed text or a wheel step arrives
    EXPECT_EQ (host.events, (Events { "begin", "write", "end" }));
    EXPECT_NEAR (parameterValue (*processor, "h1_level"), 0.25f, 0.001f);

    host.events.clear();
    slider.setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (host.events, Events {}) << "an unchanged value is not written";
}

TEST_F (FieldPositionAttachmentTest, AltClickReturnsToTheDefaultInOneGesture)
{
    auto attachment = attachLevel();
    setParameter (*processor, "h1_level", 1.0f);
    HostRecorder host (level);

    press (20.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));

    EXPECT_NEAR (parameterValue (*processor, "h1_level"), 0.7f, 0.001f); // the level's default
    EXPECT_NEAR (slider.getValue(), 0.7 / 1.25, 1e-6);
    EXPECT_EQ (host.events, (Events { "begin", "write", "end" }));
}

TEST_F (FieldPositionAttachmentTest, AHostChangeMovesTheSliderWithoutAGestureOrWriteBack)
{
    auto attachment = attachLevel();
    HostRecorder host (level);

    setParameter (*processor, "h1_level", 1.0f);

    EXPECT_NEAR (slider.getValue(), 0.8, 1e-6);
    EXPECT_EQ (host.events, Events { "write" }) << "only the host's own write";
}

TEST_F (FieldPositionAttachmentTest, DestroyingItMidDragEndsTheGesture)
{
    auto attachment = attachLevel();
    HostRecorder host (level);

    press (40.0f);
    drag (120.0f, 40.0f);
    attachment.reset();

    EXPECT_EQ (host.events, (Events { "begin", "write", "write", "end" }));
    EXPECT_FALSE (slider.onDragEnd);
    EXPECT_FALSE (slider.onValueChange);

    release (120.0f, 40.0f);
    EXPECT_EQ (host.events.size(), 4u) << "nothing reaches the parameter once it is gone";
}

//==============================================================================
// The loop-start slider: starts fall on sixteenths of the four-bar field and leave room for the loop.
struct LoopSnapCase
{
    double quartersPerBar;
    int loopBars;      // choice index: 0 "1 Bar", 1 "2 Bars", 2 "4 Bars"
    double attempted;
    double expected;
};

class LoopSnapTest : public ::testing::TestWithParam<LoopSnapCase> {};

TEST_P (LoopSnapTest, SnapsToSixteenthsOfTheFieldWithinTheFreeRange)
{
    const auto c = GetParam();
    auto processor = makePreparedProcessor();
    processor->quartersPerBar.store (c.quartersPerBar);
    setParameter (*processor, "loopBars", (float) c.loopBars);

    FieldLoopPositionSlider slider;
    auto attachment = bindLoopSlider (slider, *processor);

    EXPECT_NEAR (slider.snapValue (c.attempted, juce::Slider::absoluteDrag), c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Meters, LoopSnapTest, ::testing::Values (
    LoopSnapCase { 4.0, 0, 0.3, 19.0 / 64.0 },         // 4/4: a sixteenth is 1/64 of four bars; 19.2 -> 19
    LoopSnapCase { 4.0, 0, 5.5 / 64.0, 6.0 / 64.0 },   // halves go away from zero
    LoopSnapCase { 4.0, 0, 0.9, 0.75 },                // a one-bar loop starts at the fourth bar at most
    LoopSnapCase { 4.0, 0, -0.2, 0.0 },
    LoopSnapCase { 3.0, 0, 0.3, 14.0 / 48.0 },         // 3/4: 1/48; 14.4 -> 14
    LoopSnapCase { 3.0, 0, 0.74, 0.75 },               // 35.52 -> 36/48
    LoopSnapCase { 4.0, 1, 0.6, 0.5 },                 // a two-bar loop starts at the third bar at most
    LoopSnapCase { 4.0, 2, 0.3, 0.0 }));               // a four-bar loop fills the field

TEST (LoopSliderTest, MapsTheFreeRangeAndWritesZeroWhenThereIsNone)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "loopBars", 1.0f); // two bars: starts 0 .. 0.5 of the field
    setParameter (*processor, "loopPosition", 0.5f);

    FieldLoopPositionSlider slider;
    auto attachment = bindLoopSlider (slider, *processor);
    EXPECT_NEAR (slider.getValue(), 0.25, 1e-6);

    slider.setValue (0.125, juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue (*processor, "loopPosition"), 0.25f, 0.001f);

    setParameter (*processor, "loopBars", 2.0f);
    attachment->sendInitialUpdate();
    EXPECT_EQ (slider.getValue(), 0.0);

    slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (*processor, "loopPosition"), 0.0f);
}

//==============================================================================
TEST (PositionKnobTest, ShowsThePositionAsAPercentageOfTheField)
{
    auto processor = makePreparedProcessor();
    HeadTimeSlider knob;
    auto attachment = bindPositionKnob (knob, *processor, 0);

    EXPECT_EQ (knob.getTextFromValue (0.25), "25.0%");
    EXPECT_NEAR (knob.getValueFromText ("50"), 0.5, 1e-12);
    EXPECT_NEAR (knob.getValueFromText ("12.5%"), 0.125, 1e-12);

    // Time 1.0 is a sixth of the way back from the field's end: 8 - 8/6 = 6.667 s, on the sixteenth
    // grid 6.625 s (53 sixteenths), shown as a proportion of the 8 s field.
    setParameter (*processor, "h1_time", 1.0f);
    EXPECT_NEAR (knob.getValue(), 6.625 / fieldSeconds, sliderStep);
}

TEST (PositionKnobTest, TypedValuesLandOnPositionsTheHeadCanTake)
{
    auto processor = makePreparedProcessor();
    HeadTimeSlider knob;
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
    knob.setBounds (0, 0, 80, 100);
    auto attachment = bindPositionKnob (knob, *processor, 1);

    juce::Label* box = nullptr;
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);

    box->setText ("33", juce::sendNotificationSync);

    // 33 % of 8 s is 2.64 s; the nearest sixteenth is 2.625 s (21 of them).
    EXPECT_NEAR (knob.getValue(), 2.625 / fieldSeconds, sliderStep);
    EXPECT_NEAR (processor->timeValueToSeconds (parameterValue (*processor, "h2_time")), 2.625, 1e-6);
}

TEST (PositionKnobTest, GrabbingTheKnobSelectsItsHeadBeforeTheGestureBegins)
{
    auto processor = makePreparedProcessor();
    processor->selectedHead.store (0);

    HeadTimeSlider knob;
    knob.setSliderStyle (juce::Slider::LinearHorizontal);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setBounds (0, 0, 200, 20);
    auto attachment = bindPositionKnob (knob, *processor, 3);

    HostRecorder host (parameter (*processor, "h4_time"));
    int selectedAtBegin = -1;
    host.onGesture = [&] (bool starting) { if (starting) selectedAtBegin = processor->selectedHead.load(); };

    knob.mouseDown (mouseEvent (knob, { 50.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), { 50.0f, 10.0f }));
    knob.mouseUp (mouseEvent (knob, { 50.0f, 10.0f }, juce::ModifierKeys(), { 50.0f, 10.0f }));

    EXPECT_EQ (selectedAtBegin, 3);
    ASSERT_FALSE (host.events.empty());
    EXPECT_EQ (host.events.front(), "begin");
    EXPECT_EQ (host.events.back(), "end");
}

TEST (PositionKnobTest, AltClickReturnsToTheDefaultAsMappedWhenBound)
{
    auto processor = makePreparedProcessor();
    HeadTimeSlider knob;
    auto attachment = bindPositionKnob (knob, *processor, 0);

    // Head 1's default time 0.25: 8 - 8 * 0.25 / 6 = 7.667 s, on the sixteenth grid 7.625 s.
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_NEAR (knob.getDoubleClickReturnValue(), 7.625 / fieldSeconds, sliderStep);
}

//==============================================================================
TEST (SizeKnobTest, ShowsALocksNoteLengthWhateverTheSizeHolds)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, "h1_size", 2.0f);
    setParameter (*processor, "h1_sizeLock", 4.0f); // "1/16"

    HeadTimeSlider knob;
    auto attachment = bindSizeKnob (knob, *processor, 0);

    // A sixteenth note at 120 bpm lasts 60 / 120 / 4 s.
    EXPECT_NEAR (knob.getValue(), 0.125, 1e-9);
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "0.125 s");

    setParameter (*processor, "h1_sizeLock", 0.0f); // "Free"
    attachment->sendInitialUpdate();
    EXPECT_NEAR (knob.getValue(), 2.0, 1e-6);
}

TEST (SizeKnobTest, RangeIsOneBarAtMostTwelveSecondsAndTextsReadBack)
{
    auto processor = makePreparedProcessor();
    HeadTimeSlider knob;
    auto attachment = bindSizeKnob (knob, *processor, 2);

    EXPECT_DOUBLE_EQ (knob.getMinimum(), 0.01);
    EXPECT_NEAR (knob.getMaximum(), 2.0, 1e-9); // one 4/4 bar at 120 bpm
    EXPECT_EQ (knob.getTextFromValue (0.25), "0.250 s");
    EXPECT_NEAR (knob.getValueFromText ("0.75 s"), 0.75, 1e-12);

    setParameter (*processor, "bpm", 30.0f); // a bar of 8 s
    EXPECT_NEAR (marrowfen::fieldPosition::sizeKnobMaximum (*processor), 8.0, 1e-9);
}
