#pragma once

// The value in -1..1 of an LFO shape at a phase counted in cycles since the LFO's restart.
// Shapes: 0 sine, 1 triangle, 2 ramp up, 3 ramp down, 4 square, 5 sample and hold, 6 smooth
// random; any other value is the sine. The periodic shapes use the phase's fractional part; the
// random shapes draw one value per whole cycle from a hash of the cycle number and the seed (the
// head index 0..5), which is why callers never wrap the phase; the values repeat on every run.
float lfoWaveform (int shape, double phase, int seed) noexcept;
