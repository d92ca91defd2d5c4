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

    const bool changed = loop != loopLength || std::abs (p - loopPositionSetting) > 0.0005f;

    // A playhead that faded out has stood still since.
    if (! loopActive && loopGain <= 1.0e-5f)
        loopPlaced = false;

    // A loop longer than the field has nothing to repeat.
    loopActive = active && length <= fieldLength;
    loopLength = loop;
    loopPositionSetting = p;
    loopLevel = std::isnan (level) ? 0.0f : std::clamp (level, 0.0f, 1.0f);

    const bool grid = gridAvailable (songSample, newSamplesPerBeat);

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
            if (! gridValid.load (relaxed))
            {
                fieldOrigin.store (songSample - writePosition, relaxed);
                loopPlaced = false;
            }

            songPosition.store (songSample, relaxed);
            samplesPerBeat.store (newSamplesPerBeat, relaxed);
            gridValid.store (true, relaxed);
        }

        // The playhead is the song position modulo the loop, counted from the loop start; fmod keeps
        // this bounded and exact for any song position. Once placed it reads on by the samples
        // rendered, as the write head records on: placed again at every block, it would follow
        // the host's rounding and jitter and break the loop's sound. It is placed again when the
        // loop starts or changes, when the song moved (restart), or when the grid was anchored anew.
        if (restart || changed || ! loopPlaced)
        {
            auto u = std::fmod (songSample - fieldOrigin.load (relaxed) - loopStart, (double) loop);

            if (u < 0.0)
                u += loop;

            loopPosition = roundToIndex (u, loop);
            loopPlaced = true;
        }
    }
    else if (restart || changed)
    {
        loopPosition = 0;
        loopPlaced = false;
    }

    if (loopPosition < 0 || loopPosition >= loopLength)
        loopPosition = 0;

    sharedLoopStart.exchange (loopStart, std::memory_order_relaxed);
    sharedLoopLength.exchange (loop, std::memory_order_relaxed);
    sharedLoopActive.exchange (loopActive, std::memory_order_relaxed);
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
// loop's first samples; the playhead still wraps to 0, not to `fade`, so that it stays equal to the
// song position modulo the loop length, which setLoop relies on.
void FieldEngine::renderFieldLoop (float loopSum[2], int numChannels)
{
    loopSum[0] = loopSum[1] = 0.0f;

    const float target = loopActive ? 1.0f : 0.0f;
    const float step = 1.0f / std::max (0.005f * (float) sampleRate, 1.0f);
    loopGain += std::clamp (target - loopGain, -step, step);

    if (loopGain <= 1.0e-5f || loopLength < 1)
        return;

    const int fade = std::min (std::max (8, (int) (0.005 * sampleRate)), loopLength / 2);
    const int rest = loopLength - loopPosition;
    const float x = rest < fade ? 1.0f - (float) rest / (float) fade : 0.0f;
    const float gain = loopGain * loopLevel * busGain[2];

    const double here = (double) loopPosition + loopStart;
    const double ahead = (double) ((loopPosition + fade) % loopLength) + loopStart;

    if (numChannels == 2 && runReader.direct)
    {
        const auto a = readPair (here);
        const auto b = x > 0.0f ? readPair (ahead) : a;
        for (int c = 0; c < 2; ++c)
            loopSum[c] = (a[(size_t) c] + (b[(size_t) c] - a[(size_t) c]) * x) * gain;
    }
    else for (int c = 0; c < numChannels; ++c)
    {
        // Outside the crossfade the blend weight is 0 and the read ahead would not count.
        const float a = readSample (c, here);
        const float b = x > 0.0f ? readSample (c, ahead) : a;
        loopSum[c] = (a + (b - a) * x) * gain;
    }

    if (++loopPosition >= loopLength)
        loopPosition = 0;
}
