#include "params/PercentText.h"

#include <cmath>

namespace marrowfen::params
{
juce::String percentText (float value, int)
{
    const float percent = value * 100.0f;

    // nearbyint rounds halves to even under the default rounding mode, so 0.125 shows as "12%".
    const double rounded = std::nearbyint (static_cast<double> (percent));
    if (! std::isfinite (rounded) || std::abs (rounded) > 1.0e15)
        return "0%";

    return juce::String (static_cast<juce::int64> (rounded)) + "%";
}

float percentValue (const juce::String& text)
{
    return text.trim().trimCharactersAtEnd ("%").trim().getFloatValue() / 100.0f;
}
} // namespace marrowfen::params
