#include "engine/FieldEngine.h"

#include <algorithm>
#include <cmath>

// The field loop and the alignment of the field to the song.
//
// The engine knows which song position each field sample was recorded at (fieldOrigin), so the
// loop's playhead can be derived from the song position and stays on the bar, and a field that
// starts recording again continues where the song has got to.

namespace
{
// Song positions come from the host; one that is not a number, or a tempo without a positive
// length of a beat, gives no grid to place the loop on.
bool gridAvailable (double songSample, double samplesPerBeat) noexcept
{
    return std::isfinite (songSample) && std::isfinite (samplesPerBeat) && samplesPerBeat > 0.0;
}
} // namespace

void FieldEngine::setLoop (bool active, int length, float position, float level, bool restart, double songSample,
                           double newSamplesPerBeat, bool frozen, double quartersPerBar)
{
    if (std::isfinite (quartersPerBar))
        sixteenthsPerBar.store ((int) std::clamp (std::nearbyint (quartersPerBar * 4.0), 1.0, 65536.0),
                                std::memory_order_relaxed);
    else
        sixteenthsPerBar.store (std::max (1, sixteenthsPerBar.load (std::memory_order_relaxed)),
                                std::memory_order_relaxed);

    const int loop = length < 8 ? 8 : std::min (length, fieldLength);
    const float p = std::isnan (position) ? 0.0f : std::clamp (position, 0.0f, 1.0f);
    const bool grid = gridAvailable (songSample, newSamplesPerBeat);

    // The same bars at another tempo are the same loop: its length moves with the tempo, within the
    // rounding of the old and the new length to whole samples, and that is no change of its settings.
    const double tempoRatio = grid && loopBeat > 0.0 ? newSamplesPerBeat / loopBeat : 1.0;
    const double lengthAtTempo = loopLength * tempoRatio;
    const bool lengthChanged = tempoRatio == 1.0 ? loop != loopLength
                                                 : std::abs (loop - lengthAtTempo) > 0.5 * (1.0 + tempoRatio);
    const bool changed = lengthChanged || std::abs (p - loopPositionSetting) > 0.0005f;

    // A playhead that faded out has stood still since.
    if (! loopActive && loopGain <= 1.0e-5f)
        loopPlaced = false;

    const int previousStart = loopStart, previousLength = loopLength;

    // A loop longer than the field has nothing to repeat.
    loopActive = active && length <= fieldLength;
    loopLength = loop;
    loopPositionSetting = p;
    loopLevel = std::isnan (level) ? 0.0f : std::clamp (level, 0.0f, 1.0f);

    const int room = std::max (0, fieldLength - loop);
    double start = (double) ((float) room * p);

    if (grid)
    {
        const double snapped = std::round (start / newSamplesPerBeat) * newSamplesPerBeat;

        if (std::isfinite (snapped))
            start = std::clamp (snapped, 0.0, (double) room);
    }

    loopStart = (int) std::clamp (std::nearbyint (start), 0.0, (double) room);

    if (grid)
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        const double beat = samplesPerBeat.load (relaxed);

        if (frozen)
        {
            // A held field is stretched to the new tempo by setLength; its recorded song positions
            // keep their places in beats.
            if (beat > 0.0 && beat != newSamplesPerBeat)
            {
                const double ratio = newSamplesPerBeat / beat;
                samplesPerBeat.store (newSamplesPerBeat, relaxed);
                songPosition.store (songPosition.load (relaxed) * ratio, relaxed);
                fieldOrigin.store (fieldOrigin.load (relaxed) * ratio, relaxed);
            }
        }
        else
        {
            // Anchored anew after a write restart (which also has the song place the loop again), or
            // after a tempo change that kept the recording where it is (the loop reads on).
            if (! gridValid.load (relaxed))
                fieldOrigin.store (songSample - writePosition, relaxed);

            songPosition.store (songSample, relaxed);
            samplesPerBeat.store (newSamplesPerBeat, relaxed);
            gridValid.store (true, relaxed);
        }

        loopBeat = newSamplesPerBeat;

        // The playhead is the song position modulo the loop, counted from the loop start; fmod keeps
        // this bounded and exact for any song position. Once placed it reads on by the samples
        // rendered, as the write head records on, and through tempo changes as the content it plays
        // moves: placed again at every block, it would follow the host's rounding and jitter, and the
        // song position converted at each block's tempo, and break the loop's sound. It is placed
        // again when the loop starts or its settings change, or when the song moved (restart).
        if (restart || changed || ! loopPlaced)
        {
            auto u = std::fmod (songSample - fieldOrigin.load (relaxed) - loopStart, (double) loop);

            if (u < 0.0)
                u += loop;

            placeLoop (roundToIndex (u, loop));
            loopPlaced = true;
        }
        else
        {
            followLoop (previousStart, previousLength);
        }
    }
    else if (restart || changed)
    {
        placeLoop (0.0);
        loopPlaced = false;
    }
    else
    {
        followLoop (previousStart, previousLength);
    }

    sharedLoopStart.exchange (loopStart, std::memory_order_relaxed);
    sharedLoopLength.exchange (loop, std::memory_order_relaxed);
    sharedLoopActive.exchange (loopActive, std::memory_order_relaxed);
}

void FieldEngine::placeLoop (double position) noexcept
{
    loopSpanStart = loopStart;
    loopSpanLength = loopLength;
    loopPosition = position >= 0.0 && position < loopSpanLength ? position : 0.0;
    loopSpanStretched = false;
    loopSpanBehind = false;
    loopSeamChosen = false;
}

void FieldEngine::stretchLoop (double ratio) noexcept
{
    loopSpanStart *= ratio;
    loopSpanLength *= ratio;
    loopPosition *= ratio;
    loopSpanStretched = true;
}

void FieldEngine::followLoop (int previousStart, int previousLength) noexcept
{
    // A held field's span went with its content: it keeps to it, within a sample of the start and
    // length the settings give at the new tempo, so that content whose cycles filled the loop still
    // fills it. A recording field's content stays where it is: the span takes up the new start and
    // length, and the playhead is counted from the new start to where it was reading. It does so
    // between passes: in the seam's blend, a span that moved would move the samples that lead into
    // the start, which the blend is reading.
    if (loopSpanStretched)
        loopSpanBehind = false;
    else if (loopStart != previousStart || loopLength != previousLength)
        loopSpanBehind = true;

    loopSpanStretched = false;

    if (loopSpanBehind && ! loopSeamChosen)
    {
        const double reading = loopSpanStart + loopPosition;
        loopSpanStart = loopStart;
        loopSpanLength = loopLength;
        loopPosition = wrapPosition (reading - loopStart, loopLength);
        loopSpanBehind = false;
    }

    // A stretched playhead may round onto the end of its span, where the next pass begins.
    if (! (loopSpanLength >= 1.0) || ! std::isfinite (loopSpanStart))
        placeLoop (0.0);
    else if (! (loopPosition >= 0.0 && loopPosition < loopSpanLength))
        loopPosition = loopPosition >= loopSpanLength && loopPosition < 2.0 * loopSpanLength
                           ? loopPosition - loopSpanLength
                           : 0.0;
}

void FieldEngine::alignToSongPosition (double songSample)
{
    // A position that is not a number says nothing about where the song is.
    if (! std::isfinite (songSample) || fieldLength < 1)
        return;

    // wrapPosition reduces with fmod, so a song position hours into a song costs no more than one
    // in the first lap.
    const double a = wrapPosition (songSample - fieldOrigin.load (std::memory_order_relaxed), fieldLength);

    writePosition = roundToIndex (a, fieldLength);
    sharedWritePosition.store (writePosition, std::memory_order_relaxed);
    songPosition.store (songSample, std::memory_order_relaxed);
    currentCell = -1;
    cellPeak = 0.0f;
}

// The loop's contribution to one sample. Over the last `fade` samples the read blends into the
// samples that lead into the loop's start, so that the start, when the playhead wraps to it, goes on
// from them: content whose cycles fill the loop meets itself without a seam, and content that does
// not crosses over in a 5 ms blend. The playhead wraps to 0, so that it stays equal to the song
// position modulo the loop length, which setLoop relies on.
void FieldEngine::renderFieldLoop (float loopSum[2], int numChannels)
{
    loopSum[0] = loopSum[1] = 0.0f;

    const float target = loopActive ? 1.0f : 0.0f;
    const float step = 1.0f / std::max (0.005f * (float) sampleRate, 1.0f);
    loopGain += std::clamp (target - loopGain, -step, step);

    if (loopGain <= 1.0e-5f || loopLength < 1)
        return;

    const int fade = std::min (std::max (8, (int) (0.005 * sampleRate)), loopLength / 2);
    const double rest = loopSpanLength - loopPosition;
    float x = 0.0f;

    if (rest < fade)
    {
        // A field recorded or captured since it was cleared may hold nothing before the loop's
        // start: a blend into that silence would end every pass in a step, so the tail blends into
        // the loop's own first samples instead, and the start is heard again after the seam.
        if (! loopSeamChosen)
        {
            loopLeadsIn = holdsRecordingOver (loopSpanStart - fade - 1.0, fade + 2);
            loopSeamChosen = true;
        }

        x = 1.0f - (float) rest / (float) fade;
    }

    const float gain = loopGain * loopLevel * busGain[2];
    const double here = loopSpanStart + loopPosition;
    const double blendFrom = here - loopSpanLength + (loopLeadsIn ? 0.0 : (double) fade);

    if (numChannels == 2 && runReader.direct)
    {
        const auto a = readPair (here);
        const auto b = x > 0.0f ? readPair (blendFrom) : a;
        for (int c = 0; c < 2; ++c)
            loopSum[c] = (a[(size_t) c] + (b[(size_t) c] - a[(size_t) c]) * x) * gain;
    }
    else for (int c = 0; c < numChannels; ++c)
    {
        // Outside the crossfade the blend weight is 0 and the second read would not count.
        const float a = readSample (c, here);
        const float b = x > 0.0f ? readSample (c, blendFrom) : a;
        loopSum[c] = (a + (b - a) * x) * gain;
    }

    if (++loopPosition >= loopSpanLength)
    {
        loopPosition -= loopSpanLength;
        loopSeamChosen = false;
    }
}

bool FieldEngine::holdsRecordingOver (double from, int count) const noexcept
{
    // A cell's index is the same fraction of the field whatever length its content was made at,
    // so the cells of the field length answer for a stretched recording too, to within a sample.
    const int length = fieldLength;
    if (length < 1 || count < 1 || ! std::isfinite (from))
        return false;

    const auto& written = cellWritten[(size_t) currentBuffer];
    const int first = std::min ((int) wrapPosition (from, length), length - 1);
    const int lastCell = cellOf ((first + std::min (count, length) - 1) % length, length);

    for (int cell = cellOf (first, length);; cell = (cell + 1) % numCells)
    {
        if (written[(size_t) cell].load (std::memory_order_relaxed) == 0)
            return false;
        if (cell == lastCell)
            return true;
    }
}
