/*
 * Reads, builds, writes and applies the settings file that carries the instrument's state from one
 * run to the next. read() parses the file and copies out only what it finds, so any missing part
 * keeps its default; fromEngine() gathers the engine's part, and createXml() and write() turn a
 * SettingsFile back into a file. The two apply methods push a read SettingsFile into the engine:
 * the curves, then the instrument path, which is kept before any load is tried.
 */
#include "engine/SettingsFile.h"

#include "engine/WaveformEngine.h"
#include "engine/WholeFile.h"

#include <cmath>

namespace
{
// The size bound that both read() and write() hand to parseXmlFile: 1024 * 1024 = 1,048,576 bytes.
constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;

std::unique_ptr<juce::XmlElement> copyOf (const juce::XmlElement* e)
{
    // A deep copy, because the parsed root it comes from is freed when read() returns.
    return e != nullptr ? std::make_unique<juce::XmlElement> (*e) : nullptr;
}
}

juce::File SettingsFile::getDefaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Orvanta")
        .getChildFile ("settings.xml");
}

SettingsFile SettingsFile::read (const juce::File& file)
{
    SettingsFile settings;
    const auto root = parseXmlFile (file, maxSettingsFileBytes);

    // With nothing parsed, every field keeps its default, for example pedalSustain true and no
    // instrument path.
    if (root == nullptr)
        return settings;

    settings.deviceSetup = copyOf (findChildIgnoringCase (*root, "DEVICESETUP"));
    settings.expression = copyOf (findChildIgnoringCase (*root, "EXPRESSION"));

    // Left unset when the attribute is absent, so createXml writes no midiInput rather than an
    // empty one.
    if (root->hasAttribute ("midiInput"))
        settings.midiInput = root->getStringAttribute ("midiInput");

    if (root->hasAttribute (outputGainSpec.name))
    {
        // Limited to the gain slider's range: the engine takes the value as it is.
        const auto gain = root->getDoubleAttribute (outputGainSpec.name);
        if (! std::isnan (gain))
            settings.outGain = outputGainSpec.limit ((float) gain);
    }

    // An absent attribute gives an empty path, which applyCurvesAndInstrument takes as no
    // instrument chosen.
    settings.stringInstrument = root->getStringAttribute ("stringInstrument");
    settings.pedalSustain = root->getBoolAttribute ("pedalSustain", true);
    settings.pedalMicrotuning = root->getBoolAttribute ("pedalMicrotuning", false);
    return settings;
}

// deviceSetup, midiInput and outGain stay unset here, so createXml writes them only if the caller
// fills them in.
SettingsFile SettingsFile::fromEngine (WaveformEngine& engine)
{
    SettingsFile settings;
    settings.expression = engine.expression.createXml();

    {
        // Taken under the bank's lock, because loadInstrument and keepInstrumentPath write the
        // path under that same lock.
        const juce::ScopedLock sl (engine.stringBank.lock);
        settings.stringInstrument = engine.stringBank.instrumentPath;
    }

    settings.pedalSustain = engine.intervalTracker.pedalSustain.load();
    settings.pedalMicrotuning = engine.intervalTracker.pedalMicrotuning.load();
    return settings;
}

std::unique_ptr<juce::XmlElement> SettingsFile::createXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("OrvantaSettings");

    if (deviceSetup != nullptr)
        root->addChildElement (new juce::XmlElement (*deviceSetup));

    if (midiInput.has_value())
        root->setAttribute ("midiInput", *midiInput);

    if (expression != nullptr)
        root->addChildElement (new juce::XmlElement (*expression));

    if (outGain.has_value())
        root->setAttribute (outputGainSpec.name, (double) *outGain);

    root->setAttribute ("stringInstrument", stringInstrument);
    root->setAttribute ("pedalSustain", pedalSustain ? 1 : 0);
    root->setAttribute ("pedalMicrotuning", pedalMicrotuning ? 1 : 0);
    return root;
}

juce::File SettingsFile::getUnreadableCopy (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".unreadable");
}

bool SettingsFile::write (const juce::File& file) const
{
    const auto text = createXml()->toString();

    // A file that is there but cannot be read is kept, not overwritten: it may hold a
    // hand edit gone wrong.
    if (file.exists() && ! file.isDirectory() && parseXmlFile (file, maxSettingsFileBytes) == nullptr)
    {
        juce::File kept;
        // Where the old file was moved is not needed here and is dropped.
        return writeWholeFileKeepingUnreadable (file, text, kept);
    }

    return writeWholeFile (file, text);
}

void SettingsFile::applyCurvesAndInstrument (WaveformEngine& engine) const
{
    if (expression != nullptr)
        engine.expression.readXml (*expression);

    // No path means no choice: the engine's current instrument stays, and the kept path is left
    // alone.
    if (stringInstrument.isEmpty())
        return;

    // The choice outlives a start at which its file is broken or not there yet.
    engine.stringBank.keepInstrumentPath (stringInstrument);

    // A relative path is kept as the choice but is never loaded.
    if (juce::File::isAbsolutePath (stringInstrument))
    {
        const juce::File instrumentFile (stringInstrument);

        if (instrumentFile.existsAsFile())
        {
            juce::String error;
            // A failed load leaves the bank's old instrument and build in place.
            engine.stringBank.loadInstrument (instrumentFile, error);
        }
    }
}

void SettingsFile::applyPedalOptions (WaveformEngine& engine) const
{
    engine.intervalTracker.pedalSustain.exchange (pedalSustain);
    engine.intervalTracker.pedalMicrotuning.exchange (pedalMicrotuning);
}
