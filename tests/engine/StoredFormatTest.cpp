/*
 * Compares the files the engine writes with stored golden files, byte for byte. Each preset case
 * starts from a fresh WaveformEngine, optionally loads an input preset, saves to a scratch file in
 * a temporary home and compares the result with its golden file. A second test loads each golden
 * file and saves it again, so reading followed by writing must give back the same bytes. The
 * settings test goes through SettingsFile twice: once straight from a stored input, and once from
 * an engine state built from a preset.
 */
#include "engine/PresetFiles.h"
#include "engine/SettingsFile.h"
#include "engine/WaveformEngine.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <string>

// The files the program writes keep their bytes. Each file under data/stored without
// "-input" in its name was written by an earlier build, from the input named in the case.
namespace
{
const juce::File storedFolder { juce::String (ORVANTA_TEST_DATA_DIR) + "/stored" };

// Loads the whole file and returns its contents as a std::string, so EXPECT_EQ can compare two
// files and print them on failure. A file that cannot be read gives an empty string.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

// Each test gets its own temporary home. written is one scratch file in it that every case
// overwrites in turn.
struct StoredFormatTest : ::testing::Test
{
    enginetest::TempHome home;
    const juce::File written = home.folder.getChildFile ("written");
};

// golden is the file a save must reproduce, and input, when set, is loaded into the engine before
// saving.
const struct
{
    const char* input; // nullptr: the engine as built
    const char* golden;
} presetCases[] = {
    { nullptr, "default.ovpreset" },
    { "varied-input.ovpreset", "varied.ovpreset" },
    { "hostile-input.ovpreset", "hostile.ovpreset" },
};

TEST_F (StoredFormatTest, PresetsAreWrittenByteForByteAsBefore)
{
    for (const auto& c : presetCases)
    {
        SCOPED_TRACE (c.golden);
        // A fresh engine per case keeps one case's loaded values out of the next case's save.
        WaveformEngine engine;
        if (c.input != nullptr)
        {
            ASSERT_TRUE (loadPresetFile (engine, storedFolder.getChildFile (c.input)));
        }

        ASSERT_TRUE (savePresetFile (engine, written));
        EXPECT_EQ (bytesOf (written), bytesOf (storedFolder.getChildFile (c.golden)));
    }
}

TEST_F (StoredFormatTest, PresetsWrittenBeforeReadBackToTheSameBytes)
{
    for (const auto& c : presetCases)
    {
        SCOPED_TRACE (c.golden);
        const auto golden = storedFolder.getChildFile (c.golden);
        WaveformEngine engine;
        // Reading the golden file and saving it again must reproduce it exactly, so the reader
        // keeps every value the writer stores.
        ASSERT_TRUE (loadPresetFile (engine, golden));
        ASSERT_TRUE (savePresetFile (engine, written));
        EXPECT_EQ (bytesOf (written), bytesOf (golden));
    }
}

TEST_F (StoredFormatTest, SettingsAreReadAndWrittenByteForByteAsBefore)
{
    const auto read = SettingsFile::read (storedFolder.getChildFile ("settings-input.xml"));
    ASSERT_TRUE (read.write (written));
    EXPECT_EQ (bytesOf (written), bytesOf (storedFolder.getChildFile ("settings.xml")));

    WaveformEngine engine;
    ASSERT_TRUE (loadPresetFile (engine, storedFolder.getChildFile ("varied-input.ovpreset")));
    read.applyPedalOptions (engine);
    auto fromEngine = SettingsFile::fromEngine (engine);
    // outGain and midiInput are taken from the read file, so settings-engine.xml holds these two
    // as read and everything else as the engine reports it.
    fromEngine.outGain = read.outGain;
    fromEngine.midiInput = read.midiInput;
    ASSERT_TRUE (fromEngine.write (written));
    EXPECT_EQ (bytesOf (written), bytesOf (storedFolder.getChildFile ("settings-engine.xml")));
}
} // namespace
