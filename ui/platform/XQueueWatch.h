#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Has the message loop handle the X events that wait unseen in the X library's queue.

    The loop learns of X events from the display connection's socket alone. A call that
    waits for an answer of the X server outside the loop's own event handling (the
    framework's look for finished paints at every screen refresh, a query of a window's
    state) reads whatever arrived meanwhile off the socket into the library's queue. Those events
    then wait there, unhandled, until some later event wakes the loop: on a quiet desktop
    a key typed during a redraw is not seen, and an expose, a resize or the area a closed
    tooltip uncovers is not painted.

    At every screen refresh of the window it watches, this looks into the queue (no system
    call, no wake-up of its own) and, when events wait, has the loop handle them. Message
    thread only. */
class XQueueWatch : private juce::AsyncUpdater
{
public:
    /** window: a component on the desktop, valid for the watch's whole life. */
    explicit XQueueWatch (juce::Component& window);
    ~XQueueWatch() override;

private:
    void handleAsyncUpdate() override;

    juce::VBlankAttachment refreshes;

    JUCE_DECLARE_NON_COPYABLE (XQueueWatch)
};
