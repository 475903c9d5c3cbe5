/*
 * Tests saving, listing, loading and deleting preset files in a preset folder that sits under a
 * temporary home. Names go through `getPresetFile`, which trims and cleans a user's name into one
 * file in that folder or gives an empty `juce::File` when nothing usable is left. The list leaves
 * out dot files, other extensions and folders, and sorts in natural order ignoring case. Loading
 * must refuse anything that is not a whole preset document without touching the engine. A failed
 * save must keep the old file and leave no partial file behind.
 */
#include "engine/PresetFiles.h"

#include "engine/PresetXml.h"
#include "engine/WaveformEngine.h"
#include "ListedPresets.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
struct PresetFilesTest : ::testing::Test
{
    // Serializes the whole engine to preset XML text, so two engines can be compared on every
    // saved value at once.
    juce::String soundOf (const WaveformEngine& e) const { return createPresetXml (e)->toString(); }

    // Writes raw text straight into the preset folder under an exact file name, bypassing name
    // cleaning, so tests can plant files that no save would produce.
    juce::File writePresetText (const juce::String& fileName, const juce::String& text)
    {
        const auto file = getPresetFolder().getChildFile (fileName);
        // The folder may not exist yet: the listing test starts with no folder at all.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // Declared before `engine`, so it is constructed first; `home.folder` is searched at the end
    // of the hostile-names test.
    enginetest::TempHome home;
    WaveformEngine engine;
};
} // namespace

TEST_F (PresetFilesTest, SavedPresetIsListedLoadsBackAndDeletes)
{
    engine.waveforms[1].vol = 0.25f;
    engine.filters[2].type = 5;
    engine.reverbParams.mix = 0.4f;
    // The spaces around the name are trimmed, so the file is `Lead.ovpreset`, as the next check
    // shows.
    ASSERT_TRUE (savePresetFile (engine, getPresetFile ("  Lead  ")));

    EXPECT_TRUE (getPresetFolder().getChildFile ("Lead.ovpreset").existsAsFile());
    EXPECT_EQ (listedPresetNames(), juce::StringArray ("Lead"));

    // A fresh engine, so the values checked below can only have come from the file.
    WaveformEngine other;
    ASSERT_TRUE (loadPresetFile (other, getPresetFile ("Lead")));
    EXPECT_EQ (other.waveforms[1].vol.load(), 0.25f);
    EXPECT_EQ (other.filters[2].type.load(), 5);
    EXPECT_EQ (soundOf (other), soundOf (engine));

    // Deletes through the same name lookup, proving that `getPresetFile("Lead")` and the saved
    // file are one path.
    EXPECT_TRUE (getPresetFile ("Lead").deleteFile());
    EXPECT_TRUE (listedPresetNames().isEmpty());
}

TEST_F (PresetFilesTest, ListHoldsOnlyPresetFilesInNaturalOrderIgnoringCase)
{
    // The preset folder has not been created yet, and the list is empty instead of failing.
    EXPECT_TRUE (listedPresetNames().isEmpty()); // no folder yet

    // Hidden and temporary files (a name starting with a dot) are not presets.
    for (auto name : { "Pad 10.ovpreset", "pad 2.ovpreset", "Bass.ovpreset", ".hidden.ovpreset", "notes.txt",
                       ".Bass.ovpreset.123-1a2b3c4d.ovtemp", "..ovpreset" })
        writePresetText (name, "<OVPRESET version=\"1\"/>");

    // A directory with the preset extension must not be listed as a preset.
    getPresetFolder().getChildFile ("Folder.ovpreset").createDirectory();

    // Natural order puts "pad 2" before "Pad 10" (2 before 10), and ignoring case lets "pad" and
    // "Pad" sort together after "Bass". The dot names, the `.txt` file and the directory are all
    // left out.
    EXPECT_EQ (listedPresetNames(), juce::StringArray ("Bass", "pad 2", "Pad 10"));
}

TEST_F (PresetFilesTest, HostileNamesNeverLeaveThePresetFolder)
{
    // Each row holds a name a user might type and the file name (without extension) it must
    // become.
    struct Case { const char* name; const char* fileName; }; // "" = no usable file name
    const Case cases[] = {
        { "Lead?", "Lead" },
        { "a/b\\c", "abc" },
        { "../../../etc/passwd", "etcpasswd" },
        { ".x", "x" }, // never a hidden file, which the list leaves out
        { "../x", "x" },
        { "....//x", "x" },
        { " .. Lead. ", " Lead." },
        { "a..b", "a..b" },
        { "/etc/passwd", "etcpasswd" },
        { "C:\\Windows\\x", "CWindowsx" },
        { "~", "~" },
        { "~root", "~root" },
        { "line\nbreak\ttab", "linebreaktab" },
        { "..", "" },
        { "...", "" },
        { ".", "" },
        { " ../ ", "" },
        { "/", "" },
        { "   ", "" },
        { "?#:*", "" },
    };

    const auto folder = getPresetFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // For example, "../../../etc/passwd" loses its separators and its leading dots and becomes
        // "etcpasswd". "a..b" shows that dots inside a name are kept.
        EXPECT_EQ (getPresetFileName (c.name), juce::String (c.fileName));

        const auto file = getPresetFile (c.name);

        // When nothing usable is left, the lookup gives the default `juce::File`, and loading from
        // it must fail.
        if (juce::String (c.fileName).isEmpty())
        {
            EXPECT_EQ (file, juce::File());
            EXPECT_FALSE (loadPresetFile (engine, file));
            continue;
        }

        // Every usable name lands directly in the preset folder, never in a subfolder or outside
        // it.
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileName(), juce::String (c.fileName) + ".ovpreset");
        // Each cleaned name must also be writable and readable, not merely well formed.
        ASSERT_TRUE (savePresetFile (engine, getPresetFile (c.name)));
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (loadPresetFile (engine, getPresetFile (c.name)));
    }

    // Everything written lies in the preset folder.
    for (const auto& f : home.folder.findChildFiles (juce::File::findFiles, true))
        EXPECT_TRUE (f.isAChildOf (folder) || f.isAChildOf (home.folder.getChildFile ("tmp"))) << f.getFullPathName();
}

TEST_F (PresetFilesTest, ANameThatIsNotUtf8IsListedWithItsExtensionCutFromTheDecodedName)
{
    // Saves one real preset, whose bytes the raw-named links below share.
    ASSERT_TRUE (savePresetFile (engine, getPresetFile ("Good")));
    const auto good = getPresetFolder().getChildFile ("Good.ovpreset").getFullPathName().toStdString();

    // The names as the framework decodes the bytes (a stray byte is no character, a
    // lone continuation byte ends the name).
    const struct
    {
        const char* bytes;
        const char32_t* listed;
    } cases[] = {
        { "Bad\xff\xfename", U"Bad\x0f\x0ename" },
        { "Cut\xe2\x82", U"Cut\x82" },
        { "Lone\x80", U"Lone" },
        { "\xc3\xa9t\xc3\xa9", U"\u00e9t\u00e9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        // Built as a `std::string`, so the name's raw bytes reach the file system unchanged.
        const auto path = getPresetFolder().getFullPathName().toStdString() + "/" + c.bytes + ".ovpreset";
        // A POSIX hard link gives the same preset contents a second name made of arbitrary bytes.
        // It returns 0 on success.
        ASSERT_EQ (link (good.c_str(), path.c_str()), 0);

        const auto files = listPresetFiles();
        // Exactly the good file and the one link, because each case removes its link before the
        // next one.
        ASSERT_EQ (files.size(), 2);
        // Takes whichever entry is not `Good.ovpreset`, since the list's order between the two is
        // not what this test checks.
        const auto& file = files[files[0].getFileName() == "Good.ovpreset" ? 1 : 0];
        // The expected name is a UTF-32 literal, read through a `juce_wchar` pointer into a
        // `juce::String`.
        EXPECT_EQ (getPresetName (file), juce::String (juce::CharPointer_UTF32 ((const juce::juce_wchar*) c.listed)));
        // The listed `juce::File` must still open the on-disk entry even though its name was
        // decoded lossily.
        EXPECT_TRUE (loadPresetFile (engine, file)); // the listed file is the one on disk

        // Removes the link, so the next case again sees exactly two files.
        unlink (path.c_str());
    }
}

TEST_F (PresetFilesTest, WhatIsNotAPresetLeavesTheSoundUntouched)
{
    ASSERT_TRUE (savePresetFile (engine, getPresetFile ("Good")));
    // The exact text of a valid preset, which the truncated case cuts in half.
    const auto good = getPresetFolder().getChildFile ("Good.ovpreset").loadFileAsString();

    writePresetText ("Other root.ovpreset", "<SOMETHING><WAVE i=\"0\" vol=\"0.1\"/></SOMETHING>");
    writePresetText ("Not xml.ovpreset", "vol = 0.1");
    writePresetText ("Empty.ovpreset", "");
    writePresetText ("Truncated.ovpreset", good.substring (0, good.length() / 2));
    writePresetText ("Cut in a tag.ovpreset", "<OVPRESET version=\"1\"><WAVE i=\"0\" vol=\"0.1\" ");
    writePresetText ("Cut in the root.ovpreset", "<OVPRESET version=\"1\" ");

    // Each repeat is about 25 characters, so the body is over a megabyte. The document is well
    // formed and has the right root, yet it is expected to fail to load.
    const auto huge = juce::String::repeatedString ("<WAVE i=\"0\" vol=\"0.1\"/>\n", 50000);
    writePresetText ("Huge.ovpreset", "<OVPRESET version=\"1\">" + huge + "</OVPRESET>");

    // A non-default value, so any partial apply by a failed load would change the serialized
    // sound.
    engine.waveforms[0].vol = 0.7f;
    const auto before = soundOf (engine);

    // "Missing" was never written, which covers a file that does not exist.
    for (auto name : { "Missing", "Other root", "Not xml", "Empty", "Truncated", "Cut in a tag", "Cut in the root", "Huge" })
    {
        EXPECT_FALSE (loadPresetFile (engine, getPresetFile (name))) << name;
        EXPECT_EQ (soundOf (engine), before) << name;
    }

    // The root's name is compared ignoring case.
    writePresetText ("Lower.ovpreset", "<ovpreset version=\"1\"><WAVE i=\"0\" vol=\"0.1\"/></ovpreset>");
    // The root name "ovpreset" in lower case is accepted, and its field is applied.
    EXPECT_TRUE (loadPresetFile (engine, getPresetFile ("Lower")));
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.1f);
}

TEST_F (PresetFilesTest, FailedWriteKeepsTheOldFileAndReportsFailure)
{
    // The saved file holds vol 0.3. The later attempt to save vol 0.9 must not replace it.
    engine.waveforms[0].vol = 0.3f;
    ASSERT_TRUE (savePresetFile (engine, getPresetFile ("Lead")));
    const auto file = getPresetFile ("Lead");
    const auto old = file.loadFileAsString();

    engine.waveforms[0].vol = 0.9f;
    {
        // Both writes are attempted inside this scope and must report failure: one over an
        // existing preset and one for a new file.
        enginetest::FileSizeLimit full (100);
        EXPECT_FALSE (savePresetFile (engine, getPresetFile ("Lead")));
        EXPECT_FALSE (savePresetFile (engine, getPresetFile ("New")));
    }

    // The earlier 0.3 file is byte for byte intact.
    EXPECT_EQ (file.loadFileAsString(), old);
    // Only "Lead" is listed, so the failed "New" save and any temporary file from either save were
    // removed.
    EXPECT_EQ (listedPresetNames(), juce::StringArray ("Lead")); // no temporary or partial files left
}
