#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The standard combo box with a smaller bold face. */
class SmallComboLook : public juce::LookAndFeel_V4
{
public:
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
};
