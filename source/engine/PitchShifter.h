#pragma once

#include "engine/HeadVoice.h"

#include <array>
#include <cstddef>

// The pitch shifter of a head voice. The voice keeps moving through its window at its rate; two
// taps read around its position at rate x pitch ratio, each jumping back once per grain while its
// Hann weight is 0, half a grain apart so that their weights always sum to 1. Its state
// (pitchRatio, grainPhase, shiftMix) lives in the voice, so every voice reset also resets it.
namespace PitchShifter
{
// What one sample of the shifter needs beyond the voice's own state.
struct Grain
{
    double length = 8.0;      // output samples per grain
    double window = 1.0;      // what the taps wrap in: the Hold loop, else the voice's window
    double seam = 1.0;        // length of a tap's crossfade over the window's seam
    double secondPhase = 0.5; // the second tap's phase, half a grain after the first
    double weight = 0.0;      // Hann weight of the first tap; the second has 1 - weight
};

// Glides the voice's ratio toward target (a one-pole step of smoothingCoefficient), fades the wet
// amount in or out over 5 ms and returns this sample's grain. Runs every sample of an active voice,
// whether the field is read or not. A target that is not a positive number counts as 1.
Grain follow (HeadVoice& voice, double target, double window, double sampleRate, double smoothingCoefficient) noexcept;

// Moves the grain phase on by one sample while the shifter is on.
void advance (HeadVoice& voice, const Grain& grain) noexcept;

// A tap's offset in the window at grain phase `phase`, wrapped into 0 .. window.
double tapOffset (double phase, double sweep, double q, double window) noexcept;

// The sample that replaces the plain read s (already seam-crossfaded in Hold), blended in by the
// wet amount. q is the voice's position in its window; travel is -1 in the backward half of a
// Ping-pong cycle, else +1; readAt (o) reads the field at offset o of the window, in its direction.
template <typename ReadAt>
float blend (float s, const HeadVoice& voice, const Grain& grain, double q, double travel, ReadAt&& readAt)
{
    const double w = grain.window;
    const double sweep = travel * grain.length * voice.rate * (voice.pitchRatio - 1.0);

    // Within the last `seam` samples a tap fades into the window's beginning.
    const auto tap = [&] (double o)
    {
        const float t = readAt (o);
        const double into = o - (w - grain.seam);
        if (into <= 0.0)
            return t;
        return t + (readAt (into) - t) * (float) (into / grain.seam);
    };

    const auto weight = (float) grain.weight;
    const float shifted = weight * tap (tapOffset (voice.grainPhase, sweep, q, w))
                          + (1.0f - weight) * tap (tapOffset (grain.secondPhase, sweep, q, w));

    return s + (shifted - s) * voice.shiftMix;
}
// blend for both channels at once; readAt (o) gives both channels' reads at offset o.
template <typename ReadPairAt>
std::array<float, 2> blendPair (std::array<float, 2> s, const HeadVoice& voice, const Grain& grain, double q,
                                double travel, ReadPairAt&& readAt)
{
    const double w = grain.window;
    const double sweep = travel * grain.length * voice.rate * (voice.pitchRatio - 1.0);

    const auto tap = [&] (double o)
    {
        auto t = readAt (o);
        const double into = o - (w - grain.seam);
        if (into <= 0.0)
            return t;
        const auto u = readAt (into);
        const auto fraction = (float) (into / grain.seam);
        for (size_t c = 0; c < 2; ++c)
            t[c] = t[c] + (u[c] - t[c]) * fraction;
        return t;
    };

    const auto weight = (float) grain.weight;
    const auto first = tap (tapOffset (voice.grainPhase, sweep, q, w));
    const auto second = tap (tapOffset (grain.secondPhase, sweep, q, w));

    for (size_t c = 0; c < 2; ++c)
    {
        const float shifted = weight * first[c] + (1.0f - weight) * second[c];
        s[c] = s[c] + (shifted - s[c]) * voice.shiftMix;
    }

    return s;
}
} // namespace PitchShifter
