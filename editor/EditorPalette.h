/*
 * Fixed opaque ARGB colours the layout editor paints with; moved marks list rows drawn bold.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The layout editor's own colours. */
namespace EditorPalette
{
inline const juce::Colour background { 0xff202225 };
inline const juce::Colour listBackground { 0xff2b2d31 };
inline const juce::Colour text { 0xffd8d8d8 };
inline const juce::Colour moved { 0xffd8b640 };
}
