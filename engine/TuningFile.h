#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// "tuningData.txt": the twelve interval offsets in cents, one per line with two
// decimals, each line ending in CR LF.

/** ~/.config/Orvanta/tuningData.txt, beside the settings file. */
juce::File getTuningFile();

/** "OrvantaLayoutEditor_tuning.txt" in the temporary folder: the layout editor's copy. */
juce::File getEditorTuningFile();

/** Writes the twelve offsets whole; false (old file untouched) when the write fails.
    An existing file that is not readable (see below) is first moved to a free
    "tuningData.txt.unreadable" name beside it. */
bool writeTuningFile (const std::atomic<float> (&cents)[12], const juce::File& file);

/** Reads up to twelve lines into the offsets, each limited to the interval tracker's
    largest offset either way (600 cents); text that is not a number reads as 0,
    infinities clamp like any number, nan is skipped. Offsets past the last line, and
    all of them when the file is missing or unreadable, keep their values. */
void readTuningFile (const juce::File& file, std::atomic<float> (&cents)[12]);

/** True when the reader takes the whole file: a regular file within the reader's
    64 kB whose lines are numbers or blank, with nothing but blank lines after the
    twelfth. */
bool isReadableTuningFile (const juce::File& file);

/** Points the editor's copy at the instrument's file: writes the copy with the text
    the reader would read, or deletes the copy when the reader could read nothing. */
void prepareEditorTuningFile (const juce::File& source, const juce::File& copy);
