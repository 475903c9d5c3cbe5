#include "engine/SettingsFile.h"

#include "engine/WaveformEngine.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace
{
struct SettingsFileTest : ::testing::Test
{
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

    SettingsFileTest() { file.getParentDirectory().createDirectory(); }

    enginetest::TempHome home;
    const juce::File file = SettingsFile::getDefaultFile();
};
} // namespace

TEST_F (SettingsFileTest, WrittenFileReadsBackEveryValue)
{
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
    const auto huge = good.upToLastOccurrenceOf ("</OrvantaSettings>", false, false)
                      + juce::String::repeatedString ("<PADDING/>\n", 110000) + "</OrvantaSettings>";

    const juce::String contents[] = { "", "not xml at all", good.substring (0, good.length() / 2),
                                      good.substring (0, good.indexOf ("pedalSustain")), huge,
                                      juce::String::fromUTF8 ("\xef\xbb\xbf<\xc3\xa4") };

    expectDefaults (SettingsFile::read (file)); // no file

    for (const auto& text : contents)
    {
        SCOPED_TRACE (text.substring (0, 40));
        ASSERT_TRUE (file.replaceWithText (text));
        expectDefaults (SettingsFile::read (file));
    }

    file.deleteFile();
    file.createDirectory();
    expectDefaults (SettingsFile::read (file)); // a folder in its place
}

TEST_F (SettingsFileTest, OtherRootAndLowerCaseChildrenAreReadAndBadGainSkipped)
{
    ASSERT_TRUE (file.replaceWithText ("<Whatever outGain=\"0.5\" pedalSustain=\"0\"><devicesetup/><expression/></Whatever>"));
    const auto s = SettingsFile::read (file);
    EXPECT_EQ (s.outGain, 0.5f);
    EXPECT_FALSE (s.pedalSustain);
    EXPECT_NE (s.deviceSetup, nullptr);
    EXPECT_NE (s.expression, nullptr);

    for (auto gain : { "nan", "inf", "-inf", "1e999" })
    {
        ASSERT_TRUE (file.replaceWithText (juce::String ("<OrvantaSettings outGain=\"") + gain + "\"/>"));
        EXPECT_FALSE (SettingsFile::read (file).outGain.has_value()) << gain;
    }
}

TEST_F (SettingsFileTest, FailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE (sample().write (file));
    const auto old = file.loadFileAsString();

    SettingsFile changed;
    changed.stringInstrument = "/a/much/longer/path/than/before/so/that/the/file/grows/past/the/limit.json";
    {
        enginetest::FileSizeLimit full (64);
        EXPECT_FALSE (changed.write (file));
    }

    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (SettingsFileTest, EnginePartRoundTripsThroughTheEngine)
{
    WaveformEngine engine;
    const juce::File instrument (juce::String (ORVANTA_TEST_DATA_DIR) + "/instruments/full.json");
    juce::String error;
    ASSERT_TRUE (engine.stringBank.loadInstrument (instrument, error)) << error;
    engine.intervalTracker.pedalSustain = false;
    engine.intervalTracker.pedalMicrotuning = true;
    engine.expression.coupled = true;

    const auto saved = SettingsFile::fromEngine (engine);
    EXPECT_EQ (saved.stringInstrument, instrument.getFullPathName());
    ASSERT_TRUE (saved.write (file));

    WaveformEngine restored;
    const auto read = SettingsFile::read (file);
    read.applyCurvesAndInstrument (restored);
    read.applyPedalOptions (restored);

    EXPECT_TRUE (restored.expression.coupled.load());
    EXPECT_FALSE (restored.intervalTracker.pedalSustain.load());
    EXPECT_TRUE (restored.intervalTracker.pedalMicrotuning.load());
    const juce::ScopedLock sl (restored.stringBank.lock);
    EXPECT_EQ (restored.stringBank.instrumentPath, instrument.getFullPathName());
}

TEST_F (SettingsFileTest, MissingOrRelativeInstrumentPathKeepsTheBuiltInInstrument)
{
    for (auto path : { "/no/such/instrument.json", "relative/instrument.json", "~nosuchuser" })
    {
        WaveformEngine engine;
        SettingsFile s;
        s.stringInstrument = path;
        s.applyCurvesAndInstrument (engine);

        const juce::ScopedLock sl (engine.stringBank.lock);
        EXPECT_TRUE (engine.stringBank.instrumentPath.isEmpty()) << path;
    }
}
