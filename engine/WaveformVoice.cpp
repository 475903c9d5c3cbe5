#include "engine/WaveformVoice.h"

#include "engine/IntervalTracker.h"
#include "engine/NonFinite.h"
#include "engine/WaveformSound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define ORVANTA_X86_PATHS 1
#else
 #define ORVANTA_X86_PATHS 0
#endif

namespace
{
constexpr double twoPi = 6.283185307179586;

LinearEnvelope::Parameters envelopeParameters (float a, float d, float s, float r) noexcept
{
    return { a * 0.001f, d * 0.001f, s, r * 0.001f };
}

LinearEnvelope::Parameters envelopeParameters (const WaveformParams& w) noexcept
{
    return envelopeParameters (w.a.load(), w.d.load(), w.s.load(), w.r.load());
}

LinearEnvelope::Parameters envelopeParameters (const PartialEnvelope& e) noexcept
{
    return envelopeParameters (e.a.load(), e.d.load(), e.s.load(), e.r.load());
}

// sin (2 pi p) for a phase p in [0, 1), within 1e-9 of std::sin and branch-free so
// that loops over it vectorise: sin (2 pi p) = -sin (2 pi q) with q = p - 0.5, and
// |q| is folded into a quarter period where an odd polynomial is evaluated.
forcedinline double sinOfPhase (double p) noexcept
{
    const double q = p - 0.5;
    const double a = std::abs (q);
    const double x = twoPi * std::min (a, 0.5 - a);
    const double x2 = x * x;
    const double s = x * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0
                     + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0)))))));
    return std::copysign (s, -q);
}

// The helpers of the chunk loop are forced inline, so that each instruction-set path
// compiles its own copy.

// Adds amplitude x envelope x the partial waveform at each phase (0 saw, 1 sine,
// 2 square, 3 triangle; other waves add nothing).
forcedinline void addPartialWave (int wave, const double* phases, const float* envelope, float amplitude,
                     float* out, int n) noexcept
{
    switch (wave)
    {
        case Waveforms::saw:
            for (int j = 0; j < n; ++j)
                out[j] += (float) (2.0 * phases[j] - 1.0) * amplitude * envelope[j];
            break;
        case Waveforms::sine:
            for (int j = 0; j < n; ++j)
                out[j] += (float) sinOfPhase (phases[j]) * amplitude * envelope[j];
            break;
        case Waveforms::rect:
            for (int j = 0; j < n; ++j)
                out[j] += (phases[j] < 0.5 ? 1.0f : -1.0f) * amplitude * envelope[j];
            break;
        case Waveforms::triangle:
            for (int j = 0; j < n; ++j)
                out[j] += (float) (std::abs (phases[j] - 0.5) * 4.0 - 1.0) * amplitude * envelope[j];
            break;
        default:
            break;
    }
}

// Keeps a phase in [0, 1) whatever the size of the step that was added.
forcedinline void wrapPhase (double& p) noexcept
{
    if (p >= 1.0)
        p -= std::floor (p);
}

// The fractional part of a phase that is not negative and below 2^31.
forcedinline double fractionOf (double t) noexcept
{
    return t - (double) (int) t;
}

// The phases of n samples from p0 on, a step apart, each in [0, 1).
forcedinline void fillPhases (double p0, double step, double* phases, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        phases[j] = fractionOf (p0 + j * step);
}

// sin (2 pi (p0 + j step)) for the samples of a chunk, j from 0, as the sine of a sum with
// the rotation by j steps (cos and sin of 2 pi j step): two sines a chunk, not one a sample.
struct SineFrom
{
    double s0, c0;
    const double* rotationCos;
    const double* rotationSin;

    forcedinline SineFrom (double p0, const double* cosines, const double* sines) noexcept
        : s0 (sinOfPhase (p0)), c0 (sinOfPhase (fractionOf (p0 + 0.25))), rotationCos (cosines), rotationSin (sines)
    {
    }

    forcedinline double operator() (int j) const noexcept { return s0 * rotationCos[j] + c0 * rotationSin[j]; }
};

// Adds amplitude x envelope x the sine for the n samples of a sine partial, the envelope
// per sample or, held at its sustain level, one for all.
template <typename Envelope>
forcedinline void addSinePartial (const SineFrom& sine, Envelope envelope, float amplitude, float* out, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        float e;
        if constexpr (std::is_pointer_v<Envelope>)
            e = envelope[j];
        else
            e = envelope;
        out[j] += (float) sine (j) * amplitude * e;
    }
}

forcedinline double runBiquad (const BiquadCoefficients& c, double& z1, double& z2, double x) noexcept
{
    const double y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
}

// Samples of pre-delay, clamped to the int range (a NaN or negative delay gives 0).
int preDelaySamples (double sampleRate, float seconds) noexcept
{
    const double samples = (double) ((float) sampleRate * seconds);
    if (! (samples > 0.0))
        return 0;
    return (int) std::min (samples, (double) std::numeric_limits<int>::max());
}

void raisePeak (std::atomic<float>& peak, float value) noexcept
{
    auto current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}
} // namespace

WaveformVoice::WaveformVoice (WaveformParams* waveformParams, FilterParams* filterBlocks,
                              PartialsParams* partialsParams, AttackParams* attackBlock,
                              const std::function<double (int)>* baseTuning,
                              IntervalTracker* intervalTracker)
    : waveParams (waveformParams),
      filterParams (filterBlocks),
      partialParams (partialsParams),
      attackParams (attackBlock),
      tuning (baseTuning),
      tracker (intervalTracker)
{
    for (int i = 0; i < maxTails; ++i)
        tails[i] = &notes[1 + i];
    chooseSimdPath();
}

bool WaveformVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<WaveformSound*> (sound) != nullptr;
}

void WaveformVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
    chooseSimdPath();

    if (newRate > 0.0)
    {
        for (auto& n : notes)
        {
            n.attackLayer.sampleRate = newRate;
            n.attackLayer.delayLine.resize ((int) std::floor (newRate / 15.0) + 64);
            n.attackLayer.reset();
        }
        glideSamples = SmoothRamp::samplesFor (SmoothRamp::controlSeconds, newRate);
        switchSamples = SmoothRamp::samplesFor (SmoothRamp::switchSeconds, newRate);
        leaveSamples = SmoothRamp::samplesFor (leaveSeconds, newRate);
    }

    while (numTails > 0)
        removeTail (numTails - 1);
}

void WaveformVoice::updateFrequency (Note& n) const noexcept
{
    n.frequency = tracker->tunedFrequency (*tuning, n.number);
    n.phaseIncrement = n.frequency / getSampleRate();
}

const PartialEnvelope& WaveformVoice::partialEnvelopeFor (int slot) const noexcept
{
    return partialParams->individual.load() ? partialParams->slots[slot].env : partialParams->common;
}

bool WaveformVoice::sounds (const Note& n) const noexcept
{
    for (auto& e : n.envelopes)
        if (e.isActive())
            return true;

    if (n.attackLayer.active)
        return true;

    // A slot whose volume was just set to 0 sounds on while its level falls.
    for (int i = 0; i < numPartials; ++i)
        if ((partialParams->slots[i].vol.load() > 0.0f || n.partialLevel[i].getValue() > 0.0f)
            && (n.partialEnvelopes[i].isActive() || (n.partialsArmed && n.partialWaiting[i])))
            return true;

    return false;
}

bool WaveformVoice::isSounding() const noexcept
{
    return sounds (*playing);
}

WaveformVoice::Settings WaveformVoice::readSettings() const noexcept
{
    Settings s;
    for (int k = 0; k < numWaves; ++k)
        s.volume[k] = waveParams[k].vol.load();

    s.pulseWidth = juce::jlimit ((float) WaveformParams::Spec::pw.lowest, (float) WaveformParams::Spec::pw.highest,
                                 waveParams[Waveforms::rect].pw.load());

    const float detune = waveParams[Waveforms::saw].detune.load();
    const float detuneMix = std::min (detune / 0.1f, 1.0f);
    const float angle = detuneMix * juce::MathConstants<float>::pi * 0.25f;
    s.mainGain = std::cos (angle);
    s.detunedGain = std::sin (angle);
    s.detuneRatio = detune > 0.0f ? std::pow (2.0, (double) detune * 50.0 / 1200.0) : 1.0;

    const float attackLevel = attackParams->level.load();
    s.attackMuted = attackParams->muted.load();
    s.attackGain = (! s.attackMuted && attackLevel > AttackParams::Spec::silentLevel) ? 2.0f * std::pow (10.0f, attackLevel / 20.0f) : 0.0f;

    const double rate = getSampleRate();
    for (int k = 0; k < numWaves; ++k)
    {
        const auto& f = filterParams[k];
        if (Waveforms::hasFilter (k) && f.on.load())
            s.waveFilter[k] = makeBiquadCoefficients (f.type.load(), rate, f.cutoff.load(), f.q.load(), f.gain.load());
    }

    // The partial sum passes through the enabled filters in series when filtered.
    const bool filtered = partialParams->filtered.load();
    for (int f = 0; f < Waveforms::numFiltered; ++f)
        if (filtered)
            s.partialFilter[f] = s.waveFilter[Waveforms::filtered[f]];

    s.partialsMuted = partialParams->muted.load();
    s.partialWave = partialParams->wave.load();
    for (int i = 0; i < numPartials; ++i)
    {
        const float v = partialParams->slots[i].vol.load();
        s.partialVolume[i] = v * v;
    }
    return s;
}

void WaveformVoice::followSettings (Note& n, const Settings& s, bool atOnce) noexcept
{
    for (int k = 0; k < numWaves; ++k)
        n.envelopes[k].setParameters (envelopeParameters (waveParams[k]));
    for (int i = 0; i < numPartials; ++i)
        n.partialEnvelopes[i].setParameters (envelopeParameters (partialEnvelopeFor (i)));

    updateFrequency (n);
    n.pulseWidth = s.pulseWidth;
    n.detuneRatio = s.detuneRatio;

    const auto move = [atOnce] (SmoothRamp& r, float target, int length)
    {
        if (atOnce)
            r.snap (target);
        else
            r.setTarget (target, length);
    };

    // Levels glide; a mute switched on or off fades within a millisecond.
    for (int k = 0; k < numWaves; ++k)
        move (n.volume[k], s.volume[k], glideSamples);
    move (n.mainGain, s.mainGain, glideSamples);
    move (n.detunedGain, s.detunedGain, glideSamples);
    move (n.attackGain, s.attackGain, s.attackMuted != n.attackMuted ? switchSamples : glideSamples);
    n.attackMuted = s.attackMuted;

    // A partial at or above half the sample rate is silent.
    const int levelLength = s.partialsMuted != n.partialsMuted ? switchSamples : glideSamples;
    n.partialsMuted = s.partialsMuted;
    for (int i = 0; i < numPartials; ++i)
    {
        n.partialIncrement[i] = partialRatios[i] * n.phaseIncrement;
        move (n.partialLevel[i], ! s.partialsMuted && n.partialIncrement[i] < 0.5 ? s.partialVolume[i] : 0.0f,
              levelLength);
    }

    for (int k = 0; k < numWaves; ++k)
    {
        if (atOnce)
            n.waveFilter[k].snap (s.waveFilter[k]);
        else
            n.waveFilter[k].setTarget (s.waveFilter[k], glideSamples);
    }
    for (int f = 0; f < Waveforms::numFiltered; ++f)
    {
        if (atOnce)
            n.partialFilter[f].snap (s.partialFilter[f]);
        else
            n.partialFilter[f].setTarget (s.partialFilter[f], glideSamples);
    }

    // Another wave for the partials takes over from the one they had.
    if (atOnce)
    {
        n.partialWave = n.fadingWave = s.partialWave;
        n.waveBlend.snap (1.0f);
    }
    else if (s.partialWave != n.partialWave)
    {
        n.fadingWave = n.partialWave;
        n.partialWave = s.partialWave;
        n.waveBlend.snap (0.0f);
        n.waveBlend.setTarget (1.0f, glideSamples);
    }

    if (n.attackLayer.active)
        n.attackLayer.updateCoefficients (n.frequency);
}

void WaveformVoice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*, int)
{
    Note& n = *playing;
    n.velocity = noteVelocity;
    n.number = midiNoteNumber;
    updateFrequency (n);

    const double rate = getSampleRate();

    for (int k = 0; k < numWaves; ++k)
    {
        n.phase[k] = 0.0;
        n.detunePhase = 0.0;
        n.waveFilterState[k] = {};
        n.partialFilterState[k] = {};

        n.envelopes[k].setSampleRate (rate);
        n.envelopes[k].setParameters (envelopeParameters (waveParams[k]));

        if (waveParams[k].on.load())
            n.envelopes[k].noteOn();
        else
            n.envelopes[k].reset();
    }

    if (! attackParams->muted.load() && attackParams->level.load() > AttackParams::Spec::silentLevel)
        n.attackLayer.start (*attackParams, n.frequency, n.velocity);
    else
        n.attackLayer.reset();

    n.partialsArmed = true;

    for (int i = 0; i < numPartials; ++i)
    {
        const auto& env = partialEnvelopeFor (i);
        auto& e = n.partialEnvelopes[i];
        e.setSampleRate (rate);
        e.setParameters (envelopeParameters (env));
        e.reset();
        n.partialPhase[i] = 0.0;
        n.partialDelay[i] = preDelaySamples (rate, env.p.load());
        n.partialWaiting[i] = n.partialDelay[i] > 0;

        if (! n.partialWaiting[i])
            e.noteOn();
    }

    followSettings (n, readSettings(), true);
    n.level.snap (1.0f);
}

void WaveformVoice::silence (Note& n) noexcept
{
    for (auto& e : n.envelopes)
        e.reset();

    n.attackLayer.reset();
    n.partialsArmed = false;
    std::fill (std::begin (n.partialWaiting), std::end (n.partialWaiting), false);

    for (auto& e : n.partialEnvelopes)
        e.reset();
}

// The tail silenced, and its note made free.
void WaveformVoice::removeTail (int index) noexcept
{
    silence (*tails[index]);
    std::swap (tails[index], tails[--numTails]);
}

void WaveformVoice::stopNote (float, bool allowTailOff)
{
    Note& n = *playing;
    n.partialsArmed = false;
    std::fill (std::begin (n.partialWaiting), std::end (n.partialWaiting), false);

    if (allowTailOff)
    {
        for (auto& e : n.envelopes)
            e.noteOff();

        if (n.attackLayer.active && ! n.attackLayer.released)
        {
            n.attackLayer.released = true;
            n.attackLayer.releaseCoef = (float) std::exp (-1.0 / (n.attackLayer.sampleRate * 0.03));
        }

        for (auto& e : n.partialEnvelopes)
            e.noteOff();

        if (! isSounding())
            clearCurrentNote();
        return;
    }

    // Given up at once (for another note): the note fades out beside the next one, which
    // starts on a free note with the voice's noise running on. With every tail fading, the
    // one nearest its end gives way.
    if (sounds (n))
    {
        if (numTails == maxTails)
        {
            int quietest = 0;
            for (int i = 1; i < numTails; ++i)
                if (tails[i]->level.getValue() < tails[quietest]->level.getValue())
                    quietest = i;
            removeTail (quietest);
        }
        Note* const tail = playing;
        playing = tails[numTails];
        tails[numTails++] = tail;
        tail->level.setTarget (0.0f, leaveSamples);
        playing->attackLayer.noiseState = tail->attackLayer.noiseState;
    }
    silence (*playing);
    clearCurrentNote();
}

void WaveformVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const bool playingSounds = isSounding();
    if (! playingSounds && numTails == 0)
    {
        clearCurrentNote();
        return;
    }

    const Settings settings = readSettings();
    std::fill (std::begin (peaks), std::end (peaks), 0.0f);

    if (playingSounds)
    {
        followSettings (*playing, settings, false);
        renderNote (*playing, buffer, startSample, numSamples);
    }

    for (int i = 0; i < numTails;)
    {
        Note& tail = *tails[i];
        followSettings (tail, settings, false);
        renderNote (tail, buffer, startSample, numSamples);
        if (! tail.level.isMoving() || ! sounds (tail))
            removeTail (i);
        else
            ++i;
    }

    for (int k = 0; k < numWaves; ++k)
        raisePeak (waveParams[k].peak, peaks[k]);

    if (! isSounding())
        clearCurrentNote();
}

void WaveformVoice::renderNote (Note& n, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    (this->*renderPath) (n, buffer.getArrayOfWritePointers(), buffer.getNumChannels(), startSample, numSamples);
}

void WaveformVoice::clearState (Note& n) noexcept
{
    silence (n);
    for (int k = 0; k < numWaves; ++k)
    {
        n.phase[k] = 0.0;
        n.waveFilterState[k] = {};
        n.partialFilterState[k] = {};
    }
    n.detunePhase = 0.0;
    for (int i = 0; i < numPartials; ++i)
        n.partialPhase[i] = 0.0;
}

void WaveformVoice::Rotation::follow (double newIncrement) noexcept
{
    if (newIncrement == increment)
        return;
    increment = newIncrement;
    for (int j = 0; j < renderChunk; ++j)
    {
        const double turn = fractionOf (j * increment);
        cos[j] = sinOfPhase (fractionOf (turn + 0.25));
        sin[j] = sinOfPhase (turn);
    }
}

// The stages of the chunk loop, each run once a chunk, are inlined into it, so that each
// instruction-set path compiles its own copy.
#define VOICE_STAGE [[gnu::always_inline]] inline

// A chunk's samples on their way through the stages. Every sample sums its parts in one
// order: waveforms 0 to 3, then partials 0 to 9, then the attack layer.
struct WaveformVoice::Chunk
{
    int n = 0;                               // samples, at most renderChunk
    float out[renderChunk];                  // the filtered waveforms' sum, then the voice's output
    float waveIn[numWaves][renderChunk];     // each waveform before its filter
    int waveLength[numWaves];                // samples each waveform sounds for (its envelope may end)
    float partialSum[renderChunk];           // the partials' sum, then through their filters
    float mainGains[renderChunk], detunedGains[renderChunk]; // the two saws
    float gains[renderChunk];                // a gliding volume or attack gain
    float levels[renderChunk];               // a gliding partial level or the note's leaving level
    float blend[renderChunk];                // the new partial wave's share while it takes over
    float envelope[renderChunk], weighted[renderChunk];
    double phases[renderChunk];
};

// Waveform k over the chunk's samples j, until its envelope ends: oscillator, envelope and
// volume, and the meter's peak (before the filter). State: the wave's phase and envelope
// (and the second saw's phase), copied into locals so that they stay in registers. A wave
// holding its sustain level runs without the envelope's branches. Returns its length.
template <int k, bool hold>
VOICE_STAGE int WaveformVoice::runWave (Note& note, Chunk& c, bool detuned) noexcept
{
    const int n = c.n;
    auto env = note.envelopes[k];
    note.volume[k].fill (c.gains, n);
    double p = note.phase[k], dp = note.detunePhase;
    const double increment = note.phaseIncrement, detunedIncrement = note.detuneRatio * note.phaseIncrement;
    const double pulseWidth = (double) note.pulseWidth;
    float peak = peaks[k];
    int j = 0;
    const float level = hold ? env.getNextSample() : 0.0f;
    [[maybe_unused]] const auto sine = [&] () __attribute__ ((always_inline))
    {
        if constexpr (k == Waveforms::sine)
        {
            note.waveRotation.follow (increment);
            return SineFrom (p, note.waveRotation.cos, note.waveRotation.sin);
        }
        else
            return 0;
    }();

    for (; j < n && (hold || env.isActive()); ++j)
    {
        float o = 0.0f;
        if constexpr (k == Waveforms::saw)
        {
            o = (float) (2.0 * p - 1.0);
            if (detuned)
                o = o * c.mainGains[j] + (float) (2.0 * dp - 1.0) * c.detunedGains[j];
            dp += detunedIncrement;
            wrapPhase (dp);
        }
        else if constexpr (k == Waveforms::sine)
            o = (float) sine (j);
        else if constexpr (k == Waveforms::rect)
            o = p < pulseWidth ? 1.0f : -1.0f;
        else
            o = (float) (std::abs (p - 0.5) * 4.0 - 1.0);

        const float x = c.gains[j] * o * (hold ? level : env.getNextSample());
        c.waveIn[k][j] = x;
        peak = std::max (peak, std::abs (x));

        p += increment;
        wrapPhase (p);
    }

    note.envelopes[k] = env;
    note.phase[k] = p;
    if constexpr (k == Waveforms::saw)
        note.detunePhase = dp;
    peaks[k] = peak;
    return j;
}

template <int k>
VOICE_STAGE int WaveformVoice::runWaveIfActive (Note& note, Chunk& c, bool detuned) noexcept
{
    if (note.envelopes[k].isSustaining())
        return runWave<k, true> (note, c, detuned);
    if (note.envelopes[k].isActive())
        return runWave<k, false> (note, c, detuned);
    return 0;
}

// The four waveforms, each over the samples it sounds for; the second saw sounds while its
// gain is above 0 or gliding.
VOICE_STAGE void WaveformVoice::runWaves (Note& note, Chunk& c) noexcept
{
    const bool detuneGliding = note.mainGain.isMoving() || note.detunedGain.isMoving();
    note.mainGain.fill (c.mainGains, c.n);
    note.detunedGain.fill (c.detunedGains, c.n);
    const bool detuned = detuneGliding || note.detunedGain.getValue() > 0.0f;

    c.waveLength[0] = runWaveIfActive<0> (note, c, detuned);
    c.waveLength[1] = runWaveIfActive<1> (note, c, detuned);
    c.waveLength[2] = runWaveIfActive<2> (note, c, detuned);
    c.waveLength[3] = runWaveIfActive<3> (note, c, detuned);
}

// Samples j by waveforms k: each waveform through its filter, summed into the output. One
// pass for the four, so that their recursions overlap. State: the filters' memories; a
// filter gliding to new settings takes new coefficients every sample.
VOICE_STAGE void WaveformVoice::filterWaves (Note& note, Chunk& c) noexcept
{
    FilterState z[numWaves];
    std::copy (std::begin (note.waveFilterState), std::end (note.waveFilterState), z);
    bool gliding = false, on[numWaves];
    for (int k = 0; k < numWaves; ++k)
    {
        gliding = gliding || note.waveFilter[k].isMoving();
        on[k] = ! note.waveFilter[k].isIdentity();
    }

    if (! gliding)
    {
        BiquadCoefficients coefficients[numWaves];
        for (int k = 0; k < numWaves; ++k)
            coefficients[k] = note.waveFilter[k].getValue();
        for (int j = 0; j < c.n; ++j)
        {
            float sum = c.out[j];
            for (int k = 0; k < numWaves; ++k)
                if (j < c.waveLength[k])
                    sum += on[k] ? (float) runBiquad (coefficients[k], z[k].z1, z[k].z2, (double) c.waveIn[k][j])
                                 : c.waveIn[k][j];
            c.out[j] = sum;
        }
    }
    else
    {
        for (int j = 0; j < c.n; ++j)
        {
            float sum = c.out[j];
            for (int k = 0; k < numWaves; ++k)
            {
                const auto& coefficients = note.waveFilter[k].next();
                if (j < c.waveLength[k])
                    sum += on[k] ? (float) runBiquad (coefficients, z[k].z1, z[k].z2, (double) c.waveIn[k][j])
                                 : c.waveIn[k][j];
            }
            c.out[j] = sum;
        }
        for (int k = 0; k < numWaves; ++k)
            if (note.waveFilter[k].isIdentity())
                z[k] = {};
    }
    std::copy (std::begin (z), std::end (z), note.waveFilterState);
}

// Partial i's envelope over the chunk: the one stretch [first, end) it sounds for, after its
// pre-delay and until its envelope ends (first -1 where it sounds for none), its envelope's
// values there, or one level for the whole chunk while it sustains. State: its pre-delay
// count and envelope.
VOICE_STAGE WaveformVoice::Stretch WaveformVoice::runPartialEnvelope (Note& note, Chunk& c, int i) noexcept
{
    auto env = note.partialEnvelopes[i];
    Stretch s { -1, 0, ! note.partialWaiting[i] && env.isSustaining(), 0.0f };
    if (s.sustaining)
    {
        // The whole chunk at the sustain level, without the envelope's branches.
        s.sustainLevel = env.getNextSample();
        s.first = 0;
        s.end = c.n;
    }

    for (int j = s.end; j < c.n; ++j)
    {
        if (note.partialWaiting[i])
        {
            if (--note.partialDelay[i] > 0)
                continue;
            note.partialWaiting[i] = false;
            env.noteOn();
        }

        if (! env.isActive())
            break;

        if (s.first < 0)
            s.first = j;
        c.envelope[j] = env.getNextSample();
        s.end = j + 1;
    }

    note.partialEnvelopes[i] = env;
    return s;
}

// Partial i over the stretch it sounds for, added into the partials' sum. State: its phase,
// which advances over the stretch, and its level; while another wave takes over, it sounds
// as the blend of the two.
VOICE_STAGE void WaveformVoice::addPartial (Note& note, Chunk& c, int i, bool blending) noexcept
{
    const int n = c.n;
    auto& partialLevel = note.partialLevel[i];
    const bool levelGliding = partialLevel.isMoving();
    if (levelGliding)
        partialLevel.fill (c.levels, n);

    if (! note.partialWaiting[i] && ! note.partialEnvelopes[i].isActive())
        return;

    const double p = note.partialPhase[i];
    const double increment = note.partialIncrement[i];
    const Stretch stretch = runPartialEnvelope (note, c, i);
    const int first = stretch.first, end = stretch.end;
    if (first >= 0)
        note.partialPhase[i] = fractionOf (p + (end - first) * increment);

    float amplitude = partialLevel.getValue();
    if (first < 0 || ! (levelGliding || amplitude > 0.0f))
        return;
    auto& rotation = note.partialRotation[i];
    if (stretch.sustaining && ! levelGliding && ! blending && note.partialWave == Waveforms::sine)
    {
        // The common case at its cheapest: a steady sine at a steady level.
        rotation.follow (increment);
        addSinePartial (SineFrom (p, rotation.cos, rotation.sin), stretch.sustainLevel, amplitude, c.partialSum, n);
        return;
    }
    if (stretch.sustaining)
        std::fill (c.envelope, c.envelope + n, stretch.sustainLevel);
    if (levelGliding)
    {
        for (int j = first; j < end; ++j)
            c.envelope[j] *= c.levels[j];
        amplitude = 1.0f;
    }
    const auto addWave = [&] (int wave, const float* envelope) __attribute__ ((always_inline))
    {
        if (wave == Waveforms::sine)
        {
            rotation.follow (increment);
            addSinePartial (SineFrom (p, rotation.cos, rotation.sin), envelope + first, amplitude,
                            c.partialSum + first, end - first);
            return;
        }
        fillPhases (p, increment, c.phases + first, end - first);
        addPartialWave (wave, c.phases + first, envelope + first, amplitude, c.partialSum + first, end - first);
    };
    if (blending)
    {
        for (int j = first; j < end; ++j)
            c.weighted[j] = c.envelope[j] * (1.0f - c.blend[j]);
        addWave (note.fadingWave, c.weighted);
        for (int j = first; j < end; ++j)
            c.envelope[j] *= c.blend[j];
    }
    addWave (note.partialWave, c.envelope);
}

// The ten partials in order, with the blend of a wave taking over.
VOICE_STAGE void WaveformVoice::runPartials (Note& note, Chunk& c) noexcept
{
    const bool blending = note.waveBlend.isMoving();
    if (blending)
        note.waveBlend.fill (c.blend, c.n);

    for (int i = 0; i < numPartials; ++i)
        addPartial (note, c, i, blending);
}

// Samples j through the waveforms' enabled filters in series: the partial sum, in one pass,
// so that the filters' chains of dependent operations overlap. State: the partial filters'
// memories; filters gliding to new settings take new coefficients every sample.
VOICE_STAGE void WaveformVoice::filterPartials (Note& note, Chunk& c) noexcept
{
    bool gliding = false;
    int series[Waveforms::numFiltered], count = 0;
    for (int f = 0; f < Waveforms::numFiltered; ++f)
    {
        gliding = gliding || note.partialFilter[f].isMoving();
        if (! note.partialFilter[f].isIdentity())
            series[count++] = f;
    }

    FilterState state[Waveforms::numFiltered];
    for (int f = 0; f < Waveforms::numFiltered; ++f)
        state[f] = note.partialFilterState[Waveforms::filtered[f]];

    if (! gliding)
    {
        BiquadCoefficients coefficients[Waveforms::numFiltered];
        FilterState z[Waveforms::numFiltered];
        for (int s = 0; s < count; ++s)
        {
            coefficients[s] = note.partialFilter[series[s]].getValue();
            z[s] = state[series[s]];
        }

        const auto filterSeries = [&] (auto numFilters) __attribute__ ((always_inline))
        {
            for (int j = 0; j < c.n; ++j)
            {
                float v = c.partialSum[j];
                for (int s = 0; s < numFilters; ++s)
                    v = (float) runBiquad (coefficients[s], z[s].z1, z[s].z2, (double) v);
                c.partialSum[j] = v;
            }
        };

        switch (count)
        {
            case 1:  filterSeries (std::integral_constant<int, 1>()); break;
            case 2:  filterSeries (std::integral_constant<int, 2>()); break;
            case 3:  filterSeries (std::integral_constant<int, 3>()); break;
            default: break;
        }
        for (int s = 0; s < count; ++s)
            state[series[s]] = z[s];
    }
    else
    {
        for (int j = 0; j < c.n; ++j)
        {
            float v = c.partialSum[j];
            for (int f = 0; f < Waveforms::numFiltered; ++f)
            {
                const bool active = ! note.partialFilter[f].isIdentity();
                const auto& coefficients = note.partialFilter[f].next();
                if (active)
                    v = (float) runBiquad (coefficients, state[f].z1, state[f].z2, (double) v);
            }
            c.partialSum[j] = v;
        }
        for (int f = 0; f < Waveforms::numFiltered; ++f)
            if (note.partialFilter[f].isIdentity())
                state[f] = {};
    }

    for (int f = 0; f < Waveforms::numFiltered; ++f)
        note.partialFilterState[Waveforms::filtered[f]] = state[f];
}

// Samples j: waveforms, partials and the attack layer at its gain, times the velocity and
// the 0.25 headroom, and the level of a note leaving the voice. State: the attack layer.
VOICE_STAGE void WaveformVoice::mixOutput (Note& note, Chunk& c) noexcept
{
    const int n = c.n;
    if (note.attackLayer.active && note.attackGain.isMoving())
    {
        note.attackGain.fill (c.gains, n);
        for (int j = 0; j < n; ++j)
        {
            float sum = c.out[j] + c.partialSum[j];
            if (note.attackLayer.active)
                sum += note.attackLayer.nextSample() * c.gains[j];
            c.out[j] = sum * note.velocity * 0.25f;
        }
    }
    else
    {
        const float attackGain = note.attackGain.next(); // steady, or gliding while the layer is idle
        for (int j = 0; j < n; ++j)
        {
            float sum = c.out[j] + c.partialSum[j];
            if (note.attackLayer.active)
                sum += note.attackLayer.nextSample() * attackGain;
            c.out[j] = sum * note.velocity * 0.25f;
        }
    }
    if (note.level.isMoving() || note.level.getValue() != 1.0f)
    {
        note.level.fill (c.levels, n);
        for (int j = 0; j < n; ++j)
            c.out[j] *= c.levels[j];
    }
}

// A note whose output or state turned non-finite is cleared at once and adds nothing more:
// otherwise its filters and phases would stay poisoned. Returns whether it was cleared.
VOICE_STAGE bool WaveformVoice::clearIfNonFinite (Note& note, const Chunk& c) noexcept
{
    double state = note.detunePhase;
    for (int k = 0; k < numWaves; ++k)
        state += note.phase[k] + note.waveFilterState[k].z1 + note.waveFilterState[k].z2
                 + note.partialFilterState[k].z1 + note.partialFilterState[k].z2;
    for (double p : note.partialPhase)
        state += p;
    if (std::isfinite (state) && ! anyNonFinite (c.out, c.n))
        return false;
    clearState (note);
    return true;
}

// The chunk loop, compiled once for each instruction-set path by the functions below.
VOICE_STAGE void WaveformVoice::renderChunks (Note& note, float* const* channels, int numChannels,
                                              int startSample, int numSamples) noexcept
{
    Chunk c;
    for (int done = 0; done < numSamples; done += renderChunk)
    {
        if (note.level.getValue() == 0.0f && ! note.level.isMoving())
            return; // faded out
        c.n = std::min (renderChunk, numSamples - done);
        std::fill (c.out, c.out + c.n, 0.0f);
        std::fill (c.partialSum, c.partialSum + c.n, 0.0f);

        runWaves (note, c);
        filterWaves (note, c);
        runPartials (note, c);
        filterPartials (note, c);
        mixOutput (note, c);
        if (clearIfNonFinite (note, c))
            return;

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (channels[ch] + startSample + done, c.out, c.n);
    }
}

void WaveformVoice::renderChunksPlain (Note& n, float* const* channels, int numChannels,
                                       int startSample, int numSamples) noexcept
{
    renderChunks (n, channels, numChannels, startSample, numSamples);
}

#if ORVANTA_X86_PATHS
__attribute__ ((target ("avx2,fma")))
void WaveformVoice::renderChunksAvx2 (Note& n, float* const* channels, int numChannels,
                                      int startSample, int numSamples) noexcept
{
    renderChunks (n, channels, numChannels, startSample, numSamples);
}

__attribute__ ((target ("avx512f,avx512dq,avx512vl")))
void WaveformVoice::renderChunksAvx512 (Note& n, float* const* channels, int numChannels,
                                        int startSample, int numSamples) noexcept
{
    renderChunks (n, channels, numChannels, startSample, numSamples);
}
#endif

void WaveformVoice::chooseSimdPath() noexcept
{
    simdPath = cdl::activeSimdPath();
    renderPath = &WaveformVoice::renderChunksPlain;
#if ORVANTA_X86_PATHS
    if (simdPath == cdl::SimdPath::avx2)
        renderPath = &WaveformVoice::renderChunksAvx2;
    else if (simdPath == cdl::SimdPath::avx512)
        renderPath = &WaveformVoice::renderChunksAvx512;
#endif
}
