// The field view: what a press and a drag in the lanes do to the heads' positions, and what the
// plot draws, checked on the pixels of a small view.

#include "ViewTestSupport.h"

#include "editor/Palette.h"
#include "params/ParameterIds.h"
#include "views/HistoryView.h"

using namespace viewtest;
using namespace marrowfen::palette;

namespace
{
// A 202 x 169 view has a plot 200 wide and 100 high from (1, 1), and six lanes of 68 / 6 pixels
// from y = 101. The empty field lasts 8 s (four bars at 120 bpm); a sixteenth is 0.125 s.
constexpr int viewWidth = 202, viewHeight = 169;
constexpr float laneTop = 101.0f, laneHeight = 68.0f / 6.0f;
constexpr int fieldLength = 8 * 48000;

float laneY (int lane) { return laneTop + ((float) lane + 0.5f) * laneHeight; }
float xOfFraction (double fraction) { return 1.0f + (float) fraction * 200.0f; }

class HistoryViewTest : public ::testing::Test
{
protected:
    HistoryViewTest() { view.setBounds (0, 0, viewWidth, viewHeight); }

    void press (float x, float y) { view.mouseDown (mouseEvent (view, { x, y }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), { x, y })); }
    void drag (float x, float y) { view.mouseDrag (mouseEvent (view, { x, y }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), {}, true)); }
    void release (float x, float y) { view.mouseUp (mouseEvent (view, { x, y }, juce::ModifierKeys(), {}, true)); }

    float headTime (int head) { return parameterValue (*processor, marrowfen::params::headParamId (head, "time")); }

    juce::Image render() { return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f); }

    std::unique_ptr<VanqMarrowfenProcessor> processor = makePreparedProcessor();
    FieldEngine& engine = processor->getActiveFieldEngine();
    HistoryView view { *processor };
};
} // namespace

TEST_F (HistoryViewTest, APressInThePlotNeitherSelectsNorMoves)
{
    ASSERT_EQ (engine.getPublishedLength(), fieldLength);
    processor->selectedHead.store (4);
    int selected = -1;
    view.onHeadSelected = [&] (int head) { selected = head; };

    std::vector<std::unique_ptr<HostRecorder>> hosts;
    std::vector<float> before;
    for (int head = 0; head < 6; ++head)
    {
        hosts.push_back (std::make_unique<HostRecorder> (parameter (*processor, marrowfen::params::headParamId (head, "time"))));
        before.push_back (headTime (head));
    }

    press (100.0f, 50.0f);
    drag (10.0f, 50.0f);
    release (10.0f, 50.0f);

    EXPECT_EQ (processor->selectedHead.load(), 4);
    EXPECT_EQ (selected, -1);
    for (int head = 0; head < 6; ++head)
    {
        EXPECT_TRUE (hosts[(size_t) head]->events.empty()) << "head " << head + 1;
        EXPECT_EQ (headTime (head), before[(size_t) head]);
    }
}

TEST_F (HistoryViewTest, DraggingALaneMovesItsHeadOnTheGridAndHoldsAtTheFieldsEnds)
{
    HostRecorder host (parameter (*processor, "h3_time"));
    int selected = -1;
    view.onHeadSelected = [&] (int head) { selected = head; };

    // The time value of a position: 6 at the field's start, 0 at its end, within 0.005 .. 5.995;
    // the parameter keeps it to 0.001.
    const auto timeOf = [] (double seconds) { return juce::jlimit (0.005, 5.995, (1.0 - seconds / 8.0) * 6.0); };

    press (xOfFraction (0.3), laneY (2)); // 2.4 s: the nearest sixteenth is 2.375 s
    EXPECT_EQ (selected, 2);
    EXPECT_EQ (processor->selectedHead.load(), 2);
    EXPECT_NEAR (headTime (2), timeOf (2.375), 0.0006);

    drag (-50.0f, laneY (2));             // left of the plot: the field's start
    EXPECT_NEAR (headTime (2), timeOf (0.0), 0.0006);

    drag (500.0f, laneY (0));             // right of the plot, in another lane: still head 3, at the
    EXPECT_NEAR (headTime (2), timeOf (7.875), 0.0006); // last sixteenth before the field's end

    release (500.0f, laneY (0));

    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front(), "begin");
    EXPECT_EQ (host.events.back(), "end");
    EXPECT_EQ (std::count (host.events.begin(), host.events.end(), "begin"), 1);
    EXPECT_EQ (std::count (host.events.begin(), host.events.end(), "end"), 1);
}

TEST_F (HistoryViewTest, NothingHappensOnAViewWithoutRoomForPlotOrLanes)
{
    std::vector<std::unique_ptr<HostRecorder>> hosts;
    std::vector<float> before;
    for (int head = 0; head < 6; ++head)
    {
        hosts.push_back (std::make_unique<HostRecorder> (parameter (*processor, marrowfen::params::headParamId (head, "time"))));
        before.push_back (headTime (head));
    }

    // No width: lanes but no plot to map x onto. One pixel high: no lane height.
    for (auto bounds : { juce::Rectangle<int> (0, 0, 0, 0), juce::Rectangle<int> (0, 0, 0, viewHeight),
                         juce::Rectangle<int> (0, 0, viewWidth, 1) })
    {
        view.setBounds (bounds);
        for (float y : { 0.0f, 105.0f, 130.0f })
        {
            press (1.0f, y);
            drag (50.0f, y);
            release (50.0f, y);
        }

        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        view.paint (g);
    }

    for (int head = 0; head < 6; ++head)
    {
        EXPECT_TRUE (hosts[(size_t) head]->events.empty()) << "head " << head + 1;
        EXPECT_EQ (headTime (head), before[(size_t) head]);
    }
}

//==============================================================================
// A head window that runs past one end of the field continues from the other.
struct WindowCase
{
    bool reversed;
    double start, length; // fractions of the field
    int probeX;
    bool covered;
};

class HeadWindowWrapTest : public HistoryViewTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P (HeadWindowWrapTest, WindowsWrapAroundTheField)
{
    const auto c = GetParam();
    setParameter (*processor, "h1_reverse", c.reversed ? 1.0f : 0.0f);
    engine.headActive[0].store (true);
    engine.headWindowStart[0].store (c.start * fieldLength);
    engine.headWindowLength[0].store (c.length * fieldLength);
    engine.headPlayPosition[0].store (0.5 * fieldLength);

    // Well inside the plot's height, away from the labels; no other head's window lies at the probes.
    const auto pixel = render().getPixelAt (c.probeX, 60);
    const auto expected = c.covered ? panelColour.overlaidWith (headColours[0].withAlpha (0.13f)) : panelColour;
    EXPECT_TRUE (coloursMatch (pixel, expected));
}

INSTANTIATE_TEST_SUITE_P (Windows, HeadWindowWrapTest, ::testing::Values (
    WindowCase { false, 0.9, 0.2, 15, true },    // x 181 .. 221 continues as 1 .. 21
    WindowCase { false, 0.9, 0.05, 15, false },  // x 181 .. 191 stays at the end
    WindowCase { false, 0.9, 0.05, 183, true },
    WindowCase { true, 0.1, 0.2, 198, true },    // x -19 .. 21 backwards continues as 181 .. 201
    WindowCase { true, 0.1, 0.05, 198, false },
    WindowCase { true, 0.1, 0.05, 15, true }));

TEST_F (HistoryViewTest, TheLoopRegionShowsOnlyWhileFourBarsFitTheField)
{
    setParameter (*processor, "loopOn", 1.0f);
    engine.sharedLoopStart.store (fieldLength / 4);  // x 51 .. 101
    engine.sharedLoopLength.store (fieldLength / 4);
    const auto inLoop = panelColour.overlaidWith (accentColour.withAlpha (0.12f));

    processor->fieldFitsMaxLength.store (true);
    EXPECT_TRUE (coloursMatch (render().getPixelAt (85, 70), inLoop));

    processor->fieldFitsMaxLength.store (false); // "FIELD LIMIT"
    EXPECT_TRUE (coloursMatch (render().getPixelAt (85, 70), panelColour));

    processor->fieldFitsMaxLength.store (true);
    setParameter (*processor, "loopOn", 0.0f);
    EXPECT_TRUE (coloursMatch (render().getPixelAt (85, 70), panelColour));
}

TEST_F (HistoryViewTest, TheDraggedHeadIsDrawnStrongAndTheOthersFaint)
{
    for (int head : { 0, 1 })
    {
        engine.headActive[(size_t) head].store (true);
        engine.headWindowLength[(size_t) head].store (0.1 * fieldLength);
        engine.headPlayPosition[(size_t) head].store (0.0);
    }
    engine.headWindowStart[0].store (0.3 * fieldLength); // x 61 .. 81
    engine.headWindowStart[1].store (0.6 * fieldLength); // x 121 .. 141

    EXPECT_TRUE (coloursMatch (render().getPixelAt (75, 60), panelColour.overlaidWith (headColours[0].withAlpha (0.13f))));

    press (xOfFraction (0.6), laneY (1)); // head 2: its window stays where the engine publishes it
    const auto image = render();
    EXPECT_TRUE (coloursMatch (image.getPixelAt (75, 60), panelColour.overlaidWith (headColours[0].withAlpha (0.045f))));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (130, 60), panelColour.overlaidWith (headColours[1].withAlpha (0.3f))));
    release (xOfFraction (0.6), laneY (1));

    EXPECT_TRUE (coloursMatch (render().getPixelAt (75, 60), panelColour.overlaidWith (headColours[0].withAlpha (0.13f))));
}

//==============================================================================
// The view repaints only the strips where its picture changed: painting just those over the old
// picture, as a window does, must leave exactly the new picture on screen.
struct FieldChange
{
    const char* name;
    std::function<void (VanqMarrowfenProcessor&, FieldEngine&)> apply;
    bool wholeView;
};

class FieldRepaintTest : public HistoryViewTest, public ::testing::WithParamInterface<FieldChange>
{
protected:
    FieldRepaintTest()
    {
        // A busy field: an uneven waveform, a grid mark per beat, two heads sounding, recording.
        for (int i = 0; i < FieldEngine::numCells; ++i)
        {
            engine.overview[(size_t) i].store (0.5f + 0.45f * std::sin ((float) i * 0.37f) * std::cos ((float) i * 0.011f));
            engine.gridMarks[(size_t) i].store (i % 128 == 0 ? i * (fieldLength / FieldEngine::numCells) * 4 + (i % 512 == 0 ? 3 : 2) : -1);
        }
        for (int head : { 0, 1 })
        {
            engine.headActive[(size_t) head].store (true);
            engine.headWindowStart[(size_t) head].store ((0.2 + 0.4 * head) * fieldLength);
            engine.headWindowLength[(size_t) head].store (0.05 * fieldLength);
            engine.headPlayPosition[(size_t) head].store ((0.21 + 0.4 * head) * fieldLength);
        }
        engine.sharedWritePosition.store (fieldLength / 2);
        processor->isPlaying.store (true);
    }
};

TEST_P (FieldRepaintTest, PaintingWhatItRepaintsOverTheOldPictureGivesTheNewOne)
{
    EXPECT_TRUE (recordRepaints (view, [this] { view.repaintChangedAreas(); }).whole); // the first look
    const auto before = render();

    GetParam().apply (*processor, engine);
    const auto repaints = recordRepaints (view, [this] { view.repaintChangedAreas(); });
    const auto after = render();

    if (GetParam().wholeView)
    {
        EXPECT_TRUE (repaints.whole);
        return;
    }

    ASSERT_FALSE (repaints.whole);
    ASSERT_FALSE (repaints.areas.isEmpty());
    int repaintedPixels = 0;
    for (const auto& area : repaints.areas)
        repaintedPixels += area.getWidth() * area.getHeight();
    EXPECT_LT (repaintedPixels, viewWidth * viewHeight / 2);

    EXPECT_EQ (differingPixels (repaintedOver (view, before, repaints.areas), after), 0);
}

INSTANTIATE_TEST_SUITE_P (Changes, FieldRepaintTest, ::testing::Values (
    FieldChange { "WriteHeadMoves", [] (VanqMarrowfenProcessor&, FieldEngine& e) { e.sharedWritePosition.store (fieldLength / 2 + 3000); }, false },
    FieldChange { "WaveformChanges", [] (VanqMarrowfenProcessor&, FieldEngine& e)
    {
        for (size_t i = 700; i < 712; ++i)
            e.overview[i].store (0.9f - e.overview[i].load() * 0.5f);
    }, false },
    FieldChange { "PlayheadMoves", [] (VanqMarrowfenProcessor&, FieldEngine& e) { e.headPlayPosition[0].store (0.23 * fieldLength); }, false },
    FieldChange { "HeadStopsSounding", [] (VanqMarrowfenProcessor&, FieldEngine& e) { e.headActive[1].store (false); }, false },
    FieldChange { "HeadReverses", [] (VanqMarrowfenProcessor& p, FieldEngine&) { setParameter (p, "h1_reverse", 1.0f); }, false },
    FieldChange { "GridMarkMoves", [] (VanqMarrowfenProcessor&, FieldEngine& e) { e.gridMarks[256].store (300 * (fieldLength / 2048) * 4 + 2); }, false },
    FieldChange { "FieldFreezes", [] (VanqMarrowfenProcessor& p, FieldEngine&) { p.fieldFrozen.store (true); }, false },
    FieldChange { "LoopPlayheadAppears", [] (VanqMarrowfenProcessor&, FieldEngine& e)
    {
        e.sharedLoopActive.store (true);
        e.sharedLoopPlayhead.store (fieldLength / 4);
    }, false },
    // Several strips at once are painted in one go, as a window would.
    FieldChange { "SeveralPartsMove", [] (VanqMarrowfenProcessor&, FieldEngine& e)
    {
        e.sharedWritePosition.store (fieldLength / 2 + 1500);
        e.headPlayPosition[0].store (0.22 * fieldLength);
        e.headPlayPosition[1].store (0.62 * fieldLength);
        e.overview[5].store (0.1f);
    }, false },
    FieldChange { "FieldLengthChanges", [] (VanqMarrowfenProcessor&, FieldEngine& e) { e.sharedLength.store (fieldLength / 2); }, true },
    FieldChange { "FourBarsNoLongerFit", [] (VanqMarrowfenProcessor& p, FieldEngine&) { p.fieldFitsMaxLength.store (false); }, true }),
    [] (const ::testing::TestParamInfo<FieldChange>& change) { return std::string (change.param.name); });

TEST_F (HistoryViewTest, NothingIsRepaintedWhileNothingChanges)
{
    view.repaintChangedAreas();
    const auto repaints = recordRepaints (view, [this] { view.repaintChangedAreas(); });
    EXPECT_FALSE (repaints.whole);
    EXPECT_TRUE (repaints.areas.isEmpty());
}
