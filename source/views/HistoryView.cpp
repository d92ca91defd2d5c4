#include "views/HistoryView.h"

#include "editor/MarrowfenFont.h"
#include "editor/Palette.h"
#include "params/ParameterIds.h"
#include "processor/VanqMarrowfenProcessor.h"

namespace
{
constexpr int numHeads = VanqMarrowfenProcessor::numHeads;
constexpr int numCells = FieldEngine::numCells;
constexpr float laneBandHeight = 67.0f;  // below the plot: six head lanes
constexpr float waveformScale = 0.42f;   // of the plot's height, per unit of peak level

const juce::String& headLabel (int head)
{
    static const std::array<juce::String, numHeads> labels { "H1", "H2", "H3", "H4", "H5", "H6" };
    return labels[(size_t) head];
}
} // namespace

float HistoryView::Geometry::xOfSample (double sample) const noexcept
{
    return (float) (sample * (double) pw / (double) length) + px;
}

float HistoryView::Geometry::xOfSeconds (double seconds) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, (float) seconds / lengthSeconds) * pw + px;
}

HistoryView::HistoryView (VanqMarrowfenProcessor& owner)
    : processor (owner), labelFont (marrowfen::marrowfenFont (9.0f, true))
{
    auto& state = processor.getValueTreeState();
    loopOnRaw = state.getRawParameterValue ("loopOn");
    for (int head = 0; head < numHeads; ++head)
        reverseRaw[(size_t) head] = state.getRawParameterValue (marrowfen::params::headParamId (head, "reverse"));

    waveform.preallocateSpace (3 * (2 * numCells + 2));

    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    startTimerHz (30);
}

HistoryView::~HistoryView()
{
    // A view torn down mid-drag must not leave the host inside a gesture.
    if (dragParameter != nullptr)
        dragParameter->endChangeGesture();

    onHeadSelected = nullptr;
    stopTimer();
}

HistoryView::Geometry HistoryView::makeGeometry (const FieldEngine& engine) const
{
    Geometry geometry;
    geometry.width = (float) getWidth();
    geometry.height = (float) getHeight();
    geometry.pw = juce::jmax (geometry.width - 2.0f, 0.0f);
    geometry.ph = juce::jmax (juce::jmax (geometry.height - 2.0f, 0.0f) - laneBandHeight, 0.0f);
    geometry.laneTop = geometry.py + geometry.ph;
    geometry.laneHeight = (geometry.height - geometry.laneTop) / 6.0f;
    geometry.length = juce::jmax (engine.getPublishedLength(), 1);
    geometry.lengthSeconds = (float) geometry.length / (float) engine.getSampleRate();
    return geometry;
}

void HistoryView::paint (juce::Graphics& g)
{
    using namespace marrowfen::palette;

    // The audio thread writes everything read below; values from slightly different moments are fine.
    const auto& engine = processor.getActiveFieldEngine();
    const auto geo = makeGeometry (engine);
    const float px = geo.px, py = geo.py, pw = geo.pw, ph = geo.ph;
    const bool fitsMaxLength = processor.fieldFitsMaxLength.load();

    g.setColour (panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (juce::Rectangle<float> (px, py, pw, ph).toNearestInt());

        if (loopOnRaw->load() > 0.5f && fitsMaxLength)
        {
            const juce::Rectangle<float> loop (geo.xOfSample (engine.sharedLoopStart.load()), py,
                                               (float) engine.sharedLoopLength.load() * pw / (float) geo.length, ph);
            g.setColour (accentColour.withAlpha (0.12f));
            g.fillRect (loop);
            g.setColour (accentColour.withAlpha (0.75f));
            g.drawRect (loop, 1.0f);
        }

        drawGridLines (g, geo, engine, py, py + ph);

        const float middle = py + ph / 2.0f;
        const float scale = ph * waveformScale;
        waveform.clear();
        waveform.startNewSubPath (px, middle);
        for (int i = 0; i < numCells; ++i)
            waveform.lineTo ((float) i / (float) (numCells - 1) * pw + px, middle - engine.overview[(size_t) i].load() * scale);
        for (int i = numCells - 1; i >= 0; --i)
            waveform.lineTo ((float) i / (float) (numCells - 1) * pw + px, middle + engine.overview[(size_t) i].load() * scale);
        waveform.closeSubPath();
        g.setColour (waveformColour.withAlpha (0.42f));
        g.fillPath (waveform);

        // The highlighted head's window goes last so that it lies on top.
        for (int head = 0; head < numHeads; ++head)
            if (head != selectedHead)
                drawHeadWindow (g, geo, engine, head);
        if (juce::isPositiveAndBelow (selectedHead, numHeads))
            drawHeadWindow (g, geo, engine, selectedHead);
    }

    for (int i = 0; i < numHeads; ++i)
    {
        const float laneY = geo.laneTop + (float) i * geo.laneHeight;
        g.setColour (inkColour.withAlpha (i % 2 == 0 ? 0.06f : 0.035f));
        g.fillRect (0.0f, laneY, geo.width, geo.laneHeight);
        g.setColour (inkColour.withAlpha (0.1f));
        g.drawHorizontalLine ((int) laneY, 0.0f, geo.width);

        const bool anotherHighlighted = selectedHead >= 0 && selectedHead != i;
        g.setColour (headColours[(size_t) i].withAlpha (anotherHighlighted ? 0.28f : 1.0f));
        const float dotX = geo.xOfSeconds (processor.getHeadPositionSeconds (i));
        g.fillEllipse (dotX - 4.5f, laneY + geo.laneHeight / 2.0f - 4.5f, 9.0f, 9.0f);
        g.setFont (labelFont);
        g.drawText (headLabel (i),
                    juce::Rectangle<int> (0, juce::roundToInt (laneY), juce::jmin (juce::roundToInt (geo.width), 24),
                                          juce::roundToInt (geo.laneHeight)),
                    juce::Justification::centred);
    }

    drawGridLines (g, geo, engine, geo.laneTop, geo.height);

    g.setFont (labelFont);
    g.setColour (inkColour.withAlpha (0.8f));
    static const juce::String gridCaption ("1/16 GRID");
    g.drawText (gridCaption,
                juce::Rectangle<int> (juce::roundToInt (px), juce::roundToInt (py), juce::roundToInt (pw),
                                      juce::jmin (juce::roundToInt (ph), 16)),
                juce::Justification::centred);
    g.drawText ((fitsMaxLength ? "4 BAR FIELD / " : "FIELD LIMIT / ") + juce::String (geo.lengthSeconds, 2) + " s",
                juce::Rectangle<int> (juce::roundToInt (px) + 4, juce::roundToInt (py), juce::jmin (juce::roundToInt (pw), 160), 16),
                juce::Justification::centredLeft);

    g.setColour (inkColour.withAlpha (0.75f));
    for (int k = 0; k < 4; ++k)
    {
        const auto mark = fitsMaxLength ? juce::String (k + 1) + ".1"
                                        : juce::String ((float) k * geo.lengthSeconds / 4.0f, 1) + " s";
        g.drawText (mark, juce::Rectangle<int> ((int) (px + pw * (float) k / 4.0f) + 4, (int) (py + ph) - 16, 40, 15),
                    juce::Justification::centredLeft);
    }

    if (engine.sharedLoopActive.load())
    {
        const float x = geo.xOfSample (engine.sharedLoopPlayhead.load());
        g.setColour (waveformColour);
        g.fillRect (x - 1.0f, py, 2.0f, ph);
        const int labelX = px > x - 22.0f ? (int) px : (int) juce::jmin (px + pw - 44.0f, x - 22.0f);
        static const juce::String loopCaption ("LOOP");
        g.drawText (loopCaption, juce::Rectangle<int> (labelX, (int) py + 32, 44, 15), juce::Justification::centred);
    }

    {
        const float x = geo.xOfSample (engine.sharedWritePosition.load());
        g.setColour (accentColour);
        g.fillRect (x - 1.0f, py, 2.0f, ph);

        static const juce::String held ("HELD"), rec ("REC"), stop ("STOP");
        const auto& caption = processor.fieldFrozen.load() ? held : (processor.isPlaying.load() ? rec : stop);
        const int centredX = juce::roundToInt (x) - 22;
        const int labelX = centredX >= (int) px ? juce::jmin (centredX, (int) (px + pw) - 44) : (int) px;
        g.drawText (caption, juce::Rectangle<int> (labelX, (int) py + 16, 44, 16), juce::Justification::centred);
    }
}

void HistoryView::drawGridLines (juce::Graphics& g, const Geometry& geometry, const FieldEngine& engine,
                                 float top, float bottom) const
{
    using marrowfen::palette::inkColour;
    const juce::Colour bar = inkColour.withAlpha (0.48f), beat = inkColour.withAlpha (0.32f),
                       sixteenth = inkColour.withAlpha (0.14f);

    for (int i = 0; i < numCells; ++i)
    {
        const int mark = engine.gridMarks[(size_t) i].load();
        if (mark < 0)
            continue;

        const int level = mark % 4;
        g.setColour (level == 3 ? bar : (level == 2 ? beat : sixteenth));
        g.drawVerticalLine (juce::roundToInt (geometry.xOfSample (mark / 4)), top, bottom);
    }
}

void HistoryView::drawHeadWindow (juce::Graphics& g, const Geometry& geo, const FieldEngine& engine, int head) const
{
    const auto index = (size_t) head;
    const bool dimmed = selectedHead >= 0 && selectedHead != head;
    const bool reversed = reverseRaw[index]->load() > 0.5f;
    const bool active = engine.headActive[index].load();
    const float px = geo.px, py = geo.py, pw = geo.pw, ph = geo.ph;

    float x, w;
    if (active)
    {
        x = geo.xOfSample (engine.headWindowStart[index].load());
        w = (float) engine.headWindowLength[index].load() * pw / (float) geo.length;
    }
    else
    {
        x = geo.xOfSeconds (processor.getHeadPositionSeconds (head));
        w = (float) processor.getHeadSizeSeconds (head) * pw / geo.lengthSeconds;
    }

    const auto colour = marrowfen::palette::headColours[index];
    g.setColour (colour.withAlpha (dimmed ? 0.045f : (head == selectedHead ? 0.3f : 0.13f)));

    // A window that runs past an end of the field continues from the other end.
    const float right = px + pw;
    if (! reversed)
    {
        if (x + w > right)
        {
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, py, right, py + ph));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (px, py, px + (x + w - right), py + ph));
        }
        else
        {
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, py, x + w, py + ph));
        }
    }
    else
    {
        if (x - w < px)
        {
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (px, py, x, py + ph));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom ((x - w - px) + right, py, right, py + ph));
        }
        else
        {
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x - w, py, x, py + ph));
        }
    }

    if (active)
    {
        const float playX = geo.xOfSample (engine.headPlayPosition[index].load());
        g.setColour (colour.withAlpha (dimmed ? 0.18f : 1.0f));
        g.fillRect (playX - 1.25f, py, 2.5f, ph);
    }
}

void HistoryView::mouseDown (const juce::MouseEvent& event)
{
    const auto geo = makeGeometry (processor.getActiveFieldEngine());
    const int y = (int) event.position.y;

    // Presses in the plot only look; and a view laid out too small to hold lanes has nothing to press.
    if (y < (int) geo.laneTop || geo.laneHeight <= 0.0f || geo.pw <= 0.0f)
    {
        dragLane = -1;
        return;
    }

    const int lane = juce::jlimit (0, numHeads - 1,
                                   (int) (((float) y - geo.laneTop) / juce::jmax ((geo.height - geo.laneTop) / 6.0f, 1.0f)));
    dragLane = lane;
    dragParameter = processor.getValueTreeState().getParameter (marrowfen::params::headParamId (lane, "time"));
    if (dragParameter == nullptr)
        return;

    processor.selectedHead.exchange (lane);
    if (onHeadSelected)
        onHeadSelected (lane);
    selectedHead = lane;
    dragParameter->beginChangeGesture();
    setTimeFromX (event.position.x);
}

void HistoryView::mouseDrag (const juce::MouseEvent& event)
{
    if (dragLane >= 0)
        setTimeFromX (event.position.x);
}

void HistoryView::mouseUp (const juce::MouseEvent&)
{
    if (dragParameter != nullptr)
        dragParameter->endChangeGesture();

    dragParameter = nullptr;
    dragLane = -1;
    selectedHead = -1;
    repaint();
}

void HistoryView::timerCallback()
{
    repaint();
}

void HistoryView::setTimeFromX (float x)
{
    if (dragParameter == nullptr)
        return;

    const auto geo = makeGeometry (processor.getActiveFieldEngine());
    if (geo.pw <= 0.0f)
        return;

    const double lengthSeconds = geo.lengthSeconds;
    const double seconds = juce::jlimit (0.0, lengthSeconds, lengthSeconds * (double) (x - geo.px) / (double) geo.pw);
    const float value = processor.snapTimeValue (processor.secondsToTimeValue (seconds));
    dragParameter->setValueNotifyingHost (dragParameter->convertTo0to1 (value));
}
