/*
 * Checks makeBiquadCoefficients for its eight types, 0 to 7: low-pass, high-pass, band-pass,
 * band-stop, peak, low shelf, high shelf and a resonant low-pass. Coefficients are compared with
 * values worked by hand at a quarter of the rate, and measuredGainDb runs sines through each
 * filter to confirm the shape of its response. Further cases pin the guards: unknown types,
 * invalid rates and non-finite arguments give the identity filter, and frequency and Q are clamped
 * before the coefficients are formed. The coefficients are normalised so that a0 is 1 and is not
 * stored.
 */
#include "engine/BiquadCoefficients.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
void expectCoefficients (const BiquadCoefficients& c, double b0, double b1, double b2, double a1,
                         double a2, double tolerance = 1e-12)
{
    EXPECT_NEAR (c.b0, b0, tolerance);
    EXPECT_NEAR (c.b1, b1, tolerance);
    EXPECT_NEAR (c.b2, b2, tolerance);
    EXPECT_NEAR (c.a1, a1, tolerance);
    EXPECT_NEAR (c.a2, a2, tolerance);
}

void expectSame (const BiquadCoefficients& x, const BiquadCoefficients& y)
{
    expectCoefficients (x, y.b0, y.b1, y.b2, y.a1, y.a2);
}

void expectIdentity (const BiquadCoefficients& c)
{
    expectCoefficients (c, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}

// Steady-state gain in dB of a sine run through the filter (transposed direct form II),
// from the RMS over half a second (a whole number of cycles at the probe frequencies used).
double measuredGainDb (const BiquadCoefficients& c, double frequency, double sampleRate)
{
    // One second lets the transient die away before the half second that is measured. At 48 kHz
    // that is 48000 and then 24000 samples.
    const int settle = (int) sampleRate;
    const int measure = (int) sampleRate / 2;
    double z1 = 0.0, z2 = 0.0, energy = 0.0;

    for (int n = 0; n < settle + measure; ++n)
    {
        // 6.283185307179586 is 2π.
        const double x = std::sin (6.283185307179586 * frequency * n / sampleRate);
        const double y = c.b0 * x + z1;
        // In transposed direct form II, z1 and z2 carry the two state values from one sample to
        // the next.
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        if (n >= settle)
            energy += y * y;
    }

    // A unit sine has mean square 0.5, so 2 × energy / measure is the power gain, and 10 log10 of
    // it is the gain in dB. The 1e-30 floor turns silence into −300 dB rather than the log of
    // zero.
    return 10.0 * std::log10 (std::max (2.0 * energy / measure, 1e-30));
}

constexpr double rate = 48000.0;
// At 12 kHz, w0 = 2π × 12000 / 48000 = π/2.
constexpr double quarterRate = 12000.0; // w0 = pi/2: cos 0, sin 1
// This is about 12.04 dB, and A = 10^(gain / 40) = 2.
const double gainForA2 = 40.0 * std::log10 (2.0); // A = 2
} // namespace

TEST (BiquadCoefficients, EachTypeMatchesHandComputedCoefficients)
{
    // At a quarter of the rate with Q 1: c = 0, sn = 1, alpha = 0.5.
    const double r2 = std::sqrt (2.0);
    // Every row is divided by a0 = 1 + alpha = 1.5. For the low-pass, b1 = (1 − 0) / 1.5 = 2/3 and
    // a2 = (1 − 0.5) / 1.5 = 1/3.
    expectCoefficients (makeBiquadCoefficients (0, rate, quarterRate, 1.0, 0.0), 1.0 / 3, 2.0 / 3, 1.0 / 3, 0.0, 1.0 / 3);
    expectCoefficients (makeBiquadCoefficients (1, rate, quarterRate, 1.0, 0.0), 1.0 / 3, -2.0 / 3, 1.0 / 3, 0.0, 1.0 / 3);
    expectCoefficients (makeBiquadCoefficients (2, rate, quarterRate, 1.0, 0.0), 1.0 / 3, 0.0, -1.0 / 3, 0.0, 1.0 / 3);
    expectCoefficients (makeBiquadCoefficients (3, rate, quarterRate, 1.0, 0.0), 2.0 / 3, 0.0, 2.0 / 3, 0.0, 1.0 / 3);
    // Peak with A = 2: b = (2, 0, 0), a = (1.25, 0, 0.75).
    expectCoefficients (makeBiquadCoefficients (4, rate, quarterRate, 1.0, gainForA2), 1.6, 0.0, 0.0, 0.0, 0.6);
    // Shelves with A = 2: t = 1, u = 3, k = sqrt 2.
    const double a0 = 3.0 + r2;
    expectCoefficients (makeBiquadCoefficients (5, rate, quarterRate, 1.0, gainForA2),
                        2.0, 4.0 / a0, 2.0 * (3.0 - r2) / a0, -2.0 / a0, (3.0 - r2) / a0);
    expectCoefficients (makeBiquadCoefficients (6, rate, quarterRate, 1.0, gainForA2),
                        2.0, -4.0 / a0, 2.0 * (3.0 - r2) / a0, 2.0 / a0, (3.0 - r2) / a0);
    // Resonant: Q 1 + 4 = 5, alpha = 0.1.
    expectCoefficients (makeBiquadCoefficients (7, rate, quarterRate, 1.0, 0.0), 0.5 / 1.1, 1.0 / 1.1, 0.5 / 1.1, 0.0, 0.9 / 1.1);
}

TEST (BiquadCoefficients, UnknownTypesPassTheSignalUnchanged)
{
    // Types outside 0..7 yield b0 = 1 and every other coefficient 0.
    for (int type : { -1, 8, 100 })
        expectIdentity (makeBiquadCoefficients (type, rate, 1000.0, 0.71, 6.0));
}

TEST (BiquadCoefficients, InvalidRateOrNonFiniteArgumentsGiveTheIdentity)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Every type falls back to the identity when the rate is zero, negative or NaN, or when
    // frequency, Q or gain is NaN or infinite.
    for (int type = 0; type < 8; ++type)
    {
        SCOPED_TRACE (type);
        expectIdentity (makeBiquadCoefficients (type, 0.0, 1000.0, 0.71, 6.0));
        expectIdentity (makeBiquadCoefficients (type, -44100.0, 1000.0, 0.71, 6.0));
        expectIdentity (makeBiquadCoefficients (type, nan, 1000.0, 0.71, 6.0));
        expectIdentity (makeBiquadCoefficients (type, rate, nan, 0.71, 6.0));
        expectIdentity (makeBiquadCoefficients (type, rate, inf, 0.71, 6.0));
        expectIdentity (makeBiquadCoefficients (type, rate, 1000.0, nan, 6.0));
        expectIdentity (makeBiquadCoefficients (type, rate, 1000.0, inf, 6.0));
        expectIdentity (makeBiquadCoefficients (type, rate, 1000.0, 0.71, nan));
        expectIdentity (makeBiquadCoefficients (type, rate, 1000.0, 0.71, -inf));
    }
}

TEST (BiquadCoefficients, FrequencyAndQAreLimited)
{
    for (int type = 0; type < 8; ++type)
    {
        SCOPED_TRACE (type);
        // Frequency is held to at least 1 Hz and at most 0.45 × rate, and 0.45 × 44100 = 19845 Hz.
        expectSame (makeBiquadCoefficients (type, rate, 0.0, 0.71, 6.0), makeBiquadCoefficients (type, rate, 1.0, 0.71, 6.0));
        expectSame (makeBiquadCoefficients (type, 44100.0, 20000.0, 0.71, 6.0),
                    makeBiquadCoefficients (type, 44100.0, 19845.0, 0.71, 6.0));
    }

    for (int type = 0; type < 7; ++type)
    {
        SCOPED_TRACE (type);
        // For types 0..6, Q is held between 0.1 and 30.
        expectSame (makeBiquadCoefficients (type, rate, 1000.0, 0.0, 6.0), makeBiquadCoefficients (type, rate, 1000.0, 0.1, 6.0));
        expectSame (makeBiquadCoefficients (type, rate, 1000.0, 50.0, 6.0), makeBiquadCoefficients (type, rate, 1000.0, 30.0, 6.0));
    }

    // Type 7 is the low-pass with Q raised by 4 and then held to 0.1..30. So 0.71 + 4 = 4.71, 27 +
    // 4 = 31 becomes 30, and −10 + 4 = −6 becomes 0.1.
    expectSame (makeBiquadCoefficients (7, rate, 1000.0, 0.71, 0.0), makeBiquadCoefficients (0, rate, 1000.0, 4.71, 0.0));
    expectSame (makeBiquadCoefficients (7, rate, 1000.0, 27.0, 0.0), makeBiquadCoefficients (0, rate, 1000.0, 30.0, 0.0));
    expectSame (makeBiquadCoefficients (7, rate, 1000.0, -10.0, 0.0), makeBiquadCoefficients (0, rate, 1000.0, 0.1, 0.0));
}

TEST (BiquadCoefficients, ZeroGainMakesPeakAndShelvesFlat)
{
    // At 0 dB, A = 1, so the peak and both shelves pass every probe frequency at unity gain.
    for (int type : { 4, 5, 6 })
        for (double f : { 50.0, 1000.0, 15000.0 })
            EXPECT_NEAR (measuredGainDb (makeBiquadCoefficients (type, rate, 1000.0, 0.71, 0.0), f, rate), 0.0, 0.01)
                << "type " << type << " at " << f << " Hz";
}

TEST (BiquadCoefficients, MeasuredResponsesHaveTheirShape)
{
    struct Case
    {
        int type;
        double cutoff, q, gain, probe, expectedDb, toleranceDb;
    };

    const double butterworth = 1.0 / std::sqrt (2.0);
    // A Butterworth Q puts the low-pass and high-pass at −3.01 dB at the cutoff. The resonant rows
    // expect the raised Q of 4.71 as the gain at the cutoff, 20 log10 4.71 ≈ 13.5 dB.
    const Case cases[] = {
        { 0, 1000.0, butterworth, 0.0, 50.0, 0.0, 0.05 },
        { 0, 1000.0, butterworth, 0.0, 1000.0, -3.01, 0.05 },
        { 0, 1000.0, butterworth, 0.0, 10000.0, -42.7, 0.2 },
        { 1, 1000.0, butterworth, 0.0, 20000.0, 0.0, 0.1 },
        { 1, 1000.0, butterworth, 0.0, 1000.0, -3.01, 0.05 },
        { 1, 1000.0, butterworth, 0.0, 100.0, -40.0, 0.2 },
        { 2, 1000.0, 2.0, 0.0, 1000.0, 0.0, 0.05 },
        { 2, 1000.0, 2.0, 0.0, 100.0, -25.95, 0.1 },
        { 3, 1000.0, 2.0, 0.0, 100.0, 0.0, 0.1 },
        { 4, 1000.0, 1.0, 6.0, 1000.0, 6.0, 0.05 },
        { 4, 1000.0, 1.0, -6.0, 1000.0, -6.0, 0.05 },
        { 4, 1000.0, 1.0, 6.0, 20.0, 0.0, 0.1 },
        { 5, 1000.0, butterworth, 6.0, 20.0, 6.0, 0.1 },
        { 5, 1000.0, butterworth, 6.0, 15000.0, 0.0, 0.1 },
        { 6, 1000.0, butterworth, 6.0, 15000.0, 6.0, 0.1 },
        { 6, 1000.0, butterworth, 6.0, 20.0, 0.0, 0.1 },
        { 7, 1000.0, 0.71, 0.0, 1000.0, 20.0 * std::log10 (4.71), 0.1 },
        { 7, 1000.0, 0.71, 0.0, 50.0, 0.0, 0.1 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (measuredGainDb (makeBiquadCoefficients (c.type, rate, c.cutoff, c.q, c.gain), c.probe, rate),
                     c.expectedDb, c.toleranceDb)
            << "type " << c.type << " at " << c.probe << " Hz";

    // The band-stop notch at its centre must fall below −60 dB.
    EXPECT_LT (measuredGainDb (makeBiquadCoefficients (3, rate, 1000.0, 2.0, 0.0), 1000.0, rate), -60.0)
        << "band-stop centre";
}
