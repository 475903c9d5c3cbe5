/*
 * Tests ReverbPanel: its six controls sit at fixed bounds with tooltips, its three knobs and space
 * box write the engine's ReverbParams, and mute and reset act on those params and on the mute
 * button's colour. syncFromEngine is checked to copy params into the controls without writing
 * anything back. Each test gets a fresh engine and panel from the fixture. The destructor clears
 * the LayoutStore singleton so that overrides and drawn ids from one test never reach the next.
 */
#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "tests/ui/PaintTestUtils.h"
#include "ui/LayoutStore.h"
#include "ui/ReverbPanel.h"

namespace
{
using juce::Colour;
using juce::Rectangle;

struct ReverbPanelTest : ::testing::Test
{
    ~ReverbPanelTest() override { LayoutStore::getInstance().resetAll(); }

    // Declared first so the engine exists before the params reference is bound and before the
    // panel is built with its address.
    WaveformEngine engine;
    ReverbParams& params = engine.reverbParams;
    ReverbPanel panel { &engine };
};
} // namespace

TEST_F (ReverbPanelTest, ControlsSitAtTheirBuiltInBoundsWithTheirTooltips)
{
    EXPECT_EQ (panel.getBounds(), Rectangle<int> (0, 0, 241, 168));

    const struct { const char* id; Rectangle<int> bounds; const char* tooltip; } controls[] = {
        { "reverb.mute", { 88, 16, 38, 19 }, "Stop feeding the reverb (the tail rings out)" },
        { "reverb.reset", { 221, 22, 11, 11 }, "Reset the reverb controls" },
        { "reverb.spaceBox", { 10, 40, 140, 20 }, "Kind of space: reverb time, reflections, pre-delay and colour" },
        { "reverb.mix", { 27, 98, 36, 41 }, "Dry/wet balance (0 = reverb off)" },
        { "reverb.decay", { 102, 98, 36, 41 }, "Reverb time relative to the chosen space" },
        { "reverb.damp", { 177, 98, 36, 41 }, "High-frequency damping of the tail (0.5 = the space's own)" },
    };

    for (const auto& c : controls)
    {
        auto* child = panel.findChildWithID (c.id);
        ASSERT_NE (child, nullptr) << c.id;
        EXPECT_EQ (child->getBounds(), c.bounds) << c.id;
        // With no override set, the store must report the same rectangle the child actually has.
        EXPECT_EQ (LayoutStore::getInstance().getEffectiveBounds (c.id), c.bounds) << c.id;
        auto* tip = dynamic_cast<juce::SettableTooltipClient*> (child);
        ASSERT_NE (tip, nullptr) << c.id;
        EXPECT_EQ (tip->getTooltip(), c.tooltip);
    }

    EXPECT_EQ (panel.spaceBox.getNumItems(), 3);
    EXPECT_EQ (panel.spaceBox.getItemText (0), "Room");
    EXPECT_EQ (panel.spaceBox.getItemText (1), "Theatre");
    EXPECT_EQ (panel.spaceBox.getItemText (2), "Cathedral");
    EXPECT_EQ (panel.spaceBox.getText(), "Theatre"); // the engine's default space
    EXPECT_FALSE (panel.spaceBox.getWantsKeyboardFocus());
    EXPECT_EQ (panel.spaceBox.findColour (juce::ComboBox::arrowColourId), Colour (0xffcfcfcf));
}

TEST_F (ReverbPanelTest, KnobsHaveTheirRangesAndDefaultsAndWriteTheirFields)
{
    // middle is the value at half the slider's travel. For decay, 0.5 to 2.0 with its middle at
    // 1.0 means a skewed mapping, since a linear midpoint would be 1.25. reset is the double-click
    // value, so mix returns to 0 even though its middle is 0.5.
    const struct { int index; std::atomic<float>* field; double min, max, middle, reset; } knobs[] = {
        { 0, &params.mix, 0.0, 1.0, 0.5, 0.0 },
        { 1, &params.decay, 0.5, 2.0, 1.0, 1.0 },
        { 2, &params.damp, 0.0, 1.0, 0.5, 0.5 },
    };

    for (const auto& k : knobs)
    {
        auto& s = panel.knobs[k.index].slider;
        EXPECT_EQ (s.getMinimum(), k.min);
        EXPECT_EQ (s.getMaximum(), k.max);
        EXPECT_NEAR (s.valueToProportionOfLength (k.middle), 0.5, 1e-6) << k.index;
        EXPECT_EQ (s.getDoubleClickReturnValue(), k.reset);
        EXPECT_EQ (s.getNumDecimalPlacesToDisplay(), 2);
        EXPECT_FLOAT_EQ ((float) s.getValue(), k.field->load());

        // 0.75 of the maximum lies inside every range (mix 0.75, decay 1.5, damp 0.75). Five times
        // the maximum lies outside, so the slider clamps and the field receives exactly the
        // maximum.
        s.setValue (k.max * 0.75, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (k.field->load(), (float) (k.max * 0.75));
        s.setValue (k.max * 5.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (k.field->load(), (float) k.max);
    }
}

TEST_F (ReverbPanelTest, SpaceBoxWritesTheSpaceNumber)
{
    // Combo ids 1 to 3 map to space = id - 1, and id 0 (no selection) still writes space 0.
    const struct { int id; int space; } cases[] = { { 3, 2 }, { 1, 0 }, { 2, 1 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        // An out-of-range value set before each selection shows that the panel actually wrote the
        // field.
        params.space = 7;
        panel.spaceBox.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (params.space.load(), c.space) << "id " << c.id;
    }
}

TEST_F (ReverbPanelTest, MuteTurnsTheButtonColourAtOnce)
{
    // onClick is called directly; the colour must change on the call itself, with no timer or
    // repaint in between.
    panel.muteButton->onClick();
    EXPECT_TRUE (params.muted.load());
    EXPECT_EQ (panel.muteButton->colour, panel.mutedColour);

    panel.muteButton->onClick();
    EXPECT_FALSE (params.muted.load());
    EXPECT_EQ (panel.muteButton->colour, panel.offColour);
}

TEST_F (ReverbPanelTest, ResetSelectsTheatreSilencesTheMixAndLeavesMute)
{
    panel.muteButton->onClick();
    params.space = 0;
    params.mix = 0.8f;
    params.decay = 1.7f;
    params.damp = 0.1f;
    // Syncing first makes the box show Room, so the later Theatre proves that reset updated the
    // box and not only the params.
    panel.syncFromEngine();
    ASSERT_EQ (panel.spaceBox.getText(), "Room");

    panel.resetButton->onClick();

    EXPECT_TRUE (params.muted.load());
    EXPECT_EQ (panel.muteButton->colour, panel.mutedColour);
    EXPECT_EQ (params.space.load(), 1);
    EXPECT_FLOAT_EQ (params.mix.load(), 0.0f);
    EXPECT_FLOAT_EQ (params.decay.load(), 1.0f);
    EXPECT_FLOAT_EQ (params.damp.load(), 0.5f);
    EXPECT_EQ (panel.spaceBox.getText(), "Theatre");
    EXPECT_DOUBLE_EQ (panel.knobs[0].slider.getValue(), 0.0);
}

TEST_F (ReverbPanelTest, SyncShowsTheEngineWithoutWritingBack)
{
    params.space = 2;
    params.decay = 4.0f; // above the knob's range: a write-back would clamp it
    params.damp = 0.3f;

    panel.syncFromEngine();

    EXPECT_EQ (panel.spaceBox.getText(), "Cathedral");
    EXPECT_EQ (panel.muteButton->colour, panel.offColour);
    // The knob shows 2.0, its maximum, while params.decay keeps the 4.0 checked below.
    EXPECT_DOUBLE_EQ (panel.knobs[1].slider.getValue(), 2.0);
    EXPECT_FLOAT_EQ ((float) panel.knobs[2].slider.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (params.decay.load(), 4.0f);
    EXPECT_EQ (params.space.load(), 2);
}

TEST_F (ReverbPanelTest, PaintsAtAnySizeWithoutAssertionAndRegistersItsTexts)
{
    // Covers the built-in size, an empty size, a single pixel, and negative width and height.
    const Rectangle<int> sizes[] = { { 0, 0, 241, 168 }, { 0, 0, 0, 0 }, { 0, 0, 1, 1 }, { 3, 3, -10, -10 } };

    AssertionWatch watch;
    for (auto size : sizes)
    {
        panel.setBounds (size);
        paintInto (panel);
    }
    const auto log = watch.take();
    EXPECT_EQ (log.find ("JUCE Assertion"), std::string::npos) << log;

    auto& drawn = LayoutStore::getInstance().drawnIds;
    // Each label id must be recorded exactly once, even though paint ran for four sizes.
    for (auto* id : { "reverb.title", "reverb.mix.label", "reverb.decay.label", "reverb.damp.label" })
        EXPECT_EQ (drawn.count (id), 1u) << id;
}
