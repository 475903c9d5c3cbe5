#include "ui/platform/TooltipHost.h"

/** JUCE's tooltip window, with two mends. It would take the scale of the control under
    the mouse, transforms included, and then fit the tip into the display's work area
    measured at the desktop's scale: under a window scaled to fit, a tip landed far
    from its control, squeezed towards the display's top left corner. And after a click
    it shows the control's tip again once the mouse is somewhere other than where it
    was pressed, compared exactly, while at a desktop scale other than 1 the two
    positions differ by a fraction of a pixel with the mouse at rest: the clicked
    control's tip came back over what the click opened. */
class TooltipHost::TipWindow : public juce::TooltipWindow
{
public:
    float getDesktopScaleFactor() const override { return juce::Component::getDesktopScaleFactor(); }

    juce::String getTipFor (juce::Component& c) override
    {
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        if (mouse.getScreenPosition().getDistanceFrom (mouse.getLastMouseDownPosition()) < 1.0f)
            return {};

        return juce::TooltipWindow::getTipFor (c);
    }
};

TooltipHost::TooltipHost (juce::Component& w)
    : window (w),
      restCheck (&w, [this] { retireIfResting (clock()); })
{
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
        tooltipWindow = std::make_unique<TipWindow>();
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
