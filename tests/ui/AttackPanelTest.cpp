/*
 * Drives an AttackPanel built on a WaveformEngine and reads the engine's attack parameters back,
 * to check each control's place, tooltip and range and the field it writes. The panel writes
 * atomics in engine.attack when its controls change. syncFromEngine copies those atomics into the
 * controls without writing back. Bounds come from the LayoutStore singleton, which the tests also
 * use to move controls and to record which texts were painted.
 */
#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "tests/ui/PaintTestUtils.h"
#include "ui/AttackPanel.h"
#include "ui/LayoutStore.h"

namespace
{
using juce::Colour;
using juce::Rectangle;

struct AttackPanelTest : ::testing::Test
{
    // Every test in the program shares the store, so clearing it here keeps one test's overrides
    // and drawn ids out of the next.
    ~AttackPanelTest() override { LayoutStore::getInstance().resetAll(); }

    WaveformEngine engine;
    AttackParams& params = engine.attack;
    // It is declared after engine, so it is built once the engine exists. params refers into the
    // same engine, so the panel's writes show up there at once.
    AttackPanel panel { &engine };
};
} // namespace

TEST_F (AttackPanelTest, ControlsSitAtTheirBuiltInBoundsWithTheirTooltips)
{
    EXPECT_EQ (panel.getBounds(), Rectangle<int> (0, 0, 241, 170));

    const struct { const char* id; Rectangle<int> bounds; const char* tooltip; } controls[] = {
        { "attack.mute", { 86, 16, 38, 19 }, "Silence the attack layer" },
        { "attack.reset", { 221, 22, 11, 11 }, "Reset the attack controls" },
        { "attack.modeBox", { 10, 40, 170, 20 }, "Attack sound: plucked string, struck resonances, or a click" },
        { "attack.level", { 27, 98, 36, 41 }, "Attack level in dB (-70 = attack off)" },
        { "attack.decay", { 102, 98, 36, 41 }, "How long the attack rings, in seconds" },
        { "attack.tone", { 177, 98, 36, 41 }, "Brightness: dark thumb to bright pick" },
    };

    for (const auto& c : controls)
    {
        auto* child = panel.findChildWithID (c.id);
        ASSERT_NE (child, nullptr) << c.id;
        EXPECT_EQ (child->getBounds(), c.bounds) << c.id;
        // With no override set, the store's effective bounds are the built-in ones the child was
        // given.
        EXPECT_EQ (LayoutStore::getInstance().getEffectiveBounds (c.id), c.bounds) << c.id;
        auto* tip = dynamic_cast<juce::SettableTooltipClient*> (child);
        ASSERT_NE (tip, nullptr) << c.id;
        EXPECT_EQ (tip->getTooltip(), c.tooltip);
    }

    EXPECT_EQ (panel.modeBox.getNumItems(), 3);
    EXPECT_EQ (panel.modeBox.getItemText (0), "Pluck (Karplus-Strong)");
    EXPECT_EQ (panel.modeBox.getItemText (1), "Struck");
    EXPECT_EQ (panel.modeBox.getItemText (2), "Click");
    EXPECT_EQ (panel.modeBox.getText(), "Pluck (Karplus-Strong)");
    EXPECT_FALSE (panel.modeBox.getWantsKeyboardFocus());
    EXPECT_EQ (panel.modeBox.findColour (juce::ComboBox::textColourId), Colour (0xffcfcfcf));
}

TEST_F (AttackPanelTest, KnobsHaveTheirRangesAndDefaultsAndWriteTheirFields)
{
    const struct { int index; std::atomic<float>* field; double min, max, middle, reset; int decimals; } knobs[] = {
        { 0, &params.level, -70.0, 0.0, -35.0, -70.0, 0 },
        { 1, &params.decay, 0.02, 2.0, 0.3, 0.3, 2 },
        { 2, &params.tone, 0.0, 1.0, 0.5, 0.5, 2 },
    };

    for (const auto& k : knobs)
    {
        auto& s = panel.knobs[k.index].slider;
        EXPECT_EQ (s.getMinimum(), k.min);
        EXPECT_EQ (s.getMaximum(), k.max);
        // Each middle value sits at half the travel. For decay, 0.3 in the range 0.02 to 2.0 is
        // far below the linear midpoint of 1.01, so the slider must be skewed.
        EXPECT_NEAR (s.valueToProportionOfLength (k.middle), 0.5, 1e-6) << k.index;
        // A double-click returns to the reset value. For level that is -70, the off end, not its
        // middle.
        EXPECT_FLOAT_EQ ((float) s.getDoubleClickReturnValue(), (float) k.reset);
        EXPECT_EQ (s.getNumDecimalPlacesToDisplay(), k.decimals);
        EXPECT_FLOAT_EQ ((float) s.getValue(), k.field->load());

        // Synchronous notification runs the change handler before the field is read.
        s.setValue (k.middle, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (k.field->load(), (float) k.middle);
    }

    // The level's minimum is the layer's off position.
    panel.knobs[0].slider.setValue (-200.0, juce::sendNotificationSync);
    // The slider's range clamps -200 to its minimum before the value is written.
    EXPECT_FLOAT_EQ (params.level.load(), -70.0f);
    EXPECT_LE (params.level.load(), -69.5f);
}

TEST_F (AttackPanelTest, ModeBoxWritesTheModeNumber)
{
    // Item ids start at 1: id 3 gives mode 2 and id 1 gives mode 0. Id 0, no selection, also
    // writes 0.
    const struct { int id; int mode; } cases[] = { { 3, 2 }, { 2, 1 }, { 1, 0 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        // No id maps to 7, so each case proves a fresh write rather than the previous case's
        // value.
        params.mode = 7;
        panel.modeBox.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (params.mode.load(), c.mode) << "id " << c.id;
    }
}

TEST_F (AttackPanelTest, MuteFlipsTheFlagAndTheButtonColour)
{
    panel.muteButton->onClick();
    EXPECT_TRUE (params.muted.load());
    EXPECT_EQ (panel.muteButton->colour, panel.mutedColour);

    panel.muteButton->onClick();
    EXPECT_FALSE (params.muted.load());
    EXPECT_EQ (panel.muteButton->colour, panel.offColour);
}

TEST_F (AttackPanelTest, ResetRestoresTheDefaultsButLeavesMute)
{
    panel.muteButton->onClick();
    params.mode = 2;
    params.level = -10.0f;
    params.decay = 1.5f;
    params.tone = 0.9f;
    // Copies the changed fields into the controls, so the box shows Click before the reset.
    panel.syncFromEngine();
    ASSERT_EQ (panel.modeBox.getText(), "Click");

    panel.resetButton->onClick();

    EXPECT_TRUE (params.muted.load());
    EXPECT_EQ (panel.muteButton->colour, panel.mutedColour);
    EXPECT_EQ (params.mode.load(), 0);
    EXPECT_FLOAT_EQ (params.level.load(), -70.0f);
    EXPECT_FLOAT_EQ (params.decay.load(), 0.3f);
    EXPECT_FLOAT_EQ (params.tone.load(), 0.5f);
    EXPECT_EQ (panel.modeBox.getText(), "Pluck (Karplus-Strong)");
    EXPECT_FLOAT_EQ ((float) panel.knobs[1].slider.getValue(), 0.3f);
}

TEST_F (AttackPanelTest, SyncShowsTheEngineWithoutWritingBack)
{
    params.muted = true;
    params.mode = 2;
    params.level = 5.0f; // above the knob's range: a write-back would clamp it
    params.tone = 0.25f;

    panel.syncFromEngine();

    EXPECT_EQ (panel.modeBox.getText(), "Click");
    EXPECT_EQ (panel.muteButton->colour, panel.mutedColour);
    // The slider clamps 5.0 to its maximum of 0 for display, while the field keeps 5.0.
    EXPECT_DOUBLE_EQ (panel.knobs[0].slider.getValue(), 0.0);
    EXPECT_FLOAT_EQ ((float) panel.knobs[2].slider.getValue(), 0.25f);
    EXPECT_FLOAT_EQ (params.level.load(), 5.0f);
    EXPECT_EQ (params.mode.load(), 2);
}

TEST_F (AttackPanelTest, LayoutOverridesMoveControlsAndResetsBringThemBack)
{
    auto& store = LayoutStore::getInstance();
    store.set ("attack.tone", { 150, 120, 36, 41 });
    store.set ("attack.modeBox", { 10, 60, 100, 20 });
    panel.resized();
    EXPECT_EQ (panel.knobs[2].slider.getBounds(), Rectangle<int> (150, 120, 36, 41));
    EXPECT_EQ (panel.modeBox.getBounds(), Rectangle<int> (10, 60, 100, 20));

    // Clears every override under the prefix, so resized reads the built-in bounds again.
    store.resetPrefix ("attack");
    panel.resized();
    EXPECT_EQ (panel.knobs[2].slider.getBounds(), Rectangle<int> (177, 98, 36, 41));
    EXPECT_EQ (panel.modeBox.getBounds(), Rectangle<int> (10, 40, 170, 20));
}

TEST_F (AttackPanelTest, PaintsAtAnySizeWithoutAssertionAndRegistersItsTexts)
{
    // Zero, one-pixel and negative sizes as well as the panel's built-in one.
    const Rectangle<int> sizes[] = { { 0, 0, 241, 170 }, { 0, 0, 0, 0 }, { 0, 0, 1, 1 }, { 3, 3, -10, -10 } };

    AssertionWatch watch;
    for (auto size : sizes)
    {
        panel.setBounds (size);
        paintInto (panel);
    }
    const auto log = watch.take();
    EXPECT_EQ (log.find ("JUCE Assertion"), std::string::npos) << log;

    auto& drawn = LayoutStore::getInstance().drawnIds;
    for (auto* id : { "attack.title", "attack.level.label", "attack.decay.label", "attack.tone.label" })
        EXPECT_EQ (drawn.count (id), 1u) << id;
}
