/*
 * Tests cdl::Soundboard, which turns a BoardSpec and an upper frequency into modes indexed by m
 * and n and sorted by angular frequency, along with modal mass, loss factor and the lowest and
 * critical frequencies. bridgeWeights gives one weight per mode for a bridge point, and
 * bridgeMobility sums the modes with those weights. The checks are worked values for the default
 * spec, sums traced by hand, and finite results for broken specs.
 */
#include "cdl/Soundboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Each mode must be finite, positive and at most maxHz (with 1e-12 relative slack), with m in
// 1..300 and n in 1..150, in ascending order of omega.
void expectSaneModes(const cdl::Soundboard& board, double maxHz)
{
    for (std::size_t i = 0; i < board.modes.size(); ++i)
    {
        const auto& mode = board.modes[i];
        ASSERT_TRUE(std::isfinite(mode.omega)) << i;
        ASSERT_GT(mode.omega, 0.0) << i;
        ASSERT_LE(mode.omega, twoPi * maxHz * (1 + 1e-12)) << i;
        ASSERT_GE(mode.m, 1);
        ASSERT_LE(mode.m, 300);
        ASSERT_GE(mode.n, 1);
        ASSERT_LE(mode.n, 150);
        if (i > 0)
        {
            ASSERT_LE(board.modes[i - 1].omega, mode.omega) << i;
        }
    }
}
} // namespace

TEST(Soundboard, MaxFrequencyFollowsTheSampleRate)
{
    // Fits a cap of 30000 Hz or 0.735 of the rate, whichever is lower: 22050 × 0.735 = 16206.75.
    EXPECT_DOUBLE_EQ(cdl::soundboardMaxFrequency(96000.0), 30000.0);
    EXPECT_DOUBLE_EQ(cdl::soundboardMaxFrequency(48000.0), 30000.0);
    EXPECT_DOUBLE_EQ(cdl::soundboardMaxFrequency(44100.0), 30000.0);
    EXPECT_DOUBLE_EQ(cdl::soundboardMaxFrequency(22050.0), 16206.75);
}

TEST(Soundboard, DefaultBoardWorkedValues)
{
    const cdl::Soundboard board(cdl::BoardSpec {}, 30000.0);
    // 0.198 = 1.1 × 400 × 0.003 × 1.5 × 0.4 × 0.25, the ribbed product from
    // RibsAboveOneAddTenPercentMass.
    EXPECT_NEAR(board.modalMass, 0.198, 1e-9);
    EXPECT_NEAR(board.lossFactor, 0.0142, 1e-12);
    EXPECT_EQ(board.modes.size(), 1449u);
    EXPECT_NEAR(board.lowestHz, 60.354, 1e-3);
    EXPECT_NEAR(board.criticalHz, 4529.7, 0.1);
    expectSaneModes(board, 30000.0);

    struct First
    {
        double hz;
        int m, n;
    };
    const First first[] = { { 60.354, 1, 1 }, { 73.551, 2, 1 }, { 95.545, 3, 1 }, { 126.34, 4, 1 },
                            { 165.93, 5, 1 }, { 214.32, 6, 1 }, { 228.22, 1, 2 } };
    ASSERT_GE(board.modes.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(board.modes[i].omega / twoPi, first[i].hz, first[i].hz * 5e-5);
        EXPECT_EQ(board.modes[i].m, first[i].m);
        EXPECT_EQ(board.modes[i].n, first[i].n);
    }
}

TEST(Soundboard, LowerLimitKeepsOnlyTheModesBelowIt)
{
    const cdl::Soundboard full(cdl::BoardSpec {}, 30000.0);
    const cdl::Soundboard part(cdl::BoardSpec {}, 2000.0);
    expectSaneModes(part, 2000.0);
    std::size_t below = 0;
    for (const auto& mode : full.modes)
        below += mode.omega / twoPi <= 2000.0 ? 1 : 0;
    EXPECT_EQ(part.modes.size(), below);

    // A limit exactly at a mode's frequency includes it.
    const cdl::Soundboard exact(cdl::BoardSpec {}, full.lowestHz);
    EXPECT_EQ(exact.modes.size(), 1u);
}

TEST(Soundboard, BoardWithoutModes)
{
    cdl::BoardSpec tiny;
    tiny.lengthM = 0.01;
    tiny.widthM = 0.01;
    const cdl::Soundboard board(tiny, 30000.0);
    // No mode of a 1 cm square board lies under 30000 Hz. lowestHz is then 0, the weights are
    // empty and the mobility is zero.
    EXPECT_TRUE(board.modes.empty());
    EXPECT_EQ(board.lowestHz, 0.0);
    const auto weights = board.bridgeWeights(0.5, 0.5);
    EXPECT_TRUE(weights.empty());
    for (double w : { 0.0, 100.0, 1e5 })
        EXPECT_EQ(board.bridgeMobility(w, weights), std::complex<double>(0.0, 0.0));
}

TEST(Soundboard, WoodRowsAreClampedIntoTheTable)
{
    cdl::BoardSpec below;
    below.soundboardMaterial = -1;
    cdl::BoardSpec above;
    above.soundboardMaterial = 42;
    cdl::BoardSpec carbon;
    carbon.soundboardMaterial = 9;

    // Row -1 matches the default spec and row 42 matches row 9, so out-of-range rows are clamped,
    // not rejected.
    EXPECT_EQ(cdl::Soundboard(below, 30000.0).modes.size(), cdl::Soundboard(cdl::BoardSpec {}, 30000.0).modes.size());
    EXPECT_EQ(cdl::Soundboard(below, 30000.0).criticalHz, cdl::Soundboard(cdl::BoardSpec {}, 30000.0).criticalHz);
    EXPECT_EQ(cdl::Soundboard(above, 30000.0).criticalHz, cdl::Soundboard(carbon, 30000.0).criticalHz);
    EXPECT_EQ(cdl::Soundboard(above, 30000.0).lossFactor, cdl::Soundboard(carbon, 30000.0).lossFactor);

    cdl::BoardSpec oakCase;
    oakCase.caseMaterial = 100;
    EXPECT_NEAR(cdl::Soundboard(oakCase, 30000.0).lossFactor, 0.01 + 0.35 * 0.003, 1e-12);
}

TEST(Soundboard, RibsAboveOneAddTenPercentMass)
{
    cdl::BoardSpec one;
    one.ribStiffening = 1.0;
    cdl::BoardSpec justAbove;
    justAbove.ribStiffening = 1.0001;
    // Ribs of exactly 1 give the bare 0.18; anything above 1, even 1.0001, scales it by 1.1.
    EXPECT_NEAR(cdl::Soundboard(one, 30000.0).modalMass, 400 * 0.003 * 1.5 * 0.4 * 0.25, 1e-12);
    EXPECT_NEAR(cdl::Soundboard(justAbove, 30000.0).modalMass, 1.1 * 400 * 0.003 * 1.5 * 0.4 * 0.25, 1e-12);
}

TEST(Soundboard, BridgeWeightsAndMobility)
{
    const cdl::Soundboard board(cdl::BoardSpec {}, 30000.0);
    const double x = 0.58, y = 0.268;
    const auto weights = board.bridgeWeights(x, y);
    ASSERT_EQ(weights.size(), board.modes.size());

    const auto& first = board.modes[0];
    // A weight is the squared shape sin(mπx)·sin(nπy) divided by the modal mass. modeShapeAt gives
    // the unsquared shape, or 0 for an index outside the list.
    const double shape = std::sin(first.m * M_PI * x) * std::sin(first.n * M_PI * y);
    EXPECT_NEAR(weights[0], shape * shape / board.modalMass, 1e-12);
    EXPECT_NEAR(board.modeShapeAt(0, x, y), shape, 1e-12);
    EXPECT_EQ(board.modeShapeAt(-1, x, y), 0.0);
    EXPECT_EQ(board.modeShapeAt(static_cast<int>(board.modes.size()), x, y), 0.0);

    for (double hz : { 50.0, 261.63, 1000.0, 9000.0 })
    {
        const double w = twoPi * hz;
        std::complex<double> expected;
        // Sums jω·weight / (ω_i² − ω² + jη·ω_i²) over the modes, with η the loss factor.
        for (std::size_t i = 0; i < board.modes.size(); ++i)
        {
            const double o2 = board.modes[i].omega * board.modes[i].omega;
            expected += std::complex<double>(0.0, w * weights[i])
                        / std::complex<double>(o2 - w * w, board.lossFactor * o2);
        }
        const std::complex<double> y0 = board.bridgeMobility(w, weights);
        EXPECT_NEAR(y0.real(), expected.real(), std::abs(expected) * 1e-9) << hz;
        EXPECT_NEAR(y0.imag(), expected.imag(), std::abs(expected) * 1e-9) << hz;
        EXPECT_GT(y0.real(), 0.0) << hz; // a damped passive structure absorbs power
    }

    const std::complex<double> atInfinity =
        board.bridgeMobility(std::numeric_limits<double>::infinity(), weights);
    EXPECT_TRUE(std::isnan(atInfinity.real()));
}

TEST(Soundboard, RadiationFactor)
{
    const cdl::Soundboard board(cdl::BoardSpec {}, 30000.0);
    // 0 Hz and 1 Hz must agree. At criticalHz the factor is 1/√2, and it nears 1 far above.
    EXPECT_EQ(board.radiationFactor(0.0), board.radiationFactor(1.0));
    EXPECT_NEAR(board.radiationFactor(board.criticalHz), 1.0 / std::sqrt(2.0), 1e-12);
    EXPECT_LT(board.radiationFactor(100.0), 0.03);
    EXPECT_GT(board.radiationFactor(1e6), 0.99);
}

TEST(Soundboard, DegenerateBoardsGiveOnlyFiniteModes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double thickness, length, width, ribs;
    };
    // Each spec breaks one input, yet the board must still build and report only finite values.
    const Case cases[] = {
        { "zero thickness", 0.0, 1.5, 0.4, 15 },      { "negative thickness", -0.003, 1.5, 0.4, 15 },
        { "NaN thickness", nan, 1.5, 0.4, 15 },       { "infinite thickness", inf, 1.5, 0.4, 15 },
        { "denormal thickness", 1e-110, 1.5, 0.4, 15 }, { "negative ribs", 0.003, 1.5, 0.4, -2 },
        { "NaN ribs", 0.003, 1.5, 0.4, nan },         { "zero ribs", 0.003, 1.5, 0.4, 0 },
        { "zero length", 0.003, 0.0, 0.4, 15 },       { "negative width", 0.003, 1.5, -0.4, 15 },
        { "huge board", 0.003, 1e160, 1e160, 15 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cdl::BoardSpec spec;
        spec.thicknessM = c.thickness;
        spec.lengthM = c.length;
        spec.widthM = c.width;
        spec.ribStiffening = c.ribs;
        const cdl::Soundboard board(spec, 30000.0);
        expectSaneModes(board, 30000.0);
        EXPECT_TRUE(std::isfinite(board.criticalHz));
        EXPECT_TRUE(std::isfinite(board.lowestHz));
        EXPECT_TRUE(std::isfinite(board.radiationFactor(440.0)));
    }

    cdl::BoardSpec negative;
    negative.thicknessM = -0.003;
    EXPECT_TRUE(cdl::Soundboard(negative, 30000.0).modes.empty());
}
