#pragma once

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
// position agrees with that within its rounding, and makes up the difference without a jump, so
// that nothing that follows the song sees it relocate: behind the host's song it runs at twice its
// speed until it meets it, crossing every line on the way; ahead of it, it holds on the last sample
// played until the host's song reaches it, so no line is crossed twice. Less than a sample either
// way, as a ramp leaves it at every block, it takes the host's song at once. From there on it is on
// the host's song again.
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
        if (sample < 0)
            return previous;
        const double position = start + sample * step;
        return sample >= catchUpSamples ? position : lag > 0.0 ? 2.0 * position - (start + lag) : start - lag;
    }

    double position() const noexcept { return start; }

    // The song's speed at a sample of the block against the tempo's: 1 but for the steering, and
    // twice that, or 0, while it makes up a tempo change.
    double rate (int sample = 0) const noexcept
    {
        const double steady = playing ? speed : 1.0;
        return sample >= catchUpSamples ? steady : lag > 0.0 ? 2.0 * steady : 0.0;
    }

    // The first sample of the block at which the song runs on the host's song again.
    int catchUpEnd() const noexcept { return catchUpSamples; }

private:
    void takeHostPosition (double host) noexcept;
    void steerTowards (double errorSamples, int numSamples) noexcept;
    double tempoChangeCorrection (double error) const noexcept;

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

    // How far the position given at the block's first sample lies behind the host's song (ahead
    // where negative) after a tempo change, and for how many samples of the block it makes that up.
    double lag = 0.0;
    int catchUpSamples = 0;
};
