/*
 * Tests TuningPanel against an IntervalTracker. The panel reads a tuning file when it is
 * constructed, mirrors the tracker's tune mode, microtuning, offsets and sliders on each tick,
 * raises request flags only in tune mode, and writes the file back after a finished edit and again
 * on destruction. The fixture builds the panel lazily through makePanel, so each test can prepare
 * the file and the tracker first. The timer is stopped, and every tick is a direct timerCallback
 * call. A few tests cover the static cents formatter and painting at odd layout rectangles.
 */
#include <gtest/gtest.h>

#include "engine/IntervalTracker.h"
#include "tests/ui/AssertionCounter.h"
#include "ui/LayoutStore.h"
#include "ui/TuningPanel.h"

#include <memory>

namespace
{
// Builds a synthetic mouse event at p, with c as both the event component and the originator, a
// click count of one and a pressure of 1. It lets a slider be pressed and released without a real
// mouse.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, p, now, 1, false };
}

struct TuningPanelTest : ::testing::Test
{
    TuningPanelTest()
    {
        folder.createDirectory();
    }

    ~TuningPanelTest() override
    {
        // The panel is destroyed first because its destruction writes the tuning file, which must
        // happen before the folder is deleted.
        panel.reset();
        LayoutStore::getInstance().resetAll();
        folder.deleteRecursively();
    }

    void makePanel()
    {
        panel = std::make_unique<TuningPanel> (&tracker, file);
        panel->stopTimer(); // ticks are driven by hand
        // The bounds match the size the paint test draws into.
        panel->setBounds (0, 0, 337, 358);
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tuning-panel-test", "");
    juce::File file = folder.getChildFile ("tuningData.txt");
    IntervalTracker tracker;
    std::unique_ptr<TuningPanel> panel;
};
} // namespace

TEST_F (TuningPanelTest, ConstructorReadsTheGivenTuningFile)
{
    // Three CRLF-separated values fill the first three intervals. The 900 comes back as 600, and
    // index 5 keeps its earlier 7 because the file has no line for it.
    file.replaceWithText ("12.5\r\n-3\r\n900\r\n");
    tracker.intervalCents[5] = 7.0f;

    makePanel();

    EXPECT_EQ (tracker.intervalCents[0].load(), 12.5f);
    EXPECT_EQ (tracker.intervalCents[1].load(), -3.0f);
    EXPECT_EQ (tracker.intervalCents[2].load(), 600.0f);
    EXPECT_EQ (tracker.intervalCents[5].load(), 7.0f);
}

// The tracker starts with both switches on, but the panel must still show both off. The request
// buttons must be disabled at alpha 0.8 and must not take keyboard focus.
TEST_F (TuningPanelTest, StartsWithSwitchesOffAndRequestsDisabled)
{
    tracker.microtuning = true;
    tracker.tuneMode = true;
    makePanel();

    EXPECT_FALSE (panel->tuneButton.getToggleState());
    EXPECT_FALSE (panel->microtuningButton.getToggleState());
    for (auto* b : { &panel->resetButton, &panel->resetAllButton, &panel->snapButton })
    {
        EXPECT_FALSE (b->isEnabled()) << b->getButtonText();
        EXPECT_FLOAT_EQ (b->getAlpha(), 0.8f);
        EXPECT_FALSE (b->getWantsKeyboardFocus());
    }
    EXPECT_EQ (panel->snapButton.getTooltip(), "Set the interval being tuned to its pure (just intonation) value");
}

TEST_F (TuningPanelTest, SlidersHaveTheirRangesAndPostTheirValues)
{
    makePanel();

    struct Case { int index; const char* id; double limit; };
    const Case cases[] = { { 0, "tuning.slider1", 100.0 }, { 1, "tuning.slider2", 50.0 }, { 2, "tuning.slider3", 5.0 } };

    for (const auto& c : cases)
    {
        auto& s = panel->sliders[c.index];
        EXPECT_EQ (s.getComponentID(), c.id);
        EXPECT_EQ (s.getMinimum(), -c.limit);
        EXPECT_EQ (s.getMaximum(), c.limit);
        EXPECT_EQ (s.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (s.getDoubleClickReturnValue(), 0.0);

        // Moving to a quarter of the limit writes the value through at once. Asking for three
        // times the limit is clamped by the slider, so the tracker gets exactly the limit.
        s.setValue (c.limit * 0.25, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (tracker.sliders[c.index].load(), static_cast<float> (c.limit * 0.25)) << c.id;

        s.setValue (c.limit * 3.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (tracker.sliders[c.index].load(), static_cast<float> (c.limit)) << c.id;
    }
}

TEST_F (TuningPanelTest, SwitchesWriteTheTrackerAndOnlyMicrotuningFollowsIt)
{
    makePanel();

    panel->tuneButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (tracker.tuneMode.load());
    panel->microtuningButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (tracker.microtuning.load());

    // The pedal switches microtuning off; tune mode is switched elsewhere too.
    tracker.microtuning = false;
    tracker.tuneMode = false;
    panel->timerCallback();
    EXPECT_FALSE (panel->microtuningButton.getToggleState());
    EXPECT_TRUE (panel->tuneButton.getToggleState());
}

TEST_F (TuningPanelTest, RequestsActOnlyInTuneModeAndZeroTheSlidersFirst)
{
    makePanel();

    struct Case { juce::TextButton* button; std::atomic<bool>* request; };
    const Case cases[] = {
        { &panel->resetButton, &tracker.resetCurrentRequest },
        { &panel->resetAllButton, &tracker.resetAllRequest },
        { &panel->snapButton, &tracker.snapRequest },
    };

    for (const auto& c : cases)
    {
        const auto name = c.button->getButtonText();
        // All sliders are set to 3 so that zeroing them is visible, and only the first one is
        // checked when nothing should happen.
        for (auto& s : tracker.sliders)
            s = 3.0f;

        tracker.tuneMode = false;
        c.button->onClick();
        EXPECT_FALSE (c.request->load()) << name;
        EXPECT_EQ (tracker.sliders[0].load(), 3.0f) << name;

        tracker.tuneMode = true;
        c.button->onClick();
        // exchange both checks the flag and clears it, so the next case starts with no pending
        // request.
        EXPECT_TRUE (c.request->exchange (false)) << name;
        for (auto& s : tracker.sliders)
            EXPECT_EQ (s.load(), 0.0f) << name;
    }
}

TEST_F (TuningPanelTest, TimerEnablesRequestsInTuneModeAndFollowsOffsets)
{
    makePanel();

    tracker.tuneMode = true;
    tracker.intervalCents[7] = -2.0f;
    panel->timerCallback();

    // A tick copies the tune mode and the offsets into the panel's shown state, then enables the
    // three buttons at full alpha.
    EXPECT_TRUE (panel->shownTuneMode);
    EXPECT_EQ (panel->shownCents[7], -2.0f);
    for (auto* b : { &panel->resetButton, &panel->resetAllButton, &panel->snapButton })
    {
        EXPECT_TRUE (b->isEnabled());
        EXPECT_FLOAT_EQ (b->getAlpha(), 1.0f);
    }

    tracker.tuneMode = false;
    panel->timerCallback();
    EXPECT_FALSE (panel->snapButton.isEnabled());
    EXPECT_FLOAT_EQ (panel->snapButton.getAlpha(), 0.8f);
}

TEST_F (TuningPanelTest, TimerRereadsSlidersExceptWhileOneIsDragged)
{
    makePanel();
    auto& coarse = panel->sliders[0];
    auto& fine = panel->sliders[1];

    tracker.sliders[0] = 40.0f;
    tracker.sliders[1] = -20.0f;
    panel->timerCallback();
    EXPECT_EQ (coarse.getValue(), 40.0);
    EXPECT_EQ (fine.getValue(), -20.0);

    // Grab the coarse slider; the tracker then zeroes the sliders (a new capture).
    coarse.mouseDown (mouseAt (coarse, { 9.0f, 30.0f }));
    const auto held = coarse.getValue();
    tracker.sliders[0] = 0.0f;
    tracker.sliders[1] = 0.0f;
    panel->timerCallback();
    EXPECT_EQ (coarse.getValue(), held);
    EXPECT_EQ (fine.getValue(), 0.0);

    // After the release, the next tick takes the tracker's 0 again.
    coarse.mouseUp (mouseAt (coarse, { 9.0f, 30.0f }));
    tracker.sliders[0] = 0.0f;
    panel->timerCallback();
    EXPECT_EQ (coarse.getValue(), 0.0);
}

TEST_F (TuningPanelTest, FinishedEditWritesTheFileOnceAndDestructionAgain)
{
    makePanel();

    tracker.intervalCents[0] = 12.5f;
    tracker.intervalCents[1] = -3.0f;
    // The changed flag marks a finished edit. The tick writes all twelve values with two decimals
    // and CRLF line ends, then clears the flag.
    tracker.changed = true;
    panel->timerCallback();

    EXPECT_FALSE (tracker.changed.load());
    EXPECT_EQ (file.loadFileAsString(), "12.50\r\n-3.00\r\n" + juce::String::repeatedString ("0.00\r\n", 10));

    file.deleteFile();
    // The flag is clear now, so a tick must not write the deleted file again.
    panel->timerCallback();
    EXPECT_FALSE (file.exists());

    tracker.intervalCents[4] = 1.25f;
    // Destruction writes the file even though changed is not set, so index 4 now holds "1.25".
    panel.reset();
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n1.25\r\n"));
}

TEST (TuningPanelText, FormatsCentsWithSignAndTwoDecimals)
{
    struct Case { float cents; const char* text; };
    const Case cases[] = {
        { 12.5f, "+12.50" }, { -3.25f, "-3.25" }, { 0.004f, "0.00" }, { -0.004f, "0.00" },
        { 0.0f, "0.00" }, { 600.0f, "+600.00" }, { -0.006f, "-0.01" },
    };

    // Positive values get a plus sign and everything is rounded to two decimals. Values that round
    // to zero show "0.00" with no sign, while -0.006 rounds away to "-0.01".
    for (const auto& c : cases)
        EXPECT_EQ (TuningPanel::formatCents (c.cents), c.text) << c.cents;
}

TEST_F (TuningPanelTest, PaintsAtNormalAndDegenerateLayouts)
{
    AssertionCounter counter;
    makePanel();
    tracker.microtuning = true;
    panel->timerCallback();

    // A normal rectangle, an empty one and one only three pixels wide are each applied to all four
    // table ids, and paint must raise no jassert for any of them.
    const juce::Rectangle<int> columns[] = { { 130, 97, 93, 216 }, { 0, 0, 0, 0 }, { 5, 5, 3, 11 } };

    for (const auto& column : columns)
    {
        for (const auto* id : { "tuning.colNames", "tuning.colNumbers", "tuning.colCents", "tuning.table" })
            LayoutStore::getInstance().set (id, column);

        juce::Image image (juce::Image::ARGB, 337, 358, true);
        juce::Graphics g (image);
        panel->paint (g);
    }

    // The table background is drawn at its override.
    LayoutStore::getInstance().set ("tuning.table", { 10, 200, 100, 100 });
    juce::Image image (juce::Image::ARGB, 337, 358, true);
    {
        juce::Graphics g (image);
        panel->paint (g);
    }
    // The image starts transparent, so an opaque pixel inside the override and a transparent one
    // to its right show where the table background was drawn.
    EXPECT_TRUE (image.getPixelAt (60, 202).isOpaque());
    EXPECT_FALSE (image.getPixelAt (150, 200).isOpaque());

    EXPECT_TRUE (counter.failures.isEmpty()) << counter.failures.joinIntoString ("\n");
}
