#pragma once

// Reading a whole file safely, for every file the program reads.

#include <string>

namespace cdl
{

/** The whole of a regular file of at most maxBytes into bytes; false (bytes untouched) when it
    is missing, not a regular file (a FIFO is refused without waiting), larger or unreadable. */
bool readRegularFile(const std::string& path, long long maxBytes, std::string& bytes);

} // namespace cdl
