#pragma once

#include <juce_core/juce_core.h>

/** An exclusive lock on a file, held while this object lives (the system drops it
    when the process ends, however it ends). Named after a file in the user's own
    folder, it allows one instance of a program per user rather than per machine. */
class UserInstanceLock
{
public:
    /** Creates the file's folder and the file when needed and tries to lock it. */
    explicit UserInstanceLock (const juce::File& lockFile);
    ~UserInstanceLock();

    /** True only when another process holds the lock; a file that cannot be
        opened at all stops nobody. */
    bool isHeldElsewhere() const { return heldElsewhere; }

private:
    int fd = -1;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE (UserInstanceLock)
};
