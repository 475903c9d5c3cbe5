#pragma once

#include "engine/DelayLine.h"

struct ReverbParams;

// Stereo feedback-delay-network reverb: pre-delay, twelve early reflections
// per side, two all-pass diffusers and eight modulated lines mixed by an 8x8
// Hadamard matrix, each with a two-band decay and high-frequency damping.
// Three spaces from one table; every parameter change is smoothed.
class FdnReverb
{
public:
    using DelayLine = ::DelayLine;
    static constexpr int numLines = 8;
    static constexpr int numTaps = 12;

    explicit FdnReverb (ReverbParams* reverbParams);

    void prepare (double newSampleRate);
    void reset() noexcept;
    // In place; right may equal left (one channel).
    void process (float* left, float* right, int numSamples) noexcept;

    ReverbParams* params;
    double sampleRate = 48000.0;
    int currentSpace = 1;
    DelayLine lines[numLines];
    DelayLine preDelayL, preDelayR;
    DelayLine diffuser1;
    int diffuser1Length = 1;
    DelayLine diffuser2;
    int diffuser2Length = 1;
    float baseLength[numLines] {};
    float smoothLength[numLines] {};
    float lowState[numLines] {};
    float dampState[numLines] {};
    float lfoPhase[numLines] {};
    float lfoIncrement[numLines] {};
    float smoothTapL[numTaps] {}, smoothTapR[numTaps] {};
    float smoothPreDelay = 0.0f;
    float highPassCoef = 0.01f;
    float crossoverCoef = 0.03f;
    float highPassL = 0.0f, highPassR = 0.0f;
    float dry = 0.0f, dryTarget = 0.0f, dryCoef = 0.002f;
    float wet = 0.0f, wetTarget = 0.0f, wetCoef = 0.002f;
    float inputGain = 0.0f, inputGainTarget = 0.0f, inputGainCoef = 0.002f;
    float fade = 0.0f, fadeTarget = 0.0f, fadeCoef = 0.002f;
    bool snapPending = true;
    bool smoothersReady = false;
    bool cleared = true;

private:
    JUCE_DECLARE_NON_COPYABLE (FdnReverb)
};
