#pragma once

#include "cdl/Instrument.h"

#include <string>

namespace cdl
{

/** Largest instrument file that is read (many times any real one); bigger files are refused as unreadable. */
constexpr long long maxInstrumentFileBytes = 1024 * 1024;

/** Reads an instrument file (path as UTF-8; regular files only, as above). On failure returns false with error and leaves instrument untouched. */
bool loadInstrument(const std::string& path, Instrument& instrument, std::string& error);

/** Parses the text of an instrument file. On failure returns false with error and leaves instrument untouched. */
bool parseInstrument(const std::string& text, Instrument& instrument, std::string& error);

} // namespace cdl
