/*
 * Tests how stringSpecForNote and zoneMaterialForNote turn an instrument's rules and per-note
 * overrides into one note's string. The areas covered are worked values across the compass, the
 * two length branches meeting at the bass break, compass clamping, gauge rounding, the pluck-curve
 * floor, zone lookup and overrides. Each test builds an Instrument, either default or with a few
 * rules, zones or overrides changed, then asks for single notes and compares their fields with
 * fixed numbers. Materials are compared as names, through the stringMetals table, instead of raw
 * row indices.
 */
#include "cdl/StringSpec.h"
#include "cdl/Materials.h"
#include "cdl/Soundboard.h"
#include "cdl/VoiceData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace
{
// Maps a spec's metalRow back to its name in stringMetals(), so expectations read as material
// names.
std::string metalName(int row)
{
    return cdl::stringMetals()[static_cast<std::size_t>(row)].name;
}

// Only the zones differ from a default instrument, so every other rule stays at its default value
// in the zone tests.
cdl::Instrument withZones(std::vector<cdl::Zone> zones)
{
    cdl::Instrument inst;
    inst.rules.zones = std::move(zones);
    return inst;
}
} // namespace

TEST(StringSpec, DefaultInstrumentWorkedValues)
{
    struct Row
    {
        int note;
        double f0Hz, lengthM, diameterM;
        const char* metal;
        double bridgeX, bridgeY, pluck;
    };
    // The f0 column follows 440 × 2^((note − 69) / 12): for note 36 that is 440 × 2^(−33/12) ≈
    // 65.406 Hz.
    const Row rows[] = {
        { 36, 65.406, 2.1523, 0.00050, "Phosphor bronze", 0.8, 0.3, 0.12 },
        { 42, 92.499, 1.6312, 0.00046, "Steel (music wire)", 0.745, 0.292, 0.13194 },
        { 60, 261.63, 0.71, 0.00036, "Steel (music wire)", 0.58, 0.268, 0.20318 },
        { 72, 523.25, 0.355, 0.00030, "Steel (music wire)", 0.47, 0.252, 0.26674 },
        { 96, 2093.0, 0.08875, 0.00021, "Steel (music wire)", 0.25, 0.22, 0.42 },
    };
    const cdl::Instrument inst;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.note);
        const cdl::StringSpec s = cdl::stringSpecForNote(inst, r.note);
        // The tolerance is relative: for note 96 it allows 2093 × 2e-5 ≈ 0.042 Hz.
        EXPECT_NEAR(s.f0Hz, r.f0Hz, r.f0Hz * 2e-5);
        EXPECT_NEAR(s.lengthM, r.lengthM, 1e-4);
        EXPECT_NEAR(s.diameterM, r.diameterM, 1e-12);
        EXPECT_EQ(metalName(s.metalRow), r.metal);
        EXPECT_NEAR(s.bridgeX, r.bridgeX, 1e-9);
        EXPECT_NEAR(s.bridgeY, r.bridgeY, 1e-9);
        EXPECT_NEAR(s.pluckPosition, r.pluck, 1e-5);
        EXPECT_EQ(s.plectrumRow, 0);
        EXPECT_EQ(s.hardness, 0.5);
        EXPECT_EQ(s.attackRow, 0);
    }
}

TEST(StringSpec, LengthBranchesMeetAtTheBassBreak)
{
    const cdl::Instrument inst;
    const double atBreak = cdl::stringSpecForNote(inst, 60).lengthM;
    const double below = cdl::stringSpecForNote(inst, 59).lengthM;
    // Below the break each note lengthens by 2^(0.8/12), above it each note shortens by a full
    // semitone. With note 60 at 0.71 m, note 59 gets ≈ 0.7436 m and note 61 gets ≈ 0.670 m.
    EXPECT_NEAR(below / atBreak, std::pow(2.0, 0.8 / 12.0), 1e-12);
    EXPECT_NEAR(cdl::stringSpecForNote(inst, 61).lengthM / atBreak, std::pow(2.0, -1.0 / 12.0), 1e-12);
}

TEST(StringSpec, CompassPositionIsClampedForInterpolationOnly)
{
    const cdl::Instrument inst;
    // Notes 20 and 110 lie outside the compass, so bridge and pluck stop at the end values of rows
    // 36 and 96. Pitch and length keep following their formulas, so note 20 is longer than note
    // 36.
    const cdl::StringSpec low = cdl::stringSpecForNote(inst, 20);
    const cdl::StringSpec high = cdl::stringSpecForNote(inst, 110);
    EXPECT_EQ(low.bridgeX, 0.8);
    EXPECT_EQ(low.pluckPosition, 0.12);
    EXPECT_DOUBLE_EQ(high.bridgeY, 0.22);
    EXPECT_DOUBLE_EQ(high.pluckPosition, 0.42);
    EXPECT_NEAR(low.f0Hz, 440.0 * std::pow(2.0, -49.0 / 12.0), 1e-9);
    EXPECT_GT(low.lengthM, cdl::stringSpecForNote(inst, 36).lengthM);

    // Here highNote is below lowNote, yet note 60 still takes the low-end bridgeX and note 61 the
    // high-end one.
    cdl::Instrument flat;
    flat.rules.lowNote = 60;
    flat.rules.highNote = 50;
    EXPECT_EQ(cdl::stringSpecForNote(flat, 60).bridgeX, 0.8);
    EXPECT_DOUBLE_EQ(cdl::stringSpecForNote(flat, 61).bridgeX, 0.25);

    // Extreme notes from a file compute without integer overflow.
    cdl::Instrument wide;
    // Every rule note is pushed to an int extreme, and note INT_MAX must still give the high-end
    // bridge and a 0.355 m length.
    wide.rules.lowNote = INT_MIN;
    wide.rules.highNote = INT_MAX;
    wide.rules.refNote = INT_MAX;
    wide.rules.bassBreakNote = INT_MIN;
    const cdl::StringSpec s = cdl::stringSpecForNote(wide, INT_MAX);
    EXPECT_DOUBLE_EQ(s.bridgeX, 0.25);
    EXPECT_EQ(s.lengthM, 0.355);
}

TEST(StringSpec, GaugeRounding)
{
    cdl::Instrument inst;
    inst.rules.gaugeStepM = 0.0;
    // A zero step turns rounding off. Note 36 then keeps 0.0003 × 2^0.75 ≈ 0.000505 m, which the
    // default step rounds to 0.00050 m.
    EXPECT_NEAR(cdl::stringSpecForNote(inst, 36).diameterM, 0.0003 * std::pow(2.0, 0.75), 1e-15);

    // Below half a step the diameter rounds to no wire at all, and such a note has no partials.
    inst.rules.gaugeStepM = 0.001;
    const cdl::StringSpec thin = cdl::stringSpecForNote(inst, 96);
    EXPECT_EQ(thin.diameterM, 0.0);
    const cdl::Soundboard board(cdl::BoardSpec {}, cdl::soundboardMaxFrequency(48000.0));
    EXPECT_TRUE(cdl::computeVoiceData(thin, board, 48000.0).partials.empty());
    // Just above half a step it rounds up to one step.
    inst.rules.gaugeStepM = 2.0 * cdl::stringSpecForNote(cdl::Instrument {}, 96).diameterM / 1.01;
    EXPECT_DOUBLE_EQ(cdl::stringSpecForNote(inst, 96).diameterM, inst.rules.gaugeStepM);

    inst.rules.gaugeStepM = 0.0001;
    // An overridden diameter is taken as given, off the 0.0001 grid, while note 72 is still
    // rounded.
    inst.overrides[60].diameterM = 0.00033;
    EXPECT_EQ(cdl::stringSpecForNote(inst, 60).diameterM, 0.00033);
    EXPECT_NEAR(cdl::stringSpecForNote(inst, 72).diameterM, 0.0003, 1e-15);
}

TEST(StringSpec, PluckCurveBelowATenthActsAsATenth)
{
    cdl::Instrument zero;
    zero.rules.pluckCurve = 0.0;
    cdl::Instrument tenth;
    tenth.rules.pluckCurve = 0.1;
    // For note 37, t is its place in the 36 to 96 compass, 1/60. The pluck rises from 0.12 by 0.3
    // × t^curve, and a curve of 0 behaves as 0.1.
    const double t = 1.0 / 60.0;
    EXPECT_EQ(cdl::stringSpecForNote(zero, 37).pluckPosition, cdl::stringSpecForNote(tenth, 37).pluckPosition);
    EXPECT_NEAR(cdl::stringSpecForNote(zero, 37).pluckPosition, 0.12 + 0.3 * std::pow(t, 0.1), 1e-12);
}

TEST(StringSpec, ZoneSelection)
{
    EXPECT_EQ(cdl::zoneMaterialForNote(withZones({}).rules, 50), "Steel (music wire)");
    EXPECT_EQ(cdl::zoneMaterialForNote(withZones({ { 60, "Brass (red)" } }).rules, 30), "Brass (red)");

    const cdl::StringRules rules =
        withZones({ { 0, "Brass (yellow)" }, { 50, "Iron (soft, historic)" }, { 50, "Brass (red)" } }).rules;
    EXPECT_EQ(cdl::zoneMaterialForNote(rules, 55), "Brass (red)");
    EXPECT_EQ(cdl::zoneMaterialForNote(rules, 49), "Brass (yellow)");

    const cdl::StringRules unsorted = withZones({ { 70, "Brass (red)" }, { 10, "Brass (yellow)" }, { 40, "Phosphor bronze" } }).rules;
    // Note 5 lies below every zone start and still gets a material; the zones here are not sorted
    // by start.
    EXPECT_EQ(cdl::zoneMaterialForNote(unsorted, 5), "Brass (red)");
    EXPECT_EQ(cdl::zoneMaterialForNote(unsorted, 39), "Brass (yellow)");
    EXPECT_EQ(cdl::zoneMaterialForNote(unsorted, 69), "Phosphor bronze");
    EXPECT_EQ(cdl::zoneMaterialForNote(unsorted, 70), "Brass (red)");

    EXPECT_EQ(cdl::stringSpecForNote(withZones({ { 0, "Unobtainium" } }), 60).metalRow, 1);
}

TEST(StringSpec, OverridesReplaceMembersOfTheirNoteOnly)
{
    cdl::Instrument inst;
    // Instrument-wide plectrum and attack give rows 2 and 3, as note 61 shows. Note 60's overrides
    // replace them with rows 5 and 1.
    inst.plectrumMaterial = "Raven quill";
    inst.attackType = "Scraped";
    cdl::NoteOverride& o = inst.overrides[60];
    o.lengthM = 0.5;
    o.bridgeX = 0.1;
    o.bridgeY = 0.9;
    o.hardness = 1.0;
    o.pluckPosition = 0.33;
    o.stringMaterial = "Brass (yellow)";
    o.plectrumMaterial = "Nylon";
    o.attackType = "Soft / legato";

    const cdl::StringSpec s = cdl::stringSpecForNote(inst, 60);
    EXPECT_EQ(s.lengthM, 0.5);
    EXPECT_EQ(s.bridgeX, 0.1);
    EXPECT_EQ(s.bridgeY, 0.9);
    EXPECT_EQ(s.hardness, 1.0);
    EXPECT_EQ(s.pluckPosition, 0.33);
    EXPECT_EQ(metalName(s.metalRow), "Brass (yellow)");
    EXPECT_EQ(s.plectrumRow, 5);
    EXPECT_EQ(s.attackRow, 1);

    const cdl::StringSpec neighbour = cdl::stringSpecForNote(inst, 61);
    EXPECT_EQ(neighbour.plectrumRow, 2);
    EXPECT_EQ(neighbour.attackRow, 3);
    EXPECT_NE(neighbour.bridgeX, 0.1);

    // Unknown names keep what the rules gave.
    o.stringMaterial = "Gold";
    o.plectrumMaterial = "Feather";
    o.attackType = "Bowed";
    const cdl::StringSpec kept = cdl::stringSpecForNote(inst, 60);
    EXPECT_EQ(metalName(kept.metalRow), "Steel (music wire)");
    EXPECT_EQ(kept.plectrumRow, 2);
    EXPECT_EQ(kept.attackRow, 3);

    cdl::Instrument unknown;
    unknown.plectrumMaterial = "Feather";
    unknown.attackType = "Bowed";
    EXPECT_EQ(cdl::stringSpecForNote(unknown, 60).plectrumRow, 0);
    EXPECT_EQ(cdl::stringSpecForNote(unknown, 60).attackRow, 0);
}
