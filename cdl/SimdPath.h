#pragma once

namespace cdl
{

/** The instruction-set paths that vectorised kernels are compiled for. Each kernel is
    one template built once per path (with `__attribute__((target(...)))`); the path is
    chosen once at run time, so the binary still runs on a CPU without AVX. */
enum class SimdPath
{
    plain,  // x86-64 baseline (SSE2)
    avx2,   // AVX2 with FMA
    avx512  // AVX-512 F, DQ and VL
};

/** The widest path this CPU supports. */
SimdPath bestSimdPath() noexcept;

/** True when this CPU can run the path. */
bool simdPathSupported(SimdPath path) noexcept;

/** The path itself when this CPU supports it, else the best supported one below it. */
SimdPath supportedSimdPathAtMost(SimdPath path) noexcept;

/** The path that kernels take when they are set up: the best one unless forced. */
SimdPath activeSimdPath() noexcept;

/** Forces a path (for tests and benchmarks); an unsupported path falls back to the best
    supported one below it. Takes effect where kernels are next chosen. */
void forceSimdPath(SimdPath path) noexcept;

/** Back to the best supported path. */
void clearForcedSimdPath() noexcept;

const char* simdPathName(SimdPath path) noexcept;

} // namespace cdl
