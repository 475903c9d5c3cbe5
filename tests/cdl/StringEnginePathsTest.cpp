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
#include <cmath>
#include <memory>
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
