#pragma once

#include "engine/AttackLayer.h"
#include "engine/BiquadGlide.h"
#include "engine/LinearEnvelope.h"
#include "engine/SmoothRamp.h"
#include "engine/SynthParams.h"
#include "engine/Waveforms.h"

#include "cdl/SimdPath.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>

class IntervalTracker;

// One note of the waveform synthesiser: four naive oscillators (saw with an
// optional detuned second saw, sine, rectangle, triangle), each with its own
// linear envelope and, except the sine, a biquad filter; ten additive partials
// at fixed ratios with pre-delays and envelopes; and the attack transient.
// Parameters are read live from the engine's blocks once per block; levels, filters
// and the partials' wave glide to each new setting. A note the synthesiser takes
// from the voice for another (stolen) fades out over 4 ms beside the new one; up
// to three such tails fade at once.
class WaveformVoice : public juce::SynthesiserVoice
{
public:
    static constexpr int numWaves = Waveforms::count;
    static constexpr int numPartials = 10;
    static constexpr double partialRatios[numPartials] = { 0.25, 0.5, 2.0, 3.0, 4.0,
                                                           5.0,  6.0, 7.0, 8.0, 9.0 };
    /** How long a note given up for another takes to fade out, in seconds. */
    static constexpr double leaveSeconds = 0.004;
    /** How many notes given up for others fade out at once beside the one playing. */
    static constexpr int maxTails = 3;
    /** The voices render in chunks of this many samples. */
    static constexpr int renderChunk = 64;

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

    /** Whether the note the voice plays still sounds (the one it gave up does not count). */
    bool isSounding() const noexcept;

    /** The instruction-set path the voice renders with: the active one when the voice
        was made or its sample rate last set. */
    cdl::SimdPath getSimdPath() const noexcept { return simdPath; }

private:
    struct FilterState
    {
        double z1 = 0.0, z2 = 0.0;
    };

    // What the parameters ask of every note, read once per block.
    struct Settings
    {
        float volume[numWaves] {};
        float pulseWidth = 0.5f, mainGain = 1.0f, detunedGain = 0.0f;
        double detuneRatio = 1.0;
        float attackGain = 0.0f;
        bool attackMuted = false;
        BiquadCoefficients waveFilter[numWaves];    // the identity where a filter is off
        BiquadCoefficients partialFilter[Waveforms::numFiltered]; // on the partial sum, in series
        bool partialsMuted = false;
        int partialWave = 0;
        float partialVolume[numPartials] {};        // vol squared
    };

    // A sine's rotation by j steps of an increment, for j below the chunk's length: the cos
    // and sin of 2 pi j x the increment, so that sin (2 pi (p + j x increment)) follows
    // from the sine and cosine at p alone. Made again only when the increment changes.
    struct Rotation
    {
        double increment = -1.0;
        double cos[renderChunk] {}, sin[renderChunk] {};

        void follow (double newIncrement) noexcept;
    };

    // One note's state. The voice holds one more than its tails, so that notes it gives up
    // for others fade out while the next one starts; everything a control sets glides per note.
    struct Note
    {
        int number = 0;
        float velocity = 0.0f;
        double frequency = 440.0;
        double phaseIncrement = 0.0;
        FilterState waveFilterState[numWaves];
        FilterState partialFilterState[numWaves];
        LinearEnvelope envelopes[numWaves];
        double phase[numWaves] {};
        double detunePhase = 0.0;
        AttackLayer attackLayer;
        bool partialsArmed = false;
        LinearEnvelope partialEnvelopes[numPartials];
        double partialPhase[numPartials] {};
        int partialDelay[numPartials] {};
        bool partialWaiting[numPartials] {};
        double partialIncrement[numPartials] {};
        Rotation waveRotation, partialRotation[numPartials]; // the sine's and the sine partials'

        SmoothRamp volume[numWaves], mainGain, detunedGain, attackGain, partialLevel[numPartials];
        BiquadGlide waveFilter[numWaves], partialFilter[Waveforms::numFiltered];
        bool partialsMuted = false, attackMuted = false;
        int partialWave = 0, fadingWave = 0; // the partials' wave, and the one it takes over from
        SmoothRamp waveBlend;                // 1 once the new wave has taken over
        SmoothRamp level;                    // 1, falling to 0 while the note leaves the voice
        double detuneRatio = 1.0;
        float pulseWidth = 0.5f;
    };

    using RenderChunks = void (WaveformVoice::*) (Note&, float* const*, int, int, int) noexcept;

    const PartialEnvelope& partialEnvelopeFor (int slot) const noexcept;
    Settings readSettings() const noexcept;
    void updateFrequency (Note& n) const noexcept;
    void followSettings (Note& n, const Settings& s, bool atOnce) noexcept;
    bool sounds (const Note& n) const noexcept;
    void silence (Note& n) noexcept;
    void removeTail (int index) noexcept;
    void clearState (Note& n) noexcept;
    void renderNote (Note& n, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void chooseSimdPath() noexcept;

    struct Chunk; // a chunk of samples on its way through the stages
    struct Stretch
    {
        int first, end; // where in the chunk a partial sounds
        bool sustaining;
        float sustainLevel;
    };

    void renderChunks (Note&, float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    template <int wave, bool sustaining>
    int runWave (Note&, Chunk&, bool detuned) noexcept;
    template <int wave>
    int runWaveIfActive (Note&, Chunk&, bool detuned) noexcept;
    void runWaves (Note&, Chunk&) noexcept;
    void filterWaves (Note&, Chunk&) noexcept;
    Stretch runPartialEnvelope (Note&, Chunk&, int slot) noexcept;
    void addPartial (Note&, Chunk&, int slot, bool blending) noexcept;
    void runPartials (Note&, Chunk&) noexcept;
    void filterPartials (Note&, Chunk&) noexcept;
    void mixOutput (Note&, Chunk&) noexcept;
    bool clearIfNonFinite (Note&, const Chunk&) noexcept;
    void renderChunksPlain (Note&, float* const*, int, int, int) noexcept;
    void renderChunksAvx2 (Note&, float* const*, int, int, int) noexcept;
    void renderChunksAvx512 (Note&, float* const*, int, int, int) noexcept;

    WaveformParams* waveParams;
    FilterParams* filterParams;
    PartialsParams* partialParams;
    AttackParams* attackParams;
    const std::function<double (int)>* tuning;
    IntervalTracker* tracker;
    Note notes[1 + maxTails];
    Note* playing = &notes[0]; // the note the synthesiser knows
    Note* tails[maxTails];     // the first numTails fade out; the others are free
    int numTails = 0;
    int glideSamples = 1, switchSamples = 1, leaveSamples = 1;
    float peaks[numWaves] {};
    cdl::SimdPath simdPath = cdl::SimdPath::plain;
    RenderChunks renderPath = &WaveformVoice::renderChunksPlain;

    JUCE_DECLARE_NON_COPYABLE (WaveformVoice)
};
