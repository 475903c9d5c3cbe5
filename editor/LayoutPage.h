#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MainComponent;

/** One page of the editor: the main window itself or one panel. */
struct LayoutPage
{
    const char* title;
    const char* panelKey; // empty for the main page
    const char* prefix;   // layout id prefix of the page's items, without the dot
};

/** The editor's pages, in list order; row 0 is the main window. */
extern const std::array<LayoutPage, 13> layoutPages;

/** The main component's panel with this key, or nullptr for an unknown key or a
    panel that is not built. */
juce::Component* findPagePanel (MainComponent& main, const juce::String& panelKey);
