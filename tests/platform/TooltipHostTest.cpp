/*
 * Checks that TooltipHost makes a tooltip window only on mouse activity, drops it once the mouse
 * has rested TooltipHost::restMs since its last event with no tip visible, and keeps the window
 * while a tip shows.
 */
#include <gtest/gtest.h>

#include "ui/platform/TooltipHost.h"

TEST (TooltipHost, HoldsATooltipWindowFromAMouseEventUntilTheMouseRestsWithNoTipShowing)
{
    juce::Component window;
    TooltipHost host (window);
    constexpr auto rest = TooltipHost::restMs;

    EXPECT_EQ (host.getTooltipWindow(), nullptr) << "no window looks for the mouse before it was used";

    host.mouseActivity (1000.0);
    const auto* tooltips = host.getTooltipWindow();
    ASSERT_NE (tooltips, nullptr);

    // One millisecond short of the rest, the window stays.
    host.retireIfResting (1000.0 + rest - 1.0);
    EXPECT_EQ (host.getTooltipWindow(), tooltips);

    host.mouseActivity (1500.0); // a move keeps the same window
    EXPECT_EQ (host.getTooltipWindow(), tooltips);
    // Only restMs - 500 has passed since the move at 1500, so nothing retires.
    host.retireIfResting (1000.0 + rest);
    EXPECT_EQ (host.getTooltipWindow(), tooltips) << "the rest counts from the last mouse event";

    // Exactly restMs after the last event is enough to retire the window.
    host.retireIfResting (1500.0 + rest);
    EXPECT_EQ (host.getTooltipWindow(), nullptr);

    host.mouseActivity (9000.0);
    ASSERT_NE (host.getTooltipWindow(), nullptr) << "the next mouse event brings one back";
}

TEST (TooltipHost, KeepsTheTooltipWindowWhileATipShows)
{
    juce::Component window;
    TooltipHost host (window);

    host.mouseActivity (1000.0);
    ASSERT_NE (host.getTooltipWindow(), nullptr);

    // A tip shows while the mouse rests on its control: it stays until the mouse moves.
    const_cast<juce::TooltipWindow*> (host.getTooltipWindow())->setVisible (true);
    host.retireIfResting (1000.0 + 10.0 * TooltipHost::restMs);
    ASSERT_NE (host.getTooltipWindow(), nullptr);

    // getTooltipWindow gives a const pointer, so the cast is what lets the test show and hide the
    // tip.
    const_cast<juce::TooltipWindow*> (host.getTooltipWindow())->setVisible (false);
    host.retireIfResting (1000.0 + 10.0 * TooltipHost::restMs);
    EXPECT_EQ (host.getTooltipWindow(), nullptr);
}
