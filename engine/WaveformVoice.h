#pragma once

#include "engine/AttackLayer.h"
#include "engine/LinearEnvelope.h"
#include "engine/BiquadCoefficients.h"
#include "engine/SynthParams.h"

#include "cdl/SimdPath.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>

class IntervalTracker;

// One note of the waveform synthesiser: four naive oscillators (saw with an
// optional detuned second saw, sine, rectangle, triangle), each with its own
// linear envelope and, except the sine, a biquad filter; ten additive partials
// at fixed ratios with pre-delays and envelopes; and the attack transient.
// Parameters are read live from the engine's blocks once per block.
class WaveformVoice : public juce::SynthesiserVoice
{
public:
    static constexpr int numWaves = 4;
    static constexpr int numPartials = 10;
    static constexpr double partialRatios[numPartials] = { 0.25, 0.5, 2.0, 3.0, 4.0,
                                                           5.0,  6.0, 7.0, 8.0, 9.0 };

    WaveformVoice (WaveformParams* waveformParams, FilterParams* filterBlocks,
                   PartialsParams* partialsParams, AttackParams* attackBlock,
                   const std::function<double (int)>* baseTuning, IntervalTracker* intervalTracker);
    ~WaveformVoice() override = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*,
                    int currentPitchWheelPosition) override;
    void stopNote (float noteVelocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double newRate) override;

    void updateFrequency() noexcept;
    bool isSounding() const noexcept;

    /** The instruction-set path the voice renders with: the active one when the voice
        was made or its sample rate last set. */
    cdl::SimdPath getSimdPath() const noexcept { return simdPath; }

private:
    struct FilterState
    {
        double z1 = 0.0, z2 = 0.0;
    };

    // What renderNextBlock reads from the parameters once per block.
    struct BlockSetup
    {
        float pulseWidth = 0.5f, detuneMix = 0.0f, mainGain = 1.0f, detunedGain = 0.0f;
        double detuneRatio = 1.0;
        float attackGain = 0.0f;
        bool filterOn[numWaves] {};
        BiquadCoefficients coefficients[numWaves];
        bool partialsMuted = false, partialsFiltered = false;
        int partialWave = 0;
        double partialIncrement[numPartials] {};
        float partialAmplitude[numPartials] {};
        float peaks[numWaves] {};
    };

    using RenderChunks = void (WaveformVoice::*) (BlockSetup&, float* const*, int, int, int) noexcept;

    const PartialEnvelope& partialEnvelopeFor (int slot) const noexcept;
    void clearState() noexcept;
    void chooseSimdPath() noexcept;
    void renderChunks (BlockSetup&, float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void renderChunksPlain (BlockSetup&, float* const*, int, int, int) noexcept;
    void renderChunksAvx2 (BlockSetup&, float* const*, int, int, int) noexcept;
    void renderChunksAvx512 (BlockSetup&, float* const*, int, int, int) noexcept;

    WaveformParams* waveParams;
    FilterParams* filterParams;
    PartialsParams* partialParams;
    AttackParams* attackParams;
    const std::function<double (int)>* tuning;
    IntervalTracker* tracker;
    int note = 0;
    FilterState waveFilterState[numWaves];
    FilterState partialFilterState[numWaves];
    LinearEnvelope envelopes[numWaves];
    double phase[numWaves] {};
    double detunePhase = 0.0;
    double phaseIncrement = 0.0;
    double frequency = 440.0;
    AttackLayer attackLayer;
    bool partialsArmed = false;
    LinearEnvelope partialEnvelopes[numPartials];
    double partialPhase[numPartials] {};
    int partialDelay[numPartials] {};
    bool partialWaiting[numPartials] {};
    float velocity = 0.0f;
    cdl::SimdPath simdPath = cdl::SimdPath::plain;
    RenderChunks renderPath = &WaveformVoice::renderChunksPlain;

    JUCE_DECLARE_NON_COPYABLE (WaveformVoice)
};
