#pragma once

#include <functional>

/** The endings a desktop gives a program without asking it: SIGTERM (a logout, a
    shutdown), SIGHUP (a closed terminal), SIGINT (Ctrl+C in its terminal) and the loss
    of its X server. Each reaches the program as one call of its handler on the message
    thread: a quit request that cannot be asked about, since nobody may be left to
    answer a question. The handler keeps what must be kept and quits.

    A signal handler only notes the signal and wakes the message thread through a pipe.
    Signals that come within a second of the first count as that one request (a logout
    sends SIGTERM and SIGHUP together, a closed terminal may send SIGHUP twice); one that
    comes later, while the quit goes on, ends the process at once as the signal does by
    default. A signal the process was started with ignored (nohup) stays ignored, except
    SIGINT, which the framework has taken over by then.

    At the X server's loss the framework has already asked its message loop to stop; the
    handler runs inside the X library as soon as the loss is found, and the loop then
    ends as after a quit (see quitNormallyWhenTheDisplayIsLost). One object per process. */
class SystemQuitRequests
{
public:
    enum class Ending
    {
        signal,
        displayLost
    };

    /** Installs the handlers; on the message thread, once the message loop and the
        display exist. onQuitRequest runs there. */
    explicit SystemQuitRequests (std::function<void (Ending)> onQuitRequest);
    /** Puts the signal handlers that were there before back. */
    ~SystemQuitRequests();

    SystemQuitRequests (const SystemQuitRequests&) = delete;
    SystemQuitRequests& operator= (const SystemQuitRequests&) = delete;

private:
    std::function<void (Ending)> onQuitRequest;
    int wakeRead = -1;
};
