#pragma once

#include "ui/MenuInWindowLook.h"

/** The standard combo box with a smaller bold face, its arrow in a narrow zone at
    the right edge and the text in all the width left of it, so that short boxes
    still show their chosen item whole. */
class SmallComboLook : public MenuInWindowLook
{
public:
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Width of the arrow zone at the right edge. */
    static constexpr int arrowWidth = 14;
};
