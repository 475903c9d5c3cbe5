#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ParamSpec.h"
#include "ui/ActivityGate.h"
#include "ui/DotButton.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/PanelButton.h"
#include "ui/PartialBars.h"
#include "ui/PowerButton.h"
#include "ui/SmallComboLook.h"

#include <atomic>
#include <memory>

class WaveformEngine;

/** Edits the ten additive partials: mute, common waveform, routing through the
    filters, the common envelope (five knobs, common mode) or each partial's own
    envelope (in the bars, individual mode), and every partial's volume. A 20 Hz
    timer keeps the knobs in line with the engine and repaints the bars, whose
    volumes the expression curves also move; it rests while none of them moves. */
class PartialsPanel : public juce::Component,
                      public juce::Timer
{
public:
    explicit PartialsPanel (WaveformEngine* engineToEdit);
    ~PartialsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    /** One tick: the knobs and the bars; returns whether anything shown moved. */
    bool refresh();

    /** Stores the mode and shows the controls that belong to it. */
    void setIndividual (bool individual);
    void initKnob (int index, const ParamSpec& spec, std::atomic<float>* parameter);
    /** Sets every control from the engine without notifications. */
    void syncFromEngine();

    juce::Rectangle<int> filterToggleBounds;
    WaveformEngine* engine;
    KnobLookAndFeel knobLook;
    SmallComboLook comboLook;
    std::unique_ptr<PanelButton> muteButton;
    std::unique_ptr<PowerButton> filterToggle;
    juce::ComboBox modeBox;
    juce::ComboBox waveBox;
    juce::ComboBox copyBox;
    std::unique_ptr<DotButton> commonResetButton;
    std::unique_ptr<DotButton> individualResetButton;
    std::unique_ptr<DotButton> barsResetButton;
    juce::Slider knobs[5];
    std::atomic<float>* knobTargets[5] {};
    PartialBars bars;
    /** Stops the timer while the knobs and the bars stand still. */
    ActivityGate gate { *this, 20, [this] { return refresh(); } };

private:
    void updateMuteColour();
    void selectWave();
    void copyEnvelopeFromWaveform();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartialsPanel)
};
