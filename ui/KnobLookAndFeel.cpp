/*
 * Draws rotary sliders as a grey background arc with a coloured arc up to the value. Other knobs
 * add a pointer line from the centre, and volume knobs (slider property "vol") take a thicker
 * stroke, an outline colour from the slider and no pointer. Value boxes get a smaller font and no
 * border.
 */
#include "ui/KnobLookAndFeel.h"

#include "ui/Fonts.h"

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    const bool isVolume = static_cast<bool> (slider.getProperties().getWithDefault ("vol", false));
    const auto lineW = isVolume ? 2.5f : 1.5f;
    // Half the line width is taken off so the stroke stays inside the area; for a 30-pixel side on
    // a plain knob, (30 − 4) / 2 − 0.75 = 12.25.
    const auto radius = (static_cast<float> (juce::jmin (width, height)) - (isVolume ? 2.0f : 4.0f)) / 2.0f - lineW / 2.0f;
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    const juce::PathStrokeType stroke (lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (isVolume ? slider.findColour (juce::Slider::rotarySliderOutlineColourId) : juce::Colour (0xffd0d0ce));
    g.strokePath (track, stroke);

    // For sliderPos 0.5 this gives 1.25π + 0.75π = 2π, pointing straight up.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // At the minimum the value arc would have zero length, so it is skipped.
    if (sliderPos > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        g.strokePath (value, stroke);
    }

    if (! isVolume)
    {
        // Angles run clockwise from twelve o'clock with y pointing down, hence sin and −cos; the
        // pointer spans 10% to 62% of the radius.
        const juce::Point<float> dir (std::sin (angle), -std::cos (angle));
        const auto from = juce::Point<float> (cx, cy) + dir * (0.1f * radius);
        const auto to = juce::Point<float> (cx, cy) + dir * (0.62f * radius);
        g.setColour (juce::Colour (sliderPos > 0.0f ? 0xffd0d0d0 : 0xff3c3c3c));
        g.drawLine ({ from, to }, 1.5f);
    }
}

juce::Label* KnobLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeFont (10.0f));
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}
