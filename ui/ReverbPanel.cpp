/*
 * Builds the reverb controls and writes each change straight into engine->reverbParams. makeKnob
 * binds the three knobs to its mix, decay and damp values, while the space box and the reset
 * button write through their onChange and onClick. syncFromEngine copies the stored values back
 * into every control without notifications, after construction and after a reset.
 */
#include "ui/ReverbPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/ControlFactories.h"
#include "ui/LayoutStore.h"

ReverbPanel::ReverbPanel (WaveformEngine* engineToEdit)
    : engine (engineToEdit)
{
    auto& params = engine->reverbParams;

    muteButton = makeMuteButton (engine->reverbParams.muted, "reverb.mute",
                                 "Stop feeding the reverb (the tail rings out)", offColour, mutedColour);
    addAndMakeVisible (*muteButton);

    resetButton = makeDotButton (juce::Colour (0xff3de060));
    resetButton->setComponentID ("reverb.reset");
    resetButton->setTooltip ("Reset the reverb controls");
    resetButton->onClick = [this]
    {
        using Spec = ReverbParams::Spec;
        auto& p = engine->reverbParams;
        // The stored values are reset first; syncFromEngine then makes the controls show them.
        p.space.exchange (Spec::space.defaultChoice());
        p.mix.exchange (Spec::mix.byDefault);
        p.decay.exchange (Spec::decay.byDefault);
        p.damp.exchange (Spec::damp.byDefault);
        syncFromEngine();
    };
    addAndMakeVisible (*resetButton);

    setUpChoiceBox (spaceBox, "reverb.spaceBox", { "Room", "Theatre", "Cathedral" }, comboLook,
                    "Kind of space: reverb time, reflections, pre-delay and colour");
    spaceBox.onChange = [this]
    {
        const auto id = spaceBox.getSelectedId();
        // Item IDs start at 1 and space values at 0: Room (ID 1) gives 0, Cathedral (ID 3) gives
        // 2, and ID 0, nothing selected, also gives 0.
        engine->reverbParams.space.exchange (id < 2 ? 0 : id - 1);
    };
    addAndMakeVisible (spaceBox);

    makeKnob (knobs[0], *this, &knobLook, "reverb.mix", "Mix", 45, 112, 84,
              ReverbParams::Spec::mix, &params.mix, "Dry/wet balance (0 = reverb off)");
    makeKnob (knobs[1], *this, &knobLook, "reverb.decay", "Decay", 120, 112, 84,
              ReverbParams::Spec::decay, &params.decay, "Reverb time relative to the chosen space");
    makeKnob (knobs[2], *this, &knobLook, "reverb.damp", "Damp", 195, 112, 84,
              ReverbParams::Spec::damp, &params.damp, "High-frequency damping of the tail (0.5 = the space's own)");

    syncFromEngine();
    setSize (241, 168);
}

ReverbPanel::~ReverbPanel()
{
    // Detaches the looks set on the box and the knob sliders.
    spaceBox.setLookAndFeel (nullptr);

    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);
}

void ReverbPanel::paint (juce::Graphics& g)
{
    drawPanelTitle (g, "REVERB", "reverb");

    for (const auto& knob : knobs)
        drawKnobLabel (g, knob);
}

void ReverbPanel::resized()
{
    muteButton->setBounds (88, 16, 38, 19);
    resetButton->setBounds (221, 22, 11, 11);
    spaceBox.setBounds (10, 40, 140, 20);
    LayoutStore::getInstance().applyToChildren (*this);
}

void ReverbPanel::syncFromEngine()
{
    const auto& params = engine->reverbParams;

    // The mute button shows its state only through its colour, so it is set here and repainted.
    muteButton->colour = params.muted.load() ? mutedColour : offColour;
    muteButton->repaint();
    // Space 0 becomes item ID 1, the reverse of the mapping in spaceBox.onChange.
    spaceBox.setSelectedId (params.space.load() + 1, juce::dontSendNotification);

    for (auto& knob : knobs)
        knob.slider.setValue (knob.param->load(), juce::dontSendNotification);
}
