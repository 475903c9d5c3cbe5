/*
 * Turns the JSON text of an instrument file into an Instrument: the text is parsed whole into a
 * JsonValue tree, then each known member is copied onto a default-constructed Instrument, section
 * by section. A member that is absent or has the wrong type leaves the default in place, and
 * unknown members are ignored. Only an unreadable file, a parse error, a non-object top level or a
 * format number above 1 fails, and the caller's instrument is replaced only after everything has
 * been read.
 */
#include "cdl/InstrumentFile.h"

#include "cdl/JsonParser.h"
#include "cdl/Materials.h"
#include "cdl/RegularFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace cdl
{

namespace
{
// Note number of an override's name: leading white space, a sign, then digits up to the first
// non-digit, as a plain text-to-int conversion reads it; saturated to the int range.
int noteFromName(const std::string& name) noexcept
{
    std::size_t p = 0;
    // These are the characters the C library treats as white space in the "C" locale.
    while (p < name.size() && (name[p] == ' ' || (name[p] >= '\t' && name[p] <= '\r')))
        ++p;
    bool negative = false;
    if (p < name.size() && (name[p] == '+' || name[p] == '-'))
        negative = name[p++] == '-';

    long long value = 0;
    // Clamping at INT_MAX + 1 keeps value from overflowing however many digits follow, while
    // leaving room for INT_MIN: "-99999999999" gives INT_MIN, "99999999999" gives INT_MAX.
    constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    for (; p < name.size() && name[p] >= '0' && name[p] <= '9'; ++p)
        value = std::min(limit, value * 10 + (name[p] - '0'));

    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min(value, static_cast<long long>(INT_MAX)));
}

void readBoard(const JsonValue& b, BoardSpec& board)
{
    std::string wood;
    b.getString("soundboardMaterial", wood);
    // Wood names become row indices of woods(), with the current index passed as the fallback.
    board.soundboardMaterial = findMaterial(woods(), wood, board.soundboardMaterial);
    // Cleared so that a missing caseMaterial is not looked up under the soundboard wood's name.
    wood.clear();
    b.getString("caseMaterial", wood);
    board.caseMaterial = findMaterial(woods(), wood, board.caseMaterial);
    b.getNumber("thicknessM", board.thicknessM);
    b.getNumber("lengthM", board.lengthM);
    b.getNumber("widthM", board.widthM);
    b.getNumber("ribStiffening", board.ribStiffening);
}

void readRules(const JsonValue& r, StringRules& rules)
{
    r.getInt("lowNote", rules.lowNote);
    r.getInt("highNote", rules.highNote);
    r.getInt("refNote", rules.refNote);
    r.getNumber("refLengthM", rules.refLengthM);
    r.getInt("bassBreakNote", rules.bassBreakNote);
    r.getNumber("bassExponent", rules.bassExponent);
    r.getNumber("refDiameterM", rules.refDiameterM);
    r.getNumber("gaugeExponent", rules.gaugeExponent);
    r.getNumber("gaugeStepM", rules.gaugeStepM);
    r.getNumber("bridgeXBass", rules.bridgeXBass);
    r.getNumber("bridgeXTreble", rules.bridgeXTreble);
    r.getNumber("bridgeYBass", rules.bridgeYBass);
    r.getNumber("bridgeYTreble", rules.bridgeYTreble);
    r.getNumber("pluckBass", rules.pluckBass);
    r.getNumber("pluckTreble", rules.pluckTreble);
    r.getNumber("pluckCurve", rules.pluckCurve);

    // Zones are replaced as a whole only when "zones" is an array; an empty array leaves no zones,
    // and any other type keeps the defaults.
    if (const auto* zones = r.find("zones"); zones != nullptr && zones->type == JsonValue::Array)
    {
        rules.zones.clear();
        for (const auto& element : zones->items)
        {
            // An element that is not an object, or lacks a member, keeps that member's default:
            // fromNote 0 or "Steel (music wire)".
            Zone zone;
            element.getInt("fromNote", zone.fromNote);
            element.getString("stringMaterial", zone.stringMaterial);
            rules.zones.push_back(std::move(zone));
        }
    }
}

void readOverrides(const JsonValue& o, std::map<int, NoteOverride>& overrides)
{
    // Bounded by both parallel vectors, so neither is indexed past its end.
    for (std::size_t i = 0; i < o.keys.size() && i < o.items.size(); ++i)
    {
        const JsonValue& entry = o.items[i];
        NoteOverride fresh;
        entry.getOptionalNumber("lengthM", fresh.lengthM);
        entry.getOptionalNumber("diameterM", fresh.diameterM);
        entry.getOptionalNumber("bridgeX", fresh.bridgeX);
        entry.getOptionalNumber("bridgeY", fresh.bridgeY);
        entry.getOptionalNumber("hardness", fresh.hardness);
        entry.getOptionalNumber("pluckPosition", fresh.pluckPosition);
        entry.getOptionalString("stringMaterial", fresh.stringMaterial);
        entry.getOptionalString("plectrumMaterial", fresh.plectrumMaterial);
        entry.getOptionalString("attackType", fresh.attackType);

        // Entries with no recognised member of the right type are dropped rather than stored as
        // empty overrides.
        const bool any = fresh.lengthM || fresh.diameterM || fresh.bridgeX || fresh.bridgeY || fresh.hardness
                         || fresh.pluckPosition || fresh.stringMaterial || fresh.plectrumMaterial
                         || fresh.attackType;
        // Keys are read as note numbers, so "60", " 60" and "+60" all land on note 60 and a key
        // with no digits lands on 0; a later entry for the same note replaces the earlier one
        // whole, without merging.
        if (any)
            overrides[noteFromName(o.keys[i])] = fresh;
    }
}

// Returns a member only when it is an object, so e.g. "board": [] is ignored like an absent
// section.
const JsonValue* section(const JsonValue& root, const char* name)
{
    const auto* value = root.find(name);
    return value != nullptr && value->isObject() ? value : nullptr;
}
} // namespace

bool loadInstrument(const std::string& path, Instrument& instrument, std::string& error)
{
    std::string text;
    // readRegularFile gets maxInstrumentFileBytes as its limit; any failure it reports becomes
    // this one message.
    if (! readRegularFile(path, maxInstrumentFileBytes, text))
    {
        error = "Cannot read " + path;
        return false;
    }
    return parseInstrument(text, instrument, error);
}

bool parseInstrument(const std::string& text, Instrument& instrument, std::string& error)
{
    JsonValue root;
    if (! JsonParser(text).parseDocument(root, error))
        return false;

    if (! root.isObject())
    {
        error = "Top level must be an object";
        return false;
    }

    // A missing or non-numeric "format" is accepted as the current one.
    if (const auto* format = root.find("format"); format != nullptr && format->type == JsonValue::Number)
    {
        // Compared as a double, so that formats beyond the int range are refused as well.
        const double version = std::round(format->number);
        // Rounded first: 1.4 passes, 1.5 becomes 2 and is refused; NaN compares false and passes.
        if (version > 1.0)
        {
            // Large enough for "%.0f" of the largest double, which has 309 integer digits.
            char digits[400];
            std::snprintf(digits, sizeof(digits), "%.0f", version);
            error = std::string("File format ") + digits + " is newer than this engine understands";
            return false;
        }
    }

    // Starts from defaults, not from the caller's instrument, so fields the file omits come back
    // as their defaults.
    Instrument result;
    root.getString("name", result.name);
    root.getNumber("a4Hz", result.a4Hz);
    if (const auto* b = section(root, "board"))
        readBoard(*b, result.board);
    if (const auto* v = section(root, "voicing"))
    {
        v->getString("plectrumMaterial", result.plectrumMaterial);
        v->getNumber("hardness", result.hardness);
        v->getString("attackType", result.attackType);
    }
    if (const auto* r = section(root, "rules"))
        readRules(*r, result.rules);
    if (const auto* o = section(root, "overrides"))
        readOverrides(*o, result.overrides);

    instrument = std::move(result);
    return true;
}

} // namespace cdl
