#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Colours shared by every panel. */
struct Palette
{
    static inline const juce::Colour gold       { 0xffb3a83e };
    static inline const juce::Colour brightGold { 0xffc6be42 };
    static inline const juce::Colour lineGrey   { 0xff3d3d3d };
    static inline const juce::Colour labelGrey  { 0xffc2c2c2 };

    /** Envelope parameters P, A, D, S, R in this order. */
    static inline const std::array<juce::Colour, 5> envelopeColours {
        juce::Colour (0xff9be000), juce::Colour (0xffd030d0), juce::Colour (0xffe8e030),
        juce::Colour (0xff4a80e8), juce::Colour (0xffe03030)
    };

    Palette() = delete;
};
