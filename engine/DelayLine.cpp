/*
 * Sizes the delay buffer to a power of two and zeroes it.
 */
#include "engine/DelayLine.h"

void DelayLine::setMinimumSize (int minSize)
{
    // A request for 100 gives 128, with mask 127.
    int size = 4;
    while (size < minSize)
        size *= 2;

    buffer.clearQuick();
    buffer.insertMultiple (0, 0.0f, size);
    mask = size - 1;
    writePos = 0;
}

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}
