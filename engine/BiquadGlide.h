#pragma once

#include "engine/BiquadCoefficients.h"

#include <algorithm>

// A filter's coefficients gliding to each new set along a smoothstep, so that a filter
// retuned, given another type, or switched on or off (to or from the identity) under a
// sounding note changes its sound without a step. Every set on the way is stable: the
// stable (a1, a2) fill a triangle, which holds the segment between any two of its points.

class BiquadGlide
{
public:
    static constexpr BiquadCoefficients identity {};

    /** Takes a set at once. */
    void snap (const BiquadCoefficients& c) noexcept
    {
        from = to = now = c;
        left = 0;
    }

    /** Glides from the current set to c over length samples (at least 1); the set it already
        has or is gliding to changes nothing. */
    void setTarget (const BiquadCoefficients& c, int length) noexcept
    {
        if (same (c, to))
            return;
        from = now;
        to = c;
        total = std::max (1, length);
        left = total;
    }

    bool isGliding() const noexcept { return left > 0; }

    /** Passes every signal unchanged, and will until it is given another set. */
    bool isIdentity() const noexcept { return left == 0 && same (now, identity); }

    const BiquadCoefficients& get() const noexcept { return now; }

    /** The set for the next sample. */
    const BiquadCoefficients& next() noexcept
    {
        if (left > 0)
        {
            --left;
            const double u = (double) (total - left) / (double) total;
            const double s = u * u * (3.0 - 2.0 * u);
            now = left == 0 ? to
                            : BiquadCoefficients { from.b0 + (to.b0 - from.b0) * s, from.b1 + (to.b1 - from.b1) * s,
                                                   from.b2 + (to.b2 - from.b2) * s, from.a1 + (to.a1 - from.a1) * s,
                                                   from.a2 + (to.a2 - from.a2) * s };
        }
        return now;
    }

private:
    static bool same (const BiquadCoefficients& x, const BiquadCoefficients& y) noexcept
    {
        return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
    }

    BiquadCoefficients from, to, now;
    int total = 1, left = 0;
};
