#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/platform/TooltipHost.h"
#include "ui/platform/XQueueWatch.h"

class MainComponent;

/** The instrument's one window: native title bar, not resizable by the user, sized by
    its MainComponent. At start, when a curve flap opens or closes, when the window
    has moved to another display and when the displays change, the window and its
    frame are brought inside the work area of its display; where the content does not
    fit at its full size there, it is shown smaller by one uniform scale (a transform,
    so its own coordinates, its layout and every control stay as they are). Closing it
    quits the application at once. The tooltip of the control the mouse rests on is
    shown. */
class MainWindow : public juce::DocumentWindow,
                   private juce::Timer
{
public:
    MainWindow();
    ~MainWindow() override;

    void closeButtonPressed() override;
    void resized() override;
    void moved() override;
    void parentSizeChanged() override;

private:
    class ScaledContent;

    void timerCallback() override;
    /** After the window went up: until it shows, asks again now and then; once it
        shows, looks for the window manager's frame and fits to it. */
    void checkStart();
    /** Fits the window into its display's work area; centred there when asked. */
    void fitToDisplay (bool centre);
    /** The frame around the client area: the window manager's, once known, else a guess. */
    juce::BorderSize<int> frameSize() const;
    /** The window manager has told the frame around the window. */
    bool frameIsKnown() const;
    const juce::Displays::Display* displayOfWindow() const;

    TooltipHost tooltips { *this };
    XQueueWatch queuedEvents { *this };
    ScaledContent* content = nullptr;
    MainComponent* main = nullptr;
    bool fitting = false;
    juce::Rectangle<int> fittedArea;
    juce::BorderSize<int> fittedFrame;
    /** The MainComponent's size when last fitted (a flap may open while full screen). */
    juce::Point<int> fittedContentSize;
    /** Checks left after the window went up: for it to show, then for the window
        manager's frame, which arrives after it shows. */
    int startChecksLeft = 0;
    bool shown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
