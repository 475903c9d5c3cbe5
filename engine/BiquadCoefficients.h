#pragma once

// Second-order filter design after the common biquad cookbook equations, with
// limits on frequency and Q, a resonant low-pass and a pass-through for unknown
// types. Shared by the voices and the filter response display.

/** Coefficients already divided by a0:
    y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    bool operator== (const BiquadCoefficients& o) const noexcept
    {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2;
    }
};

/** Types: 0 low-pass, 1 high-pass, 2 band-pass, 3 band-stop, 4 peak/notch,
    5 low shelf, 6 high shelf, 7 resonant low-pass; others give the identity,
    as does a sample rate of 0 or less or a non-finite frequency, Q or gain. */
BiquadCoefficients makeBiquadCoefficients (int type, double sampleRate, double frequency,
                                           double q, double gainDb) noexcept;
