/*
 * Tests the tuning file of twelve cent values, one per line, inside the temporary home that
 * TempHome sets up. Writes use two decimals and CRLF endings. Reads take what parses, hold values
 * at ±600 and leave every other slot alone. A file that isReadableTuningFile rejects is kept under
 * a free .unreadable name before it is replaced. Each test first fills the twelve atomic cents
 * with a marker, so any slot the reader skips still shows that marker in values().
 */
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

    // Must stay declared before file: members are built in declaration order, so HOME already
    // points at the temporary folder when getTuningFile resolves the path.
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
    // Rounded to two decimals, 599.996 is written as 600.00.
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

    // A missing final break stops after three values, while a final CRLF adds an empty fourth line
    // that reads as 0. Lone CRs also split lines, spaces are ignored, ±900 is held at ±600 and a
    // word reads as 0. NaN leaves its slot, while infinities and overflowing numbers clamp. A
    // byte-order mark is skipped, a thirteenth line is ignored and an empty file changes nothing.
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

// Three reads must leave the cents alone: a file that does not exist yet, 120000 bytes of lines
// (beyond the reader's 64 kB), and a folder in the file's place, which writing must also refuse.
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
        // Twelve lines of -123.45 need 108 bytes, over the 20-byte limit, so the write fails part
        // way. The limit and signal handler are restored when this block ends, before the read.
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
    // A FIFO that no one writes would block whoever opens it. Preparing removes the copy made just
    // before, and reading keeps the marker values.
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    prepareEditorTuningFile (file, copy);
    EXPECT_FALSE (copy.exists());
    fill (3.0f);
    readTuningFile (file, cents);
    EXPECT_EQ (values(), std::vector<float> (12, 3.0f));
}

TEST_F (TuningFileTest, AFileTheReaderCannotTakeInFullIsKeptBeforeItIsReplaced)
{
    struct Case
    {
        juce::String text;
        bool readable;
    };
    // isReadableTuningFile is stricter than readTuningFile. A line that is neither blank nor a
    // whole number (decimal, exponent, inf or nan), a thirteenth line, more than 64 kB or control
    // bytes make the file unreadable, while an empty file counts as readable.
    const Case cases[] = {
        { juce::String::repeatedString ("1.00\r\n", 12), true },
        { "5\n-3.5\n+.5\n2.\n1e2\n-1E-2\ninf\n-Infinity\nnan\n\n  7  \n0\n\n\n", true },
        { "1.00", true },
        { "", true },
        { "12 cents\r\n", false },
        { "# my temperament\r\n1.00\r\n", false },
        { "1.00\r\n-\r\n", false },
        { "1e\r\n", false },
        { "0x10\r\n", false },
        { juce::String::repeatedString ("1.00\r\n", 12) + "a thirteenth line\r\n", false },
        { juce::String::repeatedString ("1.00\r\n", 11000), false }, // beyond the reader's 64 kB
        { juce::String::fromUTF8 ("\x01\x7f\xc3\xa9garbage\x02"), false },
    };

    fill (1.5f);
    const auto kept = file.getSiblingFile ("tuningData.txt.unreadable");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 40));
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (isReadableTuningFile (file), c.readable);
        // The write succeeds either way, and only an unreadable file is first kept aside, holding
        // its old text exactly.
        ASSERT_TRUE (writeTuningFile (cents, file));
        EXPECT_EQ (kept.existsAsFile(), ! c.readable);
        EXPECT_EQ (kept.loadFileAsString(), c.readable ? juce::String() : c.text);
        kept.deleteFile();
    }

    // A FIFO in the file's place is left as it is, never opened, and nothing is written.
    file.deleteFile();
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (writeTuningFile (cents, file));
    struct stat status {};
    ASSERT_EQ (lstat (file.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_FALSE (kept.exists());

    // A second unreadable file takes a free name.
    file.deleteFile();
    ASSERT_TRUE (kept.replaceWithText ("first"));
    ASSERT_TRUE (file.replaceWithText ("garbage"));
    // Because tuningData.txt.unreadable is taken, the garbage goes to tuningData.txt2.unreadable
    // and the first kept file stays as it was.
    ASSERT_TRUE (writeTuningFile (cents, file));
    EXPECT_EQ (kept.loadFileAsString(), "first");
    EXPECT_EQ (file.getSiblingFile ("tuningData.txt2.unreadable").loadFileAsString(), "garbage");
    fill (0.0f);
    readTuningFile (file, cents);
    EXPECT_EQ (values(), std::vector<float> (12, 1.5f));
}

TEST_F (TuningFileTest, EditorCopyHoldsNoMoreThanTheReaderReads)
{
    const auto copy = getEditorTuningFile();

    // A sparse file of 2 GB: refused at once, nothing copied.
    {
        ASSERT_TRUE (file.replaceWithText ("1.00\r\n"));
        // truncate extends the file to 2 GB without writing data. Its size alone is past the
        // reader's limit, so the stale copy is removed and nothing is copied.
        ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) 2 * 1024 * 1024 * 1024), 0);
        ASSERT_TRUE (copy.replaceWithText ("old copy"));
        prepareEditorTuningFile (file, copy);
        EXPECT_FALSE (copy.exists());
    }

    // Within the limit the copy reads as the file does.
    const char bytes[] = "\xef\xbb\xbf" "12.5\r\n-3\r\n"; // with a byte-order mark
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));
    prepareEditorTuningFile (file, copy);
    EXPECT_EQ (copy.loadFileAsString(), "12.5\r\n-3\r\n");
}
