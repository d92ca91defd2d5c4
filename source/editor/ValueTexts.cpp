#include "editor/ValueTexts.h"

namespace marrowfen::texts
{
namespace
{
// Asking for 0 decimals gives the stream's general format (up to six significant digits, no trailing
// zeros), so 0.333 x 100 shows as 33.3 rather than 33.
juce::String number (double value, int decimals) { return juce::String (value, decimals); }

juce::String percent (double value) { return number (value * 100.0, 0) + "%"; }

// The framework's parse reads the leading number and ignores any unit after it.
double leadingNumber (const juce::String& text) { return text.getDoubleValue(); }

// Head texture types and master effect types as their parameters number them.
enum HeadFx { headLowPass = 1, headHighPass = 2, headBandPass = 3, headSaturation = 4, headBitcrush = 5 };
enum MasterFx { masterOff = 0, masterSaturation = 1, masterBitcrush = 2, masterDelay = 3, masterReverb = 4 };

// The resonance knob shows the filter's Q, which spans 0.5 to 8 over the knob's travel.
constexpr double minimumQ = 0.5;
constexpr double qSpan = 7.5;
} // namespace

juce::String knobPercentText (double value) { return percent (value); }
double knobPercentValue (const juce::String& text) { return leadingNumber (text) / 100.0; }

juce::String headFxText (int fxType, int knob, double value)
{
    switch (fxType)
    {
        case headSaturation:
            return knob == 0 ? number (value, 1) + " dB" : percent (value);

        case headBitcrush:
            return knob == 0 ? number (value, 0) + " bits" : number (value, 0) + "x";

        case headLowPass:
        case headHighPass:
        case headBandPass:
            if (knob == 1)
                return number (minimumQ + qSpan * value, 2) + " Q";

            return value >= 1000.0 ? number (value / 1000.0, 2) + " kHz" : number (value, 0) + " Hz";

        default:
            return number (value, 0);
    }
}

double headFxValue (int fxType, int knob, const juce::String& text)
{
    const double x = leadingNumber (text);

    if (fxType < headSaturation)
    {
        if (knob == 1)
            return (x - minimumQ) / qSpan;

        return text.containsIgnoreCase ("k") ? x * 1000.0 : x;
    }

    // The tone shows as a percentage, so a bare number is read as one too, as on the master tone.
    if (fxType == headSaturation && knob == 1)
        return x / 100.0;

    return x;
}

juce::String masterFxText (int fxType, int knob, double value)
{
    switch (fxType)
    {
        // Off binds the saturation pair (the knobs are hidden then), so it shares its texts.
        case masterOff:
        case masterSaturation:
            return knob == 0 ? number (value, 1) + " dB" : percent (value);

        case masterBitcrush:
            return knob == 0 ? number (value, 0) + " bits" : number (value, 0) + "x";

        case masterDelay:
            return knob == 0 ? number (value * 1000.0, 0) + " ms" : percent (value);

        case masterReverb:
            return percent (value);

        default:
            return number (value, 0);
    }
}

double masterFxValue (int fxType, int knob, const juce::String& text)
{
    const double x = leadingNumber (text);

    switch (fxType)
    {
        case masterOff:
        case masterSaturation:
            return knob == 0 ? x : x / 100.0;

        case masterDelay:
            return knob == 0 ? x / 1000.0 : x / 100.0;

        case masterReverb:
            return x / 100.0;

        default:
            return x;
    }
}
} // namespace marrowfen::texts
