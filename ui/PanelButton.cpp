/*
 * Draws a rounded button face graded from top to bottom in the button's colour, then either the
 * button's text in white or, when the text is empty, a speaker icon. The face is darkened while
 * the button is pressed and lightened while the mouse is over it. The muted flag dims the icon and
 * crosses it out in red. The constructor keeps the button out of keyboard focus.
 */
#include "ui/PanelButton.h"

#include "ui/Fonts.h"

PanelButton::PanelButton (const juce::String& buttonText, juce::Colour c)
    : juce::Button (buttonText), colour (c)
{
    // With both focus flags off, clicking the button leaves keyboard focus where it was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void PanelButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    auto top = colour.brighter (0.25f);
    auto bottom = colour.darker (0.25f);

    // Pressed takes precedence over hovered, so a held button under the mouse is drawn darker, not
    // lighter.
    if (isDown)
    {
        top = top.darker (0.3f);
        bottom = bottom.darker (0.3f);
    }
    else if (isHighlighted)
    {
        top = top.brighter (0.15f);
        bottom = bottom.brighter (0.15f);
    }

    const auto local = getLocalBounds().toFloat();
    // The face is inset half a pixel on every side, and jmax keeps its width and height at zero or
    // above for a button smaller than one pixel.
    const juce::Rectangle<float> inner (local.getX() + 0.5f, local.getY() + 0.5f,
                                        juce::jmax (local.getWidth() - 1.0f, 0.0f),
                                        juce::jmax (local.getHeight() - 1.0f, 0.0f));

    g.setGradientFill (juce::ColourGradient (top, 0.0f, inner.getY(), bottom, 0.0f, inner.getBottom(), false));
    g.fillRoundedRectangle (inner, 3.0f);

    // Text buttons return here, so the speaker icon is drawn only when the text is empty.
    if (getButtonText().isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (makeFont (12.0f, juce::Font::bold));
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    // Speaker icon.
    const auto cx = inner.getCentreX();
    const auto cy = inner.getCentreY();
    // r is half the smaller side of the inset box, and every icon point is a fraction of it, so
    // the icon scales with the button; a 38 by 19 button gives an 18 by 37 inner box and r = 9.
    const auto r = juce::jmin (inner.getWidth(), inner.getHeight()) / 2.0f;

    g.setColour (juce::Colours::white.withAlpha (muted ? 0.35f : 1.0f));

    juce::Path body;
    body.startNewSubPath (cx - 0.85f * r, cy - 0.3f * r);
    body.lineTo (cx - 0.35f * r, cy - 0.3f * r);
    body.lineTo (cx + 0.15f * r, cy - 0.75f * r);
    body.lineTo (cx + 0.15f * r, cy + 0.75f * r);
    body.lineTo (cx - 0.35f * r, cy + 0.3f * r);
    body.lineTo (cx - 0.85f * r, cy + 0.3f * r);
    body.closeSubPath();
    g.fillPath (body);

    juce::Path wave;
    // JUCE angles run clockwise from twelve o'clock, so 0.6 to 2.5 radians is an arc on the right
    // of the cone's mouth.
    wave.addCentredArc (cx + 0.15f * r, cy, 0.45f * r, 0.45f * r, 0.0f, 0.6f, 2.5f, true);
    g.strokePath (wave, juce::PathStrokeType (1.4f));

    if (muted)
    {
        g.setColour (juce::Colour (0xffe04040));
        // The red slash runs from bottom left to top right across the whole icon.
        g.drawLine (cx - r, cy + 0.9f * r, cx + r, cy - 0.9f * r, 2.0f);
    }
}
