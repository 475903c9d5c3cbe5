#pragma once

#include "ui/MenuInWindowLook.h"

/** A combo box with no frame, only its arrow, in a bold face. */
class PlainComboLook : public MenuInWindowLook
{
public:
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Added to both font heights. */
    float extraFontHeight = 0.0f;
};
