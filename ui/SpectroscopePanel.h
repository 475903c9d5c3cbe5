#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ActivityGate.h"
#include "ui/Knob.h"
#include "ui/KnobLookAndFeel.h"

#include <atomic>
#include <vector>

class WaveformEngine;

/** Shows what the instrument plays. Outside tune mode: the spectrum of the last
    4096 samples of the engine's output ring over a logarithmic axis from 10 Hz
    to 48 kHz. In tune mode: a synthetic scope of the interval being tuned, the
    lower tone plus the pure upper tone drifting at the tuned interval's beat
    rate. Reads the engine, never writes it. Its 30 Hz timer rests while the graph
    stands still. */
class SpectroscopePanel : public juce::Component,
                          public juce::Timer
{
public:
    static constexpr int fftSize = 4096;

    explicit SpectroscopePanel (WaveformEngine* engine);
    ~SpectroscopePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    /** One tick: mode, then the graph; returns whether anything shown moved. */
    bool refresh();

    /** Takes the graph rectangle from the layout and resizes the column and trace
        buffers when its width changed. */
    void updateGraphArea();
    /** Windowed copy of the 4096 ring samples just before the write position into
        fftReal, zeros into fftImag; returns the sum of the windowed samples' magnitudes. */
    float readScopeRing();
    /** Each returns whether the graph's data changed, so whether it needs drawing. */
    bool computeSpectrum();
    bool computeScope();

    /** Windowed input this small in sum shows nothing: every bin is at most -80 dB. */
    static constexpr float silentSum = 1024.0f * 0.0001f;
    /** A smoothed column below this is at rest at the bottom (under a tenth of a pixel). */
    static constexpr float restLevel = 0.001f;

    void drawScale (juce::Graphics& g);
    void drawScope (juce::Graphics& g, int w, int h) const;
    void drawSpectrum (juce::Graphics& g, int w, int h) const;

    juce::Rectangle<int> graphArea { 22, 24, 432, 72 };
    WaveformEngine* engine;
    KnobLookAndFeel knobLook;
    Knob levelKnob;
    Knob cyclesKnob;
    Knob speedKnob;
    static constexpr ParamSpec levelSpec { "level", 0.0, 20.0, 10.0f };
    static constexpr ParamSpec cyclesSpec { "cycles", 1.0, 16.0, 6.0f };
    static constexpr ParamSpec speedSpec { "speed", 0.0, 2.0, 1.0f, 0.0, 2 };
    std::atomic<float> level { levelSpec.byDefault };
    std::atomic<float> cycles { cyclesSpec.byDefault };
    std::atomic<float> speed { speedSpec.byDefault };
    bool scopeMode = false;
    double beatPhase = 0.0;
    double lastTickMs = 0.0;
    std::vector<float> window;
    std::vector<float> fftReal;
    std::vector<float> fftImag;
    std::vector<float> columns;
    std::vector<float> scopeTrace;
    /** Stops the timer while the graph stands still. */
    ActivityGate gate { *this, 30, [this] { return refresh(); } };

private:
    void showKnobsForMode();
    float binLevel (int bin, float gain) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectroscopePanel)
};
