#include "engine/FdnReverb.h"

#include "engine/SynthParams.h"

#include <cmath>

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
constexpr Space spaces[3] = {
    { 0.7f, 0.85f, 0.55f, 0.5f, 4.0f, 1.0f, 0.8f, 0.45f, 0.7f },   // Room
    { 1.8f, 1.0f, 1.0f, 1.0f, 18.0f, 0.8f, 1.0f, 0.5f, 0.9f },     // Theatre
    { 6.5f, 1.3f, 1.9f, 1.9f, 45.0f, 0.45f, 1.1f, 0.7f, 1.0f },    // Cathedral
};

// Limits to [low, high]; NaN gives low.
float limited (float value, float low, float high) noexcept
{
    return value >= low ? (value <= high ? value : high) : low;
}

inline float allPass (DelayLine& line, float length, float x) noexcept
{
    const float v = line.read (length);
    const float u = x + 0.6f * v;
    line.write (u);
    return v - 0.6f * u;
}

// The unnormalised 8x8 Hadamard transform in place, written out (the compiler does
// not unroll the butterfly loops), with the butterflies' order and operations.
inline void hadamard8 (float* v) noexcept
{
    const float a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
    const float a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
    const float b0 = a0 + a2, b2 = a0 - a2, b1 = a1 + a3, b3 = a1 - a3;
    const float b4 = a4 + a6, b6 = a4 - a6, b5 = a5 + a7, b7 = a5 - a7;
    v[0] = b0 + b4; v[4] = b0 - b4;
    v[1] = b1 + b5; v[5] = b1 - b5;
    v[2] = b2 + b6; v[6] = b2 - b6;
    v[3] = b3 + b7; v[7] = b3 - b7;
}

// sin (2 pi phase) for phase in [0, 1): Taylor polynomial to t^9 on [-pi/2, pi/2], error below 4e-6.
inline float sinCycle (float phase) noexcept
{
    float x = phase - 0.5f;                       // [-0.5, 0.5): sin (2 pi phase) = -sin (2 pi x)
    x = x > 0.25f ? 0.5f - x : (x < -0.25f ? -0.5f - x : x);
    const float t = 6.28318530717958f * x;
    const float t2 = t * t;
    return -t * (1.0f + t2 * (-1.0f / 6.0f + t2 * (1.0f / 120.0f + t2 * (-1.0f / 5040.0f + t2 * (1.0f / 362880.0f)))));
}
} // namespace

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

void FdnReverb::process (float* left, float* right, int numSamples) noexcept
{
    if (lines[0].isEmpty() || numSamples <= 0)
        return;

    const bool stereo = right != left;

    const float mix = limited (params->mix.load(), 0.0f, 1.0f);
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

    const int requestedSpace = juce::jlimit (0, 2, params->space.load());

    if (wetTarget == 0.0f && wet < 0.00001f)
    {
        wet = 0.0f;
        if (! cleared)
        {
            reset();
            cleared = true;
        }
        currentSpace = requestedSpace;
        snapPending = true;

        for (int i = 0; i < numSamples; ++i)
        {
            // Lands on the target once a step no longer moves it, so a settled bypass is exact.
            const float next = dry + (dryTarget - dry) * dryCoef;
            dry = next == dry ? dryTarget : next;
            left[i] *= dry;
            if (stereo)
                right[i] *= dry;
        }
        return;
    }

    cleared = false;

    if (requestedSpace != currentSpace)
    {
        fadeTarget = 0.0f;
        if (fade < 0.01f)
        {
            currentSpace = requestedSpace;
            reset();
            snapPending = true;
            fadeTarget = 1.0f;
        }
    }
    else
    {
        fadeTarget = 1.0f;
    }

    const Space& space = spaces[currentSpace];
    const float sr = (float) sampleRate;
    const float t60 = limited (limited (params->decay.load(), 0.5f, 2.0f) * space.t60, 0.1f, 20.0f);

    float length[numLines], gainHigh[numLines], gainLow[numLines];
    for (int j = 0; j < numLines; ++j)
    {
        length[j] = space.size * baseLength[j];
        gainHigh[j] = std::pow (10.0f, -3.0f * length[j] / (t60 * sr));
        gainLow[j] = std::pow (10.0f, -3.0f * length[j] / (t60 * space.lowFactor * sr));
    }

    float tapL[numTaps], tapR[numTaps];
    for (int t = 0; t < numTaps; ++t)
    {
        tapL[t] = (float) (tapTimesLeftMs[t] * 0.001 * sampleRate) * space.tapScale;
        tapR[t] = (float) (tapTimesRightMs[t] * 0.001 * sampleRate) * space.tapScale;
    }

    const float preDelay = space.preDelayMs * 0.001f * sr;
    const float damping = limited ((limited (params->damp.load(), 0.0f, 1.0f) - 0.5f) * 0.8f + space.damping, 0.0f, 1.0f) * 0.85f;

    if (snapPending)
    {
        std::copy (std::begin (length), std::end (length), std::begin (smoothLength));
        std::copy (std::begin (tapL), std::end (tapL), std::begin (smoothTapL));
        std::copy (std::begin (tapR), std::end (tapR), std::begin (smoothTapR));
        smoothPreDelay = preDelay;
        snapPending = false;
    }

    const float depth = sr * 0.0002f;
    constexpr float glide = 0.0004f;

    // The network state lives in locals for the block (the compiler cannot keep
    // members in registers across the stores into the delay lines).
    float low[numLines], damped[numLines], phase[numLines], smoothLen[numLines];
    std::copy (std::begin (lowState), std::end (lowState), low);
    std::copy (std::begin (dampState), std::end (dampState), damped);
    std::copy (std::begin (lfoPhase), std::end (lfoPhase), phase);
    std::copy (std::begin (smoothLength), std::end (smoothLength), smoothLen);

    bool linesGliding = false; // a step at the target changes nothing
    for (int j = 0; j < numLines; ++j)
        linesGliding = linesGliding || smoothLen[j] != length[j];

    // Pre-delay input, early reflections and the diffusion input are computed a
    // chunk at a time: every pre-delay read lies at least one sample and at most
    // 187.3 ms behind its own sample, so writing the chunk first reads the same
    // values as sample-by-sample processing, without the serial tap sums. Both
    // pre-delay lines have one size and are written together: one write index.
    constexpr int chunkSize = 64;
    float preDelayAt[chunkSize], earlyL[chunkSize], earlyR[chunkSize], diffusionIn[chunkSize];

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - chunkStart);
        float* chunkL = left + chunkStart;
        float* chunkR = right + chunkStart;
        const int firstWrite = preDelayL.writePos;
        const bool preDelaySettled = smoothPreDelay == preDelay;

        for (int k = 0; k < n; ++k)
        {
            inputGain += (inputGainTarget - inputGain) * inputGainCoef;
            preDelayL.write (inputGain * chunkL[k]);
            preDelayR.write (inputGain * (stereo ? chunkR[k] : chunkL[k]));
            smoothPreDelay += (preDelay - smoothPreDelay) * glide;
            preDelayAt[k] = smoothPreDelay;
            earlyL[k] = earlyR[k] = 0.0f;
        }

        for (int t = 0; t < numTaps; ++t)
        {
            float tl = smoothTapL[t], tr = smoothTapR[t];

            // At its target a glide step changes nothing, so a settled tap reads at one position.
            if (preDelaySettled && tl == tapL[t] && tr == tapR[t])
            {
                preDelayL.accumulateBehind (firstWrite + 1, preDelay + tl, tapGains[t], earlyL, n);
                preDelayR.accumulateBehind (firstWrite + 1, preDelay + tr, tapGains[t], earlyR, n);
                continue;
            }

            for (int k = 0; k < n; ++k)
            {
                tl += (tapL[t] - tl) * glide;
                tr += (tapR[t] - tr) * glide;
                earlyL[k] += tapGains[t] * preDelayL.readBehind (firstWrite + k + 1, preDelayAt[k] + tl);
                earlyR[k] += tapGains[t] * preDelayR.readBehind (firstWrite + k + 1, preDelayAt[k] + tr);
            }
            smoothTapL[t] = tl;
            smoothTapR[t] = tr;
        }

        for (int k = 0; k < n; ++k)
            diffusionIn[k] = (preDelayL.readBehind (firstWrite + k + 1, preDelayAt[k])
                              + preDelayR.readBehind (firstWrite + k + 1, preDelayAt[k])) * 0.5f;

        for (int k = 0; k < n; ++k)
        {
            float x = allPass (diffuser1, (float) diffuser1Length, diffusionIn[k]);
            x = allPass (diffuser2, (float) diffuser2Length, x);

            // The glide apart from the modulation, so that the loop over the lines vectorises.
            if (linesGliding)
                for (int j = 0; j < numLines; ++j)
                    smoothLen[j] += (length[j] - smoothLen[j]) * glide;

            float delay[numLines], o[numLines], fb[numLines];
            for (int j = 0; j < numLines; ++j)
            {
                phase[j] += lfoIncrement[j];
                phase[j] = phase[j] >= 1.0f ? phase[j] - 1.0f : phase[j];
                delay[j] = sinCycle (phase[j]) * depth + smoothLen[j];
            }
            for (int j = 0; j < numLines; ++j)
                o[j] = lines[j].read (delay[j]);
            for (int j = 0; j < numLines; ++j)
            {
                low[j] += (o[j] - low[j]) * crossoverCoef;
                const float high = o[j] - low[j];
                damped[j] = high * (1.0f - damping) + damping * damped[j];
                fb[j] = low[j] * gainLow[j] + damped[j] * gainHigh[j];
            }

            hadamard8 (fb);

            const float feed = x * 0.25f;
            for (int j = 0; j < numLines; ++j)
                lines[j].write (fb[j] * 0.35355338f + feedSigns[j] * feed);

            const float lateL = o[0] - o[1] + o[2] - o[3] + o[4] - o[5] + o[6] - o[7];
            const float lateR = o[0] + o[1] - o[2] - o[3] + o[4] + o[5] - o[6] - o[7];
            const float wetL = lateL * 0.35f * space.late + earlyL[k] * space.early * 0.35f;
            const float wetR = lateR * 0.35f * space.late + earlyR[k] * space.early * 0.35f;

            const float mid = (wetL + wetR) * 0.5f;
            const float side = (wetL - wetR) * 0.5f * space.width;
            const float outL = mid + side, outR = mid - side;

            highPassL += (outL - highPassL) * highPassCoef;
            highPassR += (outR - highPassR) * highPassCoef;

            dry += (dryTarget - dry) * dryCoef;
            wet += (wetTarget - wet) * wetCoef;
            fade += (fadeTarget - fade) * fadeCoef;

            const float wetGain = fade * wet;
            const float inL = chunkL[k];
            chunkL[k] = (outL - highPassL) * wetGain + dry * inL;
            if (stereo)
                chunkR[k] = (outR - highPassR) * wetGain + dry * chunkR[k];
        }

        // A non-finite value would otherwise circulate in the network, or wait in a delay
        // line to burst out one line length later: what the chunk wrote is checked once,
        // and the whole state is cleared at once.
        bool nonFinite = ! std::isfinite (highPassL + highPassR)
                         || preDelayL.anyNonFinite (firstWrite, n) || preDelayR.anyNonFinite (firstWrite, n);
        for (int j = 0; j < numLines; ++j)
            nonFinite = nonFinite || ! std::isfinite (low[j] + damped[j])
                        || lines[j].anyNonFinite (lines[j].writePos - n, n);
        if (nonFinite)
        {
            reset();
            std::fill (std::begin (low), std::end (low), 0.0f);
            std::fill (std::begin (damped), std::end (damped), 0.0f);
        }
    }

    std::copy (low, low + numLines, lowState);
    std::copy (damped, damped + numLines, dampState);
    std::copy (phase, phase + numLines, lfoPhase);
    std::copy (smoothLen, smoothLen + numLines, smoothLength);
}
