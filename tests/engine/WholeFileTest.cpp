/*
 * Checks the whole-file helpers: parseXmlText's refusal of text that is too deep, endless or cut
 * off, readWholeFile's size limit and byte-order-mark handling, and the two writers, which replace
 * a file through a temporary, follow links to their target, keep the mode and refuse read-only
 * files, folders, devices, FIFOs and sockets. Each test works in a TempHome scratch folder with
 * HOME pointed at it. SyncWatch swaps the writers' syncToDisk hook to record the order of file and
 * folder syncs. The last test kills writers mid-save and checks that removeStaleTemporaryFiles
 * clears only the leftovers of processes that are gone.
 */
#include "engine/WholeFile.h"

#include "engine/PresetFiles.h"
#include "engine/SettingsFile.h"
#include "engine/TuningFile.h"
#include "ListedPresets.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// nested ("A", 2) gives "<A><A></A></A>".
juce::String nested (const char* name, int depth)
{
    return juce::String::repeatedString (juce::String ("<") + name + ">", depth)
         + juce::String::repeatedString (juce::String ("</") + name + ">", depth);
}

struct WholeFileTest : ::testing::Test
{
    enginetest::TempHome home;
    // A path in the scratch folder; most tests make the file themselves.
    const juce::File file = home.folder.getChildFile ("file.txt");
};
} // namespace

TEST (XmlTextTest, RefusesWhatWouldCrashOrHangTheParserAndWhatIsCutOff)
{
    const struct
    {
        juce::String text;
        bool parsed;
    } cases[] = {
        { nested ("A", 256), true },
        { nested ("A", 257), false },                             // would overflow the stack when much deeper
        { nested ("A", 30000), false },
        { "<OVPRESET><?x?>b</OVPRESET>", false },                 // the parser loops for ever on these
        { "<OVPRESET> <?x?> <!-- c --> b</OVPRESET>", false },
        { "<OVPRESET>a<?x?>&amp;</OVPRESET>", false },
        { "<OVPRESET><?x?><WAVE/><?y?> </OVPRESET>", true },     // an instruction before markup is harmless
        { "<?xml version=\"1.0\"?><?style x?><OVPRESET/>", true },
        { "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", false }, // entities that expand for ever
        { "<R><A x\"=\"" + juce::String::repeatedString ("<A>", 300) + "\"/></R>", false }, // deep after an attribute error
        { "<R><A v=\"1\"/><?x?>b" + juce::String::repeatedString ("<A>", 10) + "</R>", false },
        { "<R>&" + nested ("A", 300) + ";</R>", false },           // an entity name read as markup
        { "<R>&amp;&#x41;&#65;&unknown;</R>", true },
        { "<R>&#x", false },                                       // would read past the text
        { "<OVPRESET a=\"1\"/> a note after the root", true },
        { "<OVPRESET><WAVE/></OVPRESET>\r\n<!-- saved by hand -->", true },
        { "<OVPRESET><WAVE i=\"0\"/>", false },                  // cut off: the root is not closed
        { "<OVPRESET version=\"1\" ", false },
        { "<OVPRESET v=\"a > b\"><B c='</OVPRESET>'/>", false },  // '>' in a value does not end a tag
        { "<OVPRESET v=\"a > b\"><B c='</OVPRESET>'/></OVPRESET>", true },
        { "<OVPRESET><!-- <A> --><![CDATA[<B>]]></OVPRESET>", true },
        { "", false },
        { "not xml", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 80));
        // Only whether a document came back is checked, not its content.
        EXPECT_EQ (parseXmlText (c.text) != nullptr, c.parsed);
    }
}

TEST_F (WholeFileTest, ByteOrderMarkIsDroppedAndAFileOfOnlyAMarkIsEmpty)
{
    const struct
    {
        juce::MemoryBlock bytes;
        juce::String text;
    } cases[] = {
        { juce::MemoryBlock ("\xef\xbb\xbf", 3), "" },
        { juce::MemoryBlock ("\xef\xbb\xbf" "12.5\r\n", 9), "12.5\r\n" },
        { juce::MemoryBlock ("\xef\xbb", 2), juce::String::createStringFromData ("\xef\xbb", 2) },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Preset so that a call which leaves the text alone is seen.
        juce::String text = "unchanged";
        EXPECT_TRUE (readWholeFile (file, 100, text));
        EXPECT_EQ (text, c.text);
    }
}

TEST_F (WholeFileTest, OnlyRegularFilesWithinTheLimitAreRead)
{
    juce::String text = "unchanged";

    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (readWholeFile (file, 100, text)); // returns at once: nobody writes the FIFO
    EXPECT_EQ (parseXmlFile (file, 100), nullptr);
    file.deleteFile();

    // A folder, a deleted file, a default File and /dev/zero are all refused.
    EXPECT_FALSE (readWholeFile (home.folder, 100, text));
    EXPECT_FALSE (readWholeFile (file, 100, text));
    EXPECT_FALSE (readWholeFile (juce::File(), 100, text));
    EXPECT_FALSE (readWholeFile (juce::File ("/dev/zero"), 100, text));

    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 101)));
    // One byte over the limit is refused and the text is left as it was; exactly 100 bytes is
    // read.
    EXPECT_FALSE (readWholeFile (file, 100, text));
    EXPECT_EQ (text, "unchanged");

    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 100)));
    EXPECT_TRUE (readWholeFile (file, 100, text));
    EXPECT_EQ (text.length(), 100);
}

TEST_F (WholeFileTest, SavesThroughALinkWriteTheLinksTargetAndTheLinkStays)
{
    const auto repository = home.folder.getChildFile ("repository");
    const auto target = repository.getChildFile ("settings.xml");
    ASSERT_TRUE (repository.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (target.replaceWithText ("old"));

    const auto config = home.folder.getChildFile ("config");
    ASSERT_TRUE (config.createDirectory());
    const auto link = config.getChildFile ("settings.xml");
    const auto relay = repository.getChildFile ("sub/relay.xml");
    // A relative link counts from its own folder: link -> relay -> ../settings.xml.
    ASSERT_EQ (symlink ("../settings.xml", relay.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (relay.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // resolveLinks follows both links to the regular file at the end.
    EXPECT_EQ (resolveLinks (link), target);

    ASSERT_TRUE (writeWholeFile (link, "new"));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (relay.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");
    // The link's folder holds only the link, and the repository only the target: no temporary file
    // is left on either side.
    EXPECT_EQ (config.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (repository.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // An unreadable target is kept beside the target, not beside the link.
    juce::File kept;
    ASSERT_TRUE (writeWholeFileKeepingUnreadable (link, "newer", kept));
    // The old content goes to settings.xml.unreadable beside the resolved target.
    EXPECT_EQ (kept, repository.getChildFile ("settings.xml.unreadable"));
    EXPECT_EQ (kept.loadFileAsString(), "new");
    EXPECT_EQ (target.loadFileAsString(), "newer");
    EXPECT_TRUE (link.isSymbolicLink());

    // A link to a file not there yet makes the file.
    const auto dangling = config.getChildFile ("tuningData.txt");
    // The relative target counts from config, leading to repository/tuning.txt.
    ASSERT_EQ (symlink ("../repository/tuning.txt", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (writeWholeFile (dangling, "1.00"));
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_EQ (repository.getChildFile ("tuning.txt").loadFileAsString(), "1.00");

    // A relative target that starts with "~" is a name in the link's folder, not the home folder.
    const auto tilde = config.getChildFile ("layout.json");
    ASSERT_EQ (symlink ("~layout.json", tilde.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (resolveLinks (tilde).getFullPathName(), config.getFullPathName() + "/~layout.json");

    // A loop of links is followed a bounded number of times and fails nothing else.
    const auto loop = config.getChildFile ("loop");
    ASSERT_EQ (symlink ("loop", loop.getFullPathName().toRawUTF8()), 0);
    // A link to itself resolves to the link, with no error.
    EXPECT_EQ (resolveLinks (loop), loop);
}

// A link named settings.xml to something that is not a regular file: neither writer
// touches it, and nothing is made beside it.
struct NotAFileTest : WholeFileTest
{
    // The writers are given this link and its target in turn; the constructor makes the config
    // folder.
    const juce::File link = home.folder.getChildFile ("config/settings.xml");
    const juce::File target = home.folder.getChildFile ("target");

    NotAFileTest() { link.getParentDirectory().createDirectory(); }

    // lstat describes the name itself without following links; a failure is reported but the empty
    // stat is still returned.
    static struct stat statOf (const juce::File& f)
    {
        struct stat info {};
        EXPECT_EQ (lstat (f.getFullPathName().toRawUTF8(), &info), 0) << f.getFullPathName();
        return info;
    }

    void expectLeftAlone (const char* kind)
    {
        SCOPED_TRACE (kind);
        const auto before = statOf (target);
        const auto folderEntries = [this] { return home.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); };
        const int entries = folderEntries();

        for (const auto& given : { link, target })
        {
            // Preset to a non-empty file so the check below proves that a refused write clears
            // kept.
            juce::File kept ("/unset");
            EXPECT_FALSE (writeWholeFile (given, "<OrvantaSettings/>"));
            EXPECT_FALSE (writeWholeFileKeepingUnreadable (given, "<OrvantaSettings/>", kept));
            EXPECT_EQ (kept, juce::File());
        }

        const auto after = statOf (target);
        // Same inode, mode and device numbers: the target was neither replaced nor opened for
        // writing.
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (after.st_mode, before.st_mode);
        EXPECT_EQ (after.st_rdev, before.st_rdev);
        EXPECT_TRUE (link.isSymbolicLink());
        // No temporary or kept file appeared in the scratch folder, nor beside the link.
        EXPECT_EQ (folderEntries(), entries);
        EXPECT_EQ (link.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        // A folder is given its own reason; FIFOs, sockets and devices share the other.
        const auto why = S_ISDIR (before.st_mode) ? "is a folder" : "is not a regular file";
        EXPECT_EQ (whyNotReplaceable (link), "settings.xml leads to " + target.getFullPathName() + ", which " + why);
        EXPECT_EQ (whyNotReplaceable (target), juce::String ("target ") + why);
    }

    void linkToTarget()
    {
        ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    }
};

TEST_F (NotAFileTest, ALinkToAFifoASocketOrAFolderIsLeftAsItIs)
{
    linkToTarget();

    // Each kind of target is made at the same path, checked, then removed before the next.
    ASSERT_EQ (mkfifo (target.getFullPathName().toRawUTF8(), 0600), 0);
    expectLeftAlone ("FIFO"); // returns at once: the FIFO is never opened
    ASSERT_EQ (unlink (target.getFullPathName().toRawUTF8()), 0);

    const int unixSocket = socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (unixSocket, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // copyToUTF8 stops at the size of sun_path.
    target.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (bind (unixSocket, (const sockaddr*) &address, sizeof (address)), 0);
    expectLeftAlone ("socket");
    close (unixSocket);
    ASSERT_EQ (unlink (target.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (target.getChildFile ("inside").create().wasOk());
    expectLeftAlone ("folder");
    // The folder still holds its one file.
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (NotAFileTest, ALinkToADeviceIsLeftAsItIs)
{
    // The numbers of /dev/zero, on a node of our own in the scratch folder.
    if (mknod (target.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 5)) != 0)
        GTEST_SKIP() << "mknod is not allowed here: " << std::strerror (errno);

    linkToTarget();
    expectLeftAlone ("character device");
}

TEST_F (WholeFileTest, ALinkIntoAMissingFolderIsRefusedAndLeavesNoFolderBehind)
{
    // The program's files linked onto a drive that is not mounted: its mount point is
    // there, empty.
    const auto mountPoint = home.folder.getChildFile ("media/usb");
    ASSERT_TRUE (mountPoint.createDirectory());
    // The program's own settings folder under the scratch HOME, where the links are placed.
    const auto own = SettingsFile::getDefaultFile().getParentDirectory();
    ASSERT_TRUE (own.createDirectory());

    const std::pair<const char*, std::function<bool (const juce::File&)>> writers[] = {
        { "settings.xml", [] (const juce::File& f) { return SettingsFile().write (f); } },
        { "tuningData.txt", [] (const juce::File& f)
          {
              // Twelve zero-cent entries to write.
              const std::atomic<float> cents[12] {};
              return writeTuningFile (cents, f);
          } },
        { "layout.json", [] (const juce::File& f) { return writeWholeFile (f, "{}"); } },
        { "kept.txt", [] (const juce::File& f)
          {
              juce::File kept;
              return writeWholeFileKeepingUnreadable (f, "x", kept);
          } },
    };

    for (const auto& [name, write] : writers)
    {
        SCOPED_TRACE (name);
        const auto link = own.getChildFile (name);
        const auto target = mountPoint.getChildFile ("Orvanta").getChildFile (name);
        // The link points into a folder under the empty mount point that does not exist.
        ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        EXPECT_FALSE (write (link));
        EXPECT_EQ (whyNotReplaceable (link),
                   juce::String (name) + " leads to " + target.getFullPathName() + ", whose folder does not exist");
        // Nothing, not even the missing folder, was made under the mount point.
        EXPECT_EQ (mountPoint.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
        EXPECT_TRUE (link.isSymbolicLink());
    }
    // Four entries, one link per writer.
    EXPECT_EQ (own.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4); // the links only
}

TEST_F (WholeFileTest, AFirstSaveMakesItsFolderButNeverOneInAMissingHomeFolder)
{
    // A first start: ~/.config and the program's folders are made.
    const auto preset = getPresetFolder().getChildFile ("Lead.ovpreset");
    // The preset folder under the scratch HOME does not exist yet; the write makes it.
    EXPECT_TRUE (writeWholeFile (preset, "<OVPRESET/>"));
    EXPECT_TRUE (preset.existsAsFile());

    // A home folder that is not there (a drive not mounted) is not made either.
    const auto gone = home.folder.getChildFile ("gone");
    // HOME names a missing folder, so the settings file's folder cannot be made.
    setenv ("HOME", gone.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (writeWholeFile (SettingsFile::getDefaultFile(), "<OrvantaSettings/>"));
    // HOME is put back first so the check and later tests use the scratch folder again.
    setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (gone.exists());
}

TEST_F (WholeFileTest, ALinkOfAnotherUserInASharedStickyFolderIsNotFollowed)
{
    // As in /tmp: anyone may add a name, only its owner may remove it.
    const auto shared = home.folder.getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory());
    // Sticky and writable by everyone, as /tmp is.
    ASSERT_EQ (chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto mine = home.folder.getChildFile (".bashrc");
    ASSERT_TRUE (mine.replaceWithText ("mine"));

    const auto link = shared.getChildFile ("OrvantaLayoutEditor_tuning.txt");
    ASSERT_EQ (symlink (mine.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (resolveLinks (link), mine); // one's own link is followed
    // Giving the link away needs privileges; without them the test is skipped.
    if (lchown (link.getFullPathName().toRawUTF8(), 12345, 12345) != 0)
        GTEST_SKIP() << "a link cannot be given to another user here: " << std::strerror (errno);

    // Once another user owns the link, it resolves to itself and the write is refused, so the file
    // it points to keeps its text.
    EXPECT_EQ (resolveLinks (link), link);
    EXPECT_FALSE (writeWholeFile (link, "1.00\r\n"));
    EXPECT_EQ (mine.loadFileAsString(), "mine");
    EXPECT_TRUE (link.isSymbolicLink());

    // In a folder that is not shared, the same link is followed.
    ASSERT_EQ (chmod (shared.getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ (resolveLinks (link), mine);
}

TEST_F (WholeFileTest, AReplacedFileKeepsItsModeAndOneItsOwnerMayNotWriteIsNotReplaced)
{
    const struct
    {
        mode_t mode;
        bool replaced;
    } cases[] = {
        { 0600, true }, { 0640, true }, { 0664, true }, { 0755, true }, { 0200, true },
        { 0444, false }, { 0400, false }, { 0577, false }, { 0000, false },
    };

    for (const bool keepingUnreadable : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.mode) + (keepingUnreadable ? ", keeping unreadable" : ""));
            ASSERT_TRUE (file.replaceWithText ("old"));
            ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), c.mode), 0);

            juce::File kept;
            const bool written = keepingUnreadable ? writeWholeFileKeepingUnreadable (file, "new", kept)
                                                   : writeWholeFile (file, "new");
            EXPECT_EQ (written, c.replaced);
            // A refused file gets the read-only reason; a replaced one gets an empty string.
            EXPECT_EQ (whyNotReplaceable (file), c.replaced ? juce::String() : juce::String ("file.txt is read-only"));

            struct stat info {};
            ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
            // A replaced file keeps the exact permission bits it had.
            EXPECT_EQ (info.st_mode & 07777, c.mode);
            // Made readable again so its text can be checked, even at 0000 or 0200.
            ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
            EXPECT_EQ (file.loadFileAsString(), c.replaced ? "new" : "old");

            // What was kept aside keeps the mode too; a refused file keeps nothing.
            EXPECT_EQ (kept.exists(), keepingUnreadable && c.replaced);
            if (kept.exists())
            {
                ASSERT_EQ (stat (kept.getFullPathName().toRawUTF8(), &info), 0);
                EXPECT_EQ (info.st_mode & 07777, c.mode);
                ASSERT_EQ (chmod (kept.getFullPathName().toRawUTF8(), 0600), 0);
                EXPECT_EQ (kept.loadFileAsString(), "old");
                kept.deleteFile();
            }
            // Only the one file is left: no temporary file and no kept copy.
            EXPECT_EQ (home.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
        }
    }
}

// Records each sync: whether it was of a folder, and what the target read at that moment.
struct SyncWatch
{
    struct Sync
    {
        bool folder;
        juce::String targetText;
    };

    // The constructor resets the static state and installs record as the sync hook; the destructor
    // puts fsync back.
    explicit SyncWatch (const juce::File& t, int failFilesWith = 0)
    {
        target = t;
        fileSyncResult = failFilesWith;
        syncs.clear();
        syncToDisk = record;
    }
    ~SyncWatch() { syncToDisk = fsync; }

    // record has no object of its own, so what it needs lives in static members.
    static int record (int fd)
    {
        struct stat info {};
        fstat (fd, &info);
        // What the target reads at each sync shows whether the rename has already happened.
        syncs.push_back ({ S_ISDIR (info.st_mode), target.loadFileAsString() });
        // Folder syncs always run for real; with failFilesWith set, file syncs return it without
        // syncing.
        return S_ISDIR (info.st_mode) ? fsync (fd) : (fileSyncResult != 0 ? fileSyncResult : fsync (fd));
    }

    static inline juce::File target;
    static inline int fileSyncResult = 0;
    static inline std::vector<Sync> syncs;
};

TEST_F (WholeFileTest, TheNewFileReachesTheDiskBeforeTheRenameAndTheRenameAfterIt)
{
    ASSERT_TRUE (writeWholeFile (file, "old"));

    for (const bool keepingUnreadable : { false, true })
    {
        SCOPED_TRACE (keepingUnreadable ? "keeping unreadable" : "plain");
        SyncWatch watch (file);
        juce::File kept;
        ASSERT_TRUE (keepingUnreadable ? writeWholeFileKeepingUnreadable (file, "new", kept) : writeWholeFile (file, "new"));
        kept.deleteFile();

        // Exactly two syncs: the new file's, then its folder's after the rename.
        ASSERT_EQ (SyncWatch::syncs.size(), 2u);
        EXPECT_FALSE (SyncWatch::syncs[0].folder);
        // The new file is synced before the rename, while the target still reads old; when
        // keeping, the old file has already been moved aside, so the target is missing.
        EXPECT_EQ (SyncWatch::syncs[0].targetText, keepingUnreadable ? "" : "old"); // kept aside: not there
        EXPECT_TRUE (SyncWatch::syncs[1].folder);
        EXPECT_EQ (SyncWatch::syncs[1].targetText, "new");
        ASSERT_TRUE (writeWholeFile (file, "old"));
    }

    // A sync that fails fails the save: the old file stays and no temporary file is left.
    SyncWatch failing (file, -1);
    // A failed file sync turns the whole save into a failure, leaving the old text and no
    // temporary file.
    EXPECT_FALSE (writeWholeFile (file, "newer"));
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (home.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST_F (WholeFileTest, TextThatIsNotUtf8IsWrittenByteForByte)
{
    // A path from a folder listing keeps the bytes of its name, valid UTF-8 or not; the
    // framework's count of them can be shorter (a lone continuation byte ends it) or longer.
    for (const char* path : { "/x/Lone\x80.json", "/x/Bad\xff\xfename", "/x/Cut\xe2\x82.json", "/x/\xc3\xa9t\xc3\xa9" })
    {
        SCOPED_TRACE (path);
        const std::string expected = std::string ("<S p=\"") + path + "\"/>";
        // The path's bytes go through fromUTF8 and back; the file must hold the original bytes
        // exactly.
        ASSERT_TRUE (writeWholeFile (file, "<S p=\"" + juce::String::fromUTF8 (path) + "\"/>"));

        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        EXPECT_EQ (std::string ((const char*) written.getData(), written.getSize()), expected);
    }
}

TEST_F (WholeFileTest, EachUnreadableFileIsKeptInAFreeNameAndComesBackWhenTheWriteFails)
{
    juce::File kept;
    ASSERT_TRUE (file.replaceWithText ("first"));
    ASSERT_TRUE (writeWholeFileKeepingUnreadable (file, "good", kept));
    EXPECT_EQ (kept.getFileName(), "file.txt.unreadable");

    ASSERT_TRUE (file.replaceWithText ("second"));
    ASSERT_TRUE (writeWholeFileKeepingUnreadable (file, "good", kept));
    // The first kept name is taken, so the next free one is file.txt2.unreadable, and the first
    // kept copy is untouched.
    EXPECT_EQ (kept.getFileName(), "file.txt2.unreadable");
    EXPECT_EQ (kept.loadFileAsString(), "second");
    EXPECT_EQ (file.getSiblingFile ("file.txt.unreadable").loadFileAsString(), "first");

    // Nothing there: nothing kept.
    file.deleteFile();
    ASSERT_TRUE (writeWholeFileKeepingUnreadable (file, "good", kept));
    // With no file in place, kept is cleared to an empty File.
    EXPECT_EQ (kept, juce::File());

    ASSERT_TRUE (file.replaceWithText ("third"));
    {
        // A file size limit of 3 bytes, in force only inside this block, makes the 17-byte write
        // fail.
        enginetest::FileSizeLimit full (3);
        EXPECT_FALSE (writeWholeFileKeepingUnreadable (file, "longer than three", kept));
    }
    // On failure the kept copy goes back into place, and kept is cleared.
    EXPECT_EQ (kept, juce::File());
    EXPECT_EQ (file.loadFileAsString(), "third");
    // The file and the two earlier kept copies.
    EXPECT_EQ (home.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 3);
}

TEST_F (WholeFileTest, SavesKilledMidWayLeaveOnlyHiddenFilesThatTheNextStartRemoves)
{
    const auto folder = getPresetFolder();
    const auto target = folder.getChildFile ("Piano.ovpreset");
    // 300000 bytes each, so a write takes long enough to be caught part way.
    const auto a = juce::String::repeatedString ("a", 300000), b = juce::String::repeatedString ("b", 300000);
    ASSERT_TRUE (writeWholeFile (target, a));

    juce::Random random (17);
    for (int kill = 0; kill < 200; ++kill)
    {
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // The child writes a and b in turn until it is killed, and never returns.
            for (int i = 0;; ++i)
                writeWholeFile (target, i % 2 == 0 ? b : a);
        }
        // Killed after 5 to 15 ms, at a different point in its writes each time.
        usleep ((useconds_t) (5000 + random.nextInt (10000))); // a child takes some milliseconds to start writing
        ::kill (child, SIGKILL);
        // Reaping the child makes sure it is gone before the target is read.
        waitpid (child, nullptr, 0);

        const auto text = target.loadFileAsString();
        // After every kill the target holds one whole version, never a mix or a cut-off text.
        ASSERT_TRUE (text == a || text == b) << "kill " << kill << ": " << text.length() << " bytes";
    }

    // What is left is hidden and ends in the writer's own suffix; no other file is there.
    int left = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (name == target.getFileName())
            continue;
        ++left;
        // Leftovers are hidden, named after the target and end in .ovtemp.
        EXPECT_TRUE (name.startsWith (".Piano.ovpreset.") && name.endsWith (".ovtemp")) << name;
    }
    // The number of leftovers is kept in the test's output.
    RecordProperty ("leftBehind", left);
    // The leftovers do not show up as presets.
    EXPECT_EQ (listedPresetNames(), juce::StringArray ("Piano"));

    // A running writer's file stays, as do files of other names.
    const auto running = folder.getChildFile (".Piano.ovpreset." + juce::String ((int) getpid()) + "-1a2b3c4d.ovtemp");
    const auto alive = folder.getChildFile (".Piano.ovpreset.1-1a2b3c4d.ovtemp"); // init always runs
    const auto other = folder.getChildFile (".notes.ovtemp");
    for (const auto& f : { running, alive, other })
        ASSERT_TRUE (f.replaceWithText ("x"));

    // All four files remain: the killed children's leftovers are gone, while the files of live
    // processes and the name outside the pattern are kept.
    removeStaleTemporaryFiles (folder);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 4);
    for (const auto& f : { target, running, alive, other })
        EXPECT_TRUE (f.existsAsFile()) << f.getFileName();
}
