#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Lets a panel's timer rest while what the panel shows stands still. Each tick says
    whether it moved anything (drew, set a control, or holds a level still falling);
    after restAfterMs without movement the timer stops. While it rests, probe() (called
    often, at the display's refresh) runs the same tick at most every probeMs, and the
    first tick that moves starts the timer again at its rate. So a resting panel costs
    no wake-ups of its own and follows new sound within a probe interval. */
class ActivityGate
{
public:
    /** tick: the panel's update; returns whether anything it shows moved. */
    ActivityGate (juce::Timer& timer, int timerHz, std::function<bool()> tick);

    /** Starts the timer; the panel counts as moving from now on. */
    void start();
    /** The timer's callback: runs the tick, and lets the timer rest after a quiet while. */
    void timerTick();
    /** While resting, runs the tick every probeMs; a tick that moves wakes the timer. */
    void probe();
    /** Starts a resting timer again at once (a change made on the message thread). */
    void wake();

    bool isResting() const noexcept { return resting; }

    /** Quiet time after which the timer rests. */
    static constexpr double restAfterMs = 500.0;
    /** Interval of the resting panel's ticks, about the running timer's: a resting
        panel follows new sound late by at most this and one display refresh. */
    static constexpr double probeMs = 30.0;

    /** Milliseconds for the quiet time and the probes. */
    std::function<double()> clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };

private:
    juce::Timer& timer;
    const int hz;
    std::function<bool()> tick;
    bool resting = false;
    double lastMovedMs = 0.0;
    double lastProbeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ActivityGate)
};
