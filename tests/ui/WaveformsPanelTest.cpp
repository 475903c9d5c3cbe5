/*
 * Tests WaveformsPanel, which holds four waveform rows of power, volume and ADSR controls, plus
 * detune and pulse-width knobs bound to engine.waveforms. It also tests the per-row level meters
 * fed from the engine's peaks. The fixture stops the panel's timer and injects a clock that
 * returns nowMs. tick advances that clock by 33 ms and, unless told not to, moves the scope write
 * position by 512, which the panel takes as a new audio block. The meter tests trace the level on
 * a 48 dB scale, a 15 % fall per 33 ms, the hold between blocks, and the quarter-second hold after
 * audio stops.
 */
#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "tests/ui/AssertionCounter.h"
#include "ui/LayoutStore.h"
#include "ui/WaveformsPanel.h"

#include <cmath>
#include <set>

namespace
{
struct WaveformsPanelTest : ::testing::Test
{
    // defaults is cleared as well as reset, because tests compare the default rectangles that the
    // panel records while painting.
    ~WaveformsPanelTest() override
    {
        auto& store = LayoutStore::getInstance();
        store.resetAll();
        store.defaults.clear();
    }

    std::unique_ptr<WaveformsPanel> makePanel()
    {
        auto panel = std::make_unique<WaveformsPanel> (&engine);
        panel->stopTimer(); // ticks are driven by hand, on a clock of the test's own
        // The panel reads time only through this clock, so the fall and hold timings below depend
        // only on how far nowMs has been advanced.
        panel->clock = [this] { return nowMs; };
        panel->setVisible (true);
        // resized places the controls from the layout store, so overrides set before makePanel
        // already apply.
        panel->resized();
        return panel;
    }

    juce::Image snapshot (WaveformsPanel& panel)
    {
        juce::Image image (juce::Image::ARGB, 337, 278, true);
        juce::Graphics g (image);
        panel.paint (g);
        return image;
    }

    // One timer tick 33 ms after the last; with a block, the audio thread wrote a block since.
    void tick (WaveformsPanel& panel, bool block = true)
    {
        nowMs += 33.0;
        if (block)
            engine.scopeWritePos = (engine.scopeWritePos + 512) & (WaveformEngine::scopeSize - 1);
        panel.timerCallback();
    }

    WaveformEngine engine;
    double nowMs = 1000.0;
};
} // namespace

TEST_F (WaveformsPanelTest, ControlsStartFromTheEngineAndCarryTheirIdsAndTravel)
{
    // Rows map to waveforms in order: saw, sin, rect, tri. The pulse-width value comes from
    // waveforms[2], the rect waveform.
    engine.waveforms[0].on = false;
    engine.waveforms[1].on = true;
    engine.waveforms[1].vol = 0.25f;
    engine.waveforms[2].pw = 0.3f;
    auto panel = makePanel();

    EXPECT_EQ (panel->getWidth(), 337);
    EXPECT_EQ (panel->getHeight(), 278);
    EXPECT_TRUE (panel->rows[1].power->getToggleState());
    EXPECT_FALSE (panel->rows[0].power->getToggleState());
    EXPECT_DOUBLE_EQ (panel->rows[1].volKnob.getValue(), 0.25);
    // No attack was set, so 5 here is the engine's default attack.
    EXPECT_DOUBLE_EQ (panel->rows[0].attackKnob.getValue(), 5.0);
    EXPECT_NEAR (panel->pulseWidthKnob.getValue(), 0.3, 1e-6);

    const char* const ids[] { "waveforms.saw", "waveforms.sin", "waveforms.rect", "waveforms.tri" };
    for (int i = 0; i < 4; ++i)
    {
        auto& row = panel->rows[i];
        EXPECT_EQ (row.id, ids[i]);
        EXPECT_EQ (row.power->getComponentID(), row.id + ".power");
        EXPECT_EQ (row.releaseKnob.getComponentID(), row.id + ".r");

        // Envelope times put 500 ms at mid travel; volume and sustain are linear.
        for (auto* k : { &row.attackKnob, &row.decayKnob, &row.releaseKnob })
            EXPECT_NEAR (k->proportionOfLengthToValue (0.5), 500.0, 1e-6);
        for (auto* k : { &row.volKnob, &row.sustainKnob })
            EXPECT_NEAR (k->proportionOfLengthToValue (0.5), 0.5, 1e-9);

        for (auto* k : { &row.volKnob, &row.attackKnob, &row.decayKnob, &row.sustainKnob, &row.releaseKnob })
            EXPECT_FALSE (k->isDoubleClickReturnEnabled());

        EXPECT_EQ (row.volKnob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (row.sustainKnob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        // Only the volume knob carries the "vol" property, which is separate from its lack of a
        // text box.
        EXPECT_TRUE (static_cast<bool> (row.volKnob.getProperties()["vol"]));
        EXPECT_FALSE (static_cast<bool> (row.decayKnob.getProperties()["vol"]));
    }

    EXPECT_NEAR (panel->detuneKnob.proportionOfLengthToValue (0.5), 0.5, 1e-9);
    EXPECT_TRUE (panel->detuneKnob.isDoubleClickReturnEnabled());
    EXPECT_EQ (panel->detuneKnob.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (panel->pulseWidthKnob.getDoubleClickReturnValue(), 0.5);
    EXPECT_EQ (panel->pulseWidthKnob.getMinimum(), 0.01);
    EXPECT_EQ (panel->pulseWidthKnob.getMaximum(), 0.99);
    EXPECT_EQ (panel->detuneKnob.getTooltip(), "Saw detune: turn up to start a second saw, detuned by up to 50 cents");
    EXPECT_EQ (panel->pulseWidthKnob.getTooltip(), "Rect pulse width");
}

TEST_F (WaveformsPanelTest, EveryControlWritesItsOwnEngineField)
{
    auto panel = makePanel();
    auto& tri = panel->rows[3];

    tri.power->setToggleState (true, juce::sendNotificationSync);
    tri.volKnob.setValue (0.4, juce::sendNotificationSync);
    tri.attackKnob.setValue (1200.0, juce::sendNotificationSync);
    tri.decayKnob.setValue (30.0, juce::sendNotificationSync);
    tri.sustainKnob.setValue (0.1, juce::sendNotificationSync);
    tri.releaseKnob.setValue (4000.0, juce::sendNotificationSync);
    // Detune belongs to the saw waveform and pulse width to the rect one, so these two knobs write
    // waveforms[0] and waveforms[2].
    panel->detuneKnob.setValue (0.6, juce::sendNotificationSync);
    panel->pulseWidthKnob.setValue (0.2, juce::sendNotificationSync);

    const auto& p = engine.waveforms[3];
    EXPECT_TRUE (p.on.load());
    EXPECT_FLOAT_EQ (p.vol.load(), 0.4f);
    EXPECT_FLOAT_EQ (p.a.load(), 1200.0f);
    EXPECT_FLOAT_EQ (p.d.load(), 30.0f);
    EXPECT_FLOAT_EQ (p.s.load(), 0.1f);
    EXPECT_FLOAT_EQ (p.r.load(), 4000.0f);
    EXPECT_FLOAT_EQ (engine.waveforms[0].detune.load(), 0.6f);
    EXPECT_FLOAT_EQ (engine.waveforms[2].pw.load(), 0.2f);
    // Untouched rows keep their values: sin stays off and saw keeps its 0.7 volume.
    EXPECT_FALSE (engine.waveforms[1].on.load());
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.7f);
}

TEST_F (WaveformsPanelTest, SyncFromEngineMovesControlsWithoutWritingBack)
{
    auto panel = makePanel();

    // Values outside the knobs' ranges: a write-back would store the clamped value.
    auto& saw = engine.waveforms[0];
    saw.on = true;
    saw.vol = 1.5f;
    saw.a = 7000.0f;
    saw.s = 0.3f;
    saw.detune = 2.0f;
    engine.waveforms[2].pw = 0.999f;

    // The knobs show the values clamped to their ranges, for example 1.5 as 1.0, 7000 ms as 5000
    // and detune 2 as 1. The engine must keep the unclamped values.
    panel->syncFromEngine();

    EXPECT_TRUE (panel->rows[0].power->getToggleState());
    EXPECT_DOUBLE_EQ (panel->rows[0].volKnob.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (panel->rows[0].attackKnob.getValue(), 5000.0);
    EXPECT_NEAR (panel->rows[0].sustainKnob.getValue(), 0.3, 1e-6);
    EXPECT_DOUBLE_EQ (panel->detuneKnob.getValue(), 1.0);

    EXPECT_FLOAT_EQ (saw.vol.load(), 1.5f);
    EXPECT_FLOAT_EQ (saw.a.load(), 7000.0f);
    EXPECT_FLOAT_EQ (saw.detune.load(), 2.0f);
    EXPECT_FLOAT_EQ (engine.waveforms[2].pw.load(), 0.999f);
}

TEST_F (WaveformsPanelTest, TimerFollowsVolumesExceptAKnobThatIsHeld)
{
    auto panel = makePanel();
    const juce::Component* held = &panel->rows[2].volKnob;
    // The injected isHeld stands in for a knob under the mouse. The held row-2 knob keeps its
    // start value of 0.7 until it is released.
    panel->isHeld = [&held] (const juce::Component& c) { return &c == held; };

    for (auto& w : engine.waveforms)
        w.vol = 0.2f;
    panel->timerCallback();

    EXPECT_NEAR (panel->rows[0].volKnob.getValue(), 0.2, 1e-6);
    EXPECT_NEAR (panel->rows[3].volKnob.getValue(), 0.2, 1e-6);
    EXPECT_NEAR (panel->rows[2].volKnob.getValue(), 0.7, 1e-6);

    held = nullptr;
    panel->timerCallback();
    EXPECT_NEAR (panel->rows[2].volKnob.getValue(), 0.2, 1e-6);
}

TEST_F (WaveformsPanelTest, MeterShowsEachPeakOnceOnADecibelScale)
{
    auto panel = makePanel();

    struct Case { float peak; float level; };
    // The level is 1 + dB/48, clamped to [0, 1]. For example, 0.5 is about -6.02 dB, giving about
    // 0.875. 0.00398 is just under -48 dB, which clamps to 0 like zero, tiny and negative peaks.
    // Peaks above 1 clamp to 1.
    const Case cases[] = {
        { 0.0f, 0.0f }, { 0.00398f, 0.0f }, { 0.001f, 0.0f }, { -1.0f, 0.0f },
        { 0.5f, 1.0f + 20.0f * std::log10 (0.5f) / 48.0f }, { 1.0f, 1.0f }, { 3.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        panel->meterLevels[1] = 0.0f;
        engine.waveforms[1].peak = c.peak;
        tick (*panel);
        EXPECT_NEAR (panel->meterLevels[1], c.level, 1e-5) << c.peak;
        // The panel takes each peak by exchange, so the audio thread starts the next interval from
        // 0 and each peak is shown once.
        EXPECT_EQ (engine.waveforms[1].peak.load(), 0.0f) << "taken by exchange";
        EXPECT_EQ (panel->meterLevels[0], 0.0f);
    }
}

TEST_F (WaveformsPanelTest, MeterFallsByFifteenPercentAndIsEmptyOnTheThirtySixthSilentTick)
{
    auto panel = makePanel();
    engine.waveforms[0].peak = 1.0f;
    tick (*panel);
    ASSERT_EQ (panel->meterLevels[0], 1.0f);

    for (int n = 1; n <= 35; ++n)
    {
        tick (*panel);
        // Each silent tick multiplies the level by 0.85, so after n ticks it is 0.85^n. Even
        // 0.85^35, about 0.0034, must still show as above zero.
        EXPECT_NEAR (panel->meterLevels[0], std::pow (0.85f, (float) n), 1e-4) << n;
        EXPECT_GT (panel->meterLevels[0], 0.0f) << n;
    }

    tick (*panel);
    // The 36th fall empties the meter to exactly 0 rather than leaving a tiny tail.
    EXPECT_EQ (panel->meterLevels[0], 0.0f);

    // A lower peak while falling does not stop the fall; a higher one jumps up.
    panel->meterLevels[0] = 0.9f;
    // Peak 0.1 gives a level of about 0.583, below the fall to 0.765, so the fall wins.
    engine.waveforms[0].peak = 0.1f;
    tick (*panel);
    EXPECT_NEAR (panel->meterLevels[0], 0.9f * 0.85f, 1e-6);
}

TEST_F (WaveformsPanelTest, MeterShowsTheNewLevelOrTheFallWhicheverIsHigher)
{
    auto panel = makePanel();
    const auto levelOf = [] (float peak) { return 1.0f + 20.0f * std::log10 (peak) / 48.0f; };

    // A steady note holds the meter still, tick after tick.
    for (int n = 0; n < 10; ++n)
    {
        engine.waveforms[2].peak = 0.5f;
        tick (*panel);
        EXPECT_NEAR (panel->meterLevels[2], levelOf (0.5f), 1e-6) << n;
    }

    // A level a little below the shown one is shown as it is; far below, the fall holds.
    struct Case { float shown, peak, expected; };
    // First case: the fall from about 0.875 is about 0.744, and the new level for 0.45 is about
    // 0.855, so the new level wins. Second case: 0.01 gives about 0.167, below the fall to 0.765.
    // Third case: 0.9 gives about 0.981, above the fall from 0.2.
    const Case cases[] = {
        { levelOf (0.5f), 0.45f, levelOf (0.45f) },
        { 0.9f, 0.01f, 0.9f * 0.85f },
        { 0.2f, 0.9f, levelOf (0.9f) },
    };
    for (const auto& c : cases)
    {
        panel->meterLevels[2] = c.shown;
        engine.waveforms[2].peak = c.peak;
        tick (*panel);
        EXPECT_NEAR (panel->meterLevels[2], c.expected, 1e-6) << c.shown << " " << c.peak;
    }
}

TEST_F (WaveformsPanelTest, MeterHoldsStillBetweenTheBlocksOfALongDevicePeriodAndFallsByTheTimeElapsed)
{
    auto panel = makePanel();
    const auto levelOf = [] (float peak) { return 1.0f + 20.0f * std::log10 (peak) / 48.0f; };

    // 4800-sample blocks at 48 kHz: one block every 100 ms, three ticks between two blocks.
    const auto playFor = [&] (int blocks, float peak)
    {
        for (int b = 0; b < blocks; ++b)
        {
            engine.waveforms[1].peak = peak;
            // The extra 1 ms makes each block span exactly 100 ms (1 + 3 × 33), which is what the
            // expected fall below uses.
            nowMs += 1.0;
            tick (*panel);
            const auto shown = panel->meterLevels[1];
            for (int t = 0; t < 2; ++t)
            {
                tick (*panel, false);
                // A tick without a new block must neither take a peak nor fall, even though time
                // has passed.
                EXPECT_EQ (panel->meterLevels[1], shown) << "no block, no fall";
            }
        }
    };

    playFor (5, 0.5f);
    EXPECT_NEAR (panel->meterLevels[1], levelOf (0.5f), 1e-6) << "a steady note holds the meter still";

    // Released: each block finds 100 ms of fall, as three 33 ms ticks of small blocks would.
    auto expected = panel->meterLevels[1];
    for (int b = 0; b < 3; ++b)
    {
        playFor (1, 0.0f);
        // With no audio, each block applies the whole 100 ms of fall at once, which is 0.85 raised
        // to 100/33.
        expected *= std::pow (0.85f, 100.0f / 33.0f);
        EXPECT_NEAR (panel->meterLevels[1], expected, 1e-4) << b;
    }
}

TEST_F (WaveformsPanelTest, MeterFallsOnceNoAudioHasComeForAQuarterSecond)
{
    auto panel = makePanel();
    engine.waveforms[3].peak = 1.0f;
    tick (*panel);
    ASSERT_EQ (panel->meterLevels[3], 1.0f);

    // The device stops: the level holds for 250 ms (seven ticks), then falls with time.
    for (int t = 1; t <= 7; ++t)
    {
        tick (*panel, false);
        EXPECT_EQ (panel->meterLevels[3], 1.0f) << t;
    }

    tick (*panel, false); // 264 ms: 14 ms past the hold
    // Nine ticks add up to 297 ms, 47 ms past the hold, so the fall is 0.85 raised to 47/33.
    EXPECT_NEAR (panel->meterLevels[3], std::pow (0.85f, 14.0f / 33.0f), 1e-4);
    tick (*panel, false);
    EXPECT_NEAR (panel->meterLevels[3], std::pow (0.85f, 47.0f / 33.0f), 1e-4);
}

TEST_F (WaveformsPanelTest, MeterIsDrawnAtItsLayoutRectangleFilledToTheLevel)
{
    auto panel = makePanel();
    const juce::Colour sawColour (0xffcb4a46), sawBack (0xff331211), sinColour (0xff52ac3b);

    panel->meterLevels[0] = 0.5f;
    auto image = snapshot (*panel);
    // The saw meter spans x 68 to 274, which is 207 pixels wide. At level 0.5 the fill reaches
    // about 103 pixels, so x 170 is filled and x 173 shows the background, with nothing drawn at x
    // 275.
    EXPECT_EQ (image.getPixelAt (68, 119), sawColour);
    EXPECT_EQ (image.getPixelAt (68 + 102, 119), sawColour);
    EXPECT_EQ (image.getPixelAt (68 + 105, 119), sawBack);
    EXPECT_EQ (image.getPixelAt (274, 119), sawBack);
    EXPECT_EQ (image.getPixelAt (275, 119).getAlpha(), 0);

    LayoutStore::getInstance().overrides["waveforms.sin.meter"] = { 10, 20, 40, 4 };
    panel->meterLevels[1] = 1.0f;
    // meterBounds returns the override. At level 1 the whole 40 × 4 override is filled, and the
    // default spot of the sin meter is no longer filled.
    EXPECT_EQ (panel->meterBounds (1), juce::Rectangle<int> (10, 20, 40, 4));
    image = snapshot (*panel);
    EXPECT_EQ (image.getPixelAt (12, 21), sinColour);
    EXPECT_EQ (image.getPixelAt (49, 23), sinColour);
    EXPECT_NE (image.getPixelAt (100, 170), sinColour);
}

TEST_F (WaveformsPanelTest, RegistersItsLayoutIdsAndFollowsOverrides)
{
    auto& store = LayoutStore::getInstance();
    store.overrides["waveforms.rect.pw"] = { 5, 6, 50, 50 };
    auto panel = makePanel();
    // Painting once records the default rectangles and the drawn text ids checked below.
    snapshot (*panel);

    EXPECT_EQ (panel->pulseWidthKnob.getBounds(), juce::Rectangle<int> (5, 6, 50, 50));
    // The override moves the knob, but the store still records the rectangle the panel would use
    // without it.
    EXPECT_EQ (store.defaults["waveforms.rect.pw"], juce::Rectangle<int> (292, 179, 40, 41));
    EXPECT_EQ (store.defaults["waveforms.tri.a"], juce::Rectangle<int> (138, 232, 40, 41));
    EXPECT_EQ (store.defaults["waveforms.sin.power"], juce::Rectangle<int> (49, 132, 14, 14));
    EXPECT_EQ (store.defaults["waveforms.saw.vol"], juce::Rectangle<int> (99, 74, 34, 34));

    for (const char* id : { "waveforms.logo", "waveforms.title", "waveforms.onOff", "waveforms.headVol", "waveforms.headR",
                            "waveforms.saw.detune.label", "waveforms.rect.pw.label", "waveforms.rect.pw.label2",
                            "waveforms.tri.name", "waveforms.tri.meter" })
        EXPECT_EQ (store.drawnIds.count (id), 1u) << id;

    EXPECT_EQ (store.defaults["waveforms.tri.meter"], juce::Rectangle<int> (68, 272, 207, 6));
    EXPECT_EQ (store.defaults["waveforms.headA"], juce::Rectangle<int> (138, 61, 40, 14));
}

TEST_F (WaveformsPanelTest, PaintsAtDegenerateSizesWithoutAssertion)
{
    auto& store = LayoutStore::getInstance();
    // Negative and zero-sized overrides for a meter, a label and a knob must all paint without any
    // jassert.
    store.overrides["waveforms.saw.meter"] = { 10, 10, -20, -3 };
    store.overrides["waveforms.logo"] = { 0, 0, 0, 0 };
    store.overrides["waveforms.tri.vol"] = { 0, 0, -5, -5 };

    auto panel = makePanel();
    panel->meterLevels[0] = 1.0f;

    AssertionCounter assertions;
    for (const auto size : { juce::Rectangle<int> (0, 0, 337, 278), juce::Rectangle<int> (0, 0, 1, 1), juce::Rectangle<int> () })
    {
        panel->setBounds (size);
        // The image stays at least one pixel in each direction, even for the empty panel size.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true);
        juce::Graphics g (image);
        panel->paintEntireComponent (g, false);
    }
    EXPECT_TRUE (assertions.failures.isEmpty()) << assertions.failures.joinIntoString ("\n");
}
