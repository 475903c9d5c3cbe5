/*
 * Keeps a tooltip window only around mouse use. Each mouse event anywhere in the window creates
 * the tooltip window if needed and stamps the time. The rest check destroys the window once it is
 * hidden and restMs have passed without activity.
 */
#include "ui/TooltipHost.h"

TooltipHost::TooltipHost (juce::Component& w)
    : window (w),
      restCheck (&w, [this] { retireIfResting (clock()); })
{
    // true also delivers the events of every nested child.
    window.addMouseListener (this, true);
}

TooltipHost::~TooltipHost()
{
    window.removeMouseListener (this);
}

void TooltipHost::mouseActivity (double nowMs)
{
    lastActivityMs = nowMs;

    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow>();
}

void TooltipHost::retireIfResting (double nowMs)
{
    if (tooltipWindow != nullptr && ! tooltipWindow->isVisible() && nowMs - lastActivityMs >= restMs)
        tooltipWindow.reset();
}

void TooltipHost::mouseEnter (const juce::MouseEvent&) { mouseActivity (clock()); }
void TooltipHost::mouseMove (const juce::MouseEvent&) { mouseActivity (clock()); }
void TooltipHost::mouseDown (const juce::MouseEvent&) { mouseActivity (clock()); }
void TooltipHost::mouseDrag (const juce::MouseEvent&) { mouseActivity (clock()); }
void TooltipHost::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) { mouseActivity (clock()); }
