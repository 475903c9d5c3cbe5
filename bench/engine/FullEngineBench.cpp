// The whole engine as it is played: 16 waveform voices with every layer, 16 coupled
// strings on bass notes and the Cathedral reverb, in 512-sample blocks at 48 kHz;
// the block in which a new string build is picked up; and the string bank's build
// time for the default instrument. The engine runs on the best instruction-set path the
// CPU has, or on the plain or the AVX2 path where a benchmark forces it; each labels
// itself with the path it ran.

#include "engine/StringBank.h"
#include "engine/WaveformEngine.h"

#include "cdl/SimdPath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / rate;
constexpr int firstNote = 36; // 16 bass notes from here
constexpr int retriggerBlocks = 200;

void waitForBuild (StringBank& bank, const std::shared_ptr<const StringBank::Built>& old)
{
    while (bank.getCurrent() == old || bank.busy.load())
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}

enum class Parts { all, stringsOnly, waveformsOnly };

class PlayedEngine
{
public:
    explicit PlayedEngine (Parts parts = Parts::all)
    {
        if (parts == Parts::stringsOnly)
        {
            engine.waveforms[0].on = false;
        }
        else
        {
            for (auto& w : engine.waveforms)
                w.on = true;
            engine.waveforms[0].detune = 0.3f;
            for (int k : { 0, 2, 3 })
            {
                engine.filters[k].on = true;
                engine.filters[k].q = 2.0f;
            }
            for (auto& slot : engine.partials.slots)
                slot.vol = 0.5f;
            engine.attack.level = -12.0f;
        }
        engine.strings.on = parts != Parts::waveformsOnly;
        engine.strings.coupled = true;
        engine.reverbParams.space = 2;
        engine.reverbParams.mix = 0.5f;

        engine.prepareToPlay (blockSize, rate);
        waitForBuild (engine.stringBank, nullptr);
        renderBlock();
        playNotes();
        for (int i = 0; i < 8; ++i)
            renderBlock();
    }

    void playNotes()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        for (int i = 0; i < 16; ++i)
            engine.midiCollector.addMessageToQueue (
                juce::MidiMessage::noteOn (1, firstNote + i, 0.8f).withTimeStamp (now));
    }

    void renderBlock()
    {
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        if (++blocks % retriggerBlocks == 0)
            playNotes(); // keep every string and voice sounding
    }

    WaveformEngine engine;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    int blocks = 0;
};

// Argument: 0 everything, 1 strings and reverb only, 2 waveform voices and reverb only;
// second argument: 0 the best path, 1 forces the plain path, 2 forces AVX2.
void BM_FullEngine (benchmark::State& state)
{
    if (state.range (1) == 1)
        cdl::forceSimdPath (cdl::SimdPath::plain);
    else if (state.range (1) == 2)
        cdl::forceSimdPath (cdl::SimdPath::avx2);
    const auto path = cdl::activeSimdPath();
    PlayedEngine played ((Parts) state.range (0));
    cdl::clearForcedSimdPath();
    state.SetLabel (cdl::simdPathName (path));

    for (auto _ : state)
    {
        played.renderBlock();
        benchmark::DoNotOptimize (played.buffer.getReadPointer (0));
    }

    // Wall time per second of audio: the share of one core the engine needs.
    state.counters["realTimeFraction"] = benchmark::Counter (
        blockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_FullEngine)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2 } })->Unit (benchmark::kMillisecond);

void BM_BlockThatPicksUpANewBuild (benchmark::State& state)
{
    PlayedEngine played;
    auto& bank = played.engine.stringBank;
    double worst = 0.0, total = 0.0;
    bool high = false;

    for (auto _ : state)
    {
        // A new build is requested while the engine plays on.
        const auto old = bank.getCurrent();
        high = ! high;
        bank.setFormat (rate, high ? 440.0001 : 440.0);
        while (bank.getCurrent() == old || bank.busy.load())
            played.renderBlock();

        const auto start = Clock::now();
        played.renderBlock();
        const double seconds = std::chrono::duration<double> (Clock::now() - start).count();

        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds);
        total += seconds;
    }

    state.counters["meanOfBudget"] = total / (double) state.iterations() / blockSeconds;
    state.counters["worstOfBudget"] = worst / blockSeconds;
}
BENCHMARK (BM_BlockThatPicksUpANewBuild)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);

void BM_BuildDefaultBank (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);

    for (auto _ : state)
    {
        StringBank bank;
        const auto start = Clock::now();
        bank.setFormat (sampleRate, 440.0);
        waitForBuild (bank, nullptr);
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }
}
BENCHMARK (BM_BuildDefaultBank)->Arg (44100)->Arg (48000)->Arg (96000)
    ->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
} // namespace

