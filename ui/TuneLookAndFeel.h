/*
 * Look and feel for the tuning panel's text buttons and cent sliders. Button drawing ignores the
 * colour and highlight arguments, and slider drawing ignores the style and the min and max
 * positions.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Grey gradient buttons and vertical sliders with a flat thumb. */
class TuneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
};
