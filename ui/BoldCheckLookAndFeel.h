#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A tick box without text: dark square, bright gold frame and tick. */
class BoldCheckLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
