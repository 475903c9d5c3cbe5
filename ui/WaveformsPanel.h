#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ParamSpec.h"
#include "ui/ActivityGate.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/PowerButton.h"

#include <atomic>
#include <functional>
#include <memory>

class WaveformEngine;

/** The controls of one waveform: on/off, volume and envelope. */
struct WaveformRow
{
    std::unique_ptr<PowerButton> power;
    juce::String name;
    juce::Slider volKnob;
    juce::Slider attackKnob;
    juce::Slider decayKnob;
    juce::Slider sustainKnob;
    juce::Slider releaseKnob;
    juce::String id;         // "waveforms." + lower-case name
    juce::Colour colour { 0x00000000 };
};

/** The four waveforms of every voice (Saw, Sin, Rect, Tri), each with power,
    volume, envelope and a peak meter, plus the Saw detune and Rect pulse width.
    Controls write straight into the engine's waveform blocks; a 30 Hz timer
    updates the meters and follows volumes moved by the expression curves, and rests
    while the meters are empty and nothing moves. A meter falls by the time elapsed,
    so it holds still between the blocks of a long device period. */
class WaveformsPanel : public juce::Component,
                       public juce::Timer
{
public:
    explicit WaveformsPanel (WaveformEngine* engine);
    ~WaveformsPanel() override;

    /** Sets up a rotary knob tied to the parameter, ranged as its spec says. */
    void initKnob (juce::Slider& knob, juce::Colour fill, juce::Colour track, const ParamSpec& spec,
                   std::atomic<float>* param, bool isVolume);

    /** Sets every control from the engine without notifications. */
    void syncFromEngine();

    /** The meter rectangle of a row, as the layout places it. */
    juce::Rectangle<int> meterBounds (int row) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    /** One tick: the meters and the volume knobs; returns whether anything shown moved. */
    bool refresh();

    static constexpr int numRows = 4;
    static constexpr int rowCentres[numRows] { 89, 139, 191, 244 };
    static constexpr int meterCentres[numRows] { 120, 170, 222, 275 };

    /** The meters fall by 15 % in this time; the timer's interval. */
    static constexpr double meterFallMs = 33.0;
    /** How long a meter holds its level while no audio comes at all. */
    static constexpr double meterHoldMs = 250.0;

    float meterLevels[numRows] {};
    /** When each meter's fall was last applied (ms of clock). */
    double lastFallMs[numRows] {};
    /** When audio last came, and the engine's output ring position then. */
    double lastAudioMs = 0.0;
    int lastWritePos = 0;
    juce::Colour rowColours[numRows];
    juce::Colour volFillColours[numRows];
    juce::Colour volTrackColours[numRows];
    juce::Colour meterBackColours[numRows];
    juce::Colour knobFill;
    KnobLookAndFeel knobLook;
    WaveformEngine* engine;
    WaveformRow rows[numRows];
    juce::Slider detuneKnob;
    juce::Slider pulseWidthKnob;

    /** Milliseconds for the meters' fall. */
    std::function<double()> clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };

    /** Whether a mouse button is down on the knob; the timer leaves such a knob alone. */
    std::function<bool (const juce::Component&)> isHeld { [] (const juce::Component& c) { return c.isMouseButtonDown(); } };

    /** Stops the timer while the meters are empty and nothing moves. */
    ActivityGate gate { *this, 30, [this] { return refresh(); } };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformsPanel)
};
