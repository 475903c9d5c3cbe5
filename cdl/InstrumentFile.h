#pragma once

#include "cdl/Instrument.h"

#include <string>

namespace cdl
{

/** Largest instrument file that is read (many times any real one); bigger files are refused as unreadable. */
constexpr long long maxInstrumentFileBytes = 1024 * 1024;

/** The whole of a regular file of at most maxBytes into bytes; false (bytes untouched) when it
    is missing, not a regular file (a FIFO is refused without waiting), larger or unreadable. */
bool readRegularFile(const std::string& path, long long maxBytes, std::string& bytes);

/** Reads an instrument file (path as UTF-8; regular files only, as above). On failure returns false with error and leaves instrument untouched. */
bool loadInstrument(const std::string& path, Instrument& instrument, std::string& error);

/** Parses the text of an instrument file. On failure returns false with error and leaves instrument untouched. */
bool parseInstrument(const std::string& text, Instrument& instrument, std::string& error);

} // namespace cdl
