#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/DotButton.h"
#include "ui/Knob.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/PanelButton.h"
#include "ui/PlainComboLook.h"

#include <memory>

class WaveformEngine;

/** The reverb: mute of its input, the space (room, theatre, cathedral), dry/wet
    mix, decay relative to the space and damping, written straight into the
    engine's reverb block. */
class ReverbPanel : public juce::Component
{
public:
    explicit ReverbPanel (WaveformEngine* engineToEdit);
    ~ReverbPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Sets the controls from the engine without notifications. */
    void syncFromEngine();

    const juce::Colour offColour { 0xff5d6579 };
    const juce::Colour mutedColour { 0xffb03a36 };
    WaveformEngine* engine;
    KnobLookAndFeel knobLook;
    PlainComboLook comboLook;
    std::unique_ptr<PanelButton> muteButton;
    std::unique_ptr<DotButton> resetButton;
    juce::ComboBox spaceBox;
    Knob knobs[3]; // mix, decay, damp

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbPanel)
};
