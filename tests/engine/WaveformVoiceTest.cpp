/*
 * Checks one WaveformVoice against the sound its parameters call for: pitch and cents, waveform
 * shapes, detune, pulse width, velocity, envelopes and release, partials with their pre-delay, the
 * filter slots, the level meter, agreement across instruction-set paths, and recovery from
 * non-finite values. The fixture owns every parameter block and hands the voice pointers to them,
 * so a test changes a field and the next rendered block picks it up. Notes go through a
 * juce::Synthesiser of their own on channel 1, and are only started or stopped between calls to
 * render. At volume 1 and velocity 1 a layer's output is 0.25 times its waveform, so expected
 * values carry that factor.
 */
#include "EngineTestUtils.h"

#include "engine/BiquadCoefficients.h"
#include "engine/IntervalTracker.h"
#include "engine/WaveformSound.h"
#include "engine/WaveformVoice.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

using namespace enginetest;

namespace
{
// Indices shared by waves and filters, so each layer has a filter slot of the same number.
constexpr int saw = 0, sine = 1, rect = 2, tri = 3;

// One voice on its own parameter blocks, played through a synthesiser of its own with
// notes started and stopped exactly between blocks, each note on a quiet voice.
struct VoiceFixture : ::testing::Test
{
    // The voice reads these arrays while rendering, which is why tests can change a layer between
    // render calls and hear it.
    WaveformParams waves[4];
    FilterParams filters[4];
    PartialsParams partials;
    AttackParams attack;
    // Equal temperament with note 69 at 440 Hz, so note 57 is 220 Hz and note 45 is 110 Hz.
    std::function<double (int)> tuning = [] (int n) { return 440.0 * std::pow (2.0, (n - 69) / 12.0); };
    // Its noteCents are added to the tuning per note: 100 cents on note 69 gives 440 x
    // 2^(100/1200) = 466.16 Hz.
    IntervalTracker tracker;
    juce::Synthesiser synth;
    juce::SynthesiserVoice* voice = nullptr;
    // Kept equal to the synthesiser's rate through setRate, since expected increments and sample
    // counts are worked out from it.
    double rate = 48000.0;
    // The last note started, so stop sends a note-off that matches it; -1 until the first start.
    int playing = -1;

    void SetUp() override
    {
        // The synthesiser owns the voice; the raw pointer stays valid for the fixture's life.
        voice = synth.addVoice (new WaveformVoice (waves, filters, &partials, &attack, &tuning, &tracker));
        synth.addSound (new WaveformSound());
        synth.setCurrentPlaybackSampleRate (rate);
    }

    void setRate (double newRate)
    {
        rate = newRate;
        synth.setCurrentPlaybackSampleRate (rate);
    }

    /** Only waveform k on, at volume 1 with a flat envelope (no attack or decay, sustain 1). */
    void onlyWave (int k, float release = 200.0f)
    {
        for (int i = 0; i < 4; ++i)
            waves[i].on = i == k;
        waves[k].vol = 1.0f;
        waves[k].a = 0.0f;
        waves[k].d = 0.0f;
        waves[k].s = 1.0f;
        waves[k].r = release;
    }

    void noPartialEnvelope()
    {
        // With a flat partial envelope a partial is at full level from its first sample, which the
        // exact-level and first-sample checks rely on.
        partials.common.a = 0.0f;
        partials.common.d = 0.0f;
        partials.common.s = 1.0f;
    }

    void start (int note, float velocity = 1.0f)
    {
        // A note still sounding is given up, and its fade-out let pass, first.
        if (voice->isVoiceActive())
        {
            // Stopping without tail-off frees the voice at once and leaves a 4 ms fade (192
            // samples at 48 kHz), which 512 rendered samples cover, so the new note starts on
            // silence.
            stop (false);
            render (512);
        }
        synth.noteOn (1, note, velocity);
        playing = note;
    }

    // Tail-off is allowed by default, so the voice runs its release; pass false to give the note
    // up at once.
    void stop (bool allowTailOff = true) { synth.noteOff (1, playing, 0.0f, allowTailOff); }

    std::vector<float> render (int numSamples, int blockSize = 512)
    {
        // Cleared, so the result holds only what the voice renders.
        juce::AudioBuffer<float> buffer (1, numSamples);
        buffer.clear();
        const juce::MidiBuffer noMidi;
        // The last block may be short: 14400 samples in blocks of 256 are 56 full blocks and one
        // of 64.
        for (int pos = 0; pos < numSamples; pos += blockSize)
            synth.renderNextBlock (buffer, noMidi, pos, std::min (blockSize, numSamples - pos));
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
    }
};

// Rectangle at volume 1 and velocity 1 gives |out| = 0.25 x envelope exactly.
std::vector<float> envelopeOf (const std::vector<float>& out)
{
    // Inverse of the 0.25 output scale; only exact for a rectangle, whose waveform is always plus
    // or minus one.
    std::vector<float> e (out.size());
    for (size_t i = 0; i < out.size(); ++i)
        e[i] = std::abs (out[i]) / 0.25f;
    return e;
}
} // namespace

TEST_F (VoiceFixture, SoundsAtTheTunedFrequencyIncludingItsCents)
{
    onlyWave (sine);
    struct Case { int note; float cents; double hz; };
    for (const auto& c : { Case { 69, 0.0f, 440.0 }, Case { 69, 100.0f, 466.1637615 },
                           Case { 60, -50.0f, 254.1776933 }, Case { 100, 0.0f, 2637.0204553 } })
    {
        // Cents are set before the note starts and cleared after, so each case is tuned on its
        // own.
        tracker.noteCents[c.note] = c.cents;
        start (c.note);
        const auto out = render (48000);
        // Tolerance is relative: 1e-5 of 2637 Hz is about 0.026 Hz.
        EXPECT_NEAR (estimateFrequency (out.data(), (int) out.size(), rate), c.hz, c.hz * 1e-5)
            << "note " << c.note << " cents " << c.cents;
        tracker.noteCents[c.note] = 0.0f;
    }
}

TEST_F (VoiceFixture, SineWaveformAndSinePartialsFollowTheSineOfTheirPhase)
{
    onlyWave (sine);
    start (64);
    auto out = render (4800);
    // Note 64 is five semitones under 69: 329.63 Hz over 48000 gives about 0.006867 of a cycle per
    // sample.
    const double increment = 440.0 * std::pow (2.0, -5.0 / 12.0) / rate;
    double p = 0.0;
    // The reference phase wraps to [0, 1) each step as the voice's does, and must match within
    // 1e-7 on every sample.
    for (size_t j = 0; j < out.size(); ++j, p += increment, p -= std::floor (p))
        ASSERT_NEAR (out[j], 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * p), 1e-7) << j;

    waves[sine].on = false;
    noPartialEnvelope();
    // Partial waveform 1, the same number as the sine layer.
    partials.wave = 1;
    partials.slots[4].vol = 1.0f; // ratio 4
    start (64);
    out = render (4800);
    p = 0.0;
    // A ratio-4 partial runs its phase at four times the fundamental's increment.
    for (size_t j = 0; j < out.size(); ++j, p += 4.0 * increment, p -= std::floor (p))
        ASSERT_NEAR (out[j], 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * p), 1e-7) << j;
}

TEST_F (VoiceFixture, RetuningTakesEffectAtTheNextBlock)
{
    onlyWave (sine);
    start (69);
    render (4800);
    // 1200 cents is one octave; changed mid-note, so the next second is expected at 880 Hz.
    tracker.noteCents[69] = 1200.0f;
    const auto out = render (48000);
    EXPECT_NEAR (estimateFrequency (out.data(), (int) out.size(), rate), 880.0, 0.01);
}

TEST_F (VoiceFixture, DetuneMixesTheTwoSawsAtEqualPowerAngles)
{
    // Both saw phases start at 0, so the first sample is -(cos + sin) x 0.25.
    onlyWave (saw);
    const double pi = juce::MathConstants<double>::pi;
    struct Case { float detune; double gainSum; };
    // The cases imply an angle rising from 0 at detune 0 through pi/8 at 0.05 to pi/4 at 0.1, held
    // there up to 1; at pi/4 both gains are sqrt(0.5), summing to sqrt(2).
    for (const auto& c : { Case { 0.0f, 1.0 }, Case { 0.05f, std::cos (pi / 8) + std::sin (pi / 8) },
                           Case { 0.1f, std::sqrt (2.0) }, Case { 1.0f, std::sqrt (2.0) } })
    {
        waves[saw].detune = c.detune;
        start (60);
        // One sample suffices: at phase 0 each saw is at -1, so the output is -(cos + sin) x 0.25.
        const auto out = render (1);
        EXPECT_NEAR (out[0], -0.25 * c.gainSum, 1e-6) << "detune " << c.detune;
    }
}

TEST_F (VoiceFixture, FullDetuneRaisesTheSecondSawByFiftyCents)
{
    onlyWave (saw);
    waves[saw].detune = 1.0f;
    start (57); // 220 Hz: 218.18 samples per period
    const auto out = render (48000);

    // Remove the first saw (its phase is known exactly) to leave the second one.
    const double increment = 220.0 / rate;
    // Full detune puts the mix at pi/4, so both saws have gain sqrt(0.5).
    const double g = std::sqrt (0.5);
    std::vector<float> second (out.size());
    double p = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The first saw is 2p - 1 scaled by g; subtracting it and dividing by g leaves the second
        // saw at unit level.
        second[i] = (float) ((out[i] / 0.25 - g * (2.0 * p - 1.0)) / g);
        p += increment;
        p -= std::floor (p);
    }

    // Upward zero crossings of a saw sit mid-ramp.
    EXPECT_NEAR (estimateFrequency (second.data(), (int) second.size(), rate),
                 220.0 * std::pow (2.0, 50.0 / 1200.0), 0.01);
}

TEST_F (VoiceFixture, PulseWidthIsLimitedToOnePercentFromEitherEnd)
{
    onlyWave (rect);
    struct Case { float pw; double highFraction; };
    // Pulse width is clamped to [0.01, 0.99]: 0 and -5 become 0.01, 1 becomes 0.99, 0.3 is kept.
    // One second at 110 Hz gives enough cycles for 0.002 accuracy.
    for (const auto& c : { Case { 0.0f, 0.01 }, Case { 1.0f, 0.99 }, Case { 0.3f, 0.3 }, Case { -5.0f, 0.01 } })
    {
        waves[rect].pw = c.pw;
        start (45); // 110 Hz
        const auto out = render (48000);
        int high = 0;
        // Counts the samples in the high part of the pulse.
        for (float s : out)
            high += s > 0.0f;
        EXPECT_NEAR (high / (double) out.size(), c.highFraction, 0.002) << "pw " << c.pw;
    }
}

TEST_F (VoiceFixture, VelocityScalesTheVoiceLinearly)
{
    onlyWave (rect);
    for (float v : { 1.0f, 0.5f, 0.1f })
    {
        start (60, v);
        const auto out = render (1000);
        // Exact peaks: 0.25 x 0.5 = 0.125 and 0.25 x 0.1 = 0.025.
        EXPECT_FLOAT_EQ (peakOf (out.data(), (int) out.size()), 0.25f * v);
    }
}

// A released note fades linearly from the level it had to zero over its release time,
// whichever stage it was released in, and frees its voice when silent.
TEST_F (VoiceFixture, ReleaseFadesFromTheCurrentLevelOverTheReleaseTime)
{
    // Each case catches the envelope in a different stage at 100 ms: a 1000 ms attack is still
    // rising, a 1000 ms decay is still falling, and a 5 ms attack with 10 ms decay is in sustain.
    struct Case { const char* stage; float a, d, s; };
    for (const auto& c : { Case { "sustain", 5.0f, 10.0f, 0.8f }, Case { "attack", 1000.0f, 200.0f, 0.8f },
                           Case { "decay", 5.0f, 1000.0f, 0.0f }, Case { "decay to high sustain", 0.0f, 1000.0f, 0.9f } })
    {
        SCOPED_TRACE (c.stage);
        onlyWave (rect, 200.0f);
        waves[rect].a = c.a;
        waves[rect].d = c.d;
        waves[rect].s = c.s;
        start (60);
        const auto before = envelopeOf (render (4800)); // 100 ms
        const float level = before.back();
        ASSERT_GT (level, 0.05f);

        stop();
        // 300 ms in blocks of 256; the release starts at index 0.
        const auto after = envelopeOf (render (14400, 256));
        const int last = lastNonZero (after.data(), (int) after.size());

        EXPECT_NEAR (after[0], level, 0.001f);
        // Index 4800 is 100 ms, half of the 200 ms release.
        EXPECT_NEAR (after[4800], level * 0.5f, 0.002f); // halfway through the 200 ms
        // 200 ms at 48 kHz is 9600 samples, so the last sounding one is near index 9599.
        EXPECT_NEAR (last, 9599, 3);
        EXPECT_FALSE (voice->isVoiceActive());
    }
}

// Given up at once (as when the synthesiser steals the voice), a note frees its voice at
// once and fades out from the level it had over 4 ms.
TEST_F (VoiceFixture, ReleaseWithoutTailOffFreesTheVoiceAndFadesOutAtOnce)
{
    onlyWave (rect);
    start (60);
    render (512);
    // No tail-off: the voice must report itself free before any further block is rendered.
    stop (false);
    EXPECT_FALSE (voice->isVoiceActive());
    const auto fade = envelopeOf (render (512));
    // The flat envelope held the level at 1, so the fade starts there.
    EXPECT_NEAR (fade[0], 1.0f, 1e-3f);
    for (size_t i = 1; i < fade.size(); ++i)
        ASSERT_LE (fade[i], fade[i - 1]) << i;
    // Halfway through 4 ms is 96 samples, where the level is about one half; from 192 on
    // everything is zero.
    EXPECT_NEAR (fade[96], 0.5f, 0.01f);
    EXPECT_LT (lastNonZero (fade.data(), (int) fade.size()), 192);
}

TEST_F (VoiceFixture, NoteWithNothingOnFreesItsVoiceInTheFirstBlock)
{
    onlyWave (saw);
    waves[saw].on = false;
    // Every layer and every partial off, yet the note-on still takes the voice until it renders a
    // block.
    start (60);
    EXPECT_TRUE (voice->isVoiceActive());
    const auto out = render (512);
    EXPECT_FALSE (voice->isVoiceActive());
    EXPECT_EQ (firstNonZero (out.data(), (int) out.size()), -1);
}

TEST_F (VoiceFixture, PartialsAtOrAboveHalfTheRateAreSilent)
{
    // At 44.1 kHz half the rate is 22.05 kHz.
    setRate (44100.0);
    onlyWave (saw);
    waves[saw].on = false;
    noPartialEnvelope();
    partials.slots[9].vol = 1.0f;

    // Note 127 is 12543.85 Hz; times 9 is about 112.9 kHz, far over half the rate.
    start (127); // ratio 9: 113 kHz
    auto out = render (4410);
    EXPECT_EQ (firstNonZero (out.data(), (int) out.size()), -1);

    start (60); // ratio 9: 2.35 kHz
    out = render (4410);
    // Below half the rate the partial sounds at its full level of 0.25.
    EXPECT_NEAR (peakOf (out.data(), (int) out.size()), 0.25f, 1e-6f);
}

TEST_F (VoiceFixture, PartialStartsAfterItsPreDelay)
{
    onlyWave (saw);
    waves[saw].on = false;
    noPartialEnvelope();
    partials.slots[2].vol = 1.0f;
    // A pre-delay of 0.1 is 4800 samples at 48 kHz.
    partials.common.p = 0.1f;

    start (60);
    const auto out = render (9600);
    EXPECT_EQ (firstNonZero (out.data(), (int) out.size()), 4799); // the 4800th sample
}

TEST_F (VoiceFixture, PartialReleasedDuringItsPreDelayNeverSounds)
{
    onlyWave (saw);
    waves[saw].on = false;
    partials.slots[2].vol = 1.0f;
    // A pre-delay of 0.5 is 24000 samples; the note is released at 9600, before the partial would
    // start.
    partials.common.p = 0.5f;

    start (60);
    auto out = render (9600); // 0.2 s
    stop();
    // Released in its pre-delay, the voice is free at once, with no release to run.
    EXPECT_FALSE (voice->isVoiceActive());
    const auto rest = render (48000);
    out.insert (out.end(), rest.begin(), rest.end());
    EXPECT_EQ (firstNonZero (out.data(), (int) out.size()), -1);
}

TEST_F (VoiceFixture, HugePreDelayWaitsInsteadOfOverflowing)
{
    onlyWave (saw);
    waves[saw].on = false;
    noPartialEnvelope();
    partials.slots[2].vol = 1.0f;

    // Each value is far beyond what a sample count can hold; the partial must stay silent and keep
    // the voice waiting.
    for (float p : { 1.0e9f, 3.0e38f, std::numeric_limits<float>::infinity() })
    {
        partials.common.p = p;
        start (60);
        const auto out = render (4800);
        EXPECT_EQ (firstNonZero (out.data(), (int) out.size()), -1) << "pre-delay " << p;
        EXPECT_TRUE (voice->isVoiceActive());
    }
}

TEST_F (VoiceFixture, PhaseStaysInRangeWhenTheIncrementReachesOne)
{
    // Note 127 at 8 kHz: an increment of about 1.57 per sample.
    setRate (8000.0);
    for (int k : { saw, tri })
    {
        // An output peak of at most 0.25 means the waveform never passed plus or minus one, which
        // a phase left outside [0, 1) would cause.
        onlyWave (k);
        start (127);
        const auto out = render (8000);
        EXPECT_LE (peakOf (out.data(), (int) out.size()), 0.25f) << "wave " << k;
    }
}

TEST_F (VoiceFixture, SineFilterSlotHasNoEffect)
{
    onlyWave (sine);
    start (69);
    const auto plain = render (2048);

    filters[sine].on = true;
    filters[sine].cutoff = 50.0f;
    start (69);
    const auto withFilter = render (2048);
    // Bit-for-bit equal even with a 50 Hz cutoff: the sine layer never passes through its filter
    // slot.
    EXPECT_EQ (plain, withFilter);
}

TEST_F (VoiceFixture, FilteredPartialsPassThroughTheEnabledFiltersInSeries)
{
    onlyWave (saw);
    waves[saw].on = false;
    noPartialEnvelope();
    partials.slots[3].vol = 1.0f;
    partials.slots[5].vol = 0.5f;

    start (60);
    const auto dry = render (4096);

    partials.filtered = true;
    start (60);
    // With filtering asked for but no filter on, the partials must be untouched.
    EXPECT_EQ (render (4096), dry) << "every filter off";

    filters[saw].on = true;
    filters[saw].type = 0;
    filters[saw].cutoff = 800.0f;
    filters[tri].on = true;
    filters[tri].type = 1;
    filters[tri].cutoff = 300.0f;
    start (60);
    const auto out = render (4096);

    // The reference uses q 0.71 and gain 0 dB, which the test takes as the filters' unchanged
    // settings.
    const auto lp = makeBiquadCoefficients (0, rate, 800.0, 0.71, 0.0);
    const auto hp = makeBiquadCoefficients (1, rate, 300.0, 0.71, 0.0);
    double s[4] {};
    // One biquad step in transposed form with double state; z1 and z2 carry the filter between
    // samples.
    auto run = [] (const BiquadCoefficients& c, double& z1, double& z2, double x) {
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    };
    for (size_t i = 0; i < dry.size(); ++i)
    {
        // Undoing the 0.25 output scale gives the partial sum the filters see.
        const float partialSum = dry[i] / 0.25f;
        const float y0 = (float) run (lp, s[0], s[1], partialSum);
        // In series: the saw slot's filter feeds the triangle slot's; the rectangle slot is off
        // and left out.
        const float y3 = (float) run (hp, s[2], s[3], y0);
        ASSERT_NEAR (out[i], y3 * 0.25f, 1e-6f) << i;
    }
}

TEST_F (VoiceFixture, MutedPartialsKeepRunningTheirEnvelopes)
{
    onlyWave (saw);
    waves[saw].on = false;
    // The partial's envelope runs while muted, so after 0.5 s it is already at sustain.
    partials.slots[2].vol = 1.0f; // default common envelope: 5 ms attack, 200 ms decay to 0.8
    partials.muted = true;
    start (60);
    auto out = render (24000);
    EXPECT_EQ (firstNonZero (out.data(), (int) out.size()), -1);

    partials.muted = false;
    out = render (4800);
    // Unmuted, the first block is at sustain 0.8 rather than restarting its attack.
    EXPECT_NEAR (peakOf (out.data(), (int) out.size()), 0.25f * 0.8f, 0.01f); // already at sustain
}

TEST_F (VoiceFixture, MeterHoldsTheLargestLevelBeforeTheFilter)
{
    onlyWave (rect);
    waves[rect].vol = 0.5f;
    filters[rect].on = true;
    filters[rect].cutoff = 100.0f;
    // Set to 0.2 beforehand; after the block it must read 0.5, the rectangle's volume times its
    // flat envelope, not the level after the 100 Hz filter.
    waves[rect].peak = 0.2f;
    start (60);
    render (1024);
    EXPECT_FLOAT_EQ (waves[rect].peak.load(), 0.5f);
}

// Every instruction-set path the CPU supports renders what the plain path renders, to
// within rounding (fused multiply-adds and wider vectors): every layer, detuned saw,
// three filters, filtered sine partials and the struck attack, two notes.
TEST_F (VoiceFixture, EveryInstructionSetPathRendersTheSameSound)
{
    for (int k = 0; k < 4; ++k)
    {
        waves[k].on = true;
        waves[k].vol = 0.6f;
    }
    waves[saw].detune = 0.3f;
    for (int k : { saw, rect, tri })
    {
        filters[k].on = true;
        // Filter types 0, 4 and 6 on the saw, rectangle and triangle slots, each with q 2 and 6 dB
        // gain.
        filters[k].type = k == saw ? 0 : (k == rect ? 4 : 6);
        filters[k].q = 2.0f;
        filters[k].gain = 6.0f;
    }
    partials.filtered = true;
    partials.wave = 1;
    for (int i = 0; i < 10; ++i)
        partials.slots[i].vol = 0.3f + 0.05f * (float) i;
    attack.mode = 1;
    attack.level = -6.0f;

    const auto renderWith = [this] (cdl::SimdPath path)
    {
        cdl::forceSimdPath (path);
        // The forced choice is only read here, then cleared so it cannot leak into later tests;
        // the voice keeps the path it chose.
        voice->setCurrentPlaybackSampleRate (rate); // the voice picks its path again
        cdl::clearForcedSimdPath();
        EXPECT_EQ (static_cast<WaveformVoice*> (voice)->getSimdPath(), path);
        // A low note for 0.5 s, its 0.1 s release, then a high note at velocity 0.6 for 0.25 s:
        // 40800 samples in all.
        start (45);
        auto out = render (24000);
        stop();
        const auto tail = render (4800);
        out.insert (out.end(), tail.begin(), tail.end());
        start (93, 0.6f);
        const auto high = render (12000);
        out.insert (out.end(), high.begin(), high.end());
        return out;
    };

    const auto plain = renderWith (cdl::SimdPath::plain);
    const float peak = peakOf (plain.data(), (int) plain.size());
    // A loud enough reference keeps the 1e-5 x peak tolerance meaningful.
    ASSERT_GT (peak, 0.1f);

    for (auto path : { cdl::SimdPath::avx2, cdl::SimdPath::avx512 })
    {
        // Paths the CPU lacks are skipped, not failed.
        if (! cdl::simdPathSupported (path))
            continue;
        const auto out = renderWith (path);
        ASSERT_EQ (out.size(), plain.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], plain[i], 1e-5f * peak) << cdl::simdPathName (path) << " sample " << i;
    }
}

// A parameter that drives the voice's output or state non-finite, held for one block
// and then restored: from the next block on every sample is finite, and the next note
// sounds normally.
TEST_F (VoiceFixture, VoiceThatTurnsNonFiniteIsClearedAtOnce)
{
    constexpr float big = 3.4e38f;
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* name; std::atomic<float>* field; float hostile; };
    const Case cases[] = {
        { "saw detune 3e4", &waves[saw].detune, 3.0e4f },
        { "saw detune max", &waves[saw].detune, big },
        { "sine volume infinite", &waves[sine].vol, inf },
        { "rect volume max", &waves[rect].vol, big },
        { "tri volume -max", &waves[tri].vol, -big },
        { "rect sustain max", &waves[rect].s, big },
        { "partial volume 1e20", &partials.slots[2].vol, 1.0e20f },
        { "filter gain 1e4 dB", &filters[rect].gain, 1.0e4f },
        { "attack level 1e4 dB", &attack.level, 1.0e4f },
    };

    for (int k = 0; k < 4; ++k)
    {
        waves[k].on = true;
        waves[k].vol = 0.5f;
    }
    for (int k : { saw, rect, tri })
    {
        filters[k].on = true;
        // Type 4 is the peak filter, the type whose gain the filter-gain case drives to 1e4 dB.
        filters[k].type = 4; // peak
    }
    partials.filtered = true;
    partials.slots[2].vol = 0.5f;
    attack.mode = 1;
    attack.level = -12.0f;

    const auto firstNonFinite = [] (const std::vector<float>& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (! std::isfinite (v[i]))
                return (int) i;
        return -1;
    };

    for (const auto& c : cases)
    {
        start (57);
        render (4096);
        // The value in use is saved so it can be put back exactly after the one block.
        const float sane = c.field->load();
        c.field->store (c.hostile);
        // One 512-sample block under the hostile value; the next 24000 samples must all be finite.
        render (512);
        c.field->store (sane);

        EXPECT_EQ (firstNonFinite (render (24000)), -1) << c.name;
        stop (false);

        // A fresh note after the hostile value must be finite and clearly audible, above 0.05.
        start (60);
        const auto next = render (4096);
        EXPECT_EQ (firstNonFinite (next), -1) << c.name;
        EXPECT_GT (peakOf (next.data(), (int) next.size()), 0.05f) << c.name;
        stop (false);
    }
}
