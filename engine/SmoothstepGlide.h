#pragma once

#include <algorithm>

// A value that moves to each new target along a smoothstep (3u^2 - 2u^3, level at both
// ends) over a given number of samples: the shared motion of the gliding levels and filters.
// A value type other than float brings its own blendAlong (from, to, s) and ==.

inline float blendAlong (float from, float to, float s) noexcept
{
    return from + (to - from) * s;
}

template <typename Value, typename Real>
class SmoothstepGlide
{
public:
    /** Takes a value at once. */
    void snap (const Value& value) noexcept
    {
        from = to = now = value;
        left = 0;
    }

    /** Moves from the current value to target over length samples (at least 1); the target
        it already has or is moving to changes nothing. */
    void setTarget (const Value& target, int length) noexcept
    {
        if (target == to)
            return;
        from = now;
        to = target;
        total = std::max (1, length);
        left = total;
    }

    bool isMoving() const noexcept { return left > 0; }
    const Value& getValue() const noexcept { return now; }
    const Value& getTarget() const noexcept { return to; }

    /** The value for the next sample. */
    const Value& next() noexcept
    {
        if (left > 0)
        {
            --left;
            const Real u = (Real) (total - left) / (Real) total;
            now = left == 0 ? to : blendAlong (from, to, u * u * ((Real) 3 - (Real) 2 * u));
        }
        return now;
    }

protected:
    Value from {}, to {}, now {};
    int total = 1, left = 0;
};
