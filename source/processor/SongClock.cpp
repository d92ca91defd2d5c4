#include "processor/SongClock.h"

#include <algorithm>
#include <cmath>

namespace
{
// How long the steering takes to bring the clock onto the host's position: long enough that tick
// rounding (whose error runs in a saw over a fraction of a second at common block sizes) and jitter
// average out to a sample or so, short enough that a transport running a few percent off stays
// within the tolerance below while the clock takes up its speed, over a few seconds.
constexpr double steeringSeconds = 1.0;

// The song's speed within a block stays within this of the tempo's.
constexpr double maxSteering = 0.1;

// Jitter and a drifting transport, beyond the rounding; well below the tenth of a second that a
// host bypassing the plug-in or not calling it for a moment leaves.
constexpr double toleranceSeconds = 0.04;

// Positions rounded to ticks of a quarter note; the coarsest hosts use.
constexpr double ticksPerQuarter = 960.0;

// How far the host's position may lie from the clock's own count before the song counts as moved.
double toleranceSamples (double sampleRate, double samplesPerSixteenth) noexcept
{
    const double tick = samplesPerSixteenth * 4.0 / ticksPerQuarter;
    return toleranceSeconds * sampleRate + 2.0 * tick;
}
} // namespace

void SongClock::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    start = previous = step = tempoStep = drift = 0.0;
    lastStart = lastStep = lastTempoStep = 0.0;
    lastSamples = 0;
    speed = 1.0;
    playing = followsHost = false;
    lag = 0.0;
    catchUpSamples = 0;
}

SongClock::Move SongClock::beginBlock (bool nowPlaying, std::optional<double> host, bool renderingSkipped,
                                       double samplesPerSixteenth, int numSamples) noexcept
{
    const bool running = playing && nowPlaying;
    const bool hostRunning = running && followsHost && host.has_value();
    playing = nowPlaying;
    followsHost = nowPlaying && host.has_value();
    tempoStep = 1.0 / samplesPerSixteenth;

    auto move = Move::none;

    if (! nowPlaying)
    {
        start = host.value_or (start);
        speed = 1.0;
        drift = 0.0;
    }
    else if (! hostRunning)
    {
        // A start, or a song without a host position: the host's position is taken as it is, or the
        // clock's own count runs on.
        if (host.has_value())
        {
            takeHostPosition (*host);
        }
        else if (! running)
        {
            speed = 1.0;
            drift = 0.0;
        }
    }
    else
    {
        // What a tempo change inside the last block explains is taken at once; the rest is drift
        // or a move of the song.
        const double correction = tempoChangeCorrection (*host - start);
        start += correction;
        lag += correction;

        const double error = (*host - start) * samplesPerSixteenth;
        const double tolerance = toleranceSamples (sampleRate, samplesPerSixteenth);

        if (renderingSkipped || error > tolerance)
            move = Move::gap;
        else if (error < -tolerance)
            move = Move::back;

        if (move == Move::none)
            steerTowards (error, numSamples);
        else
            takeHostPosition (*host);
    }

    if (! std::isfinite (start))
        takeHostPosition (0.0);

    if (move != Move::none || ! running || ! std::isfinite (lag))
        lag = 0.0;

    step = nowPlaying ? tempoStep * speed : 0.0;

    // Less than a sample off, as a ramp leaves the clock at every block, the song moves on from the
    // host's position at once: nothing that follows it can tell. Behind, that is a step of a little
    // more than a sample; ahead, one of a little less, taken only while the block's first sample
    // still lies past the last one played, so that no line is crossed twice. Further ahead the
    // clock holds until the host's song arrives.
    if ((lag > 0.0 && lag <= step) || (lag < 0.0 && -lag <= step && start > previous))
        lag = 0.0;

    catchUpSamples = lag != 0.0 && step > 0.0 ? (int) std::min (std::ceil (std::abs (lag) / step), 1.0e9) : 0;

    // A block that follows on from the last keeps the last block's last sample as the one before.
    if (! (running && move == Move::none && (hostRunning || ! host.has_value())))
        previous = start - step;

    return move;
}

// The host's song ran at the old tempo's speed up to some sample k of the last block and at the new
// tempo's after it, so it lies (N - k) steps times the change in step away from the clock's count.
// k comes from the host's position. A host rounds that position to ticks, which would move k by up
// to the rounding's worth; a tempo map changes the tempo on a line, so where the host's position
// agrees with a change on the step line nearest to k within a tick, the change is taken on it.
double SongClock::tempoChangeCorrection (double error) const noexcept
{
    if (lastSamples < 1 || lastTempoStep <= 0.0 || tempoStep == lastTempoStep)
        return 0.0;

    const double n = lastSamples;
    const double perSample = lastStep * (tempoStep / lastTempoStep - 1.0);
    const auto correctionAt = [&] (double k) { return (n - k) * perSample; };

    const double k = std::clamp (n - error / perSample, 0.0, n);
    const double line = std::round (lastStart + k * lastStep);
    const double kLine = (line - lastStart) / lastStep;
    const double roundingSixteenths = 4.0 / ticksPerQuarter + tempoStep;

    if (kLine >= 0.0 && kLine <= n && std::abs (correctionAt (kLine) - error) <= roundingSixteenths)
        return correctionAt (kLine);

    const double correction = correctionAt (k);
    return std::isfinite (correction) ? correction : 0.0;
}

void SongClock::takeHostPosition (double host) noexcept
{
    start = host;
    speed = 1.0;
    drift = 0.0;
}

// A second-order loop: the error's size sets the rate for this block, its sum over time the rate
// that lasts (a transport that runs a few percent off), both over the steering time.
void SongClock::steerTowards (double errorSamples, int numSamples) noexcept
{
    const double n = std::max (1, numSamples);
    const double w = 1.0 / (steeringSeconds * sampleRate);

    drift = std::clamp (drift + w * w * errorSamples * n, -maxSteering, maxSteering);

    // Within one block the error is taken up at most half way, however long the block.
    const double proportional = errorSamples * std::min (2.0 * w, 0.5 / n);
    speed = 1.0 + std::clamp (drift + proportional, -maxSteering, maxSteering);
}

void SongClock::endBlock (int numSamples) noexcept
{
    lastStart = start;
    lastStep = step;
    lastTempoStep = tempoStep;
    lastSamples = playing ? numSamples : 0;

    if (! playing)
    {
        start = previous = 0.0;
        return;
    }

    if (numSamples > 0)
    {
        previous = at (numSamples - 1);
        start += numSamples * step;
        lag = numSamples >= catchUpSamples ? 0.0 : lag > 0.0 ? lag - numSamples * step : lag + numSamples * step;
    }
}
