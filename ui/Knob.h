#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ParamSpec.h"

#include <atomic>
#include <optional>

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

/** How a knob looks beyond what its parameter's spec says. */
struct KnobStyle
{
    int textBoxWidth = 36;             // the value below the dial; 0 for none
    bool resetsOnDoubleClick = true;   // to the spec's default
    bool isVolume = false;             // drawn as a volume knob
    juce::Colour fill { 0xff12e0a8 };
    std::optional<juce::Colour> track; // the volume knob's outline colour
};

/** The travel of a control that edits the spec: its range, skewed so that its mid-point
    (when above 0) lies half way. */
template <typename Value>
juce::NormalisableRange<Value> travelOf (const ParamSpec& spec)
{
    juce::NormalisableRange<Value> range ((Value) spec.lowest, (Value) spec.highest);
    if (spec.midPoint > 0.0)
        range.setSkewForCentre ((Value) spec.midPoint);
    return range;
}

/** Sets up the slider as a rotary knob on the parent: the spec's travel and decimals,
    showing the parameter and writing it when moved. */
void setUpKnob (juce::Slider& slider, juce::Component& parent, juce::LookAndFeel* lookAndFeel,
                const ParamSpec& spec, std::atomic<float>* param, const KnobStyle& style = {});

/** A labelled knob: setUpKnob with the id and tooltip, bounds (x - 18, y - 14, 36, 41). */
void makeKnob (Knob& knob, juce::Component& parent, juce::LookAndFeel* lookAndFeel,
               const juce::String& id, const juce::String& labelText,
               int x, int y, int labelY,
               const ParamSpec& spec, std::atomic<float>* param,
               const juce::String& tooltip);

/** Draws a knob's label at its layout rectangle (built-in: x - 25, labelY - 7, 50, 14). */
void drawKnobLabel (juce::Graphics& g, const Knob& knob);
