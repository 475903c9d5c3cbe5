// Cost of the string model's real-time engine and of building its voice data, with
// the Synthesis ToolKit's plucked-string models on the same notes for comparison. The
// render benchmarks name the instruction-set path they ran on; each also runs with the
// plain path forced, so that both paths are measured side by side in one run.

#include "cdl/BoardBank.h"
#include "cdl/Instrument.h"
#include "cdl/SimdPath.h"
#include "cdl/Soundboard.h"
#include "cdl/StringEngine.h"
#include "cdl/StringSpec.h"
#include "cdl/VoiceData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#ifdef ORVANTA_HAVE_STK
#include <Guitar.h>
#include <Plucked.h>
#include <Stk.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int lowestBass = 36; // the default instrument's lowest notes have the most partials

struct Shared
{
    double rate;
    cdl::Instrument instrument;
    cdl::Soundboard board { instrument.board, cdl::soundboardMaxFrequency(rate) };
    std::vector<std::shared_ptr<const cdl::VoiceData>> notes = std::vector<std::shared_ptr<const cdl::VoiceData>>(128);

    explicit Shared(double sampleRateHz) : rate(sampleRateHz)
    {
        for (int note = lowestBass; note < lowestBass + 32; ++note)
            notes[static_cast<std::size_t>(note)] = std::make_shared<const cdl::VoiceData>(
                cdl::computeVoiceData(cdl::stringSpecForNote(instrument, note), board, rate));
    }

    std::shared_ptr<const cdl::BoardBank> bank(int modes) const
    {
        return std::make_shared<const cdl::BoardBank>(board, modes);
    }
};

const Shared& shared(double rate = sampleRate)
{
    static const Shared at48(sampleRate);
    if (rate == sampleRate)
        return at48;
    static const Shared at96(96000.0);
    return at96;
}

// The path argument of the render benchmarks: 0 the best path, 1 the plain path, 2 AVX2.
// Forces it for the engines made while it lives.
struct PathChoice
{
    explicit PathChoice(std::int64_t choice)
    {
        if (choice == 1)
            cdl::forceSimdPath(cdl::SimdPath::plain);
        else if (choice == 2)
            cdl::forceSimdPath(cdl::SimdPath::avx2);
    }
    ~PathChoice() { cdl::clearForcedSimdPath(); }
};

double noteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Worst and 99th-percentile times of single real-time calls, also as fractions of a block.
void reportLatencies(benchmark::State& state, std::vector<double>& seconds)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    const double block = blockSize / sampleRate;
    const double p99 = seconds[seconds.size() * 99 / 100];
    state.counters["worst_s"] = seconds.back();
    state.counters["p99_s"] = p99;
    state.counters["worst/block"] = seconds.back() / block;
    state.counters["p99/block"] = p99 / block;
}

void startBass(cdl::StringEngine& engine, int voices, double rate = sampleRate)
{
    for (int i = 0; i < voices; ++i)
        engine.noteOn(lowestBass + i, shared(rate).notes[static_cast<std::size_t>(lowestBass + i)]);
}

void prepareEngine(cdl::StringEngine& engine, int modes, bool coupled, double rate = sampleRate)
{
    engine.prepare(rate);
    engine.noteFrequency = noteHz;
    engine.coupled = coupled;
    engine.setBoard(shared(rate).bank(modes));
    engine.render(nullptr, 0, 0, 1.0f); // take the board over
}

void renderBass(benchmark::State& state, int voices, int modes, bool coupled, std::int64_t path, double rate)
{
    const PathChoice choice(path);
    auto engine = std::make_unique<cdl::StringEngine>();
    prepareEngine(*engine, modes, coupled, rate);
    startBass(*engine, voices, rate);
    state.SetLabel(cdl::simdPathName(engine->simdPath()));

    std::vector<float> left(blockSize), right(blockSize);
    float* channels[] = { left.data(), right.data() };
    double partialUpdates = 0.0, modeUpdates = 0.0;
    std::int64_t blocks = 0, guardTrips = 0;
    for (auto _ : state)
    {
        engine->render(channels, 2, blockSize, 1.0f);
        benchmark::DoNotOptimize(left.data());
        ++blocks;
        int sounding = 0;
        for (const auto& v : engine->voices)
        {
            sounding += v.active ? 1 : 0;
            partialUpdates += v.active ? static_cast<double>(v.oscillators.size()) * blockSize : 0.0;
            modeUpdates += (v.active || v.boardActive) ? static_cast<double>(modes) * blockSize : 0.0;
        }
        guardTrips += sounding == 0 ? 1 : 0;
        if (sounding == 0 || blocks % 256 == 0) // keep the strings sounding: retrigger every 2.7 s at 48 kHz
        {
            state.PauseTiming();
            startBass(*engine, voices, rate);
            state.ResumeTiming();
        }
    }
    const double audioSeconds = static_cast<double>(blocks) * blockSize / rate;
    using C = benchmark::Counter;
    state.counters["realtime"] = C(audioSeconds, C::kIsRate | C::kInvert); // CPU seconds per audio second
    state.counters["partials/s"] = C(partialUpdates, C::kIsRate);
    state.counters["s/partial"] = C(partialUpdates, C::kIsRate | C::kInvert);
    state.counters["modes/s"] = C(modeUpdates, C::kIsRate);
    state.counters["s/update"] = C(partialUpdates + modeUpdates, C::kIsRate | C::kInvert);
    state.counters["guardTrips"] = static_cast<double>(guardTrips); // blocks that found every voice silenced
    state.counters["runawayCuts"] = static_cast<double>(engine->runawayCuts);
}

void BM_StringEngineRender(benchmark::State& state)
{
    renderBass(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0,
               state.range(3), sampleRate);
}
BENCHMARK(BM_StringEngineRender)
    ->ArgNames({ "voices", "modes", "coupled", "path" })
    ->ArgsProduct({ { 1, 8, 16 }, { 64, 96 }, { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);
// The common case, a few coupled notes at a time, and the goal case, 16 coupled bass voices,
// on 64 modes and on every path.
BENCHMARK(BM_StringEngineRender)
    ->ArgNames({ "voices", "modes", "coupled", "path" })
    ->ArgsProduct({ { 2, 4 }, { 64 }, { 1 }, { 0, 1, 2 } })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringEngineRender)
    ->ArgNames({ "voices", "modes", "coupled", "path" })
    ->ArgsProduct({ { 1, 16 }, { 64 }, { 1 }, { 2 } })
    ->Unit(benchmark::kMicrosecond);

// The 16 coupled bass strings at 96 kHz, 512-sample blocks.
void BM_StringEngineRenderAt96k(benchmark::State& state)
{
    renderBass(state, 16, static_cast<int>(state.range(0)), true, state.range(1), 96000.0);
}
BENCHMARK(BM_StringEngineRenderAt96k)
    ->ArgNames({ "modes", "path" })
    ->ArgsProduct({ { 64 }, { 0, 1, 2 } })
    ->Unit(benchmark::kMicrosecond);

// Single noteOn calls while 16 bass voices sound, each restarting one of them.
void BM_StringEngineNoteOnWith16Sounding(benchmark::State& state)
{
    auto engine = std::make_unique<cdl::StringEngine>();
    prepareEngine(*engine, static_cast<int>(state.range(0)), true);
    startBass(*engine, 16);
    std::vector<float> left(blockSize);
    float* channels[] = { left.data() };
    engine->render(channels, 1, blockSize, 1.0f);

    std::vector<double> times;
    times.reserve(1 << 20);
    int next = 0;
    for (auto _ : state)
    {
        const int note = lowestBass + (next++ % 16); // retriggers a sounding bass string
        const auto data = shared().notes[static_cast<std::size_t>(note)];
        const auto start = std::chrono::steady_clock::now();
        engine->noteOn(note, data);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (times.size() < times.capacity())
            times.push_back(seconds);
    }
    reportLatencies(state, times);
}
BENCHMARK(BM_StringEngineNoteOnWith16Sounding)->ArgName("modes")->Arg(64)->Arg(96)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Hand-over of a new board while 16 bass voices sound: setBoard plus the take-over at the
// start of the next render (rendering no samples).
void BM_StringEngineBoardHandOverWith16Sounding(benchmark::State& state)
{
    const int modes = static_cast<int>(state.range(0));
    auto engine = std::make_unique<cdl::StringEngine>();
    prepareEngine(*engine, modes, true);
    startBass(*engine, 16);
    const std::shared_ptr<const cdl::BoardBank> banks[] = { shared().bank(modes), shared().bank(modes) };

    std::vector<double> times;
    times.reserve(1 << 20);
    int next = 0;
    for (auto _ : state)
    {
        auto bank = banks[next++ % 2];
        const auto start = std::chrono::steady_clock::now();
        engine->setBoard(std::move(bank));
        engine->render(nullptr, 0, 0, 1.0f);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (times.size() < times.capacity())
            times.push_back(seconds);
    }
    reportLatencies(state, times);
}
BENCHMARK(BM_StringEngineBoardHandOverWith16Sounding)->ArgName("modes")->Arg(64)->Arg(96)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Voice data for the default instrument's whole compass, as one string bank build does it.
void BM_ComputeVoiceDataWholeCompass(benchmark::State& state)
{
    const auto& s = shared();
    std::int64_t notes = 0;
    for (auto _ : state)
        for (int note = s.instrument.rules.lowNote; note <= s.instrument.rules.highNote; ++note)
        {
            benchmark::DoNotOptimize(cdl::computeVoiceData(cdl::stringSpecForNote(s.instrument, note), s.board, sampleRate));
            ++notes;
        }
    state.counters["notes/s"] = benchmark::Counter(static_cast<double>(notes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComputeVoiceDataWholeCompass)->Unit(benchmark::kMillisecond);

#ifdef ORVANTA_HAVE_STK
template <typename Play>
void reportReference(benchmark::State& state, int voices, Play&& play)
{
    std::vector<stk::StkFloat> out(blockSize);
    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        play(out);
        benchmark::DoNotOptimize(out.data());
        ++blocks;
    }
    const double audioSeconds = static_cast<double>(blocks) * blockSize / sampleRate;
    using C = benchmark::Counter;
    state.counters["realtime"] = C(audioSeconds, C::kIsRate | C::kInvert);
    state.counters["s/voice-sample"] = C(audioSeconds * sampleRate * voices, C::kIsRate | C::kInvert);
}

void BM_StkPlucked(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    stk::Stk::setSampleRate(sampleRate);
    std::vector<std::unique_ptr<stk::Plucked>> strings;
    for (int i = 0; i < voices; ++i)
    {
        strings.push_back(std::make_unique<stk::Plucked>(20.0));
        strings.back()->noteOn(noteHz(lowestBass + i), 0.8);
    }
    reportReference(state, voices, [&](std::vector<stk::StkFloat>& out) {
        std::fill(out.begin(), out.end(), 0.0);
        for (auto& string : strings)
            for (auto& sample : out)
                sample += string->tick();
    });
}
BENCHMARK(BM_StkPlucked)->ArgName("voices")->Arg(1)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_StkGuitar(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    stk::Stk::setSampleRate(sampleRate);
    stk::Guitar guitar(static_cast<unsigned int>(voices));
    for (int i = 0; i < voices; ++i)
        guitar.noteOn(noteHz(lowestBass + i), 0.8, static_cast<unsigned int>(i));
    reportReference(state, voices, [&](std::vector<stk::StkFloat>& out) {
        for (auto& sample : out)
            sample = guitar.tick();
    });
}
BENCHMARK(BM_StkGuitar)->ArgName("voices")->Arg(1)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

