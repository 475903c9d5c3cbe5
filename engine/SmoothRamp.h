#pragma once

#include "engine/SmoothstepGlide.h"

// A gain or level that moves to each new target along a smoothstep over a given number of
// samples, so that a control changed while notes sound leaves neither a step nor a kink in them.

class SmoothRamp : public SmoothstepGlide<float, float>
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

    /** The next n values into out. */
    void fill (float* out, int n) noexcept
    {
        if (left == 0)
        {
            std::fill (out, out + n, now);
            return;
        }
        for (int j = 0; j < n; ++j)
            out[j] = next();
    }
};
