/*
 * Tests for the filter panel. A fixture builds a FiltersPanel on a fresh WaveformEngine and lays
 * it out. The tests then drive the panel's three rows (power toggle, type menu, Q and gain knobs,
 * cutoff graph) and check three things: the engine filter slot each row writes, the response curve
 * painted into off-screen images, and the ids the panel registers with the LayoutStore singleton.
 * Rows reach the engine through FiltersPanel::rowSlots, and slot 1 has no row, so row i always
 * reads and writes engine.filters[rowSlots[i]]. The store is shared by the whole process, so the
 * fixture wipes it after each test.
 */
#include <gtest/gtest.h>

#include "engine/BiquadCoefficients.h"
#include "engine/WaveformEngine.h"
#include "tests/ui/AssertionCounter.h"
#include "ui/FiltersPanel.h"
#include "ui/LayoutStore.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{
struct FiltersPanelTest : ::testing::Test
{
    // resetAll drops only overrides and leaves the recorded defaults in place, so defaults.clear
    // is also needed. Without it, bounds recorded by one test's panel would still be there when
    // RegistersLayoutIds reads them.
    ~FiltersPanelTest() override
    {
        auto& store = LayoutStore::getInstance();
        store.resetAll();
        store.defaults.clear();
    }

    // resized() is called explicitly so child bounds, and the defaults they register in the layout
    // store, exist before a test reads or paints anything. The constructor has already written the
    // rows' cutoffs into the engine by the time this returns.
    std::unique_ptr<FiltersPanel> makePanel()
    {
        auto panel = std::make_unique<FiltersPanel> (&engine);
        panel->setVisible (true);
        panel->resized();
        return panel;
    }

    // jmax (1, ...) keeps the image at least 1x1, so a graph whose width or height has been forced
    // to zero or below can still be painted without building an empty image.
    static juce::Image paintGraph (FilterGraph& graph)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, graph.getWidth()), juce::jmax (1, graph.getHeight()), true);
        juce::Graphics g (image);
        graph.paint (g);
        return image;
    }

    // Each test gets its own engine, so the values one test writes into filters[] never reach
    // another test.
    WaveformEngine engine;
};

} // namespace

// The engine is edited before the panel exists, so the checks show which values the constructor
// overwrites. Slots 0, 2 and 3 get the stored row cutoffs of 1600, 1300 and 600 Hz, while slot 1
// keeps 777. The on flag of slot 2 survives, which is why only row 1's power button is toggled.
TEST_F (FiltersPanelTest, NewPanelStoresRowCutoffsAndStartsFromTheEngine)
{
    engine.filters[1].cutoff = 777.0f;
    engine.filters[2].on = true;
    engine.filters[2].cutoff = 5000.0f;
    auto panel = makePanel();

    EXPECT_EQ (panel->getWidth(), 514);
    EXPECT_EQ (panel->getHeight(), 240);
    EXPECT_FLOAT_EQ (engine.filters[0].cutoff.load(), 1600.0f);
    EXPECT_FLOAT_EQ (engine.filters[1].cutoff.load(), 777.0f) << "the sine's slot has no row";
    EXPECT_FLOAT_EQ (engine.filters[2].cutoff.load(), 1300.0f);
    EXPECT_FLOAT_EQ (engine.filters[3].cutoff.load(), 600.0f);

    // Each row's id prefix is the start of every layout id that row registers, for example
    // filters.rect.graph.
    const char* const prefixes[] { "filters.saw", "filters.rect", "filters.tri" };
    for (int i = 0; i < 3; ++i)
    {
        auto& row = panel->rows[i];
        EXPECT_EQ (row.idPrefix, prefixes[i]);
        EXPECT_EQ (row.power->getToggleState(), i == 1);
        EXPECT_EQ (row.typeMenu->params, &engine.filters[FiltersPanel::rowSlots[i]]);
        // The Q knob is skewed: its default is 0.71, but half of its travel maps to 1.0. The gain
        // knob is symmetric about 0 dB at its midpoint, and it starts disabled and dimmed to alpha
        // 0.3 because the default filter type has no gain.
        EXPECT_NEAR (row.q.slider.getValue(), 0.71, 1e-6);
        EXPECT_NEAR (row.q.slider.proportionOfLengthToValue (0.5), 1.0, 1e-6);
        EXPECT_EQ (row.q.slider.getDoubleClickReturnValue(), 0.71f);
        EXPECT_EQ (row.gain.slider.getValue(), 0.0);
        EXPECT_NEAR (row.gain.slider.proportionOfLengthToValue (0.5), 0.0, 1e-9);
        EXPECT_FALSE (row.gain.slider.isEnabled());
        EXPECT_NEAR (row.gain.slider.getAlpha(), 0.3f, 0.01f);
        EXPECT_EQ (row.typeMenu->getTooltip(), "Filter type");
        EXPECT_EQ (row.graph->getTooltip(), "Drag sideways to set the cutoff frequency");
        EXPECT_EQ (row.power->getTooltip(), "Filter on/off");
    }
}

// rect is row 1, which owns engine slot 2. Menu item ids are one more than the type index, so
// choose (5) stores type 4.
TEST_F (FiltersPanelTest, ControlsWriteTheirRowsFilterSlot)
{
    auto panel = makePanel();
    auto& rect = panel->rows[1];

    rect.power->setToggleState (true, juce::sendNotificationSync);
    rect.q.slider.setValue (4.0, juce::sendNotificationSync);
    rect.gain.slider.setValue (-6.5, juce::sendNotificationSync);
    rect.typeMenu->choose (5);

    // Slots 0 and 3 are checked as well, to show that none of these writes spills into a
    // neighbouring row's slot.
    const auto& p = engine.filters[2];
    EXPECT_TRUE (p.on.load());
    EXPECT_FLOAT_EQ (p.q.load(), 4.0f);
    EXPECT_FLOAT_EQ (p.gain.load(), -6.5f);
    EXPECT_EQ (p.type.load(), 4);
    EXPECT_FALSE (engine.filters[0].on.load());
    EXPECT_FLOAT_EQ (engine.filters[3].q.load(), 0.71f);
}

TEST_F (FiltersPanelTest, GainKnobIsEnabledOnlyForPeakAndShelfTypes)
{
    auto panel = makePanel();
    auto& tri = panel->rows[2];
    int changes = 0;
    // The panel's own handler is wrapped rather than replaced, so the gain enable logic still runs
    // while changes counts the calls.
    auto panelHandler = tri.typeMenu->onChange;
    tri.typeMenu->onChange = [&] { ++changes; panelHandler(); };

    for (int type = 0; type < 8; ++type)
    {
        tri.typeMenu->choose (type + 1);
        // Only types 4 to 6 use gain; every other index leaves the gain knob disabled and at alpha
        // 0.3.
        const bool usesGain = type >= 4 && type <= 6;
        EXPECT_EQ (engine.filters[3].type.load(), type);
        EXPECT_EQ (tri.gain.slider.isEnabled(), usesGain) << type;
        EXPECT_NEAR (tri.gain.slider.getAlpha(), usesGain ? 1.0f : 0.3f, 0.01f) << type;
    }
    EXPECT_EQ (changes, 8);

    // A dismissed menu (0) or an unknown item changes nothing.
    for (const int result : { 0, -1, 9 })
        tri.typeMenu->choose (result);
    // The type is still 7 from the last loop pass, and changes is still 8. Results outside 1..8
    // return before onChange fires.
    EXPECT_EQ (engine.filters[3].type.load(), 7);
    EXPECT_EQ (changes, 8);
}

// Cutoff follows cutoff = 20 * 1000^(x / width) Hz and is clamped to 20..20000. On the 315-pixel
// graph, x = 157.5 gives 20 * sqrt (1000), about 632.46 Hz. Positions left of 0 or right of 315
// clamp to the ends.
TEST_F (FiltersPanelTest, DraggingTheGraphSetsTheCutoffLogarithmically)
{
    auto panel = makePanel();
    auto& graph = *panel->rows[0].graph;
    ASSERT_EQ (graph.getWidth(), 315);

    struct Case { float x; float hz; };
    const Case cases[] = {
        { 0.0f, 20.0f }, { -30.0f, 20.0f }, { 315.0f, 20000.0f }, { 900.0f, 20000.0f },
        { 157.5f, 20.0f * std::sqrt (1000.0f) },
    };

    int changes = 0;
    graph.onChange = [&changes] { ++changes; };

    for (const auto& c : cases)
    {
        graph.setCutoffFromX (c.x);
        EXPECT_NEAR (engine.filters[0].cutoff.load(), c.hz, c.hz * 1e-5) << c.x;
    }
    EXPECT_EQ (changes, 5);
    // This pins the midpoint frequency as a whole number, 632, which is the value the zero-width
    // check below relies on.
    EXPECT_EQ (juce::roundToInt (20.0f * std::sqrt (1000.0f)), 632);

    // A graph with no width has no axis to map from.
    graph.setBounds (0, 0, 0, 46);
    graph.setCutoffFromX (0.0f);
    // The zero-width call returns before it writes anything. The cutoff keeps the last case's
    // 632.46 Hz, and onChange is not called again.
    EXPECT_NEAR (engine.filters[0].cutoff.load(), 632.46f, 0.01f);
    EXPECT_EQ (changes, 5);
}

// The engine values lie outside the knobs' ranges, Q 1..20 and gain -18..18, so the knobs show
// clamped values. Because the engine still holds 25 and -30 afterwards, syncFromEngine cannot have
// let the knobs' listeners write back.
TEST_F (FiltersPanelTest, SyncFromEngineMovesControlsWithoutWritingBack)
{
    auto panel = makePanel();
    auto& p = engine.filters[3];
    p.on = true;
    p.q = 25.0f;      // beyond the knob's range: a write-back would clamp it
    p.gain = -30.0f;
    // Type 6 is a gain-using type, so the sync must also enable the gain knob.
    p.type = 6;

    panel->syncFromEngine();

    auto& tri = panel->rows[2];
    EXPECT_TRUE (tri.power->getToggleState());
    EXPECT_DOUBLE_EQ (tri.q.slider.getValue(), 20.0);
    EXPECT_DOUBLE_EQ (tri.gain.slider.getValue(), -18.0);
    EXPECT_TRUE (tri.gain.slider.isEnabled());
    EXPECT_FLOAT_EQ (p.q.load(), 25.0f);
    EXPECT_FLOAT_EQ (p.gain.load(), -30.0f);
}

// The vertical axis spans 60 dB over the 46-pixel height, with +18 dB at the top. 0 dB therefore
// sits 18 * 46 / 60 = 13.8 pixels down.
TEST_F (FiltersPanelTest, LowpassCurveIsFlatOnTheLeftAndFallsAfterTheMarker)
{
    auto panel = makePanel();
    auto& graph = *panel->rows[0].graph;
    const auto background = graph.colour;
    const float zeroDbY = 18.0f * 46.0f / 60.0f;

    // The graph is painted once with the filter on and once with it off. The off image shows that
    // a bypassed filter is still drawn, just dimmer, so every brightness check is made against
    // both images.
    const auto on = [&]
    {
        engine.filters[0].on = true;
        return paintGraph (graph);
    }();
    engine.filters[0].on = false;
    const auto off = paintGraph (graph);

    // Left of the cutoff the area under the curve starts at 0 dB.
    EXPECT_EQ (on.getPixelAt (10, 3), background);
    // Eight pixels below the 0 dB line, at the far left, lies inside the filled area under a flat
    // low-pass.
    EXPECT_GT (on.getPixelAt (10, (int) zeroDbY + 8).getBrightness(), background.getBrightness() + 0.05f);
    EXPECT_GT (on.getPixelAt (10, (int) zeroDbY + 8).getBrightness(), off.getPixelAt (10, (int) zeroDbY + 8).getBrightness());
    EXPECT_GT (off.getPixelAt (10, (int) zeroDbY + 8).getBrightness(), background.getBrightness());

    // At the right edge the low-pass is below the graph's floor: no area at all.
    EXPECT_EQ (on.getPixelAt (313, 40), background);

    // The marker: 1600 Hz sits at ln (80) / ln (1000) of the width.
    const auto markerX = (int) std::floor (std::log (80.0f) * 315.0f / std::log (1000.0f) - 0.5f);
    // Here ln 80 / ln 1000 * 315 is about 199.8, and subtracting 0.5 before the floor picks column
    // 199. The marker pixel in the top row is bright, while 20 pixels to its right is plain
    // background, so the bright pixel belongs to the marker and not to the curve.
    EXPECT_GT (on.getPixelAt (markerX, 2).getBrightness(), background.getBrightness() + 0.1f);
    EXPECT_EQ (on.getPixelAt (markerX + 20, 2), background);
    EXPECT_GT (on.getPixelAt (markerX, 2).getBrightness(), off.getPixelAt (markerX, 2).getBrightness());
}

// The graph takes the engine's 44.1 kHz rate, yet the check below expects the curve that a 48 kHz
// design and evaluation give.
TEST_F (FiltersPanelTest, ResponseIsDrawnForFortyEightKilohertzWhateverTheDeviceRate)
{
    // Near the top of the axis a 10 kHz low-pass falls about 7 dB further when
    // designed and evaluated at 44.1 kHz, which is 5 pixels on the graph.
    engine.sampleRate = 44100.0;
    auto panel = makePanel();
    auto& p = engine.filters[0];
    p.on = true;
    p.cutoff = 10000.0f;
    auto& graph = *panel->rows[0].graph;
    const auto image = paintGraph (graph);

    // Column 314 is the last pixel column, and its frequency is 20 * 1000^(314 / 315), just under
    // 20 kHz, where the difference between the two rates is largest.
    constexpr int column = 314;
    const auto f = 20.0 * std::pow (1000.0, column / 315.0);
    // Evaluates the biquad at f by substituting z = e^{jw} into (b0 + b1 z^-1 + b2 z^-2) / (1 + a1
    // z^-1 + a2 z^-2). The magnitude in dB is then mapped to a pixel row with the same 18 dB
    // headroom and 60 dB over 46 pixels that the graph uses.
    const auto levelY = [f] (double rate)
    {
        const auto c = makeBiquadCoefficients (0, rate, 10000.0, 0.71, 0.0);
        const auto w = juce::MathConstants<double>::twoPi * f / rate;
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
        const auto h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
        return (18.0 - 20.0 * std::log10 (std::abs (h))) * 46.0 / 60.0;
    };
    // This guards the test itself. If the two rates landed within a few pixels of each other, the
    // final check could pass whichever rate the graph used.
    ASSERT_GT (std::abs (levelY (48000.0) - levelY (44100.0)), 4.0);

    // Scans the column from the top for the first pixel clearly brighter than the background. A
    // value of 46 means nothing was found.
    int curveTop = 46;
    for (int y = 0; y < 46 && curveTop == 46; ++y)
        if (image.getPixelAt (column, y).getBrightness() > graph.colour.getBrightness() + 0.05f)
            curveTop = y;

    EXPECT_NEAR (curveTop, levelY (48000.0), 1.5);
}

// The overrides are in the store before the panel is built, so laying out the children is enough
// to move them.
TEST_F (FiltersPanelTest, RegistersLayoutIdsAndMovesChildrenToOverrides)
{
    auto& store = LayoutStore::getInstance();
    store.overrides["filters.rect.graph"] = { 1, 2, 100, 20 };
    store.overrides["filters.tri.q"] = { 3, 4, 30, 30 };
    auto panel = makePanel();
    // Items that are drawn rather than placed as children (the title, names, knob labels and
    // cutoff text) register their ids only when the panel paints. Painting is therefore needed
    // before their defaults exist.
    juce::Image image (juce::Image::ARGB, 514, 240, true);
    {
        juce::Graphics g (image);
        panel->paint (g);
    }

    EXPECT_EQ (panel->rows[1].graph->getBounds(), juce::Rectangle<int> (1, 2, 100, 20));
    EXPECT_EQ (panel->rows[2].q.slider.getBounds(), juce::Rectangle<int> (3, 4, 30, 30));
    // A default records the built-in bounds even when an override has moved the child, so
    // resetting the item can bring back 97, 119, 315, 46.
    EXPECT_EQ (store.defaults["filters.rect.graph"], juce::Rectangle<int> (97, 119, 315, 46));
    EXPECT_EQ (store.defaults["filters.tri.q"], juce::Rectangle<int> (424, 190, 36, 41));
    EXPECT_EQ (store.defaults["filters.saw.gain"], juce::Rectangle<int> (468, 54, 36, 41));
    EXPECT_EQ (store.defaults["filters.tri.type"], juce::Rectangle<int> (97, 170, 100, 16));
    EXPECT_EQ (store.defaults["filters.saw.power"], juce::Rectangle<int> (30, 67, 14, 14));

    EXPECT_EQ (store.defaults["filters.title"], juce::Rectangle<int> (22, 12, 100, 18));
    EXPECT_EQ (store.defaults["filters.tri.hz"], juce::Rectangle<int> (97, 170, 315, 16));
    EXPECT_EQ (store.defaults["filters.rect.name"], juce::Rectangle<int> (58, 133, 50, 18));
    EXPECT_EQ (store.defaults["filters.saw.q.label"], juce::Rectangle<int> (417, 37, 50, 14));
    EXPECT_EQ (store.defaults["filters.tri.gain.label"], juce::Rectangle<int> (461, 173, 50, 14));
    // filters.onOff is drawn, so it appears in drawnIds and not among the children.
    EXPECT_EQ (store.drawnIds.count ("filters.onOff"), 1u);

    // cutoffTextBounds asks the store every time it is called, so an override added after layout
    // takes effect without calling resized().
    store.overrides["filters.saw.hz"] = { 5, 200, 80, 10 };
    EXPECT_EQ (panel->cutoffTextBounds (0), juce::Rectangle<int> (5, 200, 80, 10));
}

// Combines overrides with negative or tiny sizes and parameters that are NaN, infinite, negative
// or far out of range, then paints at full, 1x1 and empty panel sizes. AssertionCounter gathers
// any framework assertion raised while it lives, so this test can list them all at the end.
TEST_F (FiltersPanelTest, PaintsOddValuesAndDegenerateSizesWithoutAssertion)
{
    auto& store = LayoutStore::getInstance();
    store.overrides["filters.saw.graph"] = { 0, 0, -10, -10 };
    store.overrides["filters.rect.type"] = { 0, 0, 3, 1 };
    store.overrides["filters.tri.hz"] = { 0, 0, -50, 0 };
    auto panel = makePanel();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Values { int type; float cutoff, q, gain; };
    const Values values[] = {
        { 0, 1600.0f, 0.71f, 0.0f }, { -3, 0.0f, 0.0f, 0.0f }, { 12, -50.0f, 100.0f, 90.0f },
        { 7, nan, 1e-9f, -1e6f }, { 4, inf, 20.0f, -18.0f }, { 6, -inf, 30.0f, 18.0f }, { 5, 1e30f, 5.0f, 1e6f },
    };

    AssertionCounter assertions;
    for (const auto& v : values)
    {
        // Every slot is set, including the one without a row, and each is switched on so every
        // curve is actually computed.
        for (auto& p : engine.filters)
        {
            p.type = v.type;
            p.cutoff = v.cutoff;
            p.q = v.q;
            p.gain = v.gain;
            p.on = true;
        }
        // Syncing first pushes the odd values into the knobs and menus before anything is painted.
        panel->syncFromEngine();

        for (const auto size : { juce::Rectangle<int> (0, 0, 514, 240), juce::Rectangle<int> (0, 0, 1, 1), juce::Rectangle<int>() })
        {
            panel->setBounds (size);
            juce::Image image (juce::Image::ARGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true);
            juce::Graphics g (image);
            // paintEntireComponent runs the panel's paint and its children's paint at the current
            // size.
            panel->paintEntireComponent (g, false);

            for (auto& row : panel->rows)
            {
                // Each graph and type menu is also painted on its own, so their paint code runs
                // whatever the panel's size does to them.
                paintGraph (*row.graph);
                juce::Image menuImage (juce::Image::ARGB, 1, 1, true);
                juce::Graphics mg (menuImage);
                row.typeMenu->paint (mg);
            }
        }
    }
    EXPECT_TRUE (assertions.failures.isEmpty()) << assertions.failures.joinIntoString ("\n");
}
