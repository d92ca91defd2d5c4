#include "engine/FieldEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

// Loading, saving and grid snapping run on the message thread. They touch only the buffer that is
// not current, the published arrays and pendingInfo, and hand a loaded buffer over through
// pendingBuffer, which the audio thread takes in applyPendingBuffer.

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin (const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd (const char* file, int line);
#endif

namespace
{
// A copy of a field that records is a rolling snapshot by design (see copyFieldTo): the thread
// sanitizer is told to leave its reads of the samples out, rather than match them against a
// suppression by a stack it may no longer have.
struct RollingSnapshotReads
{
#if defined(__SANITIZE_THREAD__)
    RollingSnapshotReads() { AnnotateIgnoreReadsBegin (__FILE__, __LINE__); }
    ~RollingSnapshotReads() { AnnotateIgnoreReadsEnd (__FILE__, __LINE__); }
#else
    RollingSnapshotReads() {}
#endif
};

// Position facts from a saved state may be damaged: a grid that is not made of finite numbers
// is dropped rather than carried into the recording.
FieldInfo sanitised (const FieldInfo& info)
{
    auto result = info;
    const auto finiteOrZero = [] (double value) { return std::isfinite (value) ? value : 0.0; };

    if (! std::isfinite (info.fieldOrigin) || ! std::isfinite (info.songPosition) || ! std::isfinite (info.samplesPerBeat))
        result.gridValid = false;

    result.fieldOrigin = finiteOrZero (info.fieldOrigin);
    result.songPosition = finiteOrZero (info.songPosition);
    result.samplesPerBeat = finiteOrZero (info.samplesPerBeat);
    return result;
}
} // namespace

bool FieldEngine::loadField (const juce::AudioBuffer<float>& source, const FieldInfo* info, int targetLength)
{
    // Each overtaking needs the audio thread to clear the field or move its length while the load
    // runs, so a few tries are enough; the length of each try is the one then in force.
    constexpr int attempts = 3;

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto load = prepareLoad (source, info, targetLength);

        if (load.buffer < 0)
            return false;

        if (handOverLoad (load))
            return true;
    }

    return false;
}

bool FieldEngine::loadOvertaken (const PreparedLoad& load) const noexcept
{
    // A clear on the audio thread empties the marks and the overview that the load lays out; a
    // recording made at the field length no longer fits once that length has moved.
    return contentGeneration.load (std::memory_order_acquire) != load.generation
           || (load.atFieldLength && sharedLength.load (std::memory_order_relaxed) != load.length);
}

FieldEngine::PreparedLoad FieldEngine::prepareLoad (const juce::AudioBuffer<float>& source, const FieldInfo* info,
                                                    int targetLength)
{
    const int sourceChannels = source.getNumChannels();
    const int sourceLength = source.getNumSamples();

    PreparedLoad load;

    if (sourceChannels < 1 || sourceLength < 2 || pendingBuffer.load (std::memory_order_acquire) != -1)
        return load;

    load.generation = contentGeneration.load (std::memory_order_acquire);
    load.atFieldLength = targetLength <= 0;
    const int length = load.atFieldLength ? sharedLength.load (std::memory_order_relaxed)
                                          : std::clamp (targetLength, 8, std::max (8, getCapacity()));

    // The previous load's buffer is gone from pendingBuffer, so the audio thread has taken it: it
    // plays now (or will in a moment), and the other buffer is free.
    if (publishedBuffer >= 0)
    {
        playingBuffer = publishedBuffer;
        publishedBuffer = -1;
    }

    const int target = 1 - playingBuffer;
    auto& field = fieldBuffers[(size_t) target];

    // The first load into the second buffer makes it, with every page written, so that recording
    // into it later never faults a page in on the audio thread.
    if (const int capacity = getCapacity(); capacity >= 8 && field.getNumSamples() != capacity)
    {
        field.setSize (2, capacity);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::clear (field.getWritePointer (channel), capacity);
    }

    // An engine that has not been prepared has no room for a field.
    if (length < 8 || length > field.getNumSamples() || field.getNumChannels() < 2)
        return load;

    load.buffer = target;
    load.length = length;

    // Linear resampling that maps the first and last samples onto each other; at the same length
    // that is a copy, made as one so the samples keep their exact bits.
    const double ratio = (double) (sourceLength - 1) / (double) (length - 1);

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* in = source.getReadPointer (std::min (channel, sourceChannels - 1));
        float* out = field.getWritePointer (channel);

        if (sourceLength == length)
        {
            std::copy (in, in + length, out);
            continue;
        }

        for (int i = 0; i < length; ++i)
        {
            const double position = i * ratio;
            const int k = std::min ((int) position, sourceLength - 1);
            const auto t = (float) (position - k);
            const float a = in[k];
            out[i] = a + (in[std::min (k + 1, sourceLength - 1)] - a) * t;
        }
    }

    // Overtaken during the resampling: the marks and the overview stay as they are.
    if (loadOvertaken (load))
        return load;

    storedLength[(size_t) target].store (length, std::memory_order_relaxed);

    for (auto& flag : cellWritten[(size_t) target])
        flag.store (1, std::memory_order_relaxed);

    for (auto& mark : gridMarks)
        mark.store (-1, std::memory_order_relaxed);

    for (int cell = 0; cell < numCells; ++cell)
    {
        const auto first = (int) ((std::int64_t) length * cell / numCells);
        const auto end = std::min (length, std::max ((int) ((std::int64_t) length * (cell + 1) / numCells), first + 1));
        float peak = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            peak = std::max (peak, field.getMagnitude (channel, first, end - first));

        overview[(size_t) cell].store (peak, std::memory_order_relaxed);
    }

    pendingInfo = info != nullptr ? sanitised (*info) : FieldInfo {};

    if (info != nullptr)
    {
        const double scale = (double) length / sourceLength;
        pendingInfo.samplesPerBeat *= scale;
        pendingInfo.writePosition = roundToIndex ((double) info->writePosition * scale, length);
        pendingInfo.fieldOrigin *= scale;
        pendingInfo.songPosition *= scale;

        const double beat = pendingInfo.samplesPerBeat;
        const int barSixteenths = sixteenthsPerBar.load (std::memory_order_relaxed);

        if (pendingInfo.gridValid && beat > 0.0)
        {
            for (int m = 0; m < length; ++m)
            {
                const double h = (pendingInfo.fieldOrigin + m) / beat * 4.0;
                const auto k = floorToInt64 (h + 1e-9);

                if (k != floorToInt64 (h - 4.0 / beat + 1e-9))
                    gridMarks[(size_t) cellOf (m, length)].store (m * 4 + sixteenthLevel (k, barSixteenths),
                                                                   std::memory_order_relaxed);
            }
        }
    }

    load.ready = true;
    return load;
}

bool FieldEngine::handOverLoad (const PreparedLoad& load)
{
    if (! load.ready || loadOvertaken (load))
        return false;

    // The audio thread never writes the stored length or the cell flags of the buffer that is not
    // current, so what was laid out holds until the audio thread takes it.
    publishedBuffer = load.buffer;
    pendingBuffer.store (load.buffer, std::memory_order_release);
    return true;
}

void FieldEngine::cancelPendingLoad() noexcept
{
    // The audio thread takes the buffer with an exchange too: exactly one of the two gets it. Taken
    // back, it never played; otherwise the audio thread has it.
    const int taken = pendingBuffer.exchange (-1, std::memory_order_acq_rel);

    if (publishedBuffer >= 0 && taken < 0)
        playingBuffer = publishedBuffer;

    publishedBuffer = -1;
}

FieldInfo FieldEngine::getFieldInfo() const noexcept
{
    if (pendingBuffer.load (std::memory_order_acquire) >= 0)
        return pendingInfo;

    FieldInfo info;
    info.writePosition = sharedWritePosition.load (std::memory_order_relaxed);
    info.fieldOrigin = fieldOrigin.load (std::memory_order_relaxed);
    info.songPosition = songPosition.load (std::memory_order_relaxed);
    info.samplesPerBeat = samplesPerBeat.load (std::memory_order_relaxed);
    info.gridValid = gridValid.load (std::memory_order_relaxed);
    return info;
}

int FieldEngine::getRecordingLength() const noexcept
{
    const int pending = pendingBuffer.load (std::memory_order_acquire);
    return pending >= 0 ? storedLength[(size_t) pending].load (std::memory_order_relaxed)
                        : sharedLength.load (std::memory_order_relaxed);
}

bool FieldEngine::copyFieldTo (juce::AudioBuffer<float>& destination) const
{
    // While a load is pending the pending buffer is the field that the next render will play, at the
    // length it was loaded at: the audio thread adopts that length when it takes the buffer.
    const int pending = pendingBuffer.load (std::memory_order_acquire);

    if (pending >= 0)
    {
        const auto& field = fieldBuffers[(size_t) pending];
        const int length = storedLength[(size_t) pending].load (std::memory_order_relaxed);

        if (destination.getNumChannels() != 2 || destination.getNumSamples() != length
            || field.getNumChannels() < 2 || length > field.getNumSamples())
            return false;

        // loadField wrote every sample of it and marked every cell.
        for (int channel = 0; channel < 2; ++channel)
            destination.copyFrom (channel, 0, field, channel, 0, length);

        // Taken meanwhile: the copy still holds the field if the field still has that length.
        return hasPendingLoad() || sharedLength.load (std::memory_order_relaxed) == length;
    }

    const int length = sharedLength.load (std::memory_order_relaxed);

    if (destination.getNumChannels() != 2 || destination.getNumSamples() != length)
        return false;

    const int playing = publishedBuffer >= 0 ? publishedBuffer : playingBuffer;

    // While the field records, the audio thread writes the samples this loop reads, without any
    // hand-off: the copy is a rolling snapshot, each sample either the old or the new one, and the
    // part near the write position may be a block newer than the rest. That is by design; it keeps
    // the audio thread free of any wait on a save. Each sample is a plain aligned float, read and
    // written whole on every target this builds for, so no torn value can reach the copy.
    for (int channel = 0; channel < 2; ++channel)
    {
        float* out = destination.getWritePointer (channel);

        for (int j = 0; j < length; ++j)
            out[j] = readStoredSample (playing, channel, j);
    }

    return sharedLength.load (std::memory_order_relaxed) == length;
}

bool FieldEngine::copyRecording (juce::AudioBuffer<float>& destination, FieldInfo& info) const
{
    // Only a change of what the field holds (a clear, a capture start, a taken load, or growing back
    // over samples the copy read after shrinking under it) overtakes a copy, each of which needs a
    // block of its own, so another try soon holds. Tries go on until layoutWait has passed, and one
    // more is made then.
    const auto deadline = std::chrono::steady_clock::now() + layoutWait;

    for (;;)
    {
        const bool last = std::chrono::steady_clock::now() >= deadline;
        const auto snapshot = takeSnapshot (deadline);

        if (snapshot.buffer < 0)
            return false;

        if (copyInterleaving)
            copyInterleaving (CopyPoint::snapshotTaken);

        destination.setSize (2, snapshot.length, false, false, true);
        copySnapshot (snapshot, destination);

        if (snapshotHolds (snapshot))
        {
            info = snapshot.info;
            return true;
        }

        // The content was replaced during every try: what was copied mixes the field before and
        // after a clear, which is no recording the field ever held.
        if (last)
            return false;
    }
}

void FieldEngine::readLayout (RecordingSnapshot& snapshot, int buffer) const
{
    snapshot.length = sharedLength.load (std::memory_order_relaxed);

    if (copyInterleaving)
        copyInterleaving (CopyPoint::lengthRead);

    snapshot.storedLength = storedLength[(size_t) buffer].load (std::memory_order_relaxed);
    snapshot.generation = contentGeneration.load (std::memory_order_relaxed);
    snapshot.growths = keptGrowths.load (std::memory_order_relaxed);

    for (size_t cell = 0; cell < (size_t) numCells; ++cell)
        snapshot.written[cell] = cellWritten[(size_t) buffer][cell].load (std::memory_order_relaxed);
}

int FieldEngine::readLayoutBefore (RecordingSnapshot& snapshot) const
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& record = layoutBefore;
    const int buffer = record.buffer.load (relaxed);

    snapshot.length = record.length.load (relaxed);
    snapshot.storedLength = record.storedLength.load (relaxed);
    snapshot.generation = record.generation.load (relaxed);
    snapshot.growths = record.growths.load (relaxed);
    snapshot.info.writePosition = record.writePosition.load (relaxed);
    snapshot.info.fieldOrigin = record.fieldOrigin.load (relaxed);
    snapshot.info.songPosition = record.songPosition.load (relaxed);
    snapshot.info.samplesPerBeat = record.samplesPerBeat.load (relaxed);
    snapshot.info.gridValid = record.gridValid.load (relaxed);

    for (size_t cell = 0; cell < (size_t) numCells; ++cell)
        snapshot.written[cell] = record.written[cell].load (relaxed);

    return buffer == 0 || buffer == 1 ? buffer : -1;
}

FieldEngine::RecordingSnapshot FieldEngine::takeSnapshot (std::chrono::steady_clock::time_point deadline) const
{
    RecordingSnapshot snapshot;

    // A loaded recording the audio thread has not taken: the audio thread does not write its buffer
    // until it takes it, and recording into it from then on is what any copy of a recording field sees.
    if (const int pending = pendingBuffer.load (std::memory_order_acquire); pending >= 0)
    {
        const int length = storedLength[(size_t) pending].load (std::memory_order_relaxed);

        if (length < 2 || length > fieldBuffers[(size_t) pending].getNumSamples())
            return snapshot;

        // Read before the buffer is seen still pending: the take counts the generation up only
        // after it has taken the buffer, so this is the count from before the take.
        const auto generation = contentGeneration.load (std::memory_order_acquire);
        const auto growths = keptGrowths.load (std::memory_order_acquire);

        // Taken meanwhile, the buffer is the current one, and copied as such.
        if (pendingBuffer.load (std::memory_order_acquire) == pending)
        {
            snapshot.buffer = pending;
            snapshot.length = snapshot.storedLength = length;
            snapshot.written.fill (1);
            snapshot.info = pendingInfo;
            snapshot.generation = generation;
            snapshot.growths = growths;
            snapshot.pendingLoad = true;
            return snapshot;
        }
    }

    // An engine that has not been prepared has no field.
    const auto prepared = [this] (int buffer)
    {
        const auto& field = fieldBuffers[(size_t) buffer];
        return field.getNumChannels() >= 2 && field.getNumSamples() >= 8;
    };

    const int playing = publishedBuffer >= 0 ? publishedBuffer : playingBuffer;

    if (! prepared (playing))
        return snapshot;

    // What the copy reads must lie inside the buffer, and the write position saved with it inside
    // the copy.
    const auto finish = [&] (int buffer)
    {
        const int capacity = fieldBuffers[(size_t) buffer].getNumSamples();
        snapshot.length = std::clamp (snapshot.length, 2, capacity);
        snapshot.storedLength = std::clamp (snapshot.storedLength, 1, capacity);
        snapshot.buffer = buffer;

        if (auto& position = snapshot.info.writePosition; position < 0 || position >= snapshot.length)
            position = (position % snapshot.length + snapshot.length) % snapshot.length;

        return snapshot;
    };

    // The audio thread's layout changes are short (flags and display arrays), so waiting one out
    // takes a moment. Past the deadline the audio thread has stopped in the middle of one: the
    // layout as it stood when that change began is copied instead, which holds the recording of
    // that moment whole. Reads past the deadline are few, in case the audio thread is moving
    // again and changes the layout under every one of them.
    constexpr int readsPastDeadline = 8;
    int pastDeadline = 0;

    for (;;)
    {
        const bool late = std::chrono::steady_clock::now() >= deadline;
        const auto before = layoutSequence.load (std::memory_order_acquire);
        const bool changing = (before & 1u) != 0;

        if (! changing || late)
        {
            const int buffer = changing ? readLayoutBefore (snapshot) : playing;

            if (! changing)
                readLayout (snapshot, buffer);

            std::atomic_thread_fence (std::memory_order_acquire);

            if (layoutSequence.load (std::memory_order_relaxed) == before)
            {
                if (buffer < 0 || ! prepared (buffer))
                    return RecordingSnapshot {};

                if (! changing)
                    snapshot.info = getFieldInfo();

                snapshot.duringChange = changing;
                snapshot.sequence = before;
                return finish (buffer);
            }
        }

        if (late && ++pastDeadline >= readsPastDeadline)
            return RecordingSnapshot {};

        std::this_thread::yield();
    }
}

void FieldEngine::copySnapshot (const RecordingSnapshot& snapshot, juce::AudioBuffer<float>& destination) const
{
    // The samples themselves are read while the field may record, as copyFieldTo reads them: each
    // one the recording's as the snapshot found it, or newer.
    const RollingSnapshotReads rollingReads;
    const auto& field = fieldBuffers[(size_t) snapshot.buffer];
    const int length = snapshot.length;
    const int stored = snapshot.storedLength;

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* in = field.getReadPointer (channel);
        float* out = destination.getWritePointer (channel);

        if (stored == length)
        {
            for (int cell = 0; cell < numCells; ++cell)
            {
                const int from = firstSampleOfCell (cell, length);
                const int to = firstSampleOfCell (cell + 1, length);

                if (snapshot.written[(size_t) cell] != 0)
                    std::copy (in + from, in + to, out + from);
                else
                    std::fill (out + from, out + to, 0.0f);
            }

            continue;
        }

        // A held field stretched to the tempo: read as readStoredSample reads it.
        const auto storedSample = [&] (int i)
        { return snapshot.written[(size_t) cellOf (i, stored)] != 0 ? in[i] : 0.0f; };

        for (int j = 0; j < length; ++j)
            out[j] = readStretched (storedSample, stored, length, j);
    }
}

bool FieldEngine::snapshotHolds (const RecordingSnapshot& snapshot) const noexcept
{
    std::atomic_thread_fence (std::memory_order_acquire);

    // A pending buffer is not written until it is taken, and the take leaves it as loaded; a
    // capture start, a clear or a reset after the take (or a reset that drops it) moves the count
    // further. A take after some other change counts two as well: the copy is made again. Only
    // once taken can a kept growth zero part of it.
    if (snapshot.pendingLoad)
        return pendingBuffer.load (std::memory_order_relaxed) == snapshot.buffer
               || (contentGeneration.load (std::memory_order_relaxed) == snapshot.generation + 1u
                   && ! grewUnder (snapshot));

    // Still inside the change the snapshot was read during: the audio thread has touched no sample
    // that the layout before it reads as recorded.
    if (snapshot.duringChange && layoutSequence.load (std::memory_order_relaxed) == snapshot.sequence)
        return true;

    return contentGeneration.load (std::memory_order_relaxed) == snapshot.generation && ! grewUnder (snapshot);
}

bool FieldEngine::grewUnder (const RecordingSnapshot& snapshot) const noexcept
{
    // A kept growth zeroes samples from its old end on; the copy read some of them as recorded when
    // that end lay inside it, the field having shrunk since the snapshot. Growths too many to
    // tell apart count as such a one.
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto counted = keptGrowths.load (relaxed);

    if (counted - snapshot.growths > (std::uint32_t) keptGrowthsKept)
        return true;

    bool intoCopy = false;
    for (std::uint32_t n = 1; n <= counted - snapshot.growths; ++n)
        intoCopy = intoCopy || keptGrowthFrom[(snapshot.growths + n) % keptGrowthsKept].load (relaxed) < snapshot.length;

    // Entries overwritten while they were read may have told of other growths.
    std::atomic_thread_fence (std::memory_order_acquire);
    return intoCopy || keptGrowths.load (relaxed) - snapshot.growths > (std::uint32_t) keptGrowthsKept;
}

double FieldEngine::snapPosition (double seconds) const
{
    double best = -1.0;
    double bestDistance = std::numeric_limits<double>::infinity();

    for (const auto& cellMark : gridMarks)
    {
        const int mark = cellMark.load (std::memory_order_relaxed);

        if (mark < 0)
            continue;

        const double candidate = (double) (mark / 4) / sampleRate;
        const double distance = std::abs (candidate - seconds);

        // Strictly nearer only, so the lowest cell wins a tie.
        if (distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    }

    return best;
}
