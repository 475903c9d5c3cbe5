#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box with no frame, only its arrow, in a bold face. */
class PlainComboLook : public juce::LookAndFeel_V4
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
