#include "engine/PresetFiles.h"

#include "engine/PresetXml.h"
#include "engine/WholeFile.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;
const char* const extension = ".ovpreset";

bool isControlCharacter (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f;
}
}

juce::File getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Orvanta")
        .getChildFile ("Presets");
}

juce::String getPresetFileName (const juce::String& name)
{
    juce::String visible;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isControlCharacter (*p))
            visible += *p;

    // Without its leading dots, so the file is never hidden from the list.
    return juce::File::createLegalFileName (visible.trim()).trimCharactersAtStart (".");
}

juce::File getPresetFile (const juce::String& name)
{
    const auto fileName = getPresetFileName (name);
    if (fileName.isEmpty())
        return {};

    const auto folder = getPresetFolder();
    // Built as a path, not through getChildFile, which would read a leading "~" as a home folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName + extension);

    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::String getPresetName (const juce::File& file)
{
    // Decoded first: a name that is not valid UTF-8 has fewer characters than bytes, and
    // the framework's cut of the extension counts the two differently.
    const juce::String name (file.getFileName().toUTF32());
    return name.endsWith (extension) ? name.dropLastCharacters ((int) std::strlen (extension)) : name;
}

juce::Array<juce::File> listPresetFiles()
{
    auto files = getPresetFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension);

    // A name starting with a dot is a hidden or temporary file, not a preset.
    files.removeIf ([] (const juce::File& f) { return f.getFileName().startsWithChar ('.'); });

    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return getPresetName (a).compareNatural (getPresetName (b)) < 0;
    });

    return files;
}

bool loadPresetFile (WaveformEngine& engine, const juce::File& file)
{
    const auto root = parseXmlFile (file, maxPresetFileBytes);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("OVPRESET"))
        return false;

    applyPresetXml (engine, *root);
    return true;
}

bool savePresetFile (const WaveformEngine& engine, const juce::File& file)
{
    return writeWholeFile (file, createPresetXml (engine)->toString());
}
