#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/platform/XQueueWatch.h"

#include <functional>
#include <optional>

class EditorContent;

/** The layout editor's one window: holds the editor content, fills the primary
    display's work area up to 1700 x 940 with its frame inside that area, shows
    the tooltips, handles keys that would wait unseen, and asks before unsaved
    changes are lost. */
class EditorWindow : public juce::DocumentWindow,
                     private juce::Timer
{
public:
    EditorWindow();
    ~EditorWindow() override;

    void closeButtonPressed() override;
    /** Becoming the active window gives the canvas the keys when nothing of the content has them. */
    void activeWindowStatusChanged() override;

    /** Quits at once when nothing is unsaved (typed field text counts); otherwise asks
        first (EditorContent::askBeforeClosing). */
    void tryToClose();

    /** The content's bounds for a work area and a window frame: at most 1700 x 940,
        frame and content together centred inside the work area. */
    static juce::Rectangle<int> boundsForWorkArea (juce::Rectangle<int> workArea, juce::BorderSize<int> frame);

    /** Where the window system puts the pixels of content bounds given in the window's coordinates. */
    using PixelMapping = std::function<juce::Rectangle<int> (juce::Rectangle<int>)>;

    /** The content's bounds, in the window's coordinates, for a work area whose display has
        scale pixels to a unit and covers pixelArea: those of boundsForWorkArea for the
        frame rounded up to whole units, made smaller by one unit while the window still
        leaves pixelArea to the right or below. pixelFrame: how far the window, frame
        included, reaches on each side beyond the pixels that toPixels gives its content. */
    static juce::Rectangle<int> boundsForPixels (juce::Rectangle<int> workArea, juce::Rectangle<int> pixelArea, double scale,
                                                 juce::BorderSize<int> pixelFrame, const PixelMapping& toPixels);

    /** Owned as the window's content component. */
    EditorContent* content = nullptr;

private:
    // The window manager reports the frame only once the window is on screen: the
    // window is fitted again as soon as the frame is known, and for two seconds more
    // wherever it still reaches beyond the work area, unless the user has moved or
    // resized it by then.
    void timerCallback() override;
    /** The bounds that fit the window's frame into the work area: the frame measured on
        the screen, else the one the window manager told, else a guess. */
    juce::Rectangle<int> chooseBounds (std::optional<juce::BorderSize<int>> measuredFrame = {}) const;
    void fitTo (juce::Rectangle<int> bounds);
    /** Where the window system puts the pixels of bounds given in the window's coordinates. */
    juce::Rectangle<int> toPixels (juce::Rectangle<int> bounds) const;

    juce::TooltipWindow tooltips;
    XQueueWatch queuedEvents { *this };
    juce::Rectangle<int> fitted; // the bounds last given by fitTo
    juce::Rectangle<int> fittedPixels; // and their pixels
    int frameChecks = 0;
    int settleChecks = 0;
    bool fittedToFrame = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
};
