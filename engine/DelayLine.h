#pragma once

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

    float read (float delay) const noexcept
    {
        const int i = (int) delay;
        return read (i, delay - (float) i);
    }

    // The delay given as its integer part and fraction.
    float read (int i, float f) const noexcept
    {
        const float* b = buffer.begin();
        const float a = b[(writePos - i) & mask];
        return a + (b[(writePos - i - 1) & mask] - a) * f;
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
