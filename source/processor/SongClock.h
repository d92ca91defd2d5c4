#pragma once

#include <algorithm>
#include <optional>

// The song position the audio callback runs on, in sixteenth notes.
//
// Hosts report their song position once a block, and not always exactly: rounded or truncated to
// ticks of 1/960 or 1/1920 of a quarter note, with a few milliseconds of jitter, or from a transport
// that runs a few percent fast or slow against the samples it asks for. Taken as it stands at every
// block, such a position moves the song back and forth by a few samples at almost every block: the
// field's write head skips, the field loop breaks, a stutter restarts, a step fires twice and a line
// is jumped over.
//
// So the clock keeps a count of its own that runs on from block to block and is steered towards the
// host's position over about a second: within a block the song moves at the tempo's speed
// times a rate a few percent from 1 at most, so nothing that follows the song sees it jump. Only a
// difference larger than rounding, jitter and a drifting transport explain is a real move of the
// song, and the clock then takes the host's position as it is.
//
// A tempo change is no drift either. The host reports a tempo once a block, so a change inside a
// block reaches the clock only at the next one, after it has counted the rest of that block at the
// old tempo. The clock then takes the part of the difference that the change explains at once: it
// works out where in the last block the tempo changed, on the step line there when the host's
// position agrees with that within its rounding, and moves to where the song now is. A move back
// never takes the song back over what was played: the song holds on the last sample played until
// the host's song reaches it again, so no line is crossed twice.
class SongClock
{
public:
    enum class Move
    {
        none,   // the song runs on from the last block, starts, or stands
        gap,    // the song went on further than the plug-in rendered: bypassed, or not called
        back    // the song went back: a locate or the wrap of a host loop
    };

    void prepare (double sampleRate) noexcept;

    // Settles the position of a block's first sample. host is the host's song position when it
    // reports one; renderingSkipped says the host bypassed the plug-in since the last block.
    Move beginBlock (bool playing, std::optional<double> host, bool renderingSkipped, double samplesPerSixteenth,
                     int numSamples) noexcept;

    // Moves on past a block of numSamples: by the block while playing, to the song's start when stopped.
    void endBlock (int numSamples) noexcept;

    // The position of a sample of the block. Stopped, every sample sits at the block's position.
    // Sample -1 is the sample before the block: the last block's last sample, or one sample's step
    // back where the song started or moved.
    double at (int sample) const noexcept
    {
        return sample < 0 ? previous : std::max (held, start + sample * step);
    }

    double position() const noexcept { return start; }

    // The song's speed within the block against the tempo's: 1 but for the steering, and 0 while it
    // holds after a tempo change.
    double rate (int sample = 0) const noexcept { return sample < holdEnd() ? 0.0 : playing ? speed : 1.0; }

    // How many samples at the block's start the song holds on the last sample played, after a slower
    // tempo took it back.
    int holdEnd() const noexcept { return holdSamples; }

private:
    void takeHostPosition (double host) noexcept;
    void steerTowards (double errorSamples, int numSamples) noexcept;
    double tempoChangeCorrection (double error) const noexcept;
    void hold() noexcept;

    double sampleRate = 48000.0;
    double start = 0.0;     // the block's first sample
    double previous = 0.0;  // the sample before it
    double step = 0.0;      // sixteenths per sample within the block; 0 while stopped
    double tempoStep = 0.0; // the same at the tempo alone
    double speed = 1.0;     // step against tempoStep
    double drift = 0.0;     // the steering's lasting part: how much faster the host's song runs
    bool playing = false;
    bool followsHost = false; // the last block played with a host position

    // The last block as counted: its first sample, step, length and the tempo's step.
    double lastStart = 0.0, lastStep = 0.0, lastTempoStep = 0.0;
    int lastSamples = 0;

    double held = lowest;   // the song holds on this position until it runs past it
    int holdSamples = 0;    // of this block

    static constexpr double lowest = -1.0e300;
};
