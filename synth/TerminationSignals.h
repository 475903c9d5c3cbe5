#pragma once

#include <functional>

/** SIGTERM and SIGHUP (a logout, a shutdown, a closed terminal) ask the application to
    quit the way its close box does, so that everything is saved on the way out. The
    handler only notes the signal and wakes the message thread through a pipe; the
    message thread makes the request. Signals that come within a second of the first
    count as that one request (a logout sends SIGTERM and SIGHUP together, a closed
    terminal may send SIGHUP twice); one that comes later, while the quit goes on, ends
    the process at once as the signal does by default. A signal the process was started
    with ignored (nohup) stays ignored. One object per process. */
class TerminationSignals
{
public:
    /** Installs the handlers; on the message thread, once the message loop exists.
        onQuitRequest runs there. */
    explicit TerminationSignals (std::function<void()> onQuitRequest);
    /** Puts the handlers that were there before back. */
    ~TerminationSignals();

    TerminationSignals (const TerminationSignals&) = delete;
    TerminationSignals& operator= (const TerminationSignals&) = delete;

private:
    std::function<void()> onQuitRequest;
    int wakeRead = -1;
};
