/*
 * Paints a toggle button as a text-free box: a dark square with a gold frame, plus a gold tick
 * only while the button is on; the hover and pressed flags are ignored.
 */
#include "ui/BoldCheckLookAndFeel.h"

#include "ui/Palette.h"

void BoldCheckLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto local = button.getLocalBounds().toFloat();
    // Inset by 2 pixels on every side and clamped, so a button under 4 pixels across gives an
    // empty rectangle rather than a negative size.
    const juce::Rectangle<float> b (local.getX() + 2.0f, local.getY() + 2.0f,
                                    juce::jmax (local.getWidth() - 4.0f, 0.0f),
                                    juce::jmax (local.getHeight() - 4.0f, 0.0f));

    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRect (b);
    g.setColour (Palette::brightGold);
    g.drawRect (b, 2.0f);

    if (! button.getToggleState())
        return;

    juce::Path tick;
    tick.startNewSubPath (b.getX() + 0.22f * b.getWidth(), b.getY() + 0.5f * b.getHeight());
    tick.lineTo (b.getX() + 0.44f * b.getWidth(), b.getY() + 0.75f * b.getHeight());
    tick.lineTo (b.getX() + 0.8f * b.getWidth(), b.getY() + 0.22f * b.getHeight());
    g.strokePath (tick, juce::PathStrokeType (2.5f));
}
