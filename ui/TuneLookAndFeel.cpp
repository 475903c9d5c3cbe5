/*
 * Draws the tuning panel's buttons as rounded rectangles with a vertical grey gradient that flips
 * when pressed. Its vertical sliders are drawn as a thin centre track with a flat rectangular
 * thumb.
 */
#include "ui/TuneLookAndFeel.h"

#include "ui/Fonts.h"

void TuneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool, bool shouldDrawButtonAsDown)
{
    const auto local = button.getLocalBounds().toFloat();
    // Inset by half a pixel so the 1-pixel outline falls on pixel centres. jmax keeps 0- or
    // 1-pixel bounds from giving a negative size.
    const juce::Rectangle<float> r (local.getX() + 0.5f, local.getY() + 0.5f,
                                    juce::jmax (local.getWidth() - 1.0f, 0.0f),
                                    juce::jmax (local.getHeight() - 1.0f, 0.0f));

    const juce::Colour light (0xff6e6a6a);
    const juce::Colour dark (0xff484545);
    const auto top = shouldDrawButtonAsDown ? dark : light;
    const auto bottom = shouldDrawButtonAsDown ? light : dark;

    g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xff2a2828));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

juce::Font TuneLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (11.0f, juce::Font::bold);
}

void TuneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const auto cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;

    g.setColour (juce::Colour (0xff6a6a6a));
    // A 2 px track, centred horizontally, over the full height.
    g.fillRect (cx - 1.0f, static_cast<float> (y), 2.0f, static_cast<float> (height));

    g.setColour (juce::Colour (0xffb3b29c));
    // The thumb is 17 px wide and 7 px tall, centred on sliderPos, with a darker 1.5 px strip
    // along its lower edge.
    g.fillRect (cx - 8.5f, sliderPos - 3.5f, 17.0f, 7.0f);
    g.setColour (juce::Colour (0xff6e6d5c));
    g.fillRect (cx - 8.5f, sliderPos + 2.0f, 17.0f, 1.5f);
}

int TuneLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // JUCE keeps the slider's travel this far from each end, so a thumb reaching 3.5 px either
    // side of sliderPos stays within the bounds.
    return 4;
}
