/*
 * Detects at run time which vector paths this CPU runs, caches the widest, and lets an atomic
 * forced path override it. A forced path is lowered to a supported one when read, so the choice
 * stays valid on any CPU. Off x86-64 with GCC or Clang, only plain counts as supported.
 */
#include "cdl/SimdPath.h"

#include <atomic>

namespace cdl
{

namespace
{
// -1: not forced; otherwise the forced path's value.
std::atomic<int> forcedPath { -1 };
}

bool simdPathSupported(SimdPath path) noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    switch (path)
    {
        case SimdPath::plain: return true;
        // The avx2 path also needs FMA.
        case SimdPath::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case SimdPath::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
                && __builtin_cpu_supports("avx512vl");
    }
    // Reached only for a value outside the three enumerators.
    return false;
#else
    return path == SimdPath::plain;
#endif
}

SimdPath bestSimdPath() noexcept
{
    // A function-local static, so the CPU is probed once, on the first call.
    static const SimdPath best = simdPathSupported(SimdPath::avx512) ? SimdPath::avx512
                               : simdPathSupported(SimdPath::avx2)   ? SimdPath::avx2
                                                                     : SimdPath::plain;
    return best;
}

SimdPath supportedSimdPathAtMost(SimdPath path) noexcept
{
    // This walks down the enum order; forcing avx512 on an AVX2-only CPU tries 2, then 1, and
    // returns avx2.
    for (int p = static_cast<int>(path); p > 0; --p)
        if (simdPathSupported(static_cast<SimdPath>(p)))
            return static_cast<SimdPath>(p);
    return SimdPath::plain;
}

SimdPath activeSimdPath() noexcept
{
    const int forced = forcedPath.load();
    // A negative stored value means nothing is forced.
    return forced < 0 ? bestSimdPath() : supportedSimdPathAtMost(static_cast<SimdPath>(forced));
}

void forceSimdPath(SimdPath path) noexcept { forcedPath.store(static_cast<int>(path)); }

void clearForcedSimdPath() noexcept { forcedPath.store(-1); }

const char* simdPathName(SimdPath path) noexcept
{
    switch (path)
    {
        case SimdPath::plain: return "plain";
        case SimdPath::avx2: return "avx2";
        case SimdPath::avx512: return "avx512";
    }
    // Returned for a value outside the enumerators.
    return "unknown";
}

} // namespace cdl
