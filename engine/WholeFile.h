#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Files are read whole with a size limit and written whole: the text goes to a
// temporary file beside the target, which replaces the target only when every
// byte reached the disk. A failed write leaves the old file as it was.

/** Creates the target's folder, writes the text as UTF-8 without a byte-order mark
    and swaps it in; false (old file untouched) when anything fails. */
bool writeWholeFile (const juce::File& target, const juce::String& text);

/** The file's text; false when it is not a file, cannot be read or is larger than maxBytes. */
bool readWholeFile (const juce::File& file, juce::int64 maxBytes, juce::String& text);

/** The file parsed as XML; null when it cannot be read (as above), is not XML or
    is cut off. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::int64 maxBytes);

/** First direct child whose tag matches ignoring case; null when there is none. */
const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name);
