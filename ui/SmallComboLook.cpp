/*
 * Draws combo boxes as a rounded box with a stroked chevron in the rightmost arrowWidth pixels,
 * and gives the text label every pixel left of that zone.
 */
#include "ui/SmallComboLook.h"

#include "ui/Fonts.h"

juce::Font SmallComboLook::getPopupMenuFont()
{
    return makeFont ("Segoe UI", 12.5f, juce::Font::bold);
}

void SmallComboLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<int> (0, 0, width, height).toFloat();

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);

    // The zone is 11 pixels wide (14 minus 3) and ends 3 pixels from the right edge; the chevron
    // runs 1.5 px inside each side, from 2 px above the centre down to 2.5 px below it.
    const auto zone = juce::Rectangle<int> (width - arrowWidth, 0, arrowWidth - 3, height).toFloat();
    juce::Path arrow;
    arrow.startNewSubPath (zone.getX() + 1.5f, zone.getCentreY() - 2.0f);
    arrow.lineTo (zone.getCentreX(), zone.getCentreY() + 2.5f);
    arrow.lineTo (zone.getRight() - 1.5f, zone.getCentreY() - 2.0f);

    // A disabled box draws its arrow at alpha 0.2.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

juce::Font SmallComboLook::getComboBoxFont (juce::ComboBox&)
{
    return makeFont ("Segoe UI", 12.5f, juce::Font::bold);
}

void SmallComboLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // jmax keeps the label width from going negative when the box is narrower than the arrow zone.
    label.setBounds (0, 0, juce::jmax (0, box.getWidth() - arrowWidth), box.getHeight());
    label.setBorderSize ({ 1, 4, 1, 0 });
    label.setFont (getComboBoxFont (box));
}
