#include "engine/TuningFile.h"

#include "engine/IntervalTracker.h"
#include "engine/WholeFile.h"

#include <cmath>

namespace
{
constexpr juce::int64 maxTuningFileBytes = 64 * 1024;
constexpr double maxCents = IntervalTracker::maxIntervalCents;
}

namespace
{
// A decimal number as the writer writes it or a hand would (sign, digits with at
// most one point, exponent), or an infinity or not-a-number, which the reader also takes.
bool isNumberText (const juce::String& line)
{
    const auto word = line.trim().toLowerCase();
    if (word.isEmpty())
        return false;

    auto p = word.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    const juce::String rest (p);
    if (rest == "inf" || rest == "infinity" || rest == "nan")
        return true;

    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            ++digits;
    if (digits == 0)
        return false;

    if (*p == 'e')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! p.isDigit())
            return false;
        while (p.isDigit())
            ++p;
    }

    return p.isEmpty();
}
} // namespace

bool isReadableTuningFile (const juce::File& file)
{
    juce::String text;
    if (! readWholeFile (file, maxTuningFileBytes, text))
        return false;

    juce::StringArray lines;
    lines.addLines (text);

    for (int k = 0; k < lines.size(); ++k)
    {
        const bool blank = lines[k].trim().isEmpty();
        if (! blank && (k >= 12 || ! isNumberText (lines[k])))
            return false;
    }

    return true;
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

    // A file there that the reader cannot take in full may hold a hand edit gone wrong:
    // it is kept, not overwritten.
    if (file.exists() && ! file.isDirectory() && ! isReadableTuningFile (file))
    {
        juce::File kept;
        return writeWholeFileKeepingUnreadable (file, text, kept);
    }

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
            cents[k].exchange ((float) juce::jlimit (-maxCents, maxCents, value));
    }
}

void prepareEditorTuningFile (const juce::File& source, const juce::File& copy)
{
    // No more than the reader would read: a file it cannot read gives no copy, so the
    // editor starts from the defaults as the instrument would.
    juce::String text;
    if (readWholeFile (source, maxTuningFileBytes, text))
        writeWholeFile (copy, text);
    else
        copy.deleteFile();
}
