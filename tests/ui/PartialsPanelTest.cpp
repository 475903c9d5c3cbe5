/*
 * Tests for the partials panel and its PartialBars child, which both work on one PartialsParams
 * block. The panel's combo boxes, knobs, toggles and reset dots write fields of the params.
 * syncFromEngine and timerCallback read those fields back into the controls. The bars turn presses
 * and drags into per-column volumes, or in individual mode into per-column envelope values.
 * PartialsPanelTest builds the full panel over an engine's params. PartialBarsTest drives the bars
 * alone by calling their mouse handlers with made-up events. Painted images are checked pixel by
 * pixel, including at odd sizes.
 */
#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "tests/ui/PaintTestUtils.h"
#include "tests/ui/UiTestUtils.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"
#include "ui/PartialsPanel.h"

#include <cmath>

namespace
{
using juce::Colour;
using juce::Rectangle;

// Builds an event at (x, y) with c as both the event component and the originator. It has full
// pressure, no modifiers and the same time for the event and the press. The press position equals
// the event position, and clicks is 2 for a double-click.
juce::MouseEvent mouseAt (juce::Component& c, int x, int y, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p ((float) x, (float) y);
    return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, p, now, clicks, false };
}

struct PartialsPanelTest : ::testing::Test
{
    // The layout test below sets an override on the bars, which must not outlive it.
    ~PartialsPanelTest() override { LayoutStore::getInstance().resetAll(); }

    // With synchronous notification the box's change handler has run before the next check.
    void choose (juce::ComboBox& box, int id) { box.setSelectedId (id, juce::sendNotificationSync); }

    WaveformEngine engine;
    // Members are built in declaration order: engine first, then this reference into it, then the
    // panel over the engine.
    PartialsParams& params = engine.partials;
    PartialsPanel panel { &engine };
};

// The bars alone, at the sizes the panel gives them.
struct PartialBarsTest : ::testing::Test
{
    // Ten columns of 72 make the 720 width, and 11 is the step between individual sliders. These
    // are the values the panel itself gives the bars, as the layout test checks.
    PartialBarsTest()
    {
        bars.columnWidth = 72;
        bars.sliderPitch = 11;
        bars.setBounds (0, 0, 720, 151);
    }

    void press (int x, int y) { bars.mouseDown (mouseAt (bars, x, y)); }
    void drag (int x, int y) { bars.mouseDrag (mouseAt (bars, x, y)); }
    void doubleClick (int x, int y) { bars.mouseDoubleClick (mouseAt (bars, x, y, 2)); }

    static void setEnvelope (PartialEnvelope& env, float p, float a, float d, float s, float r)
    {
        env.p = p; env.a = a; env.d = d; env.s = s; env.r = r;
    }

    static void expectEnvelope (const PartialEnvelope& env, float p, float a, float d, float s, float r)
    {
        EXPECT_FLOAT_EQ (env.p.load(), p);
        EXPECT_FLOAT_EQ (env.a.load(), a);
        EXPECT_FLOAT_EQ (env.d.load(), d);
        EXPECT_FLOAT_EQ (env.s.load(), s);
        EXPECT_FLOAT_EQ (env.r.load(), r);
    }

    // params is declared before bars, which is built with its address.
    PartialsParams params;
    PartialBars bars { &params };
};
} // namespace

TEST_F (PartialsPanelTest, ControlsSitAtTheirBuiltInBoundsUnderTheirLayoutIds)
{
    EXPECT_EQ (panel.getBounds(), Rectangle<int> (0, 0, 747, 230));

    // The two lower reset dots share one place; the mode test shows only one of them is visible at
    // a time.
    const struct { const char* id; Rectangle<int> bounds; } controls[] = {
        { "partials.mute", { 86, 10, 38, 19 } },      { "partials.waveBox", { 200, 9, 56, 19 } },
        { "partials.copyBox", { 368, 9, 56, 19 } },   { "partials.modeBox", { 480, 9, 80, 19 } },
        { "partials.knobP", { 567, 22, 40, 41 } },    { "partials.knobA", { 599, 22, 40, 41 } },
        { "partials.knobD", { 632, 22, 40, 41 } },    { "partials.knobS", { 665, 22, 40, 41 } },
        { "partials.knobR", { 697, 22, 40, 41 } },    { "partials.adsrReset", { 731, 22, 11, 11 } },
        { "partials.barsReset", { 731, 67, 11, 11 } }, { "partials.indivReset", { 731, 67, 11, 11 } },
        { "partials.bars", { 10, 79, 720, 151 } },
        { "partials.filterToggle", panel.filterToggleBounds },
    };

    expectChildBounds (panel, controls);
    // The store reports the same bounds, so no override is set and each control's built-in place
    // is registered under its id.
    for (const auto& c : controls)
        EXPECT_EQ (LayoutStore::getInstance().getEffectiveBounds (c.id), c.bounds) << c.id;

    // The toggle starts where the right-aligned "Waveform" label (ending at 194) starts.
    const auto toggle = panel.filterToggleBounds;
    // The y and size are fixed, but x follows the label's text width, so x is only checked to lie
    // between 114 and 174.
    EXPECT_EQ (toggle.withX (0), Rectangle<int> (0, 30, 16, 16));
    EXPECT_GT (toggle.getX(), 194 - 80);
    EXPECT_LT (toggle.getX(), 194 - 20);

    EXPECT_EQ (panel.filterToggle->getTooltip(), "Run the partials through the enabled filters too");
    EXPECT_EQ (panel.commonResetButton->getTooltip(), "Reset the common P/ADSR controls to zero");
    EXPECT_EQ (panel.barsResetButton->getTooltip(), "Reset all partial sliders");
    EXPECT_EQ (panel.individualResetButton->getTooltip(), "Reset all individual P/ADSR sliders to zero");
}

TEST_F (PartialsPanelTest, LayoutOverrideMovesTheBarsButKeepsTheirColumns)
{
    EXPECT_EQ (panel.bars.columnWidth * 10, panel.bars.getWidth());

    // The override moves and resizes the bars, but the column width and slider pitch stay 72 and
    // 11; columns are not stretched to the new width.
    LayoutStore::getInstance().set ("partials.bars", { 0, 120, 400, 100 });
    panel.resized();
    EXPECT_EQ (panel.bars.getBounds(), Rectangle<int> (0, 120, 400, 100));
    EXPECT_EQ (panel.bars.columnWidth, 72);
    EXPECT_EQ (panel.bars.sliderPitch, 11);

    LayoutStore::getInstance().resetAll();
    panel.resized();
    EXPECT_EQ (panel.bars.getBounds(), Rectangle<int> (10, 79, 720, 151));
}

TEST_F (PartialsPanelTest, ComboBoxesListTheirItemsAndTakeNoFocus)
{
    // Each item is written as id then text, joined by commas, so order, ids and texts are checked
    // in one string.
    const auto items = [] (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (juce::String (box.getItemId (i)) + box.getItemText (i));
        return texts.joinIntoString (",");
    };

    // The two wave boxes list the same waves in different orders, so an id means a different wave
    // in each box.
    EXPECT_EQ (items (panel.waveBox), "1Saw,2Tri,3Rect,4Sin");
    EXPECT_EQ (items (panel.copyBox), "1Saw,2Sin,3Rect,4Tri");
    EXPECT_EQ (items (panel.modeBox), "1Common,2Individual");
    // The copy box clears its selection after copying, as a later test shows, so this text is what
    // it normally displays.
    EXPECT_EQ (panel.copyBox.getTextWhenNothingSelected(), "Saw");
    EXPECT_EQ (panel.modeBox.getSelectedId(), 1);
    EXPECT_EQ (panel.waveBox.getSelectedId(), 1);

    for (auto* box : { &panel.waveBox, &panel.copyBox, &panel.modeBox })
    {
        EXPECT_FALSE (box->getWantsKeyboardFocus());
        EXPECT_EQ (&box->getLookAndFeel(), &panel.comboLook);
        EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), Colour (0xff2a2808));
        EXPECT_EQ (box->findColour (juce::ComboBox::outlineColourId), Colour (0xff4a4515));
    }
}

TEST_F (PartialsPanelTest, WaveBoxMapsItsItemsToTheEngineWaveNumbers)
{
    // The cases are out of order so that each choice changes the selection. Item id 1 maps to wave
    // 0, 2 to 3, 3 to 2 and 4 to 1.
    const struct { int id; int wave; } cases[] = { { 2, 3 }, { 4, 1 }, { 3, 2 }, { 1, 0 } };

    for (const auto& c : cases)
    {
        choose (panel.waveBox, c.id);
        EXPECT_EQ (params.wave.load(), c.wave) << "id " << c.id;
    }

    for (const auto& c : cases)
    {
        params.wave = c.wave;
        panel.syncFromEngine();
        EXPECT_EQ (panel.waveBox.getSelectedId(), c.id) << "wave " << c.wave;
    }

    // The loop above ended on id 1, so reading 1 shows the selection was kept rather than cleared
    // to 0.
    params.wave = 9; // matches no item: the box keeps its choice
    panel.syncFromEngine();
    EXPECT_EQ (panel.waveBox.getSelectedId(), 1);
}

TEST_F (PartialsPanelTest, ModeBoxSwitchesBetweenKnobsAndIndividualSliders)
{
    const auto image = [this] { return paintInto (panel); };
    const auto fx = panel.filterToggleBounds.getX();
    // These two pixels take the first envelope colour and the blue legend colour only when the
    // panel paints in individual mode.
    const auto letterBarPixel = [&] (const juce::Image& i) { return i.getPixelAt (585, 23); };
    const auto legendPixel = [&] (const juce::Image& i) { return i.getPixelAt (fx + 8, 52); };

    // Individual mode hides all knobs and the common and bars reset dots, and shows the individual
    // reset dot.
    choose (panel.modeBox, 2);
    EXPECT_TRUE (params.individual.load());
    for (auto& knob : panel.knobs)
        EXPECT_FALSE (knob.isVisible());
    EXPECT_FALSE (panel.commonResetButton->isVisible());
    EXPECT_FALSE (panel.barsResetButton->isVisible());
    EXPECT_TRUE (panel.individualResetButton->isVisible());

    auto individual = image();
    EXPECT_EQ (letterBarPixel (individual), Palette::envelopeColours[0]);
    EXPECT_EQ (legendPixel (individual), Colour (0xff3a7be8));
    auto& drawn = LayoutStore::getInstance().drawnIds;
    for (auto* id : { "partials.title", "partials.letterR", "partials.legendBlue", "partials.legendRed" })
        EXPECT_EQ (drawn.count (id), 1u) << id;

    choose (panel.modeBox, 1);
    EXPECT_FALSE (params.individual.load());
    for (auto& knob : panel.knobs)
        EXPECT_TRUE (knob.isVisible());
    EXPECT_TRUE (panel.commonResetButton->isVisible());
    EXPECT_TRUE (panel.barsResetButton->isVisible());
    EXPECT_FALSE (panel.individualResetButton->isVisible());

    auto common = image();
    EXPECT_NE (letterBarPixel (common), Palette::envelopeColours[0]);
    EXPECT_NE (legendPixel (common), Colour (0xff3a7be8));
}

TEST_F (PartialsPanelTest, CopyBoxCopiesAWaveformEnvelopeButNotThePreDelay)
{
    // Copy-box item 3 reads this waveform, as the checks after the choice show.
    auto& rect = engine.waveforms[2];
    rect.a = 11.0f; rect.d = 22.0f; rect.s = 0.33f; rect.r = 44.0f;
    // The pre-delay is set beforehand so the check can show the copy leaves it alone.
    params.common.p = 0.7f;

    choose (panel.copyBox, 3);
    const auto& common = params.common;
    EXPECT_FLOAT_EQ (common.p.load(), 0.7f);
    EXPECT_FLOAT_EQ (common.a.load(), 11.0f);
    EXPECT_FLOAT_EQ (common.d.load(), 22.0f);
    EXPECT_FLOAT_EQ (common.s.load(), 0.33f);
    EXPECT_FLOAT_EQ (common.r.load(), 44.0f);
    // The selection is cleared and the box's nothing-selected text becomes the copied wave's name.
    // Choosing 3 again is therefore still a change and copies again.
    EXPECT_EQ (panel.copyBox.getSelectedId(), 0);
    EXPECT_EQ (panel.copyBox.getTextWhenNothingSelected(), "Rect");

    // The knobs follow on the next tick.
    EXPECT_NE (panel.knobs[1].getValue(), 11.0);
    // The knobs only pick up the new envelope when the timer ticks, not during the copy itself.
    panel.timerCallback();
    EXPECT_FLOAT_EQ ((float) panel.knobs[1].getValue(), 11.0f);
    EXPECT_FLOAT_EQ ((float) panel.knobs[4].getValue(), 44.0f);

    // The same item can be chosen again.
    rect.a = 55.0f;
    choose (panel.copyBox, 3);
    EXPECT_FLOAT_EQ (common.a.load(), 55.0f);
}

TEST_F (PartialsPanelTest, MuteAndFilterToggleWriteTheirFlags)
{
    // Each click toggles the muted flag and switches the button between the normal and muted
    // colours.
    panel.muteButton->onClick();
    EXPECT_TRUE (params.muted.load());
    EXPECT_EQ (panel.muteButton->colour, Colour (0xffb03a36));

    panel.muteButton->onClick();
    EXPECT_FALSE (params.muted.load());
    EXPECT_EQ (panel.muteButton->colour, Colour (0xff5d6579));

    panel.filterToggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (params.filtered.load());
    panel.filterToggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (params.filtered.load());
}

TEST_F (PartialsPanelTest, KnobsEditTheCommonEnvelopeWithinTheirRanges)
{
    auto& env = params.common;
    // P and S run from 0 to 1 with two decimals; A, D and R run from 0 to 5000 with none.
    const struct { int index; std::atomic<float>* field; double max; int decimals; const char* id; } knobs[] = {
        { 0, &env.p, 1.0, 2, "partials.knobP" },    { 1, &env.a, 5000.0, 0, "partials.knobA" },
        { 2, &env.d, 5000.0, 0, "partials.knobD" }, { 3, &env.s, 1.0, 2, "partials.knobS" },
        { 4, &env.r, 5000.0, 0, "partials.knobR" },
    };

    for (const auto& k : knobs)
    {
        auto& knob = panel.knobs[k.index];
        EXPECT_EQ (knob.getComponentID(), k.id);
        EXPECT_EQ (knob.getMinimum(), 0.0);
        EXPECT_EQ (knob.getMaximum(), k.max);
        EXPECT_EQ (knob.getNumDecimalPlacesToDisplay(), k.decimals);
        EXPECT_FALSE (knob.isDoubleClickReturnEnabled());
        // The midpoint value sits at half the knob's travel, so no knob is skewed.
        EXPECT_NEAR (knob.valueToProportionOfLength (k.max > 1.0 ? 500.0 : 0.5), 0.5, 1e-6) << k.id;
        EXPECT_FLOAT_EQ ((float) knob.getValue(), k.field->load()) << k.id;

        knob.setValue (k.max * 0.25, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (k.field->load(), (float) (k.max * 0.25)) << k.id;
        // A value ten times the maximum is clamped by the knob, and the clamped value is what gets
        // written.
        knob.setValue (k.max * 10.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (k.field->load(), (float) k.max) << k.id;
    }
}

TEST_F (PartialsPanelTest, ResetDotsZeroTheirFields)
{
    // Every slot gets nonzero values first, so each reset shows exactly which fields it zeroes.
    for (auto& slot : params.slots)
    {
        slot.vol = 0.6f;
        slot.env.p = 0.2f; slot.env.a = 100.0f; slot.env.d = 200.0f; slot.env.s = 0.5f; slot.env.r = 300.0f;
    }

    // The common reset zeroes only the common envelope; slot volumes stay.
    panel.commonResetButton->onClick();
    for (auto* field : { &params.common.p, &params.common.a, &params.common.d, &params.common.s, &params.common.r })
        EXPECT_EQ (field->load(), 0.0f);
    EXPECT_FLOAT_EQ (params.slots[0].vol.load(), 0.6f);

    // The individual reset zeroes every slot's envelope and leaves the volumes.
    panel.individualResetButton->onClick();
    for (auto& slot : params.slots)
    {
        for (auto* field : { &slot.env.p, &slot.env.a, &slot.env.d, &slot.env.s, &slot.env.r })
            EXPECT_EQ (field->load(), 0.0f);
        EXPECT_FLOAT_EQ (slot.vol.load(), 0.6f);
    }

    // Only the bars reset zeroes the volumes.
    panel.barsResetButton->onClick();
    for (auto& slot : params.slots)
        EXPECT_EQ (slot.vol.load(), 0.0f);
}

TEST_F (PartialsPanelTest, SyncSetsEveryControlWithoutWritingBack)
{
    params.muted = true;
    params.individual = true;
    params.filtered = true;
    params.wave = 2;
    params.common.p = 1.5f; // beyond the knob's range: a write-back would clamp it
    params.common.a = 300.0f;

    panel.syncFromEngine();

    EXPECT_EQ (panel.muteButton->colour, Colour (0xffb03a36));
    EXPECT_EQ (panel.modeBox.getSelectedId(), 2);
    EXPECT_TRUE (panel.filterToggle->getToggleState());
    EXPECT_EQ (panel.waveBox.getSelectedId(), 3);
    // The knob displays 1.5 clamped to 1.0, while the params keep 1.5.
    EXPECT_DOUBLE_EQ (panel.knobs[0].getValue(), 1.0);
    EXPECT_DOUBLE_EQ (panel.knobs[1].getValue(), 300.0);
    // Individual mode set through sync hides the knobs just as the mode box does.
    EXPECT_FALSE (panel.knobs[1].isVisible());
    EXPECT_TRUE (panel.individualResetButton->isVisible());

    // A timer tick after the sync writes nothing back either: p and wave keep their values.
    panel.timerCallback();
    EXPECT_FLOAT_EQ (params.common.p.load(), 1.5f);
    EXPECT_EQ (params.wave.load(), 2);
}

TEST_F (PartialsPanelTest, TimerFollowsEnvelopeChangesMadeElsewhere)
{
    // Changes made outside the panel reach the knobs on the next tick.
    params.common.d = 777.0f;
    params.common.s = 0.25f;
    panel.timerCallback();
    EXPECT_FLOAT_EQ ((float) panel.knobs[2].getValue(), 777.0f);
    EXPECT_FLOAT_EQ ((float) panel.knobs[3].getValue(), 0.25f);
}

TEST_F (PartialsPanelTest, PaintsAtAnySizeInBothModesWithoutAssertion)
{
    for (auto& slot : params.slots)
    {
        slot.vol = 2.0f;
        slot.env.a = 99999.0f; // out of the sliders' range, as a preset may hold
        slot.env.d = -5.0f;
    }

    // The sizes are the built-in size, empty, 1 by 1, tall and narrow, and a negative width and
    // height.
    const Rectangle<int> sizes[] = { { 0, 0, 747, 230 }, { 0, 0, 0, 0 }, { 0, 0, 1, 1 },
                                     { 0, 0, 30, 400 }, { 5, 5, -20, -20 } };
    // Captures what is written to the error output while painting; the log must hold no JUCE
    // assertion text.
    AssertionWatch watch;
    for (const bool individual : { false, true })
    {
        panel.setIndividual (individual);
        for (auto size : sizes)
        {
            panel.setBounds (size);
            paintInto (panel);
            // The bars are painted on their own as well, at the bounds the panel gave them.
            paintInto (panel.bars);
        }
    }
    const auto log = watch.take();
    EXPECT_EQ (log.find ("JUCE Assertion"), std::string::npos) << log;
}

TEST_F (PartialBarsTest, PressesAndDragsSetVolumesWithinTheBarArea)
{
    // The volume is (123 - y) / 104 and the column is x / 72, capped at 9. For example, y 71 gives
    // 52 / 104 = 0.5, y 45 gives 0.75 and x 5000 gives column 9.
    const struct { int x, y; int column; float vol; } presses[] = {
        { 2 * 72 + 30, 19, 2, 1.0f },  // top of the bar
        { 30, 71, 0, 0.5f },
        { 9 * 72 + 71, 122, 9, 1.0f / 104.0f },
        { 5000, 45, 9, 0.75f },        // beyond the last column: the last one
    };

    for (const auto& p : presses)
    {
        press (p.x, p.y);
        EXPECT_EQ (bars.dragColumn, p.column);
        // A parameter index of -1 marks a volume drag; envelope sliders use 0 to 4, as the next
        // test shows.
        EXPECT_EQ (bars.dragParam, -1);
        EXPECT_NEAR (params.slots[p.column].vol.load(), p.vol, 1e-6f) << p.x << "," << p.y;
    }

    // Outside the bar area nothing changes and a later drag does nothing either.
    for (const int y : { 18, 123, 140 })
    {
        // Rows 18, 123 and 140 lie outside the volume area. The press sets no column, so the drag
        // into column 1 at row 60 leaves its volume at 0.
        press (100, y);
        EXPECT_EQ (bars.dragColumn, -1) << y;
        drag (100, 60);
        EXPECT_FLOAT_EQ (params.slots[1].vol.load(), 0.0f) << y;
    }

    // A drag keeps its column and stops at 0 and 1.
    press (30, 71);
    // The drag stays on column 0 although x moves to column 3. Row 400 clamps to 0 and row -50
    // clamps to 1.
    drag (30 + 3 * 72, 400);
    EXPECT_EQ (params.slots[0].vol.load(), 0.0f);
    EXPECT_EQ (params.slots[3].vol.load(), 0.0f);
    drag (30 + 3 * 72, -50);
    EXPECT_EQ (params.slots[0].vol.load(), 1.0f);
    EXPECT_EQ (params.slots[3].vol.load(), 0.0f);

    // A double-click on a volume bar sets that volume to 0.
    doubleClick (30, 50);
    EXPECT_EQ (params.slots[0].vol.load(), 0.0f);
}

TEST_F (PartialBarsTest, IndividualSlidersEditTheColumnEnvelope)
{
    params.individual = true;
    const int x0 = 4 * 72;
    auto& slot = params.slots[4];

    // Below dx 14 a press hits the volume. From 14 on, every 11 pixels is the next envelope
    // slider, so dx 28 is slider 1 and dx 57 is slider 3. Any dx past the last slider, such as 71,
    // still picks slider 4.
    const struct { int dx; int param; } sliders[] = {
        { 5, -1 }, { 14, 0 }, { 14 + 11 + 3, 1 }, { 14 + 22, 2 }, { 14 + 33 + 10, 3 }, { 14 + 44, 4 }, { 71, 4 },
    };
    for (const auto& s : sliders)
    {
        press (x0 + s.dx, 19);
        EXPECT_EQ (bars.dragColumn, 4);
        EXPECT_EQ (bars.dragParam, s.param) << s.dx;
    }

    // The thumb's travel is 101 rows: 19 is the top, 120 the bottom.
    press (x0 + 14, 120);
    // P at the bottom row is 0 and S at the top row is 1.
    EXPECT_FLOAT_EQ (slot.env.p.load(), 0.0f);
    press (x0 + 14 + 33, 19);
    EXPECT_FLOAT_EQ (slot.env.s.load(), 1.0f);
    press (x0 + 14 + 11, 120);
    EXPECT_FLOAT_EQ (slot.env.a.load(), 0.0f);
    // The drag keeps column 4 and slider A even at x 0, and the top row gives A's maximum of 5000.
    drag (0, 19);
    EXPECT_FLOAT_EQ (slot.env.a.load(), 5000.0f);

    // A double-click on an envelope slider sets the value at the click, nothing more.
    slot.vol = 0.4f;
    // The press sets D to its maximum. The double-click that follows leaves D at that value and
    // the volume untouched.
    press (x0 + 14 + 22, 19);
    doubleClick (x0 + 14 + 22, 19);
    EXPECT_FLOAT_EQ (slot.env.d.load(), 5000.0f);
    EXPECT_FLOAT_EQ (slot.vol.load(), 0.4f);
}

TEST_F (PartialBarsTest, ThumbsAndBarsAreDrawnWhereTheyWerePressed)
{
    params.individual = true;
    const int x0 = 2 * 72;

    // For each row, the volume and all five sliders of column 2 are pressed at that row, and then
    // their drawn tops are checked.
    for (const int y : { 19, 40, 70, 71, 99, 120 })
    {
        press (x0 + 5, y); // the volume
        for (int j = 0; j < 5; ++j)
            press (x0 + 14 + j * 11, y);

        const auto image = paintInto (bars);
        // The bar's colour reaches the pressed row; the next check shows it goes no higher.
        EXPECT_EQ (image.getPixelAt (x0 + 8, y), Colour (0xff3f4f8a)) << "bar reaches the press, y " << y;
        if (y > 19)
        {
            EXPECT_NE (image.getPixelAt (x0 + 8, y - 1), Colour (0xff3f4f8a)) << "and no higher, y " << y;
        }

        for (int j = 0; j < 5; ++j)
        {
            const int sx = x0 + 14 + j * 11;
            const auto colour = Palette::envelopeColours[(size_t) j];
            EXPECT_EQ (image.getPixelAt (sx, y), colour) << "thumb " << j << " at y " << y;
            // Each thumb's colour starts exactly at the pressed row.
            EXPECT_NE (image.getPixelAt (sx, y - 1), colour) << "thumb " << j << " starts at y " << y;
        }
    }
}

TEST_F (PartialBarsTest, MarksCopyOrResetTheColumnEnvelopeOnlyInIndividualMode)
{
    setEnvelope (params.common, 0.1f, 10.0f, 20.0f, 0.3f, 40.0f);
    const int x0 = 7 * 72;
    // (72 - 41) / 2 + 20 = 35. A press at x offset 34, row 140, copies the common envelope into
    // the column. A press at offset 35, row 150, zeroes it.
    const int split = (72 - 41) / 2 + 20;
    auto& env = params.slots[7].env;

    // In common mode the mark press changes nothing.
    press (x0 + split - 1, 140);
    expectEnvelope (env, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

    params.individual = true;
    press (x0 + split - 1, 140);
    expectEnvelope (env, 0.1f, 10.0f, 20.0f, 0.3f, 40.0f);
    // Only the pressed column receives the copy; its neighbour stays zero.
    expectEnvelope (params.slots[6].env, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

    press (x0 + split, 150);
    expectEnvelope (env, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // Pressing a mark starts no drag.
    EXPECT_EQ (bars.dragColumn, -1);
}

TEST_F (PartialBarsTest, PaintShowsVolumesAndIndividualThumbs)
{
    params.slots[1].vol = 0.5f;
    params.slots[0].env.s = 1.0f;

    auto image = paintInto (bars);
    // Column 1 spans x 72 to 143, and its half-volume bar covers row 100 but not row 40.
    EXPECT_EQ (image.getPixelAt (100, 100), Colour (0xff6a4a4a)); // column 1, inside its half bar
    EXPECT_EQ (image.getPixelAt (100, 40), Colour (0xff303030));  // above it
    EXPECT_EQ (image.getPixelAt (30, 100), Colour (0xff303030));  // column 0, silent
    // Slot 0's S thumb is drawn only in individual mode.
    EXPECT_NE (image.getPixelAt (48, 20), Palette::envelopeColours[3]);

    params.individual = true;
    image = paintInto (bars);
    EXPECT_EQ (image.getPixelAt (48, 20), Palette::envelopeColours[3]); // the S thumb at the top
    EXPECT_EQ (image.getPixelAt (1, 60), Colour (0xff1f3a1f));
    EXPECT_EQ (image.getPixelAt (16 + 2, 142), Colour (0xff3a7be8));
    EXPECT_EQ (image.getPixelAt (16 + 22 + 2, 142), Colour (0xffe03030));
}

TEST_F (PartialBarsTest, NeedDrawingOnlyWhenAShownValueChanged)
{
    // The first call records the current state. valuesChanged reports whether any shown value
    // differs from the last call and records the new one, so an immediate second call returns
    // false.
    bars.valuesChanged();
    EXPECT_FALSE (bars.valuesChanged()) << "nothing moved";

    // What the expression curves or an edit elsewhere change, each on its own.
    const std::function<void()> edits[] = {
        [this] { params.slots[3].vol = 0.6f; },
        [this] { params.slots[9].env.s = 0.2f; },
        [this] { params.slots[0].env.p = 0.1f; },
        [this] { params.slots[5].env.r = 700.0f; },
        [this] { params.individual = true; },
    };

    for (size_t i = 0; i < std::size (edits); ++i)
    {
        edits[i]();
        EXPECT_TRUE (bars.valuesChanged()) << i;
        EXPECT_FALSE (bars.valuesChanged()) << i;
    }

    // The common envelope is drawn by the knobs, not the bars.
    params.common.a = 300.0f;
    EXPECT_FALSE (bars.valuesChanged());
}

TEST_F (PartialBarsTest, DividersBetweenColumnsAreWholeAtEveryScale)
{
    for (auto& slot : params.slots)
        slot.vol = 0.0f; // the bar area's own grey at the row looked at

    // The red channel of the bar area's grey is the level that counts as no darkening.
    const float areaRed = (float) Colour (0xff303030).getRed();
    const int row = 60;

    // Placed as in the window, at whole positions that fall between pixels once scaled.
    for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f })
        for (const int offset : { 10, 11 })
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale << ", offset " << offset);
            // The image is cleared to black and is two pixels wider than the scaled width, so
            // pixels past the right edge can be read.
            juce::Image image (juce::Image::RGB, (int) std::ceil (scale * (float) (720 + offset)) + 2,
                               (int) std::ceil (scale * 151.0f), true); // black, as behind the bars
            {
                juce::Graphics g (image);
                // The offset is applied before scaling, so it is scaled too. At 1.25 and offset
                // 11, the divider edges fall between pixels.
                g.addTransform (juce::AffineTransform::translation ((float) offset, 0.0f).scaled (scale));
                bars.paint (g);
            }

            const int y = (int) ((float) row * scale);
            for (int i = 1; i < 10; ++i)
            {
                // How much of a pixel the divider darkens, summed across it and a unit either side.
                const float left = scale * (float) (i * 72 - 2 + offset), right = scale * (float) (i * 72 + 1 + offset);
                float darkness = 0.0f, darkest = 0.0f;
                for (int x = (int) left; x < (int) std::ceil (right); ++x)
                {
                    // Darkness is 0 for the area grey and 1 for black.
                    const float d = 1.0f - (float) image.getPixelAt (x, y).getRed() / areaRed;
                    darkness += d;
                    darkest = juce::jmax (darkest, d);
                }

                // A total darkness near the scale means the divider covers one unit's width
                // however it is split across pixels. A darkest pixel above 0.6 means the divider
                // is not smeared into a faint band.
                EXPECT_NEAR (darkness, scale, 0.1f) << "divider " << i << " is one unit wide";
                EXPECT_GT (darkest, 0.6f) << "divider " << i;
            }
        }
}
