#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>

/** Bounds of every control and drawn item of the window, by layout id.

    Panels set their children to built-in bounds and then call applyToChildren;
    paint code asks getBounds for each drawn item. Overrides come from
    "layout.json" or from the layout editor; the built-in bounds seen at run
    time are recorded so that only what differs is written back.

    Every override is kept within positionLimit and sizeLimit (x and y within
    -10000 to 10000, width and height within 0 to 10000), so that no file or
    edit can hand a component, a paint or a hit test numbers it cannot handle
    quickly.

    The process uses the one instance from getInstance(); separate instances
    exist only for tests. Message thread only.
*/
class LayoutStore
{
public:
    static constexpr int positionLimit = 10000;
    static constexpr int sizeLimit = 10000;
    /** Larger layout files are neither read nor written; nor is a layout read whose
        items, saved again, would take more, so that what a save writes reads back. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;
    /** Documents nested deeper are not handed to the (recursive) JSON parser. */
    static constexpr int maxNesting = 256;

    LayoutStore() = default;

    /** The process's store, created empty on first use. */
    static LayoutStore& getInstance();

    /** ~/.config/Orvanta/layout.json (the user's application-data folder). */
    static juce::File getDefaultFile();

    /** A value that changes with every write of the file: modification time in
        nanoseconds, size and file identity (a replacing save makes a new one);
        0 when nothing but a folder or nothing at all exists there. */
    static juce::int64 getChangeStamp (const juce::File& f);

    /** The rectangle with x and y clamped to +-positionLimit and width and height to 0..sizeLimit. */
    static juce::Rectangle<int> limited (juce::Rectangle<int> r);

    /** Replaces the overrides with the file's items; false only when the file does not exist.
        A file that exists but cannot be read leaves no overrides and sets readError;
        so does one whose items would be larger than maxFileBytes when saved. Numbers
        beyond the int range count as the too-large numbers they are. */
    bool load (const juce::File& f);

    /** Loads the file again when its change stamp differs; true when it loaded. */
    bool reloadIfChanged();

    /** Registers a drawn item and its built-in bounds; returns the rectangle to draw in. */
    juce::Rectangle<int> getBounds (const juce::String& id, juce::Rectangle<int> builtIn);

    /** Records each direct child's built-in bounds and moves it to its override. */
    void applyToChildren (juce::Component& parent);

    /** Override, else recorded default, else an empty rectangle. */
    juce::Rectangle<int> getEffectiveBounds (const juce::String& id) const;

    bool hasOverride (const juce::String& id) const;

    /** Stores the bounds (limited) as an override, or removes it when they equal the recorded default. */
    void set (const juce::String& id, juce::Rectangle<int> bounds);

    void resetItem (const juce::String& id);

    /** Removes every override whose id starts with prefix + ".". */
    void resetPrefix (const juce::String& prefix);

    void resetAll();

    /** The size in bytes of what save would write now. */
    juce::int64 savedBytes() const;

    /** Writes the layout file whole; false (old file untouched) when the write fails
        or the text would be larger than maxFileBytes.
        Replacing the file that the last load could not read first moves that file
        aside to keptUnreadableFile, so hand edits survive. */
    bool save (const juce::File& f);

    std::map<juce::String, juce::Rectangle<int>> overrides;
    std::map<juce::String, juce::Rectangle<int>> defaults;
    std::set<juce::String> drawnIds;
    juce::File file;
    juce::int64 stamp = 0;

    /** Why the file last loaded could not be read; empty when it was read or did not exist. */
    juce::String readError;
    /** Where the last save kept an unreadable file ("layout.json.unreadable"); empty when it kept none. */
    juce::File keptUnreadableFile;

private:
    JUCE_DECLARE_NON_COPYABLE (LayoutStore)
};
