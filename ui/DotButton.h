#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small filled circle that acts as a button. */
class DotButton : public juce::Button
{
public:
    explicit DotButton (juce::Colour c);

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    juce::Colour colour;
    float diameter = 9.0f;
};
