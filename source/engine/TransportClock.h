#pragma once

#include <array>

// Tempo, song position and per-head clocks shared by both field engines. The processor sets the
// transport fields before every rendered run; only the primary engine advances the clocks.
struct TransportClock
{
    static constexpr int numHeads = 6;

    std::array<double, numHeads> headClock {};   // quarter notes since each head's last trigger
    std::array<double, numHeads> rhythmPhase {}; // the primary engine's rhythm clock per head, for the secondary
    std::array<float, numHeads> gate {};         // gain after each head's texture effect
    double sampleRate = 48000.0;
    double secondsPerBeat = 0.5;
    double songQuarters = 0.0; // song position in quarter notes
    double songRate = 1.0;     // the song's speed against the tempo's, as the processor steers it to the host's
    double freeClock = 0.0;    // quarter-note clock that always runs
    bool playing = false;

    // The clock a head's rhythm follows: 1 its own (since its trigger), 2 the free clock, else the song.
    double rhythmClock (int head, int phaseSource) const noexcept
    {
        return phaseSource == 1 ? headClock[(size_t) head] : phaseSource == 2 ? freeClock : songQuarters;
    }

    // How far that clock moves a sample, given the step of the tempo's clocks and the song's: the
    // song stands while stopped.
    double rhythmStep (int phaseSource, double tempoStep, double songStep) const noexcept
    {
        return phaseSource == 1 || phaseSource == 2 ? tempoStep : playing ? songStep : 0.0;
    }

    // Back to the start of the song with every gate open (prepare and state load).
    void rewind()
    {
        headClock.fill (0.0);
        gate.fill (1.0f);
        freeClock = 0.0;
        songQuarters = 0.0;
        songRate = 1.0;
    }
};
