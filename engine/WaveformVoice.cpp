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
        case 0:
            for (int j = 0; j < n; ++j)
                out[j] += (float) (2.0 * phases[j] - 1.0) * amplitude * envelope[j];
            break;
        case 1:
            for (int j = 0; j < n; ++j)
                out[j] += (float) sinOfPhase (phases[j]) * amplitude * envelope[j];
            break;
        case 2:
            for (int j = 0; j < n; ++j)
                out[j] += (phases[j] < 0.5 ? 1.0f : -1.0f) * amplitude * envelope[j];
            break;
        case 3:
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
        attackLayer.sampleRate = newRate;
        attackLayer.delayLine.resize ((int) std::floor (newRate / 15.0) + 64);
        attackLayer.reset();
    }
}

void WaveformVoice::updateFrequency() noexcept
{
    frequency = (*tuning) (note) * std::pow (2.0, (double) tracker->noteCents[note].load() / 1200.0);
    phaseIncrement = frequency / getSampleRate();
}

const PartialEnvelope& WaveformVoice::partialEnvelopeFor (int slot) const noexcept
{
    return partialParams->individual.load() ? partialParams->slots[slot].env : partialParams->common;
}

bool WaveformVoice::isSounding() const noexcept
{
    for (auto& e : envelopes)
        if (e.isActive())
            return true;

    if (attackLayer.active)
        return true;

    for (int i = 0; i < numPartials; ++i)
        if (partialParams->slots[i].vol.load() > 0.0f
            && (partialEnvelopes[i].isActive() || (partialsArmed && partialWaiting[i])))
            return true;

    return false;
}

void WaveformVoice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*, int)
{
    velocity = noteVelocity;
    note = midiNoteNumber;
    updateFrequency();

    const double rate = getSampleRate();

    for (int k = 0; k < numWaves; ++k)
    {
        phase[k] = 0.0;
        detunePhase = 0.0;
        waveFilterState[k] = {};
        partialFilterState[k] = {};

        envelopes[k].setSampleRate (rate);
        envelopes[k].setParameters (envelopeParameters (waveParams[k]));

        if (waveParams[k].on.load())
            envelopes[k].noteOn();
        else
            envelopes[k].reset();
    }

    if (! attackParams->muted.load() && attackParams->level.load() > -69.5f)
        attackLayer.start (*attackParams, frequency, velocity);
    else
        attackLayer.reset();

    partialsArmed = true;

    for (int i = 0; i < numPartials; ++i)
    {
        const auto& env = partialEnvelopeFor (i);
        auto& e = partialEnvelopes[i];
        e.setSampleRate (rate);
        e.setParameters (envelopeParameters (env));
        e.reset();
        partialPhase[i] = 0.0;
        partialDelay[i] = preDelaySamples (rate, env.p.load());
        partialWaiting[i] = partialDelay[i] > 0;

        if (! partialWaiting[i])
            e.noteOn();
    }
}

void WaveformVoice::stopNote (float, bool allowTailOff)
{
    partialsArmed = false;
    std::fill (std::begin (partialWaiting), std::end (partialWaiting), false);

    if (allowTailOff)
    {
        for (auto& e : envelopes)
            e.noteOff();

        if (attackLayer.active && ! attackLayer.released)
        {
            attackLayer.released = true;
            attackLayer.releaseCoef = (float) std::exp (-1.0 / (attackLayer.sampleRate * 0.03));
        }

        for (auto& e : partialEnvelopes)
            e.noteOff();

        if (! isSounding())
            clearCurrentNote();
    }
    else
    {
        for (auto& e : envelopes)
            e.reset();

        attackLayer.reset();

        for (auto& e : partialEnvelopes)
            e.reset();

        clearCurrentNote();
    }
}

void WaveformVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isSounding())
    {
        clearCurrentNote();
        return;
    }

    updateFrequency();

    for (int k = 0; k < numWaves; ++k)
        envelopes[k].setParameters (envelopeParameters (waveParams[k]));

    BlockSetup b;
    b.pulseWidth = juce::jlimit ((float) WaveformParams::Spec::pw.lowest, (float) WaveformParams::Spec::pw.highest, waveParams[2].pw.load());

    const float detune = waveParams[0].detune.load();
    b.detuneMix = std::min (detune / 0.1f, 1.0f);
    const float angle = b.detuneMix * juce::MathConstants<float>::pi * 0.25f;
    b.mainGain = std::cos (angle);
    b.detunedGain = std::sin (angle);
    b.detuneRatio = detune > 0.0f ? std::pow (2.0, (double) detune * 50.0 / 1200.0) : 1.0;

    for (int i = 0; i < numPartials; ++i)
        partialEnvelopes[i].setParameters (envelopeParameters (partialEnvelopeFor (i)));

    const float attackLevel = attackParams->level.load();
    b.attackGain = (! attackParams->muted.load() && attackLevel > -69.5f)
                       ? 2.0f * std::pow (10.0f, attackLevel / 20.0f)
                       : 0.0f;
    if (attackLayer.active)
        attackLayer.updateCoefficients (frequency);

    const double rate = getSampleRate();

    for (int k = 0; k < numWaves; ++k)
    {
        const auto& f = filterParams[k];
        b.filterOn[k] = k != 1 && f.on.load();
        if (b.filterOn[k])
            b.coefficients[k] = makeBiquadCoefficients (f.type.load(), rate, f.cutoff.load(),
                                                        f.q.load(), f.gain.load());
    }

    b.partialsMuted = partialParams->muted.load();
    b.partialsFiltered = partialParams->filtered.load();
    b.partialWave = partialParams->wave.load();

    for (int i = 0; i < numPartials; ++i)
    {
        b.partialIncrement[i] = partialRatios[i] * phaseIncrement;
        const float v = partialParams->slots[i].vol.load();
        b.partialAmplitude[i] = b.partialIncrement[i] < 0.5 ? v * v : 0.0f;
    }

    float* const* channels = buffer.getArrayOfWritePointers();
    (this->*renderPath) (b, channels, buffer.getNumChannels(), startSample, numSamples);

    for (int k = 0; k < numWaves; ++k)
        raisePeak (waveParams[k].peak, b.peaks[k]);

    if (! isSounding())
        clearCurrentNote();
}

void WaveformVoice::clearState() noexcept
{
    for (int k = 0; k < numWaves; ++k)
    {
        envelopes[k].reset();
        phase[k] = 0.0;
        waveFilterState[k] = {};
        partialFilterState[k] = {};
    }
    detunePhase = 0.0;
    attackLayer.reset();
    partialsArmed = false;
    for (int i = 0; i < numPartials; ++i)
    {
        partialEnvelopes[i].reset();
        partialPhase[i] = 0.0;
        partialWaiting[i] = false;
    }
}

// The chunk loop, compiled once for each instruction-set path by the functions below.
forcedinline void WaveformVoice::renderChunks (BlockSetup& b, float* const* channels, int numChannels,
                                               int startSample, int numSamples) noexcept
{
    // Each waveform and partial runs over a chunk at a time; every sample still sums
    // its parts in the same order (waveforms 0 to 3, then partials 0 to 9).
    constexpr int chunk = 64;
    float waveSum[chunk];
    float waveIn[numWaves][chunk]; // each waveform before its filter
    float partialSum[chunk];
    float envelopeValues[chunk];
    double phases[chunk];

    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        std::fill (waveSum, waveSum + n, 0.0f);
        std::fill (partialSum, partialSum + n, 0.0f);

        // State is copied into locals for each run so that it stays in registers. A
        // waveform holding its sustain level runs without the envelope's branches.
        const auto runWave = [&] (auto wave, auto sustaining) __attribute__ ((always_inline))
        {
            constexpr int k = decltype (wave)::value;
            constexpr bool hold = decltype (sustaining)::value;
            auto env = envelopes[k];
            auto& vol = waveParams[k].vol;
            double p = phase[k], dp = detunePhase;
            float peak = b.peaks[k];
            int j = 0;
            const float level = hold ? env.getNextSample() : 0.0f;

            for (; j < n && (hold || env.isActive()); ++j)
            {
                float o = 0.0f;
                if constexpr (k == 0)
                {
                    o = (float) (2.0 * p - 1.0);
                    if (b.detuneMix > 0.0f)
                        o = o * b.mainGain + (float) (2.0 * dp - 1.0) * b.detunedGain;
                    dp += b.detuneRatio * phaseIncrement;
                    wrapPhase (dp);
                }
                else if constexpr (k == 1)
                    o = (float) sinOfPhase (p);
                else if constexpr (k == 2)
                    o = p < (double) b.pulseWidth ? 1.0f : -1.0f;
                else
                    o = (float) (std::abs (p - 0.5) * 4.0 - 1.0);

                const float x = vol.load (std::memory_order_relaxed) * o * (hold ? level : env.getNextSample());
                waveIn[k][j] = x;
                peak = std::max (peak, std::abs (x));

                p += phaseIncrement;
                wrapPhase (p);
            }

            envelopes[k] = env;
            phase[k] = p;
            if constexpr (k == 0)
                detunePhase = dp;
            b.peaks[k] = peak;
            return j;
        };

        // Samples of the chunk each waveform sounds for (its envelope may end in it).
        const auto runIfActive = [&] (auto wave) __attribute__ ((always_inline))
        {
            constexpr int k = decltype (wave)::value;
            if (envelopes[k].isSustaining())
                return runWave (wave, std::true_type());
            if (envelopes[k].isActive())
                return runWave (wave, std::false_type());
            return 0;
        };

        const int length[numWaves] = { runIfActive (std::integral_constant<int, 0>()),
                                       runIfActive (std::integral_constant<int, 1>()),
                                       runIfActive (std::integral_constant<int, 2>()),
                                       runIfActive (std::integral_constant<int, 3>()) };

        // The waveforms' filters in one pass, so that their recursions overlap; each
        // sample still sums the waveforms in order.
        {
            FilterState z[numWaves];
            std::copy (std::begin (waveFilterState), std::end (waveFilterState), z);
            for (int j = 0; j < n; ++j)
            {
                float sum = waveSum[j];
                for (int k = 0; k < numWaves; ++k)
                    if (j < length[k])
                        sum += b.filterOn[k] ? (float) runBiquad (b.coefficients[k], z[k].z1, z[k].z2,
                                                                  (double) waveIn[k][j])
                                             : waveIn[k][j];
                waveSum[j] = sum;
            }
            std::copy (std::begin (z), std::end (z), waveFilterState);
        }

        for (int i = 0; i < numPartials; ++i)
        {
            // A partial runs over one stretch of the chunk: after its pre-delay, until its envelope ends.
            if (! partialWaiting[i] && ! partialEnvelopes[i].isActive())
                continue;

            auto env = partialEnvelopes[i];
            double p = partialPhase[i];
            const double increment = b.partialIncrement[i];
            int first = -1, end = 0;

            if (! partialWaiting[i] && env.isSustaining())
            {
                // The whole chunk at the sustain level, without the envelope's branches.
                const float level = env.getNextSample();
                first = 0;
                end = n;
                for (int j = 0; j < n; ++j)
                {
                    envelopeValues[j] = level;
                    phases[j] = p;
                    p += increment;
                    wrapPhase (p);
                }
            }

            for (int j = end; j < n; ++j)
            {
                if (partialWaiting[i])
                {
                    if (--partialDelay[i] > 0)
                        continue;
                    partialWaiting[i] = false;
                    env.noteOn();
                }

                if (! env.isActive())
                    break;

                if (first < 0)
                    first = j;
                envelopeValues[j] = env.getNextSample();
                phases[j] = p;
                p += increment;
                wrapPhase (p);
                end = j + 1;
            }

            partialEnvelopes[i] = env;
            partialPhase[i] = p;

            if (first >= 0 && ! b.partialsMuted && b.partialAmplitude[i] > 0.0f)
                addPartialWave (b.partialWave, phases + first, envelopeValues + first, b.partialAmplitude[i],
                                partialSum + first, end - first);
        }

        if (b.partialsFiltered)
        {
            // The filters in series, in one pass: each filter's recursion is a chain of
            // dependent operations, and one loop lets the three chains overlap.
            int series[3], count = 0;
            for (int k : { 0, 2, 3 })
                if (b.filterOn[k])
                    series[count++] = k;

            FilterState state[3];
            BiquadCoefficients c[3];
            for (int f = 0; f < count; ++f)
            {
                state[f] = partialFilterState[series[f]];
                c[f] = b.coefficients[series[f]];
            }

            const auto filterSeries = [&] (auto numFilters) __attribute__ ((always_inline))
            {
                for (int j = 0; j < n; ++j)
                {
                    float v = partialSum[j];
                    for (int f = 0; f < numFilters; ++f)
                        v = (float) runBiquad (c[f], state[f].z1, state[f].z2, (double) v);
                    partialSum[j] = v;
                }
            };

            switch (count)
            {
                case 1:  filterSeries (std::integral_constant<int, 1>()); break;
                case 2:  filterSeries (std::integral_constant<int, 2>()); break;
                case 3:  filterSeries (std::integral_constant<int, 3>()); break;
                default: break;
            }

            for (int f = 0; f < count; ++f)
                partialFilterState[series[f]] = state[f];
        }

        for (int j = 0; j < n; ++j)
        {
            float sum = waveSum[j] + partialSum[j];

            if (attackLayer.active)
                sum += attackLayer.nextSample() * b.attackGain;

            waveSum[j] = sum * velocity * 0.25f;
        }

        // A voice whose output or state turned non-finite is cleared at once and adds
        // nothing more: otherwise its filters and phases would stay poisoned.
        double state = detunePhase;
        for (int k = 0; k < numWaves; ++k)
            state += phase[k] + waveFilterState[k].z1 + waveFilterState[k].z2
                     + partialFilterState[k].z1 + partialFilterState[k].z2;
        for (double p : partialPhase)
            state += p;
        if (! std::isfinite (state) || anyNonFinite (waveSum, n))
        {
            clearState();
            return;
        }

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (channels[ch] + startSample + done, waveSum, n);
    }
}

void WaveformVoice::renderChunksPlain (BlockSetup& b, float* const* channels, int numChannels,
                                       int startSample, int numSamples) noexcept
{
    renderChunks (b, channels, numChannels, startSample, numSamples);
}

#if ORVANTA_X86_PATHS
__attribute__ ((target ("avx2,fma")))
void WaveformVoice::renderChunksAvx2 (BlockSetup& b, float* const* channels, int numChannels,
                                      int startSample, int numSamples) noexcept
{
    renderChunks (b, channels, numChannels, startSample, numSamples);
}

__attribute__ ((target ("avx512f,avx512dq,avx512vl")))
void WaveformVoice::renderChunksAvx512 (BlockSetup& b, float* const* channels, int numChannels,
                                        int startSample, int numSamples) noexcept
{
    renderChunks (b, channels, numChannels, startSample, numSamples);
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
