/*
 * Tests for the layout editor's content component, the panel around the canvas and its toolbar,
 * through its own fields, buttons, list models and callbacks rather than through real mouse and
 * key events. The fixture builds one EditorContent per test and records every dirty-state change
 * it reports. Most tests then edit the process-wide LayoutStore singleton, call layoutEdited,
 * save, revert or timerCallback, and check the store, the painted components, the status line and
 * the files in the application data folder. A last group checks EditorWindow's pure functions that
 * fit the window frame into a screen's work area, with and without desktop scaling.
 */
#include <gtest/gtest.h>

#include "editor/CanvasOverlay.h"
#include "editor/EditorContent.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorTest.h"
#include "tests/ui/AssertionCounter.h"
#include "tests/ui/PaintTestUtils.h"
#include "ui/LayoutJson.h"
#include "ui/LayoutStore.h"
#include "ui/MainComponent.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Folder that holds layout.json, the recovery file and any settings or tuning file. Tests create,
// fill and delete it directly, so each one sees the disk exactly as it arranged it.
juce::File appDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Orvanta");
}

// Every test starts from no layout file and no overrides in the process's store,
// and ends without a framework assertion.
class EditorContentTest : public EditorTest
{
protected:
    // The folder is removed after the base set-up, so the editor built next finds no layout.json,
    // no recovery file and no tuning data left by an earlier test.
    void SetUp() override
    {
        EditorTest::SetUp();
        appDataFolder().deleteRecursively();
    }

    void TearDown() override
    {
        // The content goes first because destroying it can write files and raise framework
        // assertions. Both have to happen before the assertion check and before the folder is
        // cleared, or they would leak into the next test.
        content.reset();
        EXPECT_TRUE (assertions.failures.isEmpty()) << assertions.failures.joinIntoString ("\n");
        // Clears whatever the destroyed content wrote, such as a recovery file kept at shutdown.
        appDataFolder().deleteRecursively();
        EditorTest::TearDown();
    }

    // Builds a fresh content and replaces any earlier one. The default 1700 x 940 is the size the
    // layout and window tests take as full size. Tests that reopen the editor call this again
    // after content.reset() to act as a new start.
    EditorContent& make (int width = 1700, int height = 940)
    {
        content = std::make_unique<EditorContent>();
        // Records each reported dirty change in order, so tests can check that a change is
        // reported once and not repeated on later edits.
        content->onDirtyChanged = [this] (bool isDirty) { dirtyCalls.push_back (isDirty); };
        content->setSize (width, height);
        return *content;
    }

    // Moves the first control of the current page by the given offset, as an edit would.
    juce::String moveFirstControl (int dx)
    {
        // The store is a singleton shared by the content and the test, so a change made here is
        // what the editor then reads as the edit.
        auto& store = LayoutStore::getInstance();
        for (const auto& item : content->pageItems)
        {
            // Drawn items are painted text rather than child components, so the first non-drawn
            // item is the first real control on the page.
            if (! item.drawn)
            {
                // Moves by effective bounds, the override or else the built-in default, so
                // repeated calls keep adding the offset.
                store.set (item.id, store.getEffectiveBounds (item.id).translated (dx, 0));
                // Without this notification the content would not mark itself dirty, enable Save
                // or relay out the panels for the change made in the store.
                content->layoutEdited();
                return item.id;
            }
        }
        // Non-fatal, so the test goes on with an empty id and fails at its own checks.
        ADD_FAILURE() << "the page has no control";
        return {};
    }

    // Collects framework assertions raised during the test. TearDown fails the test if any were
    // counted.
    AssertionCounter assertions;
    // Held here rather than as a local so TearDown can destroy it in a set order and tests can
    // reset it to act as a quit.
    std::unique_ptr<EditorContent> content;
    // One entry per onDirtyChanged call, true when the content became dirty and false when it
    // became clean.
    std::vector<bool> dirtyCalls;
};

// A fresh editor: editor mode is on, every action button that needs a change or a selection is
// disabled, and the first of 13 pages is shown with nothing selected.
TEST_F (EditorContentTest, StartsCleanOnTheMainPageWithNothingSelected)
{
    auto& c = make();

    EXPECT_TRUE (c.getMainComponent().editorMode);
    EXPECT_FALSE (c.dirty);
    EXPECT_FALSE (c.saveButton.isEnabled());
    EXPECT_FALSE (c.revertButton.isEnabled());
    EXPECT_FALSE (c.undoButton.isEnabled());
    EXPECT_FALSE (c.resetItemButton.isEnabled());
    EXPECT_EQ (c.pageIndex, 0);
    EXPECT_EQ (c.pagesList.getSelectedRow(), 0);
    EXPECT_EQ (c.pagesModel.getNumRows(), 13);
    EXPECT_TRUE (c.getOverlay().selectedId.isEmpty());
    EXPECT_EQ (c.selectionIdLabel.getText(), "nothing selected");
    EXPECT_TRUE (c.builtInLabel.getText().isEmpty());
    EXPECT_TRUE (c.xField.getText().isEmpty());
    EXPECT_FALSE (c.xField.isEnabled());
    EXPECT_TRUE (c.statusLabel.getText().isEmpty());
    EXPECT_TRUE (dirtyCalls.empty());
}

// Gives a tuning file known text, then fakes a changed interval in the engine and destroys the
// editor. Neither the edit nor the shutdown may alter that file or create settings.xml.
TEST_F (EditorContentTest, EditorModeWritesNoSettingsAndNeverTheInstrumentsTuningFile)
{
    const auto tuning = appDataFolder().getChildFile ("tuningData.txt");
    ASSERT_TRUE (tuning.create().wasOk());
    const juce::String original ("12.50\r\n-3.00\r\n");
    ASSERT_TRUE (tuning.replaceWithText (original));

    // An interval edit in the editor, then its shut-down: both write the tuning file.
    auto& tracker = make().getMainComponent().engine.intervalTracker;
    // Index 0 and the changed flag are all the tracker needs to see this as an edit worth writing.
    tracker.intervalCents[0].store (42.0f);
    tracker.changed.store (true);
    // Destroying the content is the shutdown path under test.
    content.reset();

    // Compared byte for byte, so even a rewrite with the same values in another number format
    // would fail.
    EXPECT_EQ (tuning.loadFileAsString(), original);
    EXPECT_FALSE (appDataFolder().getChildFile ("settings.xml").exists());
}

// One edit makes the content dirty exactly once. A save writes layout.json, reports its full path,
// turns clean, and writes a file that a separate store reads back with the same overrides as the
// live one.
TEST_F (EditorContentTest, AnEditMakesItDirtyAndSaveWritesTheLayoutFileWhole)
{
    auto& c = make();
    const auto id = moveFirstControl (7);

    EXPECT_TRUE (c.dirty);
    EXPECT_TRUE (c.saveButton.isEnabled());
    EXPECT_TRUE (c.revertButton.isEnabled());
    // A single true: the edit reports dirty once.
    EXPECT_EQ (dirtyCalls, std::vector<bool> { true });

    c.save();

    const auto file = appDataFolder().getChildFile ("layout.json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("\"" + id + "\""));
    EXPECT_EQ (c.statusLabel.getText(), "Saved " + file.getFullPathName());
    EXPECT_FALSE (c.dirty);
    EXPECT_FALSE (c.saveButton.isEnabled());
    // Saving adds exactly one false, the move back to clean.
    EXPECT_EQ (dirtyCalls, (std::vector<bool> { true, false }));

    // A separate store instance, so this reading cannot share state with the singleton it is
    // compared against.
    LayoutStore reread;
    ASSERT_TRUE (reread.load (file));
    EXPECT_EQ (reread.overrides, LayoutStore::getInstance().overrides);
}

// Save from the overlay's shortcut with nothing changed still creates the file. No dirty change is
// reported, since the state was clean before and after.
TEST_F (EditorContentTest, SavingWithoutChangesStillWritesTheFile)
{
    auto& c = make();
    // The overlay reaches the save through its onSave callback, which the content connects to its
    // own save.
    c.getOverlay().onSave();

    const auto file = appDataFolder().getChildFile ("layout.json");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (c.statusLabel.getText(), "Saved " + file.getFullPathName());
    EXPECT_TRUE (dirtyCalls.empty());
}

// A write that fails keeps the edit unsaved. The status names the path and the reason, and the
// folder that blocked the write is left in place.
TEST_F (EditorContentTest, AFailedSaveIsReportedAndKeepsTheLayoutDirty)
{
    auto& c = make();
    moveFirstControl (5);

    // A folder where the file should be makes every write fail.
    const auto file = appDataFolder().getChildFile ("layout.json");
    // Creating a file inside layout.json makes layout.json a folder, which no file write can
    // replace.
    ASSERT_TRUE (file.getChildFile ("keep").create().wasOk());

    c.save();

    // The reason names the blocking folder, not a generic write error.
    EXPECT_EQ (c.statusLabel.getText(), "Could not write " + file.getFullPathName() + ": layout.json is a folder");
    EXPECT_TRUE (c.dirty);
    EXPECT_TRUE (c.saveButton.isEnabled());
    EXPECT_EQ (dirtyCalls, std::vector<bool> { true });
    EXPECT_TRUE (file.isDirectory());
}

// After one good save the file is made read-only. The second save returns false, keeps the content
// dirty, leaves the file's text as it was and says why.
TEST_F (EditorContentTest, AReadOnlyLayoutFileIsNotReplacedAndTheStatusSaysWhy)
{
    auto& c = make();
    moveFirstControl (5);
    ASSERT_TRUE (c.save());
    const auto file = appDataFolder().getChildFile ("layout.json");
    const auto saved = file.loadFileAsString();
    // On this platform setReadOnly changes the file's permission bits, so the later replace is
    // refused by the file system.
    ASSERT_TRUE (file.setReadOnly (true));

    moveFirstControl (5);
    EXPECT_FALSE (c.save());
    EXPECT_EQ (c.statusLabel.getText(), "Could not write " + file.getFullPathName() + ": layout.json is read-only");
    EXPECT_TRUE (c.dirty);
    EXPECT_EQ (file.loadFileAsString(), saved);
    // Restored so TearDown's recursive delete can remove the file.
    file.setReadOnly (false);
}

// Saves one move, then makes an unsaved second move with an undo entry. Revert must bring back the
// saved bounds in the store and on the real component, clear the undo history and turn clean.
TEST_F (EditorContentTest, RevertReloadsTheSavedLayoutAndEmptiesTheUndoHistory)
{
    auto& c = make();
    auto& store = LayoutStore::getInstance();
    const auto id = moveFirstControl (10);
    c.save();
    const auto saved = store.getEffectiveBounds (id);

    // The undo entry is pushed before the change, as an edit in the overlay does, so undo would
    // restore the saved bounds.
    c.getOverlay().pushUndo (id);
    store.set (id, saved.translated (0, 30));
    c.layoutEdited();
    ASSERT_TRUE (c.undoButton.isEnabled());

    // Revert reloads layout.json rather than undoing step by step. That is why the history is
    // emptied instead of being left pointing at state that no longer exists.
    c.revert();

    EXPECT_EQ (store.getEffectiveBounds (id), saved);
    EXPECT_EQ (c.getMainComponent().findChildWithID (id)->getBounds(), saved);
    EXPECT_FALSE (c.dirty);
    // An undo after a reload would restore bounds from before it, so no entry may survive.
    EXPECT_TRUE (c.getOverlay().history.empty());
    EXPECT_FALSE (c.undoButton.isEnabled());
    EXPECT_EQ (c.statusLabel.getText(), "Reloaded layout.json");
}

// With no layout.json, revert drops every override. The moved control returns to the built-in
// default kept in the store.
TEST_F (EditorContentTest, RevertWithoutAFileBringsEveryItemBackToItsBuiltInBounds)
{
    auto& c = make();
    const auto id = moveFirstControl (10);

    c.revert();

    // No override at all, not an override equal to the default.
    EXPECT_FALSE (LayoutStore::getInstance().hasOverride (id));
    EXPECT_EQ (c.getMainComponent().findChildWithID (id)->getBounds(),
               LayoutStore::getInstance().defaults.at (id));
    EXPECT_EQ (c.statusLabel.getText(), "Reloaded layout.json");
}

// Reset panel on the page shown (page 6 here) removes only the overrides whose id starts with that
// page's prefix and a dot. It clears undo history and leaves the content dirty.
TEST_F (EditorContentTest, ResetPanelRemovesOnlyThePagesOverridesAndLeavesNothingToUndo)
{
    auto& c = make();
    auto& store = LayoutStore::getInstance();
    store.overrides["reverb.size"] = { 1, 2, 3, 4 };
    // Shares the text "reverb" but not "reverb." as prefix. It must survive, which shows the match
    // includes the dot.
    store.overrides["reverbx.size"] = { 1, 2, 3, 4 };
    store.overrides["filters.type1"] = { 5, 6, 7, 8 };

    c.selectPage (6);
    c.getOverlay().pushUndo ("reverb.size");
    // The button is driven through its onClick callback, as a click would.
    c.resetPanelButton.onClick();

    EXPECT_FALSE (store.hasOverride ("reverb.size"));
    EXPECT_TRUE (store.hasOverride ("reverbx.size"));
    EXPECT_TRUE (store.hasOverride ("filters.type1"));
    EXPECT_TRUE (c.getOverlay().history.empty());
    EXPECT_FALSE (c.undoButton.isEnabled());
    EXPECT_TRUE (c.dirty);
}

// Reset all, pressed while another page is shown, clears every override in the store. The control
// moved on page 0 is placed at its default once that page is shown again.
TEST_F (EditorContentTest, ResetAllPutsEveryItemBackAndRelaysOutThePanels)
{
    auto& c = make();
    auto& store = LayoutStore::getInstance();
    const auto id = moveFirstControl (25);
    store.overrides["filters.type1"] = { 5, 6, 7, 8 };

    // Resetting from page 3 checks that the reset is not limited to the page shown.
    c.selectPage (3);
    c.resetAllButton.onClick();
    c.selectPage (0);

    EXPECT_TRUE (store.overrides.empty());
    EXPECT_EQ (c.getMainComponent().findChildWithID (id)->getBounds(), store.defaults.at (id));
    EXPECT_TRUE (c.dirty);
}

// Each zoom-box item id maps to one factor: 1 to 1.0, 2 to 1.5, 3 to 2.0 and 4 to 3.0. The holder
// is sized by that factor from 1109 x 882 at 1.0. Example: 1109 x 1.5 = 1663.5, shown as 1664, and
// 882 x 1.5 = 1323. The last case returns to 1.0 after 3.0, so scaling down is covered too.
TEST_F (EditorContentTest, ZoomBoxScalesTheCanvasWithinItsFourFactors)
{
    auto& c = make();
    struct Case { int itemId; float zoom; int width, height; };
    // Listed from 1.5 up and then back to 1, so each size is computed from the base and not from
    // the previous zoom.
    const Case cases[] = { { 2, 1.5f, 1664, 1323 }, { 3, 2.0f, 2218, 1764 }, { 4, 3.0f, 3327, 2646 },
                           { 1, 1.0f, 1109, 882 } };

    for (const auto& k : cases)
    {
        c.zoomBox.setSelectedId (k.itemId, juce::sendNotificationSync);
        EXPECT_EQ (c.zoomHolder.zoom, k.zoom) << k.itemId;
        EXPECT_EQ (c.getOverlay().zoom, k.zoom) << k.itemId;
        EXPECT_EQ (c.zoomHolder.getWidth(), k.width) << k.itemId;
        EXPECT_EQ (c.zoomHolder.getHeight(), k.height) << k.itemId;
    }

    // Ids outside 1 to 4, here 0 for no selection and 5, fall back to 1.0.
    EXPECT_EQ (EditorContent::zoomForItemId (0), 1.0f);
    EXPECT_EQ (EditorContent::zoomForItemId (5), 1.0f);
}

// Switching to 2x maps the view's centre to twice its canvas coordinates, within 2 px of rounding.
// Switching back to 1x restores the exact view area, so zooming in and out does not drift the
// view.
TEST_F (EditorContentTest, ZoomingKeepsTheCanvasPointAtTheCentreOfTheView)
{
    auto& c = make (1000, 700);
    c.viewport.setViewPosition (100, 50);
    const auto before = c.viewport.getViewArea();
    const auto centre = before.getCentre();

    c.zoomBox.setSelectedId (3, juce::sendNotificationSync);
    const auto zoomed = c.viewport.getViewArea();
    // At zoom 2 a canvas point at c sits at 2c in the holder. A centre that stayed put scaled
    // exactly this way, give or take rounding.
    EXPECT_NEAR (zoomed.getCentreX(), centre.x * 2, 2);
    EXPECT_NEAR (zoomed.getCentreY(), centre.y * 2, 2);

    c.zoomBox.setSelectedId (1, juce::sendNotificationSync);
    // Exact equality: the centre kept through both changes brings back the starting view position.
    EXPECT_EQ (c.viewport.getViewArea(), before);
}

// The snap box has six entries, and its fourth item text is "5 px". The item chosen sets the
// overlay's grid, and a grid of 1 px means no snapping.
TEST_F (EditorContentTest, SnapBoxSetsTheGridAndOneSwitchesSnappingOff)
{
    auto& c = make();
    EXPECT_EQ (c.snapBox.getNumItems(), 6);
    EXPECT_EQ (c.snapBox.getItemText (3), "5 px");

    // sendNotificationSync runs the box's onChange at once, so the grid can be checked on the next
    // line.
    c.snapBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (c.getOverlay().grid, 5);
    c.snapBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (c.getOverlay().grid, 1);
}

// Test mode hides the overlay so the panels can be used as in the instrument. Turning it off shows
// the overlay again.
TEST_F (EditorContentTest, TestModeHidesTheOverlayUntilSwitchedOff)
{
    auto& c = make();
    // The state is set without a notification and onClick is then called by hand, the order a real
    // click produces.
    c.testModeToggle.setToggleState (true, juce::dontSendNotification);
    c.testModeToggle.onClick();
    EXPECT_FALSE (c.getOverlay().isVisible());

    c.testModeToggle.setToggleState (false, juce::dontSendNotification);
    c.testModeToggle.onClick();
    EXPECT_TRUE (c.getOverlay().isVisible());
}

// Places every toolbar piece, the two side columns, the viewport and the status line at a 1700 x
// 940 size. Widths and heights tied to W and H show which parts stretch. For example, the viewport
// is 1700 - 492 = 1208 wide, starting at x 266, and the right column starts at 1700 - 218 = 1482.
TEST_F (EditorContentTest, LayoutPlacesTheToolbarColumnsViewportAndStatusLine)
{
    constexpr int W = 1700, H = 940;
    auto& c = make (W, H);

    struct Case { juce::Component* component; juce::Rectangle<int> bounds; };
    // The items list runs from y 412 down to 32 px above the bottom, and the status line takes the
    // last 28 px less its own 8 px margin.
    const Case cases[] = {
        { &c.saveButton, { 8, 8, 70, 28 } },       { &c.revertButton, { 82, 8, 70, 28 } },
        { &c.undoButton, { 156, 8, 70, 28 } },     { &c.resetPanelButton, { 242, 8, 100, 28 } },
        { &c.resetAllButton, { 346, 8, 100, 28 } }, { &c.zoomLabel, { 462, 8, 40, 28 } },
        { &c.zoomBox, { 502, 8, 80, 28 } },        { &c.snapLabel, { 590, 8, 40, 28 } },
        { &c.snapBox, { 630, 8, 80, 28 } },        { &c.testModeToggle, { 726, 8, 260, 28 } },
        { &c.panelsHeading, { 8, 42, 250, 18 } },  { &c.pagesList, { 8, 60, 250, 314 } },
        { &c.itemsHeading, { 8, 382, 250, 30 } },  { &c.itemsList, { 8, 412, 250, H - 32 - 412 } },
        { &c.viewport, { 266, 42, W - 492, H - 74 } }, { &c.statusLabel, { 8, H - 28, W - 16, 20 } },
        { &c.selectionHeading, { W - 218, 42, 210, 18 } },
        { &c.fieldLabels[0], { W - 218, 106, 24, 24 } }, { &c.xField, { W - 194, 106, 80, 24 } },
        { &c.hField, { W - 194, 190, 80, 24 } },   { &c.resetItemButton, { W - 218, 224, 110, 26 } },
        { &c.helpLabel, { W - 218, 264, 210, 110 } },
    };

    for (const auto& k : cases)
        EXPECT_EQ (k.component->getBounds(), k.bounds) << k.component->getName() << " at " << k.bounds.toString();
}

// At 500 px wide the toolbar keeps its earlier pieces at full width. The zoom label is cut to 30
// px, and later pieces get no width at all. Nothing passes the 8 px right margin, 500 - 8 = 492.
TEST_F (EditorContentTest, ANarrowWindowShortensTheLastToolbarPiecesToNothing)
{
    auto& c = make (500, 400);

    EXPECT_EQ (c.resetAllButton.getWidth(), 100);
    EXPECT_EQ (c.zoomLabel.getWidth(), 30);
    EXPECT_EQ (c.zoomBox.getWidth(), 0);
    EXPECT_EQ (c.testModeToggle.getWidth(), 0);
    // The toggle's width is already zero, so this checks only that its position stays within the
    // margin.
    EXPECT_LE (c.testModeToggle.getRight(), 492);
}

// Selecting the first item fills and enables the fields. Applying them unchanged records no undo
// and keeps the content clean. A typed x of -12 and a width of 0 are applied as one undoable step,
// with the width raised to 1 and shown as 1.
TEST_F (EditorContentTest, FieldsEditTheSelectionAndUnchangedValuesDoNothing)
{
    auto& c = make();
    auto& store = LayoutStore::getInstance();
    const auto id = c.pageItems.front().id;
    c.getOverlay().selectItem (id);
    c.showSelectionInfo();

    const auto start = store.getEffectiveBounds (id);
    EXPECT_EQ (c.selectionIdLabel.getText(), id);
    EXPECT_EQ (c.xField.getText(), juce::String (start.getX()));
    EXPECT_TRUE (c.xField.isEnabled());

    // Applying the untouched fields is a no-op; it must not record an undo step or mark the
    // content dirty.
    c.applyFieldEdits();
    EXPECT_TRUE (c.getOverlay().history.empty());
    EXPECT_FALSE (c.dirty);

    c.xField.setText ("-12", juce::dontSendNotification);
    // Zero width is typed to check the lowest width the fields accept.
    c.wField.setText ("0", juce::dontSendNotification);
    c.applyFieldEdits();

    EXPECT_EQ (store.getEffectiveBounds (id), juce::Rectangle<int> (-12, start.getY(), 1, start.getHeight()));
    EXPECT_EQ (c.getOverlay().history.size(), 1u);
    EXPECT_TRUE (c.undoButton.isEnabled());
    EXPECT_TRUE (c.resetItemButton.isEnabled());
    EXPECT_TRUE (c.dirty);
    // The field shows the width that was stored, not the text that was typed.
    EXPECT_EQ (c.wField.getText(), "1");
}

// A drawn item is registered by painting, here faked by getBounds with a default. The next timer
// tick appends it to the page's items with the drawn flag. Its row is named after the text
// following "main.".
TEST_F (EditorContentTest, TheTimerListsADrawnItemOnceItsPanelHasPaintedIt)
{
    auto& c = make();
    auto& store = LayoutStore::getInstance();
    const int rowsBefore = c.itemsModel.getNumRows();

    // getBounds registers the id as drawn, as a panel's paint does, and supplies the default used
    // when no override exists.
    store.getBounds ("main.zzNewText", { 1, 2, 3, 4 });
    c.timerCallback();

    ASSERT_EQ (c.itemsModel.getNumRows(), rowsBefore + 1);
    EXPECT_EQ (c.pageItems.back().id, "main.zzNewText");
    EXPECT_TRUE (c.pageItems.back().drawn);
    EXPECT_EQ (c.itemsModel.rows.back().text, "zzNewText");
    // The store is process-wide, so the registered id is removed so that later tests do not list
    // it.
    store.drawnIds.erase ("main.zzNewText");
}

// The moved control's row shows its id without "main." and with a "  [ctrl]" tag, and is flagged
// as moved. The item rows line up index by index with pageItems.
TEST_F (EditorContentTest, ItemRowsNameControlsAfterTheirPrefixAndMarkMovedOnes)
{
    auto& c = make();
    const auto id = moveFirstControl (3);

    bool found = false;
    for (size_t i = 0; i < c.pageItems.size(); ++i)
    {
        if (c.pageItems[i].id == id)
        {
            found = true;
            // fromFirstOccurrenceOf with false, false drops the prefix itself and matches
            // case-sensitively.
            EXPECT_EQ (c.itemsModel.rows[i].text, id.fromFirstOccurrenceOf ("main.", false, false) + "  [ctrl]");
            EXPECT_TRUE (c.itemsModel.rows[i].moved);
        }
    }
    EXPECT_TRUE (found);
}

// Files a user or a broken tool could leave: each is loaded, its item selected
// and shown in the fields, everything painted, and saved within the range.
TEST_F (EditorContentTest, HugeNegativeAndBoundaryLayoutsLoadSelectPaintAndSave)
{
    // For each case a layout.json with one out-of-range item is written. The expected bounds show
    // the limits: x and y are clamped to -10000 to 10000, and width and height to 0 to 10000. For
    // example, -1e30 becomes -10000 and a width of -500 becomes 0.
    struct Case
    {
        const char* name;
        int page;
        const char* id;
        const char* values;
        juce::Rectangle<int> expected;
    };
    // Covers panels, a control and a drawn text item on two pages, since each kind takes a
    // different route from the store to the screen.
    const Case cases[] = {
        { "panel near INT_MAX", 0, "main.presets", "2147483647, 2147483647, 2147483647, 2147483647",
          { 10000, 10000, 10000, 10000 } },
        { "panel beyond INT_MIN", 0, "main.presets", "-1e30, -2147483648, 2147483647, 2147483647",
          { -10000, -10000, 10000, 10000 } },
        { "panel with negative size", 0, "main.filters", "10, 10, -500, -2147483648", { 10, 10, 0, 0 } },
        { "panel at the boundaries", 0, "main.filters", "-10000, -10000, 10000, 10000",
          { -10000, -10000, 10000, 10000 } },
        { "control huge", 3, "filters.saw.graph", "5, 5, 999999999, 999999999", { 5, 5, 10000, 10000 } },
        { "control negative", 3, "filters.saw.graph", "-99999, -5, -1, 3", { -10000, -5, 0, 3 } },
        { "drawn text huge", 3, "filters.title", "2147483647, 0, 2147483647, 2147483647", { 10000, 0, 10000, 10000 } },
        { "drawn text negative", 3, "filters.title", "-2147483648, 0, -100, -100", { -10000, 0, 0, 0 } },
    };

    const auto file = appDataFolder().getChildFile ("layout.json");
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        ASSERT_TRUE (appDataFolder().createDirectory().wasOk());
        // The file holds just the items object with the case's four raw values, so the values pass
        // the JSON reader unchanged and reach the store's clamping.
        ASSERT_TRUE (file.replaceWithText (juce::String ("{\"items\": {\"") + k.id + "\": [" + k.values + "]}}"));

        AssertionWatch watch;
        auto& c = make();
        c.selectPage (k.page);
        // A first paint is needed for drawn items such as "filters.title" to be registered, so the
        // timer can list them and the overlay can select them.
        paintInto (c); // drawn items register when painted
        // Picks up items registered by the paint before selecting.
        c.timerCallback();
        c.getOverlay().selectItem (k.id);
        c.showSelectionInfo();
        paintInto (c);
        c.save();
        // take() returns the text printed during the watch, which must be empty: no framework
        // assertion or warning from painting extreme bounds.
        const auto printed = watch.take();

        EXPECT_EQ (c.getOverlay().selectedId, k.id);
        EXPECT_EQ (LayoutStore::getInstance().getEffectiveBounds (k.id), k.expected);
        EXPECT_EQ (c.wField.getText(), juce::String (k.expected.getWidth()));
        EXPECT_FALSE (c.dirty);
        EXPECT_TRUE (printed.empty()) << printed;

        LayoutStore reread;
        reread.load (file);
        // What was saved is the clamped value, so the file and the store agree after reloading.
        EXPECT_EQ (reread.overrides[k.id], k.expected);
        // Destroyed inside the loop so the next case starts from a new file and a new editor.
        content.reset();
    }
}

// Field text far out of range is clamped to the same limits as the file: -99999 becomes -10000 for
// x and y, and 999999 becomes 10000 for width and height. Typing 999999 again after that is
// recognised as the value already kept.
TEST_F (EditorContentTest, FieldsKeepTypedBoundsWithinTheRange)
{
    auto& c = make();
    const auto id = c.pageItems.front().id;
    c.getOverlay().selectItem (id);
    c.showSelectionInfo();

    for (auto* field : c.getFields())
        field->setText (field == &c.xField || field == &c.yField ? "-99999" : "999999", juce::dontSendNotification);
    c.applyFieldEdits();
    paintInto (c);

    const juce::Rectangle<int> expected (-10000, -10000, 10000, 10000);
    EXPECT_EQ (LayoutStore::getInstance().getEffectiveBounds (id), expected);
    EXPECT_EQ (c.wField.getText(), "10000");

    // The same numbers again change nothing, but the fields show what was kept.
    c.wField.setText ("999999", juce::dontSendNotification);
    // The clamped value equals the stored 10000, so no second undo step is recorded. The field is
    // still rewritten to show 10000.
    c.applyFieldEdits();
    EXPECT_EQ (c.getOverlay().history.size(), 1u);
    EXPECT_EQ (c.wField.getText(), "10000");
}

// A layout.json cut off mid-array gives a status that starts with the unreadable-file message, and
// no overrides are loaded. Revert keeps reporting it and leaves the file alone. The first save
// moves the broken text to layout.json.unreadable and says so, after which revert reads the new
// file normally.
TEST_F (EditorContentTest, AnUnreadableLayoutIsNamedAndKeptBesideTheFirstSave)
{
    const auto file = appDataFolder().getChildFile ("layout.json");
    const juce::String broken (R"({"items": {"main.presets": [900, 140, 186, 124], "main.output": [1, 2)");
    ASSERT_TRUE (appDataFolder().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (broken));

    auto& c = make();
    // The message goes on with the parser's reason, which is why only its start is compared.
    EXPECT_TRUE (c.statusLabel.getText().startsWith ("layout.json could not be read: ")) << c.statusLabel.getText();
    EXPECT_TRUE (LayoutStore::getInstance().overrides.empty());

    // Revert must not replace the broken file, because that would lose text the user may want
    // back.
    c.revert();
    EXPECT_TRUE (c.statusLabel.getText().startsWith ("layout.json could not be read: ")) << c.statusLabel.getText();
    EXPECT_EQ (file.loadFileAsString(), broken);

    moveFirstControl (4);
    ASSERT_TRUE (c.save());
    // The broken text is kept under this name next to the newly written layout.json.
    const auto kept = appDataFolder().getChildFile ("layout.json.unreadable");
    EXPECT_EQ (kept.loadFileAsString(), broken);
    EXPECT_EQ (c.statusLabel.getText(),
               "Saved " + file.getFullPathName() + "; the unreadable file is kept as layout.json.unreadable");

    c.revert();
    EXPECT_EQ (c.statusLabel.getText(), "Reloaded layout.json");
}

// Text typed into X and not applied is an unsaved change that every save and
// every click elsewhere applies first, to the item it was typed for.
TEST_F (EditorContentTest, ATypedValueIsUnsavedAndAppliedBeforeSavesAndClicks)
{
    // Text typed into a field marks the content as having unsaved changes before anything is
    // applied. A save applies it first, as does a click on another item row, a press on the canvas
    // or a click on the page list. Each time it goes to the item the text was typed for, then the
    // new selection is shown.
    auto& c = make();
    auto& store = LayoutStore::getInstance();
    const auto first = c.pageItems[0].id, second = c.pageItems[1].id;
    const auto file = appDataFolder().getChildFile ("layout.json");

    // Selecting through the items model is what a click on the first row does: it selects the item
    // in the overlay and fills the fields.
    c.itemsModel.onRowSelected (0);
    ASSERT_EQ (c.getOverlay().selectedId, first);
    c.xField.setText ("500", juce::dontSendNotification);
    // Calling onTextChange by hand is what makes the typed text count as pending, and fires the
    // dirty change.
    c.xField.onTextChange();
    EXPECT_TRUE (c.hasUnsavedChanges());
    EXPECT_TRUE (c.saveButton.isEnabled());
    EXPECT_EQ (dirtyCalls, std::vector<bool> { true });

    // The button's callback applies the pending text before writing, so the file holds x 500.
    c.saveButton.onClick();
    EXPECT_EQ (store.getEffectiveBounds (first).getX(), 500);
    EXPECT_FALSE (c.hasUnsavedChanges());
    LayoutStore reread;
    reread.load (file);
    EXPECT_EQ (reread.overrides[first].getX(), 500);
    EXPECT_EQ (dirtyCalls, (std::vector<bool> { true, false }));

    // A click on another row of the item list.
    c.xField.setText ("510", juce::dontSendNotification);
    // Applying must use the item selected before the row change, so first gets 510 and second only
    // has its own x shown.
    c.itemsModel.onRowSelected (1);
    EXPECT_EQ (store.getEffectiveBounds (first).getX(), 510);
    EXPECT_EQ (c.getOverlay().selectedId, second);
    EXPECT_EQ (c.itemsList.getSelectedRow(), 1);
    EXPECT_EQ (c.xField.getText(), juce::String (store.getEffectiveBounds (second).getX()));

    // A press on the canvas, before it selects anything.
    c.wField.setText ("33", juce::dontSendNotification);
    // The overlay reports a press before it selects anything, so the pending width lands on the
    // second item and not on whatever the press would pick.
    c.getOverlay().onPress();
    EXPECT_EQ (store.getEffectiveBounds (second).getWidth(), 33);

    // A click on the page list.
    c.yField.setText ("-7", juce::dontSendNotification);
    // A page change applies the y typed for the second item before switching.
    c.pagesModel.onRowSelected (3);
    EXPECT_EQ (store.getEffectiveBounds (second).getY(), -7);

    // Ctrl+S from the field itself.
    c.selectPage (0);
    c.itemsModel.onRowSelected (0);
    c.hField.setText ("44", juce::dontSendNotification);
    // A command-s key press returns true when handled. It applies the typed height and saves, as
    // the button does.
    EXPECT_TRUE (c.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    reread.load (file);
    EXPECT_EQ (reread.overrides[first].getHeight(), 44);
    EXPECT_FALSE (c.hasUnsavedChanges());
}

// A click reaches the field first, then the content, which hears every child.
TEST_F (EditorContentTest, EveryClickIntoAFieldSelectsItsText)
{
    // Simulates one full click into the x field: mouse down to the field then to the content, then
    // mouse up in the same order. Checks that the whole text is selected after every click, that
    // typing replaces it, and that a drag keeps a smaller selection.
    auto& c = make();
    c.itemsModel.onRowSelected (0);
    auto& field = c.xField;
    field.setText ("510", juce::dontSendNotification);

    auto click = [&] (float x, bool dragged)
    {
        // The down position is fixed at x 4; x is where the mouse is now. The final argument marks
        // the event as dragged, which the content must respect.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { x, 12.0f }, {}, 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &field, &field, juce::Time(), { 4.0f, 12.0f }, juce::Time(), 1, dragged);
        field.mouseDown (e);
        c.mouseDown (e);
        field.mouseUp (e);
        c.mouseUp (e);
    };

    // The field itself puts the caret at the click once it has been clicked before.
    for (int i = 0; i < 3; ++i)
    {
        click (4.0f, false);
        // Range 0 to 3 is all of "510". The first click, and each later one, selects every
        // character.
        EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 3)) << "click " << i;
    }

    // Text typed over the selection replaces it.
    field.insertTextAtCaret ("520");
    EXPECT_EQ (field.getText(), "520");

    // A drag keeps the part it selected.
    click (14.0f, true);
    // A drag from x 4 to x 14 selects only part of the text, so the whole-text selection must not
    // override it.
    EXPECT_LT (field.getHighlightedRegion().getLength(), 3);
}

TEST_F (EditorContentTest, TextThatMeansTheValuesShownIsNoChange)
{
    // Leading zeros in front of the value shown parse to the same number, so nothing counts as
    // unsaved. Applying them records no undo and turns nothing dirty, and the field is rewritten
    // in its shown form.
    auto& c = make();
    c.itemsModel.onRowSelected (0);
    const auto shown = c.xField.getText();

    c.xField.setText ("000" + shown, juce::dontSendNotification);
    EXPECT_FALSE (c.hasUnsavedChanges());
    c.applyFieldEdits();
    EXPECT_EQ (c.xField.getText(), shown);
    EXPECT_TRUE (c.getOverlay().history.empty());
    EXPECT_FALSE (c.dirty);
}

TEST_F (EditorContentTest, TheViewNeverTakesTheKeysAndArrowsNeverScrollIt)
{
    // The viewport and its scroll bars never take keyboard focus. The arrow keys, when they come
    // from the viewport, are taken by the content without scrolling it. Other keys such as 'a' are
    // not taken and also do not move the view.
    auto& c = make (1000, 700);
    for (auto* comp : std::initializer_list<juce::Component*> { &c.viewport, &c.viewport.getVerticalScrollBar(),
                                                                &c.viewport.getHorizontalScrollBar() })
    {
        EXPECT_FALSE (comp->getWantsKeyboardFocus());
        EXPECT_FALSE (comp->getMouseClickGrabsKeyboardFocus());
    }

    c.viewport.setViewPosition (40, 40);
    const auto before = c.viewport.getViewPosition();
    for (int key : { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey })
        EXPECT_TRUE (c.keyPressed (juce::KeyPress (key), &c.viewport));
    EXPECT_FALSE (c.keyPressed (juce::KeyPress ('a'), &c.viewport));
    EXPECT_EQ (c.viewport.getViewPosition(), before);
}

// Another program's change to the file: loaded when nothing is unsaved, asked
// about before a save overwrites it.
TEST_F (EditorContentTest, AFileChangedOnDiskIsLoadedWhenCleanAndNeverSilentlyOverwritten)
{
    // The timer notices a change made to layout.json by another program. If nothing is unsaved it
    // loads the change. If changes are unsaved it keeps them and warns. A later save then asks
    // whether to cancel, overwrite or reload, and asks at most once at a time.
    const auto file = appDataFolder().getChildFile ("layout.json");
    auto& store = LayoutStore::getInstance();
    auto handEdit = [&] (int x)
    {
        ASSERT_TRUE (appDataFolder().createDirectory().wasOk());
        // Only main.presets is written, with an x the test picks for each edit, so each reload can
        // be recognised by that x.
        ASSERT_TRUE (file.replaceWithText ("{\"items\": {\"main.presets\": [" + juce::String (x) + ", 636, 337, 124]}}"));
    };

    auto& c = make();
    std::vector<std::function<void (int)>> questions;
    // Replaces the message box with a recorder, so the test answers each question later by calling
    // the stored callback.
    c.showQuestion = [&] (const juce::MessageBoxOptions&, std::function<void (int)> answer)
    {
        questions.push_back (std::move (answer));
    };
    std::vector<bool> outcomes;
    // The callback reports whether the save ended with the layout written.
    auto save = [&] { c.saveCheckingDisk ([&] (bool saved) { outcomes.push_back (saved); }); };

    handEdit (11);
    c.timerCallback();
    EXPECT_EQ (store.getEffectiveBounds ("main.presets").getX(), 11);
    EXPECT_EQ (c.getMainComponent().findChildWithID ("main.presets")->getX(), 11);
    EXPECT_EQ (c.statusLabel.getText(), "layout.json was changed by another program and is loaded again");
    EXPECT_FALSE (c.dirty);

    // Unsaved changes stay; the status line says what happened; saving asks.
    const auto id = moveFirstControl (3);
    handEdit (22);
    c.timerCallback();
    // Unsaved edits win over the disk until a save decides, so x is still the 11 loaded before.
    EXPECT_EQ (store.getEffectiveBounds ("main.presets").getX(), 11);
    EXPECT_EQ (c.statusLabel.getText(), "layout.json was changed by another program; saving asks before overwriting it");

    save();
    ASSERT_EQ (questions.size(), 1u);
    // A second save while the first question is open adds no question.
    save(); // one question at a time
    ASSERT_EQ (questions.size(), 1u);
    questions.back() (0); // Cancel
    EXPECT_TRUE (c.dirty);
    // Cancel keeps the other program's text in the file.
    EXPECT_TRUE (file.loadFileAsString().contains ("22,"));

    save();
    ASSERT_EQ (questions.size(), 2u);
    // Reload replaces the editor's layout, including the unsaved move, with the file.
    questions.back() (2); // Reload
    EXPECT_FALSE (c.dirty);
    EXPECT_EQ (store.getEffectiveBounds ("main.presets").getX(), 22);
    EXPECT_FALSE (store.hasOverride (id));

    moveFirstControl (5);
    handEdit (33);
    save();
    ASSERT_EQ (questions.size(), 3u);
    // Overwrite writes the editor's layout. main.presets stays at 22 from the reload and does not
    // take the 33 on disk.
    questions.back() (1); // Overwrite
    EXPECT_FALSE (c.dirty);
    LayoutStore reread;
    reread.load (file);
    EXPECT_EQ (reread.overrides, store.overrides);
    EXPECT_EQ (reread.overrides["main.presets"].getX(), 22);

    // Saved since: no question.
    moveFirstControl (1);
    save();
    EXPECT_EQ (questions.size(), 3u);
    // Only the outcomes of the saves are recorded, in the order they were reported.
    EXPECT_EQ (outcomes, (std::vector<bool> { false, false, true, true }));
}

// A hand edit that breaks the file, written while nothing is unsaved: the canvas keeps
// its layout, the status line says why, the next save keeps the broken file aside, and
// a mended file is followed again.
TEST_F (EditorContentTest, ABrokenHandEditKeepsTheLayoutShownUntilTheNextSave)
{
    // Once the editor follows a good hand edit, a broken one leaves the last good layout shown and
    // explains why in the status. It is not counted as unsaved or as a pending disk change. The
    // next save keeps the broken text aside and writes the layout shown. A mended file is then
    // followed again.
    const auto file = appDataFolder().getChildFile ("layout.json");
    const auto kept = appDataFolder().getChildFile ("layout.json.unreadable");
    auto& store = LayoutStore::getInstance();
    auto handEdit = [&] (const juce::String& text)
    {
        ASSERT_TRUE (appDataFolder().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    };
    auto& c = make();
    auto presetsX = [&] { return c.getMainComponent().findChildWithID ("main.presets")->getX(); };

    handEdit (R"({"items": {"main.presets": [11, 636, 337, 124]}})");
    c.timerCallback();
    ASSERT_EQ (presetsX(), 11);

    const juce::String broken (R"({"items": {"main.presets": [22, 636, 337, 124])");
    handEdit (broken);
    c.timerCallback();
    EXPECT_EQ (presetsX(), 11);
    EXPECT_EQ (store.getEffectiveBounds ("main.presets").getX(), 11);
    EXPECT_TRUE (c.statusLabel.getText().startsWith ("layout.json was changed by another program and cannot be read: "))
        << c.statusLabel.getText();
    EXPECT_FALSE (c.hasUnsavedChanges());
    // The broken file is reported once. It is not something a save has to ask about, because the
    // save will keep it aside anyway.
    EXPECT_FALSE (c.changedOnDisk());
    // A second tick with the same broken file changes nothing on screen.
    c.timerCallback();
    EXPECT_EQ (presetsX(), 11);

    ASSERT_TRUE (c.save());
    EXPECT_EQ (kept.loadFileAsString(), broken);
    LayoutStore reread;
    reread.load (file);
    // The save writes the layout shown, x 11, and not the broken file's 22.
    EXPECT_EQ (reread.overrides["main.presets"].getX(), 11);

    handEdit (R"({"items": {"main.presets": [33, 636, 337, 124]}})");
    c.timerCallback();
    // After the save, the watch follows the file again and loads the next good edit.
    EXPECT_EQ (presetsX(), 33);
    EXPECT_EQ (c.statusLabel.getText(), "layout.json was changed by another program and is loaded again");
}

TEST_F (EditorContentTest, AFolderInPlaceOfTheFileIsNamedAtStartAndInEveryFailedSave)
{
    // A folder where layout.json belongs is reported as soon as the editor opens, before any save.
    // A save then fails with the folder named as the reason.
    const auto file = appDataFolder().getChildFile ("layout.json");
    ASSERT_TRUE (file.getChildFile ("keep").create().wasOk());

    auto& c = make();
    EXPECT_EQ (c.statusLabel.getText(), "layout.json is a folder, not a file: saving fails until it is moved away");
    EXPECT_FALSE (c.save());
    EXPECT_EQ (c.statusLabel.getText(), "Could not write " + file.getFullPathName() + ": layout.json is a folder");
}

// The largest layout the store reads: saved as it is, it reads back; with items
// of the program moved on top, the save would be larger than the reader takes, so
// it is refused with the reason and the file stays as it was.
TEST_F (EditorContentTest, TheLargestReadableLayoutReadsBackAndNothingLargerIsWritten)
{
    // Builds the largest layout.json the store accepts by adding items until the next one would
    // pass maxFileBytes. It checks that loading and saving it as it is gives the same overrides
    // and size. Then one more edit pushes the written text over the limit: that save is refused,
    // and the file is kept.
    ASSERT_TRUE (appDataFolder().createDirectory().wasOk());
    const auto file = appDataFolder().getChildFile ("layout.json");

    std::map<juce::String, juce::Rectangle<int>> items;
    // Running size as layoutJsonBytes would measure it, starting from 40 for the part around the
    // items.
    juce::int64 bytes = 40;
    juce::String text ("{\"items\":{");
    // Reserving the full size up front avoids reallocating the growing text on each append.
    text.preallocateBytes ((size_t) LayoutStore::maxFileBytes); // appends without copying
    for (int i = 0;; ++i)
    {
        const auto id = "zz.hand" + juce::String (i);
        const juce::Rectangle<int> r (-10000, -10000, 10000, 10000);
        // The bytes one item adds as the writer prints it, plus 1 for the comma that comes before
        // every item but the first.
        const auto more = layoutJsonBytes ({ { id, r } }) - 40 + 1;
        // Comparing bytes + more - 1 with the limit counts the real size: the first item's comma
        // is never written.
        if (bytes + more - 1 > LayoutStore::maxFileBytes)
            break;
        bytes += more;
        items[id] = r;
        // The file gives ±1e9 while the saved form is the clamped ±10000. That makes the written
        // text exactly the size measured above, although the file as first written has different
        // numbers.
        text << (i > 0 ? "," : "") << "\"" << id << "\":[-1e9,-1e9,1e9,1e9]";
    }
    text << "}}";
    ASSERT_TRUE (file.replaceWithText (text));

    auto& c = make();
    auto& store = LayoutStore::getInstance();
    ASSERT_TRUE (store.readError.isEmpty()) << store.readError;
    ASSERT_EQ (store.overrides, items);

    ASSERT_TRUE (c.save()) << c.statusLabel.getText();
    // The writer's output is the measured size less the one comma that was never written.
    EXPECT_EQ (file.getSize(), bytes - 1);
    LayoutStore reread;
    reread.load (file);
    EXPECT_TRUE (reread.readError.isEmpty()) << reread.readError;
    EXPECT_EQ (reread.overrides, items);

    const auto saved = file.loadFileAsString();
    // Moving a program control adds an override whose id is longer than nothing, so the next write
    // would pass the limit.
    moveFirstControl (1);
    EXPECT_FALSE (c.save());
    EXPECT_EQ (c.statusLabel.getText(),
               "Could not write " + file.getFullPathName() + ": the layout would be larger than 1 MiB");
    EXPECT_TRUE (c.dirty);
    EXPECT_EQ (file.loadFileAsString(), saved);
}

// Unsaved changes kept at a quit that cannot ask: beside "layout.json", hidden, with
// exactly what a save would write, typed field text included; nothing when clean.
TEST_F (EditorContentTest, AQuitThatCannotAskKeepsUnsavedChangesBesideTheLayoutNeverInIt)
{
    // A quit that cannot ask keeps unsaved changes, including text still typed in a field, in a
    // hidden recovery file next to layout.json. It never touches layout.json. Saving afterwards
    // writes exactly what was kept. With nothing unsaved, keeping does nothing and no folder is
    // even created.
    const auto file = appDataFolder().getChildFile ("layout.json");
    const auto recovery = EditorContent::getRecoveryFile();
    EXPECT_EQ (recovery.getParentDirectory(), appDataFolder());
    EXPECT_TRUE (recovery.getFileName().startsWithChar ('.'));

    auto& c = make();
    EXPECT_FALSE (c.keepUnsavedChanges());
    content.reset();
    // The folder does not exist after a clean editor is closed, which shows that neither the quit
    // nor the shutdown wrote anything.
    EXPECT_FALSE (appDataFolder().exists());

    make();
    moveFirstControl (9);
    ASSERT_TRUE (content->save());
    const auto saved = file.loadFileAsString();

    const auto moved = moveFirstControl (4);
    content->getOverlay().selectItem (moved);
    content->showSelectionInfo();
    content->yField.setText ("321", juce::dontSendNotification);
    // fieldEditPending is true for typed text that has not been applied.
    ASSERT_TRUE (content->fieldEditPending());

    ASSERT_TRUE (content->keepUnsavedChanges());
    content.reset();
    EXPECT_EQ (file.loadFileAsString(), saved);
    // Exactly two entries: layout.json and the recovery file, and no temporary or backup files.
    EXPECT_EQ (appDataFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 2)
        << "only layout.json and the recovery file";

    // The recovery file holds what Save then writes.
    const auto kept = recovery.loadFileAsString();
    // The typed y of 321 appears in the kept text, so pending field text is applied before
    // keeping.
    EXPECT_TRUE (kept.contains ("\"" + moved + "\"") && kept.contains ("321,")) << kept;
    make().save();
    // Saving in a new editor writes text identical to the recovery file, so both go through the
    // same writer.
    EXPECT_EQ (file.loadFileAsString(), kept);
}

// The next start loads "layout.json" and takes the kept changes in as unsaved;
// Save writes them and removes the recovery file.
TEST_F (EditorContentTest, KeptChangesComeBackUnsavedAtTheNextStartAndSaveWritesThem)
{
    // At the next start the kept changes are loaded on top of layout.json as unsaved. The status
    // tells the user what Save and Revert will do, and layout.json itself is untouched. Saving
    // writes them and deletes the recovery file.
    const auto file = appDataFolder().getChildFile ("layout.json");
    auto& store = LayoutStore::getInstance();

    make();
    moveFirstControl (9);
    ASSERT_TRUE (content->save());
    const auto saved = file.loadFileAsString();
    const auto id = moveFirstControl (4);
    const auto edited = store.overrides;
    ASSERT_TRUE (content->keepUnsavedChanges());
    content.reset();
    // Clearing the singleton's overrides makes the next editor start from disk alone, as a new
    // process would.
    store.overrides.clear();

    auto& c = make();
    EXPECT_TRUE (c.dirty);
    EXPECT_TRUE (c.hasUnsavedChanges());
    EXPECT_TRUE (c.saveButton.isEnabled() && c.revertButton.isEnabled());
    EXPECT_EQ (store.overrides, edited);
    EXPECT_EQ (c.getMainComponent().findChildWithID (id)->getBounds(), edited.at (id));
    EXPECT_EQ (c.statusLabel.getText(), "The unsaved changes from last time are back: Save writes them, Revert drops them");
    EXPECT_EQ (file.loadFileAsString(), saved);
    // The difference between the recovery file and layout.json is not a change made by another
    // program.
    EXPECT_FALSE (c.changedOnDisk());

    ASSERT_TRUE (c.save());
    EXPECT_FALSE (EditorContent::getRecoveryFile().exists());
    LayoutStore reread;
    reread.load (file);
    EXPECT_EQ (reread.overrides, edited);
}

// Every end but a quit that cannot ask removes the recovery file: Save, Revert,
// Discard in the close box, a close after a clean save; a second keep after the
// take-in keeps it.
TEST_F (EditorContentTest, EveryNormalEndRemovesTheRecoveryFile)
{
    // For each way of ending a restored session, checks whether the recovery file survives the
    // editor's destruction and whether layout.json still holds the layout saved before. Save,
    // Revert and Discard all delete it. Keeping again without asking keeps it.
    const auto file = appDataFolder().getChildFile ("layout.json");
    const auto recovery = EditorContent::getRecoveryFile();
    auto& store = LayoutStore::getInstance();

    const std::vector<std::pair<const char*, std::function<void (EditorContent&)>>> endings {
        { "Save", [] (EditorContent& c) { c.save(); } },
        { "Revert", [] (EditorContent& c) { c.revert(); } },
        { "Discard", [] (EditorContent& c)
          {
              int quits = 0;
              // Answer 2 is taken as Discard in the Unsaved changes box, and the close goes on.
              c.showQuestion = [] (const juce::MessageBoxOptions& q, std::function<void (int)> answer)
              {
                  EXPECT_EQ (q.getTitle(), "Unsaved changes");
                  answer (2);
              };
              // The callback is the actual quit. It has to run once, after the answer.
              c.askBeforeClosing ([&] { ++quits; });
              EXPECT_EQ (quits, 1);
          } },
        { "quit again without asking", [] (EditorContent& c) { EXPECT_TRUE (c.keepUnsavedChanges()); } },
    };

    // Each pass rebuilds the folder and the store, so no ending sees a previous pass's files or
    // overrides.
    for (const auto& [name, end] : endings)
    {
        SCOPED_TRACE (name);
        appDataFolder().deleteRecursively();
        store.overrides.clear();
        make();
        moveFirstControl (9);
        ASSERT_TRUE (content->save());
        const auto saved = store.overrides;
        moveFirstControl (4);
        ASSERT_TRUE (content->keepUnsavedChanges());
        content.reset();

        make();
        ASSERT_TRUE (content->dirty);
        end (*content);
        const juce::String ending (name);
        // Discard and keeping do not clean the content; only Save and Revert do.
        EXPECT_EQ (content->dirty, ending == "Discard" || ending == "quit again without asking");
        content.reset();

        EXPECT_EQ (recovery.exists(), ending == "quit again without asking");
        LayoutStore reread;
        reread.load (file);
        // Only Save changes the file from what was saved before the quit.
        EXPECT_EQ (reread.overrides == saved, ending != "Save");
    }
}

// A recovery file that cannot be read is passed over without a word; one that holds
// the saved layout itself brings nothing back.
TEST_F (EditorContentTest, AnUnreadableOrNeedlessRecoveryFileStartsTheEditorClean)
{
    // Each case writes a valid layout.json with main.presets at x 11 and a bad or needless
    // recovery file. The editor must start clean from layout.json with an empty status. The
    // needless case is a recovery file that holds the saved layout itself.
    const auto recovery = EditorContent::getRecoveryFile();
    const juce::String item ("\"main.presets\": [11, 636, 337, 124]");
    const auto layout = "{\"version\": 1, \"items\": {" + item + "}}";
    // 40000 items of this form take more than 1 MiB, so the file is too large to read.
    juce::String huge ("{\"items\": {");
    huge.preallocateBytes (1300000); // appends without copying
    for (int i = 0; i < 40000; ++i)
        huge << "\"zz.item" << i << "\": [1, 2, 3, 4], ";
    huge << item << "}}";

    const std::vector<std::pair<const char*, juce::String>> texts {
        { "empty", "" },
        { "cut short", "{\"items\": {" + item },
        { "not an object", "[1, 2, 3]" },
        { "only a byte-order mark", juce::String::fromUTF8 ("\xef\xbb\xbf") },
        { "nested too deep", juce::String::repeatedString ("[", 100000) },
        { "larger than 1 MiB", huge },
        { "the saved layout", layout },
    };

    for (const auto& [name, text] : texts)
    {
        SCOPED_TRACE (name);
        appDataFolder().deleteRecursively();
        ASSERT_TRUE (appDataFolder().createDirectory().wasOk());
        // The same layout text is written as layout.json each time, so the last case's recovery
        // file equals it.
        ASSERT_TRUE (appDataFolder().getChildFile ("layout.json").replaceWithText (layout));
        ASSERT_TRUE (recovery.replaceWithText (text));

        auto& c = make();
        EXPECT_FALSE (c.hasUnsavedChanges());
        EXPECT_EQ (c.getMainComponent().findChildWithID ("main.presets")->getX(), 11);
        EXPECT_TRUE (c.statusLabel.getText().isEmpty()) << c.statusLabel.getText();
        content.reset();
    }

    // Not a regular file: a folder, a FIFO (which must not block the start).
    appDataFolder().deleteRecursively();
    // Makes the recovery path a folder by creating a file inside it.
    ASSERT_TRUE (recovery.getChildFile ("x").create().wasOk());
    EXPECT_FALSE (make().hasUnsavedChanges());
    content.reset();
    ASSERT_TRUE (recovery.deleteRecursively());
    // 0600 gives only the owner read and write. Opening a FIFO for reading blocks until a writer
    // appears, so the editor has to check the file type before reading.
    ASSERT_EQ (mkfifo (recovery.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (make().hasUnsavedChanges());
}

// One question at a time: a close while "Layout changed on disk" is open waits for its
// answer and then goes on as a close does: it asks about what is still unsaved, or
// quits when the answer saved or dropped the changes. A second close adds nothing.
// Any other box open holds the close back the same way.
TEST_F (EditorContentTest, ACloseWaitsForTheOpenQuestionAndNeverAsksTwice)
{
    // A close while the changed-on-disk question is open waits for its answer, and a second close
    // adds nothing. After Cancel the changes are still unsaved and the close asks about them.
    // Overwrite and Reload end with nothing unsaved, so the close goes ahead without a question.
    const auto file = appDataFolder().getChildFile ("layout.json");
    const std::vector<std::pair<int, std::vector<juce::String>>> answers {
        { 0, { "Layout changed on disk", "Unsaved changes" } }, // Cancel: still unsaved, asked
        { 1, { "Layout changed on disk" } },                    // Overwrite: saved, quits
        { 2, { "Layout changed on disk" } },                    // Reload: dropped, quits
    };

    for (const auto& [answer, expectedTitles] : answers)
    {
        SCOPED_TRACE (answer);
        appDataFolder().deleteRecursively();
        LayoutStore::getInstance().overrides.clear();
        auto& c = make();
        std::vector<juce::String> titles;
        std::vector<std::function<void (int)>> open;
        c.showQuestion = [&] (const juce::MessageBoxOptions& q, std::function<void (int)> a)
        {
            titles.push_back (q.getTitle());
            open.push_back (std::move (a));
        };
        int quits = 0;
        auto close = [&] { c.askBeforeClosing ([&] { ++quits; }); };

        moveFirstControl (3);
        ASSERT_TRUE (appDataFolder().createDirectory().wasOk());
        // An empty items object differs from what the editor last read, so the save that follows
        // asks first.
        ASSERT_TRUE (file.replaceWithText ("{\"items\": {}}"));
        // With no callback, the save reports its outcome to nobody; only the question matters
        // here.
        c.saveCheckingDisk();
        close();
        close();
        ASSERT_EQ (titles, std::vector<juce::String> { "Layout changed on disk" });
        EXPECT_TRUE (c.questionIsOpen());

        // The answer is moved out before it is called. Answering can push a new question, which
        // may grow the vector, so calling through open.back() directly could destroy the callable
        // while it runs.
        std::exchange (open.back(), nullptr) (answer);
        EXPECT_EQ (titles, expectedTitles);
        // Quits once when only the disk question was asked, and not at all when the
        // unsaved-changes question is still open.
        EXPECT_EQ (quits, expectedTitles.size() == 1 ? 1 : 0);

        if (expectedTitles.size() > 1)
        {
            close();
            EXPECT_EQ (titles.size(), 2u) << "a close while its own question is open asks nothing more";
            // Cancel in the unsaved-changes box keeps the editor open.
            std::exchange (open.back(), nullptr) (0);
            EXPECT_EQ (quits, 0);
            EXPECT_TRUE (c.hasUnsavedChanges());
        }
        EXPECT_FALSE (c.questionIsOpen());
        content.reset();
    }

    // A panel's own box (in test mode) holds the close back until it closes.
    auto& c = make();
    std::vector<juce::String> titles;
    c.showQuestion = [&] (const juce::MessageBoxOptions& q, std::function<void (int)>) { titles.push_back (q.getTitle()); };
    moveFirstControl (3);
    // A plain component in a modal state stands for any other box, such as one a panel opens in
    // test mode.
    juce::Component box;
    box.enterModalState (false);
    // The close is held back while a modal component exists, and the timer retries it on each
    // tick.
    c.askBeforeClosing ([] {});
    c.timerCallback();
    EXPECT_TRUE (titles.empty());
    box.exitModalState (0);
    // Once the box has left its modal state, the next tick goes on with the close and asks about
    // the unsaved move.
    c.timerCallback();
    EXPECT_EQ (titles, std::vector<juce::String> { "Unsaved changes" });
}

// The legend must keep its last word in the font the label draws with.
TEST_F (EditorContentTest, TheItemHeadingShowsItsWholeLegend)
{
    // Lays out the heading's text as the label would in its area, with as many lines as its height
    // holds and at least one. It checks that every non-space character is placed, so the last word
    // is not cut off or replaced by an ellipsis.
    auto& c = make();
    const auto& label = c.itemsHeading;
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat();
    const auto font = label.getFont();

    juce::GlyphArrangement glyphs;
    // The label's own border, font, justification and minimum horizontal scale are used, so a
    // change to any of them is measured here too.
    glyphs.addFittedText (font, label.getText(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          label.getJustificationType(), juce::jmax (1, (int) (area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

    juce::String shown;
    for (auto& glyph : glyphs)
        if (! glyph.isWhitespace())
            shown << juce::String::charToString (glyph.getCharacter());
    EXPECT_EQ (shown, label.getText().removeCharacters (" ")) << shown;
}

TEST (EditorWindowBounds, FrameAndContentLieInsideTheWorkAreaUpTo1700By940)
{
    // boundsForWorkArea gives the content bounds: 1700 x 940 centred with its frame when that
    // fits, and otherwise shrunk to fit. For example, on 1920 x 1040 with no frame, x = (1920 -
    // 1700) / 2 = 110 and y = 50.
    struct Case
    {
        juce::Rectangle<int> workArea;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> expected;
    };
    // In BorderSize the order is top, left, bottom and right. In the last case the framed window
    // is 1704 x 974, centred at 50 + 48 = 98 and 20 + 13 = 33, so its content starts at 100, 63.
    const Case cases[] = {
        { { 0, 0, 1600, 860 }, {}, { 0, 0, 1600, 860 } },
        { { 0, 0, 1920, 1040 }, {}, { 110, 50, 1700, 940 } },
        { { 0, 0, 1600, 860 }, { 30, 2, 4, 2 }, { 2, 30, 1596, 826 } },
        { { 50, 20, 1800, 1000 }, { 30, 2, 4, 2 }, { 100, 63, 1700, 940 } },
    };

    for (const auto& k : cases)
    {
        const auto bounds = EditorWindow::boundsForWorkArea (k.workArea, k.frame);
        EXPECT_EQ (bounds, k.expected) << k.workArea.toString();
        EXPECT_TRUE (k.workArea.contains (k.frame.addedTo (bounds))) << k.workArea.toString();
    }
}

// Scaled desktops as the window system shows them: the content's place and size scaled by the
// desktop's scale, each rounded on its own, then by the display's whole-number scale; openbox's
// frame (1, 1, 20, 5 px), and where the display's scale rounds its sides down, what that loses
// on the left and at the top reaches out on the right and at the bottom.
TEST (EditorWindowBounds, FrameLiesInsideTheWorkAreaInDisplayPixelsAndNoUnitLargerWould)
{
    // boundsForPixels takes the logical work area, the same area in pixels, the combined scale,
    // the frame in pixels and the same conversion to pixels the window system uses. It has to
    // return the largest content, up to 1700 x 940, whose framed pixel rectangle fits.
    struct Case
    {
        const char* name;
        juce::Point<int> screen;
        float desktopScale;
        int displayScale;
        juce::BorderSize<int> frame; // as the window system reaches beyond the content's pixels
        juce::Rectangle<int> expected;
    };
    // Top 20, left 1, bottom 5 and right 1 in BorderSize order. On 1920 x 1080 at scale 1 this
    // gives x = (1920 - 1702) / 2 + 1 = 110 and y = 57 + 20 = 77.
    const juce::BorderSize<int> openbox { 20, 1, 5, 1 };
    const Case cases[] = {
        { "1920 x 1080", { 1920, 1080 }, 1.0f, 1, openbox, { 110, 77, 1700, 940 } },
        { "1366 x 768", { 1366, 768 }, 1.0f, 1, openbox, { 1, 20, 1364, 743 } },
        { "2560 x 1440 at 2", { 2560, 1440 }, 1.0f, 2, { 20, 0, 5, 2 }, { 0, 10, 1279, 707 } },
        { "2560 x 1440 at 2, odd title bar", { 2560, 1440 }, 1.0f, 2, { 20, 0, 5, 3 }, { 0, 10, 1278, 707 } },
        { "1920 x 1080 at 1.5", { 1920, 1080 }, 1.5f, 1, openbox, { 1, 14, 1278, 703 } },
        { "1366 x 768 at 1.5", { 1366, 768 }, 1.5f, 1, openbox, { 1, 14, 908, 495 } },
        { "2560 x 1440 at 1.25", { 2560, 1440 }, 1.25f, 1, openbox, { 174, 112, 1700, 940 } },
        { "1366 x 768 at 1.25", { 1366, 768 }, 1.25f, 1, openbox, { 1, 16, 1091, 594 } },
    };

    for (const auto& k : cases)
    {
        // The desktop scale can be a fraction, while the display scale is a whole number.
        const double scale = (double) k.desktopScale * k.displayScale;
        const auto toPixels = [&k] (juce::Rectangle<int> r)
        {
            // Each side is scaled and rounded on its own, so a rectangle's right edge in pixels
            // can differ by one from its scaled right edge.
            return juce::Rectangle<int> (juce::roundToInt ((float) r.getX() * k.desktopScale),
                                         juce::roundToInt ((float) r.getY() * k.desktopScale),
                                         juce::roundToInt ((float) r.getWidth() * k.desktopScale),
                                         juce::roundToInt ((float) r.getHeight() * k.desktopScale))
                 * k.displayScale;
        };
        // The logical work area is the screen divided by the full scale. The assert checks that
        // converting it back gives the screen exactly, so the cases are consistent.
        const auto workArea = (juce::Rectangle<int> (k.screen.x, k.screen.y).toDouble() / scale).toNearestInt();
        const auto pixelArea = toPixels (workArea);
        ASSERT_EQ (pixelArea, juce::Rectangle<int> (k.screen.x, k.screen.y)) << k.name;

        // In the "2560 x 1440 at 2" case the work area is 1280 x 720. A width of 1279 gives 2558
        // px plus a 2 px right frame, which is 2560. A height of 707 gives 1414 + 25 = 1439, while
        // 708 would need 1441.
        const auto bounds = EditorWindow::boundsForPixels (workArea, pixelArea, scale, k.frame, toPixels);
        EXPECT_EQ (bounds, k.expected) << k.name << ": " << bounds.toString();

        // The framed window in pixels has to lie inside the screen.
        const auto fits = [&] (juce::Rectangle<int> b) { return pixelArea.contains (k.frame.addedTo (toPixels (b))); };
        EXPECT_TRUE (fits (bounds)) << k.name << ": " << k.frame.addedTo (toPixels (bounds)).toString();

        // One unit wider, or taller, fits nowhere along that axis.
        for (int x = 0; bounds.getWidth() < 1700 && x < workArea.getWidth(); ++x)
            EXPECT_FALSE (fits (bounds.withX (x).withWidth (bounds.getWidth() + 1))) << k.name << " at x " << x;
        // Checked only when the height had to shrink below 940. A height one unit larger, at any
        // y, does not fit.
        for (int y = 0; bounds.getHeight() < 940 && y < workArea.getHeight(); ++y)
            EXPECT_FALSE (fits (bounds.withY (y).withHeight (bounds.getHeight() + 1))) << k.name << " at y " << y;
    }
}
} // namespace
