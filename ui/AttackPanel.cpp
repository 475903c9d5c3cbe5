/*
 * Builds the attack layer's editor over engine->attack: a mute button, a reset dot, a mode choice
 * box and three knobs. The reset and mode callbacks write the engine's atomic parameters.
 * syncFromEngine copies those parameters back into the controls without notifications, so the copy
 * fires no control callbacks. resized places the fixed controls and then lets the layout store
 * adjust the children. The destructor detaches the look-and-feels set on the box and sliders.
 */
#include "ui/AttackPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/ControlFactories.h"
#include "ui/LayoutStore.h"

AttackPanel::AttackPanel (WaveformEngine* engineToEdit)
    : engine (engineToEdit)
{
    auto& params = engine->attack;

    muteButton = makeMuteButton (engine->attack.muted, "attack.mute",
                                 "Silence the attack layer", offColour, mutedColour);
    addAndMakeVisible (*muteButton);

    resetButton = makeDotButton (juce::Colour (0xff3de060));
    resetButton->setComponentID ("attack.reset");
    resetButton->setTooltip ("Reset the attack controls");
    // Stores every default with exchange, then lets syncFromEngine show them. Its setSelectedId
    // sends no notification, so modeBox.onChange does not write the mode a second time.
    resetButton->onClick = [this]
    {
        using Spec = AttackParams::Spec;
        auto& p = engine->attack;
        p.mode.exchange (Spec::mode.defaultChoice());
        p.level.exchange (Spec::level.byDefault);
        p.decay.exchange (Spec::decay.byDefault);
        p.tone.exchange (Spec::tone.byDefault);
        syncFromEngine();
    };
    addAndMakeVisible (*resetButton);

    setUpChoiceBox (modeBox, "attack.modeBox", { "Pluck (Karplus-Strong)", "Struck", "Click" }, comboLook,
                    "Attack sound: plucked string, struck resonances, or a click");
    modeBox.onChange = [this]
    {
        const auto id = modeBox.getSelectedId();
        // Box ids are the mode plus one, as syncFromEngine sets them. Any id under 2, including 0
        // when nothing is chosen, gives mode 0, so "Click" (id 3) stores mode 2.
        engine->attack.mode.exchange (id < 2 ? 0 : id - 1);
    };
    addAndMakeVisible (modeBox);

    makeKnob (knobs[0], *this, &knobLook, "attack.level", "Level", 45, 112, 84,
              AttackParams::Spec::level, &params.level, "Attack level in dB (-70 = attack off)");
    makeKnob (knobs[1], *this, &knobLook, "attack.decay", "Decay", 120, 112, 84,
              AttackParams::Spec::decay, &params.decay, "How long the attack rings, in seconds");
    makeKnob (knobs[2], *this, &knobLook, "attack.tone", "Tone", 195, 112, 84,
              AttackParams::Spec::tone, &params.tone, "Brightness: dark thumb to bright pick");

    syncFromEngine();
    setSize (241, 170);
}

AttackPanel::~AttackPanel()
{
    // Clears the look-and-feel pointers set on the box and the knob sliders before the panel's
    // controls go away.
    modeBox.setLookAndFeel (nullptr);

    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);
}

void AttackPanel::paint (juce::Graphics& g)
{
    drawPanelTitle (g, "ATTACK", "attack");

    for (const auto& knob : knobs)
        drawKnobLabel (g, knob);
}

void AttackPanel::resized()
{
    muteButton->setBounds (86, 16, 38, 19);
    resetButton->setBounds (221, 22, 11, 11);
    modeBox.setBounds (10, 40, 170, 20);
    // Runs after the fixed bounds above, so any bounds the store applies to a child replace them.
    LayoutStore::getInstance().applyToChildren (*this);
}

void AttackPanel::syncFromEngine()
{
    const auto& params = engine->attack;

    // The button's colour is the only sign of the muted state; the repaint makes a change show at
    // once.
    muteButton->colour = params.muted.load() ? mutedColour : offColour;
    muteButton->repaint();
    modeBox.setSelectedId (params.mode.load() + 1, juce::dontSendNotification);

    for (auto& knob : knobs)
        knob.slider.setValue (knob.param->load(), juce::dontSendNotification);
}
