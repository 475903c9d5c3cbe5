#pragma once

#include "engine/PresetFiles.h"

/** The names of listPresetFiles, as the preset list shows them. */
inline juce::StringArray listedPresetNames()
{
    juce::StringArray names;

    for (const auto& file : listPresetFiles())
        names.add (getPresetName (file));

    return names;
}
