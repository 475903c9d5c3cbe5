#include "cdl/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cdl
{

bool readRegularFile(const std::string& path, long long maxBytes, std::string& bytes)
{
    // Opened without blocking and checked on the open descriptor, so that a FIFO or a
    // device in the file's place is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maxBytes;

    // In chunks, up to one byte beyond the limit: the file may grow after fstat.
    std::string text;
    char chunk[16384];
    while (ok)
    {
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got == 0)
            break;
        if (got < 0)
        {
            ok = errno == EINTR;
            continue;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        ok = static_cast<long long>(text.size()) <= maxBytes;
    }

    ::close(fd);
    if (ok)
        bytes = std::move(text);
    return ok;
}

} // namespace cdl
