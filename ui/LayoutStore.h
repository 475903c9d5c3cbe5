#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>

/** Bounds of every control and drawn item of the window, by layout id.

    Panels set their children to built-in bounds and then call applyToChildren;
    paint code asks getBounds for each drawn item. Overrides come from
    "layout.json" or from the layout editor; the built-in bounds seen at run
    time are recorded so that only what differs is written back.

    The process uses the one instance from getInstance(); separate instances
    exist only for tests. Message thread only.
*/
class LayoutStore
{
public:
    LayoutStore() = default;

    /** The process's store, created empty on first use. */
    static LayoutStore& getInstance();

    /** ~/.config/Orvanta/layout.json (the user's application-data folder). */
    static juce::File getDefaultFile();

    /** Modification time in ms XOR size << 40; 0 when the file does not exist. */
    static juce::int64 getChangeStamp (const juce::File& f);

    /** Replaces the overrides with the file's items; false only when the file does not exist. */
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

    /** Stores an override, or removes it when the bounds equal the recorded default. */
    void set (const juce::String& id, juce::Rectangle<int> bounds);

    void resetItem (const juce::String& id);

    /** Removes every override whose id starts with prefix + ".". */
    void resetPrefix (const juce::String& prefix);

    void resetAll();

    /** Writes the layout file whole; false (old file untouched) when the write fails. */
    bool save (const juce::File& f);

    std::map<juce::String, juce::Rectangle<int>> overrides;
    std::map<juce::String, juce::Rectangle<int>> defaults;
    std::set<juce::String> drawnIds;
    juce::File file;
    juce::int64 stamp = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (LayoutStore)
};
