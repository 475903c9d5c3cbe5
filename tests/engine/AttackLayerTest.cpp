/*
 * Exercises the attack layer directly, sizing its delay line as a voice does and driving it one
 * nextSample call at a time. The cases cover brightness from velocity and tone, the length limit
 * of each mode and its guards against huge or NaN decay, the pluck burst and its tuned loop, the
 * silencing of struck modes near the top of the range, the release fade and reset. runUntilSilent
 * counts samples until active drops, so several cases can compare lengths exactly.
 */
#include "engine/AttackLayer.h"

#include "engine/SynthParams.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;

// A layer sized the way the voice sizes it.
AttackLayer makeLayer (double sampleRate = rate)
{
    AttackLayer layer;
    layer.sampleRate = sampleRate;
    // At 48 kHz the line holds floor (48000 / 15) + 64 = 3264 samples. reset then leaves the layer
    // stopped with the line cleared.
    layer.delayLine.resize ((int) std::floor (sampleRate / 15.0) + 64);
    layer.reset();
    return layer;
}

void setParams (AttackParams& params, int mode, float decay, float tone = 0.5f)
{
    params.mode = mode;
    params.decay = decay;
    params.tone = tone;
}

// Samples produced until the layer stops (capped).
int runUntilSilent (AttackLayer& layer, int cap = 10'000'000)
{
    int n = 0;
    // The cap ends the loop if a layer never stops. The count includes the call after which active
    // went false.
    while (layer.active && n < cap)
    {
        const float s = layer.nextSample();
        EXPECT_TRUE (std::isfinite (s));
        ++n;
    }
    return n;
}

TEST (AttackLayerTest, BrightnessFollowsVelocityAndTone)
{
    // All five rows fit brightness = tone + 0.4 × (velocity − 0.7), clamped to 0..1. For example,
    // velocity 1 with tone 0.3 gives 0.3 + 0.12 = 0.42, and velocity 1 with tone 1 gives 1.12,
    // which is held at 1.
    const struct { float velocity, tone, expected; } cases[] = {
        { 0.7f, 0.5f, 0.5f }, { 1.0f, 1.0f, 1.0f }, { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.3f, 0.42f }, { 0.2f, 0.5f, 0.3f },
    };
    for (const auto& c : cases)
    {
        auto layer = makeLayer();
        AttackParams params;
        setParams (params, 2, 0.3f, c.tone);
        layer.start (params, 440.0, c.velocity);
        EXPECT_NEAR (layer.brightness, c.expected, 1e-6f) << c.velocity << " " << c.tone;
    }
}

TEST (AttackLayerTest, EachModeStopsAtItsLengthLimit)
{
    const struct { int mode, expectedMode; float decay; int limit; } cases[] = {
        { 0, 0, 0.3f, 21600 },  // pluck: decay x rate x 1.5
        { 1, 1, 0.3f, 21600 },  // struck: the same
        { 2, 2, 0.3f, 3456 },   // click: width 288 x 12
        { 5, 2, 0.3f, 3456 },   // out of range plays as click
        { -1, 0, 0.01f, (int) (0.02f * rate * 1.5) }, // ... and as pluck; decay raised to 0.02
    };
    for (const auto& c : cases)
    {
        auto layer = makeLayer();
        AttackParams params;
        setParams (params, c.mode, c.decay);
        layer.start (params, 220.0, 0.8f);
        EXPECT_EQ (layer.mode, c.expectedMode);
        EXPECT_EQ (layer.lengthLimit, c.limit) << "mode " << c.mode;
        // A layer with limit N reports N + 1 samples, because runUntilSilent also counts the call
        // that clears active.
        EXPECT_EQ (runUntilSilent (layer), c.limit + 1) << "mode " << c.mode;
    }

    auto layer = makeLayer();
    AttackParams params;
    setParams (params, 2, 0.3f);
    layer.start (params, 220.0, 0.8f);
    // 288 samples is 6 ms at 48 kHz.
    EXPECT_FLOAT_EQ (layer.clickWidth, 288.0f);
}

TEST (AttackLayerTest, LengthLimitDoesNotOverflowForAnyDecay)
{
    // Decays this large would push decay × rate × 1.5 past INT_MAX (3e7 alone gives 2.16e12
    // samples). The limit must therefore stay a large finite int, and the layer must still be
    // sounding after 1000 samples.
    for (int mode = 0; mode < 3; ++mode)
        for (float decay : { 1.0e5f, 3.0e7f, 1.0e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() })
        {
            auto layer = makeLayer();
            AttackParams params;
            setParams (params, mode, decay);
            layer.start (params, 220.0, 0.8f);
            EXPECT_GE (layer.lengthLimit, 1'000'000) << "mode " << mode << " decay " << decay;
            EXPECT_LT (layer.lengthLimit, INT_MAX);
            for (int i = 0; i < 1000; ++i)
                ASSERT_TRUE (std::isfinite (layer.nextSample()));
            EXPECT_TRUE (layer.active) << "mode " << mode << " decay " << decay;
        }

    auto layer = makeLayer();
    AttackParams params;
    // A NaN decay is replaced by the same 0.02 s floor that raises 0.01 in the length-limit test.
    setParams (params, 0, std::numeric_limits<float>::quiet_NaN());
    layer.start (params, 220.0, 0.8f);
    EXPECT_EQ (layer.decay, 0.02f);
}

TEST (AttackLayerTest, PluckBurstPeaksAtPointEightAndLoopIsTunedToTheNote)
{
    auto layer = makeLayer();
    AttackParams params;
    setParams (params, 0, 0.3f);
    // At 48 kHz one period of 480 Hz is 48000 / 480 = 100 samples, so the burst fills
    // delayLine[0..99] and leaves writePos at 100.
    layer.start (params, 480.0, 0.7f); // burst of exactly 100 samples

    float peak = 0.0f;
    for (int j = 0; j < 100; ++j)
        peak = std::max (peak, std::abs (layer.delayLine[j]));
    EXPECT_NEAR (peak, 0.8f, 1e-6f);
    EXPECT_EQ (layer.writePos, 100);
    // The loop delay is the period less d / (1 − d), where d is loopDamping. Adding that term back
    // gives a loop of 100 samples.
    EXPECT_NEAR (layer.loopDelay, 100.0f - layer.loopDamping / (1.0f - layer.loopDamping), 1e-4f);
    // The gain per pass reaches −60 dB after decay seconds: 480 × 0.3 = 144 passes, each scaling
    // by 10^(−3/144), multiply to 10^−3.
    EXPECT_NEAR (layer.loopGain, std::pow (10.0f, -3.0f / (480.0f * 0.3f)), 1e-6f);

    // Below 20 Hz the loop is tuned to 20 Hz.
    layer.start (params, 5.0, 0.7f);
    // 48000 / 20 = 2400 samples per period.
    EXPECT_NEAR (layer.loopDelay, 2400.0f - layer.loopDamping / (1.0f - layer.loopDamping), 1e-3f);
}

TEST (AttackLayerTest, PluckNeverReadsAnEmptyOrShortDelayLine)
{
    AttackParams params;
    setParams (params, 0, 0.3f);

    // With no delay line, start leaves the layer stopped, and nextSample returns 0.
    AttackLayer unsized; // the voice never gave it a rate
    unsized.start (params, 440.0, 0.8f);
    EXPECT_FALSE (unsized.active);
    EXPECT_EQ (unsized.nextSample(), 0.0f);

    AttackLayer shortLine;
    // start must not resize the line or read past its end, and the layer must still play and then
    // stop.
    shortLine.delayLine.resize (50); // shorter than the 480-sample burst at 100 Hz
    shortLine.start (params, 100.0, 0.8f);
    EXPECT_TRUE (shortLine.active);
    EXPECT_EQ (shortLine.delayLine.size(), 50);
    EXPECT_GT (runUntilSilent (shortLine), 0);
}

TEST (AttackLayerTest, StruckModesAtOrAboveTheLimitAreSilent)
{
    auto layer = makeLayer();
    AttackParams params;
    // With velocity 1 and tone 1, the first mode keeps full amplitude and the third gets 1 / 1.6.
    setParams (params, 1, 0.3f, 1.0f);
    layer.start (params, 1200.0, 1.0f);
    EXPECT_FLOAT_EQ (layer.modeAmp[0], 1.0f);
    EXPECT_NEAR (layer.modeAmp[2], 1.0f / 1.6f, 1e-6f);
    EXPECT_EQ (layer.g[5], 0.0f); // 22.4 kHz is above 0.45 x 48 kHz
    EXPECT_GT (layer.g[4], 0.0f);
    EXPECT_NEAR (layer.nextSample(), 0.5f * (layer.g[0] + layer.g[1] + layer.g[2] + layer.g[3] + layer.g[4]), 1e-6f);

    // 22 kHz is above 21.6 kHz, so nothing is heard, yet the layer stays active.
    layer.start (params, 22000.0, 1.0f); // even the first mode is too high
    float energy = 0.0f;
    for (int i = 0; i < 1000; ++i)
        energy += std::abs (layer.nextSample());
    EXPECT_EQ (energy, 0.0f);
    EXPECT_TRUE (layer.active);
}

TEST (AttackLayerTest, ReleaseFadesOutOverAbout207Milliseconds)
{
    auto layer = makeLayer();
    AttackParams params;
    // A 5 s decay gives a limit of 360000 samples, well past the fade, so only the release ends
    // the layer. The first 480 samples let it sound for 10 ms.
    setParams (params, 1, 5.0f);
    layer.start (params, 220.0, 0.8f);
    for (int i = 0; i < 480; ++i)
        layer.nextSample();

    layer.released = true;
    // This is a 30 ms time constant. 0.207 s is 6.9 of them, and e^−6.9 ≈ 0.001, about −60 dB.
    layer.releaseCoef = (float) std::exp (-1.0 / (rate * 0.03));
    const int n = runUntilSilent (layer);
    EXPECT_NEAR (n / rate, 0.207, 0.002);
}

TEST (AttackLayerTest, ResetStopsTheLayerAndClearsTheLoop)
{
    auto layer = makeLayer();
    AttackParams params;
    setParams (params, 0, 0.3f);
    layer.start (params, 220.0, 0.8f);
    // reset zeroes every delayLine entry as well as stopping the layer.
    layer.reset();
    EXPECT_FALSE (layer.active);
    EXPECT_EQ (layer.nextSample(), 0.0f);
    for (float s : layer.delayLine)
        ASSERT_EQ (s, 0.0f);
}
} // namespace
