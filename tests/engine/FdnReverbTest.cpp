#include "engine/FdnReverb.h"

#include "engine/SynthParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

class FdnReverbTest : public ::testing::Test
{
protected:
    FdnReverbTest() { reverb.prepare (rate); }

    // Processes a stereo signal block by block; returns left and right.
    std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> left, std::vector<float> right)
    {
        for (size_t i = 0; i < left.size(); i += blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, left.size() - i);
            reverb.process (left.data() + i, right.data() + i, n);
        }
        return { left, right };
    }

    std::pair<std::vector<float>, std::vector<float>> runImpulse (int numSamples)
    {
        std::vector<float> l ((size_t) numSamples, 0.0f), r ((size_t) numSamples, 0.0f);
        l[0] = r[0] = 1.0f;
        return run (l, r);
    }

    static std::vector<float> noise (int numSamples, uint32_t seed = 1)
    {
        std::vector<float> v ((size_t) numSamples);
        for (auto& s : v)
        {
            seed = seed * 1664525u + 1013904223u;
            s = (float) ((int32_t) seed) * 0.5e-9f;
        }
        return v;
    }

    bool buffersSilent() const
    {
        const auto silent = [] (const DelayLine& line)
        {
            for (float s : line.buffer)
                if (s != 0.0f)
                    return false;
            return true;
        };
        const auto state = reverb.view();
        for (const auto& line : state.lines)
            if (! silent (line))
                return false;
        return silent (state.preDelayL) && silent (state.preDelayR) && silent (state.diffuser1) && silent (state.diffuser2);
    }

    ReverbParams params;
    FdnReverb reverb { &params };
};

TEST_F (FdnReverbTest, UnpreparedReverbPassesTheSignal)
{
    FdnReverb fresh { &params };
    params.mix = 1.0f;
    float l[4] = { 0.1f, 0.2f, 0.3f, 0.4f }, r[4] = { -0.1f, -0.2f, -0.3f, -0.4f };
    fresh.process (l, r, 4);
    EXPECT_EQ (l[3], 0.4f);
    EXPECT_EQ (r[3], -0.4f);
}

TEST_F (FdnReverbTest, LineSizesFollowTheSampleRate)
{
    const struct
    {
        double sampleRate;
        int lineSizes[8], diffuser1Length, diffuser1Size, diffuser2Length, diffuser2Size;
    } cases[] = {
        { 48000.0, { 4096, 4096, 4096, 4096, 8192, 8192, 8192, 8192 }, 149, 256, 113, 128 },
        { 44100.0, { 4096, 4096, 4096, 4096, 4096, 8192, 8192, 8192 }, 136, 256, 103, 128 },
    };
    for (const auto& c : cases)
    {
        reverb.prepare (c.sampleRate);
        const auto state = reverb.view();
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ (state.lines[j].getSize(), c.lineSizes[j]) << c.sampleRate << " line " << j;
        EXPECT_EQ (state.preDelayL.getSize(), 32768);
        EXPECT_EQ (state.preDelayR.getSize(), 32768);
        EXPECT_EQ (state.diffuser1Length, c.diffuser1Length);
        EXPECT_EQ (state.diffuser1.getSize(), c.diffuser1Size);
        EXPECT_EQ (state.diffuser2Length, c.diffuser2Length);
        EXPECT_EQ (state.diffuser2.getSize(), c.diffuser2Size);
    }
}

TEST_F (FdnReverbTest, MixZeroBypassesExactlyAndClearsTheBuffersOnce)
{
    const auto input = noise (blockSize * 4);
    auto [l, r] = run (input, input);
    EXPECT_EQ (l, input);
    EXPECT_TRUE (reverb.view().cleared);

    params.mix = 0.5f;
    run (noise (blockSize * 20), noise (blockSize * 20, 7));
    EXPECT_FALSE (buffersSilent());

    params.mix = 0.0f;
    run (noise (blockSize * 20), noise (blockSize * 20, 7)); // wet gain decays to nothing
    EXPECT_TRUE (buffersSilent());
    std::tie (l, r) = run (input, input);
    EXPECT_EQ (l, input);
    EXPECT_EQ (r, input);
}

// The dry gain is the output of a constant input of 1 before the pre-delay lets anything
// through; the wet share is the rms of what the reverb adds over what it adds at full mix.
TEST_F (FdnReverbTest, DryAndWetGainsFollowTheMix)
{
    const auto render = [this] (float mix)
    {
        params.mix = mix;
        reverb.prepare (rate);
        std::vector<float> input (blockSize, 1.0f); // 10.7 ms, inside the Theatre's 18 ms pre-delay
        const auto tail = noise (blockSize * 8, 3);
        input.insert (input.end(), tail.begin(), tail.end());
        return std::pair { input, run (input, input).first };
    };
    // What the output holds beyond dry times the input, from the second block on.
    const auto wetPart = [] (const std::vector<float>& input, const std::vector<float>& output, float dry)
    {
        double sum = 0.0;
        for (size_t i = blockSize; i < input.size(); ++i)
            sum += std::pow ((double) output[i] - (double) dry * input[i], 2.0);
        return std::sqrt (sum);
    };

    const auto [fullInput, full] = render (1.0f);
    const float fullDry = full[0];
    EXPECT_LT (fullDry, 0.0f); // cos (pi / 2) in single precision: mix 1 is not exactly dry-free
    EXPECT_GT (fullDry, -1e-7f);
    const double fullWet = wetPart (fullInput, full, fullDry);
    ASSERT_GT (fullWet, 1.0);

    const struct { float mix, dry, wetShare; } cases[] = {
        { 0.5f, 0.70710677f, 0.70710677f }, { 7.0f, fullDry, 1.0f }, { inf, fullDry, 1.0f },
        { 0.0f, 1.0f, 0.0f }, { -2.0f, 1.0f, 0.0f }, { nan, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto [input, output] = render (c.mix);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_FLOAT_EQ (output[(size_t) i], c.dry) << c.mix << " at " << i;
        EXPECT_NEAR (wetPart (input, output, c.dry) / fullWet, c.wetShare, 1e-5) << c.mix;
        if (c.wetShare == 0.0f)
        {
            EXPECT_EQ (output, input) << c.mix;
        }
    }
}

// Seconds for the Schroeder energy curve to fall from -5 dB to -35 dB, times two.
double measuredT60 (const std::vector<float>& l, const std::vector<float>& r, double sampleRate)
{
    std::vector<double> energy (l.size());
    double sum = 0.0;
    for (size_t i = l.size(); i-- > 0;)
        energy[i] = (sum += (double) l[i] * l[i] + (double) r[i] * r[i]);

    size_t at5 = 0, at35 = 0;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / energy[0]);
        if (at5 == 0 && db <= -5.0) at5 = i;
        if (db <= -35.0) { at35 = i; break; }
    }
    return 2.0 * (double) (at35 - at5) / sampleRate;
}

TEST_F (FdnReverbTest, ImpulseResponseDecaysInTheSpacesTime)
{
    params.mix = 1.0f;
    params.space = 1; // Theatre: 1.8 s at decay 1
    reverb.prepare (rate);
    auto [l, r] = runImpulse ((int) rate * 4);
    EXPECT_NEAR (measuredT60 (l, r, rate), 1.8, 1.8 * 0.15);

    params.decay = 2.0f;
    reverb.prepare (rate);
    std::tie (l, r) = runImpulse ((int) rate * 6);
    EXPECT_NEAR (measuredT60 (l, r, rate), 3.6, 3.6 * 0.15);
}

TEST_F (FdnReverbTest, DecayAndDampLimitsHoldForEveryInput)
{
    params.mix = 0.7f;
    params.space = 0;
    const auto responseWith = [this] (float decay, float damp)
    {
        params.decay = decay;
        params.damp = damp;
        FdnReverb fresh { &params };
        fresh.prepare (rate);
        std::vector<float> l (blockSize * 8, 0.0f), r (blockSize * 8, 0.0f);
        l[0] = r[0] = 1.0f;
        for (size_t i = 0; i < l.size(); i += blockSize)
            fresh.process (l.data() + i, r.data() + i, blockSize);
        return l;
    };

    EXPECT_EQ (responseWith (5.0f, 0.5f), responseWith (2.0f, 0.5f));
    EXPECT_EQ (responseWith (0.1f, 0.5f), responseWith (0.5f, 0.5f));
    EXPECT_EQ (responseWith (nan, 0.5f), responseWith (0.5f, 0.5f));
    EXPECT_EQ (responseWith (inf, 0.5f), responseWith (2.0f, 0.5f));
    EXPECT_EQ (responseWith (1.0f, 3.0f), responseWith (1.0f, 1.0f));
    EXPECT_EQ (responseWith (1.0f, nan), responseWith (1.0f, 0.0f));
    EXPECT_EQ (responseWith (1.0f, -inf), responseWith (1.0f, 0.0f));

    params.space = 9; // limited to Cathedral
    const auto high = responseWith (1.0f, 0.5f);
    params.space = 2;
    EXPECT_EQ (high, responseWith (1.0f, 0.5f));
}

// A non-finite value entering the network (from the input, or from a state that
// overflowed or was poisoned) is cleared with everything it reached, at once: the next
// block of sane input comes out finite, with no burst one line length later.
TEST_F (FdnReverbTest, NonFiniteStateIsClearedAtOnce)
{
    struct Case { const char* name; int at; float value; float* state; };
    const Case cases[] = {
        { "NaN input first", 0, nan, nullptr },
        { "NaN input last", blockSize - 1, nan, nullptr },
        { "infinite input", 200, inf, nullptr },
        { "negative infinite input", 300, -inf, nullptr },
        { "largest float input", 100, 3.4e38f, nullptr },
        // No input reaches these states without passing a checked value first: they are
        // planted through the view, as a fault elsewhere could leave them.
        { "NaN low band", 0, nan, const_cast<float*> (&reverb.view().lowState[3]) },
        { "infinite damping state", 0, inf, const_cast<float*> (&reverb.view().dampState[6]) },
        { "NaN high-pass", 0, nan, const_cast<float*> (&reverb.view().highPassR) },
    };
    const auto finite = [] (const std::vector<float>& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (! std::isfinite (v[i]))
                return (int) i;
        return -1;
    };
    const auto lineFinite = [] (const DelayLine& line)
    {
        for (float s : line.buffer)
            if (! std::isfinite (s))
                return false;
        return true;
    };

    for (const auto& c : cases)
    {
        reverb.prepare (rate);
        params.mix = 0.5f;
        params.space = 2;
        run (noise (blockSize * 8), noise (blockSize * 8, 2)); // a tail in every line

        auto bad = noise (blockSize, 5);
        if (c.state != nullptr)
            *c.state = c.value;
        else
            bad[(size_t) c.at] = c.value;
        run (bad, bad);

        // Two seconds: more than every line length and the pre-delay.
        auto [l, r] = run (noise ((int) rate * 2, 7), noise ((int) rate * 2, 9));
        EXPECT_EQ (finite (l), -1) << c.name;
        EXPECT_EQ (finite (r), -1) << c.name;
        const auto state = reverb.view();
        for (const auto& line : state.lines)
            EXPECT_TRUE (lineFinite (line)) << c.name;
        EXPECT_TRUE (lineFinite (state.preDelayL) && lineFinite (state.preDelayR)
                     && lineFinite (state.diffuser1) && lineFinite (state.diffuser2)) << c.name;
    }
}

TEST_F (FdnReverbTest, OneChannelGetsTheLeftResultOfADoubledInput)
{
    params.mix = 0.6f;
    const auto input = noise (blockSize * 6);
    const auto stereoLeft = run (input, input).first;

    reverb.prepare (rate);
    auto mono = input;
    for (size_t i = 0; i < mono.size(); i += blockSize)
        reverb.process (mono.data() + i, mono.data() + i, blockSize);
    EXPECT_EQ (mono, stereoLeft);
}

TEST_F (FdnReverbTest, MutingLetsTheTailRingOut)
{
    params.mix = 1.0f;
    run (noise (blockSize * 20), noise (blockSize * 20, 5));
    params.muted = true;
    std::vector<float> silence (blockSize * 20, 0.0f);
    run (silence, silence); // the input fades with a 10 ms time constant
    const auto [l, r] = run (noise (blockSize * 2), noise (blockSize * 2, 9));

    // Fresh noise no longer enters: what comes out is the old tail, still audible.
    double energy = 0.0;
    for (float s : l) energy += (double) s * s;
    EXPECT_GT (energy, 1e-6);
    EXPECT_EQ (reverb.view().inputGainTarget, 0.0f);
    EXPECT_LT (reverb.view().inputGain, 1e-6f);
}

TEST_F (FdnReverbTest, SpaceChangeFadesOutSwitchesAndClears)
{
    params.mix = 0.5f;
    run (noise (blockSize * 10), noise (blockSize * 10, 2));
    ASSERT_EQ (reverb.view().currentSpace, 1);

    params.space = 2;
    run (noise (blockSize), noise (blockSize, 4));
    EXPECT_EQ (reverb.view().currentSpace, 1); // still fading out
    params.space = 1;                          // taken back before the switch
    run (noise (blockSize * 4), noise (blockSize * 4, 4));
    EXPECT_EQ (reverb.view().currentSpace, 1);
    EXPECT_NEAR (reverb.view().fade, 1.0f, 1e-3f);

    params.space = 2;
    run (noise (blockSize * 4), noise (blockSize * 4, 6));
    EXPECT_EQ (reverb.view().currentSpace, 2);
    EXPECT_NEAR (reverb.view().smoothLength[7], 1.9f * 2879.0f, 1e-2f); // new sizes at once
}

TEST_F (FdnReverbTest, BlockSizeDoesNotChangeASettledSpace)
{
    // The network is stepped in runs no longer than its shortest line, which at low rates is
    // only a few samples: one sample at a time must give the very same output.
    for (const double sampleRate : { 48000.0, 2000.0, 500.0 })
        for (const int space : { 0, 2 })
        {
            params.mix = 0.5f;
            params.space = space;
            FdnReverb big { &params }, small { &params };
            big.prepare (sampleRate);
            small.prepare (sampleRate);

            auto settleL = noise (blockSize * 8, 3), settleR = noise (blockSize * 8, 5);
            auto settleL2 = settleL, settleR2 = settleR;
            for (int i = 0; i < blockSize * 8; i += blockSize)
            {
                big.process (settleL.data() + i, settleR.data() + i, blockSize);
                small.process (settleL2.data() + i, settleR2.data() + i, blockSize);
            }

            auto bigL = noise (blockSize * 4, 7), bigR = noise (blockSize * 4, 9);
            auto smallL = bigL, smallR = bigR;
            for (int i = 0; i < blockSize * 4; i += blockSize)
                big.process (bigL.data() + i, bigR.data() + i, blockSize);
            for (int i = 0; i < blockSize * 4; ++i)
                small.process (smallL.data() + i, smallR.data() + i, 1);

            EXPECT_EQ (bigL, smallL) << sampleRate << " Hz, space " << space;
            EXPECT_EQ (bigR, smallR) << sampleRate << " Hz, space " << space;
        }
}
} // namespace
