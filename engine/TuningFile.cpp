#include "engine/TuningFile.h"

#include "engine/WholeFile.h"

#include <cmath>
#include <filesystem>

namespace
{
constexpr juce::int64 maxTuningFileBytes = 64 * 1024;
constexpr float maxCents = 600.0f;
}

juce::File getTuningFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Orvanta")
        .getChildFile ("tuningData.txt");
}

juce::File getEditorTuningFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("OrvantaLayoutEditor_tuning.txt");
}

bool writeTuningFile (const std::atomic<float> (&cents)[12], const juce::File& file)
{
    juce::String text;

    for (const auto& offset : cents)
        text << juce::String (offset.load(), 2) << "\r\n";

    return writeWholeFile (file, text);
}

void readTuningFile (const juce::File& file, std::atomic<float> (&cents)[12])
{
    juce::String text;
    if (! readWholeFile (file, maxTuningFileBytes, text))
        return;

    juce::StringArray lines;
    lines.addLines (text);

    for (int k = 0; k < juce::jmin (lines.size(), 12); ++k)
    {
        // Read as a double, so that "inf" and finite text beyond the float range clamp too.
        const auto value = lines[k].trim().getDoubleValue();
        if (! std::isnan (value))
            cents[k].exchange ((float) juce::jlimit (-(double) maxCents, (double) maxCents, value));
    }
}

void prepareEditorTuningFile (const juce::File& source, const juce::File& copy)
{
    // Regular files only: copying a FIFO would wait for a writer for ever.
    std::error_code error;
    if (std::filesystem::is_regular_file (source.getFullPathName().toStdString(), error))
        source.copyFileTo (copy);
    else
        copy.deleteFile();
}
