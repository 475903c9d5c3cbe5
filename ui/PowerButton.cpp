/*
 * Draws a toggle as a ring, filled with a disc of the given diameter while it is on, in a square
 * at the left of the button. Any text is drawn to the right of that square. Clicking toggles the
 * state, and the button never takes keyboard focus.
 */
#include "ui/PowerButton.h"

#include "ui/Fonts.h"

PowerButton::PowerButton (juce::Colour c, const juce::String& buttonText, float diameterPx)
    : juce::Button (buttonText), colour (c), diameter (diameterPx)
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void PowerButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto s = juce::jmin (w, h);
    // The icon's square has side s, the smaller of width and height, at the left edge; its centre
    // is at x = s / 2 and half the height.
    const juce::Point<float> centre (s / 2.0f, h / 2.0f);

    g.setColour (colour);

    if (getToggleState())
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));

    // The ring is 1.5 smaller than the disc, so its 1.5-wide stroke ends exactly at the disc's
    // edge; jmax prevents a negative size.
    const auto outline = juce::jmax (diameter - 1.5f, 0.0f);
    g.drawEllipse (juce::Rectangle<float> (outline, outline).withCentre (centre), 1.5f);

    if (getButtonText().isNotEmpty())
    {
        // The text starts 6 pixels to the right of the icon's square.
        const auto textLeft = juce::roundToInt (s) + 6;
        g.setFont (makeFont (12.0f, juce::Font::bold));
        g.drawText (getButtonText(), getLocalBounds().withTrimmedLeft (textLeft),
                    juce::Justification::centredLeft, true);
    }
}
