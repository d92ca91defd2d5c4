// Head snapshots for the engines and the conversions between a head's "time" value and a field position.

#include "processor/VanqMarrowfenProcessor.h"

#include "engine/SafeConvert.h"
#include "params/DivisionTable.h"
#include "processor/RawParameters.h"

#include <cmath>


// A sixteenth note lasts a quarter of a beat, so 15 / bpm seconds; at 120 bpm that is 0.125 s. The
// host's tempo is used while its position is valid, otherwise the bpm parameter.
double VanqMarrowfenProcessor::getSixteenthSeconds() const
{
    return 15.0 / marrowfen::usableBpm (hostPositionValid.load() ? hostBpm.load() : (double) param (marrowfen::raw::bpm));
}

double VanqMarrowfenProcessor::getHeadSizeSeconds (int head) const
{
    using namespace marrowfen;

    // A lock of 1 or more picks a division table entry counted from firstSizeLockEntry, with locks
    // above 9 read as 9. The size is one quarter note (four sixteenths) times that entry. A lock
    // of 0 or below falls through to the free size.
    int lock = truncateToInt (headParam (head, raw::sizeLock));
    if (lock >= 1)
    {
        lock = std::min (lock, 9);
        return 4.0 * getSixteenthSeconds() * params::divisionTable[(size_t) (params::firstSizeLockEntry + lock)];
    }

    const double size = headParam (head, raw::size);
    if (! (size >= 0.01)) // also catches NaN
        return 0.01;

    // The free size is capped at 12 s and at 16 sixteenths; at 120 bpm the second cap is 2.0 s.
    return std::min ({ size, 12.0, 16.0 * getSixteenthSeconds() });
}

// The time value maps inversely onto the field: 0 is its end and 6 its start. It is kept within
// 0.005..5.995 first. For example, with a 12 s field, t = 3 gives 6 s, before snapping.
double VanqMarrowfenProcessor::timeValueToSeconds (float timeValue) const
{
    const auto& engine = getActiveFieldEngine();
    const double fieldSeconds = (double) engine.getPublishedLength() / engine.getSampleRate();

    double t = timeValue;
    t = std::isnan (t) || t < 0.005 ? 0.005 : std::min (t, 5.995);

    double position = (1.0 - t / 6.0) * fieldSeconds;
    position = position < 0.0 ? 0.0 : std::min (fieldSeconds, position);

    const double sixteenth = getSixteenthSeconds();

    // A beat-grid mark within half a sixteenth (and a sample) wins over the plain sixteenth grid.
    const double mark = engine.snapPosition (position);
    // A negative mark means no mark is used, and the position snaps to the sixteenth grid instead.
    if (mark >= 0.0 && std::abs (mark - position) <= 1.0 / sampleRate + sixteenth / 2.0)
        return mark;

    // At 120 bpm, a position of 6.06 s gives round(48.48) = 48 sixteenths, which is 6.0 s.
    const double snapped = std::round (position / sixteenth) * sixteenth;
    if (snapped < 0.0)
        return 0.0;

    // The last sixteenth at least one sample before the field's end: a head never starts at the end.
    const double last = std::max (std::floor ((fieldSeconds - 1.0 / sampleRate) / sixteenth) * sixteenth, 0.0);
    return std::min (last, snapped);
}

// This inverts the time-to-position mapping without snapping and clamps to the same range; 6 s in
// a 12 s field gives 3. A zero-length field yields infinity or NaN, which lands on 0.005.
float VanqMarrowfenProcessor::secondsToTimeValue (double seconds) const
{
    const auto& engine = getActiveFieldEngine();
    const double fieldSeconds = (double) engine.getPublishedLength() / engine.getSampleRate();

    const double value = (1.0 - seconds / fieldSeconds) * 6.0;
    if (! (value >= 0.005)) // below the range, or not a number
        return 0.005f;

    return (float) std::min (value, 5.995);
}

float VanqMarrowfenProcessor::snapTimeValue (float timeValue) const
{
    // The round trip returns the time value of the snapped position, so a stored value lines up
    // with the grid.
    return secondsToTimeValue (timeValueToSeconds (timeValue));
}

// Writing -1 makes the next refreshHeadTimes recompute every head, unless a head's time value is
// exactly -1.
void VanqMarrowfenProcessor::markHeadTimesStale()
{
    for (auto& cached : cachedHeadTimeValue)
        cached.exchange (-1.0f);
}

// The cache keys only on the time value. A change in tempo, field length or beat marks therefore
// leaves positions stale until markHeadTimesStale runs.
void VanqMarrowfenProcessor::refreshHeadTimes()
{
    for (int head = 0; head < numHeads; ++head)
    {
        const float timeValue = headParam (head, marrowfen::raw::time);

        // NaN never equals the cached value, so it recomputes (and converts to a clamped position).
        if (timeValue == cachedHeadTimeValue[(size_t) head].load())
            continue;

        cachedHeadTimeValue[(size_t) head].exchange (timeValue);
        headPositionSeconds[(size_t) head].exchange ((float) timeValueToSeconds (timeValue));
    }
}

LfoSettings VanqMarrowfenProcessor::getHeadLfoSettings (int head, bool secondLfo) const
{
    using namespace marrowfen;
    // The raw-value table of the head's first or second LFO. The integer choices are truncated and
    // the rate and depth pass through as read.
    const auto& table = secondLfo ? lfo2Raw[head] : lfoRaw[head];
    const auto value = [&] (int index) { return getParameterValue (table[index]); };

    LfoSettings settings;
    settings.destination = truncateToInt (value (raw::lfoDestination));
    settings.shape = truncateToInt (value (raw::lfoShape));
    settings.timing = truncateToInt (value (raw::lfoTiming));
    settings.division = truncateToInt (value (raw::lfoDivision));
    settings.retrigger = truncateToInt (value (raw::lfoRetrigger));
    settings.rate = value (raw::lfoRate);
    settings.depth = value (raw::lfoDepth);
    return settings;
}

std::array<HeadParams, VanqMarrowfenProcessor::numHeads>&
    VanqMarrowfenProcessor::makeHeadParams (std::array<HeadParams, numHeads>& out)
{
    using namespace marrowfen;

    // Refreshed first, so positionSeconds below reflects the current time values.
    refreshHeadTimes();

    // This is computed once for all heads; at 120 bpm it is 0.5 s.
    const double quarterNoteSeconds = 4.0 * getSixteenthSeconds();

    for (int head = 0; head < numHeads; ++head)
    {
        const auto value = [&] (int index) { return headParam (head, index); };
        const auto whole = [&] (int index) { return truncateToInt (value (index)); };

        HeadParams p;
        p.positionSeconds = headPositionSeconds[(size_t) head].load();
        p.sizeSeconds = (float) getHeadSizeSeconds (head);
        p.rate = value (raw::rate);
        p.level = value (raw::level);
        p.drift = value (raw::drift);
        p.modeAmount = value (raw::modeAmount);
        p.pitch = value (raw::pitch);
        p.fine = value (raw::fine);
        p.pitchSnap = whole (raw::pitchSnap);
        // Rhythm mode is 3 when its switch is on and 0 otherwise; the intermediate values are
        // never produced here.
        p.rhythmMode = isOn (value (raw::rhythmMode)) ? 3 : 0;
        p.rhythmDivision = whole (raw::rhythmDivision);
        p.rhythmPhase = whole (raw::rhythmPhase);
        p.rhythmPattern = whole (raw::rhythmPattern);
        p.stutterRepeats = whole (raw::stutterRepeats);
        p.rhythmDuty = value (raw::rhythmDuty);
        p.stutterDecay = value (raw::stutterDecay);
        p.filterType = whole (raw::filterType);
        p.filterCutoff = value (raw::filterCutoff);
        p.filterResonance = value (raw::filterResonance);
        p.satDrive = value (raw::satDrive);
        p.satTone = value (raw::satTone);
        p.crushBits = value (raw::crushBits);
        p.crushDownsample = value (raw::crushDownsample);
        p.quarterNoteSeconds = quarterNoteSeconds;
        // Play mode is clamped to 0..3.
        p.playMode = juce::jlimit (0, 3, whole (raw::playMode));
        p.reverse = isOn (value (raw::reverse));
        // Set for every head here: positionSeconds holds seconds from the field start.
        p.positionIsAbsolute = true;
        p.sizeLock = whole (raw::sizeLock);
        p.chokeGroup = whole (raw::chokeGroup);
        p.lfo1 = getHeadLfoSettings (head, false);
        p.lfo2 = getHeadLfoSettings (head, true);

        out[(size_t) head] = p;
    }

    return out;
}
