#pragma once

#include "engine/BiquadCoefficients.h"
#include "engine/SmoothstepGlide.h"

// A filter's coefficients gliding to each new set along a smoothstep, so that a filter
// retuned, given another type, or switched on or off (to or from the identity) under a
// sounding note changes its sound without a step. Every set on the way is stable: the
// stable (a1, a2) fill a triangle, which holds the segment between any two of its points.

inline BiquadCoefficients blendAlong (const BiquadCoefficients& from, const BiquadCoefficients& to, double s) noexcept
{
    return { from.b0 + (to.b0 - from.b0) * s, from.b1 + (to.b1 - from.b1) * s, from.b2 + (to.b2 - from.b2) * s,
             from.a1 + (to.a1 - from.a1) * s, from.a2 + (to.a2 - from.a2) * s };
}

class BiquadGlide : public SmoothstepGlide<BiquadCoefficients, double>
{
public:
    static constexpr BiquadCoefficients identity {};

    /** Passes every signal unchanged, and will until it is given another set. */
    bool isIdentity() const noexcept { return left == 0 && now == identity; }
};
