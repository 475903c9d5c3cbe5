#include "engine/TuningFile.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <vector>

namespace
{
struct TuningFileTest : ::testing::Test
{
    void fill (float value)
    {
        for (auto& c : cents)
            c = value;
    }

    std::vector<float> values() const
    {
        std::vector<float> v;
        for (const auto& c : cents)
            v.push_back (c.load());
        return v;
    }

    TuningFileTest() { file.getParentDirectory().createDirectory(); }

    enginetest::TempHome home;
    const juce::File file = getTuningFile();
    std::atomic<float> cents[12];
};
} // namespace

TEST_F (TuningFileTest, WritesTwelveLinesWithTwoDecimalsAndReadsThemBack)
{
    EXPECT_EQ (file, home.folder.getChildFile (".config/Orvanta/tuningData.txt"));
    fill (0.0f);
    cents[0] = 12.5f;
    cents[1] = -3.0f;
    cents[11] = 599.996f;
    ASSERT_TRUE (writeTuningFile (cents, file));

    juce::String expected = "12.50\r\n-3.00\r\n";
    for (int k = 2; k < 11; ++k)
        expected << "0.00\r\n";
    expected << "600.00\r\n";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), expected); // no byte-order mark

    fill (7.0f);
    readTuningFile (file, cents);
    EXPECT_EQ (values(), (std::vector<float> { 12.5f, -3.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 600.0f }));
}

TEST_F (TuningFileTest, ReadsWhatItCanAndKeepsTheRest)
{
    struct Case { const char* text; std::vector<float> expected; };
    const float k = 7.0f; // the value before reading
    juce::String thirteen;
    for (int i = 1; i <= 13; ++i)
        thirteen << i << "\n";

    const Case cases[] = {
        { "1\n2\n3", { 1, 2, 3, k, k, k, k, k, k, k, k, k } },
        { "1\r\n2\r\n3\r\n", { 1, 2, 3, 0, k, k, k, k, k, k, k, k } },
        { " 900 \r-900\rtext\r-12.25", { 600, -600, 0, -12.25f, k, k, k, k, k, k, k, k } },
        { "nan\ninf\n-inf\n1e40\n-1e999\n-nan\n5", { k, 600, -600, 600, -600, k, 5, k, k, k, k, k } },
        { "\xef\xbb\xbf", { k, k, k, k, k, k, k, k, k, k, k, k } },
        { "\xef\xbb\xbf" "1\n2", { 1, 2, k, k, k, k, k, k, k, k, k, k } },
        { thirteen.toRawUTF8(), { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { "", { k, k, k, k, k, k, k, k, k, k, k, k } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (c.text)));
        fill (k);
        readTuningFile (file, cents);
        EXPECT_EQ (values(), c.expected);
    }
}

TEST_F (TuningFileTest, MissingHugeOrFolderFileChangesNothing)
{
    fill (3.0f);
    readTuningFile (file, cents);

    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("1.00\r\n", 20000)));
    readTuningFile (file, cents);

    file.deleteFile();
    file.createDirectory();
    readTuningFile (file, cents);
    EXPECT_FALSE (writeTuningFile (cents, file));

    EXPECT_EQ (values(), std::vector<float> (12, 3.0f));
}

TEST_F (TuningFileTest, FailedWriteKeepsTheOldFile)
{
    fill (1.0f);
    ASSERT_TRUE (writeTuningFile (cents, file));

    fill (-123.45f);
    {
        enginetest::FileSizeLimit full (20);
        EXPECT_FALSE (writeTuningFile (cents, file));
    }

    readTuningFile (file, cents);
    EXPECT_EQ (values(), std::vector<float> (12, 1.0f));
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (TuningFileTest, EditorCopyFollowsTheInstrumentsFile)
{
    const auto copy = getEditorTuningFile();
    EXPECT_EQ (copy, home.folder.getChildFile ("tmp/OrvantaLayoutEditor_tuning.txt"));

    ASSERT_TRUE (copy.replaceWithText ("old copy"));
    prepareEditorTuningFile (file, copy);
    EXPECT_FALSE (copy.exists());

    fill (2.5f);
    ASSERT_TRUE (writeTuningFile (cents, file));
    prepareEditorTuningFile (file, copy);
    EXPECT_EQ (copy.loadFileAsString(), file.loadFileAsString());

    // A FIFO in the file's place (nobody writes it) is not copied: that would block.
    file.deleteFile();
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    prepareEditorTuningFile (file, copy);
    EXPECT_FALSE (copy.exists());
    fill (3.0f);
    readTuningFile (file, cents);
    EXPECT_EQ (values(), std::vector<float> (12, 3.0f));
}
