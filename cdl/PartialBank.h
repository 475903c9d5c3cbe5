#pragma once

#include <cstddef>
#include <vector>

namespace cdl
{

/** The hot per-sample state of one string's partials in structure-of-arrays form: the
    board-coupled partials first, padded with silent partials to the widest vector, then
    the direct ones, padded likewise. Storage is sized once by allocate;
    the audio thread only fills it. */
class PartialBank
{
public:
    static constexpr int coupledAlign = 8; // the widest vector, in doubles
    static constexpr int directAlign = 8;  // the widest vector, in doubles

    PartialBank() = default;
    PartialBank(const PartialBank&) = delete; // the array pointers point into its own storage
    PartialBank& operator=(const PartialBank&) = delete;

    /** Sizes the arrays for up to capacity partials. Not for the audio thread. */
    void allocate(int capacity);

    /** Lays out coupled and direct partials and clears every entry, padding included. */
    void layout(int coupled, int direct) noexcept;

    /** Index of the i-th partial in oscillator order (coupled first). */
    int indexOf(int i) const noexcept { return i < coupledCount ? i : directBegin + (i - coupledCount); }

    static int padded(int count, int align) noexcept { return (count + align - 1) / align * align; }

    double* re = nullptr;
    double* im = nullptr;
    double* stepCos = nullptr;   // r cos(w)
    double* stepSin = nullptr;   // r sin(w)
    double* recurrence = nullptr; // 2 r cos(w): output recurrence y[n+1] = this y[n] - |m|^2 y[n-1]
    double* stepNorm = nullptr;  // |m|^2 = r^2
    double* advanceRe = nullptr; // m^64, the phasor's advance over a whole chunk
    double* advanceIm = nullptr;
    double* outputPerIm = nullptr; // the direct output per unit of im (a direct partial's outIm)
    double* outputPerRe = nullptr; // the direct output per unit of re (its outRe)
    double* bridgeOut = nullptr;  // weight of im in the bridge force; 0 for a silenced partial
    double* correctRe = nullptr;  // beta: the step's response to the board's midpoint displacement
    double* correctIm = nullptr;
    double* injectRe = nullptr;   // m beta: the same one sample later, applied with the next step
    double* injectIm = nullptr;
    int coupledCount = 0;
    int coupledPadded = 0;
    int directBegin = 0;
    int directCount = 0;
    int directPadded = 0;

private:
    static constexpr int arrays = 15;
    std::vector<double> storage;
    std::size_t stride = 0;
};

} // namespace cdl
