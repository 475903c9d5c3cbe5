#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rounded gradient button with a text, or a speaker icon when the text is empty. */
class PanelButton : public juce::Button
{
public:
    PanelButton (const juce::String& buttonText, juce::Colour c);

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    juce::Colour colour;
    /** Dims and crosses out the speaker icon; the owner repaints after changing it. */
    bool muted = false;
};
