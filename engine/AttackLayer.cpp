/*
 * Makes a note's attack in one of three ways chosen by mode: a noise burst in a damped delay loop,
 * six struck two-pole resonators, or a filtered noise click. start clears the state, sets the
 * coefficients and a sample-length limit, and must run before nextSample. nextSample gives one
 * sample per call until that limit or a finished release turns the layer inactive; reset silences
 * it at once.
 */
#include "engine/AttackLayer.h"

#include "engine/SynthParams.h"

#include <climits>
#include <cmath>

namespace
{
constexpr float strikeRatios[AttackLayer::numModes] = { 1.0f, 2.76f, 5.4f, 8.93f, 13.34f, 18.64f };

// Sample count for a duration in samples, without overflowing sampleCount.
int sampleLimit (double samples) noexcept
{
    // Capping one below INT_MAX leaves room for the ++sampleCount > lengthLimit test, which then
    // stops at INT_MAX; NaN and negative durations give 0.
    constexpr double highest = (double) (INT_MAX - 1);
    if (std::isnan (samples))
        return 0;
    if (samples >= highest)
        return INT_MAX - 1;
    return samples > 0.0 ? (int) samples : 0;
}
} // namespace

float AttackLayer::nextNoise() noexcept
{
    // Xorshift with shifts 13, 17 and 5; the state read as signed and scaled by 2^-31 lies in [-1,
    // 1).
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (float) (int32_t) noiseState * (1.0f / 2147483648.0f);
}

void AttackLayer::start (const AttackParams& params, double noteFrequency, float velocity) noexcept
{
    using Spec = AttackParams::Spec;
    mode = juce::jlimit (0, Spec::mode.highestChoice(), params.mode.load());
    const float requestedDecay = params.decay.load();
    const float shortest = (float) Spec::decay.lowest;
    decay = requestedDecay > shortest ? requestedDecay : shortest; // NaN counts as too short
    sampleCount = 0;
    gain = 1.0f;
    released = false;
    // Example: velocity 1.0 and tone 0.3 give 0.3 × 0.4 + 0.3 = 0.42, clamped to 0..1.
    brightness = juce::jlimit (0.0f, 1.0f, (velocity - 0.7f) * 0.4f + params.tone.load());

    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
    writePos = 0;
    loopState = 0.0f;
    active = true;

    const double decaySamples = (double) decay * sampleRate * 1.5;

    if (mode == 0)
    {
        const int size = delayLine.size();
        if (size < 2)
        {
            active = false; // no loop to play in
            return;
        }

        updateCoefficients (noteFrequency);

        // One period of noise: at 48000 Hz a 440 Hz note gives 48000 / 440 ≈ 109 samples, kept
        // within 2..size.
        const int burst = juce::jlimit (2, size, (int) std::lround (sampleRate / juce::jmax (noteFrequency, 20.0)));
        const float smoothing = 1.0f - (1.0f - brightness) * 0.9f;
        float* d = delayLine.getRawDataPointer();

        float y = 0.0f, mean = 0.0f;
        for (int j = 0; j < burst; ++j)
        {
            y += (nextNoise() - y) * smoothing;
            d[j] = y;
            mean += y;
        }
        mean /= (float) burst;

        // Removing the mean leaves no constant offset in the loop; the 1.0e-6 floor stops division
        // by zero before scaling to a peak of 0.8.
        float peak = 1.0e-6f;
        for (int j = 0; j < burst; ++j)
        {
            d[j] -= mean;
            peak = juce::jmax (peak, std::abs (d[j]));
        }
        const float scale = 0.8f / peak;
        for (int j = 0; j < burst; ++j)
            d[j] *= scale;

        writePos = burst % size;
        lengthLimit = sampleLimit (decaySamples);
    }
    else if (mode == 1)
    {
        for (int j = 0; j < numModes; ++j)
        {
            y1[j] = y2[j] = 0.0f;
            modeAmp[j] = std::pow (brightness * 0.8f + 0.2f, (float) j) / (1.0f + 0.3f * (float) j);
            modeDecay[j] = decay / (1.0f + 0.5f * (float) j);
        }
        strike = true;
        updateCoefficients (noteFrequency);
        lengthLimit = sampleLimit (decaySamples);
    }
    else
    {
        clickState = 0.0f;
        // The width in samples is at least 0.4 ms, else 2% of decay. At 48000 Hz with decay 0.5 it
        // is 480, and the layer ends after 12 widths, at 5760 samples.
        clickWidth = juce::jmax ((float) (sampleRate * 0.0004), (float) ((double) decay * sampleRate * 0.02));
        lengthLimit = sampleLimit ((double) clickWidth * 12.0);
    }
}

void AttackLayer::updateCoefficients (double noteFrequency) noexcept
{
    if (mode == 0)
    {
        loopDamping = (1.0f - brightness) * 0.7f + 0.02f;
        const double fc = juce::jmax (noteFrequency, 20.0);
        // The loop's one-pole smoother delays low frequencies by loopDamping / (1 - loopDamping)
        // samples, so that much comes off the period: damping 0.72 takes off 2.57.
        loopDelay = juce::jmax ((float) (sampleRate / fc) - loopDamping / (1.0f - loopDamping), 2.0f);
        // After fc × decay trips round the loop, that is after decay seconds, the level is down to
        // 10^-3; 100 Hz with decay 1 gives 0.933.
        loopGain = juce::jmin ((float) std::pow (10.0, -3.0 / (fc * (double) decay)), 0.9999f);
    }
    else if (mode == 1)
    {
        for (int j = 0; j < numModes; ++j)
        {
            const double fj = noteFrequency * (double) strikeRatios[j];
            if (fj >= 0.45 * sampleRate)
            {
                c1[j] = c2[j] = g[j] = 0.0f;
                continue;
            }
            // 6.9078 is ln 1000, so each resonator falls 1000-fold over its modeDecay, which is
            // taken as at least 5 ms.
            const double r = std::exp (-6.9078 / (juce::jmax ((double) modeDecay[j], 0.005) * sampleRate));
            const double theta = 6.28318530717958 * fj / sampleRate;
            c1[j] = (float) (2.0 * r * std::cos (theta));
            c2[j] = (float) (-r * r);
            g[j] = (float) std::sin (theta) * modeAmp[j];
        }
    }
}

float AttackLayer::nextSample() noexcept
{
    if (! active)
        return 0.0f;

    float out = 0.0f;

    if (mode == 0)
    {
        const int size = delayLine.size();
        if (size == 0)
        {
            active = false;
            return 0.0f;
        }

        float* d = delayLine.getRawDataPointer();
        float rp = (float) writePos - loopDelay;
        if (rp < 0.0f)
            rp += (float) size * std::ceil (-rp / (float) size);
        const int i = (int) rp;
        const float a = d[i % size];
        out = a + (d[(i + 1) % size] - a) * (rp - (float) i);
        loopState = (1.0f - loopDamping) * out + loopDamping * loopState;
        d[writePos] = loopState * loopGain;
        writePos = (writePos + 1) % size;
    }
    else if (mode == 1)
    {
        const float impulse = strike ? 1.0f : 0.0f;
        strike = false;
        float sum = 0.0f;
        for (int j = 0; j < numModes; ++j)
        {
            const float y = c1[j] * y1[j] + c2[j] * y2[j] + impulse * g[j];
            y2[j] = y1[j];
            y1[j] = y;
            sum += y;
        }
        out = sum * 0.5f;
    }
    else
    {
        clickState += (nextNoise() - clickState) * (brightness * 0.8f + 0.15f);
        out = std::exp (-(float) sampleCount / clickWidth) * clickState * 1.5f;
    }

    if (released)
    {
        // A released layer fades by releaseCoef each sample and stops below 0.001.
        gain *= releaseCoef;
        if (gain < 0.001f)
            active = false;
    }

    if (++sampleCount > lengthLimit)
        active = false;

    return out * gain;
}

void AttackLayer::reset() noexcept
{
    active = false;
    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
}
