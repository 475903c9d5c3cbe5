/*
 * Tests for LayoutStore. The store holds rectangle overrides per id, read from and written to a
 * JSON layout file. It also holds built-in default bounds, recorded from child components or from
 * drawn items, and a change stamp that decides when the file is reloaded. Loading clamps positions
 * to -10000..10000 and sizes to 0..10000, and refuses files it cannot read by setting readError.
 * Saving writes only the overrides that differ from their defaults, leaves the old file whole when
 * it fails, and keeps a copy of an unreadable file the first time it would be replaced. Each test
 * gets a fresh store and its own temporary directory.
 */
#include "ui/LayoutStore.h"

#include "tests/ui/PaintTestUtils.h"
#include "ui/LayoutJson.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstring>
#include <limits>

namespace
{
using Rect = juce::Rectangle<int>;
using Items = std::map<juce::String, Rect>;

class LayoutStoreTest : public ::testing::Test
{
protected:
    // getNonexistentChildFile picks an unused folder name, so runs never share a layout file.
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("layoutstore", "");
        ASSERT_TRUE (dir.createDirectory().wasOk());
        layoutFile = dir.getChildFile ("layout.json");
    }

    void TearDown() override { dir.deleteRecursively(); }

    // A FileOutputStream on an existing file writes at the end, so the test moves to 0 and
    // truncates before writing.
    void write (const char* bytes)
    {
        juce::FileOutputStream out (layoutFile);
        ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
        ASSERT_TRUE (out.write (bytes, std::strlen (bytes)));
    }

    // JUCE times have millisecond resolution, so this always leaves the file's sub-millisecond
    // part at zero.
    void setTime (juce::int64 ms) { ASSERT_TRUE (layoutFile.setLastModificationTime (juce::Time (ms))); }

    // Saves to the layout file with writes stopping after the given number of bytes, as on a full disk.
    bool saveWithRoomFor (rlim_t bytes)
    {
        // If the limit cannot be read or set, the helper records a failure and returns true, which
        // the callers' EXPECT_FALSE also flags.
        rlimit saved {};
        if (getrlimit (RLIMIT_FSIZE, &saved) != 0)
        {
            ADD_FAILURE() << "cannot read the file size limit";
            return true;
        }

        auto limited = saved;
        // Only the soft limit is lowered, so the saved value can be restored afterwards.
        limited.rlim_cur = bytes;
        if (setrlimit (RLIMIT_FSIZE, &limited) != 0)
        {
            ADD_FAILURE() << "cannot limit the file size";
            return true;
        }

        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. While it
        // is ignored, the write fails with an error instead, as on a full disk.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        const bool ok = store.save (layoutFile);
        // The limit and the handler are restored before the result is returned, so later saves and
        // tests are unaffected.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
        return ok;
    }

    juce::File dir, layoutFile;
    LayoutStore store;
};

// readable says whether readError must come out empty. Even an unreadable file loads with no
// overrides.
struct ParseCase
{
    const char* name;
    const char* content;
    Items expected;
    bool readable = true;
};

TEST_F (LayoutStoreTest, LoadTakesFourElementArraysAndSkipsEverythingElse)
{
    // Positions may be negative and sizes may not. Numbers truncate toward zero, texts give their
    // leading integer, true gives 1, null and arrays give 0, and every value clamps to ±10000. An
    // entry that is not an array of exactly four items is skipped on its own, while a structural
    // problem makes the whole file unreadable.
    const ParseCase cases[] = {
        { "plain", R"({"version": 1, "items": {"main.waveforms": [10, 10, 337, 278]}})",
          { { "main.waveforms", { 10, 10, 337, 278 } } } },
        { "fractions truncate toward zero", R"({"items": {"a": [10.9, -3.7, 337, 278]}})",
          { { "a", { 10, -3, 337, 278 } } } },
        { "other version", R"({"version": 7, "items": {"a": [1, 2, 3, 4]}})", { { "a", { 1, 2, 3, 4 } } } },
        { "bad entries skipped, good kept",
          R"({"items": {"short": [1, 2, 3], "long": [1, 2, 3, 4, 5], "text": "1,2,3,4",
                        "object": {"x": 1}, "number": 5, "good": [5, 6, 7, 8]}})",
          { { "good", { 5, 6, 7, 8 } } } },
        { "element conversions", R"({"items": {"a": ["12abc", true, null, [1]]}})", { { "a", { 12, 1, 0, 0 } } } },
        { "negative sizes become 0", R"({"items": {"a": [-5, -6, 0, -20]}})", { { "a", { -5, -6, 0, 0 } } } },
        { "huge numbers clamp to the range", R"({"items": {"a": [1e300, -1e300, 9999999999, 2147483647]}})",
          { { "a", { 10000, -10000, 10000, 10000 } } } },
        { "huge texts clamp", R"({"items": {"a": ["99999999999999999999", "-99999999999999999999", "10001", "-1"]}})",
          { { "a", { 10000, -10000, 10000, 0 } } } },
        { "boundaries kept", R"({"items": {"a": [-10000, 10000, 10000, 0], "b": [10000, -10000, 0, 10000]}})",
          { { "a", { -10000, 10000, 10000, 0 } }, { "b", { 10000, -10000, 0, 10000 } } } },
        { "just beyond the boundaries", R"({"items": {"a": [-10001, 10001, 10001, -1]}})",
          { { "a", { -10000, 10000, 10000, 0 } } } },
        { "later duplicate wins", R"({"items": {"a": [1, 1, 1, 1], "a": [2, 2, 2, 2]}})", { { "a", { 2, 2, 2, 2 } } } },
        { "empty items", R"({"items": {}})", {} },
        { "malformed json", R"({"items": {"a": [1, 2, 3, 4]})", {}, false },
        { "an empty key", R"({"items": {"": [1, 2, 3, 4], "a": [1, 2, 3, 4]}})", {}, false },
        { "empty file", "", {}, false },
        { "root is an array", R"([{"items": {"a": [1, 2, 3, 4]}}])", {}, false },
        { "no items", R"({"version": 1})", {}, false },
        { "items is an array", R"({"items": [[1, 2, 3, 4]]})", {}, false },
        { "binary junk", "\x01\x02\xff\xfe{{[[", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        write (c.content);
        // The stale item shows that each load replaces every override, not just the ones present
        // in the file.
        store.set ("stale.item", { 1, 1, 1, 1 });

        // load returns true whenever the file exists, even when its content cannot be read.
        EXPECT_TRUE (store.load (layoutFile));
        EXPECT_EQ (store.overrides, c.expected);
        EXPECT_EQ (store.readError.isEmpty(), c.readable) << store.readError;
        EXPECT_EQ (store.file, layoutFile);
        // The stamp is taken while loading, so the reload checks compare against the file as it
        // was read.
        EXPECT_NE (store.stamp, 0);
        EXPECT_EQ (store.stamp, LayoutStore::getChangeStamp (layoutFile));
    }
}

TEST_F (LayoutStoreTest, LoadOfMissingFileClearsOverridesAndReturnsFalse)
{
    store.set ("main.waveforms", { 1, 2, 3, 4 });
    store.getBounds ("main.line", { 0, 0, 5, 5 });

    // For a missing file, load returns false, empties the overrides, sets the stamp to 0 and still
    // remembers the file. Defaults and drawn ids are kept.
    EXPECT_FALSE (store.load (layoutFile));
    EXPECT_TRUE (store.overrides.empty());
    EXPECT_EQ (store.stamp, 0);
    EXPECT_EQ (store.file, layoutFile);
    EXPECT_EQ (store.defaults.count ("main.line"), 1u);
    EXPECT_EQ (store.drawnIds.count ("main.line"), 1u);
}

TEST_F (LayoutStoreTest, ChangeStampSeesEveryWriteWithinOneSecond)
{
    // Both a missing file and a directory give stamp 0, the value that means there is no layout
    // file.
    EXPECT_EQ (LayoutStore::getChangeStamp (layoutFile), 0);
    EXPECT_EQ (LayoutStore::getChangeStamp (dir), 0);

    // Sets the access and modification times to the same second with a chosen nanosecond part.
    // This is finer than JUCE's setLastModificationTime allows.
    const auto setNanoTime = [this] (long nanoseconds)
    {
        const timespec times[2] = { { 1700000000, nanoseconds }, { 1700000000, nanoseconds } };
        ASSERT_EQ (utimensat (AT_FDCWD, layoutFile.getFullPathName().toRawUTF8(), times, 0), 0);
    };

    // Rewritten in place, same size, within the same millisecond.
    write (R"({"items": {"a": [1, 2, 3, 4]}})");
    setNanoTime (1000);
    const auto first = LayoutStore::getChangeStamp (layoutFile);
    EXPECT_NE (first, 0);
    write (R"({"items": {"a": [5, 6, 7, 8]}})");
    setNanoTime (1000);
    // The same size and the same time down to the nanosecond give the same stamp for an in-place
    // rewrite.
    EXPECT_EQ (LayoutStore::getChangeStamp (layoutFile), first);
    setNanoTime (2000);
    // Changing only the nanosecond part changes the stamp, so a rewrite within one second is still
    // seen.
    EXPECT_NE (LayoutStore::getChangeStamp (layoutFile), first);

    // Two saves of the same size at the same time: each replaces the file.
    store.set ("a", { 1, 2, 3, 4 });
    // save replaces the file. Even with equal size and times forced, the second save's stamp
    // differs from the first.
    ASSERT_TRUE (store.save (layoutFile));
    setNanoTime (0);
    const auto saved = LayoutStore::getChangeStamp (layoutFile);
    store.set ("a", { 5, 6, 7, 8 });
    ASSERT_TRUE (store.save (layoutFile));
    setNanoTime (0);
    EXPECT_NE (LayoutStore::getChangeStamp (layoutFile), saved);
}

TEST_F (LayoutStoreTest, ReloadFollowsTheFileThroughChangesAndDeletion)
{
    write (R"({"items": {"a": [1, 2, 3, 4]}})");
    setTime (1700000000000);
    store.load (layoutFile);
    // Right after a load the stamp matches, so nothing reloads.
    EXPECT_FALSE (store.reloadIfChanged());

    // Same size, same time: not noticed.
    write (R"({"items": {"a": [5, 6, 7, 8]}})");
    setTime (1700000000000);
    // An in-place rewrite with the same size and the same millisecond time keeps the stamp, so the
    // old override stays.
    EXPECT_FALSE (store.reloadIfChanged());
    EXPECT_EQ (store.overrides.at ("a"), Rect (1, 2, 3, 4));

    // Same size, new time.
    setTime (1700000001000);
    // A new time alone is enough to reload.
    EXPECT_TRUE (store.reloadIfChanged());
    EXPECT_EQ (store.overrides.at ("a"), Rect (5, 6, 7, 8));

    // Different size, same time.
    write (R"({"items": {"a": [50, 6, 7, 8]}})");
    setTime (1700000001000);
    EXPECT_TRUE (store.reloadIfChanged());
    EXPECT_EQ (store.overrides.at ("a"), Rect (50, 6, 7, 8));

    // Deleted: one reload that clears everything, then quiet.
    ASSERT_TRUE (layoutFile.deleteFile());
    // Deletion changes the stamp to 0 and triggers one reload that clears every override. After
    // that the stamp stays 0 and nothing reloads.
    EXPECT_TRUE (store.reloadIfChanged());
    EXPECT_TRUE (store.overrides.empty());
    EXPECT_FALSE (store.reloadIfChanged());

    // Created again: picked up.
    write (R"({"items": {"b": [1, 1, 1, 1]}})");
    // A file that reappears has a non-zero stamp, so it is picked up again.
    EXPECT_TRUE (store.reloadIfChanged());
    EXPECT_EQ (store.overrides.count ("b"), 1u);
}

TEST_F (LayoutStoreTest, ReloadBeforeAnyLoadUsesTheUserLayoutFile)
{
    // getDefaultFile is under HOME, in the user's config folder.
    const auto userFile = LayoutStore::getDefaultFile();
    ASSERT_TRUE (userFile.getFullPathName().startsWith (juce::SystemStats::getEnvironmentVariable ("HOME", "?")));
    EXPECT_TRUE (userFile.getFullPathName().endsWith ("/.config/Orvanta/layout.json"));

    EXPECT_FALSE (store.reloadIfChanged()); // no file, stamp 0

    // This writes the real user file, so it is deleted again at the end of the test.
    ASSERT_TRUE (userFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (userFile.replaceWithText (R"({"items": {"main.output": [1, 2, 3, 4]}})"));
    // A store that has loaded nothing reloads from the default file once that file exists, and
    // afterwards remembers it as its file.
    EXPECT_TRUE (store.reloadIfChanged());
    EXPECT_EQ (store.file, userFile);
    EXPECT_EQ (store.overrides.at ("main.output"), Rect (1, 2, 3, 4));
    userFile.deleteFile();
}

TEST_F (LayoutStoreTest, ApplyToChildrenRecordsBuiltInBoundsAndMovesOverriddenChildren)
{
    juce::Component parent, moved, kept, anonymous, grandchild;
    moved.setComponentID ("p.moved");
    kept.setComponentID ("p.kept");
    grandchild.setComponentID ("p.grandchild");
    // anonymous has no component id, and grandchild is not a direct child of parent, so the store
    // handles neither of them.
    for (auto* c : { &moved, &kept, &anonymous })
        parent.addChildComponent (c);
    kept.addChildComponent (grandchild);

    moved.setBounds (0, 0, 10, 10);
    kept.setBounds (20, 0, 10, 10);
    anonymous.setBounds (40, 0, 10, 10);
    grandchild.setBounds (1, 1, 2, 2);
    store.overrides["p.moved"] = { 5, 6, 70, 80 };
    store.overrides["p.grandchild"] = { 9, 9, 9, 9 };

    // Only direct children with ids take part. The store records each one's current bounds as its
    // default and moves it when an override exists. Nothing is drawn, so drawnIds stays empty.
    store.applyToChildren (parent);

    EXPECT_EQ (moved.getBounds(), Rect (5, 6, 70, 80));
    EXPECT_EQ (kept.getBounds(), Rect (20, 0, 10, 10));
    EXPECT_EQ (anonymous.getBounds(), Rect (40, 0, 10, 10));
    EXPECT_EQ (grandchild.getBounds(), Rect (1, 1, 2, 2));
    EXPECT_EQ (store.defaults, (Items { { "p.moved", { 0, 0, 10, 10 } }, { "p.kept", { 20, 0, 10, 10 } } }));
    EXPECT_TRUE (store.drawnIds.empty());

    // The first bounds seen stay the default; without an override the child goes back to it.
    store.applyToChildren (parent);
    EXPECT_EQ (store.defaults.at ("p.moved"), Rect (0, 0, 10, 10));
    // Once the override is gone, the next apply puts the child back at its recorded default.
    store.resetItem ("p.moved");
    store.applyToChildren (parent);
    EXPECT_EQ (moved.getBounds(), Rect (0, 0, 10, 10));
    EXPECT_EQ (store.getEffectiveBounds ("p.moved"), Rect (0, 0, 10, 10));
}

TEST_F (LayoutStoreTest, OverridesReachComponentsAndPaintOnlyWithinTheRange)
{
    juce::Component parent, child;
    child.setComponentID ("p.child");
    parent.addChildComponent (child);
    child.setBounds (0, 0, 10, 10);
    // Extreme values test the clamping on both paths: applying to a child, and asking for a drawn
    // item's bounds.
    store.overrides["p.child"] = { std::numeric_limits<int>::max(), 4, -50, std::numeric_limits<int>::max() };
    store.overrides["p.drawn"] = { 7, std::numeric_limits<int>::min(), -5, 0 };

    store.applyToChildren (parent);
    // x clamps to 10000, a negative width becomes 0, and the height clamps to 10000.
    EXPECT_EQ (child.getBounds(), Rect (10000, 4, 0, 10000));
    EXPECT_EQ (store.getBounds ("p.drawn", { 0, 0, 10, 10 }), Rect (7, -10000, 0, 0));
}

TEST_F (LayoutStoreTest, SetKeepsBoundsWithinTheRange)
{
    // This default is already at the range limit, which is what lets the clamped value below equal
    // it.
    store.getBounds ("a.x", { 10000, 0, 10000, 5 });

    // set clamps before it stores: 999999 becomes 10000, -999999 becomes -10000, and the negative
    // height becomes 0.
    store.set ("a.x", { 999999, -999999, 999999, -3 });
    EXPECT_EQ (store.overrides.at ("a.x"), Rect (10000, -10000, 10000, 0));

    // Limited to exactly the built-in bounds: no override.
    store.set ("a.x", { 20000, 0, 20000, 5 });
    // Clamping happens before the comparison with the default. 20000 clamps to 10000, which equals
    // the default, so no override is kept.
    EXPECT_FALSE (store.hasOverride ("a.x"));
}

TEST_F (LayoutStoreTest, GetBoundsRegistersDrawnItemsWithTheirLatestBuiltInBounds)
{
    // An id the store has never seen has an empty effective rectangle.
    EXPECT_EQ (store.getEffectiveBounds ("spectro.graph"), Rect());

    EXPECT_EQ (store.getBounds ("spectro.graph", { 1, 2, 3, 4 }), Rect (1, 2, 3, 4));
    // Unlike applyToChildren, which keeps the first bounds seen, getBounds records the latest
    // built-in bounds each time.
    EXPECT_EQ (store.getBounds ("spectro.graph", { 5, 6, 7, 8 }), Rect (5, 6, 7, 8));
    EXPECT_EQ (store.defaults.at ("spectro.graph"), Rect (5, 6, 7, 8));
    EXPECT_EQ (store.drawnIds, std::set<juce::String> { "spectro.graph" });

    // Once an override exists, getBounds returns it whatever built-in bounds the caller passes.
    store.set ("spectro.graph", { 10, 10, 10, 10 });
    EXPECT_EQ (store.getBounds ("spectro.graph", { 5, 6, 7, 8 }), Rect (10, 10, 10, 10));
    EXPECT_EQ (store.getEffectiveBounds ("spectro.graph"), Rect (10, 10, 10, 10));
}

TEST_F (LayoutStoreTest, SetEqualToDefaultRemovesTheOverride)
{
    store.getBounds ("a.x", { 1, 2, 3, 4 });

    store.set ("a.x", { 1, 2, 3, 5 });
    EXPECT_TRUE (store.hasOverride ("a.x"));
    store.set ("a.x", { 1, 2, 3, 4 });
    EXPECT_FALSE (store.hasOverride ("a.x"));

    // An id with no recorded default always keeps its override, even an all-zero rectangle.
    store.set ("never.seen", { 0, 0, 0, 0 });
    EXPECT_TRUE (store.hasOverride ("never.seen"));
}

TEST_F (LayoutStoreTest, ResetsRemoveOnlyOverrides)
{
    for (auto id : { "main.waveforms", "main.line", "main.x.y", "mainly.x", "main", "spectro.graph", "Main.x" })
        store.set (id, { 1, 1, 1, 1 });
    store.getBounds ("main.line", { 0, 0, 1, 2 });

    // resetPrefix removes "main" followed by a dot. It leaves "main" itself, "mainly.x", other
    // prefixes and differently cased "Main.x", so 7 overrides become 4.
    store.resetPrefix ("main");
    EXPECT_EQ (store.overrides.size(), 4u);
    for (auto id : { "mainly.x", "main", "spectro.graph", "Main.x" })
        EXPECT_TRUE (store.hasOverride (id)) << id;

    store.resetItem ("mainly.x");
    EXPECT_FALSE (store.hasOverride ("mainly.x"));
    // resetAll clears every override, but defaults and drawn ids are kept.
    store.resetAll();
    EXPECT_TRUE (store.overrides.empty());
    EXPECT_EQ (store.defaults.count ("main.line"), 1u);
    EXPECT_EQ (store.drawnIds.count ("main.line"), 1u);
}

TEST_F (LayoutStoreTest, SaveWritesOnlyWhatDiffersInIdOrder)
{
    store.getBounds ("b.same", { 1, 2, 3, 4 });
    store.getBounds ("c.moved", { 1, 2, 3, 4 });
    store.overrides["b.same"] = { 1, 2, 3, 4 };    // equal to its default
    store.overrides["c.moved"] = { 9, 8, 7, 6 };
    store.overrides["a.unknown"] = { -1, 0, 0, 2 }; // no default: always kept
    store.overrides["Z.upper"] = { 1, 1, 1, 1 };

    // The "new" folder does not exist yet, so save must create the parent folder.
    const auto target = dir.getChildFile ("new").getChildFile ("layout.json");
    ASSERT_TRUE (store.save (target));
    EXPECT_EQ (store.file, target);
    EXPECT_EQ (store.stamp, LayoutStore::getChangeStamp (target));
    EXPECT_NE (store.stamp, 0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    // Items are sorted by id with uppercase first ("Z" before "a"), indented by two spaces per
    // level, each number on its own line, with CR LF line ends. "b.same" is absent because it
    // equals its default.
    const juce::String expected = juce::StringArray {
        "{", "  \"version\": 1,", "  \"items\": {",
        "    \"Z.upper\": [", "      1,", "      1,", "      1,", "      1", "    ],",
        "    \"a.unknown\": [", "      -1,", "      0,", "      0,", "      2", "    ],",
        "    \"c.moved\": [", "      9,", "      8,", "      7,", "      6", "    ]",
        "  }", "}" }.joinIntoString ("\r\n");
    EXPECT_EQ (bytes.toString(), expected); // UTF-8, no byte-order mark, CR LF

    LayoutStore reread;
    ASSERT_TRUE (reread.load (target));
    EXPECT_EQ (reread.overrides, (Items { { "Z.upper", { 1, 1, 1, 1 } },
                                          { "a.unknown", { -1, 0, 0, 2 } },
                                          { "c.moved", { 9, 8, 7, 6 } } }));
    // Only layout.json is in the new folder, so no temporary file is left behind.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (LayoutStoreTest, SaveIntoAFolderThatCannotExistFailsAndWritesNothing)
{
    // A plain file where the folder should be makes creating the folder impossible.
    const auto blocker = dir.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto target = blocker.getChildFile ("layout.json");
    store.set ("a.x", { 1, 2, 3, 4 });

    // A failed save still remembers the target file, but the stamp stays 0 and nothing is created
    // or changed.
    EXPECT_FALSE (store.save (target));
    EXPECT_EQ (store.file, target);
    EXPECT_EQ (store.stamp, 0);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A write that stops part-way (disk full) must leave the old file whole and report failure.
TEST_F (LayoutStoreTest, SaveThatRunsOutOfSpaceKeepsTheOldFile)
{
    // The old file is well under 64 bytes. Twenty items are not, so the simulated disk fills
    // during the write.
    const char* old = R"({"items": {"old.item": [1, 2, 3, 4]}})";
    write (old);
    setTime (1700000000000);
    for (int i = 0; i < 20; ++i)
        store.set ("page.item" + juce::String (i), { i, i, i, i });

    const bool ok = saveWithRoomFor (64);

    EXPECT_FALSE (ok);
    EXPECT_EQ (layoutFile.loadFileAsString(), juce::String (old));
    // After the failure the store's stamp matches the untouched old file, so the old file is not
    // reloaded as if it were new.
    EXPECT_EQ (store.stamp, LayoutStore::getChangeStamp (layoutFile));
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left behind

    // With room again, the same save goes through.
    EXPECT_TRUE (store.save (layoutFile));
    // A second store reads the file back, which proves that this save wrote every item.
    LayoutStore reread;
    reread.load (layoutFile);
    EXPECT_EQ (reread.overrides, store.overrides);
}
// What the editor's next save would destroy: each file that cannot be read.
TEST_F (LayoutStoreTest, UnreadableFilesAreNamedAndKeptBesideTheFirstSave)
{
    // 300 nested brackets is more than the 256 levels a readable file may have.
    juce::String deep;
    for (int i = 0; i < 300; ++i)
        deep << "[";
    // The same brackets inside a member name must not count as nesting.
    const juce::String deepInString = "{\"items\": {\"" + juce::String::repeatedString ("[", 300) + "\": [1, 2, 3, 4]}}";

    struct Case
    {
        const char* name;
        juce::String content;
        const char* reason;
    };
    // The truncated case gives an empty reason, which every readError contains, so only the
    // non-empty check below applies to it.
    const Case cases[] = {
        { "truncated", R"({"items": {"a": [1, 2)", "" },
        { "nested beyond the limit", "{\"items\": {\"a\": " + deep + "}}", "nested deeper than 256 levels" },
        { "larger than 1 MiB", "{\"items\": {}}" + juce::String::repeatedString (" ", 1024 * 1024), "larger than 1 MiB" },
        { "not an object", "[1, 2, 3]", "not hold a JSON object" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A kept copy from the previous case is removed, so each case's copy goes to the plain
        // ".unreadable" name.
        layoutFile.getSiblingFile ("layout.json.unreadable").deleteFile();
        ASSERT_TRUE (layoutFile.replaceWithText (c.content));

        // load still succeeds for an unreadable file. It just keeps no overrides and names the
        // reason.
        EXPECT_TRUE (store.load (layoutFile));
        EXPECT_TRUE (store.overrides.empty());
        EXPECT_TRUE (store.readError.contains (c.reason)) << store.readError;
        EXPECT_FALSE (store.readError.isEmpty());

        store.set ("a.x", { 1, 2, 3, 4 });
        // The first save over an unreadable file keeps that file's exact content beside it and
        // clears readError.
        ASSERT_TRUE (store.save (layoutFile));
        EXPECT_EQ (store.keptUnreadableFile, layoutFile.getSiblingFile ("layout.json.unreadable"));
        EXPECT_EQ (store.keptUnreadableFile.loadFileAsString(), c.content);
        EXPECT_TRUE (store.readError.isEmpty());

        // The new file is readable; the next save keeps nothing more.
        ASSERT_TRUE (store.save (layoutFile));
        // A save over a readable file keeps nothing, and keptUnreadableFile goes back to an empty
        // File.
        EXPECT_EQ (store.keptUnreadableFile, juce::File());
        LayoutStore reread;
        reread.load (layoutFile);
        EXPECT_TRUE (reread.readError.isEmpty());
        EXPECT_EQ (reread.overrides, (Items { { "a.x", { 1, 2, 3, 4 } } }));
    }

    // Brackets inside a string are not nesting.
    ASSERT_TRUE (layoutFile.replaceWithText (deepInString));
    store.load (layoutFile);
    // With the brackets only inside a name, the file reads cleanly and its one item loads.
    EXPECT_TRUE (store.readError.isEmpty()) << store.readError;
    EXPECT_EQ (store.overrides.size(), 1u);
}

TEST_F (LayoutStoreTest, KeepingAnUnreadableFileNeverOverwritesOneKeptBefore)
{
    const auto kept = layoutFile.getSiblingFile ("layout.json.unreadable");
    ASSERT_TRUE (kept.replaceWithText ("kept before"));
    ASSERT_TRUE (layoutFile.replaceWithText ("broken"));
    store.load (layoutFile);

    // An earlier kept copy is left alone. The new copy goes under another name, and it still holds
    // the broken content.
    ASSERT_TRUE (store.save (layoutFile));
    EXPECT_EQ (kept.loadFileAsString(), "kept before");
    EXPECT_NE (store.keptUnreadableFile, kept);
    EXPECT_EQ (store.keptUnreadableFile.loadFileAsString(), "broken");
}

TEST_F (LayoutStoreTest, AFailedSaveLeavesTheUnreadableFileInPlace)
{
    ASSERT_TRUE (layoutFile.replaceWithText ("broken"));
    store.load (layoutFile);
    for (int i = 0; i < 20; ++i)
        store.set ("page.item" + juce::String (i), { i, i, i, i });

    // The save fails part-way, so the broken file must stay where it is.
    const bool ok = saveWithRoomFor (64);

    EXPECT_FALSE (ok);
    EXPECT_EQ (layoutFile.loadFileAsString(), "broken");
    // readError is still set, so the next successful save will still keep the broken file.
    EXPECT_FALSE (store.readError.isEmpty());
    // No kept copy and no temporary file exist, only the original.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 1);
}
} // namespace

namespace
{
// Numbers the framework's parser would wrap are the too-large numbers they are.
TEST_F (LayoutStoreTest, NumbersBeyondTheLimitsAreKeptAtTheLimitNeverWrapped)
{
    // Each value is used as both x and width. x clamps to ±10000 and width to 0..10000, so a huge
    // negative value gives -10000 and 0.
    struct Case { const char* value; int x, width; };
    const Case cases[] = {
        { "18446744073709551617", 10000, 10000 }, // 2^64 + 1 wraps to 1
        { "5e4294967297", 10000, 10000 },          // the exponent wraps to 1
        { "123456789012345678901234567890", 10000, 10000 },
        { "1e999", 10000, 10000 },
        { "9223372036854775808", 10000, 10000 },
        { "-18446744073709551617", -10000, 0 },
        { "-5e4294967297", -10000, 0 },
        { "5e-4294967297", 0, 0 },                 // below 1: the integer conversion gives 0
        { "0.000e99999999999", 0, 0 },
        { "1.5e3", 1500, 1500 },
        { "12.9", 12, 12 },
        { "0.5", 0, 0 },
        { "\"18446744073709551617\"", 10000, 10000 }, // a text: its leading integer
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.value);
        // b.y is a control item, and its correct reading shows that a huge number does not stop
        // the other items from loading.
        write (("{\"items\": {\"a.x\": [" + juce::String (k.value) + ", 1, " + k.value + ", 2], \"b.y\": [1, 2, 3, 4]}}")
                   .toRawUTF8());
        ASSERT_TRUE (store.load (layoutFile));
        EXPECT_TRUE (store.readError.isEmpty()) << store.readError;
        // Values at or below 1 in magnitude go to 0, fractions truncate, as 12.9 to 12, and
        // exponent forms are evaluated, as 1.5e3 to 1500.
        EXPECT_EQ (store.overrides["a.x"], Rect (k.x, 1, k.width, 2));
        EXPECT_EQ (store.overrides["b.y"], Rect (1, 2, 3, 4));
    }
}

// Text the framework's parser asserts on is refused before it gets there.
TEST_F (LayoutStoreTest, EmptyNamesAndLoneMinusSignsAreRefusedWithoutAnAssertion)
{
    struct Case { const char* content; const char* reason; };
    // An empty member name at any depth, or a minus sign that is not followed by a digit, makes
    // the file unreadable. The store detects this itself, before the framework parser runs.
    const Case cases[] = {
        { R"({"items": {"": [1, 2, 3, 4], "a.x": [1, 2, 3, 4]}})", "it has a member with an empty name" },
        { R"({"": 1, "items": {}})", "it has a member with an empty name" },
        { R"({"items": {"a.x": [1, 2, 3, 4], "b.y": {"" : 2}}})", "it has a member with an empty name" },
        { R"({"items": {"a.x": [-, 2, 3, 4]}})", "it has a minus sign without a number" },
        { R"({"items": {"a.x": [- x, 2, 3, 4]}})", "it has a minus sign without a number" },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.content);
        write (k.content);
        // AssertionWatch captures assertion text printed while it lives, and take returns what was
        // captured.
        AssertionWatch watch;
        EXPECT_TRUE (store.load (layoutFile));
        const auto printed = watch.take();
        EXPECT_TRUE (printed.empty()) << printed;
        // readError must be exactly the reason given here.
        EXPECT_EQ (store.readError, k.reason);
        EXPECT_TRUE (store.overrides.empty());
    }

    // An empty text as a value, and names and numbers inside texts, are fine.
    write (R"({"note": "", "items": {"a.x": [1, 2, 3, 4], "b\"\":-": [" - ", 2, 3, 4]}})");
    EXPECT_TRUE (store.load (layoutFile));
    EXPECT_TRUE (store.readError.isEmpty()) << store.readError;
    EXPECT_EQ (store.overrides.size(), 2u);
}

// The written size is what the reader's and writer's limits are measured in.
TEST_F (LayoutStoreTest, SavedBytesIsTheSizeOfTheWrittenFile)
{
    // The ids cover quotes, backslashes, control characters, two-, three- and four-byte UTF-8, and
    // a raw control character, each of which needs escaping or multibyte output.
    const juce::String ids[] = {
        "a.plain", "q.\"quoted\\", "c.\t\n\r\b\f\a", juce::String::fromUTF8 ("u.\xc3\xa9\xe6\x97\xa5"),
        juce::String::fromUTF8 ("e.\xf0\x9f\x8e\xb9"), juce::String::charToString (1) + "ctl",
    };
    // An empty store saves 40 bytes, just the version line and empty items.
    EXPECT_EQ (store.savedBytes(), 40);
    ASSERT_TRUE (store.save (layoutFile));
    EXPECT_EQ (layoutFile.getSize(), store.savedBytes());

    int v = 0;
    for (const auto& id : ids)
    {
        // Positions near -10000 are used so the numbers have different digit counts and signs,
        // which savedBytes must count exactly.
        store.set (id, { -10000 + v, 10000, v, 7 });
        v += 37;
        ASSERT_TRUE (store.save (layoutFile));
        EXPECT_EQ (layoutFile.getSize(), store.savedBytes()) << id;
    }
}

// The size of a layout as each item is added: layoutJsonBytes of all of them.
struct GrowingLayout
{
    void add (const juce::String& id, Rect r)
    {
        items[id] = r;
        // layoutJsonBytes of one item includes the 40-byte empty layout. That is removed, and 1 is
        // added for the comma between this item and the next.
        bytes += layoutJsonBytes ({ { id, r } }) - 40 + 1;
    }

    // With n items there are n - 1 commas, so one extra comma is taken off. An empty layout is
    // exactly 40 bytes.
    juce::int64 size() const { return items.empty() ? 40 : bytes - 1; }

    Items items;
    juce::int64 bytes = 40;
};

// A compact file near the reading limit grows several times when written in the
// indented form: the store refuses what it could not write back within the limit.
TEST_F (LayoutStoreTest, ALayoutThatWouldBeSavedLargerThanTheLimitIsNotRead)
{
    juce::String compact ("{\"items\":{");
    compact.preallocateBytes ((size_t) LayoutStore::maxFileBytes); // appends without copying
    GrowingLayout layout;
    // Items are added until the indented size first exceeds the limit. The compact text stays
    // below the limit, as checked below.
    for (int i = 0; layout.size() <= LayoutStore::maxFileBytes; ++i)
    {
        const auto id = "p." + juce::String (i);
        compact << (i > 0 ? "," : "") << "\"" << id << "\":[1,2,3,4]";
        layout.add (id, { 1, 2, 3, 4 });
    }
    compact << "}}";
    auto items = layout.items;
    // This confirms the running sum matches layoutJsonBytes of the whole layout, so the limit
    // really is exceeded.
    ASSERT_EQ (layoutJsonBytes (items), layout.size());
    ASSERT_LT (compact.length(), LayoutStore::maxFileBytes);
    write (compact.toRawUTF8());

    EXPECT_TRUE (store.load (layoutFile));
    // The compact file is within the reading limit, but its indented form is not, so the store
    // refuses it before taking any item.
    EXPECT_EQ (store.readError, "saved again it would be larger than 1 MiB");
    EXPECT_TRUE (store.overrides.empty());

    // One item fewer is read, and what it writes reads back.
    items.erase (std::prev (items.end()));
    // The erased item is the last in id order, not the last one added, so this assertion confirms
    // that what remains fits.
    ASSERT_LE (layoutJsonBytes (items), LayoutStore::maxFileBytes);
    store.overrides = items;
    ASSERT_TRUE (store.save (layoutFile));
    LayoutStore reread;
    ASSERT_TRUE (reread.load (layoutFile));
    EXPECT_TRUE (reread.readError.isEmpty()) << reread.readError;
    EXPECT_EQ (reread.overrides, items);
}

TEST_F (LayoutStoreTest, NothingLargerThanTheReadingLimitIsWritten)
{
    const char* old = R"({"items": {"old.item": [1, 2, 3, 4]}})";
    write (old);
    // The 2000-character names make each item large, so only a few hundred items pass the limit.
    const juce::String longName (juce::String::repeatedString ("n", 2000));
    GrowingLayout layout;
    for (int i = 0; layout.size() <= LayoutStore::maxFileBytes; ++i)
        layout.add (longName + juce::String (i), { i, i, i, i });
    store.overrides = layout.items;
    // savedBytes reports the size without writing, and here it is already above maxFileBytes.
    ASSERT_GT (store.savedBytes(), LayoutStore::maxFileBytes);

    // The oversize save is refused, and the old file keeps its exact content.
    EXPECT_FALSE (store.save (layoutFile));
    EXPECT_EQ (layoutFile.loadFileAsString(), juce::String (old));
}
} // namespace
