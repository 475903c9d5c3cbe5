#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle drawn as a circle, filled while on, with an optional text to its right. */
class PowerButton : public juce::Button
{
public:
    PowerButton (juce::Colour c, const juce::String& buttonText, float diameterPx);

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    juce::Colour colour;
    float diameter;
};
