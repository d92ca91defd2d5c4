#pragma once

// A cheap deterministic noise source (a 32-bit linear congruential generator, values in -1..1) so
// that tests do not depend on a library generator. Each seed gives its own fixed sequence.
struct Noise
{
    explicit Noise (unsigned seed) : state (seed) {}

    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }

    unsigned state;
};
