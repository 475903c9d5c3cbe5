/*
 * Turns a filter type, sample rate, frequency, Q and gain into biquad coefficients normalised by
 * a0, or the identity for an unknown type, a sample rate of 0 or less, or non-finite input. Q and
 * frequency are limited first, then the shared terms w0, alpha and A feed one case per type.
 */
#include "engine/BiquadCoefficients.h"

#include <algorithm>
#include <cmath>

BiquadCoefficients makeBiquadCoefficients (int type, double sampleRate, double frequency,
                                           double q, double gainDb) noexcept
{
    if (type < 0 || type > 7 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate)
        || ! std::isfinite (frequency) || ! std::isfinite (q) || ! std::isfinite (gainDb))
        return {};

    // Type 7 is the low-pass with Q raised by 4 and capped at 30, so a Q of 0.707 becomes 4.707,
    // which gives a resonant peak at the cutoff.
    if (type == 7)
        q = std::min (q + 4.0, 30.0);
    // Limiting Q to [0.1, 30] keeps alpha finite and nonzero.
    q = q < 0.1 ? 0.1 : std::min (q, 30.0);

    // The frequency is held in [1 Hz, 0.45 × sample rate]: at 48 kHz a request for 30 kHz becomes
    // 21.6 kHz.
    const double f = frequency < 1.0 ? 1.0 : std::min (frequency, 0.45 * sampleRate);
    const double w0 = 6.283185307179586 * f / sampleRate;
    const double c = std::cos (w0);
    const double sn = std::sin (w0);
    const double alpha = sn / (2.0 * q);
    // A is the square root of the linear gain (+6 dB gives about 1.41); only the peak and shelf
    // cases use it.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double sqrtA = std::sqrt (A);

    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;

    switch (type)
    {
        case 0:
        case 7:
            b0 = (1.0 - c) / 2.0; b1 = 1.0 - c; b2 = (1.0 - c) / 2.0;
            break;
        case 1:
            b0 = (1.0 + c) / 2.0; b1 = -(1.0 + c); b2 = (1.0 + c) / 2.0;
            break;
        case 2:
            b0 = alpha; b1 = 0.0; b2 = -alpha;
            break;
        case 3:
            b0 = 1.0; b1 = -2.0 * c; b2 = 1.0;
            break;
        case 4:
            b0 = 1.0 + alpha * A; b1 = -2.0 * c; b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A; a1 = -2.0 * c; a2 = 1.0 - alpha / A;
            break;
        case 5:
        {
            const double t = A - 1.0, u = A + 1.0, k = 2.0 * sqrtA * alpha;
            b0 = A * (u - t * c + k); b1 = 2.0 * A * (t - u * c); b2 = A * (u - t * c - k);
            a0 = u + t * c + k; a1 = -2.0 * (t + u * c); a2 = u + t * c - k;
            break;
        }
        case 6:
        default:
        {
            const double t = A - 1.0, u = A + 1.0, k = 2.0 * sqrtA * alpha;
            b0 = A * (u + t * c + k); b1 = -2.0 * A * (t + u * c); b2 = A * (u + t * c - k);
            a0 = u - t * c + k; a1 = 2.0 * (t - u * c); a2 = u - t * c - k;
            break;
        }
    }

    // Dividing by a0 gives the form the struct's difference equation expects, with a0 equal to 1.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
