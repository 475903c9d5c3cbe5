#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What JUCE's windows leave to chance on the X window system, asked and mended through
    JUCE's own display connection. */
struct WindowSystem
{
    /** The window is on the screen: mapped, by the window manager where there is one. */
    static bool isViewable (juce::ComponentPeer& peer);

    /** Maps the window once more, at once. A window manager that holds a request
        without acting on it takes the window with this one: openbox does so with the
        requests that reached it while it started, until another event reaches it. */
    static void askToShow (juce::ComponentPeer& peer);
};
