#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "engine/WaveformEngine.h"
#include "ui/BlockPanel.h"
#include "ui/ComputerKeys.h"
#include "ui/CurveFlap.h"
#include "ui/ExpressionPanel.h"
#include "ui/FiltersPanel.h"
#include "ui/IoPanel.h"
#include "ui/OutputPanel.h"
#include "ui/PartialsPanel.h"
#include "ui/PresetPanel.h"
#include "ui/SpectroscopePanel.h"
#include "ui/StringsPanel.h"
#include "ui/TuningPanel.h"
#include "ui/WaveformsPanel.h"

#include <memory>

/** The root of the instrument's window and the owner of everything that makes it
    run: the engine, the audio device, the source player and the panels. Turns the
    computer keys "awsedftgyhujk" into notes 60 to 72 (letting go of held ones when
    the keyboard focus leaves) and re-lays itself out when the layout file changes.
    The panels that follow the sound rest their timers while nothing they show
    moves; the display's refresh probes them. In editor mode it runs without device,
    MIDI input, settings or layout polling. */
class MainComponent : public juce::Component,
                      public juce::Timer,
                      private juce::FocusChangeListener
{
public:
    explicit MainComponent (bool editorMode);
    ~MainComponent() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void timerCallback() override;

    /** Own resized, then every child's resized and repaint, then own repaint. */
    void relayout();
    /** Brings every panel's controls in line with the engine, without notifications. */
    void syncControlsFromEngine();
    /** Writes "settings.xml" from the device, the panels and the engine; false when it failed. */
    bool saveSettings();
    /** Opens the flap (0 volume, 1 partials), or closes it when it is the open one. */
    void showCurves (int flapIndex);
    /** Whether the keyboard focus should come back here from the focused component:
        from nothing, from the window around this component, and from any child other
        than a text editor in use (an edit that ended, or a child that was hidden). */
    bool shouldTakeFocusFrom (const juce::Component* focused) const;
    /** Whether the release of a held computer key can still reach this component: its
        window is on screen and not minimised, it or a child has the keyboard focus, and
        no menu or dialog is modal in front of it. While not, held keys are let go. */
    bool computerKeysCanBeReleased() const;

    /** The instrument's tuning file; in editor mode a fresh temporary copy of it. */
    static juce::File chooseTuningFile (bool editorMode);

    /** The window without and with a curve flap open. */
    static constexpr int closedWidth = 1109;
    static constexpr int openWidth = 1349;
    static constexpr int windowHeight = 882;

    const bool editorMode;
    WaveformEngine engine;
    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer sourcePlayer;
    WaveformsPanel waveformsPanel { &engine };
    PartialsPanel partialsPanel { &engine };
    BlockPanel reverbPanel { describeReverbPanel (engine) };
    BlockPanel attackPanel { describeAttackPanel (engine) };
    StringsPanel stringsPanel { &engine };
    FiltersPanel filtersPanel { &engine };
    SpectroscopePanel spectroscopePanel { &engine };
    ExpressionPanel expressionPanel { &engine };
    PresetPanel presetPanel { &engine };
    std::unique_ptr<CurveFlap> volumeFlap;
    std::unique_ptr<CurveFlap> partialsFlap;
    int selectedFlap = -1;
    TuningPanel tuningPanel { &engine.intervalTracker, chooseTuningFile (editorMode) };
    std::unique_ptr<IoPanel> ioPanel;
    std::unique_ptr<OutputPanel> outputPanel;
    /** The computer keys' notes; they reach the engine through the keyboard state. */
    ComputerKeys computerKeys;

    /** Gives every resting panel its probe tick; run at the display's refresh, which
        wakes the program anyway, so that resting panels cost no wake-ups of their own. */
    void probeRestingPanels();

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;

    juce::VBlankAttachment restingPanelsProbe { this, [this] { probeRestingPanels(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
