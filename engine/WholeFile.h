#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Files are read whole with a size limit and written whole: the text goes to a
// temporary file beside the target, which reaches the disk and then replaces the target
// (the rename reaches the disk too); a failed write leaves the old file as it was. Only a
// regular file its owner may write is ever replaced, and the new file keeps its
// permission bits; where nothing is, a file is made, with its missing folder (never
// in a home folder that is not there). Anything else (a device, FIFO, socket or
// folder, a file whose owner may not write it) is left exactly as it is and the write
// fails. A target that is a symbolic link is written through: the file it points to
// gets the new text and the link stays; a link into a folder that does not exist is
// refused, and no folder is made for it. The temporary files are hidden and carry
// their own suffix (".<name>.<process id>-<hex>.ovtemp"), so no listing of the folder
// picks them up.

/** Where a save of the file lands: the file itself or, for a symbolic link, the file
    the chain of links finally names (a relative link counts from its own folder). A link
    that another user owns in a shared sticky folder (such as /tmp, unless that user owns
    the folder) is not followed: the save lands on the link, so it is refused. */
juce::File resolveLinks (const juce::File& file);

/** Why a write of the file would be refused (for example "layout.json is read-only",
    "settings.xml leads to /dev/zero, which is not a regular file", "settings.xml leads
    to /media/usb/settings.xml, whose folder does not exist"); empty when it would go
    ahead. */
juce::String whyNotReplaceable (const juce::File& target);

/** Creates the target's missing folder (as above), writes the text as UTF-8 without
    a byte-order mark and swaps it in; false (old file untouched) when anything fails. */
bool writeWholeFile (const juce::File& target, const juce::String& text);

/** The same over a regular file that is there but cannot be read: that file is first
    moved, never opened, to a free name beside it ("<name>.unreadable", else a numbered
    one), and comes back when the write fails. kept is where it went, juce::File() when
    the write failed or there was nothing to keep. */
bool writeWholeFileKeepingUnreadable (const juce::File& target, const juce::String& text, juce::File& kept);

/** What the writer calls to get a file's or a folder's bytes to the disk (fsync); a test
    puts its own in to watch the order. */
extern int (*syncToDisk) (int fileDescriptor);

/** Deletes the temporary files in the folder that writes of processes no longer
    running left behind (a kill or a crash before the swap); those of running
    processes stay. */
void removeStaleTemporaryFiles (const juce::File& folder);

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
