#include "ui/ComputerKeys.h"

namespace
{
constexpr int pollMs = 5;
}

ComputerKeys::~ComputerKeys()
{
    stopTimer();
}

void ComputerKeys::setKeyDown (int index, bool isDown, double nowMs)
{
    if (isDown)
    {
        // A press within the grace is the second half of an auto-repeat pair.
        releasedAt[index] = -1.0;
        releaseDue[index] = false;

        if (sounding[index])
            return;

        sounding[index] = true;
        if (onNote)
            onNote (firstNote + index, true);
        return;
    }

    if (sounding[index] && releasedAt[index] < 0.0)
    {
        releasedAt[index] = nowMs;
        if (! isTimerRunning())
            startTimer (pollMs);
    }
}

void ComputerKeys::sendDueReleases (double nowMs)
{
    bool waiting = false;

    for (int i = 0; i < numKeys; ++i)
    {
        if (releasedAt[i] < 0.0)
            continue;

        if (nowMs - releasedAt[i] < releaseGraceMs || ! releaseDue[i])
        {
            releaseDue[i] = nowMs - releasedAt[i] >= releaseGraceMs;
            waiting = true;
            continue;
        }

        releasedAt[i] = -1.0;
        releaseDue[i] = false;
        sounding[i] = false;
        if (onNote)
            onNote (firstNote + i, false);
    }

    if (! waiting)
        stopTimer();
}

void ComputerKeys::timerCallback()
{
    sendDueReleases (juce::Time::getMillisecondCounterHiRes());
}
