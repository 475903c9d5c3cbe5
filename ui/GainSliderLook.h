#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A horizontal fader: thin groove, centre line and a rectangular thumb. */
class GainSliderLook : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
};
