/*
 * Turns the physical up and down state of 13 keys into note-on and note-off calls. setKeyDown
 * records presses and releases and starts, retunes or stops the timer through updatePoll. The
 * timer calls poll, which either lets go of everything when keysCanBeReleased says no, or ends the
 * notes whose release has outlasted the grace. endNote is the one place where a key stops sounding
 * and a note-off is sent.
 */
#include "ui/ComputerKeys.h"

namespace
{
/** While a release waits its grace. */
constexpr int gracePollMs = 5;
/** While keys are only held. */
constexpr int holdPollMs = 25;
}

ComputerKeys::~ComputerKeys()
{
    stopTimer();
}

void ComputerKeys::setReleasesAreReal (bool areReal)
{
    releasesAreReal = areReal;
}

void ComputerKeys::setKeyDown (int index, bool isDown, double nowMs)
{
    if (isDown)
    {
        // A press within the grace is the second half of an auto-repeat pair.
        releasedAt[index] = -1.0;
        releaseDue[index] = false;

        // A repeated press of a key that already sounds sends no second note-on.
        if (! sounding[index])
        {
            sounding[index] = true;
            if (onNote)
                onNote (firstNote + index, true);
        }
    }
    else if (sounding[index] && releasesAreReal)
    {
        endNote (index);
    }
    else if (sounding[index] && releasedAt[index] < 0.0)
    {
        // Only the first release is timed; a further release while one already waits keeps the
        // earlier time.
        releasedAt[index] = nowMs;
    }

    updatePoll();
}

void ComputerKeys::poll (double nowMs)
{
    if (keysCanBeReleased && ! keysCanBeReleased())
    {
        releaseAll();
        return;
    }

    for (int i = 0; i < numKeys; ++i)
    {
        if (releasedAt[i] < 0.0)
            continue;

        // A release ends its note only on the second poll that finds the grace passed. Example: a
        // release at 100 ms and a poll at 132 ms finds 32 ≥ 30 but releaseDue still false, so it
        // only sets releaseDue; a poll at 137 ms then calls endNote. A press arriving between
        // those two polls clears releasedAt and keeps the note.
        if (nowMs - releasedAt[i] < releaseGraceMs || ! releaseDue[i])
        {
            releaseDue[i] = nowMs - releasedAt[i] >= releaseGraceMs;
            continue;
        }

        endNote (i);
    }

    updatePoll();
}

void ComputerKeys::releaseAll()
{
    for (int i = 0; i < numKeys; ++i)
        if (sounding[i])
            endNote (i);

    updatePoll();
}

void ComputerKeys::endNote (int index)
{
    releasedAt[index] = -1.0;
    releaseDue[index] = false;
    sounding[index] = false;
    if (onNote)
        onNote (firstNote + index, false);
}

void ComputerKeys::updatePoll()
{
    bool anySounding = false, anyWaiting = false;

    for (int i = 0; i < numKeys; ++i)
    {
        anySounding = anySounding || sounding[i];
        anyWaiting = anyWaiting || releasedAt[i] >= 0.0;
    }

    if (! anySounding)
    {
        stopTimer();
        return;
    }

    // While a release waits, polls come every 5 ms so the grace is checked closely; otherwise
    // every 25 ms is enough to notice a lost focus.
    const int interval = anyWaiting ? gracePollMs : holdPollMs;
    // The timer is restarted only when its interval changes, because restarting resets the
    // countdown and key events arriving faster than the interval would keep pushing the next poll
    // back.
    if (getTimerInterval() != interval)
        startTimer (interval);
}

void ComputerKeys::timerCallback()
{
    poll (juce::Time::getMillisecondCounterHiRes());
}
