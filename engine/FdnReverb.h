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
    static constexpr int numLines = 8;
    static constexpr int numTaps = 12;

    explicit FdnReverb (ReverbParams* reverbParams);

    void prepare (double newSampleRate);
    void reset() noexcept;
    // In place; right may equal left (one channel).
    void process (float* left, float* right, int numSamples) noexcept;

    /** What tests read of the state. */
    struct View
    {
        const DelayLine (&lines)[numLines];
        const DelayLine &preDelayL, &preDelayR, &diffuser1, &diffuser2;
        int diffuser1Length, diffuser2Length;
        int currentSpace;
        bool cleared;
        float inputGain, inputGainTarget, fade;
        const float (&smoothLength)[numLines];
        const float (&lowState)[numLines];
        const float (&dampState)[numLines];
        const float& highPassR;
    };
    View view() const noexcept;

private:
    struct Block;   // one block's settings, from the space and the parameters
    struct Network; // the lines' filter and modulation state, in registers for a block
    struct Span;    // where a chunk's samples are
    struct Chunk;   // a chunk of samples on its way through the stages

    void followParameters() noexcept;
    void bypass (float* left, float* right, int numSamples, int requestedSpace) noexcept;
    void followSpace (int requestedSpace) noexcept;
    Block settingsForBlock() noexcept;
    Network loadNetwork (const Block& block) const noexcept;
    void storeNetwork (const Network& network) noexcept;
    void feedPreDelay (const Span& span, Chunk& chunk, const Block& block) noexcept;
    void addEarlyReflections (const Span& span, Chunk& chunk, const Block& block) noexcept;
    void diffuse (const Span& span, Chunk& chunk, const Block& block) noexcept;
    void runNetwork (const Span& span, Chunk& chunk, Network& network, const Block& block) noexcept;
    void writeOutput (const Span& span, const Chunk& chunk, const Block& block) noexcept;
    void clearIfNonFinite (const Span& span, const Chunk& chunk, Network& network) noexcept;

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

    JUCE_DECLARE_NON_COPYABLE (FdnReverb)
};
