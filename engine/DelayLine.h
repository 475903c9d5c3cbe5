#pragma once

#include "engine/NonFinite.h"

#include <juce_core/juce_core.h>

#include <cstring>

// Four floats, for loops over samples or lines that the compiler leaves scalar.
typedef float Float4 __attribute__((vector_size (16)));

inline Float4 loadFloat4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void storeFloat4 (float* p, Float4 v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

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
    float* data() noexcept { return buffer.begin(); }

    // Reads as if the write index were w (a later write index of a chunk already written).
    float readBehind (int w, float delay) const noexcept
    {
        const int i = (int) delay;
        const float f = delay - (float) i;
        const float* b = buffer.begin();
        const float a = b[(w - i) & mask];
        return a + (b[(w - i - 1) & mask] - a) * f;
    }

    // dest[k] += gain * readBehind (firstW + k, delay) for k = 0 to n - 1.
    void accumulateBehind (int firstW, float delay, float gain, float* dest, int n) const noexcept
    {
        readRun<true> (firstW, delay, gain, dest, n);
    }

    // dest[k] = readBehind (firstW + k, delay) for k = 0 to n - 1.
    void readRunBehind (int firstW, float delay, float* dest, int n) const noexcept
    {
        readRun<false> (firstW, delay, 1.0f, dest, n);
    }

    // True when one of the n samples written from write index first on is NaN or infinite.
    bool anyNonFinite (int first, int n) const noexcept
    {
        const float* b = buffer.begin();
        const int start = first & mask;
        const int run = juce::jmin (n, buffer.size() - start);
        return ::anyNonFinite (b + start, run) || ::anyNonFinite (b, n - run);
    }

    juce::Array<float> buffer;
    int mask = 0;
    int writePos = 0;

private:
    // The same arithmetic as readBehind, four samples at a time while they do not wrap around.
    template <bool accumulate>
    void readRun (int firstW, float delay, float gain, float* dest, int n) const noexcept
    {
        const int i = (int) delay;
        const float f = delay - (float) i;
        const float* b = buffer.begin();
        const int start = (firstW - i) & mask;
        int k = 0;

        if (start >= 1 && start + n <= buffer.size())
        {
            const float* p = b + start;
            for (; k + 4 <= n; k += 4)
            {
                const Float4 a = loadFloat4 (p + k);
                const Float4 value = a + (loadFloat4 (p + k - 1) - a) * f;
                if constexpr (accumulate)
                    storeFloat4 (dest + k, loadFloat4 (dest + k) + gain * value);
                else
                    storeFloat4 (dest + k, value);
            }
        }

        for (; k < n; ++k)
        {
            const float a = b[(start + k) & mask];
            const float value = a + (b[(start + k - 1) & mask] - a) * f;
            if constexpr (accumulate)
                dest[k] += gain * value;
            else
                dest[k] = value;
        }
    }
};
