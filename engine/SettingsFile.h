#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

class WaveformEngine;

/** "settings.xml": the instrument's state from one run to the next (device setup,
    MIDI input, output gain, string instrument, pedal options, expression curves).
    read() never fails: whatever is missing or unusable keeps its default. */
class SettingsFile
{
public:
    /** ~/.config/Orvanta/settings.xml */
    static juce::File getDefaultFile();

    static SettingsFile read (const juce::File& file);

    /** The engine's part: expression curves, instrument path, pedal options. */
    static SettingsFile fromEngine (WaveformEngine& engine);

    /** Root "OrvantaSettings": attributes midiInput and outGain (when set),
        stringInstrument, pedalSustain, pedalMicrotuning; children DEVICESETUP
        (when set) and EXPRESSION (when set). */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** "settings.xml.unreadable" beside the given file: where an unreadable file is
        kept when that name is free. */
    static juce::File getUnreadableCopy (const juce::File& file);

    /** Writes the file whole; false (old file untouched) when the write fails. An
        existing file that cannot be read is first moved to its unreadable copy, or to
        a numbered one beside it when that is taken. */
    bool write (const juce::File& file) const;

    /** Stores the curves and loads the instrument when its file exists (errors are
        dropped). The path stays the chosen instrument's even when it does not load. */
    void applyCurvesAndInstrument (WaveformEngine& engine) const;
    void applyPedalOptions (WaveformEngine& engine) const;

    std::unique_ptr<juce::XmlElement> deviceSetup;
    std::unique_ptr<juce::XmlElement> expression;
    std::optional<juce::String> midiInput;
    std::optional<float> outGain;
    juce::String stringInstrument;
    bool pedalSustain = true;
    bool pedalMicrotuning = false;
};
