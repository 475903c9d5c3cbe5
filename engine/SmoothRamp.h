#pragma once

#include <algorithm>

// A gain or level that moves to each new target along a smoothstep (3u^2 - 2u^3, level at
// both ends) over a given number of samples, so that a control changed while notes sound
// leaves neither a step nor a kink in them.

class SmoothRamp
{
public:
    /** How long a control's change glides, and how long a switch (a mute) takes, in seconds:
        both short enough to be instant to the ear. */
    static constexpr double controlSeconds = 0.005;
    static constexpr double switchSeconds = 0.001;

    static int samplesFor (double seconds, double sampleRate) noexcept
    {
        return std::max (1, (int) (seconds * sampleRate));
    }

    /** Takes a value at once. */
    void snap (float value) noexcept
    {
        from = to = current = value;
        left = 0;
    }

    /** Moves from the current value to target over length samples (at least 1); the target
        it already has or is moving to changes nothing. */
    void setTarget (float target, int length) noexcept
    {
        if (target == to)
            return;
        from = current;
        to = target;
        total = std::max (1, length);
        left = total;
    }

    bool isMoving() const noexcept { return left > 0; }
    float getValue() const noexcept { return current; }
    float getTarget() const noexcept { return to; }

    float next() noexcept
    {
        if (left > 0)
        {
            --left;
            const float u = (float) (total - left) / (float) total;
            current = left == 0 ? to : from + (to - from) * (u * u * (3.0f - 2.0f * u));
        }
        return current;
    }

    /** The next n values into out. */
    void fill (float* out, int n) noexcept
    {
        if (left == 0)
        {
            std::fill (out, out + n, current);
            return;
        }
        for (int j = 0; j < n; ++j)
            out[j] = next();
    }

private:
    float from = 0.0f, to = 0.0f, current = 0.0f;
    int total = 1, left = 0;
};
