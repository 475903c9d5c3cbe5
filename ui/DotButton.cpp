/*
 * A round button that never takes keyboard focus and shows a pointing-hand cursor.
 */
#include "ui/DotButton.h"

DotButton::DotButton (juce::Colour c)
    : juce::Button ({}), colour (c)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DotButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // Darker while pressed, lighter while hovered, and a circle of fixed diameter centred in the
    // bounds.
    g.setColour (isDown ? colour.darker (0.4f) : isHighlighted ? colour.brighter (0.4f) : colour);
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (getLocalBounds().toFloat().getCentre()));
}
