// The string engine's kernels on every instruction-set path this CPU runs, and in blocks
// that do or do not split into whole 64-sample chunks.

#include "cdl/StringEngine.h"

#include "cdl/BoardBank.h"
#include "cdl/Instrument.h"
#include "cdl/SimdPath.h"
#include "cdl/Soundboard.h"
#include "cdl/StringSpec.h"
#include "cdl/VoiceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// Sixteen coupled bass strings and, after a while, a treble chord stealing voices, on the
// default board; rendered in blocks of the given size.
std::vector<float> renderScenario(int blockSize)
{
    static const cdl::Instrument instrument;
    static const cdl::Soundboard board(instrument.board, cdl::soundboardMaxFrequency(sampleRate));
    static const auto bank = std::make_shared<const cdl::BoardBank>(board, 64);
    const auto data = [](int note) {
        return std::make_shared<const cdl::VoiceData>(
            cdl::computeVoiceData(cdl::stringSpecForNote(instrument, note), board, sampleRate));
    };

    auto engine = std::make_unique<cdl::StringEngine>();
    engine->prepare(sampleRate);
    engine->noteFrequency = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    engine->setBoard(bank);
    for (int note = 36; note < 52; ++note)
        engine->noteOn(note, data(note));

    const int half = 12000;
    std::vector<float> out(static_cast<std::size_t>(2 * half), 0.0f);
    const auto renderHalf = [&](int from) {
        for (int offset = from; offset < from + half; offset += blockSize)
        {
            float* channels[] = { out.data() + offset };
            engine->render(channels, 1, std::min(blockSize, from + half - offset), 1.0f);
        }
    };
    renderHalf(0);
    for (int note : { 72, 76, 79 })
        engine->noteOn(note, data(note));
    renderHalf(half);
    return out;
}

double peak(const std::vector<float>& x)
{
    double m = 0.0;
    for (float s : x)
        m = std::max(m, static_cast<double>(std::abs(s)));
    return m;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double m = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(static_cast<double>(a[i]) - b[i]));
    return m;
}
} // namespace

TEST(StringEnginePaths, EverySupportedPathRendersTheSameStrings)
{
    cdl::forceSimdPath(cdl::SimdPath::plain);
    const auto reference = renderScenario(512);
    ASSERT_GT(peak(reference), 0.1);

    for (const auto path : { cdl::SimdPath::avx2, cdl::SimdPath::avx512 })
    {
        if (!cdl::simdPathSupported(path))
            continue;
        cdl::forceSimdPath(path);
        EXPECT_EQ(cdl::StringEngine().simdPath(), path) << cdl::simdPathName(path);
        const auto out = renderScenario(512);
        EXPECT_LE(largestDifference(out, reference), 1e-6 * peak(reference)) << cdl::simdPathName(path);
    }
    cdl::clearForcedSimdPath();
    EXPECT_EQ(cdl::StringEngine().simdPath(), cdl::bestSimdPath());
}

TEST(StringEnginePaths, BlocksOfAnySizeRenderTheSameStrings)
{
    // 512 splits into whole chunks, which advance the partials by their stored 64-sample
    // step; 100 and 37 leave shorter chunks, which advance by the step's power.
    const auto whole = renderScenario(512);
    for (const int blockSize : { 100, 37 })
        EXPECT_LE(largestDifference(renderScenario(blockSize), whole), 1e-6 * peak(whole)) << blockSize;
}

namespace
{
// A voice whose only partial is silent, so that it is heard through its pluck burst alone.
std::shared_ptr<const cdl::VoiceData> burstOnly(double decayRate, double riseTime, double cutoffHz)
{
    auto data = std::make_shared<cdl::VoiceData>();
    cdl::StringPartial silent;
    silent.frequencyHz = 440.0;
    data->partials.push_back(silent);
    data->f0Hz = 440.0;
    data->maxT60 = 5.0;
    data->noiseAmplitude = 0.01;
    data->noiseDecayRate = decayRate;
    data->noiseRiseTime = riseTime;
    data->noiseCutoffHz = cutoffHz;
    return data;
}

// The burst's recipe, one sample at a time, from a voice's state after its start.
struct BurstReference
{
    explicit BurstReference(const cdl::StringVoice& v)
        : seed(v.burst.seed), level(v.burst.level), norm(v.burst.norm), decayEnv(v.burst.decayEnv), riseEnv(v.burst.riseEnv),
          decayStep(v.burst.decayStep), riseStep(v.burst.riseStep), b0(v.burst.lowpassB0), a1(v.burst.lowpassA1), a2(v.burst.lowpassA2)
    {
    }

    double next()
    {
        if (!(decayEnv > 1e-6))
            return 0.0;
        seed = seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        pink[0] = 0.99765 * pink[0] + 0.099046 * white;
        pink[1] = 0.963 * pink[1] + 0.2965164 * white;
        pink[2] = 0.57 * pink[2] + 1.0526913 * white;
        double x = pink[0] + pink[1] + pink[2] + 0.1848 * white;
        for (std::size_t s = 0; s < 2; ++s)
        {
            const double y = b0[s] * x + z1[s];
            z1[s] = 2.0 * b0[s] * x - a1[s] * y + z2[s];
            z2[s] = b0[s] * x - a2[s] * y;
            x = y;
        }
        const double out = (decayEnv - riseEnv) * x * level * norm;
        decayEnv *= decayStep;
        riseEnv *= riseStep;
        return out;
    }

    std::uint32_t seed;
    double level, norm, decayEnv, riseEnv, decayStep, riseStep;
    std::array<double, 2> b0, a1, a2, z1 {}, z2 {};
    std::array<double, 3> pink {};
};
} // namespace

TEST(StringEnginePaths, EveryPathRendersThePluckBurstsByTheirRecipe)
{
    // Bursts side by side in fewer or more voices than a vector holds, some ending within an
    // uneven chunk (the fastest after 331 samples) and one silent from the start.
    struct Burst
    {
        double decayRate, riseTime, cutoffHz;
    };
    const Burst bursts[] = { { 10.0, 0.003, 15500.0 }, { 2000.0, 0.0005, 4000.0 }, { 40.0, 0.01, 9000.0 },
                             { 1200.0, 0.002, 12000.0 }, { 10.0, 0.003, 300.0 }, { 700.0, 0.001, 20000.0 },
                             { 5.0, 0.02, 6000.0 }, { 90.0, 0.004, 15500.0 }, { 3000.0, 0.0001, 15500.0 } };
    for (const auto path : { cdl::SimdPath::plain, cdl::SimdPath::avx2, cdl::SimdPath::avx512 })
        for (const int voices : { 1, 3, 5, 9 })
        {
            if (!cdl::simdPathSupported(path))
                continue;
            SCOPED_TRACE(std::string(cdl::simdPathName(path)) + ", " + std::to_string(voices) + " voices");
            cdl::forceSimdPath(path);
            auto engine = std::make_unique<cdl::StringEngine>();
            engine->prepare(sampleRate);
            std::vector<BurstReference> references;
            for (int j = 0; j < voices; ++j)
            {
                const Burst& b = bursts[j];
                engine->noteOn(60 + j, burstOnly(b.decayRate, b.riseTime, b.cutoffHz));
                references.emplace_back(engine->voices[static_cast<std::size_t>(j)]);
            }
            if (voices == 9) // a burst already over
                engine->voices[8].burst.decayEnv = references[8].decayEnv = 1e-6;

            constexpr int samples = 1500;
            std::vector<float> out(samples, 0.0f), expected(samples, 0.0f);
            for (int offset = 0; offset < samples; offset += 100)
            {
                float* channels[] = { out.data() + offset };
                engine->render(channels, 1, std::min(100, samples - offset), 1.0f);
            }
            for (int i = 0; i < samples; ++i)
            {
                double sum = 0.0;
                for (auto& r : references)
                    sum += r.next();
                expected[static_cast<std::size_t>(i)] = static_cast<float>(sum);
            }
            ASSERT_GT(peak(expected), 1e-4);
            EXPECT_LE(largestDifference(out, expected), 1e-6 * peak(expected));
            for (int j = 0; j < voices; ++j)
            {
                // The envelopes take the same steps on every path, and none after a burst's end.
                const auto& v = engine->voices[static_cast<std::size_t>(j)];
                const BurstReference& r = references[static_cast<std::size_t>(j)];
                EXPECT_EQ(v.burst.decayEnv, r.decayEnv) << j;
                EXPECT_EQ(v.burst.riseEnv, r.riseEnv) << j;
                EXPECT_EQ(v.burst.seed, r.seed) << j;
            }
        }
    cdl::clearForcedSimdPath();
}
