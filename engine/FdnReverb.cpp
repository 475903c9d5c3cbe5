#include "engine/FdnReverb.h"

#include "engine/SynthParams.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr float lineDelays48k[FdnReverb::numLines] = { 1087, 1283, 1499, 1733, 1993, 2251, 2557, 2879 };

constexpr double tapTimesLeftMs[FdnReverb::numTaps] = { 4.3, 7.1, 10.9, 14.3, 19.7, 24.1,
                                                        30.7, 37.3, 45.1, 53.9, 62.3, 71.3 };
constexpr double tapTimesRightMs[FdnReverb::numTaps] = { 5.7, 8.9, 12.7, 17.3, 22.1, 27.9,
                                                         34.3, 41.9, 49.7, 57.1, 66.7, 74.9 };
constexpr float tapGains[FdnReverb::numTaps] = { 0.6f, -0.52f, 0.46f, 0.4f, -0.35f, 0.31f,
                                                 0.27f, -0.24f, 0.21f, -0.18f, 0.16f, 0.14f };

constexpr float feedSigns[FdnReverb::numLines] = { 1, 1, -1, -1, 1, -1, -1, 1 };

// Per space: T60 s, low-band T60 factor, line scale, tap scale, pre-delay ms,
// early level, late level, damping at damp 0.5, stereo width.
struct Space { float t60, lowFactor, size, tapScale, preDelayMs, early, late, damping, width; };
constexpr Space spaces[std::size (ReverbParams::Spec::spaceNames)] = {
    { 0.7f, 0.85f, 0.55f, 0.5f, 4.0f, 1.0f, 0.8f, 0.45f, 0.7f },   // Room
    { 1.8f, 1.0f, 1.0f, 1.0f, 18.0f, 0.8f, 1.0f, 0.5f, 0.9f },     // Theatre
    { 6.5f, 1.3f, 1.9f, 1.9f, 45.0f, 0.45f, 1.1f, 0.7f, 1.0f },    // Cathedral
};

// Limits to [low, high]; NaN gives low.
float limited (float value, float low, float high) noexcept
{
    return value >= low ? (value <= high ? value : high) : low;
}

// Limits to a parameter's range; NaN gives its lowest value.
float limited (float value, const ParamSpec& spec) noexcept
{
    return limited (value, (float) spec.lowest, (float) spec.highest);
}

typedef int Int4 __attribute__((vector_size (16)));

// A smoother whose step changes nothing stays where it is, so its steps can be skipped.
inline bool isStill (float value, float target, float coef) noexcept
{
    return value + (target - value) * coef == value;
}

constexpr int chunkSize = 64;
constexpr float glide = 0.0004f; // the step of the lengths, taps and pre-delay toward their targets

inline float allPass (float* buffer, int mask, int& writePos, int length, float x) noexcept
{
    // Read as any line is read, at a whole delay (weight 0 on the neighbour, which
    // still passes on a non-finite value).
    const float a = buffer[(writePos - length) & mask];
    const float v = a + (buffer[(writePos - length - 1) & mask] - a) * 0.0f;
    const float u = x + 0.6f * v;
    buffer[writePos] = u;
    writePos = (writePos + 1) & mask;
    return v - 0.6f * u;
}

// The unnormalised 8x8 Hadamard transform of lines 0-3 (lo) and 4-7 (hi) in place,
// with the butterflies' order and operations (a difference as the sum with the negation).
inline void hadamard8 (Float4& lo, Float4& hi) noexcept
{
    const Float4 alternate = { 1.0f, -1.0f, 1.0f, -1.0f }, pairs = { 1.0f, 1.0f, -1.0f, -1.0f };
    const auto halves = [&] (Float4 v)
    {
        v = __builtin_shufflevector (v, v, 0, 0, 2, 2) + __builtin_shufflevector (v, v, 1, 1, 3, 3) * alternate;
        return __builtin_shufflevector (v, v, 0, 1, 0, 1) + __builtin_shufflevector (v, v, 2, 3, 2, 3) * pairs;
    };
    const Float4 a = halves (lo), b = halves (hi);
    lo = a + b;
    hi = a - b;
}

// sin (2 pi phase) for phase in [0, 1): Taylor polynomial to t^9 on [-pi/2, pi/2], error below 4e-6.
inline Float4 sinCycle (Float4 phase) noexcept
{
    Float4 x = phase - 0.5f;                      // [-0.5, 0.5): sin (2 pi phase) = -sin (2 pi x)
    x = x > 0.25f ? 0.5f - x : (x < -0.25f ? -0.5f - x : x);
    const Float4 t = 6.28318530717958f * x;
    const Float4 t2 = t * t;
    return -t * (1.0f + t2 * (-1.0f / 6.0f + t2 * (1.0f / 120.0f + t2 * (-1.0f / 5040.0f + t2 * (1.0f / 362880.0f)))));
}

} // namespace

// The stages of process, each called once per block or chunk, are inlined into it.
#define FDN_STAGE [[gnu::always_inline]] inline

struct FdnReverb::Block
{
    const Space& space;
    float length[numLines], gainHigh[numLines], gainLow[numLines]; // per line
    float tapL[numTaps], tapR[numTaps];                             // early-reflection times, samples
    float preDelay, damping, depth;                                 // samples, 0-1, samples
    bool linesGliding;
    int networkRun;
};

// The lines' filter states and modulation, and the block's per-line settings: lines 0-3 and
// 4-7 in one vector each.
struct FdnReverb::Network
{
    Float4 low[2], damped[2], phase[2], smoothLen[2], targetLen[2], increment[2], gLow[2], gHigh[2], signs[2];
};

// Where a chunk's samples are, and how the pre-delay stands at its start. Apart from the
// chunk's buffers, these stay values the compiler holds in registers, with n known to be at
// most a chunk (the tap loops unroll on it).
struct FdnReverb::Span
{
    float* left;
    float* right; // equal to left for one channel
    int n;
    int firstWrite; // the pre-delay's write index
    bool preDelaySettled;
};

// The chunk's samples between the stages.
struct FdnReverb::Chunk
{
    float preDelayAt[chunkSize], earlyL[chunkSize], earlyR[chunkSize];
    float diffused[chunkSize]; // the left pre-delay's output, then the network's input
    float delayedR[chunkSize]; // the right pre-delay's output
    alignas (16) float lineOut[chunkSize][numLines];
    Float4 lineMark; // what the chunk wrote into the lines, times 0
};

FdnReverb::FdnReverb (ReverbParams* reverbParams) : params (reverbParams) {}

void FdnReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double k = newSampleRate / 48000.0;
    const float modulationDepth = (float) newSampleRate * 0.0002f;

    for (int j = 0; j < numLines; ++j)
    {
        baseLength[j] = (float) (lineDelays48k[j] * k);
        lines[j].setMinimumSize ((int) (modulationDepth + baseLength[j] * 2.2f + 16.0f) + 4);
        lfoPhase[j] = (float) j * 0.125f;
        lfoIncrement[j] = (float) ((0.07 + 0.023 * j) / newSampleRate);
    }

    preDelayL.setMinimumSize (4 + (int) (newSampleRate * 0.5));
    preDelayR.setMinimumSize (4 + (int) (newSampleRate * 0.5));

    diffuser1Length = (int) (k * 149.0);
    diffuser1.setMinimumSize (diffuser1Length + 6);
    diffuser2Length = (int) (k * 113.0);
    diffuser2.setMinimumSize (diffuser2Length + 6);

    const auto smoothing = [newSampleRate] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (newSampleRate * seconds))); };
    dryCoef = wetCoef = inputGainCoef = smoothing (0.01);
    fadeCoef = smoothing (0.005);
    highPassCoef = (float) (1.0 - std::exp (-753.9822368615496 / newSampleRate));
    crossoverCoef = (float) (1.0 - std::exp (-1570.796326794895 / newSampleRate));

    reset();
    snapPending = true;
    smoothersReady = false;
    cleared = true;
}

void FdnReverb::reset() noexcept
{
    for (auto& line : lines)
        line.clear();
    preDelayL.clear();
    preDelayR.clear();
    diffuser1.clear();
    diffuser2.clear();
    std::fill (std::begin (lowState), std::end (lowState), 0.0f);
    std::fill (std::begin (dampState), std::end (dampState), 0.0f);
    highPassL = highPassR = 0.0f;
}

FdnReverb::View FdnReverb::view() const noexcept
{
    return { lines, preDelayL, preDelayR, diffuser1, diffuser2, diffuser1Length, diffuser2Length,
             currentSpace, cleared, inputGain, inputGainTarget, fade, smoothLength, lowState, dampState, highPassR };
}

// The gains' targets from the mix and the mute; the first block after prepare starts at them.
FDN_STAGE void FdnReverb::followParameters() noexcept
{
    const float mix = limited (params->mix.load(), ReverbParams::Spec::mix);
    const float theta = mix * juce::MathConstants<float>::halfPi;
    dryTarget = std::cos (theta);
    wetTarget = std::sin (theta) * 1.6f;
    inputGainTarget = params->muted.load() ? 0.0f : 1.0f;

    if (! smoothersReady)
    {
        dry = dryTarget;
        wet = wetTarget;
        inputGain = inputGainTarget;
        fade = fadeTarget = 1.0f;
        smoothersReady = true;
    }
}

// Mix 0 with the wet gain decayed: the buffers are cleared once, and only the dry gain moves.
FDN_STAGE void FdnReverb::bypass (float* left, float* right, int numSamples, int requestedSpace) noexcept
{
    wet = 0.0f;
    if (! cleared)
    {
        reset();
        cleared = true;
    }
    currentSpace = requestedSpace;
    snapPending = true;

    const bool stereo = right != left;
    for (int i = 0; i < numSamples; ++i)
    {
        // Lands on the target once a step no longer moves it, so a settled bypass is exact.
        const float next = dry + (dryTarget - dry) * dryCoef;
        dry = next == dry ? dryTarget : next;
        left[i] *= dry;
        if (stereo)
            right[i] *= dry;
    }
}

// Another space fades the wet signal out, switches and clears while it is silent, then fades
// it in; a change taken back before the switch fades the current space in again.
FDN_STAGE void FdnReverb::followSpace (int requestedSpace) noexcept
{
    if (requestedSpace == currentSpace)
    {
        fadeTarget = 1.0f;
        return;
    }

    fadeTarget = 0.0f;
    if (fade < 0.01f)
    {
        currentSpace = requestedSpace;
        reset();
        snapPending = true;
        fadeTarget = 1.0f;
    }
}

// The space's line lengths, two-band gains, tap times, pre-delay and damping for this block;
// after a switch or a bypass the smoothed positions start at them.
FDN_STAGE FdnReverb::Block FdnReverb::settingsForBlock() noexcept
{
    Block b { spaces[currentSpace], {}, {}, {}, {}, {}, 0.0f, 0.0f, 0.0f, false, 1 };
    const Space& space = b.space;
    const float sr = (float) sampleRate;
    const float t60 = limited (limited (params->decay.load(), ReverbParams::Spec::decay) * space.t60, 0.1f, 20.0f);

    for (int j = 0; j < numLines; ++j)
    {
        b.length[j] = space.size * baseLength[j];
        b.gainHigh[j] = std::pow (10.0f, -3.0f * b.length[j] / (t60 * sr));
        b.gainLow[j] = std::pow (10.0f, -3.0f * b.length[j] / (t60 * space.lowFactor * sr));
    }

    for (int t = 0; t < numTaps; ++t)
    {
        b.tapL[t] = (float) (tapTimesLeftMs[t] * 0.001 * sampleRate) * space.tapScale;
        b.tapR[t] = (float) (tapTimesRightMs[t] * 0.001 * sampleRate) * space.tapScale;
    }

    b.preDelay = space.preDelayMs * 0.001f * sr;
    b.damping = limited ((limited (params->damp.load(), ReverbParams::Spec::damp) - 0.5f) * 0.8f + space.damping, 0.0f, 1.0f)
                * 0.85f;
    b.depth = sr * 0.0002f;

    if (snapPending)
    {
        std::copy (std::begin (b.length), std::end (b.length), std::begin (smoothLength));
        std::copy (std::begin (b.tapL), std::end (b.tapL), std::begin (smoothTapL));
        std::copy (std::begin (b.tapR), std::end (b.tapR), std::begin (smoothTapR));
        smoothPreDelay = b.preDelay;
        snapPending = false;
    }

    float shortestLength = b.length[0];
    for (int j = 0; j < numLines; ++j)
    {
        b.linesGliding = b.linesGliding || smoothLength[j] != b.length[j]; // a step at the target changes nothing
        shortestLength = juce::jmin (shortestLength, smoothLength[j], b.length[j]);
    }

    // Every line is read at least this many samples behind its write index (the glide stays
    // between its start and its target), so a run of that many samples reads only what was
    // written before the run: its reads are done first, then its feedback is computed.
    b.networkRun = juce::jlimit (1, chunkSize, (int) (shortestLength - b.depth) - 1);
    return b;
}

FDN_STAGE FdnReverb::Network FdnReverb::loadNetwork (const Block& block) const noexcept
{
    Network net;
    for (int h = 0; h < 2; ++h)
    {
        net.low[h] = loadFloat4 (lowState + 4 * h);
        net.damped[h] = loadFloat4 (dampState + 4 * h);
        net.phase[h] = loadFloat4 (lfoPhase + 4 * h);
        net.smoothLen[h] = loadFloat4 (smoothLength + 4 * h);
        net.targetLen[h] = loadFloat4 (block.length + 4 * h);
        net.increment[h] = loadFloat4 (lfoIncrement + 4 * h);
        net.gLow[h] = loadFloat4 (block.gainLow + 4 * h);
        net.gHigh[h] = loadFloat4 (block.gainHigh + 4 * h);
        net.signs[h] = loadFloat4 (feedSigns + 4 * h);
    }
    return net;
}

FDN_STAGE void FdnReverb::storeNetwork (const Network& net) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        storeFloat4 (lowState + 4 * h, net.low[h]);
        storeFloat4 (dampState + 4 * h, net.damped[h]);
        storeFloat4 (lfoPhase + 4 * h, net.phase[h]);
        storeFloat4 (smoothLength + 4 * h, net.smoothLen[h]);
    }
}

// The input, at the input gain, into both pre-delay lines (one size, one write index), with
// the chunk's smoothed pre-delay positions.
//
// Pre-delay input, early reflections and the diffusion input are computed a chunk at a
// time: every pre-delay read lies at least one sample and at most 187.3 ms behind its own
// sample, so writing the chunk first reads the same values as sample-by-sample processing,
// without the serial tap sums.
FDN_STAGE void FdnReverb::feedPreDelay (const Span& span, Chunk& c, const Block& block) noexcept
{
    float* const preL = preDelayL.data();
    float* const preR = preDelayR.data();
    const int preMask = preDelayL.mask;
    const bool inputSettled = isStill (inputGain, inputGainTarget, inputGainCoef);

    for (int k = 0; k < span.n; ++k)
    {
        if (! inputSettled)
            inputGain += (inputGainTarget - inputGain) * inputGainCoef;
        const int w = (span.firstWrite + k) & preMask;
        preL[w] = inputGain * span.left[k];
        preR[w] = inputGain * span.right[k];
        if (! span.preDelaySettled)
            smoothPreDelay += (block.preDelay - smoothPreDelay) * glide;
        c.preDelayAt[k] = smoothPreDelay;
        c.earlyL[k] = c.earlyR[k] = 0.0f;
    }
    preDelayL.writePos = preDelayR.writePos = (span.firstWrite + span.n) & preMask;
}

// Twelve taps per side behind the pre-delay, each gliding toward its time.
FDN_STAGE void FdnReverb::addEarlyReflections (const Span& span, Chunk& c, const Block& block) noexcept
{
    for (int t = 0; t < numTaps; ++t)
    {
        float tl = smoothTapL[t], tr = smoothTapR[t];

        // At its target a glide step changes nothing, so a settled tap reads at one position.
        if (span.preDelaySettled && tl == block.tapL[t] && tr == block.tapR[t])
        {
            preDelayL.accumulateBehind (span.firstWrite + 1, block.preDelay + tl, tapGains[t], c.earlyL, span.n);
            preDelayR.accumulateBehind (span.firstWrite + 1, block.preDelay + tr, tapGains[t], c.earlyR, span.n);
            continue;
        }

        for (int k = 0; k < span.n; ++k)
        {
            tl += (block.tapL[t] - tl) * glide;
            tr += (block.tapR[t] - tr) * glide;
            c.earlyL[k] += tapGains[t] * preDelayL.readBehind (span.firstWrite + k + 1, c.preDelayAt[k] + tl);
            c.earlyR[k] += tapGains[t] * preDelayR.readBehind (span.firstWrite + k + 1, c.preDelayAt[k] + tr);
        }
        smoothTapL[t] = tl;
        smoothTapR[t] = tr;
    }
}

// Both pre-delays read at the pre-delay, summed to one channel and passed through the two
// all-passes: the network's input.
FDN_STAGE void FdnReverb::diffuse (const Span& span, Chunk& c, const Block& block) noexcept
{
    if (span.preDelaySettled)
    {
        preDelayL.readRunBehind (span.firstWrite + 1, block.preDelay, c.diffused, span.n);
        preDelayR.readRunBehind (span.firstWrite + 1, block.preDelay, c.delayedR, span.n);
    }
    else
    {
        for (int k = 0; k < span.n; ++k)
        {
            c.diffused[k] = preDelayL.readBehind (span.firstWrite + k + 1, c.preDelayAt[k]);
            c.delayedR[k] = preDelayR.readBehind (span.firstWrite + k + 1, c.preDelayAt[k]);
        }
    }

    // Each all-pass reads before it writes, sample by sample: the second one only needs the
    // first one's output, so each runs over the chunk on its own.
    float* const b1 = diffuser1.data();
    float* const b2 = diffuser2.data();
    for (int k = 0; k < span.n; ++k)
    {
        const float x = (c.diffused[k] + c.delayedR[k]) * 0.5f;
        c.diffused[k] = allPass (b1, diffuser1.mask, diffuser1.writePos, diffuser1Length, x);
    }
    for (int k = 0; k < span.n; ++k)
        c.diffused[k] = allPass (b2, diffuser2.mask, diffuser2.writePos, diffuser2Length, c.diffused[k]);
}

// The eight lines, in runs short enough that a run reads only what earlier runs wrote: each
// line read at its modulated length, split at 250 Hz, the band above damped, both bands
// decayed, mixed by the Hadamard matrix and fed back with the diffused input.
FDN_STAGE void FdnReverb::runNetwork (const Span& span, Chunk& c, Network& net, const Block& block) noexcept
{
    alignas (16) int readAt[chunkSize][numLines];
    alignas (16) float readA[chunkSize][numLines], readB[chunkSize][numLines], readFraction[chunkSize][numLines];
    alignas (16) float lineIn[chunkSize][numLines];
    c.lineMark = Float4 {};

    for (int runStart = 0; runStart < span.n; runStart += block.networkRun)
    {
        const int m = juce::jmin (block.networkRun, span.n - runStart);
        Int4 writeAt[2];
        for (int h = 0; h < 2; ++h)
            for (int j = 0; j < 4; ++j)
                writeAt[h][j] = lines[4 * h + j].writePos;

        // The modulated read positions of the run.
        for (int k = 0; k < m; ++k)
        {
            for (int h = 0; h < 2; ++h)
            {
                if (block.linesGliding)
                    net.smoothLen[h] += (net.targetLen[h] - net.smoothLen[h]) * glide;
                net.phase[h] += net.increment[h];
                net.phase[h] = net.phase[h] >= 1.0f ? net.phase[h] - 1.0f : net.phase[h];
                const Float4 delay = sinCycle (net.phase[h]) * block.depth + net.smoothLen[h];
                const Int4 whole = __builtin_convertvector (delay, Int4);
                storeFloat4 (readFraction[k] + 4 * h, delay - __builtin_convertvector (whole, Float4));
                const Int4 at = writeAt[h] + k - whole;
                std::memcpy (readAt[k] + 4 * h, &at, sizeof at);
            }
        }

        // The reads, line by line.
        for (int j = 0; j < numLines; ++j)
        {
            const float* b = lines[j].data();
            const int lineMask = lines[j].mask;
            for (int k = 0; k < m; ++k)
            {
                readA[k][j] = b[readAt[k][j] & lineMask];
                readB[k][j] = b[(readAt[k][j] - 1) & lineMask];
            }
        }

        for (int k = 0; k < m; ++k)
        {
            Float4 fb[2];
            for (int h = 0; h < 2; ++h)
            {
                const Float4 a = loadFloat4 (readA[k] + 4 * h);
                const Float4 o = a + (loadFloat4 (readB[k] + 4 * h) - a) * loadFloat4 (readFraction[k] + 4 * h);
                storeFloat4 (c.lineOut[runStart + k] + 4 * h, o);
                net.low[h] += (o - net.low[h]) * crossoverCoef;
                const Float4 high = o - net.low[h];
                net.damped[h] = high * (1.0f - block.damping) + block.damping * net.damped[h];
                fb[h] = net.low[h] * net.gLow[h] + net.damped[h] * net.gHigh[h];
            }

            hadamard8 (fb[0], fb[1]);

            const float feed = c.diffused[runStart + k] * 0.25f;
            for (int h = 0; h < 2; ++h)
            {
                const Float4 value = fb[h] * 0.35355338f + net.signs[h] * feed;
                storeFloat4 (lineIn[k] + 4 * h, value);
                c.lineMark += value * 0.0f;
            }
        }

        for (int j = 0; j < numLines; ++j)
        {
            float* b = lines[j].data();
            const int lineMask = lines[j].mask;
            const int w = lines[j].writePos;
            for (int k = 0; k < m; ++k)
                b[(w + k) & lineMask] = lineIn[k][j];
            lines[j].writePos = (w + m) & lineMask;
        }
    }
}

// The lines' outputs in two opposed sums, the early reflections added, the stereo width,
// the 120 Hz high-pass, then wet and dry at their smoothed gains.
FDN_STAGE void FdnReverb::writeOutput (const Span& span, const Chunk& c, const Block& block) noexcept
{
    const Space& space = block.space;
    const bool stereo = span.right != span.left;
    const bool settled = isStill (dry, dryTarget, dryCoef) && isStill (wet, wetTarget, wetCoef)
                         && isStill (fade, fadeTarget, fadeCoef);

    for (int i = 0; i < span.n; ++i)
    {
        const float* out = c.lineOut[i];
        const float lateL = out[0] - out[1] + out[2] - out[3] + out[4] - out[5] + out[6] - out[7];
        const float lateR = out[0] + out[1] - out[2] - out[3] + out[4] + out[5] - out[6] - out[7];
        const float wetL = lateL * 0.35f * space.late + c.earlyL[i] * space.early * 0.35f;
        const float wetR = lateR * 0.35f * space.late + c.earlyR[i] * space.early * 0.35f;

        const float mid = (wetL + wetR) * 0.5f;
        const float side = (wetL - wetR) * 0.5f * space.width;
        const float outL = mid + side, outR = mid - side;

        highPassL += (outL - highPassL) * highPassCoef;
        highPassR += (outR - highPassR) * highPassCoef;

        if (! settled)
        {
            dry += (dryTarget - dry) * dryCoef;
            wet += (wetTarget - wet) * wetCoef;
            fade += (fadeTarget - fade) * fadeCoef;
        }

        const float wetGain = fade * wet;
        const float inL = span.left[i];
        span.left[i] = (outL - highPassL) * wetGain + dry * inL;
        if (stereo)
            span.right[i] = (outR - highPassR) * wetGain + dry * span.right[i];
    }
}

// A non-finite value would otherwise circulate in the network, or wait in a delay line to
// burst out one line length later: what the chunk wrote is checked once, and the whole
// state is cleared at once. The network's values are marked as they go: x * 0 is NaN for
// NaN and infinity only, and a sum of zeros stays finite.
FDN_STAGE void FdnReverb::clearIfNonFinite (const Span& span, const Chunk& c, Network& net) noexcept
{
    const Float4 mark = (net.low[0] + net.damped[0]) * 0.0f + (net.low[1] + net.damped[1]) * 0.0f + c.lineMark;
    if (! std::isfinite (highPassL + highPassR) || ! std::isfinite (mark[0] + mark[1] + mark[2] + mark[3])
        || preDelayL.anyNonFinite (span.firstWrite, span.n) || preDelayR.anyNonFinite (span.firstWrite, span.n))
    {
        reset();
        net.low[0] = net.low[1] = net.damped[0] = net.damped[1] = Float4 {};
    }
}

void FdnReverb::process (float* left, float* right, int numSamples) noexcept
{
    if (lines[0].isEmpty() || numSamples <= 0)
        return;

    followParameters();
    const int requestedSpace = juce::jlimit (0, ReverbParams::Spec::space.highestChoice(), params->space.load());

    if (wetTarget == 0.0f && wet < 0.00001f)
    {
        bypass (left, right, numSamples, requestedSpace);
        return;
    }

    cleared = false;
    followSpace (requestedSpace);
    const Block block = settingsForBlock();
    Network network = loadNetwork (block);

    Chunk chunk;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const Span span { left + start, right + start, juce::jmin (chunkSize, numSamples - start),
                          preDelayL.writePos, smoothPreDelay == block.preDelay };
        feedPreDelay (span, chunk, block);
        addEarlyReflections (span, chunk, block);
        diffuse (span, chunk, block);
        runNetwork (span, chunk, network, block);
        writeOutput (span, chunk, block);
        clearIfNonFinite (span, chunk, network);
    }

    storeNetwork (network);
}
