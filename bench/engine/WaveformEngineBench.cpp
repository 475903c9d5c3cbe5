// Cost of the engine's audio callback at 48 kHz in 512-sample blocks with every
// waveform on (saw detuned), three filters and ten filtered sine partials per
// voice, against the same filtering and partial sines done with juce::dsp. The voices
// run on the best instruction-set path the CPU has; one benchmark forces the plain
// path, so both are measured in one run. Each labels itself with the path it ran.

#include "engine/BiquadCoefficients.h"
#include "engine/WaveformEngine.h"
#include "engine/WaveformVoice.h"

#include "cdl/SimdPath.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / rate; // 10.67 ms real-time budget
// The types of the filtered waveforms, in order. BM_JuceIirSameFiltering reads entries 0 to 2 for
// its three coefficient sets, so both benchmarks use the same filter types.
constexpr int filterTypes[Waveforms::numFiltered] = { 0, 2, 4 };

enum class Load { full, noFilters, noPartials };

// Every waveform is on in all three loads. noFilters only switches the filters off, and noPartials
// only zeroes the partial volumes, so each differs from full in one layer.
void configure (WaveformEngine& engine, Load load)
{
    for (auto& w : engine.waveforms)
        w.on = true;
    engine.waveforms[0].detune = 0.3f;

    for (int i = 0; i < Waveforms::numFiltered; ++i)
    {
        auto& f = engine.filters[Waveforms::filtered[i]];
        f.on = load != Load::noFilters;
        f.type = filterTypes[i];
        f.gain = 3.0f;
    }

    engine.partials.wave = 1;
    engine.partials.filtered = true;
    for (auto& slot : engine.partials.slots)
        slot.vol = load == Load::noPartials ? 0.0f : 0.5f;
}

// us_per_voice works out to time / (iterations × voices × 1e-6), i.e. microseconds per voice per
// block. For example, 800 µs per block at 16 voices gives 50. With zero voices it is left out.
void setCounters (benchmark::State& state, int voices)
{
    using C = benchmark::Counter;
    state.counters["rt_fraction"] = C (blockSeconds, C::kIsIterationInvariantRate | C::kInvert);
    if (voices > 0)
        state.counters["us_per_voice"] = C (voices * 1.0e-6, C::kIsIterationInvariantRate | C::kInvert);
}

// The plain path is forced before the engine is constructed and prepared, and cleared right after,
// so only this engine's voices take it. The label is read from voice 0.
void runEngine (benchmark::State& state, Load load, bool plainPath = false)
{
    const int voices = (int) state.range (0);
    if (plainPath)
        cdl::forceSimdPath (cdl::SimdPath::plain);
    auto engine = std::make_unique<WaveformEngine>();
    configure (*engine, load);
    engine->prepareToPlay (blockSize, rate);
    cdl::clearForcedSimdPath();
    if (auto* voice = dynamic_cast<WaveformVoice*> (engine->synth.getVoice (0)))
        state.SetLabel (cdl::simdPathName (voice->getSimdPath()));

    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::AudioSourceChannelInfo info (&buffer, 0, blockSize);

    // Notes 36, 39, 42 and so on, a minor third apart, which is the same spacing
    // BM_JuceOscillatorSamePartials uses for its frequencies.
    for (int v = 0; v < voices; ++v)
    {
        auto m = juce::MidiMessage::noteOn (1, 36 + v * 3, 0.8f);
        m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        engine->midiCollector.addMessageToQueue (m);
    }
    // Forty untimed blocks are about 0.43 s of audio.
    for (int i = 0; i < 40; ++i) // past the attacks and decays
        engine->getNextAudioBlock (info);

    for (auto _ : state)
    {
        engine->getNextAudioBlock (info);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setCounters (state, voices);
}

void BM_EngineBlock (benchmark::State& state) { runEngine (state, Load::full); }
void BM_EngineBlockPlainPath (benchmark::State& state) { runEngine (state, Load::full, true); }
void BM_EngineBlockWithoutFilters (benchmark::State& state) { runEngine (state, Load::noFilters); }
void BM_EngineBlockWithoutPartials (benchmark::State& state) { runEngine (state, Load::noPartials); }

// Per voice and block: three coefficient sets, then the three waveform filters and the
// three partial-sum filters per sample, as juce::dsp::IIR::Filter.
void BM_JuceIirSameFiltering (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    struct Voice
    {
        juce::dsp::IIR::Filter<double> wave[3], partial[3];
    };
    std::vector<Voice> v ((size_t) voices);
    juce::Random random (1);
    std::vector<float> input (blockSize);
    for (auto& x : input)
        x = random.nextFloat() * 2.0f - 1.0f;
    std::vector<float> out (blockSize);

    for (auto _ : state)
    {
        for (auto& voice : v)
        {
            for (int i = 0; i < 3; ++i)
            {
                // Recomputing and allocating the coefficients for every voice and every block is
                // part of the timed cost. The three filters run at 1600 Hz, Q 0.71 and gain 3,
                // with a0 passed as 1.
                const auto c = makeBiquadCoefficients (filterTypes[i], rate, 1600.0, 0.71, 3.0);
                auto coefficients = juce::dsp::IIR::Coefficients<double>::Ptr (
                    new juce::dsp::IIR::Coefficients<double> (c.b0, c.b1, c.b2, 1.0, c.a1, c.a2));
                // The wave and partial filters share one coefficient object, but each filter keeps
                // its own state.
                voice.wave[i].coefficients = coefficients;
                voice.partial[i].coefficients = coefficients;
            }

            for (int j = 0; j < blockSize; ++j)
            {
                // The three wave filters run side by side on the same input and are summed. The
                // three partial filters run in series, each feeding the next, and their output is
                // added last.
                double sum = 0.0, partial = input[(size_t) j];
                for (int i = 0; i < 3; ++i)
                {
                    sum += voice.wave[i].processSample ((double) input[(size_t) j]);
                    partial = voice.partial[i].processSample (partial);
                }
                out[(size_t) j] = (float) (sum + partial);
            }
        }
        benchmark::DoNotOptimize (out.data());
    }

    setCounters (state, voices);
}

// Ten sine partials per voice as juce::dsp::Oscillator, scaled and summed.
void BM_JuceOscillatorSamePartials (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    // Ten ratios to match ten partials per voice, each multiplied by the frequency of note 36 +
    // 3v.
    static constexpr double ratios[] = { 0.25, 0.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0 };
    std::vector<std::unique_ptr<juce::dsp::Oscillator<float>>> oscillators;
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 1 };

    for (int v = 0; v < voices; ++v)
        for (double r : ratios)
        {
            // Built from std::sin with no lookup-table size given. setFrequency's true applies the
            // frequency at once rather than ramping to it.
            auto o = std::make_unique<juce::dsp::Oscillator<float>> ([] (float x) { return std::sin (x); });
            o->prepare (spec);
            o->setFrequency ((float) (r * 440.0 * std::pow (2.0, (36 + v * 3 - 69) / 12.0)), true);
            oscillators.push_back (std::move (o));
        }

    std::vector<float> out (blockSize);
    for (auto _ : state)
    {
        std::fill (out.begin(), out.end(), 0.0f);
        for (auto& o : oscillators)
            for (int j = 0; j < blockSize; ++j)
                out[(size_t) j] += 0.25f * o->processSample (0.0f);
        benchmark::DoNotOptimize (out.data());
    }

    setCounters (state, voices);
}
} // namespace

// Each argument is the voice count, which runEngine and both JUCE comparisons read as range(0).
BENCHMARK (BM_EngineBlock)->Arg (1)->Arg (8)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EngineBlockPlainPath)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EngineBlockWithoutFilters)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EngineBlockWithoutPartials)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceIirSameFiltering)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceOscillatorSamePartials)->Arg (16)->Unit (benchmark::kMicrosecond);
