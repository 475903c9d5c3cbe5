#include "ui/Knob.h"

#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

void makeKnob (Knob& knob, juce::Component& parent, juce::LookAndFeel* lookAndFeel,
               const juce::String& id, const juce::String& labelText,
               int x, int y, int labelY,
               double minimum, double maximum, double midPoint, int decimals,
               std::atomic<float>* param, float defaultValue,
               const juce::String& tooltip)
{
    auto& s = knob.slider;

    knob.label = labelText;
    knob.labelId = id + ".label";
    s.setComponentID (id);
    knob.x = x;
    knob.y = y;
    knob.labelY = labelY;
    knob.param = param;

    s.setLookAndFeel (lookAndFeel);
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);

    s.setRange (minimum, maximum, 0.0);
    if (midPoint > 0.0)
        s.setSkewFactorFromMidPoint (midPoint);

    s.setNumDecimalPlacesToDisplay (decimals);
    s.setDoubleClickReturnValue (true, defaultValue);
    s.getProperties().set ("vol", false);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 36, 12);

    s.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff12e0a8));
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffb3b1b1));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));

    s.setTooltip (tooltip);
    if (param != nullptr)
        s.setValue (param->load(), juce::dontSendNotification);

    s.onValueChange = [&s, param]
    {
        if (param != nullptr)
            param->store (static_cast<float> (s.getValue()));
    };

    parent.addAndMakeVisible (s);
    s.setBounds (x - 18, y - 14, 36, 41);
}

void drawKnobLabel (juce::Graphics& g, const Knob& knob)
{
    const auto r = LayoutStore::getInstance().getBounds (knob.labelId, { knob.x - 25, knob.labelY - 7, 50, 14 });
    g.setColour (Palette::labelGrey);
    g.setFont (makeFont (11.0f, juce::Font::bold));
    g.drawText (knob.label, r, juce::Justification::centred, true);
}
