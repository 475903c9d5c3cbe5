/*
 * Stops a panel's timer after restAfterMs of ticks that moved nothing. While it rests, probe runs
 * the tick at most every probeMs, and a tick that moves restarts the timer through start.
 */
#include "ui/ActivityGate.h"

#include <utility>

ActivityGate::ActivityGate (juce::Timer& t, int timerHz, std::function<bool()> panelTick)
    : timer (t), hz (timerHz), tick (std::move (panelTick))
{
}

void ActivityGate::start()
{
    resting = false;
    lastMovedMs = clock();
    timer.startTimerHz (hz);
}

void ActivityGate::timerTick()
{
    const bool moved = tick();
    const auto now = clock();

    if (moved)
    {
        lastMovedMs = now;
        return;
    }

    // For example, with the last movement at 1000 ms, a quiet tick at 1500 ms stops the timer and
    // starts the probe interval.
    if (! resting && now - lastMovedMs >= restAfterMs)
    {
        resting = true;
        lastProbeMs = now;
        timer.stopTimer();
    }
}

void ActivityGate::probe()
{
    if (! resting)
        return;

    const auto now = clock();
    if (now - lastProbeMs < probeMs)
        return;

    lastProbeMs = now;

    if (tick())
        start();
}

void ActivityGate::wake()
{
    if (resting)
        start();
}
