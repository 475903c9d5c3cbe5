/*
 * Checks computeVoiceData, which turns one string's spec, a soundboard and a sample rate into a
 * voice's figures: density, tension, stress, pluck force and deflection, a list of partials in two
 * polarisations, noise settings and warning texts. Every test takes the same shared board and a
 * written-out copy of note 72, then changes one or two fields to push a figure across a threshold.
 * The worked test pins each figure to a reference value by ratio. The others check rules: pruning,
 * ordering, the second polarisation, clamping, warning order and text, and finite output for
 * degenerate input.
 */
#include "cdl/VoiceData.h"

#include "cdl/Instrument.h"
#include "cdl/Soundboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// Passed to every computation and used to size the board. The tests derive their limits from it,
// such as 0.49 and 0.45 times the rate.
constexpr double sampleRate = 48000.0;

// hasWarning compares whole strings, so these texts must match the produced warnings character for
// character.
const char* const tensionHigh =
    "Tension is above 85% of the break stress: the string would likely break when tuned.";
const char* const tensionLow =
    "Tension is below 25% of the break stress: the string will feel slack and sound weak.";
const char* const deflectionHigh =
    "Pluck deflection exceeds 4 mm: slack string, expect a very large pluck and buzz.";

const cdl::Soundboard& defaultBoard()
{
    // A function-local static, built on the first call and then shared by every test.
    // soundboardMaxFrequency ties the board's frequency range to the 48 kHz rate used throughout.
    static const cdl::Soundboard board(cdl::BoardSpec {}, cdl::soundboardMaxFrequency(sampleRate));
    return board;
}

// Note 72 of the built-in instrument, written out so these tests depend only on the board.
cdl::StringSpec note72()
{
    cdl::StringSpec s;
    // Three semitones above 440 Hz: 440 · 2^(3/12) ≈ 523.25 Hz.
    s.f0Hz = 440.0 * std::pow(2.0, 3.0 / 12.0);
    s.lengthM = 0.355;
    s.metalRow = 1;
    s.diameterM = 0.0003;
    s.bridgeX = 0.47;
    s.bridgeY = 0.252;
    s.plectrumRow = 0;
    s.hardness = 0.5;
    s.attackRow = 0;
    // 0.6^1.4 ≈ 0.489, so the pluck point is about 0.12 + 0.147 = 0.267 of the length.
    s.pluckPosition = 0.12 + 0.3 * std::pow(0.6, 1.4);
    return s;
}

bool hasWarning(const cdl::VoiceData& v, const std::string& text)
{
    // Exact match only: a warning with any extra or different wording does not count.
    return std::find(v.warnings.begin(), v.warnings.end(), text) != v.warnings.end();
}

// Fundamental giving a steel string of this length the wanted stress ratio.
double f0ForStressRatio(double ratio, double lengthM)
{
    // Inverts ratio = 4·L²·f²·7850 / 2.2e9 for f. For example, ratio 0.5 and L 0.5 gives
    // sqrt(1.1e9 / 7850) ≈ 374.3 Hz.
    return std::sqrt(ratio * 2.2e9 / (4.0 * lengthM * lengthM * 7850.0));
}
} // namespace

TEST(VoiceData, WorkedNote72OfTheDefaultInstrumentAt48kHz)
{
    const cdl::VoiceData v = cdl::computeVoiceData(note72(), defaultBoard(), sampleRate);

    // Each figure is divided by its reference and must lie within its tolerance of 1, so one
    // relative check serves values from 1e-4 to 1e4. contactTime and noiseCutoffHz get far tighter
    // tolerances than the rest.
    struct Figure { const char* name; double actual; double expected; double tolerance; };
    const cdl::StringPartial& first = v.partials.at(0);
    const Figure figures[] = {
        { "linearDensity", v.linearDensity, 0.00055488, 1e-4 },
        { "tensionN", v.tensionN, 76.584, 1e-4 },
        { "stressRatio", v.stressRatio, 0.49247, 1e-4 },
        { "inharmonicity", v.inharmonicity, 8.3351e-5, 1e-4 },
        { "contactTime", v.contactTime, 0.000125, 1e-9 },
        { "pluckForce", v.pluckForce, 1.488, 1e-4 },
        { "pluckDeflection", v.pluckDeflection, 0.0013491, 1e-4 },
        { "frequencyHz", first.frequencyHz, 523.27, 1e-4 },
        // The published figure is rounded from a slightly different product: 0.02 % off.
        { "excitation", first.excitation, 0.0014130, 3e-4 },
        { "bridgeForce", first.bridgeForce, 677.74, 1e-4 },
        { "decayRate", first.decayRate, 2.2692, 1e-4 },
        { "t60", first.t60, 3.0442, 1e-4 },
        { "intrinsicDecayRate", first.intrinsicDecayRate, 0.24994, 1e-4 },
        { "maxT60", v.maxT60, 15.466, 1e-4 },
        { "meanMobilityRe", v.meanMobilityRe, 0.015132, 1e-4 },
        { "noiseAmplitude", v.noiseAmplitude, 0.0012198, 1e-4 },
        { "noiseCutoffHz", v.noiseCutoffHz, 15500.0, 1e-12 },
    };
    for (const auto& f : figures)
        EXPECT_NEAR(f.actual / f.expected, 1.0, f.tolerance) << f.name << " = " << f.actual;

    // Of the 70 partials, 36 are first polarisation and so 34 are second. The first entry is first
    // polarisation and the last is second, so the second group follows the first.
    EXPECT_EQ(v.partials.size(), 70u);
    const auto firstPolarisation = std::count_if(v.partials.begin(), v.partials.end(),
                                                 [](const cdl::StringPartial& p) { return !p.secondPolarisation; });
    EXPECT_EQ(firstPolarisation, 36);
    EXPECT_FALSE(first.secondPolarisation);
    EXPECT_TRUE(v.partials.back().secondPolarisation);
    EXPECT_TRUE(v.warnings.empty());
    EXPECT_DOUBLE_EQ(v.boardLowestHz, defaultBoard().lowestHz);
    EXPECT_DOUBLE_EQ(v.f0Hz, note72().f0Hz);

    // The fundamental's mobility against the mean: no wolf.
    const auto weights = defaultBoard().bridgeWeights(0.47, 0.252);
    // bridgeMobility takes angular frequency, hence 2π·f. The expected 0.020465 is about 1.35
    // times the mean of 0.015132, far from the ratio above 10 that the wolf test requires.
    const double fundamentalMobility = std::abs(defaultBoard().bridgeMobility(2.0 * M_PI * first.frequencyHz, weights));
    EXPECT_NEAR(fundamentalMobility, 0.020465, 0.020465 * 1e-4);

    double sum = 0.0;
    for (const auto& p : v.partials)
        sum += p.amplitude;
    // amplitudeSum must equal the plain sum of the partial amplitudes; a relative 1e-12 leaves
    // room only for rounding from summation order.
    EXPECT_NEAR(v.amplitudeSum, sum, 1e-12 * sum);
}

TEST(VoiceData, PartialsArePrunedNinetyDecibelsBelowTheStrongest)
{
    const cdl::VoiceData v = cdl::computeVoiceData(note72(), defaultBoard(), sampleRate);
    // Finds the largest amplitude over both polarisations; the floor below is taken relative to
    // it.
    double strongest = 0.0;
    for (const auto& p : v.partials)
        strongest = std::max(strongest, p.amplitude);
    for (const auto& p : v.partials)
        EXPECT_GE(p.amplitude, 3.2e-5 * strongest);
    for (std::size_t i = 1; i < v.partials.size(); ++i)
    {
        // Frequencies must rise only between neighbours of the same polarisation. Where the list
        // switches from the first group to the second, the frequency drops back, so that pair is
        // skipped.
        if (v.partials[i].secondPolarisation == v.partials[i - 1].secondPolarisation)
        {
            EXPECT_GT(v.partials[i].frequencyHz, v.partials[i - 1].frequencyHz);
        }
    }
}

TEST(VoiceData, SecondPolarisationIsSlightlySharpAndWeightedByThePluckAngle)
{
    const cdl::VoiceData v = cdl::computeVoiceData(note72(), defaultBoard(), sampleRate);
    const auto second = std::find_if(v.partials.begin(), v.partials.end(),
                                     [](const cdl::StringPartial& p) { return p.secondPolarisation; });
    ASSERT_NE(second, v.partials.end());
    const cdl::StringPartial& first = v.partials.front();
    // The first second-polarisation partial must be exactly 1.0006 times the fundamental, about
    // 523.58 Hz for 523.27 Hz.
    EXPECT_NEAR(second->frequencyHz / first.frequencyHz, 1.0006, 1e-12);
    // Excitation scales by tan(10°) ≈ 0.176. The polarisation weight is checked separately as
    // 0.316 against 1.0 for the first group.
    EXPECT_NEAR(second->excitation / first.excitation, std::tan(10.0 * M_PI / 180.0), 1e-3);
    EXPECT_DOUBLE_EQ(second->polarisationWeight, 0.316);
    EXPECT_DOUBLE_EQ(first.polarisationWeight, 1.0);
}

TEST(VoiceData, PluckAtTheMiddleLosesTheEvenPartials)
{
    cdl::StringSpec s = note72();
    s.pluckPosition = 0.7; // computes as 0.5
    const cdl::VoiceData v = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
    ASSERT_FALSE(v.partials.empty());
    for (const auto& p : v.partials)
    {
        // Dividing out the 1.0006 sharpening lets both polarisations be measured against the same
        // f0.
        const double ratio = p.frequencyHz / s.f0Hz / (p.secondPolarisation ? 1.0006 : 1.0);
        int k = 1;
        // Raises k until the stretched midpoint between partials k and k+1 passes the ratio, so k
        // ends as the nearest partial number under inharmonicity. The bound 160 stops the walk at
        // the partial cap.
        while (k < 160 && (k + 0.5) * std::sqrt(1.0 + v.inharmonicity * (k + 0.5) * (k + 0.5)) < ratio)
            ++k;
        // With the pluck at half the length, only odd partial numbers may remain.
        EXPECT_EQ(k % 2, 1) << "partial at " << p.frequencyHz << " Hz";
    }
    // Deflection is expected as force · p · (1 − p) · L / tension; p = 0.5 gives the factor 0.25.
    EXPECT_NEAR(v.pluckDeflection, v.pluckForce * 0.25 * s.lengthM / v.tensionN, 1e-15);

    s.pluckPosition = 0.0; // computes as 0.02
    const cdl::VoiceData low = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
    // p = 0.02 gives the factor 0.02 · 0.98 = 0.0196.
    EXPECT_NEAR(low.pluckDeflection, low.pluckForce * 0.02 * 0.98 * s.lengthM / low.tensionN, 1e-15);
}

TEST(VoiceData, FullHardnessQuartersTheContactAndRaisesForceAndCutoff)
{
    cdl::StringSpec s = note72();
    const cdl::VoiceData neutral = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
    s.hardness = 1.0;
    const cdl::VoiceData hard = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
    // Going from hardness 0.5 to 1 halves the contact time and multiplies the force by √2.
    EXPECT_NEAR(hard.contactTime, neutral.contactTime / 2.0, 1e-15);
    EXPECT_NEAR(hard.pluckForce, neutral.pluckForce * std::sqrt(2.0), 1e-12);
    // The raised cutoff would be 15500 · √2 ≈ 21920 Hz, above 0.45 · 48000 = 21600 Hz, so the cap
    // applies.
    EXPECT_DOUBLE_EQ(hard.noiseCutoffHz, 0.45 * sampleRate); // 15500 x sqrt(2) is capped
    // At 96 kHz the cap is 43200 Hz, so the uncapped 21920 Hz comes through.
    const cdl::VoiceData hardLowRate = cdl::computeVoiceData(s, defaultBoard(), 96000.0);
    EXPECT_NEAR(hardLowRate.noiseCutoffHz, 15500.0 * std::sqrt(2.0), 1e-9);
}

TEST(VoiceData, FundamentalAboveTheLimitGivesNoPartials)
{
    cdl::StringSpec s = note72();
    // 0.49 · 48000 + 1 = 23521 Hz, one hertz past the limit, so not even the fundamental is kept.
    // The maximum, mean and sum must then read exactly 0, and no wolf text may appear.
    s.f0Hz = 0.49 * sampleRate + 1.0;
    const cdl::VoiceData v = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
    EXPECT_TRUE(v.partials.empty());
    EXPECT_EQ(v.maxT60, 0.0);
    EXPECT_EQ(v.meanMobilityRe, 0.0);
    EXPECT_EQ(v.amplitudeSum, 0.0);
    for (const auto& w : v.warnings)
        EXPECT_EQ(w.find("wolf"), std::string::npos);
}

TEST(VoiceData, NeverMoreThan160PartialsPerPolarisation)
{
    cdl::StringSpec s = note72();
    // A long, heavy 30 Hz string has hundreds of harmonics below the limit. The test needs over
    // 100 partials in each polarisation and never more than 160.
    s.f0Hz = 30.0;
    s.lengthM = 2.5;
    s.diameterM = 0.0006;
    const cdl::VoiceData v = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
    for (bool second : { false, true })
    {
        const auto count = std::count_if(v.partials.begin(), v.partials.end(),
                                         [second](const cdl::StringPartial& p) { return p.secondPolarisation == second; });
        EXPECT_GT(count, 100);
        EXPECT_LE(count, 160);
    }
}

TEST(VoiceData, TensionWarningsAtAndBeyondTheirThresholds)
{
    struct Case { double ratio; const char* expected; };
    const Case cases[] = {
        { 0.90, tensionHigh }, { 0.8505, tensionHigh }, { 0.8495, nullptr }, { 0.5, nullptr },
        { 0.2505, nullptr }, { 0.2495, tensionLow }, { 0.20, tensionLow },
    };
    for (const auto& c : cases)
    {
        cdl::StringSpec s = note72();
        // With the length fixed, f0ForStressRatio alone sets the ratio. The 1e-9 check confirms
        // its inversion agrees with the library's stress figure.
        s.lengthM = 0.5;
        s.f0Hz = f0ForStressRatio(c.ratio, s.lengthM);
        const cdl::VoiceData v = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
        EXPECT_NEAR(v.stressRatio, c.ratio, 1e-9);
        const bool high = hasWarning(v, tensionHigh), low = hasWarning(v, tensionLow);
        if (c.expected == nullptr)
        {
            EXPECT_FALSE(high || low) << "ratio " << c.ratio;
        }
        else
        {
            EXPECT_TRUE(hasWarning(v, c.expected)) << "ratio " << c.ratio;
        }
        EXPECT_FALSE(high && low);
    }
}

TEST(VoiceData, DeflectionWarningAtAndBeyondFourMillimetres)
{
    // The deflection falls with the tension, so the fundamental sets it.
    cdl::StringSpec s = note72();
    const cdl::VoiceData reference = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
    // Deflection goes as 1/tension, and tension as f0², so the limit lies at f0 · sqrt(d / 0.004).
    // With d = 0.0013491 this is 523.25 · 0.581 ≈ 304 Hz.
    const double f0AtLimit = s.f0Hz * std::sqrt(reference.pluckDeflection / 0.004);

    struct Case { double f0Factor; bool warned; };
    // The cases are 0.1 % above the limit, which gives less deflection, 0.1 % below it and half of
    // it.
    for (const Case c : { Case { 1.001, false }, Case { 0.999, true }, Case { 0.5, true } })
    {
        s.f0Hz = f0AtLimit * c.f0Factor;
        const cdl::VoiceData v = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
        EXPECT_EQ(hasWarning(v, deflectionHigh), c.warned) << c.f0Factor;
        if (c.warned)
        {
            // Exact equality: once warned, the deflection is clamped to 4 mm.
            EXPECT_EQ(v.pluckDeflection, 0.004);
        }
        else
        {
            EXPECT_LT(v.pluckDeflection, 0.004);
        }
    }
}

TEST(VoiceData, SlackThinStringWarnsOfTensionThenDeflection)
{
    cdl::StringSpec s = note72();
    // The stress ratio depends on f0 and length, not diameter: 0.49247 · (110 / 523.25)² ≈ 0.022,
    // far below 0.25. The test expects exactly two warnings, the tension one first.
    s.f0Hz = 110.0;
    s.lengthM = 0.355;
    s.diameterM = 0.0002;
    const cdl::VoiceData v = cdl::computeVoiceData(s, defaultBoard(), sampleRate);
    ASSERT_EQ(v.warnings.size(), 2u);
    EXPECT_EQ(v.warnings[0], tensionLow);
    EXPECT_EQ(v.warnings[1], deflectionHigh);
    EXPECT_EQ(v.pluckDeflection, 0.004);
}

TEST(VoiceData, FundamentalOnTheLowestBoardModeWarnsOfAWolf)
{
    // Mode (1,1) at the board's centre, where its shape is largest.
    const cdl::Soundboard& board = defaultBoard();
    cdl::StringSpec s = note72();
    s.bridgeX = 0.5;
    s.bridgeY = 0.5;
    s.f0Hz = board.lowestHz;
    s.lengthM = 1.2;
    s.diameterM = 0.0005;
    const cdl::VoiceData v = cdl::computeVoiceData(s, board, sampleRate);
    ASSERT_FALSE(v.partials.empty());

    const auto weights = board.bridgeWeights(0.5, 0.5);
    const double mobility = std::abs(board.bridgeMobility(2.0 * M_PI * v.partials[0].frequencyHz, weights));
    const double ratio = mobility / v.meanMobilityRe;
    // The message prints llround of this same ratio, so the test recomputes the mobility just as
    // the wolf check must.
    ASSERT_GT(ratio, 10.0);
    const std::string expected = "The fundamental sits on a soundboard resonance (bridge mobility "
                               + std::to_string(std::llround(ratio))
                               + "x the average): expect a short, loud note and pitch pulling (wolf). "
                                 "Move the bridge point or change the board.";
    ASSERT_FALSE(v.warnings.empty());
    // The wolf text is expected after any other warnings.
    EXPECT_EQ(v.warnings.back(), expected);
}

TEST(VoiceData, DegenerateStringsGiveNoPartialsAndFiniteFigures)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Captureless lambdas convert to the function pointer; each case also carries its own sample
    // rate.
    struct Case { const char* name; void (*apply)(cdl::StringSpec&); double rate; };
    const Case cases[] = {
        { "zero length", [](cdl::StringSpec& s) { s.lengthM = 0.0; }, sampleRate },
        { "negative length", [](cdl::StringSpec& s) { s.lengthM = -0.3; }, sampleRate },
        { "zero diameter", [](cdl::StringSpec& s) { s.diameterM = 0.0; }, sampleRate },
        { "zero fundamental", [](cdl::StringSpec& s) { s.f0Hz = 0.0; }, sampleRate },
        { "nan fundamental", [](cdl::StringSpec& s) { s.f0Hz = std::numeric_limits<double>::quiet_NaN(); }, sampleRate },
        { "infinite length", [](cdl::StringSpec& s) { s.lengthM = std::numeric_limits<double>::infinity(); }, sampleRate },
        { "nan pluck", [](cdl::StringSpec& s) { s.pluckPosition = std::numeric_limits<double>::quiet_NaN(); }, sampleRate },
        { "nan bridge", [](cdl::StringSpec& s) { s.bridgeY = std::numeric_limits<double>::quiet_NaN(); }, sampleRate },
        { "huge hardness", [](cdl::StringSpec& s) { s.hardness = 1.0e4; }, sampleRate },
        { "zero sample rate", [](cdl::StringSpec&) {}, 0.0 },
        { "nan sample rate", [](cdl::StringSpec&) {}, nan },
        { "infinite sample rate", [](cdl::StringSpec&) {}, inf },
    };
    for (const auto& c : cases)
    {
        cdl::StringSpec s = note72();
        c.apply(s);
        const cdl::VoiceData v = cdl::computeVoiceData(s, defaultBoard(), c.rate);
        EXPECT_TRUE(v.partials.empty()) << c.name;
        // Every figure, including stressPa and f0Hz, must stay finite even when inputs are zero,
        // negative, NaN or infinite.
        for (double figure : { v.linearDensity, v.tensionN, v.stressPa, v.stressRatio, v.inharmonicity, v.contactTime,
                               v.pluckForce, v.pluckDeflection, v.meanMobilityRe, v.amplitudeSum, v.maxT60,
                               v.noiseAmplitude, v.noiseCutoffHz, v.f0Hz })
            EXPECT_TRUE(std::isfinite(figure)) << c.name;
    }
}
