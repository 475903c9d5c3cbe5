#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Files are read whole with a size limit and written whole: the text goes to a
// temporary file beside the target, which replaces the target only when every
// byte reached the disk. A failed write leaves the old file as it was.

/** Creates the target's folder, writes the text as UTF-8 without a byte-order mark
    and swaps it in; false (old file untouched) when anything fails. */
bool writeWholeFile (const juce::File& target, const juce::String& text);

/** The file's text (decoded as the framework decodes files); false when it is not a
    regular file, cannot be read or is larger than maxBytes. Never blocks on a FIFO. */
bool readWholeFile (const juce::File& file, juce::int64 maxBytes, juce::String& text);

/** The text parsed as XML; null when it is not XML, its first element is not closed
    (cut off), it nests elements deeper than 256, it has a DOCTYPE, or it holds a
    processing instruction followed by text inside an element (the framework's
    parser would loop on it for ever). Text after the first element is ignored. */
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

/** The file read (as above) and parsed as XML text; null when either fails. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::int64 maxBytes);

/** First direct child whose tag matches ignoring case; null when there is none. */
const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name);
