/*
 * Builds rotary knobs tied to atomic parameters and draws their labels. setUpKnob gives a slider
 * its look, its travel from the spec and a change callback that writes the parameter. makeKnob
 * fills a Knob record first and then calls setUpKnob. drawKnobLabel later reads that record, so
 * makeKnob must have run on the knob before its label is painted.
 */
#include "ui/Knob.h"

#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

void setUpKnob (juce::Slider& s, juce::Component& parent, juce::LookAndFeel* lookAndFeel,
                const ParamSpec& spec, std::atomic<float>* param, const KnobStyle& style)
{
    s.setLookAndFeel (lookAndFeel);
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // A 1.5π (270°) sweep from 1.25π to 2.75π, clockwise from twelve o'clock, leaves the gap at
    // the bottom; true stops a drag at either end instead of wrapping.
    s.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);

    s.setNormalisableRange (travelOf<double> (spec));

    s.setNumDecimalPlacesToDisplay (spec.decimals);
    if (style.resetsOnDoubleClick)
        s.setDoubleClickReturnValue (true, spec.byDefault);
    // KnobLookAndFeel reads this property to choose the thicker, pointerless volume drawing.
    s.getProperties().set ("vol", style.isVolume);

    if (style.textBoxWidth > 0)
        s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, style.textBoxWidth, 12);
    else
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    s.setColour (juce::Slider::rotarySliderFillColourId, style.fill);
    if (style.track.has_value())
        s.setColour (juce::Slider::rotarySliderOutlineColourId, *style.track);
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffb3b1b1));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));

    // Without the notification, loading the current value cannot fire onValueChange and write it
    // straight back.
    if (param != nullptr)
        s.setValue (param->load(), juce::dontSendNotification);

    // With a null param the knob still moves but writes nowhere.
    s.onValueChange = [&s, param]
    {
        if (param != nullptr)
            param->store (static_cast<float> (s.getValue()));
    };

    parent.addAndMakeVisible (s);
}

void makeKnob (Knob& knob, juce::Component& parent, juce::LookAndFeel* lookAndFeel,
               const juce::String& id, const juce::String& labelText,
               int x, int y, int labelY,
               const ParamSpec& spec, std::atomic<float>* param,
               const juce::String& tooltip)
{
    knob.label = labelText;
    knob.labelId = id + ".label";
    knob.x = x;
    knob.y = y;
    knob.labelY = labelY;
    knob.param = param;

    knob.slider.setComponentID (id);
    setUpKnob (knob.slider, parent, lookAndFeel, spec, param);
    // After the value box is made, which would copy the tooltip: it is the dial's alone.
    knob.slider.setTooltip (tooltip);
    // Centres the 36-wide dial on x; for x = 100 the slider spans 82 to 118.
    knob.slider.setBounds (x - 18, y - 14, 36, 41);
}

void drawKnobLabel (juce::Graphics& g, const Knob& knob)
{
    // Registers the label's id and built-in rectangle, 50×14 centred on (x, labelY), so a layout
    // override can move it.
    const auto r = LayoutStore::getInstance().getBounds (knob.labelId, { knob.x - 25, knob.labelY - 7, 50, 14 });
    g.setColour (Palette::labelGrey);
    g.setFont (makeFont (11.0f, juce::Font::bold));
    g.drawText (knob.label, r, juce::Justification::centred, true);
}
