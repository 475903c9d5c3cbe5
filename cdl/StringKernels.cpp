// The string engine's inner loops: the direct partials' output recurrence, the pluck
// bursts, and the chunk of coupled strings and board copies. The chunk steps every phasor
// by the trapezoidal rule, with the force and displacement at each bridge exchanged at the
// sample's midpoint by one small solve, and computes that by superposition, since every part
// is linear: the sample loop carries only what the exchange reads (each string's bridge
// force, and the board as the sum of its copies), and the board's radiation, the partials'
// and each copy's own states follow at the chunk's end in closed form. One or two voices each
// with its own copy are stepped one by one instead. The equations, with the names used
// here, are in StringChunk.md; stepChunkBody and stepOwnCopies run them in stages named
// after their steps. One body, templated on the vector type, is compiled for plain x86-64
// (two doubles), for AVX2 with FMA (four) and for AVX-512 (eight).

#include "cdl/StringKernels.h"

#include "cdl/StringVoice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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
static_assert(std::tuple_size_v<decltype(StringVoice::forceResponse)> == chunkLength);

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

// The lanes' sum, halving the vector each step.
CDL_INLINE double sum(Vec2 v) noexcept
{
    return v[0] + v[1];
}

CDL_INLINE double sum(Vec4 v) noexcept
{
    return sum(__builtin_shufflevector(v, v, 0, 1) + __builtin_shufflevector(v, v, 2, 3));
}

CDL_INLINE double sum(Vec8 v) noexcept
{
    return sum(__builtin_shufflevector(v, v, 0, 1, 2, 3) + __builtin_shufflevector(v, v, 4, 5, 6, 7));
}

// Dot product over count doubles (a multiple of 16), one accumulator per vector of 16
// doubles, so that the chains stay short on every path.
template <typename V>
CDL_INLINE double dot(const double* x, const double* y, int count) noexcept
{
    constexpr int w = lanesOf<V>, block = StringChunk::modeAlign / w;
    V totals[block] = {};
    for (int k = 0; k < count; k += block * w)
#pragma GCC unroll 8
        for (int u = 0; u < block; ++u)
            totals[u] += load<V>(x + k + u * w) * load<V>(y + k + u * w);
#pragma GCC unroll 8
    for (int u = 1; u < block; ++u)
        totals[0] += totals[u];
    return sum(totals[0]);
}

// Runs Chains vectors of output recurrences y[t+1] = a y[t] - b y[t-1] from their first two
// values y0, y1 over n samples, adding each sample's sum over the chains into laneSums. Two
// samples a step, so that the two registers of a chain swap roles instead of moving.
template <typename V, int Chains>
CDL_INLINE void runRecurrences(V (&y0)[Chains], V (&y1)[Chains], const double* a, const double* b, int n, V* laneSums) noexcept
{
    constexpr int w = lanesOf<V>;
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
}

// (baseRe + i baseIm)^n per lane, by repeated squaring.
template <typename V>
CDL_INLINE void complexPower(V baseRe, V baseIm, int n, V& re, V& im) noexcept
{
    re = splat<V>(1.0);
    im = V {};
    for (int e = n; e > 0; e >>= 1)
    {
        if ((e & 1) != 0)
        {
            const V t = re * baseRe - im * baseIm;
            im = re * baseIm + im * baseRe;
            re = t;
        }
        const V t = baseRe * baseRe - baseIm * baseIm;
        baseIm = 2.0 * baseRe * baseIm;
        baseRe = t;
    }
}

// The phasors' advance m^n over n samples at p: the stored m^64 for a whole chunk, else by
// repeated squaring.
template <typename V>
CDL_INLINE void advanceOver(const PartialBank& bank, int p, int n, V& powRe, V& powIm) noexcept
{
    if (n == chunkLength)
    {
        powRe = load<V>(bank.advanceRe + p);
        powIm = load<V>(bank.advanceIm + p);
        return;
    }
    complexPower(load<V>(bank.stepCos + p), load<V>(bank.stepSin + p), n, powRe, powIm);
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
        const V perIm = load<V>(bank.outputPerIm + p), perRe = load<V>(bank.outputPerRe + p);
        const V re = load<V>(bank.re + p), im = load<V>(bank.im + p);
        y0[h] = im * perIm + re * perRe;
        y1[h] = (c * im + s * re) * perIm + (c * re - s * im) * perRe;
    }
    runRecurrences<V, Chains>(y0, y1, bank.recurrence + at, bank.stepNorm + at, n, laneSums);

#pragma GCC unroll 16
    for (int h = 0; h < Chains; ++h)
    {
        const int p = at + h * w;
        V powRe, powIm;
        advanceOver<V>(bank, p, n, powRe, powIm);
        const V re = load<V>(bank.re + p), im = load<V>(bank.im + p);
        const V nextRe = powRe * re - powIm * im;
        const V nextIm = powRe * im + powIm * re;
        store(bank.re + p, nextRe);
        store(bank.im + p, nextIm);
        const V perIm = load<V>(bank.outputPerIm + p), perRe = load<V>(bank.outputPerRe + p);
        energy += (nextRe * nextRe + nextIm * nextIm) * (perIm * perIm + perRe * perRe);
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

// One sample of a voice's coupled partials, stepped one by one: each phasor takes its step m
// with the response m beta y to the last midpoint displacement y added (one sample late, so
// that one pass serves both), and the bridge force of the new states, before their own
// correction, is returned.
template <typename V>
CDL_INLINE double stepCoupled(PartialBank& bank, double displacement, double injectLoad) noexcept
{
    constexpr int w = lanesOf<V>, block = PartialBank::coupledAlign / w;
    V sums[block] = {};
    const V y = splat<V>(displacement);
    for (int at = 0; at < bank.coupledPadded; at += block * w)
#pragma GCC unroll 4
        for (int u = 0; u < block; ++u)
        {
            double* const re = bank.re + at + u * w;
            double* const im = bank.im + at + u * w;
            const V zr = load<V>(re), zi = load<V>(im);
            const V c = load<V>(bank.stepCos + at + u * w), s = load<V>(bank.stepSin + at + u * w);
            const V rotatedIm = c * zi + s * zr;
            store(re, c * zr - s * zi + y * load<V>(bank.injectRe + at + u * w));
            store(im, rotatedIm + y * load<V>(bank.injectIm + at + u * w));
            sums[u] += rotatedIm * load<V>(bank.bridgeOut + at + u * w);
        }
#pragma GCC unroll 4
    for (int u = 1; u < block; ++u)
        sums[0] += sums[u];
    // The response's share of the force, so that the sum does not wait for the displacement.
    return sum(sums[0]) + displacement * injectLoad;
}

// Applies the last midpoint displacement's response beta y to the coupled partials.
template <typename V>
CDL_INLINE void correctCoupled(PartialBank& bank, double displacement) noexcept
{
    constexpr int w = lanesOf<V>;
    const V y = splat<V>(displacement);
    for (int at = 0; at < bank.coupledPadded; at += w)
    {
        store(bank.re + at, load<V>(bank.re + at) + y * load<V>(bank.correctRe + at));
        store(bank.im + at, load<V>(bank.im + at) + y * load<V>(bank.correctIm + at));
    }
}

// The free bridge force of Chains vectors of a voice's coupled partials over n samples, after
// each sample's step: bridgeOut Im(m^(i+1) z), by the output recurrence, added into laneSums.
template <typename V, int Chains>
CDL_INLINE void freeForceGroup(const PartialBank& bank, int at, int n, V* laneSums) noexcept
{
    constexpr int w = lanesOf<V>;
    V y0[Chains], y1[Chains];
#pragma GCC unroll 16
    for (int h = 0; h < Chains; ++h)
    {
        const int p = at + h * w;
        const V c = load<V>(bank.stepCos + p), s = load<V>(bank.stepSin + p);
        const V re = load<V>(bank.re + p), im = load<V>(bank.im + p), out = load<V>(bank.bridgeOut + p);
        const V steppedRe = c * re - s * im, steppedIm = c * im + s * re;
        y0[h] = out * steppedIm;
        y1[h] = out * (c * steppedIm + s * steppedRe);
    }
    runRecurrences<V, Chains>(y0, y1, bank.recurrence + at, bank.stepNorm + at, n, laneSums);
}

// Chains vectors of a voice's coupled partials brought to the chunk's end in closed form from
// the midpoint displacements y: z = m^n z + beta x the sum over t of m^(n - 1 - t) y(t).
template <typename V, int Chains>
CDL_INLINE void advanceCoupledGroup(PartialBank& bank, int at, int n, const double* y, int stride) noexcept
{
    constexpr int w = lanesOf<V>;
    // Two samples a step: sum = m^2 sum + m y(t) + y(t + 1), after a first single one when n is odd.
    V sumRe[Chains], sumIm[Chains], squareRe[Chains], squareIm[Chains];
    const bool odd = (n & 1) != 0;
#pragma GCC unroll 16
    for (int h = 0; h < Chains; ++h)
    {
        const int p = at + h * w;
        const V c = load<V>(bank.stepCos + p), s = load<V>(bank.stepSin + p);
        squareRe[h] = c * c - s * s;
        squareIm[h] = 2.0 * c * s;
        sumRe[h] = odd ? splat<V>(y[0]) : V {};
        sumIm[h] = V {};
    }
    for (int t = odd ? 1 : 0; t + 2 <= n; t += 2)
    {
        const V y0 = splat<V>(y[t * stride]), y1 = splat<V>(y[(t + 1) * stride]);
#pragma GCC unroll 16
        for (int h = 0; h < Chains; ++h)
        {
            const int p = at + h * w;
            const V c = load<V>(bank.stepCos + p), s = load<V>(bank.stepSin + p);
            const V inputRe = c * y0 + y1, inputIm = s * y0;
            const V re = squareRe[h] * sumRe[h] - squareIm[h] * sumIm[h] + inputRe;
            sumIm[h] = squareRe[h] * sumIm[h] + squareIm[h] * sumRe[h] + inputIm;
            sumRe[h] = re;
        }
    }
#pragma GCC unroll 16
    for (int h = 0; h < Chains; ++h)
    {
        const int p = at + h * w;
        V powRe, powIm;
        advanceOver<V>(bank, p, n, powRe, powIm);
        const V re = load<V>(bank.re + p), im = load<V>(bank.im + p);
        const V betaRe = load<V>(bank.correctRe + p), betaIm = load<V>(bank.correctIm + p);
        store(bank.re + p, powRe * re - powIm * im + betaRe * sumRe[h] - betaIm * sumIm[h]);
        store(bank.im + p, powRe * im + powIm * re + betaRe * sumIm[h] + betaIm * sumRe[h]);
    }
}

// The last Chains or fewer vectors of a voice's coupled partials, in one group, for either of
// the two above.
template <typename V, int Chains>
CDL_INLINE void freeForceRest(const PartialBank& bank, int at, int vectors, int n, V* laneSums) noexcept
{
    if constexpr (Chains > 0)
    {
        if (vectors == Chains)
            freeForceGroup<V, Chains>(bank, at, n, laneSums);
        else
            freeForceRest<V, Chains - 1>(bank, at, vectors, n, laneSums);
    }
}

template <typename V, int Chains>
CDL_INLINE void advanceCoupledRest(PartialBank& bank, int at, int vectors, int n, const double* y, int stride) noexcept
{
    if constexpr (Chains > 0)
    {
        if (vectors == Chains)
            advanceCoupledGroup<V, Chains>(bank, at, n, y, stride);
        else
            advanceCoupledRest<V, Chains - 1>(bank, at, vectors, n, y, stride);
    }
}

// Independent recurrences the coupled partials run in.
constexpr int coupledChains = 4;

// The free bridge force of a voice's coupled partials after each of n samples' steps, into
// out[i x stride].
template <typename V>
CDL_INLINE void freeForceOf(const PartialBank& bank, int n, double* out, int stride) noexcept
{
    constexpr int w = lanesOf<V>;
    V laneSums[chunkLength];
    for (int i = 0; i < n; ++i)
        laneSums[i] = V {};
    int at = 0;
    for (; at + coupledChains * w <= bank.coupledPadded; at += coupledChains * w)
        freeForceGroup<V, coupledChains>(bank, at, n, laneSums);
    freeForceRest<V, coupledChains - 1>(bank, at, (bank.coupledPadded - at) / w, n, laneSums);
    for (int i = 0; i < n; ++i)
        out[i * stride] = sum(laneSums[i]);
}

// A voice's coupled partials brought to the chunk's end from the midpoint displacements
// y[t x stride].
template <typename V>
CDL_INLINE void advanceCoupled(PartialBank& bank, int n, const double* y, int stride) noexcept
{
    constexpr int w = lanesOf<V>;
    int at = 0;
    for (; at + coupledChains * w <= bank.coupledPadded; at += coupledChains * w)
        advanceCoupledGroup<V, coupledChains>(bank, at, n, y, stride);
    advanceCoupledRest<V, coupledChains - 1>(bank, at, (bank.coupledPadded - at) / w, n, y, stride);
}

// response[lag] = the sum of bridgeOut Im(m^(lag - 1) m beta) over the coupled partials.
template <typename V>
CDL_INLINE void bridgeResponseBody(const PartialBank& bank, double* response) noexcept
{
    constexpr int w = lanesOf<V>;
    V totals[chunkLength];
    for (int lag = 0; lag < chunkLength; ++lag)
        totals[lag] = V {};
    for (int at = 0; at < bank.coupledPadded; at += w)
    {
        const V c = load<V>(bank.stepCos + at), s = load<V>(bank.stepSin + at), out = load<V>(bank.bridgeOut + at);
        V re = load<V>(bank.injectRe + at), im = load<V>(bank.injectIm + at);
        for (int lag = 1; lag < chunkLength; ++lag)
        {
            totals[lag] += out * im;
            const V next = c * re - s * im;
            im = c * im + s * re;
            re = next;
        }
    }
    for (int lag = 0; lag < chunkLength; ++lag)
        response[lag] = sum(totals[lag]);
}

// response[lag] = the sum over the board's modes of omega x radiation factor x shape^2 x
// Re(beta m^lag).
template <typename V>
CDL_INLINE void radiationResponseBody(const double* shape, const BoardBank& board, const StringModePowers& powers,
                                      double* response) noexcept
{
    alignas(64) double weight[BoardBank::capacity] = {};
    for (int k = 0; k < board.modeCount; ++k)
    {
        const auto index = static_cast<std::size_t>(k);
        weight[k] = board.omega[index] * board.radiation[index] * shape[k] * shape[k];
    }
    const int modes = (board.modeCount + StringChunk::modeAlign - 1) / StringChunk::modeAlign * StringChunk::modeAlign;
    for (int lag = 0; lag < chunkLength; ++lag)
        response[lag] = dot<V>(weight, powers.re[lag], modes);
}

// The bridge force of a voice's coupled partials as they stand.
template <typename V>
CDL_INLINE double bridgeForceOf(const PartialBank& bank) noexcept
{
    constexpr int w = lanesOf<V>;
    V sums {};
    for (int at = 0; at < bank.coupledPadded; at += w)
        sums += load<V>(bank.im + at) * load<V>(bank.bridgeOut + at);
    return sum(sums);
}

// first[j] = sum over v below count of a[v][j] x x[v], second[j] likewise with b, for all
// padded entries.
template <typename V>
CDL_INLINE void applyExchange(const double (*a)[StringChunk::maxVoices], const double (*b)[StringChunk::maxVoices],
                              const double* x, int count, int padded, double* first, double* second) noexcept
{
    constexpr int w = lanesOf<V>;
    for (int j = 0; j < padded; j += w)
    {
        // Two sums each, to halve the chains.
        V totalA0 {}, totalB0 {}, totalA1 {}, totalB1 {};
        int v = 0;
        for (; v + 2 <= count; v += 2)
        {
            const V x0 = splat<V>(x[v]), x1 = splat<V>(x[v + 1]);
            totalA0 += load<V>(a[v] + j) * x0;
            totalB0 += load<V>(b[v] + j) * x0;
            totalA1 += load<V>(a[v + 1] + j) * x1;
            totalB1 += load<V>(b[v + 1] + j) * x1;
        }
        if (v < count)
        {
            const V x0 = splat<V>(x[v]);
            totalA0 += load<V>(a[v] + j) * x0;
            totalB0 += load<V>(b[v] + j) * x0;
        }
        store(first + j, totalA0 + totalA1);
        store(second + j, totalB0 + totalB1);
    }
}

// m^n per mode.
template <typename V>
CDL_INLINE void powersOf(const double* modeCos, const double* modeSin, int modes, int n, double* powRe, double* powIm) noexcept
{
    constexpr int w = lanesOf<V>;
    for (int k = 0; k < modes; k += w)
    {
        V re, im;
        complexPower(load<V>(modeCos + k), load<V>(modeSin + k), n, re, im);
        store(powRe + k, re);
        store(powIm + k, im);
    }
}

// A group of driven board copies brought to the chunk's end in closed form: z = m^n z +
// shape x the sum over p of beta m^p F(n - 1 - p), from the states at the chunk's start and
// the forces at each sample (force[g][t x StringChunk::maxVoices]).
template <typename V, int Group>
CDL_INLINE void advanceDrivenGroup(const StringModePowers& powers, int n, int modes, const double* powRe, const double* powIm,
                                   double* const* re, double* const* im, const double* const* shape,
                                   const double* const* force) noexcept
{
    constexpr int w = lanesOf<V>;
    static_assert(StringChunk::modeAlign % (2 * w) == 0);
    // Two vectors of modes at a time, so that even a single copy runs four sums.
    for (int k = 0; k < modes; k += 2 * w)
    {
        V responseRe[2][Group], responseIm[2][Group];
#pragma GCC unroll 16
        for (int g = 0; g < Group; ++g)
            responseRe[0][g] = responseIm[0][g] = responseRe[1][g] = responseIm[1][g] = V {};
        for (int p = 0; p < n; ++p)
        {
            const V pr0 = load<V>(powers.re[p] + k), pi0 = load<V>(powers.im[p] + k);
            const V pr1 = load<V>(powers.re[p] + k + w), pi1 = load<V>(powers.im[p] + k + w);
#pragma GCC unroll 16
            for (int g = 0; g < Group; ++g)
            {
                const V f = splat<V>(force[g][(n - 1 - p) * StringChunk::maxVoices]);
                responseRe[0][g] += pr0 * f;
                responseIm[0][g] += pi0 * f;
                responseRe[1][g] += pr1 * f;
                responseIm[1][g] += pi1 * f;
            }
        }
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half)
        {
            const int at = k + half * w;
            const V cr = load<V>(powRe + at), ci = load<V>(powIm + at);
#pragma GCC unroll 16
            for (int g = 0; g < Group; ++g)
            {
                const V zr = load<V>(re[g] + at), zi = load<V>(im[g] + at), sh = load<V>(shape[g] + at);
                store(re[g] + at, cr * zr - ci * zi + sh * responseRe[half][g]);
                store(im[g] + at, cr * zi + ci * zr + sh * responseIm[half][g]);
            }
        }
    }
}

// The last Group or fewer driven copies, in one group.
template <typename V, int Group>
CDL_INLINE void advanceDrivenRest(const StringModePowers& powers, int n, int modes, const double* powRe, const double* powIm,
                                  double* const* re, double* const* im, const double* const* shape,
                                  const double* const* force, int count) noexcept
{
    if constexpr (Group > 0)
    {
        if (count == Group)
            advanceDrivenGroup<V, Group>(powers, n, modes, powRe, powIm, re, im, shape, force);
        else
            advanceDrivenRest<V, Group - 1>(powers, n, modes, powRe, powIm, re, im, shape, force, count);
    }
}

// Up to these many sounding voices, the coupled partials are stepped one by one: below them
// the closed forms cost more than they save.
template <typename V>
constexpr int steppedVoices = 2;

// Sounding voices, each with its copy, whose summed board step also takes their displacements
// where those are taken a voice at a time (without byMode).
constexpr int summedTogether = 4;

// Driven copies whose closed form runs together, their sums held in registers.
template <typename V>
constexpr int drivenGroup = lanesOf<V> >= 8 ? 6 : lanesOf<V> >= 4 ? 3 : 2;

// The chunk's working state (the equations are in StringChunk.md), in its two index spaces,
// each said once: board copy b (below numBoard, in the board list's order) and sounding voice
// j (below numSounding, in the sounding list's order), which also numbers the copies the
// sounding voices drive.
struct ChunkState
{
    static constexpr int maxVoices = StringChunk::maxVoices;
    static constexpr int noVoice = -1;         // soundingOf a copy whose voice does not sound
    static constexpr int noCopy = -1;          // copyOf a voice without a board copy
    static constexpr int noForce = maxVoices;  // forceOf a copy whose voice does not sound: the force stays zero

    int n = 0;
    int modes = 0;
    int numSounding = 0;
    int numBoard = 0;
    int paddedVoices = 0;        // numSounding in whole vectors
    bool steppedStrings = false; // the coupled partials take their steps one by one (eq. 9)
    bool steppedBoard = false;   // so do the board copies, else the sums S and R (eqs. 15, 16)

    // Per mode: S (sumRe, sumIm) and R (shapedRe, shapedIm), before their last correction.
    alignas(64) double sumRe[BoardBank::capacity];
    alignas(64) double sumIm[BoardBank::capacity];
    alignas(64) double shapedRe[BoardBank::capacity];
    alignas(64) double shapedIm[BoardBank::capacity];

    // Per board copy b: its state z and its shape in the working rows, its sounding voice and
    // that voice's entry in force, and whether it fades in (then it is stepped on its own, eq. 18).
    double* modeRe[maxVoices];
    double* modeIm[maxVoices];
    const double* shape[maxVoices];
    int soundingOf[maxVoices];
    int forceOf[maxVoices];
    bool fading[maxVoices] = {};
    int fadingCopy[maxVoices]; // the fading copies, numFading of them
    int numFading = 0;

    // Per sounding voice j: its shape and copy; L (loads), g(1) (injectLoads) and its copy's
    // radiation per unit of force (radiationLoad); the bridge force and displacement after
    // the last step before their correction (stringForce, boardDisplacement), the same after
    // this sample's step (stringNext, boardNext); the free midpoint force and the exchange's
    // right-hand side; and the last midpoint's force F (one more entry, noForce, stays zero),
    // displacement y and its part G F (pulled). When the copies are stepped, per pair of
    // sounding voices the displacement at j's bridge one step after a unit force of v
    // (stepPull[j][v], the sum over the modes of both shapes and Im m beta).
    const double* soundingShape[maxVoices];
    int copyOf[maxVoices];
    bool exchanging[maxVoices]; // has coupled partials
    alignas(64) double exchangeMask[maxVoices]; // the same as 1 or 0, for whole vectors of voices
    int fadingVoice[maxVoices]; // the voices fading in with a copy, numFadingVoices of them
    int numFadingVoices = 0;
    // Past numSounding, to whole vectors, these are zero.
    alignas(64) double loads[maxVoices];
    double injectLoads[maxVoices];
    alignas(64) double radiationLoad[maxVoices];
    alignas(64) double stringForce[maxVoices];
    alignas(64) double boardDisplacement[maxVoices];
    alignas(64) double stringNext[maxVoices];
    alignas(64) double boardNext[maxVoices];
    alignas(64) double freeForce[maxVoices];
    alignas(64) double rhs[maxVoices] = {};
    alignas(64) double force[maxVoices + 1] = {};
    alignas(64) double displacement[maxVoices] = {};
    alignas(64) double pulled[maxVoices] = {};
    double stepPull[maxVoices][maxVoices];
};

// With wide vectors the displacements at the bridges are one product of the shapes by mode
// with the board's displacements (eq. 5), a vector of voices at a time.
template <typename V>
constexpr bool byMode = StringChunk::maxVoices / lanesOf<V> <= 4;

// Gather the copies and their sums (per board copy): each copy's state and shape into the
// working rows, its sounding voice, and S and R at the chunk's start (eqs. 5, 16).
template <typename V>
CDL_INLINE void gatherCopies(const StringChunk& chunk, StringChunkRows& rows, ChunkState& st) noexcept
{
    constexpr int w = lanesOf<V>;
    const int modes = st.modes;
    for (int b = 0; b < st.numBoard; ++b)
    {
        const StringVoice& voice = *chunk.board[b];
        auto& copy = rows.copies[b];
        std::memcpy(copy[0], voice.modeRe.data(), sizeof(double) * static_cast<std::size_t>(modes));
        std::memcpy(copy[1], voice.modeIm.data(), sizeof(double) * static_cast<std::size_t>(modes));
        std::memcpy(copy[2], voice.bridgeShape.data(), sizeof(double) * static_cast<std::size_t>(modes));
        st.modeRe[b] = copy[0];
        st.modeIm[b] = copy[1];
        st.shape[b] = copy[2];
        st.soundingOf[b] = ChunkState::noVoice;
        for (int j = 0; j < st.numSounding; ++j)
            if (chunk.sounding[j] == chunk.board[b])
                st.soundingOf[b] = j;
    }
    for (int k = 0; k < modes; k += w)
    {
        V re {}, im {}, weightedRe {}, weightedIm {};
        for (int b = 0; b < st.numBoard; ++b)
        {
            const V zr = load<V>(st.modeRe[b] + k), zi = load<V>(st.modeIm[b] + k), sh = load<V>(st.shape[b] + k);
            re += zr;
            im += zi;
            weightedRe += sh * zr;
            weightedIm += sh * zi;
        }
        store(st.sumRe + k, re);
        store(st.sumIm + k, im);
        store(st.shapedRe + k, weightedRe);
        store(st.shapedIm + k, weightedIm);
    }
}

// Prepare the voices (per sounding voice): each voice's force F and displacement y as they
// stand (eqs. 4, 5), its loads, its copy and that copy's shape, its free force over the
// chunk and its response g (eq. 13) when the strings are summed, its copy's radiation
// response when the copies are; then the rows' columns past the voices are cleared.
template <typename V>
CDL_INLINE void prepareVoices(const StringChunk& chunk, StringChunkRows& rows, ChunkState& st) noexcept
{
    constexpr int w = lanesOf<V>;
    constexpr int maxVoices = StringChunk::maxVoices;
    const int n = st.n, modes = st.modes, numSounding = st.numSounding, numBoard = st.numBoard;
    for (int j = 0; j < numSounding; ++j)
    {
        const StringVoice& voice = *chunk.sounding[j];
        st.soundingShape[j] = voice.bridgeShape.data();
        st.copyOf[j] = ChunkState::noCopy;
        for (int b = 0; b < numBoard; ++b)
            if (st.soundingOf[b] == j)
            {
                st.copyOf[j] = b;
                st.soundingShape[j] = st.shape[b];
            }
        st.stringForce[j] = bridgeForceOf<V>(voice.bank);
        st.injectLoads[j] = voice.forceResponse[1];
        if (!st.steppedStrings)
        {
            freeForceOf<V>(voice.bank, n, &rows.freeForce[0][j], maxVoices);
            for (int lag = 0; lag < chunkLength; ++lag)
                rows.response[lag][j] = voice.forceResponse[static_cast<std::size_t>(lag)];
        }
        if (!st.steppedBoard)
            for (int lag = 0; lag < chunkLength; ++lag)
                rows.radiationResponse[lag][j] = voice.radiationResponse[static_cast<std::size_t>(lag)];
        st.boardDisplacement[j] = numBoard > 0 ? dot<V>(st.soundingShape[j], st.sumIm, modes) : 0.0;
        st.exchanging[j] = voice.bank.coupledCount > 0;
        st.loads[j] = voice.midpointLoad;
        st.radiationLoad[j] = voice.radiationLoad;
        const int b = st.copyOf[j];
        if (b != ChunkState::noCopy)
            std::memcpy(rows.shape[j], st.shape[b], sizeof(double) * static_cast<std::size_t>(modes));
        else
            std::fill(rows.shape[j], rows.shape[j] + modes, 0.0);
        if (b != ChunkState::noCopy && !st.steppedBoard && chunk.fade[j][0] < 1.0) // the fade only rises
        {
            st.fading[b] = true;
            st.fadingCopy[st.numFading++] = b;
        }
    }
    for (int j = 0; j < numSounding; ++j)
    {
        st.exchangeMask[j] = st.exchanging[j] ? 1.0 : 0.0;
        if (st.copyOf[j] != ChunkState::noCopy && chunk.fade[j][0] < 1.0)
            st.fadingVoice[st.numFadingVoices++] = j;
    }
    for (int j = numSounding; j < st.paddedVoices; ++j)
        st.exchangeMask[j] = st.loads[j] = st.radiationLoad[j] = st.stringForce[j] = st.boardDisplacement[j] =
            st.stringNext[j] = st.boardNext[j] = st.freeForce[j] = 0.0;
    for (int b = 0; b < numBoard; ++b)
        st.forceOf[b] = st.soundingOf[b] != ChunkState::noVoice ? st.soundingOf[b] : ChunkState::noForce;
    if (st.steppedBoard)
        for (int j = 0; j < numSounding; ++j)
            for (int v = 0; v < numSounding; ++v)
            {
                V pull {};
                for (int k = 0; k < modes; k += w)
                    pull += load<V>(st.soundingShape[j] + k) * load<V>(rows.shape[v] + k) * load<V>(chunk.modeInjectIm + k);
                st.stepPull[j][v] = sum(pull);
            }

    // The columns past the sounding voices stay zero.
    for (int t = 0; t < chunkLength; ++t)
        for (int j = numSounding; j < rows.columns; ++j)
        {
            rows.response[t][j] = 0.0;
            rows.freeForce[t][j] = 0.0;
            rows.displacement[t][j] = 0.0;
            rows.radiationResponse[t][j] = 0.0;
            rows.forceBySample[t][j] = 0.0;
        }
    for (int k = 0; k < BoardBank::capacity; ++k)
        for (int j = numSounding; j < rows.columns; ++j)
            rows.shapeByMode[k][j] = 0.0;
    rows.columns = numSounding;
    if (byMode<V>)
        for (int k = 0; k < modes; ++k)
            for (int j = 0; j < numSounding; ++j)
                rows.shapeByMode[k][j] = st.soundingShape[j][k];
    if (modes == 0) // no exchange: the strings run free
        for (int t = 0; t < n; ++t)
            for (int j = 0; j < numSounding; ++j)
                rows.displacement[t][j] = 0.0;
}

// Whether every sounding voice drives a board copy.
CDL_INLINE bool everyVoiceHasACopy(const ChunkState& st) noexcept
{
    for (int j = 0; j < st.numSounding; ++j)
        if (st.copyOf[j] == ChunkState::noCopy)
            return false;
    return true;
}

// The fading copies' own steps with their voices' last forces (eq. 18).
template <typename V>
CDL_INLINE void stepFadingCopies(const StringChunk& chunk, ChunkState& st) noexcept
{
    constexpr int w = lanesOf<V>;
    const int modes = st.modes;
    for (int f = 0; f < st.numFading; ++f)
    {
        const int b = st.fadingCopy[f];
        const int j = st.soundingOf[b];
        const V F = splat<V>(st.force[j]);
        double* const re = st.modeRe[b];
        double* const im = st.modeIm[b];
        for (int k = 0; k < modes; k += w)
        {
            const V fs = load<V>(st.shape[b] + k) * F;
            const V cs = load<V>(chunk.modeCos + k), sn = load<V>(chunk.modeSin + k);
            const V zr = load<V>(re + k), zi = load<V>(im + k);
            store(re + k, cs * zr - sn * zi + load<V>(chunk.modeInjectRe + k) * fs);
            store(im + k, cs * zi + sn * zr + load<V>(chunk.modeInjectIm + k) * fs);
        }
    }
}

// Step the board, summed, for summedTogether voices each with its copy where the
// displacements are taken a voice at a time (the plain path): S's step and each voice's
// displacement y after it (eq. 5) in one pass over the modes, the forces and the
// displacements' sums held in registers.
template <typename V>
CDL_INLINE void stepSumsTogether(const StringChunk& chunk, const StringChunkRows& rows, ChunkState& st) noexcept
{
    constexpr int w = lanesOf<V>, Count = summedTogether;
    static_assert(Count == 4); // U below sums them in pairs
    V forces[Count], next[Count];
#pragma GCC unroll 4
    for (int j = 0; j < Count; ++j)
    {
        forces[j] = splat<V>(st.force[j]);
        next[j] = V {};
    }
    for (int k = 0; k < st.modes; k += w)
    {
        V shapes[Count];
#pragma GCC unroll 4
        for (int j = 0; j < Count; ++j)
            shapes[j] = load<V>(rows.shape[j] + k);
        const V u = (shapes[0] * forces[0] + shapes[1] * forces[1]) + (shapes[2] * forces[2] + shapes[3] * forces[3]);
        const V cs = load<V>(chunk.modeCos + k), sn = load<V>(chunk.modeSin + k);
        const V sr = load<V>(st.sumRe + k), si = load<V>(st.sumIm + k);
        const V nextIm = cs * si + sn * sr + load<V>(chunk.modeInjectIm + k) * u;
        store(st.sumRe + k, cs * sr - sn * si + load<V>(chunk.modeInjectRe + k) * u);
        store(st.sumIm + k, nextIm);
#pragma GCC unroll 4
        for (int j = 0; j < Count; ++j)
            next[j] += shapes[j] * nextIm;
    }
#pragma GCC unroll 4
    for (int j = 0; j < Count; ++j)
        st.boardNext[j] = sum(next[j]);
    stepFadingCopies<V>(chunk, st);
}

// Step the board, summed (per mode, over the sounding voices): S takes its step with the response
// m beta to the last forces' sum U added (eq. 15), the fading copies their own (eq. 18); sets
// each voice's displacement y after the step (boardNext, eq. 5). The radiation follows at the
// chunk's end (eq. 16).
template <typename V>
CDL_INLINE void stepSums(const StringChunk& chunk, const StringChunkRows& rows, ChunkState& st) noexcept
{
    constexpr int w = lanesOf<V>;
    const int modes = st.modes, numSounding = st.numSounding;
    const double* const modeCos = chunk.modeCos;
    const double* const modeSin = chunk.modeSin;
    const double* const modeInjectRe = chunk.modeInjectRe;
    const double* const modeInjectIm = chunk.modeInjectIm;
    if constexpr (!byMode<V>)
        if (numSounding == summedTogether && everyVoiceHasACopy(st))
            return stepSumsTogether<V>(chunk, rows, st);
    V forces[StringChunk::maxVoices]; // the last sample's
    for (int j = 0; j < numSounding; ++j)
        forces[j] = splat<V>(st.force[j]);
    for (int k = 0; k < modes; k += w)
    {
        // Four sums, to shorten the chains.
        V u0 {}, u1 {}, u2 {}, u3 {};
        int j = 0;
        for (; j + 4 <= numSounding; j += 4)
        {
            u0 += load<V>(rows.shape[j] + k) * forces[j];
            u1 += load<V>(rows.shape[j + 1] + k) * forces[j + 1];
            u2 += load<V>(rows.shape[j + 2] + k) * forces[j + 2];
            u3 += load<V>(rows.shape[j + 3] + k) * forces[j + 3];
        }
        for (; j < numSounding; ++j)
            u0 += load<V>(rows.shape[j] + k) * forces[j];
        const V u = (u0 + u1) + (u2 + u3);
        const V cs = load<V>(modeCos + k), sn = load<V>(modeSin + k);
        const V sr = load<V>(st.sumRe + k), si = load<V>(st.sumIm + k);
        store(st.sumRe + k, cs * sr - sn * si + load<V>(modeInjectRe + k) * u);
        store(st.sumIm + k, cs * si + sn * sr + load<V>(modeInjectIm + k) * u);
    }

    stepFadingCopies<V>(chunk, st);

    if constexpr (byMode<V>)
    {
        if (st.paddedVoices == w)
        {
            // One vector of voices: eight sums over the modes in turn, to shorten the chains.
            V totals[8] = {};
            for (int k = 0; k < modes; k += 8)
#pragma GCC unroll 8
                for (int phase = 0; phase < 8; ++phase)
                    totals[phase] += load<V>(rows.shapeByMode[k + phase]) * splat<V>(st.sumIm[k + phase]);
            store(st.boardNext, ((totals[0] + totals[1]) + (totals[2] + totals[3])) + ((totals[4] + totals[5]) + (totals[6] + totals[7])));
            return;
        }
        constexpr int maxVectors = StringChunk::maxVoices / w;
        constexpr int steps = maxVectors >= 4 ? 2 : 4;
        static_assert(StringChunk::modeAlign % steps == 0);
        const int vectors = st.paddedVoices / w;
        V totals[steps][maxVectors];
#pragma GCC unroll 16
        for (int v = 0; v < steps * maxVectors; ++v)
            totals[v / maxVectors][v % maxVectors] = V {};
        for (int k = 0; k < modes; k += steps)
#pragma GCC unroll 4
            for (int phase = 0; phase < steps; ++phase)
            {
                const V y = splat<V>(st.sumIm[k + phase]);
#pragma GCC unroll 4
                for (int v = 0; v < maxVectors; ++v)
                    if (v < vectors)
                        totals[phase][v] += load<V>(rows.shapeByMode[k + phase] + v * w) * y;
            }
#pragma GCC unroll 4
        for (int v = 0; v < maxVectors; ++v)
            if (v < vectors)
            {
                V total = totals[0][v];
#pragma GCC unroll 4
                for (int phase = 1; phase < steps; ++phase)
                    total += totals[phase][v];
                store(st.boardNext + v * w, total);
            }
    }
    else
        for (int j = 0; j < st.numSounding; ++j)
            st.boardNext[j] = dot<V>(st.soundingShape[j], st.sumIm, modes);
}

// The string forces (per sounding voice): each voice's bridge force after this sample's
// step, before its correction (stringNext): stepped (eq. 9), or as its free response
// plus its response g to the midpoint displacements so far, the latest last (eq. 13); then
// the free midpoint force (eq. 10).
template <typename V>
CDL_INLINE void stringForces(const StringChunk& chunk, const StringChunkRows& rows, ChunkState& st, int i) noexcept
{
    constexpr int w = lanesOf<V>;
    const int numSounding = st.numSounding;
    if (st.steppedStrings)
        for (int j = 0; j < numSounding; ++j)
            st.stringNext[j] = stepCoupled<V>(chunk.sounding[j]->bank, st.displacement[j], st.injectLoads[j]);
    else
        for (int jv = 0; jv < st.paddedVoices; jv += w)
        {
            // Four sums, to shorten the chains.
            V total0 = load<V>(rows.freeForce[i] + jv), total1 {}, total2 {}, total3 {};
            const int last = i - 1;
            int t = 0;
            for (; t + 4 <= last; t += 4)
            {
                total0 += load<V>(rows.response[i - t] + jv) * load<V>(rows.displacement[t] + jv);
                total1 += load<V>(rows.response[i - t - 1] + jv) * load<V>(rows.displacement[t + 1] + jv);
                total2 += load<V>(rows.response[i - t - 2] + jv) * load<V>(rows.displacement[t + 2] + jv);
                total3 += load<V>(rows.response[i - t - 3] + jv) * load<V>(rows.displacement[t + 3] + jv);
            }
            for (; t < last; ++t)
                total0 += load<V>(rows.response[i - t] + jv) * load<V>(rows.displacement[t] + jv);
            if (last >= 0)
                total1 += load<V>(rows.response[1] + jv) * load<V>(rows.displacement[last] + jv);
            store(st.stringNext + jv, (total0 + total2) + (total1 + total3));
        }
    for (int jv = 0; jv < st.paddedVoices; jv += w)
    {
        const V next = load<V>(st.stringNext + jv);
        store(st.freeForce + jv, 0.5 * (load<V>(st.stringForce + jv) + next) + load<V>(st.loads + jv) * load<V>(st.displacement + jv));
        store(st.stringForce + jv, next);
    }
}

// The midpoint exchange (per sounding voice): the free midpoint
// displacement, the solve for F and y (eqs. 11, 8), the force kept for the board's next step
// and for the copies' closed form, the displacement for the strings'; returns the fading
// copies' radiation weighed again by their fade (eq. 18).
template <typename V>
CDL_INLINE double exchangeAtMidpoint(const StringChunk& chunk, StringChunkRows& rows, ChunkState& st, int i) noexcept
{
    constexpr int w = lanesOf<V>;
    const int modes = st.modes, numSounding = st.numSounding;
    const double* const radiation = chunk.radiation;
    for (int jv = 0; jv < st.paddedVoices; jv += w)
    {
        const V next = load<V>(st.boardNext + jv);
        const V y = 0.5 * (load<V>(st.boardDisplacement + jv) + next) + load<V>(st.pulled + jv);
        store(st.displacement + jv, y);
        store(st.boardDisplacement + jv, next);
        store(st.rhs + jv, load<V>(st.freeForce + jv) + load<V>(st.loads + jv) * y);
    }
    applyExchange<V>(chunk.exchangeSolve, chunk.exchangePull, st.rhs, numSounding, st.paddedVoices, st.force, st.pulled);
    for (int jv = 0; jv < st.paddedVoices; jv += w)
    {
        // None from a broken voice to one without board partials.
        const V force = load<V>(st.exchangeMask + jv) != 0.0 ? load<V>(st.force + jv) : V {};
        store(st.force + jv, force);
        const V y = load<V>(st.displacement + jv) + load<V>(st.pulled + jv);
        store(st.displacement + jv, y);
        store(rows.displacement[i] + jv, y);
        store(rows.forceBySample[i] + jv, force);
    }
    // The forces' radiation follows at the chunk's end.
    double radiated = 0.0;
    // A starting voice's board copy fades in with its partials (heard only: the motion is
    // untouched).
    for (int f = 0; f < st.numFadingVoices; ++f)
    {
        const int j = st.fadingVoice[f];
        const double g = chunk.fade[j][i];
        if (g < 1.0)
        {
            const int b = st.copyOf[j];
            double own = st.radiationLoad[j] * st.force[j];
            for (int k = 0; k < modes; ++k)
                own += radiation[k] * st.shape[b][k] * st.modeRe[b][k];
            radiated += (g - 1.0) * own;
        }
    }
    return radiated;
}

// The summed board's radiation over the chunk (per mode, then per sample over the sounding
// voices): R's free part, by the output recurrence of its modes from its state at the chunk's
// start, and each copy's response to its voice's forces so far (eq. 16), added to the samples.
template <typename V>
CDL_INLINE void radiateSums(const StringChunk& chunk, const StringChunkRows& rows, const ChunkState& st) noexcept
{
    constexpr int w = lanesOf<V>, chains = StringChunk::modeAlign / w;
    const int n = st.n;
    alignas(64) double recurrence[BoardBank::capacity], stepNorm[BoardBank::capacity];
    for (int k = 0; k < st.modes; k += w)
    {
        const V c = load<V>(chunk.modeCos + k), s = load<V>(chunk.modeSin + k);
        store(recurrence + k, 2.0 * c);
        store(stepNorm + k, c * c + s * s);
    }
    V laneSums[chunkLength];
    for (int i = 0; i < n; ++i)
        laneSums[i] = V {};
    for (int at = 0; at < st.modes; at += chains * w)
    {
        V y0[chains], y1[chains];
#pragma GCC unroll 8
        for (int h = 0; h < chains; ++h)
        {
            const int k = at + h * w;
            const V c = load<V>(chunk.modeCos + k), s = load<V>(chunk.modeSin + k), rho = load<V>(chunk.radiation + k);
            const V rr = load<V>(st.shapedRe + k), ri = load<V>(st.shapedIm + k);
            const V mr = c * rr - s * ri, mi = c * ri + s * rr;
            y0[h] = rho * mr;
            y1[h] = rho * (c * mr - s * mi);
        }
        runRecurrences<V, chains>(y0, y1, recurrence + at, stepNorm + at, n, laneSums);
    }
    // Four samples at a time, so that each force serves four of them.
    constexpr int span = 4;
    for (int from = 0; from < n; from += span)
    {
        V forced[span] = {};
        for (int jv = 0; jv < st.paddedVoices; jv += w)
        {
            for (int t = 0; t <= from; ++t)
            {
                const V f = load<V>(rows.forceBySample[t] + jv);
#pragma GCC unroll 4
                for (int r = 0; r < span; ++r)
                    forced[r] += load<V>(rows.radiationResponse[from + r - t] + jv) * f;
            }
            for (int t = from + 1; t < from + span && t < n; ++t)
            {
                const V f = load<V>(rows.forceBySample[t] + jv);
                for (int r = t - from; r < span; ++r)
                    forced[r] += load<V>(rows.radiationResponse[from + r - t] + jv) * f;
            }
        }
        for (int r = 0; r < span && from + r < n; ++r)
            chunk.out[from + r] += Soundboard::outputGain * (sum(laneSums[from + r]) + sum(forced[r]));
    }
}

// Close the chunk (per sounding voice, then per board copy): the strings take the last
// sample's correction (eq. 9) or their closed form (eq. 14) and hand their force and
// displacement back; the copies stepped on their own take their last correction, the
// driven ones their closed form (eq. 19), the silent ones their free advance, and all go
// back into their voices.
template <typename V>
CDL_INLINE void closeChunk(const StringChunk& chunk, StringChunkRows& rows, ChunkState& st) noexcept
{
    constexpr int w = lanesOf<V>;
    constexpr int maxVoices = StringChunk::maxVoices;
    const int n = st.n, modes = st.modes, numBoard = st.numBoard;
    for (int j = 0; j < st.numSounding; ++j)
    {
        StringVoice& voice = *chunk.sounding[j];
        if (st.steppedStrings)
            correctCoupled<V>(voice.bank, st.displacement[j]);
        else
            advanceCoupled<V>(voice.bank, n, &rows.displacement[0][j], maxVoices);
        voice.bridgeDrive = st.force[j];
        voice.boardForce = st.displacement[j];
    }
    if (numBoard == 0 || modes == 0)
        return; // nothing to store back: without modes the copies have no state
    alignas(64) double powRe[BoardBank::capacity];
    alignas(64) double powIm[BoardBank::capacity];
    if (!st.steppedBoard) // stepped copies need no advance
        powersOf<V>(chunk.modeCos, chunk.modeSin, modes, n, powRe, powIm);
    double* drivenRe[maxVoices];
    double* drivenIm[maxVoices];
    const double* drivenShape[maxVoices];
    const double* drivenForce[maxVoices];
    int numClosed = 0;
    for (int b = 0; b < numBoard; ++b)
    {
        const int j = st.soundingOf[b];
        double* const re = st.modeRe[b];
        double* const im = st.modeIm[b];
        if (st.steppedBoard || st.fading[b])
        {
            if (j == ChunkState::noVoice)
                continue;
            // Stepped on its own: the last sample's response beta shape F.
            const V f = splat<V>(st.force[j]);
            for (int k = 0; k < modes; k += w)
            {
                const V fs = f * load<V>(st.shape[b] + k);
                store(re + k, load<V>(re + k) + fs * load<V>(chunk.modeCorrectRe + k));
                store(im + k, load<V>(im + k) + fs * load<V>(chunk.modeCorrectIm + k));
            }
        }
        else if (j != ChunkState::noVoice)
        {
            drivenRe[numClosed] = re;
            drivenIm[numClosed] = im;
            drivenShape[numClosed] = rows.shape[j];
            drivenForce[numClosed++] = &rows.forceBySample[0][j];
        }
        else
            for (int k = 0; k < modes; k += w)
            {
                const V cr = load<V>(powRe + k), ci = load<V>(powIm + k);
                const V zr = load<V>(re + k), zi = load<V>(im + k);
                store(re + k, cr * zr - ci * zi);
                store(im + k, cr * zi + ci * zr);
            }
    }
    constexpr int group = drivenGroup<V>;
    int at = 0;
    for (; at + group <= numClosed; at += group)
        advanceDrivenGroup<V, group>(*chunk.modePowers, n, modes, powRe, powIm, drivenRe + at, drivenIm + at, drivenShape + at,
                                     drivenForce + at);
    advanceDrivenRest<V, group - 1>(*chunk.modePowers, n, modes, powRe, powIm, drivenRe + at, drivenIm + at, drivenShape + at,
                                    drivenForce + at, numClosed - at);
    for (int b = 0; b < numBoard; ++b)
    {
        StringVoice& voice = *chunk.board[b];
        std::memcpy(voice.modeRe.data(), st.modeRe[b], sizeof(double) * static_cast<std::size_t>(modes));
        std::memcpy(voice.modeIm.data(), st.modeIm[b], sizeof(double) * static_cast<std::size_t>(modes));
    }
}

// The chunk of a few notes, Count voices each with its own copy and no other copy on the
// board (a single note among them): the same steps (eqs. 9 to 11, 8, 17, 18, 20), with every
// per-voice quantity held per voice in registers, so that the chain from one sample's forces
// to the next stays short.
template <typename V, int Count>
CDL_INLINE void stepOwnCopies(const StringChunk& chunk, ChunkState& st) noexcept
{
    constexpr int w = lanesOf<V>;
    // Sums per vector of a block of modes for a lone voice, to shorten its chains.
    constexpr int split = Count == 1 ? StringChunk::modeAlign / w : 1;
    const int modes = st.modes;
    double solve[Count][Count], pull[Count][Count], stepPull[Count][Count];
    double midpointLoad[Count], injectLoad[Count], radiationLoad[Count];
    double stringForce[Count], boardDisplacement[Count];
    double force[Count], displacement[Count], pulled[Count];
    bool exchanging[Count];
    for (int j = 0; j < Count; ++j)
    {
        midpointLoad[j] = st.loads[j];
        injectLoad[j] = st.injectLoads[j];
        radiationLoad[j] = st.radiationLoad[j];
        stringForce[j] = st.stringForce[j];
        boardDisplacement[j] = st.boardDisplacement[j];
        exchanging[j] = st.exchanging[j];
        force[j] = displacement[j] = pulled[j] = 0.0;
        for (int v = 0; v < Count; ++v)
        {
            solve[j][v] = chunk.exchangeSolve[v][j];
            pull[j][v] = chunk.exchangePull[v][j];
            stepPull[j][v] = st.stepPull[j][v];
        }
    }

    // Per copy and mode: its response m beta to a unit force, and its radiation, each with its shape.
    alignas(64) double injectRe[Count][BoardBank::capacity], injectIm[Count][BoardBank::capacity];
    alignas(64) double radiates[Count][BoardBank::capacity];
    for (int b = 0; b < Count; ++b)
        for (int k = 0; k < modes; k += w)
        {
            const V sh = load<V>(st.shape[b] + k);
            store(injectRe[b] + k, load<V>(chunk.modeInjectRe + k) * sh);
            store(injectIm[b] + k, load<V>(chunk.modeInjectIm + k) * sh);
            store(radiates[b] + k, load<V>(chunk.radiation + k) * sh);
        }

    for (int i = 0; i < st.n; ++i)
    {
        // Each copy's step with its voice's last force; each voice's displacement before the
        // forces' response, and each copy's radiation.
        V f[Count];
#pragma GCC unroll 4
        for (int b = 0; b < Count; ++b)
            f[b] = splat<V>(force[b]);
        V rotatedSum[Count * split] = {}, radiatedSum[Count * split] = {}; // per voice and vector of a block
        for (int at = 0; at < modes; at += split * w)
#pragma GCC unroll 8
            for (int u = 0; u < split; ++u)
            {
                const int k = at + u * w;
                const V cs = load<V>(chunk.modeCos + k), sn = load<V>(chunk.modeSin + k);
                V rotated; // the copies' displacements before their forces, summed
#pragma GCC unroll 4
                for (int b = 0; b < Count; ++b)
                {
                    double* const re = st.modeRe[b] + k;
                    double* const im = st.modeIm[b] + k;
                    const V zr = load<V>(re), zi = load<V>(im);
                    const V rotatedIm = cs * zi + sn * zr;
                    const V nextRe = cs * zr - sn * zi + load<V>(injectRe[b] + k) * f[b];
                    store(re, nextRe);
                    store(im, rotatedIm + load<V>(injectIm[b] + k) * f[b]);
                    rotated = b == 0 ? rotatedIm : rotated + rotatedIm;
                    radiatedSum[b * split + u] += load<V>(radiates[b] + k) * nextRe;
                }
#pragma GCC unroll 4
                for (int j = 0; j < Count; ++j)
                    rotatedSum[j * split + u] += load<V>(st.shape[j] + k) * rotated;
            }
        double boardNext[Count], radiated[Count];
#pragma GCC unroll 4
        for (int j = 0; j < Count; ++j)
        {
#pragma GCC unroll 8
            for (int u = 1; u < split; ++u)
            {
                rotatedSum[j * split] += rotatedSum[j * split + u];
                radiatedSum[j * split] += radiatedSum[j * split + u];
            }
            boardNext[j] = sum(rotatedSum[j * split]);
#pragma GCC unroll 4
            for (int v = 0; v < Count; ++v)
                boardNext[j] += stepPull[j][v] * force[v];
            radiated[j] = sum(radiatedSum[j * split]);
        }

        // The strings' forces, and the free midpoints.
        double freeForce[Count];
#pragma GCC unroll 4
        for (int j = 0; j < Count; ++j)
        {
            const double stringNext = stepCoupled<V>(chunk.sounding[j]->bank, displacement[j], injectLoad[j]);
            freeForce[j] = 0.5 * (stringForce[j] + stringNext) + midpointLoad[j] * displacement[j];
            stringForce[j] = stringNext;
        }

        // The exchange.
        double rhs[Count], freeDisplacement[Count];
#pragma GCC unroll 4
        for (int j = 0; j < Count; ++j)
        {
            freeDisplacement[j] = 0.5 * (boardDisplacement[j] + boardNext[j]) + pulled[j];
            boardDisplacement[j] = boardNext[j];
            rhs[j] = freeForce[j] + midpointLoad[j] * freeDisplacement[j];
        }
#pragma GCC unroll 4
        for (int j = 0; j < Count; ++j)
        {
            double solved = 0.0, pulledBy = 0.0;
#pragma GCC unroll 4
            for (int v = 0; v < Count; ++v)
            {
                solved += solve[j][v] * rhs[v];
                pulledBy += pull[j][v] * rhs[v];
            }
            force[j] = exchanging[j] ? solved : 0.0;
            pulled[j] = pulledBy;
            displacement[j] = freeDisplacement[j] + pulledBy;
        }

        // The sample, each copy heard faded in with its string.
        double out = 0.0;
#pragma GCC unroll 4
        for (int j = 0; j < Count; ++j)
            out += chunk.fade[j][i] * chunk.direct[j][i] + chunk.noise[j][i];
        double heard = 0.0;
#pragma GCC unroll 4
        for (int j = 0; j < Count; ++j)
            heard += chunk.fade[j][i] * (radiated[j] + radiationLoad[j] * force[j]);
        chunk.out[i] = out + Soundboard::outputGain * heard;
    }
    for (int j = 0; j < Count; ++j)
    {
        st.force[j] = force[j];
        st.displacement[j] = displacement[j];
    }
}

// Up to these many voices each with its own copy are stepped with their quantities in
// registers (more run faster summed).
constexpr int ownCopiesInRegisters = 2;

// The chunk's counts and choices, its copies gathered and its voices prepared; voices each
// with their own copy are stepped, strings and copies alike.
template <typename V>
CDL_INLINE void startChunk(const StringChunk& chunk, StringChunkRows& rows, ChunkState& st, bool ownCopies) noexcept
{
    constexpr int w = lanesOf<V>;
    st.n = chunk.n;
    st.modes = chunk.modes;
    st.numSounding = chunk.numSounding;
    st.numBoard = chunk.numBoard;
    st.paddedVoices = (st.numSounding + w - 1) / w * w;
    st.steppedStrings = ownCopies || st.numSounding <= steppedVoices<V>;
    st.steppedBoard = ownCopies;
    gatherCopies<V>(chunk, rows, st);
    prepareVoices<V>(chunk, rows, st);
}

// The number of sounding voices when each has its own copy, there is no other copy and they
// are few enough to be stepped in registers; else 0.
template <typename V>
CDL_INLINE int ownCopiesIn(const StringChunk& chunk) noexcept
{
    const int count = chunk.numSounding;
    if (count != chunk.numBoard || count > ownCopiesInRegisters || chunk.modes == 0)
        return 0;
    for (int b = 0; b < count; ++b)
        if (chunk.board[b] != chunk.sounding[b])
            return 0;
    return count;
}

// The chunk's start and close, once per path (they run once a chunk): defined below for
// each vector type, compiled for its instruction set.
template <typename V>
void startChunkOf(const StringChunk& chunk, StringChunkRows& rows, ChunkState& st, bool ownCopies) noexcept;
template <typename V>
void closeChunkOf(const StringChunk& chunk, StringChunkRows& rows, ChunkState& st) noexcept;

// The chunk of Count voices each with its own copy.
template <typename V, int Count>
CDL_INLINE void stepOwnChunk(StringChunk& chunk) noexcept
{
    StringChunkRows& rows = *chunk.chunkRows;
    ChunkState st;
    startChunkOf<V>(chunk, rows, st, true);
    stepOwnCopies<V, Count>(chunk, st);
    closeChunkOf<V>(chunk, rows, st);
}

template <typename V, int Count>
CDL_INLINE void stepOwnChunkOf(StringChunk& chunk, int count) noexcept
{
    if constexpr (Count > 1)
        if (count < Count)
            return stepOwnChunkOf<V, Count - 1>(chunk, count);
    stepOwnChunk<V, Count>(chunk);
}

// The chunk, sample by sample, in its stages: the board first each sample, so that its chain
// to the exchange runs while the strings take their step.
template <typename V>
CDL_INLINE void stepChunkBody(StringChunk& chunk) noexcept
{
    StringChunkRows& rows = *chunk.chunkRows;
    ChunkState st;
    startChunkOf<V>(chunk, rows, st, false);
    for (int i = 0; i < st.n; ++i)
    {
        if (st.modes > 0)
            stepSums<V>(chunk, rows, st);
        stringForces<V>(chunk, rows, st, i);
        // The sample (eq. 20).
        double out = 0.0;
        for (int j = 0; j < st.numSounding; ++j)
            out += chunk.fade[j][i] * chunk.direct[j][i] + chunk.noise[j][i];
        if (st.modes > 0)
            out += Soundboard::outputGain * exchangeAtMidpoint<V>(chunk, rows, st, i);
        chunk.out[i] = out;
    }
    if (st.modes > 0)
        radiateSums<V>(chunk, rows, st);
    closeChunkOf<V>(chunk, rows, st);
}

// The pluck bursts (the voices' noise, pink and low-pass members): per voice, white noise
// from its generator, a three-pole pink filter, two low-pass sections in transposed direct
// form II (b1 = 2 b0, b2 = b0) and a rise-and-decay envelope. A burst runs while its decaying
// envelope is above burstEnd, then stays silent as it is. The bursts run side by side, a
// voice a lane, each lane with the operations of its voice alone: those that run through the
// chunk together, one that ends within it on its own up to its end.
constexpr double burstEnd = 1e-6;

template <typename V>
struct Burst
{
    typedef std::uint32_t Seeds __attribute__((vector_size(4 * lanesOf<V>)));
    typedef std::int32_t Whole __attribute__((vector_size(4 * lanesOf<V>)));

    Seeds seed;
    V pink[3];
    V b0[2], a1[2], a2[2], z1[2], z2[2];
    V decayEnv, riseEnv, decayStep, riseStep, level, norm;

    // One sample, before the envelopes' step.
    CDL_INLINE V next() noexcept
    {
        seed = seed * 1664525u + 1013904223u;
        const V white = __builtin_convertvector(reinterpret_cast<Whole>(seed >> 8), V) * (1.0 / 8388608.0) - 1.0;
        pink[0] = 0.99765 * pink[0] + 0.099046 * white;
        pink[1] = 0.963 * pink[1] + 0.2965164 * white;
        pink[2] = 0.57 * pink[2] + 1.0526913 * white;
        V x = pink[0] + pink[1] + pink[2] + 0.1848 * white;
#pragma GCC unroll 2
        for (int section = 0; section < 2; ++section)
        {
            const V y = b0[section] * x + z1[section];
            z1[section] = 2.0 * b0[section] * x - a1[section] * y + z2[section];
            z2[section] = b0[section] * x - a2[section] * y;
            x = y;
        }
        const V out = (decayEnv - riseEnv) * x * level * norm;
        decayEnv *= decayStep;
        riseEnv *= riseStep;
        return out;
    }
};

// Per lane below count, a member of that lane's voice; the spare lanes repeat the first.
template <typename V>
CDL_INLINE V gather(StringVoice* const* lanes, int count, double StringVoice::PluckBurst::*member) noexcept
{
    alignas(64) double values[lanesOf<V>];
    for (int l = 0; l < lanesOf<V>; ++l)
        values[l] = lanes[l < count ? l : 0]->burst.*member;
    return load<V>(values);
}

template <typename V, std::size_t N>
CDL_INLINE V gather(StringVoice* const* lanes, int count, std::array<double, N> StringVoice::PluckBurst::*member, int index) noexcept
{
    alignas(64) double values[lanesOf<V>];
    for (int l = 0; l < lanesOf<V>; ++l)
        values[l] = (lanes[l < count ? l : 0]->burst.*member)[static_cast<std::size_t>(index)];
    return load<V>(values);
}

template <typename V>
CDL_INLINE void scatter(V value, StringVoice* const* lanes, int count, double StringVoice::PluckBurst::*member) noexcept
{
    alignas(64) double values[lanesOf<V>];
    store(values, value);
    for (int l = 0; l < count; ++l)
        lanes[l]->burst.*member = values[l];
}

template <typename V, std::size_t N>
CDL_INLINE void scatter(V value, StringVoice* const* lanes, int count, std::array<double, N> StringVoice::PluckBurst::*member, int index) noexcept
{
    alignas(64) double values[lanesOf<V>];
    store(values, value);
    for (int l = 0; l < count; ++l)
        (lanes[l]->burst.*member)[static_cast<std::size_t>(index)] = values[l];
}

// A vector of bursts from its lanes' voices (count of them, at most the lanes), and back.
template <typename V>
CDL_INLINE void loadBursts(Burst<V>& b, StringVoice* const* lanes, int count) noexcept
{
    constexpr int w = lanesOf<V>;
    std::uint32_t seeds[w];
    for (int l = 0; l < w; ++l)
        seeds[l] = lanes[l < count ? l : 0]->burst.seed;
    std::memcpy(&b.seed, seeds, sizeof seeds);
    for (int p = 0; p < 3; ++p)
        b.pink[p] = gather<V>(lanes, count, &StringVoice::PluckBurst::pinkState, p);
    for (int section = 0; section < 2; ++section)
    {
        b.b0[section] = gather<V>(lanes, count, &StringVoice::PluckBurst::lowpassB0, section);
        b.a1[section] = gather<V>(lanes, count, &StringVoice::PluckBurst::lowpassA1, section);
        b.a2[section] = gather<V>(lanes, count, &StringVoice::PluckBurst::lowpassA2, section);
        b.z1[section] = gather<V>(lanes, count, &StringVoice::PluckBurst::lowpassZ1, section);
        b.z2[section] = gather<V>(lanes, count, &StringVoice::PluckBurst::lowpassZ2, section);
    }
    b.decayEnv = gather<V>(lanes, count, &StringVoice::PluckBurst::decayEnv);
    b.riseEnv = gather<V>(lanes, count, &StringVoice::PluckBurst::riseEnv);
    b.decayStep = gather<V>(lanes, count, &StringVoice::PluckBurst::decayStep);
    b.riseStep = gather<V>(lanes, count, &StringVoice::PluckBurst::riseStep);
    b.level = gather<V>(lanes, count, &StringVoice::PluckBurst::level);
    b.norm = gather<V>(lanes, count, &StringVoice::PluckBurst::norm);
}

template <typename V>
CDL_INLINE void storeBursts(const Burst<V>& b, StringVoice* const* lanes, int count) noexcept
{
    constexpr int w = lanesOf<V>;
    std::uint32_t seeds[w];
    std::memcpy(seeds, &b.seed, sizeof seeds);
    for (int l = 0; l < count; ++l)
        lanes[l]->burst.seed = seeds[l];
    for (int p = 0; p < 3; ++p)
        scatter<V>(b.pink[p], lanes, count, &StringVoice::PluckBurst::pinkState, p);
    for (int section = 0; section < 2; ++section)
    {
        scatter<V>(b.z1[section], lanes, count, &StringVoice::PluckBurst::lowpassZ1, section);
        scatter<V>(b.z2[section], lanes, count, &StringVoice::PluckBurst::lowpassZ2, section);
    }
    scatter<V>(b.decayEnv, lanes, count, &StringVoice::PluckBurst::decayEnv);
    scatter<V>(b.riseEnv, lanes, count, &StringVoice::PluckBurst::riseEnv);
}

// n samples of count bursts side by side, in Groups vectors run together (count more than
// the lanes of Groups - 1 of them, at most those of Groups), into rows[l].
template <typename V, int Groups>
CDL_INLINE void burstsSideBySide(StringVoice* const* lanes, double* const* rows, int count, int n) noexcept
{
    constexpr int w = lanesOf<V>;
    Burst<V> bursts[Groups];
    int counts[Groups];
    for (int g = 0; g < Groups; ++g)
    {
        counts[g] = std::min(w, count - g * w);
        loadBursts<V>(bursts[g], lanes + g * w, counts[g]);
    }
    alignas(64) double samples[Groups][chunkLength][w];
    for (int i = 0; i < n; ++i)
#pragma GCC unroll 4
        for (int g = 0; g < Groups; ++g)
            store(samples[g][i], bursts[g].next());
    for (int g = 0; g < Groups; ++g)
    {
        for (int l = 0; l < counts[g]; ++l)
            for (int i = 0; i < n; ++i)
                rows[g * w + l][i] = samples[g][i][l];
        storeBursts<V>(bursts[g], lanes + g * w, counts[g]);
    }
}

// Up to Groups vectors of bursts run together, in as few as count needs.
template <typename V, int Groups>
CDL_INLINE void burstsInGroups(StringVoice* const* lanes, double* const* rows, int count, int n) noexcept
{
    if constexpr (Groups > 1)
        if (count <= (Groups - 1) * lanesOf<V>)
            return burstsInGroups<V, Groups - 1>(lanes, rows, count, n);
    burstsSideBySide<V, Groups>(lanes, rows, count, n);
}

// Vectors of bursts that run together, their chains interleaved.
constexpr int burstGroups = 2;

// The bursts of count voices over n samples, into out[j] (overwritten).
template <typename V>
CDL_INLINE void renderNoiseBody(StringVoice* const* voices, int count, int n, double (*out)[chunkLength]) noexcept
{
    constexpr int w = lanesOf<V>;
    StringVoice* running[StringChunk::maxVoices];
    double* runningRows[StringChunk::maxVoices];
    int numRunning = 0;
    for (int j = 0; j < count; ++j)
    {
        StringVoice& voice = *voices[j];
        // The envelope only falls: a burst above the end at the chunk's last sample runs
        // through it (the margin covers the power's rounding); else it is stepped to its end.
        double stepToLast = 1.0, base = voice.burst.decayStep;
        for (int e = n - 1; e > 0; e >>= 1, base *= base)
            if ((e & 1) != 0)
                stepToLast *= base;
        int end = n;
        if (!(voice.burst.decayEnv * stepToLast * (1.0 - 1e-12) > burstEnd))
        {
            double env = voice.burst.decayEnv;
            for (end = 0; end < n && env > burstEnd; ++end)
                env *= voice.burst.decayStep;
        }
        if (end == n)
        {
            running[numRunning] = &voice;
            runningRows[numRunning++] = out[j];
            continue;
        }
        StringVoice* const alone[] = { &voice };
        double* const row[] = { out[j] };
        if (end > 0)
            burstsSideBySide<V, 1>(alone, row, 1, end);
        std::fill(out[j] + end, out[j] + n, 0.0);
    }
    for (int at = 0; at < numRunning; at += burstGroups * w)
        burstsInGroups<V, burstGroups>(running + at, runningRows + at, std::min(burstGroups * w, numRunning - at), n);
}

// Independent recurrences the direct partials run in, on every path.
constexpr int directChains = 6;

// One path's kernels, named after it, each compiled for its instruction set (target).
#define CDL_PATH_KERNELS(path, Name, V, target)                                                                             \
    template <>                                                                                                            \
    target __attribute__((noinline)) void startChunkOf<V>(const StringChunk& chunk, StringChunkRows& rows, ChunkState& st, \
                                                          bool ownCopies) noexcept                                         \
    {                                                                                                                      \
        startChunk<V>(chunk, rows, st, ownCopies);                                                                         \
    }                                                                                                                      \
    template <>                                                                                                            \
    target __attribute__((noinline)) void closeChunkOf<V>(const StringChunk& chunk, StringChunkRows& rows,                 \
                                                          ChunkState& st) noexcept                                         \
    {                                                                                                                      \
        closeChunk<V>(chunk, rows, st);                                                                                    \
    }                                                                                                                      \
    target double renderDirect##Name(PartialBank& bank, int n, double* out) noexcept                                       \
    {                                                                                                                      \
        return renderDirectBody<V, directChains>(bank, n, out);                                                            \
    }                                                                                                                      \
    target __attribute__((noinline)) void stepOwn##Name(StringChunk& chunk, int count) noexcept                            \
    {                                                                                                                      \
        stepOwnChunkOf<V, ownCopiesInRegisters>(chunk, count);                                                             \
    }                                                                                                                      \
    target __attribute__((noinline)) void stepMany##Name(StringChunk& chunk) noexcept { stepChunkBody<V>(chunk); }        \
    target void stepChunk##Name(StringChunk& chunk) noexcept                                                               \
    {                                                                                                                      \
        const int own = ownCopiesIn<V>(chunk);                                                                             \
        own > 0 ? stepOwn##Name(chunk, own) : stepMany##Name(chunk);                                                       \
    }                                                                                                                      \
    target void bridgeResponse##Name(const PartialBank& bank, double* response) noexcept                                   \
    {                                                                                                                      \
        bridgeResponseBody<V>(bank, response);                                                                             \
    }                                                                                                                      \
    target void radiationResponse##Name(const double* shape, const BoardBank& board, const StringModePowers& powers,      \
                                        double* response) noexcept                                                         \
    {                                                                                                                      \
        radiationResponseBody<V>(shape, board, powers, response);                                                          \
    }                                                                                                                      \
    target void renderNoise##Name(StringVoice* const* voices, int count, int n, double (*out)[chunkLength]) noexcept      \
    {                                                                                                                      \
        renderNoiseBody<V>(voices, count, n, out);                                                                         \
    }                                                                                                                      \
    const StringKernels path##Kernels { renderDirect##Name, stepChunk##Name, bridgeResponse##Name,                       \
                                        radiationResponse##Name, renderNoise##Name, SimdPath::path };

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CDL_AVX2 __attribute__((target("avx2,fma")))
#define CDL_AVX512 __attribute__((target("avx2,fma,avx512f,avx512dq,avx512vl")))
#else // never chosen: the generic vectors stand in
#define CDL_AVX2
#define CDL_AVX512
#endif
CDL_PATH_KERNELS(plain, Plain, Vec2, )
CDL_PATH_KERNELS(avx2, Avx2, Vec4, CDL_AVX2)
CDL_PATH_KERNELS(avx512, Avx512, Vec8, CDL_AVX512)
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
