#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

// The layout file's text on its way in and out: what the framework's JSON parser
// must not be given, and how large the framework's JSON writer makes a layout.

/** Checks layout-file text before the framework's (recursive) JSON parser sees it
    and makes the numbers it would misread safe. Returns why the text cannot be
    read, or an empty string: nesting deeper than maxNesting, a member with an empty
    name, a minus sign without a number. The parser wraps integers of more than 18
    digits and exponents beyond the int range, so every number of 1e9 or more is
    rewritten as 1e9 (any such value ends at the layout's limit), and one below 1
    with an exponent as 0 (what the integer conversion gives), each padded with
    blanks so that the parser's error positions stay where they were. */
juce::String prepareLayoutJson (juce::String& text, int maxNesting);

/** The size in bytes of the file LayoutStore::save writes when these are the items
    it writes (the framework's multi-line JSON form, CR LF line ends). */
juce::int64 layoutJsonBytes (const std::map<juce::String, juce::Rectangle<int>>& items);
