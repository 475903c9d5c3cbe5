#pragma once

#include "cdl/BoardBank.h"
#include "cdl/PartialBank.h"
#include "cdl/SimdPath.h"

namespace cdl
{

struct StringVoice;
struct StringChunkRows;
struct StringModePowers;

/** What the string engine's per-sample loop needs for one chunk of up to 64 samples. */
struct StringChunk
{
    static constexpr int length = 64;
    static constexpr int maxVoices = 16;

    int n = 0;
    int numSounding = 0;
    int numBoard = 0;
    static constexpr int modeAlign = 16; // two of the widest vectors
    static_assert(BoardBank::capacity % modeAlign == 0);

    int modes = 0;         // padded to a multiple of modeAlign; the padding stays zero
    bool coupled = true;
    double inverseSampleRate = 0.0;
    double feedbackScale = 1.0;
    StringVoice* sounding[maxVoices] = {};
    StringVoice* board[maxVoices] = {};
    const double (*fade)[length] = nullptr;
    const double (*direct)[length] = nullptr;
    const double (*noise)[length] = nullptr;
    const double* modeCos = nullptr;
    const double* modeSin = nullptr;
    const double* modeCorrectRe = nullptr; // per mode, beta: the step's response to its midpoint force
    const double* modeCorrectIm = nullptr;
    const double* modeInjectRe = nullptr;  // m beta: the same one sample later
    const double* modeInjectIm = nullptr;
    const StringModePowers* modePowers = nullptr; // beta m^p, for the copies' states at the chunk's end
    const double* radiation = nullptr; // omega_k x radiation factor, zero in the padding
    // The midpoint exchange over the sounding voices, in their order, column by column: with G
    // the bridge displacement per unit of bridge force and L = diag(midpointLoad), the solve
    // N = (I - L G)^-1 and the displacement G N that the solved force gives.
    const double (*exchangeSolve)[maxVoices] = nullptr;
    const double (*exchangePull)[maxVoices] = nullptr;
    StringChunkRows* chunkRows = nullptr; // the kernel's working rows
    double* out = nullptr;             // n samples, overwritten
};

/** The kernel's working rows for one chunk, each on whole cache lines. Per board copy, its
    modes' real and imaginary parts and its bridge shape. Per sounding voice, the bridge
    shape of its copy. Per sample or lag and sounding voice, in the voices' order: the bridge
    force of its coupled partials' response to a unit displacement that lag earlier, their
    free bridge force after each sample's step, the midpoint displacement at each sample, its
    copy's radiation that lag after a unit force, and the midpoint force at each sample.
    Made zero. */
struct alignas(64) StringChunkRows
{
    double copies[StringChunk::maxVoices][3][BoardBank::capacity]; // per copy: its state and shape
    double shape[StringChunk::maxVoices][BoardBank::capacity];
    double response[StringChunk::length][StringChunk::maxVoices];
    double freeForce[StringChunk::length][StringChunk::maxVoices];
    double displacement[StringChunk::length][StringChunk::maxVoices];
    double radiationResponse[StringChunk::length][StringChunk::maxVoices];
    double forceBySample[StringChunk::length][StringChunk::maxVoices];
    double shapeByMode[BoardBank::capacity][StringChunk::maxVoices]; // the voices' bridge shapes, by mode
    int columns = 0; // the voices' columns last written; those past them are zero
};

/** Per power p below a chunk's length and per mode of the current board, beta m^p: the
    mode's state p samples after a unit midpoint force, zero in the padding. */
struct alignas(64) StringModePowers
{
    double re[StringChunk::length][BoardBank::capacity];
    double im[StringChunk::length][BoardBank::capacity];
};

/** The string engine's vectorised kernels, compiled once per instruction-set path. */
struct StringKernels
{
    /** Renders n samples of a bank's direct partials into out (overwritten), advances their
        phasors and returns the sum of their amplitudes afterwards. */
    double (*renderDirect)(PartialBank& bank, int n, double* out) noexcept;

    /** Steps the coupled partials and the board copies of a chunk sample by sample. */
    void (*stepChunk)(StringChunk& chunk) noexcept;

    /** The bridge force of a bank's coupled partials, lag samples after a unit midpoint
        displacement, into response[lag] for lags 1 to StringChunk::length - 1 (and 0 at 0),
        from their steps and their responses m beta. */
    void (*bridgeResponse)(const PartialBank& bank, double* response) noexcept;

    /** The radiation of a board copy with this bridge shape, lag samples after a unit midpoint
        force, into response[lag] for lags 0 to StringChunk::length - 1, from the board's
        radiation and its responses beta m^lag. */
    void (*radiationResponse)(const double* shape, const BoardBank& board, const StringModePowers& powers,
                              double* response) noexcept;

    /** Renders n samples of the pluck bursts of count voices into out[j] (overwritten) and
        advances their generators, filters and envelopes. */
    void (*renderNoise)(StringVoice* const* voices, int count, int n, double (*out)[StringChunk::length]) noexcept;

    SimdPath path;
};

/** The kernels for a path; an unsupported path gets the best supported one below it. */
const StringKernels& stringKernelsFor(SimdPath path) noexcept;

} // namespace cdl
