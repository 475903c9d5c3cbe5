// The string engine's inner loops: the direct partials' output recurrence, the coupled
// partials' per-sample step with the board's drive injected, and the board modes'
// rotation with the strings' drive, their sums and the dot products read back from them.
// One body, templated on the vector type, is compiled for plain x86-64 (two doubles),
// for AVX2 with FMA (four) and for AVX-512 (eight).

#include "cdl/StringKernels.h"

#include "cdl/StringVoice.h"

#include <cmath>
#include <cstring>

namespace cdl
{
namespace
{
#define CDL_INLINE inline __attribute__((always_inline))

// The vector helpers are always inlined into the per-path kernels, so no vector ever
// crosses a call and the warning about the vector-passing convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef double Vec2 __attribute__((vector_size(16)));
typedef double Vec4 __attribute__((vector_size(32)));
typedef double Vec8 __attribute__((vector_size(64)));
// The same at the alignment of a double, for loads and stores anywhere in the arrays.
typedef double Vec2u __attribute__((vector_size(16), aligned(8)));
typedef double Vec4u __attribute__((vector_size(32), aligned(8)));
typedef double Vec8u __attribute__((vector_size(64), aligned(8)));

template <typename V>
struct Unaligned;
template <>
struct Unaligned<Vec2>
{
    using type = Vec2u;
};
template <>
struct Unaligned<Vec4>
{
    using type = Vec4u;
};
template <>
struct Unaligned<Vec8>
{
    using type = Vec8u;
};

template <typename V>
constexpr int lanesOf = static_cast<int>(sizeof(V) / sizeof(double));

constexpr int chunkLength = StringChunk::length;

// Typed accesses, so that the compiler knows they touch only doubles.
template <typename V>
CDL_INLINE V load(const double* p) noexcept
{
    return *reinterpret_cast<const typename Unaligned<V>::type*>(p);
}

template <typename V>
CDL_INLINE void store(double* p, V v) noexcept
{
    *reinterpret_cast<typename Unaligned<V>::type*>(p) = v;
}

template <typename V>
CDL_INLINE V splat(double x) noexcept
{
    return V {} + x;
}

template <typename V>
CDL_INLINE double sum(V v) noexcept
{
    double s = 0.0;
    for (int l = 0; l < lanesOf<V>; ++l)
        s += v[l];
    return s;
}

// Dot product over count doubles (a multiple of 8), two vector accumulators.
template <typename V>
CDL_INLINE double dot(const double* x, const double* y, int count) noexcept
{
    constexpr int w = lanesOf<V>;
    V a {}, b {};
    int k = 0;
    for (; k + 2 * w <= count; k += 2 * w)
    {
        a += load<V>(x + k) * load<V>(y + k);
        b += load<V>(x + k + w) * load<V>(y + k + w);
    }
    for (; k < count; k += w)
        a += load<V>(x + k) * load<V>(y + k);
    return sum(a + b);
}

// Chains vectors of direct partials over n samples, as independent recurrences held in
// registers: adds their outputs into laneSums, advances their phasors by n samples and
// adds their squared amplitudes afterwards into energy.
template <typename V, int Chains>
CDL_INLINE void renderDirectGroup(PartialBank& bank, int at, int n, V* laneSums, V& energy) noexcept
{
    constexpr int w = lanesOf<V>;
    V y0[Chains], y1[Chains];
#pragma GCC unroll 16
    for (int h = 0; h < Chains; ++h)
    {
        const int p = at + h * w;
        const V c = load<V>(bank.stepCos + p), s = load<V>(bank.stepSin + p);
        const V oIm = load<V>(bank.outIm + p), oRe = load<V>(bank.outRe + p);
        const V re = load<V>(bank.re + p), im = load<V>(bank.im + p);
        y0[h] = im * oIm + re * oRe;
        y1[h] = (c * im + s * re) * oIm + (c * re - s * im) * oRe;
    }
    // Two samples a step, so that the two registers of a chain swap roles instead of moving.
    const double* const a = bank.recurrence + at;
    const double* const b = bank.stepNorm + at;
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        V total0 = y0[0], total1 = y1[0];
#pragma GCC unroll 16
        for (int h = 1; h < Chains; ++h)
        {
            total0 += y0[h];
            total1 += y1[h];
        }
        laneSums[i] += total0;
        laneSums[i + 1] += total1;
#pragma GCC unroll 16
        for (int h = 0; h < Chains; ++h)
        {
            const V ah = load<V>(a + h * w), bh = load<V>(b + h * w);
            y0[h] = ah * y1[h] - bh * y0[h];
            y1[h] = ah * y0[h] - bh * y1[h];
        }
    }
    if (i < n)
    {
        V total = y0[0];
#pragma GCC unroll 16
        for (int h = 1; h < Chains; ++h)
            total += y0[h];
        laneSums[i] += total;
    }

#pragma GCC unroll 16
    for (int h = 0; h < Chains; ++h)
    {
        const int p = at + h * w;
        V powRe, powIm;
        if (n == chunkLength)
        {
            powRe = load<V>(bank.advanceRe + p);
            powIm = load<V>(bank.advanceIm + p);
        }
        else
        {
            // m^n by repeated squaring.
            powRe = splat<V>(1.0);
            powIm = V {};
            V baseRe = load<V>(bank.stepCos + p), baseIm = load<V>(bank.stepSin + p);
            for (int e = n; e > 0; e >>= 1)
            {
                if ((e & 1) != 0)
                {
                    const V t = powRe * baseRe - powIm * baseIm;
                    powIm = powRe * baseIm + powIm * baseRe;
                    powRe = t;
                }
                const V t = baseRe * baseRe - baseIm * baseIm;
                baseIm = 2.0 * baseRe * baseIm;
                baseRe = t;
            }
        }
        const V re = load<V>(bank.re + p), im = load<V>(bank.im + p);
        const V nextRe = powRe * re - powIm * im;
        const V nextIm = powRe * im + powIm * re;
        store(bank.re + p, nextRe);
        store(bank.im + p, nextIm);
        const V oIm = load<V>(bank.outIm + p), oRe = load<V>(bank.outRe + p);
        energy += (nextRe * nextRe + nextIm * nextIm) * (oIm * oIm + oRe * oRe);
    }
}

// The last Chains or fewer vectors of direct partials, in one group.
template <typename V, int Chains>
CDL_INLINE void renderDirectRest(PartialBank& bank, int at, int vectors, int n, V* laneSums, V& energy) noexcept
{
    if constexpr (Chains > 0)
    {
        if (vectors == Chains)
            renderDirectGroup<V, Chains>(bank, at, n, laneSums, energy);
        else
            renderDirectRest<V, Chains - 1>(bank, at, vectors, n, laneSums, energy);
    }
}

// The direct partials, Chains vectors at a time, then the rest in fewer chains.
template <typename V, int Chains>
CDL_INLINE double renderDirectBody(PartialBank& bank, int n, double* out) noexcept
{
    constexpr int w = lanesOf<V>;
    static_assert(PartialBank::directAlign % w == 0);

    V laneSums[chunkLength];
    std::memset(laneSums, 0, sizeof laneSums);
    V energy {};

    int at = bank.directBegin;
    const int end = bank.directBegin + bank.directPadded;
    for (; at + Chains * w <= end; at += Chains * w)
        renderDirectGroup<V, Chains>(bank, at, n, laneSums, energy);
    renderDirectRest<V, Chains - 1>(bank, at, (end - at) / w, n, laneSums, energy);
    for (int i = 0; i < n; ++i)
        out[i] = sum(laneSums[i]);
    // By Cauchy-Schwarz, sqrt(count x sum of squared amplitudes) bounds the summed amplitudes.
    return std::sqrt(static_cast<double>(bank.directCount) * sum(energy));
}

// One sample of a voice's coupled partials: returns their drive into the board, taken
// before the step, and injects the board's drive into their real parts.
template <typename V>
CDL_INLINE double stepCoupled(PartialBank& bank, double drive) noexcept
{
    constexpr int w = lanesOf<V>;
    V sums {};
    const V d = splat<V>(drive);
    for (int at = 0; at < bank.coupledPadded; at += w)
    {
        const V re = load<V>(bank.re + at), im = load<V>(bank.im + at);
        const V c = load<V>(bank.stepCos + at), s = load<V>(bank.stepSin + at);
        sums += im * load<V>(bank.bridgeOut + at);
        store(bank.re + at, c * re - s * im + d * load<V>(bank.bridgeIn + at));
        store(bank.im + at, c * im + s * re);
    }
    return sum(sums);
}

template <typename V>
CDL_INLINE void stepChunkBody(StringChunk& chunk) noexcept
{
    constexpr int w = lanesOf<V>;
    const int n = chunk.n, modes = chunk.modes, numSounding = chunk.numSounding, numBoard = chunk.numBoard;
    const bool coupled = chunk.coupled;
    const double driveScale = chunk.inverseSampleRate, feedbackScale = chunk.feedbackScale;
    const double* const modeCos = chunk.modeCos;
    const double* const modeSin = chunk.modeSin;
    alignas(64) double modeSum[BoardBank::capacity];
    alignas(64) double radiatedSum[BoardBank::capacity];

    // Per board copy, for the chunk, in whole cache lines: its state, its shape and its
    // drive this sample.
    double* modeRe[StringChunk::maxVoices];
    double* modeIm[StringChunk::maxVoices];
    const double* shape[StringChunk::maxVoices];
    const double* shapeDrive[StringChunk::maxVoices];
    double drive[StringChunk::maxVoices];
    for (int b = 0; b < numBoard; ++b)
    {
        const StringVoice& voice = *chunk.board[b];
        auto& rows = chunk.boardRows->rows[b];
        std::memcpy(rows[0], voice.modeRe.data(), sizeof(double) * static_cast<std::size_t>(modes));
        std::memcpy(rows[1], voice.modeIm.data(), sizeof(double) * static_cast<std::size_t>(modes));
        std::memcpy(rows[2], voice.shapeDrive.data(), sizeof(double) * static_cast<std::size_t>(modes));
        std::memcpy(rows[3], voice.bridgeShape.data(), sizeof(double) * static_cast<std::size_t>(modes));
        modeRe[b] = rows[0];
        modeIm[b] = rows[1];
        shapeDrive[b] = rows[2];
        shape[b] = rows[3];
    }

    // The bridge shape of each sounding voice, from its board copy's rows; every sounding
    // voice has one while there are modes.
    const double* soundingShape[StringChunk::maxVoices];
    for (int j = 0; j < numSounding && numBoard > 0; ++j)
    {
        soundingShape[j] = chunk.sounding[j]->bridgeShape.data();
        for (int b = 0; b < numBoard; ++b)
            if (chunk.board[b] == chunk.sounding[j])
                soundingShape[j] = shape[b];
    }

    for (int i = 0; i < n; ++i)
    {
        double out = 0.0;
        for (int j = 0; j < numSounding; ++j)
        {
            StringVoice& voice = *chunk.sounding[j];
            const double d = coupled ? driveScale * voice.boardForce * feedbackScale : 0.0;
            const double bridgeSum = stepCoupled<V>(voice.bank, d);
            const double g = chunk.fade[j][i];
            out += g * chunk.direct[j][i];
            voice.bridgeDrive = g * bridgeSum;
            out += chunk.noise[j][i];
        }

        if (modes > 0)
        {
            for (int b = 0; b < numBoard; ++b)
                drive[b] = chunk.board[b]->bridgeDrive;
            // Two vectors of modes at a time over every board copy, the sums kept in registers.
            static_assert(StringChunk::modeAlign % (2 * w) == 0);
            for (int k = 0; k < modes; k += 2 * w)
            {
                const V c0 = load<V>(modeCos + k), s0 = load<V>(modeSin + k);
                const V c1 = load<V>(modeCos + k + w), s1 = load<V>(modeSin + k + w);
                V displacement0 {}, radiated0 {}, displacement1 {}, radiated1 {};
                for (int b = 0; b < numBoard; ++b)
                {
                    double* const re = modeRe[b] + k;
                    double* const im = modeIm[b] + k;
                    const double* const sd = shapeDrive[b] + k;
                    const double* const sh = shape[b] + k;
                    const V re0 = load<V>(re), im0 = load<V>(im), re1 = load<V>(re + w), im1 = load<V>(im + w);
                    const V nextRe0 = c0 * re0 - s0 * im0 + load<V>(sd) * drive[b];
                    const V nextIm0 = c0 * im0 + s0 * re0;
                    const V nextRe1 = c1 * re1 - s1 * im1 + load<V>(sd + w) * drive[b];
                    const V nextIm1 = c1 * im1 + s1 * re1;
                    store(re, nextRe0);
                    store(im, nextIm0);
                    store(re + w, nextRe1);
                    store(im + w, nextIm1);
                    displacement0 += nextIm0;
                    displacement1 += nextIm1;
                    radiated0 += nextRe0 * load<V>(sh);
                    radiated1 += nextRe1 * load<V>(sh + w);
                }
                store(modeSum + k, displacement0);
                store(modeSum + k + w, displacement1);
                store(radiatedSum + k, radiated0);
                store(radiatedSum + k + w, radiated1);
            }
            out += Soundboard::outputGain * dot<V>(chunk.radiation, radiatedSum, modes);
            for (int j = 0; j < numSounding; ++j)
                chunk.sounding[j]->boardForce = dot<V>(soundingShape[j], modeSum, modes);
        }
        chunk.out[i] = out;
    }

    for (int b = 0; b < numBoard; ++b)
    {
        StringVoice& voice = *chunk.board[b];
        std::memcpy(voice.modeRe.data(), modeRe[b], sizeof(double) * static_cast<std::size_t>(modes));
        std::memcpy(voice.modeIm.data(), modeIm[b], sizeof(double) * static_cast<std::size_t>(modes));
    }
}

// Independent recurrences the direct partials run in, on every path.
constexpr int directChains = 6;

double renderDirectPlain(PartialBank& bank, int n, double* out) noexcept { return renderDirectBody<Vec2, directChains>(bank, n, out); }
void stepChunkPlain(StringChunk& chunk) noexcept { stepChunkBody<Vec2>(chunk); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CDL_AVX2 __attribute__((target("avx2,fma")))
#define CDL_AVX512 __attribute__((target("avx2,fma,avx512f,avx512dq,avx512vl")))
CDL_AVX2 double renderDirectAvx2(PartialBank& bank, int n, double* out) noexcept { return renderDirectBody<Vec4, directChains>(bank, n, out); }
CDL_AVX2 void stepChunkAvx2(StringChunk& chunk) noexcept { stepChunkBody<Vec4>(chunk); }
CDL_AVX512 double renderDirectAvx512(PartialBank& bank, int n, double* out) noexcept { return renderDirectBody<Vec8, directChains>(bank, n, out); }
CDL_AVX512 void stepChunkAvx512(StringChunk& chunk) noexcept { stepChunkBody<Vec8>(chunk); }
#else
#define renderDirectAvx2 renderDirectPlain
#define stepChunkAvx2 stepChunkPlain
#define renderDirectAvx512 renderDirectPlain
#define stepChunkAvx512 stepChunkPlain
#endif

const StringKernels plainKernels { renderDirectPlain, stepChunkPlain, SimdPath::plain };
const StringKernels avx2Kernels { renderDirectAvx2, stepChunkAvx2, SimdPath::avx2 };
const StringKernels avx512Kernels { renderDirectAvx512, stepChunkAvx512, SimdPath::avx512 };
} // namespace

const StringKernels& stringKernelsFor(SimdPath path) noexcept
{
    switch (supportedSimdPathAtMost(path))
    {
        case SimdPath::avx512: return avx512Kernels;
        case SimdPath::avx2: return avx2Kernels;
        case SimdPath::plain: break;
    }
    return plainKernels;
}

} // namespace cdl
