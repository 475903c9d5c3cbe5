#pragma once

// The fuzz targets of the JUCE-based readers read real files, as the programs do: each
// input is written to one scratch file that the reader then opens. HOME and TMPDIR point
// at a scratch folder, so no reader ever sees the user's own files.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace fuzzfile
{
/** Points HOME and TMPDIR at a fresh folder; call once, before any reader runs. */
inline juce::File makeScratchHome()
{
    char pattern[] = "/tmp/orvanta-fuzz-XXXXXX";
    const juce::File folder (juce::String (mkdtemp (pattern)));
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    folder.getChildFile ("tmp").createDirectory();
    setenv ("TMPDIR", folder.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    return folder;
}

/** Replaces the file's contents with the bytes; traps when it cannot. */
inline void writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        __builtin_trap();
}
} // namespace fuzzfile
