#pragma once

#include <juce_graphics/juce_graphics.h>

/** Makes a font; where the named typeface is not installed, the default sans-serif
    face stands in. An empty name means the default face. All font construction
    goes through here. */
juce::Font makeFont (const juce::String& typefaceName, float height, int styleFlags = juce::Font::plain);

/** The default face at the given height and style. */
juce::Font makeFont (float height, int styleFlags = juce::Font::plain);
