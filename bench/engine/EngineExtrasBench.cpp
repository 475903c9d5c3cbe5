// The engine's extras: the reverb alone per 512-sample block beside other reverbs
// (and its time over juce::Reverb's, the two run in turn),
// the attack layer per mode and voice, and the whole engine without and with
// strings (16 voices, every layer, Cathedral at mix 0.5) as a fraction of real time.

#include "engine/AttackLayer.h"
#include "engine/FdnReverb.h"
#include "engine/WaveformEngine.h"

#include "cdl/SimdPath.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#if ORVANTA_HAVE_STK
 #include <stk/FreeVerb.h>
 #include <stk/NRev.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Every counter in this file derives from these: one block is 512 / 48000 ≈ 10.67 ms of audio.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A linear congruential generator in unsigned 32-bit arithmetic, so the wrap is modulo 2^32; read
// as signed and scaled by 1e-10 it gives values within about ±0.21. With seed 1 the first step
// gives 1664525 + 1013904223 = 1015568748, hence 0.1016. Each seed gives the same sequence on
// every run.
std::vector<float> noise (int n, uint32_t seed)
{
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
    {
        seed = seed * 1664525u + 1013904223u;
        s = (float) (int32_t) seed * 1.0e-10f;
    }
    return v;
}

// A stereo block of noise refilled before every pass, so every reverb sees signal.
struct StereoBlock
{
    // The sources are never written; left and right are the buffers each reverb processes in
    // place.
    const std::vector<float> sourceL = noise (blockSize, 1), sourceR = noise (blockSize, 2);
    std::vector<float> left = sourceL, right = sourceR;

    // Needed because processing overwrites left and right; without the copy, each pass would feed
    // the previous pass's output back in.
    void refill()
    {
        std::copy (sourceL.begin(), sourceL.end(), left.begin());
        std::copy (sourceR.begin(), sourceR.end(), right.begin());
    }
};

// Items are sample frames, so items per second is 512 times the blocks per second.
void setBlockCounters (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The reverb at mix 0.5 in a space, settled; every call gets the same block of noise.
struct SettledFdnReverb
{
    // Twenty blocks are 10240 samples, about 0.21 s at 48 kHz, processed before any timing starts.
    explicit SettledFdnReverb (int space)
    {
        params.space = space;
        params.mix = 0.5f;
        reverb.prepare (rate);
        for (int i = 0; i < 20; ++i) // settle the space and the smoothers
            reverb.process (block.left.data(), block.right.data(), blockSize);
    }

    // The copy in refill is timed along with the reverb, as it is in the JUCE reverb's run, so
    // both carry the same overhead.
    void run()
    {
        block.refill();
        reverb.process (block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize (block.left.data());
    }

    // Declared before reverb, which is given its address at construction. The constructor body
    // sets space and mix only after every member is built.
    ReverbParams params;
    FdnReverb reverb { &params };
    StereoBlock block;
};

struct ComparedJuceReverb
{
    // Wet and dry are equal, to stand beside the FDN reverb's mix of 0.5. No settling blocks are
    // run here.
    ComparedJuceReverb()
    {
        reverb.setSampleRate (rate);
        juce::Reverb::Parameters p;
        p.roomSize = 0.8f;
        p.wetLevel = 0.5f;
        p.dryLevel = 0.5f;
        reverb.setParameters (p);
    }

    void run()
    {
        block.refill();
        reverb.processStereo (block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize (block.left.data());
    }

    juce::Reverb reverb;
    StereoBlock block;
};

// The argument is the space passed to SettledFdnReverb.
void BM_FdnReverb (benchmark::State& state)
{
    SettledFdnReverb fdn ((int) state.range (0));
    for (auto _ : state)
        fdn.run();
    setBlockCounters (state);
}
BENCHMARK (BM_FdnReverb)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_JuceReverb (benchmark::State& state)
{
    ComparedJuceReverb other;
    for (auto _ : state)
        other.run();
    setBlockCounters (state);
}
BENCHMARK (BM_JuceReverb)->Unit (benchmark::kMicrosecond);

// Both reverbs block by block in turn, so that a busy machine slows both alike:
// "ratio" is the reverb's time over juce::Reverb's.
void BM_FdnReverbOverJuceReverb (benchmark::State& state)
{
    // Both are built before the loop, so only the two run calls fall between the clock reads.
    SettledFdnReverb fdn ((int) state.range (0));
    ComparedJuceReverb other;
    using Clock = std::chrono::steady_clock;
    Clock::duration fdnTime {}, otherTime {};

    for (auto _ : state)
    {
        const auto start = Clock::now();
        fdn.run();
        const auto middle = Clock::now();
        other.run();
        // The middle timestamp splits each pass: everything before it is charged to the FDN
        // reverb, everything after it to juce::Reverb.
        fdnTime += middle - start;
        otherTime += Clock::now() - middle;
    }
    // The max with 1 keeps the division defined if the JUCE total rounds to zero ticks. Example:
    // 3000 ticks over 2000 gives a ratio of 1.5.
    state.counters["ratio"] = (double) fdnTime.count() / (double) std::max<Clock::rep> (1, otherTime.count());
}
BENCHMARK (BM_FdnReverbOverJuceReverb)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

#if ORVANTA_HAVE_STK
// The input frames are filled once and not refilled, since tick writes into the separate out
// frames.
void BM_StkFreeVerb (benchmark::State& state)
{
    stk::Stk::setSampleRate (rate);
    stk::FreeVerb reverb;
    reverb.setEffectMix (0.5);
    stk::StkFrames in (blockSize, 2), out (blockSize, 2);
    const auto l = noise (blockSize, 1), r = noise (blockSize, 2);
    for (int i = 0; i < blockSize; ++i)
    {
        in ((size_t) i, 0) = l[(size_t) i];
        in ((size_t) i, 1) = r[(size_t) i];
    }

    for (auto _ : state)
    {
        reverb.tick (in, out);
        benchmark::DoNotOptimize (&out[0]);
    }
    setBlockCounters (state);
}
BENCHMARK (BM_StkFreeVerb)->Unit (benchmark::kMicrosecond);

void BM_StkNRev (benchmark::State& state)
{
    stk::Stk::setSampleRate (rate);
    // Mono in and stereo out, at the same effect mix as the other reverbs.
    stk::NRev reverb (1.8);
    reverb.setEffectMix (0.5);
    stk::StkFrames in (blockSize, 1), out (blockSize, 2);
    const auto l = noise (blockSize, 1);
    for (int i = 0; i < blockSize; ++i)
        in[(size_t) i] = l[(size_t) i];

    for (auto _ : state)
    {
        reverb.tick (in, out);
        benchmark::DoNotOptimize (&out[0]);
    }
    setBlockCounters (state);
}
BENCHMARK (BM_StkNRev)->Unit (benchmark::kMicrosecond);
#endif

// One voice's attack layer for one block; restarted whenever it stops.
void BM_AttackLayer (benchmark::State& state)
{
    // The delay line must be sized before start: floor(48000 / 15) + 64 = 3264 samples, a delay of
    // up to one period of 15 Hz plus 64 samples.
    AttackParams params;
    params.mode = (int) state.range (0);
    params.decay = 2.0f;
    params.tone = 0.6f;
    AttackLayer layer;
    layer.sampleRate = rate;
    layer.delayLine.resize ((int) std::floor (rate / 15.0) + 64);
    layer.start (params, 220.0, 0.8f);

    for (auto _ : state)
    {
        // Restarting whenever the layer has gone inactive keeps every timed block producing sound
        // rather than idling.
        if (! layer.active)
            layer.start (params, 220.0, 0.8f);
        layer.updateCoefficients (220.0);
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            sum += layer.nextSample();
        // Summing the samples and passing the sum on keeps the per-sample calls from being
        // optimised away.
        benchmark::DoNotOptimize (sum);
    }
    setBlockCounters (state);
    // Mode 0 is labelled pluck, 1 struck, and any other value click.
    state.SetLabel (state.range (0) == 0 ? "pluck" : state.range (0) == 1 ? "struck" : "click");
}
BENCHMARK (BM_AttackLayer)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// 16 held notes with every waveform, filter and partial, the attack layer (long decay so
// it stays active), Cathedral at mix 0.5; strings on or off.
void BM_FullEngineExtras (benchmark::State& state)
{
    // Argument 0 runs without strings, 1 with them.
    const bool withStrings = state.range (0) != 0;
    WaveformEngine engine;
    for (auto& w : engine.waveforms)
        w.on = true;
    engine.waveforms[0].detune = 0.3f;
    for (int k : { 0, 2, 3 })
        engine.filters[k].on = true;
    for (auto& slot : engine.partials.slots)
        slot.vol = 0.3f;
    engine.partials.filtered = true;
    engine.attack.mode = 1;
    engine.attack.level = -12.0f;
    engine.attack.decay = 60.0f;
    engine.strings.on = withStrings;
    engine.reverbParams.space = 2;
    engine.reverbParams.mix = 0.5f;
    engine.prepareToPlay (blockSize, rate);

    // The string bank builds apart from this thread. Timing starts only once a build exists and
    // none is running, so no timed block lacks strings or overlaps a build.
    if (withStrings)
        while (engine.stringBank.getCurrent() == nullptr || engine.stringBank.busy.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto block = [&]
    {
        buffer.clear();
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
    };
    // Sixteen notes a minor third apart, 40, 43, … 85, stamped with the current time in seconds.
    for (int n = 0; n < 16; ++n)
        engine.midiCollector.addMessageToQueue (
            juce::MidiMessage::noteOn (1, 40 + 3 * n, 0.8f).withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));
    // Fifty untimed blocks, about 0.53 s, get the notes started before timing.
    for (int i = 0; i < 50; ++i)
        block();

    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Counted after the loop, so this is how many voices were still sounding at the end.
    int sounding = 0;
    for (int i = 0; i < engine.synth.getNumVoices(); ++i)
        sounding += engine.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    state.counters["voices"] = sounding;
    // The invariant rate multiplies 10.67 ms by the iteration count and kInvert turns it into time
    // over audio time. For example, 2.1 ms per block gives about 0.2.
    state.counters["realtime_fraction"] = benchmark::Counter (
        blockSize / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The path is read at the end, with nothing forced in this benchmark.
    state.SetLabel (std::string (withStrings ? "with strings, " : "without strings, ")
                    + cdl::simdPathName (cdl::activeSimdPath()));
}
BENCHMARK (BM_FullEngineExtras)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
