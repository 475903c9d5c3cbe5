#pragma once

#include <juce_core/juce_core.h>

class WaveformEngine;

// Preset files: one ".ovpreset" file per preset in ~/.config/Orvanta/Presets,
// named after the preset.

/** ~/.config/Orvanta/Presets */
juce::File getPresetFolder();

/** The name as its file is named: control characters removed, trimmed, made a legal
    file name, leading dots removed. Empty when nothing usable is left. */
juce::String getPresetFileName (const juce::String& name);

/** The preset's file in the preset folder; juce::File() for a name that has no
    usable file name, so no name ever reaches a file outside the folder. */
juce::File getPresetFile (const juce::String& name);

/** The preset's name as the list shows it: the file's name, decoded, without the
    extension. */
juce::String getPresetName (const juce::File& file);

/** The ".ovpreset" files directly in the folder, except those whose name begins with
    a dot (hidden or temporary files), in natural order of their names without
    extension, ignoring case. */
juce::Array<juce::File> listPresetFiles();

/** Applies the preset file to the engine; false (engine untouched) when it is
    missing, unreadable, too large or not an "OVPRESET" document. */
bool loadPresetFile (WaveformEngine& engine, const juce::File& file);

/** Writes the engine's sound to the file whole; false (old file untouched) when
    the write fails. */
bool savePresetFile (const WaveformEngine& engine, const juce::File& file);
