/*
 * Turns SIGTERM, SIGHUP, SIGINT and a lost X display into calls of onQuitRequest on the message
 * thread. The signal handler only writes a byte into a non-blocking pipe; the event loop reads it
 * and calls onQuitRequest with Ending::signal. The destructor restores the previous handlers
 * before closing the pipe.
 */
#include "ui/platform/SystemQuitRequests.h"

#include "ui/platform/DisplayLoss.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <utility>

namespace
{
constexpr int handledSignals[] = { SIGTERM, SIGHUP, SIGINT };
// Signals within one second of the first belong to the same request and are ignored.
constexpr long long togetherNs = 1000000000LL;

// Shared with the handler, which may run on any thread: lock-free atomics only.
std::atomic<int> wakeWrite { -1 };
std::atomic<long long> firstSignalNs { 0 }; // 0: no signal yet
static_assert (std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free);

struct sigaction previous[std::size (handledSignals)];
bool installed[std::size (handledSignals)] = {};

long long monotonicNs()
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (long long) now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Async-signal-safe: clock_gettime, write, sigaction and raise, and lock-free atomics.
void onTerminationSignal (int signalNumber)
{
    // write and sigaction may change errno under the interrupted code.
    const int savedErrno = errno;
    const auto now = monotonicNs();
    long long first = 0;

    // Only the first signal wakes the loop. If it came at 5.0 s, a repeat at 5.4 s is ignored and
    // one at 6.2 s ends the process.
    if (firstSignalNs.compare_exchange_strong (first, now))
    {
        const char byte = 1;
        // A full pipe, or no pipe (-1), makes this fail at once; one unread byte is enough.
        [[maybe_unused]] const auto written = write (wakeWrite.load(), &byte, 1);
    }
    else if (now - first >= togetherNs)
    {
        // Asked again while quitting: the signal's own default, once this handler returns.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset (&byDefault.sa_mask);
        sigaction (signalNumber, &byDefault, nullptr);
        raise (signalNumber);
    }

    errno = savedErrno;
}
} // namespace

SystemQuitRequests::SystemQuitRequests (std::function<void (Ending)> quitRequest)
    : onQuitRequest (std::move (quitRequest))
{
    quitNormallyWhenTheDisplayIsLost ([this]
    {
        if (onQuitRequest)
            onQuitRequest (Ending::displayLost);
    });

    int fds[2];
    if (pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    wakeRead = fds[0];
    wakeWrite = fds[1];

    juce::LinuxEventLoop::registerFdCallback (wakeRead, [this] (int fd)
    {
        char bytes[16];
        // Draining all bytes gives one call per wake, however many bytes arrived.
        while (read (fd, bytes, sizeof (bytes)) > 0)
        {
        }

        if (onQuitRequest)
            onQuitRequest (Ending::signal);
    });

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    for (const int s : handledSignals)
        sigaddset (&action.sa_mask, s); // one handler at a time
    // System calls the handler interrupts resume instead of failing.
    action.sa_flags = SA_RESTART;

    for (size_t k = 0; k < std::size (handledSignals); ++k)
    {
        struct sigaction current {};
        sigaction (handledSignals[k], nullptr, &current);
        // A signal ignored at start, as under nohup, stays ignored.
        if (current.sa_handler == SIG_IGN)
            continue;

        installed[k] = sigaction (handledSignals[k], &action, &previous[k]) == 0;
    }
}

SystemQuitRequests::~SystemQuitRequests()
{
    // The handler captures this, so it is cleared before this object goes away.
    quitNormallyWhenTheDisplayIsLost ({});

    for (size_t k = 0; k < std::size (handledSignals); ++k)
        if (std::exchange (installed[k], false))
            sigaction (handledSignals[k], &previous[k], nullptr);

    if (wakeRead < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (wakeRead);
    close (wakeRead);
    // A signal arriving afterwards writes to -1 and fails, instead of writing to a reused
    // descriptor.
    close (wakeWrite.exchange (-1));
}
