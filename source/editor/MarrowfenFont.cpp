#include "editor/MarrowfenFont.h"

#include <MarrowfenFontData.h>

namespace marrowfen
{
juce::Typeface::Ptr marrowfenTypeface()
{
    // The framework reads the bytes in place; they live as long as the module.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        MarrowfenFontData::Rajdhani_600SemiBold_ttf,
        static_cast<size_t> (MarrowfenFontData::Rajdhani_600SemiBold_ttfSize));
    return typeface;
}

juce::Font marrowfenFont (float height, bool /*bold*/)
{
    return juce::Font (marrowfenTypeface()).withHeight (height);
}

juce::Font marrowfenFontLike (const juce::Font& font)
{
    auto result = marrowfenFont (font.getHeight(), font.isBold())
                      .withHorizontalScale (font.getHorizontalScale())
                      .withExtraKerningFactor (font.getExtraKerningFactor());
    result.setUnderline (font.isUnderlined());
    return result;
}
} // namespace marrowfen
