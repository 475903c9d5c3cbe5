/*
 * Takes a non-blocking exclusive flock on the opened file for as long as the object keeps the
 * descriptor.
 */
#include "editor/UserInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

UserInstanceLock::UserInstanceLock (const juce::File& lockFile)
{
    lockFile.getParentDirectory().createDirectory();
    fd = open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd >= 0 && flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Only EWOULDBLOCK means another holder; any other failure leaves heldElsewhere false.
        heldElsewhere = errno == EWOULDBLOCK;
        close (fd);
        fd = -1;
    }
}

UserInstanceLock::~UserInstanceLock()
{
    if (fd >= 0)
        close (fd);
}
