#include "ui/SmallComboLook.h"

#include "ui/Fonts.h"

juce::Font SmallComboLook::getPopupMenuFont()
{
    return makeFont ("Segoe UI", 12.5f, juce::Font::bold);
}

juce::Font SmallComboLook::getComboBoxFont (juce::ComboBox&)
{
    return makeFont ("Segoe UI", 12.5f, juce::Font::bold);
}
