#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cdl
{

/** Soundboard and case of an instrument. Wood members are rows of cdl::woods(). */
struct BoardSpec
{
    int soundboardMaterial = 0; // "Spruce"
    double thicknessM = 0.003;
    double lengthM = 1.5;       // along the grain
    double widthM = 0.4;        // across the grain
    double ribStiffening = 15.0;
    int caseMaterial = 3;       // "Scots pine"
};

/** String metal from a note upwards. */
struct Zone
{
    int fromNote = 0;
    std::string stringMaterial = "Steel (music wire)";
};

/** Rules that scale the strings across the compass. */
struct StringRules
{
    int lowNote = 36;
    int highNote = 96;
    int refNote = 72;
    double refLengthM = 0.355;
    int bassBreakNote = 60;
    double bassExponent = 0.8;
    double refDiameterM = 0.0003;
    double gaugeExponent = 0.25;
    double gaugeStepM = 0.00001;
    std::vector<Zone> zones { { 0, "Phosphor bronze" }, { 42, "Steel (music wire)" } };
    double bridgeXBass = 0.8;
    double bridgeXTreble = 0.25;
    double bridgeYBass = 0.3;
    double bridgeYTreble = 0.22;
    double pluckBass = 0.12;
    double pluckTreble = 0.42;
    double pluckCurve = 1.4;
};

/** Per-note exceptions; each member is used only when present. */
struct NoteOverride
{
    std::optional<double> lengthM;
    std::optional<double> diameterM;
    std::optional<double> bridgeX;
    std::optional<double> bridgeY;
    std::optional<double> hardness;
    std::optional<double> pluckPosition;
    std::optional<std::string> stringMaterial;
    std::optional<std::string> plectrumMaterial;
    std::optional<std::string> attackType;
};

/** One plucked-string instrument; a default-constructed one is complete and playable. */
struct Instrument
{
    std::string name = "Untitled";
    double a4Hz = 440.0;
    BoardSpec board;
    std::string plectrumMaterial = "Delrin";
    double hardness = 0.5;
    std::string attackType = "Standard pluck";
    StringRules rules;
    std::map<int, NoteOverride> overrides;
};

} // namespace cdl
