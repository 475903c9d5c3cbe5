#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Arc knobs; a slider whose property "vol" is true is drawn as a volume knob. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
};
