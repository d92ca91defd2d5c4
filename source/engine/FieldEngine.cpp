#include "engine/FieldEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

FieldEngine::FieldEngine()
{
    for (auto& value : headWindowStart)
        value.store (0.0, std::memory_order_relaxed);
    for (auto& value : headWindowLength)
        value.store (0.0, std::memory_order_relaxed);
    for (auto& value : headPlayPosition)
        value.store (0.0, std::memory_order_relaxed);
    for (auto& flag : headActive)
        flag.store (false, std::memory_order_relaxed);
    for (auto& flags : cellWritten)
        for (auto& flag : flags)
            flag.store (0, std::memory_order_relaxed);
    for (auto& length : storedLength)
        length.store (0, std::memory_order_relaxed);
    for (auto& mark : gridMarks)
        mark.store (0, std::memory_order_relaxed);
    for (auto& peak : overview)
        peak.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
double FieldEngine::wrapFarPosition (double position, int length) noexcept
{
    if (length <= 0 || ! std::isfinite (position))
        return 0.0;

    const auto l = (double) length;

    if (position >= 0.0 && position < l)
        return position;

    // fmod is exact, so this equals adding or subtracting the length as often as needed, without
    // looping over huge positions.
    auto wrapped = std::fmod (position, l);

    if (wrapped < 0.0)
        wrapped += l;

    // A tiny negative value plus the length can round up to the length itself.
    if (wrapped >= l)
        wrapped -= l;

    return wrapped;
}

int FieldEngine::roundToIndex (double value, int length) noexcept
{
    if (length <= 0 || ! std::isfinite (value))
        return 0;

    // Round first (ties to even, the default rounding mode), then reduce: fmod of an integral
    // double is exact, so this is round(value) modulo length for any finite value.
    auto index = std::fmod (std::nearbyint (value), (double) length);

    if (index < 0.0)
        index += length;

    return std::clamp ((int) index, 0, length - 1);
}

std::int64_t FieldEngine::floorToInt64 (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    constexpr double limit = 9.0e18;
    return (std::int64_t) std::floor (std::clamp (value, -limit, limit));
}

int FieldEngine::sixteenthLevel (std::int64_t k, int sixteenths) noexcept
{
    if (k % std::max (1, sixteenths) == 0)
        return 3;

    return k % 4 == 0 ? 2 : 1;
}

int FieldEngine::cellOf (std::int64_t position, int length) noexcept
{
    if (length <= 0)
        return 0;

    return (int) std::clamp<std::int64_t> (position * numCells / length, 0, numCells - 1);
}

//==============================================================================
void FieldEngine::prepare (double newSampleRate, int, int keptFieldLength)
{
    // A rate that is not a number would size nothing sensible; the upper bound keeps the
    // capacity (and the mark encoding, position * 4) inside an int.
    if (! std::isfinite (newSampleRate))
        newSampleRate = 48000.0;

    newSampleRate = std::clamp (newSampleRate, 8000.0, 10.0e6);

    // Hosts prepare again for routine reasons (an export, a new block size, a restarted audio
    // device), and the field is the user's recording: it outlives them. At the same rate the buffers
    // stay as they are; at another rate the recording is copied out first and loaded back after.
    const bool prepared = getCapacity() >= 8;
    const bool keepInPlace = prepared && newSampleRate == sampleRate;

    juce::AudioBuffer<float> kept;
    FieldInfo keptInfo;
    double keptSeconds = 0.0;

    if (prepared && ! keepInPlace && holdsRecording())
    {
        if (copyRecording (kept, keptInfo))
            keptSeconds = kept.getNumSamples() / sampleRate;
        else
            kept.setSize (0, 0);
    }

    sampleRate = newSampleRate;

    if (! keepInPlace)
    {
        const auto capacity = (int) std::ceil (maxFieldSeconds * sampleRate);

        fieldBuffers[0].setSize (2, capacity, false, true, true);

        // The second buffer only ever receives loaded recordings; the first load makes it (loadField).
        // Until then it takes no memory.
        if (fieldBuffers[1].getNumSamples() != capacity)
            fieldBuffers[1].setSize (0, 0);

        fieldLength = juce::roundToInt (8.0 * sampleRate);
        sharedLength.store (fieldLength, std::memory_order_relaxed);
    }

    declickCoefficient = (float) std::exp (-1.0 / (sampleRate * 0.003));
    smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.005)));

    ownClock.sampleRate = sampleRate;
    ownClock.rewind();

    stutterBank.sampleRate = sampleRate;
    for (auto& slice : stutterBank.buffers)
    {
        // Written on the audio thread: every page is touched here, so that a capture never faults one in.
        slice.setSize (2, (int) std::ceil (2.0 * sampleRate) + 1);
        for (int channel = 0; channel < slice.getNumChannels(); ++channel)
            juce::FloatVectorOperations::clear (slice.getWritePointer (channel), slice.getNumSamples());
    }
    stutterBank.reset();

    headFxBank.sampleRate = sampleRate;
    headFxBank.smoothingCoefficient = 1.0 - std::exp (-1.0 / (0.005 * sampleRate));
    headFxBank.maxLogCutoff = std::log (std::min (0.45 * sampleRate, 20000.0));
    headFxBank.reset();

    if (keepInPlace)
    {
        resetPlayback();
        return;
    }

    reset();

    if (kept.getNumSamples() >= 2)
    {
        const int length = keptFieldLength > 0 ? keptFieldLength : juce::roundToInt (keptSeconds * sampleRate);

        // Nothing renders during a prepare, so the converted recording becomes the field at once.
        if (loadField (kept, &keptInfo, std::max (8, length)))
            applyPendingBuffer();
    }
}

bool FieldEngine::holdsRecording() const noexcept
{
    if (pendingBuffer.load (std::memory_order_acquire) >= 0)
        return true;

    for (const auto& flag : cellWritten[(size_t) currentBuffer])
        if (flag.load (std::memory_order_relaxed) != 0)
            return true;

    return false;
}

void FieldEngine::reset()
{
    {
        const LayoutChange layoutChange (*this);
        resetPlayback();

        for (auto& flags : cellWritten)
            for (auto& flag : flags)
                flag.store (0, std::memory_order_relaxed);

        for (auto& length : storedLength)
            length.store (fieldLength, std::memory_order_relaxed);

        currentBuffer = 0;
        contentAtLength = false;
        // A loaded recording thrown away before it was taken counts as a content of its own: a
        // copy of it holds through one count, its take, and not through this.
        const bool droppedLoad = pendingBuffer.exchange (-1, std::memory_order_acq_rel) >= 0;
        contentGeneration.fetch_add (droppedLoad ? 2u : 1u, std::memory_order_acq_rel);
        pendingInfo = FieldInfo {};
        playingBuffer = 0;
        publishedBuffer = -1;

        writePosition = 0;
        gridValid.store (false, std::memory_order_relaxed);
        fieldOrigin.store (0.0, std::memory_order_relaxed);
        songPosition.store (0.0, std::memory_order_relaxed);
        sharedWritePosition.store (0, std::memory_order_relaxed);
        samplesPerBeat.store (0.0, std::memory_order_relaxed);

        clearCellMarksAndOverview();
    }

    // The samples are cleared only once no cell reads them: inside the change a copy may still
    // read them through the layout as it stood before (layoutBefore).
    for (auto& buffer : fieldBuffers)
        if (! buffer.hasBeenCleared())
            buffer.clear();
}

// Everything but the field itself (its audio, length, write position, grid facts, marks and
// overview, and a loaded recording not yet taken).
void FieldEngine::resetPlayback()
{
    clock->rewind();

    stutterBank.reset();
    headFxBank.reset();

    currentCell = -1;
    cellPeak = 0.0f;

    loopActive = false;
    loopLength = 1;
    loopPosition = 0.0;
    loopPlaced = false;
    loopStart = 0;
    loopSpanStart = 0.0;
    loopSpanLength = 1.0;
    loopSpanStretched = false;
    loopSpanBehind = false;
    loopBeat = 0.0;
    loopSeamChosen = false;
    loopGain = 0.0f;
    loopPositionSetting = 0.0f;
    sharedLoopActive.store (false, std::memory_order_relaxed);
    sharedLoopStart.store (0, std::memory_order_relaxed);
    sharedLoopLength.store (1, std::memory_order_relaxed);
    sharedLoopPlayhead.store (0, std::memory_order_relaxed);

    for (int bus = 0; bus < 3; ++bus)
        busGain[bus] = busGainTarget[bus] = 1.0f;

    voices.fill (HeadVoice {});
    for (auto& position : headPlayPosition)
        position.store (0.0, std::memory_order_relaxed);
    for (auto& flag : headActive)
        flag.store (false, std::memory_order_relaxed);
    scanActive.fill (false);
    scanOffset.fill (0.0);
    scanAnchor.fill (0.0);
}

void FieldEngine::clearCellMarksAndOverview()
{
    for (auto& peak : overview)
        peak.store (0.0f, std::memory_order_relaxed);
    for (auto& mark : gridMarks)
        mark.store (-1, std::memory_order_relaxed);
}

//==============================================================================
namespace
{
// A length change small enough for a recording field to keep its content through it (a tempo ramp
// moves the length a few samples a block): at most 1 % of the length in force before it.
bool isSmallLengthChange (int from, int to) noexcept
{
    return (std::int64_t) std::abs (to - from) * 100 <= (std::int64_t) from;
}
} // namespace

FieldEngine::LengthChange FieldEngine::setLength (int samples, bool keepContent, bool keepVoices)
{
    const int capacity = getCapacity();

    if (capacity < 8)
        return LengthChange::none; // not prepared: there is no buffer to measure the field in

    const int length = samples < 8 ? 8 : std::min (samples, capacity);
    const auto current = (size_t) currentBuffer;
    const int stored = storedLength[current].load (std::memory_order_relaxed);

    if (length == fieldLength && (keepContent || stored == length))
        return LengthChange::none;

    const LayoutChange layoutChange (*this);

    if (keepContent)
    {
        // The stored samples stay as they are; reads resample them to the new length, so the
        // positions that refer to them are scaled the same way.
        const int oldLength = fieldLength;
        writePosition = roundToIndex ((double) writePosition * length / oldLength, length);

        for (auto& mark : gridMarks)
        {
            const int m = mark.load (std::memory_order_relaxed);

            if (m >= 0)
            {
                const int position = std::min (juce::roundToInt ((double) (m / 4) * length / oldLength), length - 1);
                mark.store (position * 4 + m % 4, std::memory_order_relaxed);
            }
        }

        fieldLength = length;
        contentAtLength = false;
        sharedLength.store (length, std::memory_order_relaxed);
        sharedWritePosition.store (writePosition, std::memory_order_relaxed);

        // The loop's playhead goes with the content it was playing through any stretch, large or
        // small, so the loop reads on at the field's new speed. Placed from the song instead, it
        // would land where this block's song position falls at the new tempo, which after a jump
        // inside the last block is not where the content it was playing has gone.
        stretchLoop ((double) length / oldLength);

        // The heads go with the content the same way, so a note under way sounds on at the
        // field's new speed rather than stopping where the tempo changed.
        if (keepVoices)
        {
            followStretch (oldLength, length);
            return LengthChange::followed;
        }

        stopHeads();
        return LengthChange::stretched;
    }

    if (contentAtLength && stored == fieldLength && isSmallLengthChange (fieldLength, length))
    {
        keepContentAtLength (length);
        return LengthChange::kept;
    }

    // Clearing costs only flags and display arrays: unwritten cells read as silence, and recording
    // zeroes a cell's old samples when it first enters it. The other buffer is left alone: it is
    // the message thread's while it loads a recording into it, and a load lays it out whole.
    fieldLength = length;
    storedLength[current].store (length, std::memory_order_relaxed);
    writePosition = 0;
    cellPeak = 0.0f;
    currentCell = -1;
    contentAtLength = false;
    gridValid.store (false, std::memory_order_relaxed);
    fieldOrigin.store (0.0, std::memory_order_relaxed);

    for (int cell = 0; cell < numCells; ++cell)
    {
        if (cell == numCells / 2 && changeInterleaving)
            changeInterleaving (ChangePoint::clearHalfDone);

        cellWritten[current][(size_t) cell].store (0, std::memory_order_relaxed);
    }

    clearCellMarksAndOverview();
    contentGeneration.fetch_add (1, std::memory_order_acq_rel);
    resetVoices();
    sharedLength.store (length, std::memory_order_relaxed);
    sharedWritePosition.store (0, std::memory_order_relaxed);
    return LengthChange::cleared;
}

void FieldEngine::openLayoutChange() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto& record = layoutBefore;
    const auto buffer = (size_t) currentBuffer;

    // The record is written while the sequence is even, between two changes: the fence orders the
    // end of the last change before these writes, so that a copy that read any of them sees the
    // sequence moved on from the odd value it read the record under.
    std::atomic_thread_fence (std::memory_order_release);

    record.buffer.store (currentBuffer, relaxed);
    record.length.store (sharedLength.load (relaxed), relaxed);
    record.storedLength.store (storedLength[buffer].load (relaxed), relaxed);
    record.generation.store (contentGeneration.load (relaxed), relaxed);
    record.growths.store (keptGrowths.load (relaxed), relaxed);
    record.writePosition.store (sharedWritePosition.load (relaxed), relaxed);
    record.fieldOrigin.store (fieldOrigin.load (relaxed), relaxed);
    record.songPosition.store (songPosition.load (relaxed), relaxed);
    record.samplesPerBeat.store (samplesPerBeat.load (relaxed), relaxed);
    record.gridValid.store (gridValid.load (relaxed), relaxed);

    for (size_t cell = 0; cell < (size_t) numCells; ++cell)
        record.written[cell].store (cellWritten[buffer][cell].load (relaxed), relaxed);

    // A copy that reads the sequence odd sees the record above; the fence orders the odd value
    // before the change's own writes.
    layoutSequence.fetch_add (1, std::memory_order_release);
    std::atomic_thread_fence (std::memory_order_release);
}

void FieldEngine::closeLayoutChange() noexcept
{
    layoutSequence.fetch_add (1, std::memory_order_release);
}

void FieldEngine::keepContentAtLength (int length) noexcept
{
    // The samples stay where they are; only the cells are laid anew over the new length. A new
    // cell is written when any of its samples was: the others (in cells never written since the
    // last clear, or past the old end) are zeroed, so the cell reads as it did and recording does
    // not clear the part already recorded. A mark moves to the cell of its position; the overview
    // takes the peak of the old cells a new cell covers.
    const int oldLength = fieldLength;
    auto& field = fieldBuffers[(size_t) currentBuffer];
    auto& written = cellWritten[(size_t) currentBuffer];
    constexpr auto relaxed = std::memory_order_relaxed;

    // A new cell's samples lie in old cells of the same index or lower when the field shrinks, of
    // the same index or higher when it grows: walking the cells from the far end reads every old
    // cell before it is overwritten, so no copy is needed.
    const bool shrinking = length < oldLength;

    // Growing zeroes what lies past the old end in the cell that straddles it. A copy sees the
    // growth counted before it sees any of those zeros.
    if (! shrinking)
    {
        const auto growth = keptGrowths.load (relaxed) + 1u;
        keptGrowthFrom[growth % keptGrowthsKept].store (oldLength, relaxed);
        keptGrowths.store (growth, std::memory_order_release);
        std::atomic_thread_fence (std::memory_order_release);
    }

    const auto clearSamples = [&field] (int from, int to)
    {
        for (int channel = 0; channel < field.getNumChannels() && from < to; ++channel)
            field.clear (channel, from, to - from);
    };

    for (int n = 0; n < numCells; ++n)
    {
        if (n == numCells / 2 && changeInterleaving)
            changeInterleaving (ChangePoint::keptHalfDone);

        const int cell = shrinking ? numCells - 1 - n : n;
        const int from = firstSampleOfCell (cell, length);
        const int to = firstSampleOfCell (cell + 1, length);
        const int oldTo = std::min (to, oldLength);
        const int firstOld = from < oldTo ? cellOf (from, oldLength) : 0;
        const int lastOld = from < oldTo ? cellOf (oldTo - 1, oldLength) : -1;

        bool anyWritten = false;
        bool allWritten = oldTo == to;
        int mark = -1;
        float peak = 0.0f;

        for (int old = firstOld; old <= lastOld; ++old)
        {
            const bool isWritten = written[(size_t) old].load (relaxed) != 0;
            anyWritten = anyWritten || isWritten;
            allWritten = allWritten && isWritten;

            if (const int m = gridMarks[(size_t) old].load (relaxed); m >= 0 && m / 4 >= from && m / 4 < to)
                mark = std::max (mark, m);

            peak = std::max (peak, overview[(size_t) old].load (relaxed));
        }

        if (anyWritten && ! allWritten)
        {
            for (int old = firstOld; old <= lastOld; ++old)
            {
                if (written[(size_t) old].load (relaxed) != 0)
                    continue;

                clearSamples (std::max (from, firstSampleOfCell (old, oldLength)),
                              std::min (oldTo, firstSampleOfCell (old + 1, oldLength)));
            }

            clearSamples (oldTo, to);
        }

        written[(size_t) cell].store (anyWritten ? 1 : 0, relaxed);
        gridMarks[(size_t) cell].store (mark, relaxed);
        overview[(size_t) cell].store (peak, relaxed);
    }

    fieldLength = length;
    storedLength[(size_t) currentBuffer].store (length, relaxed);

    // Recording carries on in the cell it was in, keeping that cell's mark and running peak; a
    // write position past the new end wraps and enters its cell afresh.
    const bool wraps = writePosition >= length;
    writePosition %= length;
    const int cell = cellOf (writePosition, length);
    currentCell = currentCell >= 0 && ! wraps && written[(size_t) cell].load (relaxed) != 0 ? cell : -1;

    // The song positions were counted at the old tempo: the loop's next update anchors the grid at
    // the write position again.
    gridValid.store (false, relaxed);
    sharedLength.store (length, relaxed);
    sharedWritePosition.store (writePosition, relaxed);
}

//==============================================================================
void FieldEngine::resetVoices()
{
    stopLoop();
    stopHeads();
}

void FieldEngine::stopLoop() noexcept
{
    // A loop that fades out after this reads from its start.
    loopActive = false;
    placeLoop (0.0);
    loopPlaced = false;
    sharedLoopActive.store (false, std::memory_order_relaxed);
}

void FieldEngine::stopHeads() noexcept
{
    scanActive.fill (false);
    stutterBank.reset();
    headFxBank.reset();
    voices.fill (HeadVoice {});
    for (auto& flag : headActive)
        flag.store (false, std::memory_order_relaxed);
}

void FieldEngine::restartWrite()
{
    // The field's tie to the song starts anew where the write restarts, and the loop with it.
    loopPlaced = false;
    writePosition = 0;
    gridValid.store (false, std::memory_order_relaxed);
    sharedWritePosition.store (0, std::memory_order_relaxed);
    currentCell = -1;
    cellPeak = 0.0f;
}

void FieldEngine::startCapture()
{
    const LayoutChange layoutChange (*this);
    restartWrite();
    storedLength[(size_t) currentBuffer].store (fieldLength, std::memory_order_relaxed);

    for (auto& flag : cellWritten[(size_t) currentBuffer])
        flag.store (0, std::memory_order_relaxed);

    clearCellMarksAndOverview();
    // The take records over the old recording from its first sample on: a copy whose snapshot
    // still reads that recording as written must not hold.
    contentGeneration.fetch_add (1, std::memory_order_acq_rel);
    resetVoices();
}

void FieldEngine::applyPendingBuffer()
{
    // The exchange makes each loaded buffer taken exactly once; pendingInfo is only read after it.
    const int taken = pendingBuffer.exchange (-1, std::memory_order_acq_rel);

    if (taken != 0 && taken != 1)
        return;

    const LayoutChange layoutChange (*this);
    currentBuffer = taken;
    contentGeneration.fetch_add (1, std::memory_order_acq_rel);
    ++loadsTaken;

    // The recording arrives with the length it was loaded at; the block's own length check follows.
    // The other buffer's stored length is left alone: the message thread may already load into it.
    const int loadedLength = storedLength[(size_t) taken].load (std::memory_order_relaxed);
    if (loadedLength >= 8 && loadedLength <= getCapacity() && loadedLength != fieldLength)
    {
        fieldLength = loadedLength;
        sharedLength.store (loadedLength, std::memory_order_relaxed);
    }

    // A loaded recording is the field's content at its length as much as a recorded one is: a
    // small length change keeps it the same way.
    contentAtLength = loadedLength == fieldLength;

    // The write position must stay inside the field whatever it was scaled to.
    writePosition = roundToIndex ((double) pendingInfo.writePosition, fieldLength);
    sharedWritePosition.store (writePosition, std::memory_order_relaxed);
    gridValid.store (pendingInfo.gridValid, std::memory_order_relaxed);
    fieldOrigin.store (pendingInfo.fieldOrigin, std::memory_order_relaxed);
    songPosition.store (pendingInfo.songPosition, std::memory_order_relaxed);
    loopPlaced = false;
    samplesPerBeat.store (pendingInfo.samplesPerBeat, std::memory_order_relaxed);
    currentCell = -1;
    cellPeak = 0.0f;
    voices.fill (HeadVoice {});
    scanActive.fill (false);
    stutterBank.reset();
    headFxBank.reset();
}

bool FieldEngine::hasValidGrid() const noexcept
{
    // pendingInfo is complete once the pending index is visible.
    return pendingBuffer.load (std::memory_order_acquire) >= 0 ? pendingInfo.gridValid
                                                               : gridValid.load (std::memory_order_relaxed);
}

//==============================================================================
void FieldEngine::beginRecordedSample (int sampleInRun)
{
    const int length = fieldLength;
    const int w = writePosition;
    const int cell = runReader.direct ? cellOfInRun (w) : cellOf (w, length);

    if (cell != currentCell)
    {
        currentCell = cell;
        cellPeak = 0.0f;
        gridMarks[(size_t) cell].store (-1, std::memory_order_relaxed);

        auto& flag = cellWritten[(size_t) currentBuffer][(size_t) cell];

        if (flag.load (std::memory_order_relaxed) == 0)
        {
            // A cell entered for the first time since a clear must not keep stale audio.
            const auto first = (int) (((std::int64_t) length * cell + numCells - 1) / numCells);
            const auto end = (int) (((std::int64_t) length * (cell + 1) + numCells - 1) / numCells);
            auto& field = fieldBuffers[(size_t) currentBuffer];

            for (int channel = 0; channel < field.getNumChannels(); ++channel)
                field.clear (channel, first, end - first);

            flag.store (1, std::memory_order_relaxed);
            noteCellWritten (cell);
        }
    }

    const double beat = samplesPerBeat.load (std::memory_order_relaxed);

    if (gridValid.load (std::memory_order_relaxed) && beat > 0.0)
    {
        const double x = ((double) sampleInRun + songPosition.load (std::memory_order_relaxed)) / beat * 4.0;
        const auto k = floorToInt64 (x + 1e-9);
        const auto previous = floorToInt64 (x - 4.0 / beat + 1e-9);

        if (k != previous)
            gridMarks[(size_t) cell].store (w * 4 + sixteenthLevel (k, sixteenthsPerBar.load (std::memory_order_relaxed)),
                                            std::memory_order_relaxed);
    }
}

void FieldEngine::endRecordedSample()
{
    if (currentCell >= 0 && currentCell < numCells)
        overview[(size_t) currentCell].store (cellPeak, std::memory_order_relaxed);

    // The run starts with the write position inside the field.
    if (++writePosition >= fieldLength)
        writePosition = 0;
}

//==============================================================================
float FieldEngine::readStoredSample (int buffer, int channel, int index) const noexcept
{
    if (buffer != 0 && buffer != 1)
        return 0.0f;

    const auto& field = fieldBuffers[(size_t) buffer];
    const int capacity = field.getNumSamples();
    const int length = sharedLength.load (std::memory_order_relaxed);
    const int stored = std::max (1, storedLength[(size_t) buffer].load (std::memory_order_relaxed));

    if (field.getNumChannels() < 2 || length < 1 || length > capacity || stored > capacity)
        return 0.0f;

    channel = std::clamp (channel, 0, 1);

    if (index < 0 || index >= length)
        index = (index % length + length) % length;

    const auto& written = cellWritten[(size_t) buffer];
    const float* samples = field.getReadPointer (channel);

    const auto storedSample = [&] (int i)
    {
        return written[(size_t) cellOf (i, stored)].load (std::memory_order_relaxed) != 0 ? samples[i] : 0.0f;
    };

    return length == stored ? storedSample (index) : readStretched (storedSample, stored, length, index);
}

float FieldEngine::readSample (int channel, double position) const noexcept
{
    if (! std::isfinite (position) || fieldLength < 1)
        return 0.0f;

    const double x = wrapPosition (position, fieldLength);
    const int i = std::min ((int) x, fieldLength - 1);
    const auto t = (float) (x - i);
    const float a = readStoredSample (currentBuffer, channel, i);

    if (t == 0.0f)
        return a;

    return a + (readStoredSample (currentBuffer, channel, (i + 1) % fieldLength) - a) * t;
}

//==============================================================================
void FieldEngine::prepareRunReader (bool scanCells) noexcept
{
    auto& r = runReader;
    const auto& field = fieldBuffers[(size_t) currentBuffer];
    const int capacity = field.getNumSamples();
    const int length = sharedLength.load (std::memory_order_relaxed);
    const int stored = std::max (1, storedLength[(size_t) currentBuffer].load (std::memory_order_relaxed));

    // The cases readStoredSample silences or resamples keep going through it.
    r.direct = field.getNumChannels() >= 2 && length >= 1 && length <= capacity && stored <= capacity
               && length == stored && length == fieldLength;
    r.span = false;
    r.noneWritten = false;

    if (! r.direct)
        return;

    r.samples[0] = field.getReadPointer (0);
    r.samples[1] = field.getReadPointer (1);
    r.written = cellWritten[(size_t) currentBuffer].data();
    r.length = length;
    r.cellScale = (double) numCells / (double) length;

    if (! scanCells)
        return;

    // Cells only become written within a run (the recording enters them), and then next to the
    // written ones. A field that is written in one span (wholly, or up to where the recording has
    // come) is read without looking up a sample's cell; one with nothing written stays silent for
    // the run while the write is held.
    int cell = 0;
    while (cell < numCells && r.written[cell].load (std::memory_order_relaxed) == 0)
        ++cell;
    const int firstCell = cell;
    while (cell < numCells && r.written[cell].load (std::memory_order_relaxed) != 0)
        ++cell;
    const int endCell = cell;
    while (cell < numCells && r.written[cell].load (std::memory_order_relaxed) == 0)
        ++cell;

    r.span = cell == numCells;
    r.spanFirstCell = firstCell == numCells ? 0 : firstCell;
    r.spanEndCell = firstCell == numCells ? 0 : endCell;
    r.spanFrom = firstSampleOfCell (r.spanFirstCell, length);
    r.spanTo = firstSampleOfCell (r.spanEndCell, length);
    r.noneWritten = firstCell == numCells && run.hold;
}

int FieldEngine::firstSampleOfCell (int cell, int length) noexcept
{
    return (int) (((std::int64_t) length * cell + numCells - 1) / numCells);
}

void FieldEngine::noteCellWritten (int cell) noexcept
{
    auto& r = runReader;
    if (! r.span)
        return;

    if (r.spanFirstCell == r.spanEndCell)
    {
        r.spanFirstCell = cell;
        r.spanEndCell = cell + 1;
    }
    else if (cell == r.spanEndCell)
    {
        ++r.spanEndCell;
    }
    else if (cell + 1 == r.spanFirstCell)
    {
        --r.spanFirstCell;
    }
    else
    {
        r.span = false;
        return;
    }

    r.spanFrom = firstSampleOfCell (r.spanFirstCell, r.length);
    r.spanTo = firstSampleOfCell (r.spanEndCell, r.length);
}

