/*
 * Derives one note's string from an instrument's rules. Pitch comes from A4 in equal temperament,
 * length and gauge scale by semitones from a reference note, and bridge and pluck positions
 * interpolate across the note range. Material rows are looked up by name, then any per-note
 * override replaces the fields it sets.
 */
#include "cdl/StringSpec.h"

#include "cdl/Materials.h"

#include <algorithm>
#include <cmath>

namespace cdl
{

std::string zoneMaterialForNote(const StringRules& rules, int note)
{
    if (rules.zones.empty())
        return "Steel (music wire)";

    const Zone* answer = &rules.zones.front();
    int bestStart = -1000;
    // Picks the zone with the greatest fromNote not above note, and the later zone on a tie. With
    // zones from 0 and 40, note 50 takes zone 40; if none starts at or below note, the first zone
    // stays.
    for (const auto& zone : rules.zones)
    {
        if (zone.fromNote <= note && zone.fromNote >= bestStart)
        {
            answer = &zone;
            bestStart = zone.fromNote;
        }
    }
    return answer->stringMaterial;
}

StringSpec stringSpecForNote(const Instrument& instrument, int note)
{
    const StringRules& r = instrument.rules;
    // Note differences in doubles: notes read from a file may lie anywhere in the int range.
    const double n = note;

    // A span of at least 1 keeps equal low and high notes from dividing by zero; t runs from 0 at
    // lowNote to 1 at highNote.
    const double span = std::max(1.0, static_cast<double>(r.highNote) - r.lowNote);
    const double t = std::clamp((n - r.lowNote) / span, 0.0, 1.0);

    StringSpec s;
    s.f0Hz = instrument.a4Hz * std::pow(2.0, (n - 69.0) / 12.0);

    // Above the break, length halves per octave up. Below it, length grows from the break's length
    // by bassExponent per octave: with 0.5, twelve notes below the break gives √2 times that
    // length.
    if (note >= r.bassBreakNote)
        s.lengthM = r.refLengthM * std::pow(2.0, (r.refNote - n) / 12.0);
    else
        s.lengthM = r.refLengthM * std::pow(2.0, (static_cast<double>(r.refNote) - r.bassBreakNote) / 12.0)
                    * std::pow(2.0, r.bassExponent * (r.bassBreakNote - n) / 12.0);

    s.diameterM = r.refDiameterM * std::pow(2.0, r.gaugeExponent * (r.refNote - n) / 12.0);
    if (r.gaugeStepM > 0.0)
        s.diameterM = std::round(s.diameterM / r.gaugeStepM) * r.gaugeStepM;

    s.metalRow = findMaterial(stringMetals(), zoneMaterialForNote(r, note), 1);

    s.bridgeX = r.bridgeXBass + (r.bridgeXTreble - r.bridgeXBass) * t;
    s.bridgeY = r.bridgeYBass + (r.bridgeYTreble - r.bridgeYBass) * t;

    // The exponent is kept at 0.1 or more, so t = 0 gives pluckBass and t = 1 gives pluckTreble.
    const double e = r.pluckCurve > 0.1 ? r.pluckCurve : 0.1;
    s.pluckPosition = r.pluckBass + (r.pluckTreble - r.pluckBass) * std::pow(t, e);

    s.plectrumRow = findMaterial(plectrumMaterials(), instrument.plectrumMaterial, 0);
    s.hardness = instrument.hardness;
    s.attackRow = findMaterial(attackTypes(), instrument.attackType, 0);

    if (const auto it = instrument.overrides.find(note); it != instrument.overrides.end())
    {
        const NoteOverride& o = it->second;
        s.lengthM = o.lengthM.value_or(s.lengthM);
        s.diameterM = o.diameterM.value_or(s.diameterM);
        s.bridgeX = o.bridgeX.value_or(s.bridgeX);
        s.bridgeY = o.bridgeY.value_or(s.bridgeY);
        s.hardness = o.hardness.value_or(s.hardness);
        s.pluckPosition = o.pluckPosition.value_or(s.pluckPosition);
        if (o.stringMaterial)
            s.metalRow = findMaterial(stringMetals(), *o.stringMaterial, s.metalRow);
        if (o.plectrumMaterial)
            s.plectrumRow = findMaterial(plectrumMaterials(), *o.plectrumMaterial, s.plectrumRow);
        if (o.attackType)
            s.attackRow = findMaterial(attackTypes(), *o.attackType, s.attackRow);
    }
    return s;
}

} // namespace cdl
