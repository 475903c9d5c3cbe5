/*
 * Times the two parts of the spectroscope's per-frame work separately: a bare 4096-point in-place
 * FFT on fresh noise, and a full spectrum computation by a panel reading a prefilled engine scope
 * buffer.
 */
#include <benchmark/benchmark.h>

#include "engine/WaveformEngine.h"
#include "ui/FftInPlace.h"
#include "ui/SpectroscopePanel.h"

#include <cmath>
#include <memory>
#include <random>

// The spectroscope's work on the message thread: one 4096-point FFT and one
// spectrum tick (ring copy, window, FFT, 432 columns) per 1/30 s.

static void BM_FftInPlace4096 (benchmark::State& state)
{
    // Fixed seed, so every run transforms the same noise.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> re (4096), im (4096);

    for (auto _ : state)
    {
        // fftInPlace overwrites its input, so each pass refills it with new noise outside the
        // timed part.
        state.PauseTiming();
        for (size_t i = 0; i < re.size(); ++i)
        {
            re[i] = value (random);
            im[i] = 0.0f;
        }
        state.ResumeTiming();

        fftInPlace (re, im);
        benchmark::DoNotOptimize (re.data());
    }
}
BENCHMARK (BM_FftInPlace4096);

static void BM_SpectrumTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto engine = std::make_unique<WaveformEngine>();
    engine->sampleRate = 48000.0;

    for (int i = 0; i < WaveformEngine::scopeSize; ++i)
        engine->scopeBuffer[i] = static_cast<float> (std::sin (0.05 * i) + 0.3 * std::sin (0.7 * i));

    // The panel receives engine.get(); declaring engine first makes it outlive the panel.
    SpectroscopePanel panel (engine.get());
    panel.stopTimer();

    for (auto _ : state)
    {
        panel.computeSpectrum();
        benchmark::DoNotOptimize (panel.columns.data());
    }
}
BENCHMARK (BM_SpectrumTick);
