/*
 * Draws the active field's waveform, beat grid, loop region, write head and each head's window,
 * with one lane per head below the plot showing a dot at that head's position. A 30 Hz timer calls
 * repaintChangedAreas, which captures a fresh Picture into `shown`, compares it with the one it
 * replaces, and repaints only the vertical strips whose extents differ. paint draws `shown`,
 * capturing anew only when the whole view is painted or no picture exists yet, so every partial
 * repaint matches what is left on screen. Geometry maps samples and seconds to pixels for both
 * drawing and hit testing. Pressing a lane selects that head and drags its "time" parameter inside
 * one host gesture until release.
 */
#include "views/HistoryView.h"

#include "editor/MarrowfenFont.h"
#include "editor/Palette.h"
#include "params/ParameterIds.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int numHeads = VanqMarrowfenProcessor::numHeads;
constexpr int numCells = FieldEngine::numCells;
constexpr float laneBandHeight = 67.0f;  // below the plot: six head lanes
constexpr float waveformScale = 0.42f;   // of the plot's height, per unit of peak level

// Returns a reference to a static label; head must lie in 0..numHeads-1, as the array index is not
// checked.
const juce::String& headLabel (int head)
{
    static const std::array<juce::String, numHeads> labels { "H1", "H2", "H3", "H4", "H5", "H6" };
    return labels[(size_t) head];
}
} // namespace

// Linear and unclamped: sample 0 lands on px and sample `length` on px + pw. With px 1, pw 398 and
// length 96000, sample 48000 gives 200. Positions past the field fall outside the plot, and the
// plot's clip region hides them.
float HistoryView::Geometry::xOfSample (double sample) const noexcept
{
    return (float) (sample * (double) pw / (double) length) + px;
}

float HistoryView::Geometry::xOfSeconds (double seconds) const noexcept
{
    // Unlike xOfSample, the fraction is clamped to 0..1, so a position past the field's end pins
    // to the plot's right edge.
    return juce::jlimit (0.0f, 1.0f, (float) seconds / lengthSeconds) * pw + px;
}

HistoryView::HistoryView (VanqMarrowfenProcessor& owner)
    : processor (owner), labelFont (marrowfen::marrowfenFont (9.0f, true))
{
    auto& state = processor.getValueTreeState();
    // Raw parameter pointers are fetched once so capture can read the atomics on every tick
    // without looking them up by ID.
    loopOnRaw = state.getRawParameterValue ("loopOn");
    for (int head = 0; head < numHeads; ++head)
        reverseRaw[(size_t) head] = state.getRawParameterValue (marrowfen::params::headParamId (head, "reverse"));

    // Room for an outline over every cell: a start, the top edge forward, the bottom edge back and
    // a close. Each paint then refills this storage without growing it.
    waveform.preallocateSpace (3 * (2 * numCells + 2));

    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    // Each tick calls repaintChangedAreas through timerCallback.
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

// A one-pixel border surrounds everything; the plot takes the width and the height less the lane
// band, and the lanes share what is left below it. For 400 x 200, pw is 398, ph is 198 - 67 = 131,
// laneTop is 132 and each lane is (200 - 132) / 6, about 11.33 px. Every size is held at zero or
// more, and length at least 1, so the divisions in the mapping functions never divide by zero
// samples.
HistoryView::Geometry HistoryView::makeGeometry (int length, double sampleRate) const
{
    Geometry geometry;
    geometry.width = (float) getWidth();
    geometry.height = (float) getHeight();
    geometry.pw = juce::jmax (geometry.width - 2.0f, 0.0f);
    geometry.ph = juce::jmax (juce::jmax (geometry.height - 2.0f, 0.0f) - laneBandHeight, 0.0f);
    geometry.laneTop = geometry.py + geometry.ph;
    geometry.laneHeight = (geometry.height - geometry.laneTop) / 6.0f;
    geometry.length = juce::jmax (length, 1);
    geometry.lengthSeconds = (float) geometry.length / (float) sampleRate;
    return geometry;
}

HistoryView::Geometry HistoryView::makeGeometry (const Picture& picture) const
{
    return makeGeometry (picture.length, picture.sampleRate);
}

// The audio thread writes everything read here; values from slightly different moments are fine.
void HistoryView::capture (Picture& picture) const
{
    const auto& engine = processor.getActiveFieldEngine();
    // The engine's address is kept so repaintChangedAreas can tell when the processor has switched
    // to another field.
    picture.engine = &engine;
    picture.width = getWidth();
    picture.height = getHeight();
    picture.length = engine.getPublishedLength();
    picture.sampleRate = engine.getSampleRate();
    picture.fitsMaxLength = processor.fieldFitsMaxLength.load();
    picture.frozen = processor.fieldFrozen.load();
    picture.playing = processor.isPlaying.load();
    picture.loopOn = loopOnRaw->load() > 0.5f;
    picture.loopActive = engine.sharedLoopActive.load();
    picture.loopStart = engine.sharedLoopStart.load();
    picture.loopLength = engine.sharedLoopLength.load();
    picture.loopPlayhead = engine.sharedLoopPlayhead.load();
    picture.writePosition = engine.sharedWritePosition.load();
    // This is the view's own drag selection, -1 except while a lane is held.
    picture.selectedHead = selectedHead;

    for (int head = 0; head < numHeads; ++head)
    {
        const auto index = (size_t) head;
        auto& h = picture.heads[index];
        h.active = engine.headActive[index].load();
        h.reversed = reverseRaw[index]->load() > 0.5f;
        h.windowStart = engine.headWindowStart[index].load();
        h.windowLength = engine.headWindowLength[index].load();
        h.playPosition = engine.headPlayPosition[index].load();
        h.positionSeconds = processor.getHeadPositionSeconds (head);
        h.sizeSeconds = processor.getHeadSizeSeconds (head);
    }

    for (size_t i = 0; i < (size_t) numCells; ++i)
    {
        picture.overview[i] = engine.overview[i].load();
        picture.gridMarks[i] = engine.gridMarks[i].load();
    }
}

void HistoryView::paint (juce::Graphics& g)
{
    // A paint of the whole view shows the processor as it is now; a partial one keeps to the picture
    // the rest of the screen shows.
    const auto clip = g.getClipBounds();
    // Partial repaints come from repaintChangedAreas, which has already put the picture it
    // compared into `shown`. Capturing again here would draw newer values into some strips than
    // the rest of the screen shows.
    if (! shownValid || clip.contains (getLocalBounds()))
    {
        capture (shown);
        shownValid = true;
    }

    // The columns that need painting, in runs: the waveform is traced only around them.
    constexpr int band = 8;
    // The clip is scanned in 8-pixel bands, keeping those the possibly non-rectangular clip region
    // touches and joining neighbours into runs. A clip of 100..130 whose region covers 100..110
    // and 124..130 gives runs 100..116 and 124..130.
    auto& runs = paintRuns;
    runs.clear();
    for (int x = clip.getX(); x < clip.getRight(); x += band)
    {
        const juce::Range<int> columns (x, juce::jmin (x + band, clip.getRight()));
        if (! g.clipRegionIntersects ({ columns.getStart(), clip.getY(), columns.getLength(), clip.getHeight() }))
            continue;
        if (! runs.empty() && runs.back().getEnd() == columns.getStart())
            runs.back().setEnd (columns.getEnd());
        else
            runs.push_back (columns);
    }

    drawPicture (g, shown, runs);
}

// Draws the picture; only the given runs of columns need be right.
void HistoryView::drawPicture (juce::Graphics& g, const Picture& picture, const std::vector<juce::Range<int>>& runs)
{
    using namespace marrowfen::palette;

    const auto geo = makeGeometry (picture);
    const float px = geo.px, py = geo.py, pw = geo.pw, ph = geo.ph;
    const bool fitsMaxLength = picture.fitsMaxLength;

    g.setColour (panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        // Everything in this block is clipped to the plot, so windows that reach past the field's
        // ends and lines outside it are cut off at the border.
        g.reduceClipRegion (juce::Rectangle<float> (px, py, pw, ph).toNearestInt());

        // Loop on and field fitting its maximum length are the same two conditions loopRegionSpan
        // tests, so the drawn loop and the repainted extent always agree.
        if (picture.loopOn && fitsMaxLength)
        {
            const juce::Rectangle<float> loop (geo.xOfSample (picture.loopStart), py,
                                               (float) picture.loopLength * pw / (float) geo.length, ph);
            g.setColour (accentColour.withAlpha (0.12f));
            g.fillRect (loop);
            g.setColour (accentColour.withAlpha (0.75f));
            g.drawRect (loop, 1.0f);
        }

        drawGridLines (g, geo, picture, py, py + ph);

        // Only the cells around the drawn columns are traced, each run of them as an outline of its
        // own: inside those columns the shorter outlines cover exactly the pixels the whole one does.
        const auto cellX = [&] (int i) { return (float) i / (float) (numCells - 1) * pw + px; };
        std::vector<juce::Range<int>> cellRuns; // first and last cell, inclusive
        for (const auto& run : runs)
        {
            // With no plot width, every cell is traced.
            int first = 0, last = numCells - 1;
            if (pw > 0.0f)
            {
                // Each run's columns become cell indices with 3 px and one extra cell of margin on
                // each side. With 2048 cells, pw 398 and px 1, a run of 100..116 maps to cells
                // 492..608.
                const float cellsPerPixel = (float) (numCells - 1) / pw;
                first = juce::jlimit (0, numCells - 1, (int) std::floor (((float) run.getStart() - 3.0f - px) * cellsPerPixel) - 1);
                last = juce::jlimit (0, numCells - 1, (int) std::ceil (((float) run.getEnd() + 3.0f - px) * cellsPerPixel) + 1);
                // The ends are then widened until their cells sit at least 2 px outside the run,
                // so every segment crossing the run's columns is part of the traced outline.
                while (first > 0 && cellX (first) > (float) run.getStart() - 2.0f)
                    --first;
                while (last < numCells - 1 && cellX (last) < (float) run.getEnd() + 2.0f)
                    ++last;
            }

            // Outlines that would overlap become one: overlapping ones would count their pixels twice.
            if (! cellRuns.empty() && first <= cellRuns.back().getEnd() + 1)
                cellRuns.back().setEnd (juce::jmax (cellRuns.back().getEnd(), last));
            else
                cellRuns.emplace_back (first, last);
        }

        const float middle = py + ph / 2.0f;
        const float scale = ph * waveformScale;
        waveform.clear();
        for (const auto& cells : cellRuns)
        {
            const int first = cells.getStart(), last = cells.getEnd();
            // An outline from cell 0 starts on the midline at the plot's left edge. Any other
            // starts at its first cell's top point, so its closing line drops straight down that
            // cell's column.
            if (first == 0)
                waveform.startNewSubPath (px, middle);
            else
                waveform.startNewSubPath (cellX (first), middle - picture.overview[(size_t) first] * scale);
            // The top edge runs forward at middle minus level times scale, and the bottom edge
            // runs back mirrored. A peak of 1.0 therefore spans 42% of the plot height on each
            // side of the middle.
            for (int i = first; i <= last; ++i)
                waveform.lineTo (cellX (i), middle - picture.overview[(size_t) i] * scale);
            for (int i = last; i >= first; --i)
                waveform.lineTo (cellX (i), middle + picture.overview[(size_t) i] * scale);
            waveform.closeSubPath();
        }
        g.setColour (waveformColour.withAlpha (0.42f));
        g.fillPath (waveform);

        // The highlighted head's window goes last so that it lies on top.
        for (int head = 0; head < numHeads; ++head)
            if (head != picture.selectedHead)
                drawHeadWindow (g, geo, picture, head);
        // The bounds check skips this when no head is selected (-1).
        if (juce::isPositiveAndBelow (picture.selectedHead, numHeads))
            drawHeadWindow (g, geo, picture, picture.selectedHead);
    }

    // Texts and dots well clear of the columns being painted cannot show in them: skip their layout.
    const auto drawTextIfShown = [&g] (const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
    {
        // The 8 px margin leaves room for glyphs whose ink spills past their box.
        if (g.clipRegionIntersects (area.expanded (8)))
            g.drawText (text, area, justification);
    };

    for (int i = 0; i < numHeads; ++i)
    {
        const float laneY = geo.laneTop + (float) i * geo.laneHeight;
        // Lanes alternate between two shades so adjacent heads stay apart.
        g.setColour (inkColour.withAlpha (i % 2 == 0 ? 0.06f : 0.035f));
        g.fillRect (0.0f, laneY, geo.width, geo.laneHeight);
        g.setColour (inkColour.withAlpha (0.1f));
        g.drawHorizontalLine ((int) laneY, 0.0f, geo.width);

        // While a head is selected, every other head's dot is dimmed; with none selected, all draw
        // at full strength.
        const bool anotherHighlighted = picture.selectedHead >= 0 && picture.selectedHead != i;
        g.setColour (headColours[(size_t) i].withAlpha (anotherHighlighted ? 0.28f : 1.0f));
        const float dotX = geo.xOfSeconds (picture.heads[(size_t) i].positionSeconds);
        const juce::Rectangle<float> dot (dotX - 4.5f, laneY + geo.laneHeight / 2.0f - 4.5f, 9.0f, 9.0f);
        if (g.clipRegionIntersects (dot.getSmallestIntegerContainer().expanded (2)))
            g.fillEllipse (dot);
        g.setFont (labelFont);
        drawTextIfShown (headLabel (i),
                    juce::Rectangle<int> (0, juce::roundToInt (laneY), juce::jmin (juce::roundToInt (geo.width), 24),
                                          juce::roundToInt (geo.laneHeight)),
                    juce::Justification::centred);
    }

    // Drawn after the lane shading, so the grid lines show through the lanes as well.
    drawGridLines (g, geo, picture, geo.laneTop, geo.height);

    g.setFont (labelFont);
    g.setColour (inkColour.withAlpha (0.8f));
    static const juce::String gridCaption ("1/16 GRID");
    // Unlike the other texts, this caption is drawn on every paint.
    g.drawText (gridCaption,
                juce::Rectangle<int> (juce::roundToInt (px), juce::roundToInt (py), juce::roundToInt (pw),
                                      juce::jmin (juce::roundToInt (ph), 16)),
                juce::Justification::centred);
    // The caption names the field "4 BAR FIELD" or "FIELD LIMIT", followed by its length to two
    // decimals.
    drawTextIfShown ((fitsMaxLength ? "4 BAR FIELD / " : "FIELD LIMIT / ") + juce::String (geo.lengthSeconds, 2) + " s",
                     juce::Rectangle<int> (juce::roundToInt (px) + 4, juce::roundToInt (py), juce::jmin (juce::roundToInt (pw), 160), 16),
                     juce::Justification::centredLeft);

    g.setColour (inkColour.withAlpha (0.75f));
    // Four marks sit at the quarters of the plot. A field that fits shows bar numbers 1.1 to 4.1;
    // otherwise it shows seconds, so a 6 s field reads 0.0 s, 1.5 s, 3.0 s and 4.5 s.
    for (int k = 0; k < 4; ++k)
    {
        const auto mark = fitsMaxLength ? juce::String (k + 1) + ".1"
                                        : juce::String ((float) k * geo.lengthSeconds / 4.0f, 1) + " s";
        drawTextIfShown (mark, juce::Rectangle<int> ((int) (px + pw * (float) k / 4.0f) + 4, (int) (py + ph) - 16, 40, 15),
                         juce::Justification::centredLeft);
    }

    if (picture.loopActive)
    {
        const float x = geo.xOfSample (picture.loopPlayhead);
        g.setColour (waveformColour);
        g.fillRect (x - 1.0f, py, 2.0f, ph);
        // The 44 px label centres on the playhead, pinned to the plot's left edge when it would
        // start before it, else held inside the right edge. loopPlayheadSpan repeats this formula
        // exactly, and the two must change together or partial repaints leave stale labels.
        const int labelX = px > x - 22.0f ? (int) px : (int) juce::jmin (px + pw - 44.0f, x - 22.0f);
        static const juce::String loopCaption ("LOOP");
        g.drawText (loopCaption, juce::Rectangle<int> (labelX, (int) py + 32, 44, 15), juce::Justification::centred);
    }

    {
        const float x = geo.xOfSample (picture.writePosition);
        g.setColour (accentColour);
        g.fillRect (x - 1.0f, py, 2.0f, ph);

        static const juce::String held ("HELD"), rec ("REC"), stop ("STOP");
        // Held wins over playing: frozen shows HELD, otherwise REC while playing, else STOP.
        const auto& caption = picture.frozen ? held : (picture.playing ? rec : stop);
        const int centredX = juce::roundToInt (x) - 22;
        // The same clamping as the loop label, but on the rounded x. writeHeadSpan mirrors this,
        // so both must change together.
        const int labelX = centredX >= (int) px ? juce::jmin (centredX, (int) (px + pw) - 44) : (int) px;
        g.drawText (caption, juce::Rectangle<int> (labelX, (int) py + 16, 44, 16), juce::Justification::centred);
    }
}

void HistoryView::drawGridLines (juce::Graphics& g, const Geometry& geometry, const Picture& picture,
                                 float top, float bottom) const
{
    using marrowfen::palette::inkColour;
    const juce::Colour bar = inkColour.withAlpha (0.48f), beat = inkColour.withAlpha (0.32f),
                       sixteenth = inkColour.withAlpha (0.14f);

    // Each mark is decoded as a sample position times four plus a level: 19203 is sample 4800 at
    // level 3, a bar line. Level 2 is a beat and any other level a sixteenth. Negative entries are
    // unused cells.
    for (const int mark : picture.gridMarks)
    {
        if (mark < 0)
            continue;

        const int x = juce::roundToInt (geometry.xOfSample (mark / 4));
        // Lines outside the clip region are skipped before their colour is set.
        if (! g.clipRegionIntersects ({ x, (int) top, 1, (int) bottom - (int) top + 1 }))
            continue;

        const int level = mark % 4;
        g.setColour (level == 3 ? bar : (level == 2 ? beat : sixteenth));
        g.drawVerticalLine (x, top, bottom);
    }
}

// The window's one or two rectangles (a window past an end of the field continues from the other
// end); an unused second one is empty.
std::array<HistoryView::Span, 2> HistoryView::windowSpans (const Geometry& geo, const Picture& picture, int head)
{
    // Active heads use the engine's window in samples; inactive ones fall back to the parameter
    // position and size in seconds. Forward windows extend right from x and reversed ones left.
    // With px 1 and pw 398, a forward window at 350 with width 100 gives 350..399 and 1..52. A
    // reversed one at 30 with width 100 gives 1..30 and 328..399.
    const auto& h = picture.heads[(size_t) head];
    const float px = geo.px, pw = geo.pw;

    float x, w;
    if (h.active)
    {
        x = geo.xOfSample (h.windowStart);
        w = (float) h.windowLength * pw / (float) geo.length;
    }
    else
    {
        x = geo.xOfSeconds (h.positionSeconds);
        w = (float) h.sizeSeconds * pw / geo.lengthSeconds;
    }

    const float right = px + pw;
    if (! h.reversed)
    {
        if (x + w > right)
            return { Span { x, right }, Span { px, px + (x + w - right) } };
        return { Span { x, x + w }, Span {} };
    }

    if (x - w < px)
        return { Span { px, x }, Span { (x - w - px) + right, right } };
    return { Span { x - w, x }, Span {} };
}

void HistoryView::drawHeadWindow (juce::Graphics& g, const Geometry& geo, const Picture& picture, int head) const
{
    const auto index = (size_t) head;
    const auto& h = picture.heads[index];
    const int highlighted = picture.selectedHead;
    // Opacity depends on selection: 0.045 when another head is selected, 0.3 for the selected
    // head, and 0.13 when none is selected.
    const bool dimmed = highlighted >= 0 && highlighted != head;
    const float py = geo.py, ph = geo.ph;

    const auto colour = marrowfen::palette::headColours[index];
    g.setColour (colour.withAlpha (dimmed ? 0.045f : (head == highlighted ? 0.3f : 0.13f)));

    const auto spans = windowSpans (geo, picture, head);
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (spans[0].left, py, spans[0].right, py + ph));
    // An empty second span means the window does not wrap.
    if (spans[1] != Span {})
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (spans[1].left, py, spans[1].right, py + ph));

    // Only heads the engine reports active have a play line.
    if (h.active)
    {
        const float playX = geo.xOfSample (h.playPosition);
        g.setColour (colour.withAlpha (dimmed ? 0.18f : 1.0f));
        g.fillRect (playX - 1.25f, py, 2.5f, ph);
    }
}

HistoryView::Span HistoryView::writeHeadSpan (const Geometry& geo, const Picture& picture)
{
    const float x = geo.xOfSample (picture.writePosition);
    const int centredX = juce::roundToInt (x) - 22;
    const int labelX = centredX >= (int) geo.px ? juce::jmin (centredX, (int) (geo.px + geo.pw) - 44) : (int) geo.px;
    // The extent covers both the 2 px line and its 44 px label.
    return { juce::jmin (x - 1.0f, (float) labelX), juce::jmax (x + 1.0f, (float) labelX + 44.0f) };
}

HistoryView::Span HistoryView::loopPlayheadSpan (const Geometry& geo, const Picture& picture)
{
    if (! picture.loopActive)
        return {};

    const float x = geo.xOfSample (picture.loopPlayhead);
    const int labelX = geo.px > x - 22.0f ? (int) geo.px : (int) juce::jmin (geo.px + geo.pw - 44.0f, x - 22.0f);
    return { juce::jmin (x - 1.0f, (float) labelX), juce::jmax (x + 1.0f, (float) labelX + 44.0f) };
}

HistoryView::Span HistoryView::loopRegionSpan (const Geometry& geo, const Picture& picture)
{
    if (! (picture.loopOn && picture.fitsMaxLength))
        return {};

    const float x = geo.xOfSample (picture.loopStart);
    // One pixel of padding on each side covers the loop's one-pixel outline.
    return { x - 1.0f, x + (float) picture.loopLength * geo.pw / (float) geo.length + 1.0f };
}

void HistoryView::repaintChangedAreas()
{
    capture (current);
    // After the swap, `shown` holds the new capture and `current` the picture now on screen. paint
    // will then draw `shown` into exactly the strips found below.
    std::swap (shown, current); // from here on, `current` is what the screen shows before this repaint

    const auto& now = shown;
    const auto& before = current;
    const bool wasValid = shownValid;
    shownValid = true;

    // What moves the whole picture, or what the captions say, repaints everything.
    if (! wasValid || now.engine != before.engine || now.width != before.width || now.height != before.height
        || now.length != before.length || now.sampleRate != before.sampleRate || now.fitsMaxLength != before.fitsMaxLength
        || now.selectedHead != before.selectedHead)
    {
        repaint();
        return;
    }

    const auto geo = makeGeometry (now);
    juce::Array<Span> changed;
    // When extents or looks differ, the old and the new extents are both repainted: the old to
    // erase, the new to draw. An empty Span counts as nothing to repaint.
    const auto compare = [&changed] (Span a, Span b, bool sameLook)
    {
        if (a == b && sameLook)
            return;
        if (a != Span {})
            changed.add (a);
        if (b != Span {})
            changed.add (b);
    };

    compare (writeHeadSpan (geo, before), writeHeadSpan (geo, now),
             before.frozen == now.frozen && before.playing == now.playing);
    compare (loopPlayheadSpan (geo, before), loopPlayheadSpan (geo, now), true);
    compare (loopRegionSpan (geo, before), loopRegionSpan (geo, now), true);

    for (int head = 0; head < numHeads; ++head)
    {
        const auto& a = before.heads[(size_t) head];
        const auto& b = now.heads[(size_t) head];

        const auto windowsBefore = windowSpans (geo, before, head), windowsNow = windowSpans (geo, now, head);
        // Both halves share one flag, so when a window changes, all of its old and new rectangles
        // are repainted, including a half whose own extent stayed put.
        const bool sameWindows = windowsBefore == windowsNow;
        compare (windowsBefore[0], windowsNow[0], sameWindows);
        compare (windowsBefore[1], windowsNow[1], sameWindows);

        const auto playhead = [&geo] (const HeadPicture& h)
        {
            if (! h.active)
                return Span {};
            const float x = geo.xOfSample (h.playPosition);
            return Span { x - 1.25f, x + 1.25f };
        };
        compare (playhead (a), playhead (b), true);

        const auto dot = [&geo] (const HeadPicture& h)
        {
            const float x = geo.xOfSeconds (h.positionSeconds);
            return Span { x - 4.5f, x + 4.5f };
        };
        compare (dot (a), dot (b), true);
    }

    // A waveform point moves the outline on both sides of it; a grid line is one pixel wide.
    const auto cellX = [&geo] (int i) { return (float) i / (float) (numCells - 1) * geo.pw + geo.px; };
    for (int i = 0; i < numCells; ++i)
    {
        const auto index = (size_t) i;
        if (before.overview[index] != now.overview[index])
            changed.add ({ cellX (juce::jmax (i - 1, 0)), cellX (juce::jmin (i + 1, numCells - 1)) });

        if (before.gridMarks[index] != now.gridMarks[index])
            for (const int mark : { before.gridMarks[index], now.gridMarks[index] })
                if (mark >= 0)
                {
                    const float x = (float) juce::roundToInt (geo.xOfSample (mark / 4));
                    changed.add ({ x, x + 1.0f });
                }
    }

    if (changed.isEmpty())
        return;

    for (const auto& span : changed)
    {
        // Non-finite extents cannot be turned into columns, so the whole view is repainted
        // instead.
        if (! (std::isfinite (span.left) && std::isfinite (span.right)))
        {
            repaint();
            return;
        }
    }

    // Whole pixels with a margin for antialiased edges, merged where they touch.
    std::vector<juce::Range<int>> columns;
    for (const auto& span : changed)
    {
        // Spans are ordered with min and max, rounded outward with a 2 px margin, and clamped to
        // the view. Spans lying wholly outside the view are dropped.
        const int from = juce::jmax (0, (int) std::floor (juce::jmin (span.left, span.right)) - 2);
        const int to = juce::jmin (getWidth(), (int) std::ceil (juce::jmax (span.left, span.right)) + 2);
        if (from < to)
            columns.emplace_back (from, to);
    }
    std::sort (columns.begin(), columns.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });

    std::vector<juce::Range<int>> merged;
    for (const auto& range : columns)
    {
        // Ranges that overlap or touch are merged, so no column is repainted twice.
        if (! merged.empty() && range.getStart() <= merged.back().getEnd())
            merged.back().setEnd (juce::jmax (merged.back().getEnd(), range.getEnd()));
        else
            merged.push_back (range);
    }

    for (const auto& range : merged)
        repaint (range.getStart(), 0, range.getLength(), getHeight());

    // The renderer is exact only for shapes that end before the right edge of what it repaints; the
    // panel and the waveform run to the right edges of the view and the plot, so those columns are
    // repainted too.
    repaint (getWidth() - 2, 0, 2, getHeight());
}

void HistoryView::mouseDown (const juce::MouseEvent& event)
{
    const auto& engine = processor.getActiveFieldEngine();
    // Hit testing uses the live engine rather than `shown`, so presses follow the field as it is
    // now.
    const auto geo = makeGeometry (engine.getPublishedLength(), engine.getSampleRate());
    const int y = (int) event.position.y;

    // Presses in the plot only look; and a view laid out too small to hold lanes has nothing to press.
    if (y < (int) geo.laneTop || geo.laneHeight <= 0.0f || geo.pw <= 0.0f)
    {
        dragLane = -1;
        return;
    }

    // The lane comes from the distance below laneTop; with laneTop 132 and lanes 11.33 px tall, y
    // 160 gives lane 2 (H3). Lanes under a pixel tall divide by 1 instead, and jlimit keeps the
    // result in 0..5.
    const int lane = juce::jlimit (0, numHeads - 1,
                                   (int) (((float) y - geo.laneTop) / juce::jmax ((geo.height - geo.laneTop) / 6.0f, 1.0f)));
    dragLane = lane;
    dragParameter = processor.getValueTreeState().getParameter (marrowfen::params::headParamId (lane, "time"));
    if (dragParameter == nullptr)
        return;

    // The selection goes to the processor and the callback first, then into the view. The view's
    // change makes the next tick repaint the whole view.
    processor.selectedHead.exchange (lane);
    if (onHeadSelected)
        onHeadSelected (lane);
    selectedHead = lane;
    // The gesture opens before the first value is set, so the host records the whole drag as one
    // change.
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

    // Clearing these ends the drag; mouseDrag ignores moves from here on.
    dragParameter = nullptr;
    dragLane = -1;
    selectedHead = -1;
    // A whole repaint brings back every head's normal opacity right away rather than on the next
    // tick.
    repaint();
}

void HistoryView::timerCallback()
{
    repaintChangedAreas();
}

void HistoryView::setTimeFromX (float x)
{
    if (dragParameter == nullptr)
        return;

    const auto& engine = processor.getActiveFieldEngine();
    const auto geo = makeGeometry (engine.getPublishedLength(), engine.getSampleRate());
    if (geo.pw <= 0.0f)
        return;

    const double lengthSeconds = geo.lengthSeconds;
    // x maps linearly onto the field and is clamped to its length. With px 1, pw 398 and an 8 s
    // field, x 200 gives 4.0 s. The processor then converts the seconds to a parameter value and
    // snaps it before it is normalised for the host.
    const double seconds = juce::jlimit (0.0, lengthSeconds, lengthSeconds * (double) (x - geo.px) / (double) geo.pw);
    const float value = processor.snapTimeValue (processor.secondsToTimeValue (seconds));
    dragParameter->setValueNotifyingHost (dragParameter->convertTo0to1 (value));
}
