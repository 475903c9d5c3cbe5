/*
 * Draws horizontal sliders as a dark 4-pixel groove with a light 1-pixel centre line and an
 * 8-by-20 rectangular thumb centred on sliderPos.
 */
#include "ui/GainSliderLook.h"

void GainSliderLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    // The groove is inset 3 px at each end, and its width never goes below zero.
    const auto left = static_cast<float> (x) + 3.0f;
    const auto grooveW = juce::jmax (0.0f, static_cast<float> (width) - 6.0f);
    const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    g.setColour (juce::Colour (0xff2c2c2c));
    g.fillRect (left, cy - 2.0f, grooveW, 4.0f);
    g.setColour (juce::Colour (0xff8c8c8c));
    g.fillRect (left, cy - 0.5f, grooveW, 1.0f);

    const juce::Rectangle<float> thumb (sliderPos - 4.0f, cy - 10.0f, 8.0f, 20.0f);
    g.setColour (juce::Colour (0xffc9c9c4));
    g.fillRect (thumb);
    g.setColour (juce::Colour (0xff6e6e6a));
    g.drawRect (thumb, 1.0f);
}

// Half the 8-pixel thumb width.
int GainSliderLook::getSliderThumbRadius (juce::Slider&)
{
    return 4;
}
