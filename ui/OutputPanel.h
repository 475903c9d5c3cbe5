#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/GainSliderLook.h"
#include "ui/PanelButton.h"

#include <functional>
#include <memory>

class WaveformEngine;

/** The output gain, the global mute (speaker icon and "Mute all", always in the
    same state) and the two buttons that open the audio device and MIDI input menus. */
class OutputPanel : public juce::Component
{
public:
    OutputPanel (WaveformEngine* engine, float gain);
    ~OutputPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Mutes or unmutes the whole output and shows it on both mute buttons. */
    void setMuteAll (bool shouldMute);

    /** Called with the "Audio" button when it is clicked; empty until the owner sets it. */
    std::function<void (juce::Button&)> onAudioButton;
    /** Called with the "MIDI" button when it is clicked; empty until the owner sets it. */
    std::function<void (juce::Button&)> onMidiButton;
    WaveformEngine* engine;
    bool muted = false;
    std::unique_ptr<PanelButton> audioButton;
    std::unique_ptr<PanelButton> midiButton;
    std::unique_ptr<PanelButton> speakerButton;
    std::unique_ptr<PanelButton> muteAllButton;
    GainSliderLook gainLook;
    juce::Slider gainSlider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPanel)
};
