#pragma once

#include <cstdint>
#include <cstring>

/** True when one of the n samples is NaN or infinite. Tests the exponent bits rather
    than comparing floats, so that the loop vectorises. */
inline bool anyNonFinite (const float* samples, int n) noexcept
{
    uint32_t found = 0;
    for (int k = 0; k < n; ++k)
    {
        uint32_t bits;
        std::memcpy (&bits, samples + k, sizeof bits);
        found |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
    }
    return found != 0;
}
