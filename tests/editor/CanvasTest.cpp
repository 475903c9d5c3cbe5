/*
 * Tests the editor canvas overlay and the ZoomHolder. The overlay selects, moves and resizes page
 * items by mouse and keys, and writes the results as overrides in the process-wide LayoutStore;
 * the ZoomHolder scales the canvas. OverlayTest drives a bare overlay: addItem records built-in
 * bounds in the store's defaults, helpers build JUCE mouse events and key presses, and counters
 * record the onChange and onSelect callbacks. The store is a singleton, so clearItems must erase
 * each item's entries between table cases and in TearDown. ZoomHolderTest builds a whole holder
 * and checks layering, scaled sizes and point mapping.
 */
#include <gtest/gtest.h>

#include "editor/CanvasOverlay.h"
#include "editor/ZoomHolder.h"
#include "tests/editor/EditorTest.h"
#include "ui/LayoutStore.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

// An overlay on its own, over items whose built-in bounds are recorded in the
// process's store; the page's panel sits at (100, 50) on the canvas.
class OverlayTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The same 1109 × 882 size the canvas has. The panel origin shifts every item: panel
        // bounds (20, 20) land at (120, 70) on the canvas.
        overlay.setBounds (0, 0, 1109, 882);
        overlay.panelOrigin = { 100, 50 };
        // onChange fires once per change; onSelect records each reported id, with an empty id when
        // the selection is cleared.
        overlay.onChange = [this] { ++changes; };
        overlay.onSelect = [this] (const juce::String& id) { selections.push_back (id); };
    }

    void TearDown() override
    {
        // The singleton store outlives the fixture, so leftover entries would leak into the next
        // test.
        clearItems();
        EditorTest::TearDown();
    }

    // Forgets the items here and in the store, so a table's next case starts afresh.
    void clearItems()
    {
        for (const auto& item : overlay.items)
        {
            // Both maps are erased, so a case neither inherits an override nor reads another
            // case's built-in bounds.
            store.overrides.erase (item.id);
            store.defaults.erase (item.id);
        }
        overlay.items.clear();
        overlay.selectedId.clear();
    }

    void addItem (const juce::String& id, Rect builtIn, bool drawn = false)
    {
        // The overlay item holds only its id and drawn flag; its bounds come from the store's
        // defaults plus any override.
        store.defaults[id] = builtIn;
        overlay.items.push_back ({ id, drawn });
    }

    juce::MouseEvent event (juce::Point<int> at, juce::Point<int> pressedAt)
    {
        // The event has no modifiers, pressure 1, the overlay as both event and originating
        // component, the press point, one click, and a dragged flag set only when the pointer has
        // left the press point.
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 at.toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay,
                 juce::Time(), pressedAt.toFloat(), juce::Time(), 1, at != pressedAt };
    }

    // Press at a canvas point, drag through the offsets from it, release at the last.
    void drag (juce::Point<int> from, std::initializer_list<juce::Point<int>> offsets)
    {
        // Every event in the gesture carries `from` as its press point, so the overlay measures
        // each drag from the press.
        overlay.mouseDown (event (from, from));
        auto at = from;
        for (auto offset : offsets)
        {
            at = from + offset;
            overlay.mouseDrag (event (at, from));
        }
        // With no offsets, the release happens at the press point.
        overlay.mouseUp (event (at, from));
    }

    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return overlay.keyPressed (juce::KeyPress (keyCode, mods, 0));
    }

    // A canvas point inside an item, clear of its edges.
    juce::Point<int> centreOf (const juce::String& id) const
    {
        // For a knob at (20, 20, 30, 30) the canvas bounds are (120, 70, 30, 30), so the centre is
        // (135, 85).
        return overlay.itemBounds (id).getCentre();
    }

    LayoutStore& store = LayoutStore::getInstance();
    CanvasOverlay overlay;
    int changes = 0;
    std::vector<juce::String> selections;
};

// commandModifier is JUCE's platform command key: Ctrl on most platforms, Cmd on macOS.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
const juce::ModifierKeys ctrl (juce::ModifierKeys::commandModifier);
} // namespace

TEST_F (OverlayTest, ItemsSitAtTheirBoundsMovedByThePanelOrigin)
{
    addItem ("t.knob", { 10, 20, 30, 40 });
    store.set ("t.knob", { -5, 7, 30, 40 });

    // The override (-5, 7) plus the panel origin (100, 50) gives (95, 57); the built-in (10, 20)
    // is ignored.
    EXPECT_EQ (overlay.itemBounds ("t.knob"), Rect (95, 57, 30, 40));
    // An unknown id yields an empty rectangle at the panel origin.
    EXPECT_EQ (overlay.itemBounds ("t.unknown"), Rect (100, 50, 0, 0));
    EXPECT_EQ (overlay.indexOfItem (""), -1);
    EXPECT_EQ (overlay.indexOfItem ("t.unknown"), -1);
}

TEST_F (OverlayTest, HitTestPrefersTheSmallestItemAndTheLaterOneAtEqualArea)
{
    // On the canvas, the frame is (100, 50, 200, 100), the knob (120, 70, 30, 30) and both twins
    // (400, 50, 40, 40).
    addItem ("t.frame", { 0, 0, 200, 100 }, true);
    addItem ("t.knob", { 20, 20, 30, 30 });
    addItem ("t.twinA", { 300, 0, 40, 40 });
    addItem ("t.twinB", { 300, 0, 40, 40 });

    struct Case { juce::Point<int> at; int expected; };
    const Case cases[] = {
        { { 135, 85 }, 1 },   // inside the knob, which lies inside the frame
        { { 200, 120 }, 0 },  // frame only
        { { 119, 69 }, 1 },   // 1 pixel above and left of the knob
        { { 99, 49 }, 0 },    // 1 pixel outside the frame
        { { 98, 49 }, -1 },   // 2 pixels outside
        { { 300, 50 }, 0 },   // the frame's right edge + 1 is still inside the widened frame
        { { 301, 150 }, -1 }, // bottom + 1 of the frame, right of its widened edge
        { { 410, 60 }, 3 },   // equal area: the later item
    };

    // itemAt returns the index into items, or -1 when no item or grab margin covers the point.
    for (const auto& k : cases)
        EXPECT_EQ (overlay.itemAt (k.at), k.expected) << k.at.toString();
}

TEST_F (OverlayTest, GrabMarginIsAThirdOfTheSmallerSideAndAboutFiveScreenPixels)
{
    struct Case { int w, h; float zoom; int margin; };
    // For example, 40 × 12 at zoom 1 gives 4, a third of 12. A 100 × 100 item gives 5 at zoom 1, 3
    // canvas pixels (6 screen pixels) at zoom 2, and 2 at zoom 3.
    const Case cases[] = {
        { 40, 12, 1.0f, 4 }, { 100, 100, 1.0f, 5 }, { 100, 100, 1.5f, 4 },
        { 100, 100, 2.0f, 3 }, { 100, 100, 3.0f, 2 }, { 3, 3, 1.0f, 2 },
    };

    for (const auto& k : cases)
    {
        overlay.zoom = k.zoom;
        const Rect r (10, 10, k.w, k.h);
        const int midY = r.getCentreY();
        // The margin is inclusive: a point exactly that far outside still grabs the edge, and one
        // pixel further gives no edge.
        EXPECT_EQ (overlay.edgesAt (r, { r.getX() - k.margin, midY }) & CanvasOverlay::leftEdge, CanvasOverlay::leftEdge)
            << k.w << "x" << k.h << " @" << k.zoom;
        EXPECT_EQ (overlay.edgesAt (r, { r.getX() - k.margin - 1, midY }), 0) << k.w << "x" << k.h << " @" << k.zoom;
        EXPECT_EQ (overlay.edgesAt (r, { r.getRight() + k.margin, midY }) & CanvasOverlay::rightEdge, CanvasOverlay::rightEdge);
    }

    overlay.zoom = 1.0f;
    // (12, 108) lies within the margin of the left edge at 10 and the bottom edge at 110, so both
    // flags are set.
    EXPECT_EQ (overlay.edgesAt ({ 10, 10, 100, 100 }, { 12, 108 }), CanvasOverlay::leftEdge | CanvasOverlay::bottomEdge);
    EXPECT_EQ (overlay.edgesAt ({ 10, 10, 100, 100 }, { 60, 60 }), 0);
    // On a 3-pixel-wide item the margins of both sides cover x = 11, so both flags are set
    // together.
    EXPECT_EQ (overlay.edgesAt ({ 10, 10, 3, 100 }, { 11, 60 }), CanvasOverlay::leftEdge | CanvasOverlay::rightEdge);
}

TEST_F (OverlayTest, PressSelectsTheItemUnderTheMouseAndEmptySpaceClearsIt)
{
    addItem ("t.knob", { 20, 20, 30, 30 });

    overlay.mouseDown (event (centreOf ("t.knob"), centreOf ("t.knob")));
    EXPECT_EQ (overlay.selectedId, "t.knob");
    // The press also starts a drag on the item it hit.
    EXPECT_EQ (overlay.dragId, "t.knob");

    // Releasing first ends the gesture, so the next press starts fresh on empty space.
    overlay.mouseUp (event ({ 500, 500 }, { 500, 500 }));
    overlay.mouseDown (event ({ 500, 500 }, { 500, 500 }));
    EXPECT_TRUE (overlay.selectedId.isEmpty());
    EXPECT_TRUE (overlay.dragId.isEmpty());

    // A drag that began on empty space moves nothing: no change, no history entry.
    overlay.mouseDrag (event ({ 520, 500 }, { 500, 500 }));
    // Both the pick and the clearing went to onSelect, the clearing as an empty id.
    EXPECT_EQ (selections, (std::vector<juce::String> { "t.knob", "" }));
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (overlay.history.empty());
}

TEST_F (OverlayTest, MoveSnapsToTheGridOfThePanelWithHalvesAwayFromZero)
{
    struct Case { int grid, startX, dx, expectedX; };
    // Grid 10 from 23: +1 gives 24, which snaps to 20; +4 gives 27, which snaps to 30. Halves
    // round away from zero: 5 snaps to 6 and -5 to -6 on grid 2, and 23 − 30 = −7 snaps to −10.
    const Case cases[] = {
        { 10, 23, 1, 20 }, { 10, 23, 4, 30 }, { 2, 4, 1, 6 }, { 2, 0, -5, -6 },
        { 1, 23, 7, 30 }, { 5, 0, 12, 10 }, { 10, 23, -30, -10 },
    };

    for (const auto& k : cases)
    {
        addItem ("t.move", { k.startX, 40, 30, 20 });
        overlay.grid = k.grid;
        const auto from = centreOf ("t.move");
        drag (from, { { k.dx, 0 } });

        // y goes through snap(40); 40 is a multiple of every grid here, so it stays at 40.
        EXPECT_EQ (store.getEffectiveBounds ("t.move"), Rect (k.expectedX, overlay.snap (40), 30, 20))
            << "grid " << k.grid << " from " << k.startX << " by " << k.dx;
        clearItems();
    }
}

TEST_F (OverlayTest, ResizeMovesOnlyTheDraggedEdgesAndKeepsOnePixel)
{
    struct Case { const char* what; juce::Point<int> grab; juce::Point<int> by; int grid; Rect expected; };
    // The item is (20, 40, 30, 20) in its panel: (120, 90) to (150, 110) on the canvas.
    const Case cases[] = {
        { "left edge past the right", { 120, 100 }, { 50, 0 }, 1, { 49, 40, 1, 20 } },
        { "right edge", { 150, 100 }, { 7, 0 }, 1, { 20, 40, 37, 20 } },
        { "right edge past the left", { 150, 100 }, { -80, 0 }, 1, { 20, 40, 1, 20 } },
        { "top edge snapped", { 135, 90 }, { 0, -3 }, 5, { 20, 35, 30, 25 } },
        { "bottom-right corner snapped", { 150, 110 }, { 3, 8 }, 4, { 20, 40, 32, 28 } },
        { "top-left corner", { 120, 90 }, { -4, -6 }, 1, { 16, 34, 34, 26 } },
    };

    for (const auto& k : cases)
    {
        addItem ("t.size", { 20, 40, 30, 20 });
        overlay.grid = k.grid;
        // The item is selected before each drag. Left edge +50: 70 would pass the right edge at
        // 50, so x becomes 49 with width 1. Top edge −3 on grid 5: 37 snaps to 35 while the bottom
        // stays at 60, giving height 25. Corner on grid 4: right 53 snaps to 52, bottom 68 stays.
        overlay.selectItem ("t.size");
        drag (k.grab, { k.by });

        EXPECT_EQ (store.getEffectiveBounds ("t.size"), k.expected) << k.what;
        clearItems();
    }
}

TEST_F (OverlayTest, ResizingTheSelectionWinsOverAnItemUnderThePoint)
{
    addItem ("t.big", { 0, 0, 100, 100 });
    addItem ("t.small", { 98, 40, 10, 10 }); // overlaps the big item's right edge
    overlay.selectItem ("t.big");

    // (199, 95) is on the big item's right edge at canvas x 200, but also inside the smaller item
    // at (198, 90, 10, 10), which a plain hit test would prefer.
    drag ({ 199, 95 }, { { 10, 0 } });

    EXPECT_EQ (overlay.selectedId, "t.big");
    EXPECT_EQ (store.getEffectiveBounds ("t.big"), Rect (0, 0, 110, 100));
    // The smaller item under the point is never touched.
    EXPECT_FALSE (store.hasOverride ("t.small"));
}

TEST_F (OverlayTest, ADragIsOneUndoEntryHoldingTheStateBeforeThePress)
{
    addItem ("t.knob", { 20, 20, 30, 30 });
    const auto from = centreOf ("t.knob");

    // The drag moves away and then returns to the press point.
    drag (from, { { 5, 0 }, { 9, 3 }, { 0, 0 } });

    EXPECT_EQ (overlay.history.size(), 1u);
    EXPECT_FALSE (store.hasOverride ("t.knob")); // back at the built-in bounds
    // One change for each of the three drag events, all held in one history entry. No override
    // remains because the item ends at its built-in bounds.
    EXPECT_EQ (changes, 3);

    overlay.undo();
    EXPECT_TRUE (overlay.history.empty());
    EXPECT_FALSE (store.hasOverride ("t.knob"));
    EXPECT_EQ (store.getEffectiveBounds ("t.knob"), Rect (20, 20, 30, 30));
}

TEST_F (OverlayTest, ADragThatChangesNothingLeavesNoTrace)
{
    addItem ("t.knob", { 23, 20, 30, 30 });
    overlay.grid = 10;
    const auto from = centreOf ("t.knob");

    overlay.mouseDown (event (from, from));
    overlay.mouseDrag (event (from, from)); // 23 snaps to 20: a change
    overlay.mouseUp (event (from, from));
    ASSERT_EQ (overlay.history.size(), 1u);
    overlay.undo();
    changes = 0;

    overlay.grid = 1;
    // On grid 1 nothing snaps, so a drag that never moves changes nothing.
    drag (from, { { 0, 0 } });
    EXPECT_TRUE (overlay.history.empty());
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (store.hasOverride ("t.knob"));
}

TEST_F (OverlayTest, UndoRestoresExactBoundsAndOverridesStepByStep)
{
    addItem ("t.a", { 20, 20, 30, 30 });
    addItem ("t.b", { 200, 20, 30, 30 });
    store.set ("t.b", { 210, 25, 40, 30 }); // an override from the file
    const auto overridesBefore = store.overrides;

    std::vector<std::map<juce::String, Rect>> states;
    // Each step first saves the overrides it will change, so each undo can be compared with the
    // state just before its step.
    auto step = [&] (auto&& action)
    {
        states.push_back (store.overrides);
        action();
    };

    step ([&] { drag (centreOf ("t.a"), { { 13, -4 } }); });
    step ([&] { overlay.selectItem ("t.b"); press (juce::KeyPress::rightKey, shift); });
    step ([&] { press (juce::KeyPress::downKey, alt); });
    step ([&] { press (juce::KeyPress::deleteKey); });
    // Setting bounds directly also makes one history entry; the size check that follows requires
    // one entry per step.
    step ([&] { overlay.setSelectedBounds ({ -3, -4, 1, 1 }); });
    ASSERT_EQ (overlay.history.size(), states.size());

    while (! states.empty())
    {
        // Ctrl+Z must restore the saved overrides exactly, including t.b's override loaded before
        // any step.
        EXPECT_TRUE (press ('z', ctrl));
        EXPECT_EQ (store.overrides, states.back()) << "after undoing step " << states.size();
        states.pop_back();
    }

    EXPECT_EQ (store.overrides, overridesBefore);
    const int changesBefore = changes;
    // An undo on an empty history must not fire onChange.
    overlay.undo();
    EXPECT_EQ (changes, changesBefore);
}

TEST_F (OverlayTest, ArrowKeysNudgeAndAltArrowsResizeWithoutSnapping)
{
    struct Case { int key; juce::ModifierKeys mods; Rect expected; };
    // Grid 10 is ignored here. A plain arrow moves by 1 and Shift by 10; Alt resizes the width or
    // height instead, by 1 or with Shift by 10, so Alt+Shift+Up takes 20 down to 10; Ctrl+Left
    // acts like plain Left.
    const Case cases[] = {
        { juce::KeyPress::leftKey, {}, { 22, 40, 30, 20 } },
        { juce::KeyPress::rightKey, shift, { 33, 40, 30, 20 } },
        { juce::KeyPress::upKey, {}, { 23, 39, 30, 20 } },
        { juce::KeyPress::downKey, shift, { 23, 50, 30, 20 } },
        { juce::KeyPress::rightKey, alt, { 23, 40, 31, 20 } },
        { juce::KeyPress::upKey, juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier), { 23, 40, 30, 10 } },
        { juce::KeyPress::leftKey, ctrl, { 22, 40, 30, 20 } },
    };

    for (const auto& k : cases)
    {
        addItem ("t.nudge", { 23, 40, 30, 20 });
        overlay.grid = 10;
        overlay.selectItem ("t.nudge");

        EXPECT_TRUE (press (k.key, k.mods));
        EXPECT_EQ (store.getEffectiveBounds ("t.nudge"), k.expected) << k.key;
        clearItems();
    }
}

TEST_F (OverlayTest, AltLeftOnWidthOneStillCountsAsAChange)
{
    addItem ("t.thin", { 20, 20, 1, 30 });
    overlay.selectItem ("t.thin");

    EXPECT_TRUE (press (juce::KeyPress::leftKey, alt));
    // The width stays at its 1-pixel minimum, yet the press still makes a history entry and a
    // change.
    EXPECT_EQ (store.getEffectiveBounds ("t.thin"), Rect (20, 20, 1, 30));
    EXPECT_EQ (overlay.history.size(), 1u);
    EXPECT_EQ (changes, 1);
}

TEST_F (OverlayTest, DeleteResetsTheSelectionToItsBuiltInBounds)
{
    addItem ("t.knob", { 20, 20, 30, 30 });
    store.set ("t.knob", { 1, 2, 3, 4 });
    overlay.selectItem ("t.knob");

    // Backspace acts like Delete.
    EXPECT_TRUE (press (juce::KeyPress::backspaceKey));
    EXPECT_FALSE (store.hasOverride ("t.knob"));
    EXPECT_TRUE (press (juce::KeyPress::deleteKey)); // no override left: still an entry and a change
    EXPECT_EQ (overlay.history.size(), 2u);
    EXPECT_EQ (changes, 2);
}

TEST_F (OverlayTest, KeysWithNothingSelectedAndUnknownKeysAreNotUsed)
{
    addItem ("t.knob", { 20, 20, 30, 30 });

    // With nothing selected, arrows and deletion keys are not used.
    for (int key : { (int) juce::KeyPress::leftKey, (int) juce::KeyPress::upKey, (int) juce::KeyPress::deleteKey,
                     (int) juce::KeyPress::backspaceKey })
        EXPECT_FALSE (press (key)) << key;

    overlay.selectItem ("t.knob");
    EXPECT_FALSE (press ('a'));
    EXPECT_FALSE (press ('x', ctrl));
    EXPECT_FALSE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (overlay.history.empty());
    EXPECT_EQ (changes, 0);
}

TEST_F (OverlayTest, TabWalksTheItemsBothWaysAndWraps)
{
    addItem ("t.a", { 0, 0, 10, 10 });
    addItem ("t.b", { 20, 0, 10, 10 });
    addItem ("t.c", { 40, 0, 10, 10 });

    // With nothing selected, Tab picks the first item and Shift+Tab the last.
    EXPECT_TRUE (press (juce::KeyPress::tabKey));
    EXPECT_EQ (overlay.selectedId, "t.a");
    overlay.selectedId.clear();
    EXPECT_TRUE (press (juce::KeyPress::tabKey, shift));
    EXPECT_EQ (overlay.selectedId, "t.c");
    // From the last item Tab wraps to the first, and Shift+Tab from the first wraps back to the
    // last.
    EXPECT_TRUE (press (juce::KeyPress::tabKey));
    EXPECT_EQ (overlay.selectedId, "t.a");
    EXPECT_TRUE (press (juce::KeyPress::tabKey, shift));
    EXPECT_EQ (overlay.selectedId, "t.c");
    EXPECT_EQ (selections, (std::vector<juce::String> { "t.a", "t.c", "t.a", "t.c" }));

    overlay.items.clear();
    // With no items, Tab is not used.
    EXPECT_FALSE (press (juce::KeyPress::tabKey));
}

TEST_F (OverlayTest, EscapeClearsTheSelectionAndCtrlKeysSaveAndUndo)
{
    addItem ("t.knob", { 20, 20, 30, 30 });
    int saves = 0;
    overlay.onSave = [&] { ++saves; };
    overlay.selectItem ("t.knob");

    // Both cases of S save.
    EXPECT_TRUE (press ('S', ctrl));
    EXPECT_TRUE (press ('s', ctrl));
    EXPECT_EQ (saves, 2);

    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_TRUE (overlay.selectedId.isEmpty());
    EXPECT_EQ (selections, (std::vector<juce::String> { "" }));

    EXPECT_TRUE (press ('Z', ctrl)); // empty history: used, nothing changes
    EXPECT_EQ (changes, 0);
}

TEST_F (OverlayTest, ThereIsNoRedoCtrlShiftZAndCtrlYDoNothing)
{
    addItem ("t.knob", { 20, 20, 30, 30 });
    overlay.selectItem ("t.knob");
    press (juce::KeyPress::rightKey);
    press (juce::KeyPress::rightKey);
    ASSERT_EQ (overlay.history.size(), 2u);
    changes = 0;

    // Ctrl+Shift+Z and Ctrl+Y are used (true), yet neither undoes nor redoes anything.
    for (auto key : { juce::KeyPress ('Z', ctrl.withFlags (juce::ModifierKeys::shiftModifier), 0),
                      juce::KeyPress ('z', ctrl.withFlags (juce::ModifierKeys::shiftModifier), 0),
                      juce::KeyPress ('Y', ctrl, 0), juce::KeyPress ('y', ctrl, 0) })
        EXPECT_TRUE (overlay.keyPressed (key)) << key.getTextDescription();

    EXPECT_EQ (overlay.history.size(), 2u);
    EXPECT_EQ (changes, 0);
    // The two plain Right presses moved x from 20 to 22, and that position holds.
    EXPECT_EQ (store.getEffectiveBounds ("t.knob"), Rect (22, 20, 30, 30));
}

TEST_F (OverlayTest, SelectItemAcceptsOnlyItemsOfThePage)
{
    addItem ("t.knob", { 20, 20, 30, 30 });

    overlay.selectItem ("t.knob");
    EXPECT_EQ (overlay.selectedId, "t.knob");
    // An unknown id clears the selection. Neither call reports to onSelect, unlike mouse and key
    // selection.
    overlay.selectItem ("other.knob");
    EXPECT_TRUE (overlay.selectedId.isEmpty());
    EXPECT_TRUE (selections.empty());
}

TEST_F (OverlayTest, PaintDimsAllButThePanelAndDrawsTheSelectionAtScreenSizes)
{
    addItem ("t.knob", { 10, 10, 40, 20 });
    overlay.panelOrigin = {};
    overlay.panelBounds = { 0, 0, 300, 200 };
    overlay.zoom = 2.0f;
    overlay.selectItem ("t.knob");

    auto render = [&]
    {
        // An 800 × 600 transparent image under a scale of 2 matching the zoom, so each canvas
        // pixel covers 2 screen pixels.
        juce::Image image (juce::Image::ARGB, 800, 600, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        overlay.paint (g);
        return image;
    };

    auto image = render();
    // Without hasPanel nothing is dimmed.
    EXPECT_EQ (image.getPixelAt (700, 500).getAlpha(), 0); // main page: nothing dimmed
    // The frame, 1 canvas pixel thick, is 2 screen pixels; the fill lies inside it.
    EXPECT_EQ (image.getPixelAt (20, 26), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (21, 26), juce::Colours::white);
    // Screen columns 20 and 21 hold the frame; column 22 already holds the fill.
    EXPECT_NE (image.getPixelAt (22, 26), juce::Colours::white);
    // Handle of 6 screen pixels centred on the middle of the left edge (20, 40).
    EXPECT_EQ (image.getPixelAt (17, 40), juce::Colours::white);
    // The 6-pixel handle spans screen columns and rows 17 to 22 around (20, 40).
    EXPECT_EQ (image.getPixelAt (22, 42), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (23, 40), juce::Colours::white);
    // The id label stands above the item (screen rows 4 to 18).
    EXPECT_GT (image.getPixelAt (30, 10).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (60, 70).getAlpha(), 0);

    store.set ("t.knob", { 10, 7, 40, 20 }); // top 14 screen pixels down: the label goes below
    // hasPanel turns on dimming outside panelBounds, which at zoom 2 is 600 × 400 screen pixels.
    overlay.hasPanel = true;
    image = render();
    EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (30, 60).getAlpha(), 200);
    const auto dimmed = image.getPixelAt (700, 500);
    // Outside the panel the dimming is black at alpha about 166.
    EXPECT_NEAR (dimmed.getAlpha(), 166, 2);
    EXPECT_EQ (dimmed.getRed(), 0);
    EXPECT_EQ (image.getPixelAt (500, 300).getAlpha(), 0); // inside the panel
}

namespace
{
// A full canvas with a live main component in editor mode.
class ZoomHolderTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Each test gets a fresh holder, destroyed with the fixture.
        holder = std::make_unique<ZoomHolder>();
    }

    std::unique_ptr<ZoomHolder> holder;
};
} // namespace

TEST_F (ZoomHolderTest, CanvasHoldsTheMainComponentInEditorModeUnderTheOverlay)
{
    auto& canvas = holder->canvas;

    EXPECT_TRUE (canvas.mainComponent.editorMode);
    EXPECT_EQ (canvas.getBounds(), Rect (0, 0, 1109, 882));
    EXPECT_EQ (canvas.mainComponent.getBounds(), canvas.getLocalBounds());
    EXPECT_EQ (canvas.overlay.getBounds(), canvas.getLocalBounds());
    // Child index 1 puts the overlay in front of the main component, so it is drawn over it and
    // takes the mouse first.
    EXPECT_EQ (canvas.getIndexOfChildComponent (&canvas.overlay), 1);
    EXPECT_TRUE (canvas.overlay.getWantsKeyboardFocus());
    EXPECT_EQ (holder->getBounds(), Rect (0, 0, 1109, 882));
}

TEST_F (ZoomHolderTest, ZoomScalesTheCanvasAndMapsPointsBothWays)
{
    struct Case { float zoom; int w, h; };
    // Sizes are rounded: 1109 · 1.5 = 1663.5 becomes 1664. The last case returns to zoom 1.
    const Case cases[] = { { 1.5f, 1664, 1323 }, { 2.0f, 2218, 1764 }, { 3.0f, 3327, 2646 }, { 1.0f, 1109, 882 } };

    auto& overlay = holder->canvas.overlay;
    auto& main = holder->canvas.mainComponent;

    for (const auto& k : cases)
    {
        holder->setZoom (k.zoom);
        EXPECT_EQ (holder->zoom, k.zoom);
        EXPECT_EQ (holder->getWidth(), k.w) << k.zoom;
        EXPECT_EQ (holder->getHeight(), k.h) << k.zoom;
        // The canvas stays at the holder's origin and is only scaled.
        EXPECT_EQ (holder->canvas.getPosition(), juce::Point<int>());

        const juce::Point<int> canvasPoint (300, 120);
        const auto onHolder = holder->getLocalPoint (&overlay, canvasPoint);
        // At zoom 1.5, canvas point (300, 120) maps to (450, 180) on the holder.
        EXPECT_EQ (onHolder, juce::Point<int> (juce::roundToInt (300 * k.zoom), juce::roundToInt (120 * k.zoom)));
        EXPECT_EQ (overlay.getLocalPoint (holder.get(), onHolder), canvasPoint);
        // The main component and the overlay share canvas coordinates.
        EXPECT_EQ (main.getLocalPoint (&overlay, canvasPoint), canvasPoint);
    }
}
