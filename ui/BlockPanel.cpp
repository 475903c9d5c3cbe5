/*
 * Describes the attack and reverb blocks as data and builds one panel type from a description: a
 * mute button, a reset dot, a choice box and three knobs. Each control gets the component id
 * prefix.name. Reset and the choice box write the atomics that the description points to, and
 * syncFromEngine copies them back into the controls without notifications. The description sets
 * the height, the mute button's x and the choice box's width. The rest of the layout is fixed
 * before the layout store adjusts the children.
 */
#include "ui/BlockPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/ControlFactories.h"
#include "ui/LayoutStore.h"

BlockPanelDescription describeAttackPanel (WaveformEngine& engine)
{
    using Spec = AttackParams::Spec;
    auto& p = engine.attack;

    // These numbers match what AttackPanel hard-codes: height 170, mute x 86 and choice width 170.
    // The choice list takes its count from std::size of the names array.
    return { "ATTACK", "attack", 170,
             &p.muted, "Silence the attack layer", 86, "Reset the attack controls",
             "modeBox", { Spec::modeNames, (int) std::size (Spec::modeNames) }, &Spec::mode, &p.mode,
             "Attack sound: plucked string, struck resonances, or a click", 170,
             { { "level", "Level", &Spec::level, &p.level, "Attack level in dB (-70 = attack off)" },
               { "decay", "Decay", &Spec::decay, &p.decay, "How long the attack rings, in seconds" },
               { "tone", "Tone", &Spec::tone, &p.tone, "Brightness: dark thumb to bright pick" } } };
}

BlockPanelDescription describeReverbPanel (WaveformEngine& engine)
{
    using Spec = ReverbParams::Spec;
    auto& p = engine.reverbParams;

    return { "REVERB", "reverb", 168,
             &p.muted, "Stop feeding the reverb (the tail rings out)", 88, "Reset the reverb controls",
             "spaceBox", { Spec::spaceNames, (int) std::size (Spec::spaceNames) }, &Spec::space, &p.space,
             "Kind of space: reverb time, reflections, pre-delay and colour", 140,
             { { "mix", "Mix", &Spec::mix, &p.mix, "Dry/wet balance (0 = reverb off)" },
               { "decay", "Decay", &Spec::decay, &p.decay, "Reverb time relative to the chosen space" },
               { "damp", "Damp", &Spec::damp, &p.damp, "High-frequency damping of the tail (0.5 = the space's own)" } } };
}

namespace
{
// Joins the prefix and the name with a dot, so "reverb" and "spaceBox" give "reverb.spaceBox".
juce::String idOf (const BlockPanelDescription& d, const char* name)
{
    return juce::String (d.prefix) + "." + name;
}

// The knobs' x centres, the same three that AttackPanel passes by hand.
constexpr int knobCentres[3] = { 45, 120, 195 };
} // namespace

BlockPanel::BlockPanel (BlockPanelDescription whatToEdit)
    : description (std::move (whatToEdit))
{
    const auto& d = description;

    muteButton = makeMuteButton (*d.muted, idOf (d, "mute").toRawUTF8(), d.muteTooltip, offColour, mutedColour);
    addAndMakeVisible (*muteButton);

    resetButton = makeDotButton (juce::Colour (0xff3de060));
    resetButton->setComponentID (idOf (d, "reset"));
    resetButton->setTooltip (d.resetTooltip);
    resetButton->onClick = [this]
    {
        // Stores the choice spec's default and each knob spec's byDefault, then lets
        // syncFromEngine show them. Its setSelectedId sends no notification, so choiceBox.onChange
        // does not fire.
        description.choice->exchange (description.choiceSpec->defaultChoice());
        for (const auto& knob : description.knobs)
            knob.param->exchange (knob.spec->byDefault);
        syncFromEngine();
    };
    addAndMakeVisible (*resetButton);

    setUpChoiceBox (choiceBox, idOf (d, d.choiceName).toRawUTF8(), d.choices, comboLook, d.choiceTooltip);
    choiceBox.onChange = [this]
    {
        const auto id = choiceBox.getSelectedId();
        // Box ids are the choice index plus one. Any id under 2, including 0 when nothing is
        // chosen, gives index 0, so the third entry (id 3) stores 2.
        description.choice->exchange (id < 2 ? 0 : id - 1);
    };
    addAndMakeVisible (choiceBox);

    // Reads exactly three knob entries; both describe functions supply three.
    for (int i = 0; i < 3; ++i)
    {
        const auto& k = d.knobs[i];
        makeKnob (knobs[i], *this, &knobLook, idOf (d, k.name), k.label, knobCentres[i], 112, 84,
                  *k.spec, k.param, k.tooltip);
    }

    syncFromEngine();
    // The width is fixed at 241; the height is 170 for attack and 168 for reverb.
    setSize (241, d.height);
}

BlockPanel::~BlockPanel()
{
    choiceBox.setLookAndFeel (nullptr);

    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);
}

void BlockPanel::paint (juce::Graphics& g)
{
    drawPanelTitle (g, description.title, description.prefix);

    for (const auto& knob : knobs)
        drawKnobLabel (g, knob);
}

void BlockPanel::resized()
{
    muteButton->setBounds (description.muteX, 16, 38, 19);
    resetButton->setBounds (221, 22, 11, 11);
    // The box is 170 wide for attack and 140 for reverb. Its x, y and height stay the same.
    choiceBox.setBounds (10, 40, description.choiceWidth, 20);
    LayoutStore::getInstance().applyToChildren (*this);
}

void BlockPanel::syncFromEngine()
{
    muteButton->colour = description.muted->load() ? mutedColour : offColour;
    muteButton->repaint();
    // Sets the id to the stored index plus one, the inverse of the mapping in onChange.
    choiceBox.setSelectedId (description.choice->load() + 1, juce::dontSendNotification);

    for (auto& knob : knobs)
        knob.slider.setValue (knob.param->load(), juce::dontSendNotification);
}
