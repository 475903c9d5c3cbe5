#pragma once

#include "cdl/Instrument.h"

#include <string>

namespace cdl
{

/** Physical description of one note's string. */
struct StringSpec
{
    double f0Hz = 0.0;
    double lengthM = 0.0;
    int metalRow = 1;       // cdl::stringMetals()
    double diameterM = 0.0;
    double bridgeX = 0.0;   // fraction of the board's length
    double bridgeY = 0.0;   // fraction of the board's width
    int plectrumRow = 0;    // cdl::plectrumMaterials()
    double hardness = 0.5;
    int attackRow = 0;      // cdl::attackTypes()
    double pluckPosition = 0.0; // fraction of the string length
};

/** The string of one note, from the instrument's rules and overrides. */
StringSpec stringSpecForNote(const Instrument& instrument, int note);

/** Metal name of the zone that covers the note. */
std::string zoneMaterialForNote(const StringRules& rules, int note);

} // namespace cdl
