#pragma once

#include "engine/NonFinite.h"

#include <juce_core/juce_core.h>

// Power-of-two circular buffer with linearly interpolated reads at a
// fractional delay behind the write index.
class DelayLine
{
public:
    // Allocates; not for the audio thread. Size: the smallest power of two >= max (4, minSize).
    void setMinimumSize (int minSize);
    void clear() noexcept;
    bool isEmpty() const noexcept { return buffer.isEmpty(); }
    int getSize() const noexcept { return buffer.size(); }

    // Reads as if the write index were w (a later write index of a chunk already written).
    float readBehind (int w, float delay) const noexcept
    {
        const int i = (int) delay;
        const float f = delay - (float) i;
        const float* b = buffer.begin();
        const float a = b[(w - i) & mask];
        return a + (b[(w - i - 1) & mask] - a) * f;
    }

    float read (float delay) const noexcept { return readBehind (writePos, delay); }

    // dest[k] += gain * readBehind (firstW + k, delay) for k = 0 to n - 1, the same
    // arithmetic in a loop that vectorises while the samples do not wrap around.
    void accumulateBehind (int firstW, float delay, float gain, float* dest, int n) const noexcept
    {
        const int i = (int) delay;
        const float f = delay - (float) i;
        const float* b = buffer.begin();
        const int start = (firstW - i) & mask;

        if (start >= 1 && start + n <= buffer.size())
        {
            const float* p = b + start;
            for (int k = 0; k < n; ++k)
                dest[k] += gain * (p[k] + (p[k - 1] - p[k]) * f);
            return;
        }

        for (int k = 0; k < n; ++k)
        {
            const float a = b[(start + k) & mask];
            dest[k] += gain * (a + (b[(start + k - 1) & mask] - a) * f);
        }
    }

    // True when one of the n samples written from write index first on is NaN or infinite.
    bool anyNonFinite (int first, int n) const noexcept
    {
        const float* b = buffer.begin();
        const int start = first & mask;
        const int run = juce::jmin (n, buffer.size() - start);
        return ::anyNonFinite (b + start, run) || ::anyNonFinite (b, n - run);
    }

    void write (float value) noexcept
    {
        buffer.getReference (writePos) = value;
        writePos = (writePos + 1) & mask;
    }

    juce::Array<float> buffer;
    int mask = 0;
    int writePos = 0;
};
