#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Mends what JUCE's windows leave to chance on the X window system, asked and done
    through JUCE's own display connection. */
struct X11WindowMends
{
    /** The window is on the screen: mapped, by the window manager where there is one. */
    static bool isViewable (juce::ComponentPeer& peer);

    /** Maps the window once more, at once. A window manager that holds a request
        without acting on it takes the window with this one: openbox does so with the
        requests that reached it while it started, until another event reaches it. */
    static void askToShow (juce::ComponentPeer& peer);

    /** The window manager's frame around the window in the display's pixels, as the
        window manager tells it (JUCE keeps it in its own units, each side rounded);
        empty while it has told none, and off the X window system. */
    static std::optional<juce::BorderSize<int>> frameInPixels (const juce::ComponentPeer& peer);

    /** Where the window's content is on the screen, in the display's pixels, as the X server
        has it now; empty off the X window system. */
    static std::optional<juce::Rectangle<int>> contentInPixels (const juce::ComponentPeer& peer);
};
