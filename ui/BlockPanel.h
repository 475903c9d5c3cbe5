#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ParamSpec.h"
#include "ui/DotButton.h"
#include "ui/Knob.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/PanelButton.h"
#include "ui/PlainComboLook.h"

#include <atomic>
#include <memory>

class WaveformEngine;

/** What a BlockPanel edits and how it names and places it. Layout ids are the prefix,
    a dot and the control's name. */
struct BlockPanelDescription
{
    struct KnobDescription
    {
        const char* name;
        const char* label;
        const ParamSpec* spec;
        std::atomic<float>* param;
        const char* tooltip;
    };

    const char* title;
    const char* prefix;
    int height;

    std::atomic<bool>* muted;
    const char* muteTooltip;
    int muteX;
    const char* resetTooltip;

    const char* choiceName;
    juce::StringArray choices;
    const ParamSpec* choiceSpec;
    std::atomic<int>* choice;
    const char* choiceTooltip;
    int choiceWidth;

    KnobDescription knobs[3];
};

/** The attack layer every voice adds at note start: mute, sound (pluck, struck, click),
    level, decay and tone, in the engine's attack block. */
BlockPanelDescription describeAttackPanel (WaveformEngine& engine);

/** The reverb: mute of its input, the space (room, theatre, cathedral), dry/wet mix,
    decay relative to the space and damping, in the engine's reverb block. */
BlockPanelDescription describeReverbPanel (WaveformEngine& engine);

/** A panel of one parameter block: mute, reset, a choice box and three knobs,
    written straight into the engine's block. Reset sets the choice and the knobs to
    their defaults and leaves the mute. */
class BlockPanel : public juce::Component
{
public:
    explicit BlockPanel (BlockPanelDescription whatToEdit);
    ~BlockPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Sets the controls from the engine without notifications. */
    void syncFromEngine();

    const BlockPanelDescription description;
    const juce::Colour offColour { 0xff5d6579 };
    const juce::Colour mutedColour { 0xffb03a36 };
    KnobLookAndFeel knobLook;
    PlainComboLook comboLook;
    std::unique_ptr<PanelButton> muteButton;
    std::unique_ptr<DotButton> resetButton;
    juce::ComboBox choiceBox;
    Knob knobs[3];

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockPanel)
};
