// With the X headers, for JUCE's display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/platform/X11WindowMends.h"

// Asks the X server through JUCE's connection under its lock; without a connection the window
// counts as viewable, and elsewhere only minimising counts against it.
bool X11WindowMends::isViewable (juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes {};
    // A failed attribute query returns zero and counts as not viewable; IsViewable also needs
    // every ancestor window mapped.
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer.getNativeHandle(), &attributes) != 0
        && attributes.map_state == IsViewable;
   #else
    return ! peer.isMinimised();
   #endif
}

void X11WindowMends::askToShow (juce::ComponentPeer& peer)
{
    // The peer's own request is sent first.
    peer.setVisible (true);

   #if JUCE_LINUX || JUCE_BSD
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        // Sends the map request out of the X library's buffer now, rather than whenever the next
        // call happens to flush it.
        juce::X11Symbols::getInstance()->xFlush (display);
    }
   #endif
}

std::optional<juce::BorderSize<int>> X11WindowMends::frameInPixels (const juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    // Stays empty until the window manager has reported a frame.
    if (const auto frame = juce::XWindowSystem::getInstance()->getBorderSize ((::Window) peer.getNativeHandle()))
        return *frame;
   #else
    juce::ignoreUnused (peer);
   #endif
    return {};
}

std::optional<juce::Rectangle<int>> X11WindowMends::contentInPixels (const juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    return juce::XWindowSystem::getInstance()->getWindowBounds ((::Window) peer.getNativeHandle(), 0);
   #else
    juce::ignoreUnused (peer);
    return {};
   #endif
}
