#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where a window of fixed content size goes on a display, and at what scale: the
    whole window, the window manager's frame included, inside the display's work area.
    Where the content fits at its full size it is shown at 100 %; where it does not,
    all of it is shown smaller by one uniform scale. */
struct WindowFit
{
    /** The content's scale: 1 where the full size fits, else below 1. */
    float scale = 1.0f;
    /** The window's client area in screen coordinates: the content's size at that scale. */
    juce::Rectangle<int> bounds;

    /** No scale goes below this, however small the work area. */
    static constexpr float minimumScale = 0.25f;

    /** The largest scale, at most 1, at which content of that size with that frame
        around it fits in the work area. */
    static float chooseScale (juce::Point<int> contentSize, juce::BorderSize<int> frame,
                              juce::Rectangle<int> workArea);

    /** A frame given in units of frameUnit physical pixels, rounded to the nearest (as
        the window's peer gives it), in units of unit physical pixels: rounded up, so that
        it is never smaller than the frame on the screen. */
    static juce::BorderSize<int> frameInUnits (juce::BorderSize<int> frame, double frameUnit, double unit);

    /** The scale and the client area for the content. With an empty current area the
        window is centred in the work area; otherwise it keeps the current top-left
        corner, moved only as far as it takes to bring the frame inside. */
    static WindowFit choose (juce::Point<int> contentSize, juce::BorderSize<int> frame,
                             juce::Rectangle<int> workArea, juce::Rectangle<int> current);
};
