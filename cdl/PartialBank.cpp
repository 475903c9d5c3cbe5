/*
 * Carves one vector of doubles into fifteen equal-stride arrays, each starting on a 64-byte
 * boundary, then places coupled and direct partials in them. allocate sizes storage once and ends
 * by clearing to an empty layout. layout then only records counts and zeroes the used prefix. It
 * clears nothing before allocate has run, or when the padded counts exceed the stride.
 */
#include "cdl/PartialBank.h"

#include <algorithm>
#include <cstdint>

namespace cdl
{

void PartialBank::allocate(int capacity)
{
    // Each array starts on a 64-byte line: stride and base are whole lines.
    constexpr std::size_t line = 64 / sizeof(double);
    // Extra room lets coupled and direct pad separately: capacity 10 gives 16 + 8 + 8 = 32, and a
    // split of 1 coupled and 9 direct uses 8 + 16 = 24.
    const std::size_t length = static_cast<std::size_t>(padded(std::max(capacity, 0), directAlign) + coupledAlign + directAlign);
    stride = (length + line - 1) / line * line;
    // The spare line covers the up-to-seven doubles skipped below to reach alignment.
    storage.assign(stride * arrays + line, 0.0);
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    // An address 16 past a boundary skips 48 bytes, which is 6 doubles; an aligned one skips 0.
    const std::size_t skip = ((64 - address % 64) % 64) / sizeof(double);
    double* base = storage.data() + skip;
    double** const fields[arrays] = { &re, &im, &stepCos, &stepSin, &recurrence, &stepNorm,
                                      &advanceRe, &advanceIm, &outputPerIm, &outputPerRe, &bridgeOut, &correctRe, &correctIm,
                                      &injectRe, &injectIm };
    for (auto* field : fields)
    {
        *field = base;
        base += stride;
    }
    layout(0, 0);
}

void PartialBank::layout(int coupled, int direct) noexcept
{
    coupledCount = coupled;
    coupledPadded = padded(coupled, coupledAlign);
    directBegin = coupledPadded;
    directCount = direct;
    directPadded = padded(direct, directAlign);
    const std::size_t used = static_cast<std::size_t>(directBegin + directPadded);
    if (stride == 0 || used > stride)
        return;
    for (double* field : { re, im, stepCos, stepSin, recurrence, stepNorm, advanceRe, advanceIm, outputPerIm, outputPerRe, bridgeOut,
                           correctRe, correctIm, injectRe, injectIm })
        std::fill(field, field + used, 0.0);
}

} // namespace cdl
