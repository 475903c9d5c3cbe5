#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

struct AttackParams;

// Note-onset transient of a voice: a Karplus-Strong pluck (a noise burst in a
// tuned, damped loop), a struck bar (six decaying two-pole resonators excited
// by one impulse) or a click (low-passed noise under an exponential decay).
class AttackLayer
{
public:
    static constexpr int numModes = 6;

    AttackLayer() = default;

    void start (const AttackParams& params, double noteFrequency, float velocity) noexcept;
    void updateCoefficients (double noteFrequency) noexcept;
    float nextSample() noexcept;
    void reset() noexcept;

    double sampleRate = 48000.0;
    juce::Array<float> delayLine;
    int mode = 0;
    int writePos = 0;
    int sampleCount = 0;
    int lengthLimit = 0;
    float decay = 0.3f;
    float brightness = 0.5f;
    float loopDelay = 100.0f;
    float loopDamping = 0.3f;
    float loopGain = 0.99f;
    float loopState = 0.0f;
    float gain = 1.0f;
    float releaseCoef = 0.999f;
    float clickWidth = 100.0f;
    float clickState = 0.0f;
    bool active = false;
    bool released = false;
    bool strike = false;
    float y1[numModes] {}, y2[numModes] {};
    float c1[numModes] {}, c2[numModes] {}, g[numModes] {};
    float modeAmp[numModes] {};
    float modeDecay[numModes] {};
    uint32_t noiseState = 0x1234567u;

private:
    float nextNoise() noexcept;
};
