/*
 * Runs one set of checks over BlockPanel built from two descriptions, the attack block and the
 * reverb block, plus one attack-only test. Each PanelCase carries the expected ids, bounds,
 * tooltips, box items, knob ranges and sample values. Its fieldsOf finds the engine atomics the
 * panel must write. The fixture builds an engine, then a panel from c.describe, then the field
 * pointers, in that order, and resets the LayoutStore singleton afterwards.
 */
#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "tests/ui/PaintTestUtils.h"
#include "ui/BlockPanel.h"
#include "ui/LayoutStore.h"

namespace
{
using juce::Colour;
using juce::Rectangle;

// The engine's fields a panel must edit.
struct EngineFields
{
    // Pointers into one WaveformEngine, valid only as long as that engine lives.
    std::atomic<bool>* muted;
    std::atomic<int>* choice;
    std::atomic<float>* knobs[3];
};

// What one description must give: the attack panel and the reverb panel.
struct PanelCase
{
    const char* name;
    BlockPanelDescription (*describe) (WaveformEngine&);
    EngineFields (*fieldsOf) (WaveformEngine&);
    // Control ids are this prefix, a dot and the control's name, as in reverb.mix.
    const char* prefix;
    int height;

    struct Control { const char* name; Rectangle<int> bounds; const char* tooltip; };
    // The order is relied on: in the layout test index 2 is the box and 5 the third knob, and 3 to
    // 5 are the knobs whose labels are checked.
    Control controls[6]; // mute, reset, box, the three knobs

    const char* choices[3];
    int defaultChoice;
    // Maps a box item id to the choice number it must write. Item ids start at 1.
    struct { int id, choice; } boxCases[4];

    // As in AttackPanelTest, middle must sit at half the travel, and reset is the double-click
    // value.
    struct KnobCase { double min, max, middle, reset; int decimals; };
    KnobCase knobs[3];

    // Reset: the choice and knob values set first.
    int changedChoice;
    // Written to the three knob fields before the reset. Each differs from its knob's reset value.
    float changedValues[3];

    // Sync: the mute flag, a knob set above its range, another knob's value.
    bool syncMuted;
    int aboveKnob;
    // Set into field aboveKnob, past that knob's maximum.
    float aboveValue;
    int otherKnob;
    float otherValue;
};

const PanelCase attackCase {
    "Attack", describeAttackPanel,
    [] (WaveformEngine& e) { return EngineFields { &e.attack.muted, &e.attack.mode, { &e.attack.level, &e.attack.decay, &e.attack.tone } }; },
    "attack", 170,
    { { "mute", { 86, 16, 38, 19 }, "Silence the attack layer" },
      { "reset", { 221, 22, 11, 11 }, "Reset the attack controls" },
      { "modeBox", { 10, 40, 170, 20 }, "Attack sound: plucked string, struck resonances, or a click" },
      { "level", { 27, 98, 36, 41 }, "Attack level in dB (-70 = attack off)" },
      { "decay", { 102, 98, 36, 41 }, "How long the attack rings, in seconds" },
      { "tone", { 177, 98, 36, 41 }, "Brightness: dark thumb to bright pick" } },
    { "Pluck (Karplus-Strong)", "Struck", "Click" }, 0,
    { { 3, 2 }, { 2, 1 }, { 1, 0 }, { 0, 0 } },
    { { -70.0, 0.0, -35.0, -70.0, 0 }, { 0.02, 2.0, 0.3, 0.3, 2 }, { 0.0, 1.0, 0.5, 0.5, 2 } },
    2, { -10.0f, 1.5f, 0.9f },
    true, 0, 5.0f, 2, 0.25f,
};

// The reverb decay knob runs from 0.5 to 2.0 with 1.0 at half travel, below the linear midpoint of
// 1.25. Its box cases come out of id order, so no result depends on the order.
const PanelCase reverbCase {
    "Reverb", describeReverbPanel,
    [] (WaveformEngine& e)
    {
        auto& r = e.reverbParams;
        return EngineFields { &r.muted, &r.space, { &r.mix, &r.decay, &r.damp } };
    },
    "reverb", 168,
    { { "mute", { 88, 16, 38, 19 }, "Stop feeding the reverb (the tail rings out)" },
      { "reset", { 221, 22, 11, 11 }, "Reset the reverb controls" },
      { "spaceBox", { 10, 40, 140, 20 }, "Kind of space: reverb time, reflections, pre-delay and colour" },
      { "mix", { 27, 98, 36, 41 }, "Dry/wet balance (0 = reverb off)" },
      { "decay", { 102, 98, 36, 41 }, "Reverb time relative to the chosen space" },
      { "damp", { 177, 98, 36, 41 }, "High-frequency damping of the tail (0.5 = the space's own)" } },
    { "Room", "Theatre", "Cathedral" }, 1, // the engine's default space
    { { 3, 2 }, { 1, 0 }, { 2, 1 }, { 0, 0 } },
    { { 0.0, 1.0, 0.5, 0.0, 2 }, { 0.5, 2.0, 1.0, 1.0, 2 }, { 0.0, 1.0, 0.5, 0.5, 2 } },
    0, { 0.8f, 1.7f, 0.1f },
    false, 1, 4.0f, 2, 0.3f,
};

// gtest finds this by argument lookup and prints the case's name in failure messages instead of
// its raw bytes.
void PrintTo (const PanelCase& c, std::ostream* os) { *os << c.name; }

struct BlockPanelTest : ::testing::TestWithParam<PanelCase>
{
    ~BlockPanelTest() override { LayoutStore::getInstance().resetAll(); }

    // GetParam is static, so idOf needs no fixture object.
    static juce::String idOf (const char* name) { return juce::String (GetParam().prefix) + "." + name; }
    std::atomic<float>& field (int knob) { return *fields.knobs[knob]; }

    // Members initialise in declaration order: c, then engine, then panel and fields, which both
    // need the engine. Moving engine below them would hand them an unbuilt engine.
    const PanelCase& c = GetParam();
    WaveformEngine engine;
    BlockPanel panel { c.describe (engine) };
    // The pointers are const, but the atomics they point at stay writable.
    const EngineFields fields = c.fieldsOf (engine);
};
} // namespace

TEST_P (BlockPanelTest, ControlsSitAtTheirBuiltInBoundsWithTheirTooltips)
{
    EXPECT_EQ (panel.getBounds(), Rectangle<int> (0, 0, 241, c.height));

    for (const auto& control : c.controls)
    {
        const auto id = idOf (control.name);
        auto* child = panel.findChildWithID (id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->getBounds(), control.bounds) << id;
        EXPECT_EQ (LayoutStore::getInstance().getEffectiveBounds (id), control.bounds) << id;
        auto* tip = dynamic_cast<juce::SettableTooltipClient*> (child);
        ASSERT_NE (tip, nullptr) << id;
        EXPECT_EQ (tip->getTooltip(), control.tooltip);
    }

    // The tooltip is the dial's: a knob's value text below it has none.
    for (auto& knob : panel.knobs)
    {
        for (auto* child : knob.slider.getChildren())
        {
            // Only the labels among the slider's children, such as its value text, are checked.
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                EXPECT_TRUE (label->getTooltip().isEmpty()) << knob.slider.getComponentID();
            }
        }
    }

    EXPECT_EQ (panel.choiceBox.getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (panel.choiceBox.getItemText (i), c.choices[i]);
    EXPECT_EQ (panel.choiceBox.getText(), c.choices[c.defaultChoice]);
    EXPECT_FALSE (panel.choiceBox.getWantsKeyboardFocus());
    EXPECT_EQ (panel.choiceBox.findColour (juce::ComboBox::textColourId), Colour (0xffcfcfcf));
    EXPECT_EQ (panel.choiceBox.findColour (juce::ComboBox::arrowColourId), Colour (0xffcfcfcf));
}

TEST_P (BlockPanelTest, KnobsHaveTheirRangesAndDefaultsAndWriteTheirFields)
{
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& k = c.knobs[i];
        auto& s = panel.knobs[i].slider;
        EXPECT_EQ (s.getMinimum(), k.min);
        EXPECT_EQ (s.getMaximum(), k.max);
        EXPECT_NEAR (s.valueToProportionOfLength (k.middle), 0.5, 1e-6);
        EXPECT_FLOAT_EQ ((float) s.getDoubleClickReturnValue(), (float) k.reset);
        EXPECT_EQ (s.getNumDecimalPlacesToDisplay(), k.decimals);
        EXPECT_FLOAT_EQ ((float) s.getValue(), field (i).load());

        s.setValue (k.middle, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (field (i).load(), (float) k.middle);
        // Three quarters of the range, e.g. 0.5 + 0.75 * 1.5 = 1.625 for reverb decay.
        const auto threeQuarters = k.min + 0.75 * (k.max - k.min);
        s.setValue (threeQuarters, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (field (i).load(), (float) threeQuarters);
        // Four ranges past the maximum, e.g. 0 + 4 * 70 = 280 for attack level, must clamp to the
        // maximum before the write.
        s.setValue (k.max + 4.0 * (k.max - k.min), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (field (i).load(), (float) k.max);
        s.setValue (k.min - 4.0 * (k.max - k.min), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (field (i).load(), (float) k.min);
    }
}

TEST_P (BlockPanelTest, ChoiceBoxWritesTheChoiceNumber)
{
    for (const auto& b : c.boxCases)
    {
        // 7 is not a valid choice, so each expectation sees a fresh write.
        fields.choice->store (7);
        panel.choiceBox.setSelectedId (b.id, juce::sendNotificationSync);
        EXPECT_EQ (fields.choice->load(), b.choice) << "id " << b.id;
    }
}

TEST_P (BlockPanelTest, MuteFlipsTheFlagAndTheButtonColour)
{
    auto& muted = *fields.muted;

    panel.muteButton->onClick();
    EXPECT_TRUE (muted.load());
    EXPECT_EQ (panel.muteButton->colour, panel.mutedColour);

    panel.muteButton->onClick();
    EXPECT_FALSE (muted.load());
    EXPECT_EQ (panel.muteButton->colour, panel.offColour);
}

TEST_P (BlockPanelTest, ResetRestoresTheDefaultsButLeavesMute)
{
    // Mute goes on first, to show that the reset leaves it.
    panel.muteButton->onClick();
    fields.choice->store (c.changedChoice);
    for (int i = 0; i < 3; ++i)
        field (i) = c.changedValues[i];
    panel.syncFromEngine();
    ASSERT_EQ (panel.choiceBox.getText(), c.choices[c.changedChoice]);

    panel.resetButton->onClick();

    EXPECT_TRUE (fields.muted->load());
    EXPECT_EQ (panel.muteButton->colour, panel.mutedColour);
    EXPECT_EQ (fields.choice->load(), c.defaultChoice);
    EXPECT_EQ (panel.choiceBox.getText(), c.choices[c.defaultChoice]);
    for (int i = 0; i < 3; ++i)
    {
        // Both the field and the slider return to the reset value: -70 for attack level and 0 for
        // reverb mix.
        EXPECT_FLOAT_EQ (field (i).load(), (float) c.knobs[i].reset) << i;
        EXPECT_FLOAT_EQ ((float) panel.knobs[i].slider.getValue(), (float) c.knobs[i].reset) << i;
    }
}

TEST_P (BlockPanelTest, SyncShowsTheEngineWithoutWritingBack)
{
    fields.muted->store (c.syncMuted);
    // Choice 2 is the third item in both cases: Click or Cathedral.
    fields.choice->store (2);
    field (c.aboveKnob) = c.aboveValue; // above the knob's range: a write-back would clamp it
    field (c.otherKnob) = c.otherValue;

    panel.syncFromEngine();

    EXPECT_EQ (panel.choiceBox.getText(), c.choices[2]);
    EXPECT_EQ (panel.muteButton->colour, c.syncMuted ? panel.mutedColour : panel.offColour);
    // Shown at the maximum, e.g. 2.0 for reverb decay set to 4.0. The field check below shows it
    // was not written back.
    EXPECT_DOUBLE_EQ (panel.knobs[c.aboveKnob].slider.getValue(), c.knobs[c.aboveKnob].max);
    EXPECT_FLOAT_EQ ((float) panel.knobs[c.otherKnob].slider.getValue(), c.otherValue);
    EXPECT_FLOAT_EQ (field (c.aboveKnob).load(), c.aboveValue);
    EXPECT_EQ (fields.choice->load(), 2);
}

TEST_P (BlockPanelTest, LayoutOverridesMoveControlsAndResetsBringThemBack)
{
    auto& store = LayoutStore::getInstance();
    // controls[5] is the third knob and controls[2] the box, as the expectations below read them.
    store.set (idOf (c.controls[5].name), { 150, 120, 36, 41 });
    store.set (idOf (c.controls[2].name), { 10, 60, 100, 20 });
    panel.resized();
    EXPECT_EQ (panel.knobs[2].slider.getBounds(), Rectangle<int> (150, 120, 36, 41));
    EXPECT_EQ (panel.choiceBox.getBounds(), Rectangle<int> (10, 60, 100, 20));

    store.resetPrefix (c.prefix);
    panel.resized();
    EXPECT_EQ (panel.knobs[2].slider.getBounds(), c.controls[5].bounds);
    EXPECT_EQ (panel.choiceBox.getBounds(), c.controls[2].bounds);
}

TEST_P (BlockPanelTest, PaintsAtAnySizeWithoutAssertionAndRegistersItsTexts)
{
    // Zero, one-pixel and negative sizes besides the panel's own.
    const Rectangle<int> sizes[] = { { 0, 0, 241, c.height }, { 0, 0, 0, 0 }, { 0, 0, 1, 1 }, { 3, 3, -10, -10 } };

    AssertionWatch watch;
    for (auto size : sizes)
    {
        panel.setBounds (size);
        paintInto (panel);
    }
    // watch.take returns what was logged while painting, and no framework assertion may appear in
    // it.
    const auto log = watch.take();
    EXPECT_EQ (log.find ("JUCE Assertion"), std::string::npos) << log;

    auto& drawn = LayoutStore::getInstance().drawnIds;
    // Label ids add .label to a knob's id, e.g. reverb.mix.label.
    EXPECT_EQ (drawn.count (idOf ("title")), 1u);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ (drawn.count (idOf (c.controls[i].name) + ".label"), 1u) << c.controls[i].name;
}

// The name lambda gives the test name suffixes Attack and Reverb.
INSTANTIATE_TEST_SUITE_P (Panels, BlockPanelTest, ::testing::Values (attackCase, reverbCase),
                          [] (const ::testing::TestParamInfo<PanelCase>& param) { return std::string (param.param.name); });

// Runs outside the fixture, so it clears the store itself at the end. An EXPECT failure does not
// stop the test before that.
TEST (AttackPanel, LevelMinimumIsTheLayersOffPosition)
{
    WaveformEngine engine;
    BlockPanel panel { describeAttackPanel (engine) };
    panel.knobs[0].slider.setValue (-200.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.attack.level.load(), -70.0f);
    EXPECT_LE (engine.attack.level.load(), -69.5f);
    LayoutStore::getInstance().resetAll();
}
