// With the X headers, for the display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 // The loop's entry for the events of one connection, as plug-in hosts call it.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include "ui/platform/XQueueWatch.h"

namespace
{
#if JUCE_LINUX || JUCE_BSD
::Display* display()
{
    const auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
#endif
}

XQueueWatch::XQueueWatch (juce::Component& window)
    : refreshes (&window, [this]
      {
         #if JUCE_LINUX || JUCE_BSD
          // Only what the library holds already: this reads nothing off the socket.
          if (auto* d = display())
          {
              juce::XWindowSystemUtilities::ScopedXLock xLock;
              if (juce::X11Symbols::getInstance()->xEventsQueued (d, QueuedAlready) > 0)
                  triggerAsyncUpdate();
          }
         #endif
      })
{
}

XQueueWatch::~XQueueWatch()
{
    cancelPendingUpdate();
}

void XQueueWatch::handleAsyncUpdate()
{
   #if JUCE_LINUX || JUCE_BSD
    // Handled here, after the refresh: an event may replace the window's peer, whose
    // refresh would otherwise still be running.
    if (auto* d = display())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (d));
   #endif
}
