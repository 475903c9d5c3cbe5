/*
 * Exercises the curve editor, the flap that stacks several editors, and the expression panel by
 * driving their mouse handlers, buttons, layout and painting directly, with no window shown. Mouse
 * events are built by hand, so each test can place a click in curve units through the editor's own
 * pixel mapping, or at raw pixels outside the plot. Curves live in the fixture or in an
 * ExpressionParams that outlives the components pointing at them. The layout store is a shared
 * singleton, so the panel fixture clears its overrides after each test.
 */
#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "tests/ui/AssertionCounter.h"
#include "tests/ui/UiTestUtils.h"
#include "ui/CurveEditor.h"
#include "ui/CurveFlap.h"
#include "ui/ExpressionPanel.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
using Points = juce::Array<CurvePoint>;

// Keeps the pairs in the given order without sorting, so a test can hand setPoints points exactly
// as written.
Points pts (std::initializer_list<std::pair<float, float>> xy)
{
    Points p;
    for (const auto& [x, y] : xy)
        p.add ({ x, y });
    return p;
}

// Builds a synthetic event with the mouse-down position equal to p, full pressure, no tilt or
// rotation, and not dragged. The right flag swaps the left-button modifier for the right one, and
// clicks sets the click count that double-click handling reads.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, bool right = false, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys mods (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, p, now, clicks, false };
}

// An editor of the size the flaps give it: plot area 134 x 34 from (8, 18).
struct CurveEditorTest : ::testing::Test
{
    // 150 − 8 − 8 = 134 wide and 60 − 18 − 8 = 34 high. Every drag and add bumps changes through
    // onChange, which the tests count.
    CurveEditorTest() { editor.setSize (150, 60); editor.onChange = [this] { ++changes; }; }

    // Goes through toPixel, so tests name a press by its curve position and stay right if the plot
    // margins change.
    void down (CurvePoint unit, bool right = false, int clicks = 1)
    {
        editor.mouseDown (mouseAt (editor, editor.toPixel (unit), right, clicks));
    }

    // Takes raw pixels, so a drag can land outside the plot and test clamping.
    void dragTo (juce::Point<float> pixel) { editor.mouseDrag (mouseAt (editor, pixel)); }

    ExpressionCurve curve;
    // Declared after curve, so the curve exists when the editor takes its address and is destroyed
    // after the editor.
    CurveEditor editor { &curve, "Saw", juce::Colour (0xffcb4a46) };
    int changes = 0;
};

// x runs 0, 1/15, …, 1 at a flat height of 0.5, the count at which the editor stops adding points.
Points sixteenPoints()
{
    Points p;
    for (int i = 0; i < 16; ++i)
        p.add ({ (float) i / 15.0f, 0.5f });
    return p;
}

// The entries point into the caller's array, which must outlive any flap built from them; labels
// run c0 to c(n−1).
std::vector<CurveEntry> entriesOf (ExpressionCurve* curves, int n)
{
    std::vector<CurveEntry> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back ({ &curves[i], "c" + juce::String (i), Palette::gold });
    return entries;
}
} // namespace

TEST_F (CurveEditorTest, ToUnitMapsThePlotAreaAndClampsOutside)
{
    struct Case { float mx, my, x, y; };
    const Case cases[] = {
        { 8.0f, 52.0f, 0.0f, 0.0f },
        { 142.0f, 18.0f, 1.0f, 1.0f },
        { 75.0f, 35.0f, 0.5f, 0.5f },
        { -20.0f, 80.0f, 0.0f, 0.0f },
        { 300.0f, -5.0f, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // The y axis is inverted. For example, (75, 35) gives ((75 − 8) / 134, (52 − 35) / 34) =
        // (0.5, 0.5), and anything past the plot clamps to 0 or 1.
        const auto u = editor.toUnit ({ c.mx, c.my });
        EXPECT_FLOAT_EQ (u.x, c.x) << c.mx << "," << c.my;
        EXPECT_FLOAT_EQ (u.y, c.y) << c.mx << "," << c.my;
    }

    EXPECT_EQ (editor.toPixel ({ 0.5f, 0.5f }), juce::Point<float> (75.0f, 35.0f));
}

TEST_F (CurveEditorTest, ClickInEmptySpaceAddsAPointBetweenTheEndsAndDragsIt)
{
    down ({ 0.5f, 0.8f });

    ASSERT_EQ (curve.points.size(), 3);
    EXPECT_EQ (editor.dragIndex, 1);
    EXPECT_NEAR (curve.points[1].x, 0.5f, 1e-5f);
    EXPECT_NEAR (curve.points[1].y, 0.8f, 1e-5f);
    // Index 64 is x = 64/127 ≈ 0.504, interpolated between (0.5, 0.8) and (1, 1): 0.8 + 0.0039 /
    // 0.5 × 0.2 ≈ 0.8016.
    EXPECT_NEAR (curve.table[64].load(), 0.8016f, 1e-3f) << "the table follows";
    EXPECT_EQ (changes, 1);

    // The interior point may reach its neighbour's x of 1 but not pass it, and the end at (1, 1)
    // stays put.
    dragTo ({ 400.0f, 52.0f }); // far past the right end, at the bottom
    ASSERT_EQ (curve.points.size(), 3);
    EXPECT_FLOAT_EQ (curve.points[1].x, 1.0f);
    EXPECT_FLOAT_EQ (curve.points[1].y, 0.0f);
    EXPECT_EQ (curve.points[2], (CurvePoint { 1.0f, 1.0f }));

    dragTo ({ -50.0f, 18.0f });
    EXPECT_FLOAT_EQ (curve.points[1].x, 0.0f);
    EXPECT_FLOAT_EQ (curve.points[1].y, 1.0f);
    // One add plus two drags; each drag reports a change.
    EXPECT_EQ (changes, 3);

    editor.mouseUp (mouseAt (editor, {}));
    EXPECT_EQ (editor.dragIndex, -1);
    dragTo ({ 75.0f, 35.0f });
    EXPECT_FLOAT_EQ (curve.points[1].x, 0.0f) << "no drag after the mouse up";
}

TEST_F (CurveEditorTest, NewPointGoesBeforeTheFirstPointNotLeftOfIt)
{
    curve.setPoints (pts ({ { 0.0f, 0.0f }, { 0.2f, 0.1f }, { 0.6f, 0.9f }, { 1.0f, 1.0f } }));
    // x = 0.4 falls between 0.2 and 0.6, so the point is inserted at index 2 rather than appended.
    down ({ 0.4f, 0.2f });

    ASSERT_EQ (curve.points.size(), 5);
    EXPECT_EQ (editor.dragIndex, 2);
    EXPECT_NEAR (curve.points[2].x, 0.4f, 1e-5f);

    // Dragging stays between the neighbours.
    dragTo (editor.toPixel ({ 0.9f, 0.5f }));
    // The dragged x is clamped to its neighbours' x values, 0.2 and 0.6, so the points stay
    // sorted.
    EXPECT_FLOAT_EQ (curve.points[2].x, 0.6f);
    dragTo (editor.toPixel ({ 0.05f, 0.5f }));
    EXPECT_FLOAT_EQ (curve.points[2].x, 0.2f);
    EXPECT_EQ (curve.points.size(), 5);
}

TEST_F (CurveEditorTest, WithSixteenPointsOnlyExistingPointsCanBeDragged)
{
    curve.setPoints (sixteenPoints());
    const auto before = curve.points;

    // Clicking empty space at the limit neither adds a point nor starts a drag, and reports no
    // change.
    down ({ 0.5f, 0.95f });
    EXPECT_EQ (curve.points, before);
    EXPECT_EQ (editor.dragIndex, -1);
    EXPECT_EQ (changes, 0);

    // An offset of (3, 4), 5 px away, still picks index 7; its neighbours lie 134 / 15 ≈ 8.9 px
    // apart.
    editor.mouseDown (mouseAt (editor, editor.toPixel (before[7]) + juce::Point<float> (3.0f, 4.0f)));
    EXPECT_EQ (editor.dragIndex, 7);
    EXPECT_EQ (curve.points, before) << "picking a point changes nothing yet";
}

TEST_F (CurveEditorTest, RightOrDoubleClickRemovesOnlyInteriorPoints)
{
    const auto start = pts ({ { 0.0f, 0.3f }, { 0.5f, 0.6f }, { 1.0f, 0.9f } });

    struct Case { bool right; int clicks; int index; int pointsAfter; };
    const Case cases[] = {
        { true, 1, 0, 3 }, { true, 1, 2, 3 }, { true, 1, 1, 2 },
        { false, 2, 0, 3 }, { false, 2, 2, 3 }, { false, 2, 1, 2 }, { false, 3, 1, 2 },
    };

    for (const auto& c : cases)
    {
        curve.setPoints (start);
        // Presetting a drag shows that every removing click, and every click on an end, leaves no
        // drag running.
        editor.dragIndex = 1;
        down (start[c.index], c.right, c.clicks);

        EXPECT_EQ (curve.points.size(), c.pointsAfter) << c.right << c.clicks << c.index;
        // Right clicks and clicks with two or more counts never start a drag, whether or not they
        // remove a point.
        EXPECT_EQ (editor.dragIndex, -1);
        if (c.pointsAfter == 2)
        {
            EXPECT_EQ (curve.points, Points ({ start[0], start[2] }));
        }
    }

    // A right click in empty space adds nothing.
    curve.setPoints (start);
    down ({ 0.25f, 0.95f }, true);
    EXPECT_EQ (curve.points, start);
}

TEST_F (CurveEditorTest, DraggingAnEndMovesOnlyItsHeight)
{
    for (const int end : { 0, 1 })
    {
        // The identity curve has only its two ends, so end takes the values 0 and 1 as indices.
        curve.setPoints (ExpressionCurve::identityPoints());
        down (curve.points[end]);
        ASSERT_EQ (editor.dragIndex, end);

        dragTo ({ 75.0f, 35.0f });
        ASSERT_EQ (curve.points.size(), 2);
        // An end keeps its x of 0 or 1 and follows only in height.
        EXPECT_FLOAT_EQ (curve.points[end].x, (float) end);
        EXPECT_FLOAT_EQ (curve.points[end].y, 0.5f);
    }
}

TEST_F (CurveEditorTest, TheEarlierOfTwoNearPointsIsTaken)
{
    // 0.02 apart in x is under 3 pixels at this width.
    curve.setPoints (pts ({ { 0.0f, 0.0f }, { 0.50f, 0.5f }, { 0.52f, 0.5f }, { 1.0f, 1.0f } }));
    // 0.515 lies 0.015 × 134 ≈ 2.0 px from the point at 0.50 and 0.67 px from the one at 0.52.
    // Index 1 still wins, so the first point in reach is taken, not the nearest.
    editor.mouseDown (mouseAt (editor, editor.toPixel ({ 0.515f, 0.5f })));
    EXPECT_EQ (editor.dragIndex, 1);
}

TEST_F (CurveEditorTest, AnEmptyPlotAreaNeverPutsNonNumbersIntoTheCurve)
{
    const auto start = pts ({ { 0.0f, 0.2f }, { 0.5f, 0.6f }, { 1.0f, 0.9f } });

    // Plot width is w − 16 and height h − 26, giving (−16, −26), (0, 0) and (−6, 34). Each size
    // leaves no width to divide by when mapping pixels back to units.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (16, 26), juce::Point<int> (10, 60) })
    {
        curve.setPoints (start);
        editor.setSize (size.x, size.y);

        // Every point sits on the same pixel: the first end is picked and dragged.
        editor.mouseDown (mouseAt (editor, { 8.0f, 18.0f }));
        editor.mouseDrag (mouseAt (editor, { 8.0f, 18.0f }));
        editor.mouseDown (mouseAt (editor, { 8.0f, 18.0f }, true));

        // The pick, drag and right click together must neither add nor remove a point, nor move
        // the ends off x = 0 and 1.
        ASSERT_EQ (curve.points.size(), 3) << size.x << "x" << size.y;
        for (const auto& p : curve.points)
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
        EXPECT_EQ (curve.points[0].x, 0.0f);
        EXPECT_EQ (curve.points[2].x, 1.0f);
        for (int v = 0; v < 128; ++v)
            ASSERT_TRUE (std::isfinite (curve.table[v].load()));
    }
}

TEST_F (CurveEditorTest, PaintsTheCurveGreyWhileOffAndMarksTheDraggedPoint)
{
    curve.setPoints (pts ({ { 0.0f, 0.5f }, { 1.0f, 0.5f } }));
    // Pixel (40, 35) is on the flat line, since y = 35 maps to height 0.5.
    const auto lineAt = [this] { return editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt (40, 35); };

    EXPECT_EQ (lineAt().getRed(), lineAt().getGreen());
    const auto onBrightness = lineAt().getBrightness();
    curve.on = false;
    // Switching the curve off must paint the same line darker.
    EXPECT_LT (lineAt().getBrightness(), onBrightness);

    down ({ 1.0f, 0.5f });
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    // This is 4 px above the dragged end at (142, 35), where its outline is sampled.
    const auto ring = image.getPixelAt (142, 31);
    EXPECT_GT (ring.getRed(), ring.getBlue() + 60) << "the dragged point is outlined in yellow";
}

TEST (CurveFlap, StackedEditorsFillTheFlapInStepsOfAtMost68)
{
    ExpressionParams params;

    for (const int n : { 4, 10 })
    {
        CurveFlap flap ("F", entriesOf (n == 4 ? params.volumeCurves : params.partialCurves, n));
        // The step is the smaller of 68 and (height − 44) / n, and each editor is 8 px shorter
        // than its step. Here (752 − 44) / 10 = 70.8 is capped at 68, so the tenth editor ends at
        // 36 + 9 × 68 + 60 = 708, and the fourth at 36 + 3 × 68 + 60 = 300.
        flap.setSize (240, 752);

        ASSERT_EQ (flap.editors.size(), (size_t) n);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (flap.editors[(size_t) i]->getBounds(), juce::Rectangle<int> (14, 36 + 68 * i, 150, 60)) << i;
            EXPECT_EQ (flap.powerButtons[(size_t) i]->getBounds(), juce::Rectangle<int> (168, 36 + 68 * i, 14, 14));
            EXPECT_EQ (flap.clearButtons[(size_t) i]->getBounds(), juce::Rectangle<int> (170, 36 + 68 * i + 19, 56, 22));
        }
        EXPECT_EQ (flap.clearAllButton->getBounds(), juce::Rectangle<int> (170, 8, 56, 20));
        EXPECT_EQ (flap.editors.back()->getBottom(), n == 10 ? 708 : 300);
    }

    CurveFlap flap ("F", entriesOf (params.partialCurves, 10));
    flap.setSize (240, 344); // (344 - 44) / 10 = 30
    // A 30 px step leaves an editor 22 px high; the tenth starts at 36 + 9 × 30 = 306.
    EXPECT_EQ (flap.editors[9]->getBounds(), juce::Rectangle<int> (14, 36 + 270, 150, 22));
}

TEST (CurveFlap, ClearFlattensOneCurveAndClearAllFlattensAndSwitchesOffTheWholeFlap)
{
    ExpressionParams params;
    const auto bent = pts ({ { 0.0f, 1.0f }, { 0.5f, 0.2f }, { 1.0f, 0.0f } });
    for (auto& c : params.volumeCurves)
        c.setPoints (bent);
    for (auto& c : params.partialCurves)
        c.setPoints (bent);
    params.volumeCurves[1].on = false;

    CurveFlap volumes ("VOLUME CURVE", entriesOf (params.volumeCurves, 4));
    CurveFlap partials ("PARTIALS CURVES", entriesOf (params.partialCurves, 10));
    // The power buttons take their initial state from each curve's on flag when the flap is built.
    EXPECT_FALSE (volumes.powerButtons[1]->getToggleState());
    EXPECT_TRUE (volumes.powerButtons[0]->getToggleState());

    // Calling onClick directly runs the handler without a real mouse press.
    volumes.clearButtons[1]->onClick();
    EXPECT_EQ (params.volumeCurves[1].points, ExpressionCurve::identityPoints());
    EXPECT_FLOAT_EQ (params.volumeCurves[1].table[127].load(), 1.0f);
    EXPECT_FALSE (params.volumeCurves[1].on.load()) << "clear leaves an off curve off";
    EXPECT_EQ (params.volumeCurves[0].points, bent);

    // Clear all reaches only the curves of this flap, so the partial curves below keep their bent
    // points and stay on.
    volumes.clearAllButton->onClick();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (params.volumeCurves[i].points, ExpressionCurve::identityPoints());
        EXPECT_FLOAT_EQ (params.volumeCurves[i].table[0].load(), 0.0f);
        EXPECT_FALSE (params.volumeCurves[i].on.load());
        EXPECT_FALSE (volumes.powerButtons[(size_t) i]->getToggleState());
    }

    for (int j = 0; j < 10; ++j)
    {
        EXPECT_EQ (params.partialCurves[j].points, bent);
        EXPECT_TRUE (params.partialCurves[j].on.load());
        EXPECT_TRUE (partials.powerButtons[(size_t) j]->getToggleState());
    }
}

TEST (CurveFlap, PowerButtonsWriteTheirCurveAndSyncReadsItBackWithoutNotifying)
{
    ExpressionParams params;
    CurveFlap flap ("F", entriesOf (params.partialCurves, 10));

    // Sync notification makes the toggle's handler write the curve's on flag at once.
    flap.powerButtons[3]->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (params.partialCurves[3].on.load());
    flap.powerButtons[3]->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (params.partialCurves[3].on.load());

    int clicks = 0;
    for (auto& b : flap.powerButtons)
        b->onClick = [&clicks] { ++clicks; };

    auto xml = params.createXml();
    // Attributes parOn2 and parOn9 map to partial curves 2 and 9, which the read turns off.
    xml->setAttribute ("parOn2", 0);
    xml->setAttribute ("parOn9", 0);
    params.readXml (*xml);
    flap.syncFromEngine();

    for (int j = 0; j < 10; ++j)
        EXPECT_EQ (flap.powerButtons[(size_t) j]->getToggleState(), j != 2 && j != 9) << j;
    // The sync sets the toggles without notifying, so the replaced onClick handlers never run.
    EXPECT_EQ (clicks, 0);
}

TEST (CurveFlap, PaintsAtNormalAndDegenerateSizesWithoutAssertion)
{
    // Gathers assertion failures raised while painting; the test passes only if none were raised.
    AssertionCounter counter;
    ExpressionParams params;
    params.partialCurves[0].on = false;

    CurveFlap one ("VOLUME CURVE", entriesOf (params.volumeCurves, 1));
    CurveFlap ten ("PARTIALS CURVES", entriesOf (params.partialCurves, 10));
    // A flap with no entries must also lay out and paint.
    CurveFlap none ("EMPTY", {});

    for (auto* flap : { &one, &ten, &none })
    {
        for (const auto size : { juce::Point<int> (240, 752), juce::Point<int> (0, 0), juce::Point<int> (240, 30),
                                 juce::Point<int> (3, 44) })
        {
            flap->setSize (size.x, size.y);
            juce::Image canvas (juce::Image::ARGB, 260, 760, true);
            juce::Graphics g (canvas);
            flap->paintEntireComponent (g, false);
        }
    }

    const auto image = [&] { ten.setSize (240, 752); return ten.createComponentSnapshot (ten.getLocalBounds()); }();
    // Pixel (1, 400) is on the left edge, and (200, 740) is below the last row, which ends at 708.
    EXPECT_EQ (image.getPixelAt (1, 400), Palette::lineGrey);
    EXPECT_EQ (image.getPixelAt (200, 740), juce::Colours::black);
    EXPECT_TRUE (counter.failures.isEmpty()) << counter.failures.joinIntoString ("\n");
}

struct ExpressionPanelTest : ::testing::Test
{
    // Overrides and drawn ids live in the singleton, so they would leak into the next test without
    // this reset.
    ~ExpressionPanelTest() override { LayoutStore::getInstance().resetAll(); }

    WaveformEngine engine;
};

TEST_F (ExpressionPanelTest, CurveButtonsAskForTheirFlapOnlyOnceTheCallbackIsSet)
{
    ExpressionPanel panel (&engine);
    // A click before onShowCurves is set is dropped, not queued, so only the two later clicks are
    // recorded.
    panel.curveButtons[0]->onClick();

    juce::Array<int> asked;
    panel.onShowCurves = [&asked] (int i) { asked.add (i); };
    panel.curveButtons[1]->onClick();
    panel.curveButtons[0]->onClick();

    // Indices arrive in click order, one per click.
    EXPECT_EQ (asked, juce::Array<int> ({ 1, 0 }));
    EXPECT_EQ (panel.curveButtons[0]->getButtonText(), "Set curves");
    EXPECT_EQ (panel.curveButtons[1]->getTooltip(), "Draw how CC11 controls each partial's volume");
}

TEST_F (ExpressionPanelTest, CoupleToggleWritesCoupledAndSyncReadsItWithoutNotifying)
{
    engine.expression.coupled = true;
    ExpressionPanel panel (&engine);
    // The toggle reads coupled when the panel is built, and it takes no keyboard focus.
    EXPECT_TRUE (panel.coupleToggle.getToggleState());
    EXPECT_FALSE (panel.coupleToggle.getWantsKeyboardFocus());

    panel.coupleToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (engine.expression.coupled.load());
    panel.coupleToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (engine.expression.coupled.load());

    int clicks = 0;
    panel.coupleToggle.onClick = [&clicks] { ++clicks; };
    engine.expression.coupled = false;
    panel.syncFromEngine();
    EXPECT_FALSE (panel.coupleToggle.getToggleState());
    EXPECT_EQ (clicks, 0);
}

TEST_F (ExpressionPanelTest, ControlsTakeTheirIdsBoundsAndLayoutOverrides)
{
    auto& store = LayoutStore::getInstance();
    // Set before the panel is built, so its layout picks the override in place of the default
    // bounds.
    store.overrides["expression.couple"] = { 10, 110, 16, 16 };

    ExpressionPanel panel (&engine);
    // The panel gives itself this fixed size.
    EXPECT_EQ (panel.getWidth(), 241);
    EXPECT_EQ (panel.getHeight(), 130);

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "expression.curves1", { 150, 43, 80, 20 } },
        { "expression.curves11", { 150, 71, 80, 20 } },
        { "expression.couple", { 10, 110, 16, 16 } },
    };

    expectChildBounds (panel, expected);

    panel.createComponentSnapshot (panel.getLocalBounds());
    // Painting records each label id it draws, and each must be drawn exactly once per snapshot.
    for (const auto id : { "expression.title", "expression.label1", "expression.label11", "expression.coupleLabel" })
        EXPECT_EQ (store.drawnIds.count (id), 1u) << id;
}

TEST_F (ExpressionPanelTest, TickBoxShowsATickOnlyWhileOn)
{
    ExpressionPanel panel (&engine);
    auto& toggle = panel.coupleToggle;
    toggle.setBounds (0, 0, 18, 18);

    const auto snapshot = [&] { return toggle.createComponentSnapshot (toggle.getLocalBounds()); };

    // B = (2, 2, 14, 14); the tick's corner is at (8.2, 12.5).
    toggle.setToggleState (false, juce::dontSendNotification);
    const auto off = snapshot();
    // While off, the spot where the tick would cross shows only the box fill.
    EXPECT_EQ (off.getPixelAt (8, 12), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (off.getPixelAt (2, 9), Palette::brightGold) << "the frame";

    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = snapshot();
    // Once on, the same pixel is covered by the bright tick.
    EXPECT_GT (on.getPixelAt (8, 12).getBrightness(), 0.4f);
}

TEST_F (ExpressionPanelTest, PaintsAtNormalAndDegenerateSizesWithoutAssertion)
{
    AssertionCounter counter;
    auto& store = LayoutStore::getInstance();
    // A negative width and an all-zero rectangle test that painting copes with degenerate override
    // bounds.
    store.overrides["expression.title"] = { 5, 5, -40, 0 };
    store.overrides["expression.couple"] = { 0, 0, 0, 0 };

    ExpressionPanel panel (&engine);
    panel.coupleToggle.setToggleState (true, juce::dontSendNotification);

    for (const auto size : { juce::Point<int> (241, 130), juce::Point<int> (0, 0), juce::Point<int> (1, 300) })
    {
        panel.setSize (size.x, size.y);
        juce::Image canvas (juce::Image::ARGB, 260, 300, true);
        juce::Graphics g (canvas);
        panel.paintEntireComponent (g, false);
    }

    juce::Image canvas (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (canvas);
    // Sizes 0 to 4 leave the 2 px inset box empty or only a pixel or two across.
    for (const auto size : { 0, 1, 3, 4 })
    {
        panel.coupleToggle.setBounds (0, 0, size, size);
        panel.coupleToggle.paintEntireComponent (g, false);
    }

    EXPECT_TRUE (counter.failures.isEmpty()) << counter.failures.joinIntoString ("\n");
}
