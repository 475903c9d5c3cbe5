/*
 * Tests the settings file that holds device setup, expression curves, MIDI input, output gain,
 * string instrument path and pedal options. `write` and `read` must round trip every value, while
 * any unusable file reads as defaults. An unreadable file is kept as a copy before it is
 * overwritten, a FIFO in the file's place is never written, and a failed write keeps the old file.
 * `fromEngine`, `applyCurvesAndInstrument` and `applyPedalOptions` carry the engine's part across
 * a restart, keeping the chosen instrument path even when it cannot load.
 */
#include "engine/SettingsFile.h"

#include "engine/WaveformEngine.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
struct SettingsFileTest : ::testing::Test
{
    // Sets every field away from its default (sustain off, microtuning on, both optionals filled),
    // so a value lost on the way shows up.
    static SettingsFile sample()
    {
        SettingsFile s;
        s.deviceSetup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        s.deviceSetup->setAttribute ("deviceType", "ALSA");
        s.expression = std::make_unique<juce::XmlElement> ("EXPRESSION");
        s.expression->setAttribute ("coupled", 1);
        s.midiInput = "hw:1,0";
        s.outGain = 0.625f;
        s.stringInstrument = "/some/where/harpsichord.json";
        s.pedalSustain = false;
        s.pedalMicrotuning = true;
        return s;
    }

    // The defaults: both XML parts null, both optionals empty, no instrument path, sustain on and
    // microtuning off.
    static void expectDefaults (const SettingsFile& s)
    {
        EXPECT_EQ (s.deviceSetup, nullptr);
        EXPECT_EQ (s.expression, nullptr);
        EXPECT_FALSE (s.midiInput.has_value());
        EXPECT_FALSE (s.outGain.has_value());
        EXPECT_TRUE (s.stringInstrument.isEmpty());
        EXPECT_TRUE (s.pedalSustain);
        EXPECT_FALSE (s.pedalMicrotuning);
    }

    // Runs after `home` and `file` are built, and creates the settings folder that the
    // `replaceWithText` calls need.
    SettingsFileTest() { file.getParentDirectory().createDirectory(); }

    enginetest::TempHome home;
    // Declared after `home`, so members are initialised in that order and the default path is
    // resolved under the temporary home.
    const juce::File file = SettingsFile::getDefaultFile();
};
} // namespace

TEST_F (SettingsFileTest, WrittenFileReadsBackEveryValue)
{
    // The default location lies under the temporary home's ".config" folder.
    EXPECT_EQ (file, home.folder.getChildFile (".config/Orvanta/settings.xml"));
    ASSERT_TRUE (sample().write (file));

    const auto s = SettingsFile::read (file);
    ASSERT_NE (s.deviceSetup, nullptr);
    EXPECT_EQ (s.deviceSetup->getStringAttribute ("deviceType"), "ALSA");
    ASSERT_NE (s.expression, nullptr);
    EXPECT_TRUE (s.expression->getBoolAttribute ("coupled"));
    EXPECT_EQ (s.midiInput, juce::String ("hw:1,0"));
    EXPECT_EQ (s.outGain, 0.625f);
    EXPECT_EQ (s.stringInstrument, "/some/where/harpsichord.json");
    EXPECT_FALSE (s.pedalSustain);
    EXPECT_TRUE (s.pedalMicrotuning);
}

TEST_F (SettingsFileTest, WritesAttributesAndChildrenInFileOrder)
{
    const auto text = sample().createXml()->toString();
    const char* order[] = { "<OrvantaSettings midiInput=", "outGain=", "stringInstrument=", "pedalSustain=\"0\"",
                            "pedalMicrotuning=\"1\"", "<DEVICESETUP", "<EXPRESSION" };

    // Each piece must appear after the one before. A missing piece gives -1 and fails as well.
    int last = -1;
    for (auto piece : order)
    {
        const auto at = text.indexOf (piece);
        EXPECT_GT (at, last) << piece;
        last = at;
    }

    // Without device state, panels and curves only the engine's part is written.
    const auto bare = SettingsFile().createXml();
    EXPECT_EQ (bare->getNumChildElements(), 0);
    EXPECT_FALSE (bare->hasAttribute ("midiInput"));
    EXPECT_FALSE (bare->hasAttribute ("outGain"));
    EXPECT_TRUE (bare->hasAttribute ("stringInstrument"));
}

TEST_F (SettingsFileTest, UnusableFilesGiveTheDefaults)
{
    const auto good = sample().createXml()->toString();
    // Over 110000 padding lines make the file more than a megabyte while keeping it well formed.
    // It must still read as defaults.
    const auto huge = good.upToLastOccurrenceOf ("</OrvantaSettings>", false, false)
                      + juce::String::repeatedString ("<PADDING/>\n", 110000) + "</OrvantaSettings>";

    const juce::String contents[] = { "", "not xml at all", good.substring (0, good.length() / 2),
                                      good.substring (0, good.indexOf ("pedalSustain")), huge,
                                      juce::String::fromUTF8 ("\xef\xbb\xbf<\xc3\xa4"), juce::String::fromUTF8 ("\xef\xbb\xbf"),
                                      // nested too deep for the parser's stack; a parser hang; an endless entity
                                      juce::String::repeatedString ("<A>", 30000) + juce::String::repeatedString ("</A>", 30000),
                                      "<OrvantaSettings pedalSustain=\"0\"><?x?>b</OrvantaSettings>",
                                      "<!DOCTYPE a [<!ENTITY e \"&e;\">]><OrvantaSettings pedalSustain=\"0\">&e;</OrvantaSettings>" };

    // With no file at all, read gives defaults rather than failing.
    expectDefaults (SettingsFile::read (file)); // no file

    for (const auto& text : contents)
    {
        SCOPED_TRACE (text.substring (0, 40));
        ASSERT_TRUE (file.replaceWithText (text));
        expectDefaults (SettingsFile::read (file));
    }

    file.deleteFile();
    file.createDirectory();
    // A directory at the file's path also reads as defaults.
    expectDefaults (SettingsFile::read (file)); // a folder in its place
}

TEST_F (SettingsFileTest, OtherRootAndLowerCaseChildrenAreReadAndBadGainSkipped)
{
    // Any root name is accepted, and child tags match ignoring case.
    ASSERT_TRUE (file.replaceWithText ("<Whatever outGain=\"0.5\" pedalSustain=\"0\"><devicesetup/><expression/></Whatever>"));
    const auto s = SettingsFile::read (file);
    EXPECT_EQ (s.outGain, 0.5f);
    EXPECT_FALSE (s.pedalSustain);
    EXPECT_NE (s.deviceSetup, nullptr);
    EXPECT_NE (s.expression, nullptr);

    ASSERT_TRUE (file.replaceWithText ("<OrvantaSettings outGain=\"nan\"/>"));
    // A NaN gain leaves `outGain` unset instead of storing it.
    EXPECT_FALSE (SettingsFile::read (file).outGain.has_value());

    // The gain slider's range: the engine would take any other number as it is.
    for (auto [gain, expected] : { std::pair ("inf", 1.0f), std::pair ("-inf", 0.0f), std::pair ("1e999", 1.0f),
                                   std::pair ("1e30", 1.0f), std::pair ("-2", 0.0f) })
    {
        // Out-of-range gains clamp to 0 to 1: "inf", "1e999" and "1e30" give 1, while "-inf" and
        // "-2" give 0.
        ASSERT_TRUE (file.replaceWithText (juce::String ("<OrvantaSettings outGain=\"") + gain + "\"/>"));
        EXPECT_EQ (SettingsFile::read (file).outGain, expected) << gain;
    }
}

TEST_F (SettingsFileTest, TextAfterTheRootIsIgnored)
{
    const auto good = sample().createXml()->toString();
    for (auto after : { "\r\nnote: changed the gain by hand", "<!-- end -->", "<SECOND/>", "\r\n\r\n" })
    {
        ASSERT_TRUE (file.replaceWithText (good + after));
        // Writing back what was read gives the original text, so material after the root is
        // neither read nor a reason for defaults.
        EXPECT_EQ (SettingsFile::read (file).createXml()->toString(), good) << after;
    }
}

TEST_F (SettingsFileTest, UnreadableFileIsKeptBesideItselfBeforeItIsReplaced)
{
    const auto copy = SettingsFile::getUnreadableCopy (file);
    // The copy's name is the settings file's name plus ".unreadable", in the same folder.
    EXPECT_EQ (copy.getFileName(), "settings.xml.unreadable");

    const juce::String unreadable = "<OrvantaSettings outGain=\"0.5\" <- a hand edit gone wrong";
    ASSERT_TRUE (file.replaceWithText (unreadable));
    // Writing over a file that does not parse first saves its text to the copy, then writes the
    // new settings.
    ASSERT_TRUE (sample().write (file));
    EXPECT_EQ (copy.loadFileAsString(), unreadable);
    EXPECT_EQ (SettingsFile::read (file).outGain, 0.625f);

    // A readable file is replaced as it is, and the copy is left alone.
    SettingsFile changed;
    changed.outGain = 0.25f;
    ASSERT_TRUE (changed.write (file));
    EXPECT_EQ (SettingsFile::read (file).outGain, 0.25f);
    // Replacing a readable file leaves the earlier copy as it was.
    EXPECT_EQ (copy.loadFileAsString(), unreadable);

    // A FIFO in the file's place is left as it is, never opened, and nothing is written.
    file.deleteFile();
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    // With a FIFO at the path, the write reports failure.
    EXPECT_FALSE (changed.write (file));
    EXPECT_EQ (copy.loadFileAsString(), unreadable);
    struct stat status {};
    ASSERT_EQ (lstat (file.getFullPathName().toRawUTF8(), &status), 0);
    // `lstat` confirms the path is still the same FIFO, not replaced by a regular file.
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    // Two entries, the FIFO and the copy, so no temporary file was left.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (SettingsFileTest, FailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE (sample().write (file));
    const auto old = file.loadFileAsString();

    SettingsFile changed;
    changed.stringInstrument = "/a/much/longer/path/than/before/so/that/the/file/grows/past/the/limit.json";
    {
        // Inside this scope the longer file cannot be written, and `write` must report failure.
        enginetest::FileSizeLimit full (64);
        EXPECT_FALSE (changed.write (file));
    }

    EXPECT_EQ (file.loadFileAsString(), old);
    // Only the settings file remains, so no temporary file was left by the failed write.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (SettingsFileTest, EnginePartRoundTripsThroughTheEngine)
{
    WaveformEngine engine;
    // An instrument description from the test data folder, loaded so a real path is saved.
    const juce::File instrument (juce::String (ORVANTA_TEST_DATA_DIR) + "/instruments/full.json");
    juce::String error;
    ASSERT_TRUE (engine.stringBank.loadInstrument (instrument, error)) << error;
    engine.intervalTracker.pedalSustain = false;
    engine.intervalTracker.pedalMicrotuning = true;
    engine.expression.coupled = true;

    const auto saved = SettingsFile::fromEngine (engine);
    // The saved path is the instrument's full path.
    EXPECT_EQ (saved.stringInstrument, instrument.getFullPathName());
    ASSERT_TRUE (saved.write (file));

    WaveformEngine restored;
    const auto read = SettingsFile::read (file);
    // Curves and instrument, then the pedal options, are applied to a fresh engine in two separate
    // steps.
    read.applyCurvesAndInstrument (restored);
    read.applyPedalOptions (restored);

    EXPECT_TRUE (restored.expression.coupled.load());
    EXPECT_FALSE (restored.intervalTracker.pedalSustain.load());
    EXPECT_TRUE (restored.intervalTracker.pedalMicrotuning.load());
    // `stringBank.lock` is held while its fields are read.
    const juce::ScopedLock sl (restored.stringBank.lock);
    EXPECT_EQ (restored.stringBank.instrumentPath, instrument.getFullPathName());
}

TEST_F (SettingsFileTest, MissingRelativeOrIrregularInstrumentPathKeepsTheBuiltInInstrumentAndThePath)
{
    // Nothing writes the FIFO: opening it for reading the usual way would block for ever.
    const auto fifo = home.folder.getChildFile ("instrument.json").getFullPathName();
    ASSERT_EQ (mkfifo (fifo.toRawUTF8(), 0600), 0);

    // A missing file, a relative path, a "~" form, the FIFO and a directory: none can be loaded as
    // an instrument.
    for (auto path : { juce::String ("/no/such/instrument.json"), juce::String ("relative/instrument.json"),
                       juce::String ("~nosuchuser"), fifo, home.folder.getFullPathName() })
    {
        WaveformEngine engine;
        SettingsFile s;
        s.stringInstrument = path;
        // Applying any of these must leave the built-in instrument in place.
        s.applyCurvesAndInstrument (engine);

        // Saved again at quit: the choice is not lost because this start could not load it.
        EXPECT_EQ (SettingsFile::fromEngine (engine).stringInstrument, path);
        const juce::ScopedLock sl (engine.stringBank.lock);
        // The engine falls back to its built-in instrument, named "Built-in default".
        EXPECT_EQ (engine.stringBank.instrument.name, "Built-in default") << path;
    }
}
