/*
 * Builds fonts; when the requested typeface name is empty or not installed, the default face is
 * used instead.
 */
#include "ui/Fonts.h"

juce::Font makeFont (const juce::String& typefaceName, float height, int styleFlags)
{
    // The list of installed faces is read once, on the first call, and kept for the rest of the
    // process.
    static const auto installed = juce::Font::findAllTypefaceNames();

    if (typefaceName.isNotEmpty() && installed.contains (typefaceName, true))
        return juce::Font (typefaceName, height, styleFlags);

    return juce::Font (height, styleFlags);
}

juce::Font makeFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}
