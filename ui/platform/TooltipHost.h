#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Shows the tooltips of a window's controls without asking where the mouse is while
    it rests. A tooltip window looks for the mouse several times a second (its own
    timer and the desktop's timer for global mouse listeners, each a round trip to the
    X server), wherever the mouse is. This host keeps one from the first mouse event
    over the window until the mouse has rested there longer than a tip takes to appear
    with no tip showing; the next mouse event over the window makes a new one.
    A tip shows at the desktop's scale, whatever scale the control is drawn at, and
    stays away while the mouse rests where it was last pressed. */
class TooltipHost : private juce::MouseListener
{
public:
    explicit TooltipHost (juce::Component& window);
    ~TooltipHost() override;

    /** A mouse event over the window: makes the tooltip window when there is none. */
    void mouseActivity (double nowMs);
    /** Lets the tooltip window go once the mouse rested restMs with no tip showing. */
    void retireIfResting (double nowMs);

    const juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    /** Longer than a tip takes to appear (700 ms) plus a few of the window's looks. */
    static constexpr double restMs = 2000.0;

    /** Milliseconds for the rest. */
    std::function<double()> clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };

private:
    class TipWindow;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    juce::Component& window;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    double lastActivityMs = 0.0;
    /** The rest is looked at with the display's refresh, which wakes the program anyway. */
    juce::VBlankAttachment restCheck;

    JUCE_DECLARE_NON_COPYABLE (TooltipHost)
};
