#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** One rotary control and what its panel needs to draw its label. */
struct Knob
{
    juce::Slider slider;
    juce::String label;
    juce::String labelId;      // layout id + ".label"
    int x = 0;                 // dial centre in the panel
    int y = 0;
    int labelY = 0;            // label centre y
    std::atomic<float>* param = nullptr;
};

/** Builds the knob's slider on the parent: rotary, ranged, tied to the parameter,
    bounds (x - 18, y - 14, 36, 41). A mid-point above 0 skews the travel. */
void makeKnob (Knob& knob, juce::Component& parent, juce::LookAndFeel* lookAndFeel,
               const juce::String& id, const juce::String& labelText,
               int x, int y, int labelY,
               double minimum, double maximum, double midPoint, int decimals,
               std::atomic<float>* param, float defaultValue,
               const juce::String& tooltip);

/** Draws a knob's label at its layout rectangle (built-in: x - 25, labelY - 7, 50, 14). */
void drawKnobLabel (juce::Graphics& g, const Knob& knob);
