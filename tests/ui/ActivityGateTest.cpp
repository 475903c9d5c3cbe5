#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "ui/ActivityGate.h"
#include "ui/LayoutStore.h"
#include "ui/PartialsPanel.h"
#include "ui/SpectroscopePanel.h"
#include "ui/TuningPanel.h"
#include "ui/WaveformsPanel.h"

#include <algorithm>
#include <cmath>

namespace
{
struct IdleTimer : juce::Timer
{
    void timerCallback() override {}
};

struct ActivityGateTest : ::testing::Test
{
    ActivityGateTest()
    {
        gate.clock = [this] { return nowMs; };
        gate.start();
    }

    ~ActivityGateTest() override { timer.stopTimer(); }

    IdleTimer timer;
    double nowMs = 1000.0;
    bool moving = false;
    int ticks = 0;
    ActivityGate gate { timer, 30, [this] { ++ticks; return moving; } };
};

// A panel whose timer is driven by hand, its gate on the test's clock.
template <typename Panel>
struct GatedPanel
{
    template <typename... Args>
    explicit GatedPanel (double& clockMs, Args&&... args)
        : panel (std::forward<Args> (args)...), nowMs (clockMs)
    {
        panel.gate.clock = [&clockMs] { return clockMs; };
        panel.gate.start();
    }

    /** One tick of the panel's own timer later: the timer's callback while it runs, else the
        probe the display's refresh would make. */
    void tick()
    {
        nowMs += 33.0;
        if (panel.isTimerRunning())
            panel.timerCallback();
        else
            panel.gate.probe();
    }

    ~GatedPanel() { LayoutStore::getInstance().resetAll(); }

    Panel panel;
    double& nowMs;
};
} // namespace

TEST_F (ActivityGateTest, TimerRestsAfterAQuietWhileAndMovementKeepsItRunning)
{
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 33);

    for (int i = 0; i < 10; ++i)
    {
        nowMs += 100.0;
        moving = i % 4 == 0; // moves every 400 ms: never quiet long enough
        gate.timerTick();
        EXPECT_TRUE (timer.isTimerRunning()) << i;
    }

    moving = false;
    nowMs += ActivityGate::restAfterMs - 1.0; // quiet since the last move at i = 8, 200 ms earlier
    gate.timerTick();
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_TRUE (gate.isResting());
}

TEST_F (ActivityGateTest, RestingTimerIsProbedAtItsIntervalAndStartsAtTheFirstMovement)
{
    nowMs += ActivityGate::restAfterMs;
    gate.timerTick();
    ASSERT_TRUE (gate.isResting());
    ticks = 0;

    // Called at every display refresh (10 ms here): a tick only every probe interval.
    for (int i = 0; i < 30; ++i)
    {
        nowMs += 10.0;
        gate.probe();
    }
    EXPECT_EQ (ticks, 300 / static_cast<int> (ActivityGate::probeMs));
    EXPECT_FALSE (timer.isTimerRunning());

    moving = true;
    nowMs += ActivityGate::probeMs;
    gate.probe();
    EXPECT_FALSE (gate.isResting());
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 33);

    // A running timer is not probed.
    const auto before = ticks;
    nowMs += ActivityGate::probeMs;
    gate.probe();
    EXPECT_EQ (ticks, before);
}

TEST_F (ActivityGateTest, WakeStartsARestingTimerAtOnce)
{
    gate.wake(); // running: nothing changes
    EXPECT_TRUE (timer.isTimerRunning());

    nowMs += ActivityGate::restAfterMs;
    gate.timerTick();
    ASSERT_FALSE (timer.isTimerRunning());

    gate.wake();
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_FALSE (gate.isResting());

    // It counts as moving from the wake on.
    nowMs += ActivityGate::restAfterMs - 1.0;
    gate.timerTick();
    EXPECT_TRUE (timer.isTimerRunning());
}

TEST (WaveformsPanelGate, RestsWhileTheMetersAreEmptyAndWakesOnSound)
{
    WaveformEngine engine;
    double nowMs = 1000.0;
    GatedPanel<WaveformsPanel> gated (nowMs, &engine);
    auto& panel = gated.panel;
    panel.clock = [&nowMs] { return nowMs; };

    const auto tick = [&]
    {
        engine.scopeWritePos = (engine.scopeWritePos + 512) & (WaveformEngine::scopeSize - 1);
        gated.tick();
    };

    // Silence with the device running: blocks arrive, the meters stay empty.
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_FALSE (panel.isTimerRunning());

    engine.waveforms[2].peak = 0.5f;
    tick();
    EXPECT_TRUE (panel.isTimerRunning()) << "the first probe after the sound starts wakes it";
    EXPECT_GT (panel.meterLevels[2], 0.0f);

    // The meter falls to empty while the timer runs, which rests a quiet while later.
    for (int i = 0; i < 100 && panel.meterLevels[2] > 0.0f; ++i)
    {
        tick();
        EXPECT_TRUE (panel.isTimerRunning());
    }
    ASSERT_EQ (panel.meterLevels[2], 0.0f);

    const auto emptiedMs = nowMs;
    while (panel.isTimerRunning() && nowMs < emptiedMs + 10000.0)
        tick();
    EXPECT_NEAR (nowMs - emptiedMs, ActivityGate::restAfterMs, 33.0);

    // A volume moved by an expression curve, in silence, is followed too.
    engine.waveforms[1].vol = 0.3f;
    tick();
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_FLOAT_EQ (static_cast<float> (panel.rows[1].volKnob.getValue()), 0.3f);
}

TEST (SpectroscopePanelGate, RestsAtSilenceAndWakesOnSoundOrATuneModeSwitch)
{
    WaveformEngine engine;
    engine.sampleRate = 48000.0;
    double nowMs = 1000.0;
    GatedPanel<SpectroscopePanel> gated (nowMs, &engine);
    auto& panel = gated.panel;

    const auto tick = [&] { gated.tick(); };

    for (int i = 0; i < 20; ++i)
        tick();
    ASSERT_FALSE (panel.isTimerRunning());

    for (int i = 0; i < WaveformEngine::scopeSize; ++i)
        engine.scopeBuffer[(size_t) i] = 0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0));
    tick();
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_GT (*std::max_element (panel.columns.begin(), panel.columns.end()), 0.5f);

    // Back to silence: the spectrum falls to the bottom, then the timer rests.
    for (auto& s : engine.scopeBuffer)
        s = 0.0f;
    for (int i = 0; i < 200 && panel.isTimerRunning(); ++i)
        tick();
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (*std::max_element (panel.columns.begin(), panel.columns.end()), 0.0f);

    engine.intervalTracker.tuneMode = true;
    tick();
    EXPECT_TRUE (panel.scopeMode) << "the probe's tick switches the mode";
    EXPECT_TRUE (panel.isTimerRunning());
}

TEST (PartialsPanelGate, RestsWhileTheBarsStandStillAndFollowsAVolumeMovedElsewhere)
{
    WaveformEngine engine;
    double nowMs = 1000.0;
    GatedPanel<PartialsPanel> gated (nowMs, &engine);
    auto& panel = gated.panel;

    for (int i = 0; i < 20; ++i)
    {
        nowMs += 50.0;
        panel.timerCallback();
    }
    ASSERT_FALSE (panel.isTimerRunning());

    // An expression curve moves a partial's volume on the audio thread.
    engine.partials.slots[3].vol = 0.7f;
    nowMs += 50.0;
    panel.gate.probe();
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_FALSE (panel.bars.valuesChanged()) << "the probe's tick took the change";
}

TEST (TuningPanelGate, RestsWhileTheTrackerStandsStillAndItsOwnButtonsWakeIt)
{
    WaveformEngine engine;
    double nowMs = 1000.0;
    const auto file = juce::File::createTempFile ("tuning");
    {
        GatedPanel<TuningPanel> gated (nowMs, &engine.intervalTracker, file);
        auto& panel = gated.panel;

        for (int i = 0; i < 20; ++i)
        {
            nowMs += 33.0;
            panel.timerCallback();
        }
        ASSERT_FALSE (panel.isTimerRunning());

        // Offsets changed on the audio thread reach the table at the next probe.
        engine.intervalTracker.intervalCents[6] = 12.5f;
        nowMs += 33.0;
        panel.gate.probe();
        EXPECT_TRUE (panel.isTimerRunning());
        EXPECT_EQ (panel.shownCents[6], 12.5f);

        for (int i = 0; i < 20; ++i)
        {
            nowMs += 33.0;
            panel.timerCallback();
        }
        ASSERT_FALSE (panel.isTimerRunning());

        // The handler of a click on "Tune" (the button has toggled itself by then).
        panel.tuneButton.setToggleState (true, juce::dontSendNotification);
        panel.tuneButton.onClick();
        EXPECT_TRUE (engine.intervalTracker.tuneMode.load());
        EXPECT_TRUE (panel.isTimerRunning()) << "a click wakes the timer without waiting for a probe";
    }
    file.deleteFile();
}
