#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "ui/PowerButton.h"
#include "ui/WoodKeyboard.h"

#include <functional>
#include <utility>

class IntervalTracker;

/** Brings notes into the instrument: the keyboard state every note passes through,
    the on-screen keyboard, the MIDI input and audio output choices, the pedal
    options and the audio device status line. Covers the whole main component
    behind the other panels and draws only the keyboard frame and the string
    compass bar. */
class IoPanel : public juce::Component,
                public juce::MidiInputCallback,
                public juce::Timer
{
public:
    IoPanel (juce::AudioDeviceManager& deviceManager, juce::MidiMessageCollector* collector,
             IntervalTracker* tracker, const juce::String& midiInputId, bool live);
    ~IoPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void timerCallback() override;

    /** Opens the chosen input (or all) and closes the others, then silences every channel. */
    void applyMidiInputs();
    /** Re-reads the system's inputs; unless forced, does nothing when they are unchanged. */
    void refreshMidiInputs (bool force);
    /** True when the fresh list has the same identifiers in the same order. */
    bool sameInputDevices (const juce::Array<juce::MidiDeviceInfo>& fresh) const;
    void updateDeviceStatus();

    /** "Device buffer size: ..." for a device running at the given size and rate. */
    static juce::String bufferStatusText (int bufferSizeSamples, double sampleRate);

    /** (lowest, highest) note to mark above the keyboard, or (-1, -1). */
    std::function<std::pair<int, int>()> keyRange;
    juce::AudioDeviceManager& deviceManager;
    juce::MidiMessageCollector* collector;
    IntervalTracker* tracker;
    juce::String midiInputId;
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    /** Identifiers this panel is registered with as MIDI callback, including
        inputs that have since left the system's list. */
    juce::StringArray registeredInputs;
    /** Lists the system's MIDI inputs. */
    std::function<juce::Array<juce::MidiDeviceInfo>()> listMidiInputs { &juce::MidiInput::getAvailableDevices };
    std::pair<int, int> shownRange { -1, -1 };
    juce::MidiKeyboardState keyboardState;
    WoodKeyboard keyboard { keyboardState };
    bool live;
    bool wasTuneMode = false;
    int ticks = 0;
    juce::Label pedalLabel;
    juce::Label statusLabel;
    juce::ComboBox midiBox;
    juce::ComboBox audioBox;
    PowerButton sustainButton;
    PowerButton microtuningButton;
    PowerButton simulateButton;

private:
    std::pair<int, int> currentKeyRange() const;
    void chooseAudioDevice();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IoPanel)
};
