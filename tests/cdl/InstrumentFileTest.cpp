/*
 * Tests for reading instrument files: the built-in defaults of Instrument, Zone and NoteOverride,
 * then parseInstrument on JSON text and loadInstrument on files. Whole instruments are compared
 * through expectSameInstrument, which checks each board, rule, zone and override field. The cases
 * pin the rules the reader keeps: wrong-typed values are ignored, numbers meant as integers are
 * rounded and saturated, the first of duplicate keys wins, a format newer than 1 is refused, and a
 * failed read leaves the target as it was. File cases build their inputs in a TempDir that is
 * removed when the test ends.
 */
#include "cdl/InstrumentFile.h"
#include "cdl/Materials.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace
{
using cdl::Instrument;

// Each field is an optional, so == needs the same presence on both sides and, where present, the
// same value; a field set on one side only is a mismatch.
bool sameOverride(const cdl::NoteOverride& a, const cdl::NoteOverride& b)
{
    return a.lengthM == b.lengthM && a.diameterM == b.diameterM && a.bridgeX == b.bridgeX
           && a.bridgeY == b.bridgeY && a.hardness == b.hardness && a.pluckPosition == b.pluckPosition
           && a.stringMaterial == b.stringMaterial && a.plectrumMaterial == b.plectrumMaterial
           && a.attackType == b.attackType;
}

void expectSameInstrument(const Instrument& a, const Instrument& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.a4Hz, b.a4Hz);
    EXPECT_EQ(a.board.soundboardMaterial, b.board.soundboardMaterial);
    EXPECT_EQ(a.board.thicknessM, b.board.thicknessM);
    EXPECT_EQ(a.board.lengthM, b.board.lengthM);
    EXPECT_EQ(a.board.widthM, b.board.widthM);
    EXPECT_EQ(a.board.ribStiffening, b.board.ribStiffening);
    EXPECT_EQ(a.board.caseMaterial, b.board.caseMaterial);
    EXPECT_EQ(a.plectrumMaterial, b.plectrumMaterial);
    EXPECT_EQ(a.hardness, b.hardness);
    EXPECT_EQ(a.attackType, b.attackType);
    const auto& r = a.rules;
    const auto& s = b.rules;
    EXPECT_EQ(r.lowNote, s.lowNote);
    EXPECT_EQ(r.highNote, s.highNote);
    EXPECT_EQ(r.refNote, s.refNote);
    EXPECT_EQ(r.refLengthM, s.refLengthM);
    EXPECT_EQ(r.bassBreakNote, s.bassBreakNote);
    EXPECT_EQ(r.bassExponent, s.bassExponent);
    EXPECT_EQ(r.refDiameterM, s.refDiameterM);
    EXPECT_EQ(r.gaugeExponent, s.gaugeExponent);
    EXPECT_EQ(r.gaugeStepM, s.gaugeStepM);
    // ASSERT ends the test on a size mismatch, so the zone loop below never indexes past the
    // shorter list.
    ASSERT_EQ(r.zones.size(), s.zones.size());
    for (std::size_t i = 0; i < r.zones.size(); ++i)
    {
        EXPECT_EQ(r.zones[i].fromNote, s.zones[i].fromNote);
        EXPECT_EQ(r.zones[i].stringMaterial, s.zones[i].stringMaterial);
    }
    EXPECT_EQ(r.bridgeXBass, s.bridgeXBass);
    EXPECT_EQ(r.bridgeXTreble, s.bridgeXTreble);
    EXPECT_EQ(r.bridgeYBass, s.bridgeYBass);
    EXPECT_EQ(r.bridgeYTreble, s.bridgeYTreble);
    EXPECT_EQ(r.pluckBass, s.pluckBass);
    EXPECT_EQ(r.pluckTreble, s.pluckTreble);
    EXPECT_EQ(r.pluckCurve, s.pluckCurve);
    ASSERT_EQ(a.overrides.size(), b.overrides.size());
    // Both maps are ordered by note, so after the size check the two iterators step through
    // matching keys side by side.
    for (auto i = a.overrides.begin(), j = b.overrides.begin(); i != a.overrides.end(); ++i, ++j)
    {
        EXPECT_EQ(i->first, j->first);
        EXPECT_TRUE(sameOverride(i->second, j->second)) << "note " << i->first;
    }
}

Instrument parseOk(const std::string& text)
{
    Instrument instrument;
    // Because EmptyObjectGivesTheBuiltInDefaults expects "Untitled" back from "{}", this name
    // shows that parsing starts from the defaults rather than from what the target held.
    instrument.name = "not parsed";
    std::string error;
    EXPECT_TRUE(cdl::parseInstrument(text, instrument, error)) << text << ": " << error;
    return instrument;
}

std::string parseError(const std::string& text)
{
    Instrument instrument;
    std::string error;
    EXPECT_FALSE(cdl::parseInstrument(text, instrument, error)) << text;
    return error;
}

std::string dataFile(const char* name)
{
    return std::string(ORVANTA_TEST_DATA_DIR) + "/instruments/" + name;
}

// A scratch folder removed at the end of the test.
struct TempDir
{
    std::filesystem::path path;
    TempDir()
    {
        // The object's address in the name keeps two live TempDirs in one process apart.
        path = std::filesystem::temp_directory_path()
               / ("cdl-instrument-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(path);
    }
    // remove_all takes the folder with whatever the test left in it, the FIFO included.
    ~TempDir() { std::filesystem::remove_all(path); }
};
} // namespace

TEST(InstrumentDefaults, DefaultInstrumentIsComplete)
{
    const Instrument d;
    EXPECT_EQ(d.name, "Untitled");
    EXPECT_EQ(d.a4Hz, 440.0);
    EXPECT_EQ(d.rules.lowNote, 36);
    EXPECT_EQ(d.rules.highNote, 96);
    ASSERT_EQ(d.rules.zones.size(), 2u);
    EXPECT_EQ(d.rules.zones[0].fromNote, 0);
    EXPECT_EQ(d.rules.zones[0].stringMaterial, "Phosphor bronze");
    EXPECT_EQ(d.rules.zones[1].fromNote, 42);
    EXPECT_EQ(d.rules.zones[1].stringMaterial, "Steel (music wire)");
    // The board stores woods as row indices into woods(); the default rows are the ones named
    // Spruce and Scots pine.
    EXPECT_STREQ(cdl::woods()[static_cast<std::size_t>(d.board.soundboardMaterial)].name, "Spruce");
    EXPECT_STREQ(cdl::woods()[static_cast<std::size_t>(d.board.caseMaterial)].name, "Scots pine");
    EXPECT_TRUE(d.overrides.empty());

    // A Zone made on its own defaults to steel, unlike the instrument's first default zone; a zone
    // read without a string material gets this value.
    const cdl::Zone fileZone;
    EXPECT_EQ(fileZone.fromNote, 0);
    EXPECT_EQ(fileZone.stringMaterial, "Steel (music wire)");
}

TEST(InstrumentDefaults, CopiesAreDeepAndOverrideAssignmentReplacesPresence)
{
    Instrument source;
    source.overrides[60].hardness = 0.9;
    Instrument copy = source;
    copy.overrides[60].hardness = 0.1;
    // operator[] inserts, so a negative note is a key like any other; the source must still hold
    // its single override with its own hardness.
    copy.overrides[-5].bridgeX = 0.5;
    copy.rules.zones.clear();
    EXPECT_EQ(source.overrides.size(), 1u);
    EXPECT_EQ(source.overrides[60].hardness, 0.9);
    EXPECT_EQ(source.rules.zones.size(), 2u);

    cdl::NoteOverride target;
    target.stringMaterial = "Brass (red)";
    // Assigning a fresh NoteOverride drops a field that was set instead of merging with it.
    target = cdl::NoteOverride {};
    EXPECT_FALSE(target.stringMaterial);
}

TEST(InstrumentFile, EmptyObjectGivesTheBuiltInDefaults)
{
    expectSameInstrument(parseOk("{}"), Instrument {});
    // Unknown keys are skipped, and sections of the wrong type (a number, an array, null) are
    // ignored, leaving every default in place.
    expectSameInstrument(parseOk("{\"unknown\":1,\"board\":5,\"rules\":[],\"voicing\":null}"), Instrument {});
}

TEST(InstrumentFile, ReadsEverySection)
{
    Instrument inst;
    std::string error;
    ASSERT_TRUE(cdl::loadInstrument(dataFile("full.json"), inst, error)) << error;

    EXPECT_EQ(inst.name, "Test Double");
    EXPECT_EQ(inst.a4Hz, 415.0);
    EXPECT_EQ(inst.board.soundboardMaterial, 1);
    EXPECT_EQ(inst.board.caseMaterial, 6);
    EXPECT_EQ(inst.board.thicknessM, 0.0025);
    EXPECT_EQ(inst.board.lengthM, 1.8);
    EXPECT_EQ(inst.board.widthM, 0.5);
    EXPECT_EQ(inst.board.ribStiffening, 10.0);
    EXPECT_EQ(inst.plectrumMaterial, "Goose quill");
    EXPECT_EQ(inst.hardness, 0.7);
    EXPECT_EQ(inst.attackType, "Scraped");

    const auto& r = inst.rules;
    EXPECT_EQ(r.lowNote, 29);
    EXPECT_EQ(r.highNote, 89);
    EXPECT_EQ(r.refNote, 69);
    EXPECT_EQ(r.refLengthM, 0.4);
    EXPECT_EQ(r.bassBreakNote, 55);
    EXPECT_EQ(r.bassExponent, 0.7);
    EXPECT_EQ(r.refDiameterM, 0.00028);
    EXPECT_EQ(r.gaugeExponent, 0.3);
    EXPECT_EQ(r.gaugeStepM, 0.00002);
    EXPECT_EQ(r.bridgeXBass, 0.75);
    EXPECT_EQ(r.bridgeXTreble, 0.3);
    EXPECT_EQ(r.bridgeYBass, 0.35);
    EXPECT_EQ(r.bridgeYTreble, 0.2);
    EXPECT_EQ(r.pluckBass, 0.1);
    EXPECT_EQ(r.pluckTreble, 0.4);
    EXPECT_EQ(r.pluckCurve, 1.2);
    ASSERT_EQ(r.zones.size(), 2u);
    EXPECT_EQ(r.zones[0].stringMaterial, "Brass (red)");
    EXPECT_EQ(r.zones[1].fromNote, 48);
    EXPECT_EQ(r.zones[1].stringMaterial, "Iron (soft, historic)");

    ASSERT_EQ(inst.overrides.size(), 2u);
    const auto& o60 = inst.overrides.at(60);
    EXPECT_EQ(o60.lengthM, 0.6);
    EXPECT_EQ(o60.stringMaterial, std::string("Brass (yellow)"));
    EXPECT_FALSE(o60.diameterM);
    const auto& o61 = inst.overrides.at(61);
    EXPECT_EQ(o61.diameterM, 0.00031);
    EXPECT_EQ(o61.bridgeX, 0.5);
    EXPECT_EQ(o61.bridgeY, 0.25);
    EXPECT_EQ(o61.hardness, 0.9);
    EXPECT_EQ(o61.pluckPosition, 0.3);
    EXPECT_EQ(o61.plectrumMaterial, std::string("Nylon"));
    EXPECT_EQ(o61.attackType, std::string("Soft / legato"));
    EXPECT_FALSE(o61.lengthM);
}

TEST(InstrumentFile, VersionRule)
{
    // Any number that rounds to 1 or below is accepted, a non-number format is ignored, and of
    // duplicate keys only the first counts, so the later 7 is never seen.
    const char* accepted[] = { "1", "1.49", "0", "-3", "\"2\"", "true", "-1e300", "1, \"format\": 7" };
    for (const char* format : accepted)
        parseOk(std::string("{\"format\": ") + format + "}");
    parseOk("{\"name\":\"no format\"}");

    struct Refused
    {
        const char* format;
        const char* shown;
    };
    // 1.5 rounds to 2 and is refused; the message shows the rounded value written out in full, so
    // 1e20 is not clamped to an int.
    const Refused refused[] = {
        { "2", "2" }, { "1.5", "2" }, { "7, \"format\": 1", "7" }, { "1e20", "100000000000000000000" },
    };
    for (const auto& r : refused)
        EXPECT_EQ(parseError(std::string("{\"format\": ") + r.format + "}"),
                  std::string("File format ") + r.shown + " is newer than this engine understands");
}

TEST(InstrumentFile, TopLevelMustBeAnObject)
{
    // Each JSON kind other than an object is refused with the same message.
    for (const char* text : { "[]", "\"x\"", "5", "true", "null" })
        EXPECT_EQ(parseError(text), "Top level must be an object") << text;
}

TEST(InstrumentFile, JsonErrorsPassThrough)
{
    EXPECT_EQ(parseError("{"), "JSON error at offset 1: unexpected end");
    // A UTF-8 byte order mark is not skipped: the reader fails on its first byte, at offset 0.
    EXPECT_EQ(parseError("\xEF\xBB\xBF{}"), "JSON error at offset 0: unexpected character");
}

TEST(InstrumentFile, IntegerFieldsRoundAndIgnoreOtherTypes)
{
    // Halves round away from zero: 35.5 gives 36 and -35.5 gives -36.
    EXPECT_EQ(parseOk(R"({"rules":{"lowNote":35.5}})").rules.lowNote, 36);
    EXPECT_EQ(parseOk(R"({"rules":{"lowNote":-35.5}})").rules.lowNote, -36);
    EXPECT_EQ(parseOk(R"({"rules":{"lowNote":"40"}})").rules.lowNote, 36);
    // Values beyond the int range saturate at INT_MAX or INT_MIN instead of overflowing.
    EXPECT_EQ(parseOk(R"({"rules":{"lowNote":1e300}})").rules.lowNote, INT_MAX);
    EXPECT_EQ(parseOk(R"({"rules":{"highNote":-inf}})").rules.highNote, INT_MIN);
    // NaN has no integer, so refNote keeps its default of 72.
    EXPECT_EQ(parseOk(R"({"rules":{"refNote":nan}})").rules.refNote, 72);
    EXPECT_EQ(parseOk(R"({"a4Hz":"415","name":5})").a4Hz, 440.0);
    // With the name given twice, the first value wins.
    EXPECT_EQ(parseOk(R"({"name":"A","name":"B"})").name, "A");
}

TEST(InstrumentFile, WoodNamesSelectRowsOrKeepTheCurrentOne)
{
    const Instrument a = parseOk(R"({"board":{"soundboardMaterial":"Balsa","caseMaterial":"Oak"}})");
    // "Balsa" is not a listed wood, so the soundboard keeps its current row, 0.
    EXPECT_EQ(a.board.soundboardMaterial, 0);
    EXPECT_EQ(a.board.caseMaterial, 6);
    const Instrument b = parseOk(R"({"board":{"soundboardMaterial":"","caseMaterial":"oak"}})");
    EXPECT_EQ(b.board.soundboardMaterial, 0);
    // Matching is case-sensitive: "oak" finds nothing and the case keeps its default row 3, while
    // "Oak" gave row 6.
    EXPECT_EQ(b.board.caseMaterial, 3);
}

TEST(InstrumentFile, Zones)
{
    EXPECT_TRUE(parseOk(R"({"rules":{"zones":[]}})").rules.zones.empty());

    // An entry that is not an object still adds a zone, with the Zone defaults.
    const auto number = parseOk(R"({"rules":{"zones":[5]}})").rules.zones;
    ASSERT_EQ(number.size(), 1u);
    EXPECT_EQ(number[0].fromNote, 0);
    EXPECT_EQ(number[0].stringMaterial, "Steel (music wire)");

    const auto listed =
        parseOk(R"j({"rules":{"zones":[{"fromNote":60.5,"stringMaterial":"Brass (red)"},{"stringMaterial":7}]}})j")
            .rules.zones;
    ASSERT_EQ(listed.size(), 2u);
    // 60.5 rounds to 61; the material 7 is not a string, so the second zone keeps the Zone default
    // of steel.
    EXPECT_EQ(listed[0].fromNote, 61);
    EXPECT_EQ(listed[0].stringMaterial, "Brass (red)");
    EXPECT_EQ(listed[1].fromNote, 0);
    EXPECT_EQ(listed[1].stringMaterial, "Steel (music wire)");

    // Zones given as an object instead of an array are ignored, and the two default zones stay.
    EXPECT_EQ(parseOk(R"({"rules":{"zones":{"fromNote":1}}})").rules.zones.size(), 2u);
}

TEST(InstrumentFile, OverrideNamesReadAsLeadingIntegers)
{
    struct Case
    {
        const char* name;
        int note;
    };
    // An override name is read as a leading integer: leading whitespace and a plus sign are
    // skipped, trailing text is ignored, no digits give 0, and out-of-range values saturate, with
    // 2147483648 one past INT_MAX.
    const Case cases[] = {
        { "60", 60 },          { "C4", 0 },           { " 61", 61 },        { "\t\v+62x", 62 },
        { "-5", -5 },          { "300", 300 },        { "", 0 },            { "007", 7 },
        { "99999999999999999999", INT_MAX }, { "-99999999999999999999", INT_MIN }, { "2147483648", INT_MAX },
        { "-2147483648", INT_MIN },
    };
    for (const auto& c : cases)
    {
        const Instrument inst = parseOk(std::string("{\"overrides\":{\"") + c.name + "\":{\"hardness\":0.2}}}");
        ASSERT_EQ(inst.overrides.size(), 1u) << c.name;
        EXPECT_EQ(inst.overrides.begin()->first, c.note) << c.name;
    }
}

TEST(InstrumentFile, OverridesWithoutKnownKeysAreSkippedAndLaterOnesReplace)
{
    // An override is stored only when it is an object with at least one known key of the right
    // type; the string "x" for lengthM does not count.
    EXPECT_TRUE(parseOk(R"({"overrides":{"60":{},"61":5,"62":{"lengthM":"x","other":1}}})").overrides.empty());

    // "60.9" also reads as note 60, and the later override replaces the whole entry, so the
    // earlier hardness of 0.3 is gone.
    const Instrument inst = parseOk(R"({"overrides":{"60":{"hardness":0.3},"60.9":{"bridgeX":0.4}}})");
    ASSERT_EQ(inst.overrides.size(), 1u);
    const auto& o = inst.overrides.at(60);
    EXPECT_FALSE(o.hardness);
    EXPECT_EQ(o.bridgeX, 0.4);
}

TEST(InstrumentFile, FailedReadLeavesTheInstrumentUntouched)
{
    Instrument inst;
    std::string error;
    ASSERT_TRUE(cdl::loadInstrument(dataFile("full.json"), inst, error));
    // Snapshot of a fully loaded instrument, so that any field a failed read touched would show as
    // a difference.
    const Instrument before = inst;

    // Cut-off JSON, a non-object top level, and a refused format; in the last case the valid name
    // "x" must not land either.
    const char* broken[] = { "{\"name\":\"x\",", "[]", "{\"format\":2,\"name\":\"x\"}" };
    for (const char* text : broken)
    {
        EXPECT_FALSE(cdl::parseInstrument(text, inst, error));
        expectSameInstrument(inst, before);
    }
    EXPECT_FALSE(cdl::loadInstrument(dataFile("missing.json"), inst, error));
    expectSameInstrument(inst, before);
}

TEST(InstrumentFile, UnreadableFilesAreReported)
{
    TempDir dir;
    Instrument inst;
    std::string error;

    const std::string missing = (dir.path / "none.json").string();
    EXPECT_FALSE(cdl::loadInstrument(missing, inst, error));
    EXPECT_EQ(error, "Cannot read " + missing);

    const std::string folder = dir.path.string();
    EXPECT_FALSE(cdl::loadInstrument(folder, inst, error));
    EXPECT_EQ(error, "Cannot read " + folder);

    // Larger than any instrument: refused before it is parsed.
    const std::string huge = (dir.path / "huge.json").string();
    {
        std::ofstream out(huge, std::ios::binary);
        out << "{\"name\":\"";
        // The name alone fills maxInstrumentFileBytes, and the 11 framing bytes put the file over
        // the limit.
        out << std::string(static_cast<std::size_t>(cdl::maxInstrumentFileBytes), 'x');
        out << "\"}";
    }
    EXPECT_FALSE(cdl::loadInstrument(huge, inst, error));
    EXPECT_EQ(error, "Cannot read " + huge);

    // A source without end is cut off at the same limit.
    if (std::filesystem::exists("/dev/zero"))
    {
        // /dev/zero never ends, so this passes only if reading stops at the size limit.
        EXPECT_FALSE(cdl::loadInstrument("/dev/zero", inst, error));
        EXPECT_EQ(error, "Cannot read /dev/zero");
    }

    // A FIFO that nobody writes: refused at once instead of blocking in the open.
    const std::string fifo = (dir.path / "fifo.json").string();
    // Nothing ever writes to this FIFO, so a plain blocking open would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(cdl::loadInstrument(fifo, inst, error));
    EXPECT_EQ(error, "Cannot read " + fifo);
    // None of the loads above succeeded, so the instrument still holds its default name.
    EXPECT_EQ(inst.name, "Untitled");
}

TEST(InstrumentFile, LoadReadsTheFileUnchanged)
{
    Instrument inst;
    std::string error;
    // crlf.json has Windows line ends between its tokens; they must read as ordinary whitespace.
    ASSERT_TRUE(cdl::loadInstrument(dataFile("crlf.json"), inst, error)) << error;
    EXPECT_EQ(inst.name, "Crlf");
    EXPECT_EQ(inst.rules.lowNote, 40);

    TempDir dir;
    const std::string path = (dir.path / "raw.json").string();
    {
        std::ofstream out(path, std::ios::binary);
        // The name holds a raw CR and LF, not escapes; both bytes come back, so neither reading
        // nor parsing converts line ends.
        out << "{\"name\":\"a\r\nb\"}";
    }
    ASSERT_TRUE(cdl::loadInstrument(path, inst, error)) << error;
    EXPECT_EQ(inst.name, "a\r\nb");
}
