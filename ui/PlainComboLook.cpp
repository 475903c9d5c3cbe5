/*
 * Draws combo boxes with no background or frame, only a small downward triangle at the right in
 * the box's arrow colour. The box text and popup menu use bold fonts, both enlarged by
 * extraFontHeight.
 */
#include "ui/PlainComboLook.h"

#include "ui/Fonts.h"

juce::Font PlainComboLook::getPopupMenuFont()
{
    return makeFont ("Segoe UI", 12.5f + extraFontHeight, juce::Font::bold);
}

void PlainComboLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    const auto w = static_cast<float> (width);
    const auto midY = static_cast<float> (height) / 2.0f;

    juce::Path arrow;
    // The triangle is 8 wide and 5 tall, with its tip 8 pixels from the right edge.
    arrow.addTriangle (w - 12.0f, midY - 2.0f, w - 4.0f, midY - 2.0f, w - 8.0f, midY + 3.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font PlainComboLook::getComboBoxFont (juce::ComboBox&)
{
    return makeFont ("Segoe UI", 13.0f + extraFontHeight, juce::Font::bold);
}

void PlainComboLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text stops 16 pixels short of the right edge, which keeps it clear of the arrow starting
    // 12 pixels in.
    label.setBounds (0, 0, box.getWidth() - 16, box.getHeight());
    label.setFont (getComboBoxFont (box));
}
