/*
 * Checks WaveformEngine through the EngineTestUtils helpers: the defaults of a fresh engine,
 * tuning, the pitch and level of rendered notes, release timing, muting, output gain, the scope
 * ring, buffer regions, controllers driving volumes through curves, and recovery from hostile
 * parameter values. EngineFixture prepares the engine before each test at the helper's default
 * rate, which the first fixture test pins at 48 kHz. ProbeVoice is added to the synthesiser to
 * watch the audio callback from inside: it records whether denormals are flushed during rendering
 * and can add a chosen sample to the mix.
 */
#include "EngineTestUtils.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
struct EngineFixture : ::testing::Test
{
    WaveformEngine engine;

    void SetUp() override { prepare (engine); }
};

// A voice that only observes the audio callback: it records whether denormals are
// flushed and can inject a sample into the mix.
struct ProbeVoice : juce::SynthesiserVoice
{
    // It never takes a note, but the synthesiser still calls renderNextBlock on every voice, so
    // the probe runs on each block.
    bool canPlaySound (juce::SynthesiserSound*) override { return false; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool) override {}
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int start, int n) override
    {
        ++calls;
        denormalsDisabled = juce::FloatVectorOperations::areDenormalsDisabled();
        if (n > 0)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.addSample (ch, start, inject);
    }

    // Counting the calls proves the callback reached the voice. An inject of 0 adds nothing to the
    // mix.
    int calls = 0;
    bool denormalsDisabled = false;
    float inject = 0.0f;
};
} // namespace

TEST (WaveformEngineDefaults, FreshEngineHasEveryDefault)
{
    WaveformEngine e;

    // Only waveform 0, the saw, is on by default, and all four share one envelope and volume.
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        const auto& w = e.waveforms[k];
        EXPECT_EQ (w.on.load(), k == 0);
        EXPECT_FLOAT_EQ (w.vol.load(), 0.7f);
        EXPECT_FLOAT_EQ (w.a.load(), 5.0f);
        EXPECT_FLOAT_EQ (w.d.load(), 200.0f);
        EXPECT_FLOAT_EQ (w.s.load(), 0.8f);
        EXPECT_FLOAT_EQ (w.r.load(), 200.0f);
        EXPECT_FLOAT_EQ (w.detune.load(), 0.0f);
        EXPECT_FLOAT_EQ (w.pw.load(), 0.5f);
        EXPECT_FLOAT_EQ (w.peak.load(), 0.0f);

        const auto& f = e.filters[k];
        EXPECT_FALSE (f.on.load());
        EXPECT_EQ (f.type.load(), 0);
        EXPECT_FLOAT_EQ (f.cutoff.load(), 1600.0f);
        EXPECT_FLOAT_EQ (f.q.load(), 0.71f);
        EXPECT_FLOAT_EQ (f.gain.load(), 0.0f);
    }

    const auto& p = e.partials;
    EXPECT_FALSE (p.muted.load());
    EXPECT_FALSE (p.individual.load());
    EXPECT_FALSE (p.filtered.load());
    EXPECT_EQ (p.wave.load(), 0);
    EXPECT_FLOAT_EQ (p.common.p.load(), 0.0f);
    EXPECT_FLOAT_EQ (p.common.a.load(), 5.0f);
    EXPECT_FLOAT_EQ (p.common.d.load(), 200.0f);
    EXPECT_FLOAT_EQ (p.common.s.load(), 0.8f);
    EXPECT_FLOAT_EQ (p.common.r.load(), 200.0f);
    for (const auto& slot : p.slots)
    {
        EXPECT_FLOAT_EQ (slot.vol.load(), 0.0f);
        for (const auto* field : { &slot.env.p, &slot.env.a, &slot.env.d, &slot.env.s, &slot.env.r })
            EXPECT_FLOAT_EQ (field->load(), 0.0f);
    }

    EXPECT_FALSE (e.attack.muted.load());
    EXPECT_EQ (e.attack.mode.load(), 0);
    EXPECT_FLOAT_EQ (e.attack.level.load(), -70.0f);
    EXPECT_FLOAT_EQ (e.attack.decay.load(), 0.3f);
    EXPECT_FLOAT_EQ (e.attack.tone.load(), 0.5f);

    EXPECT_FALSE (e.strings.on.load());
    EXPECT_FLOAT_EQ (e.strings.volume.load(), 0.7f);
    EXPECT_FLOAT_EQ (e.strings.damper.load(), 80.0f);
    EXPECT_FALSE (e.strings.coupled.load());

    EXPECT_FALSE (e.reverbParams.muted.load());
    EXPECT_EQ (e.reverbParams.space.load(), 1);
    EXPECT_FLOAT_EQ (e.reverbParams.mix.load(), 0.0f);
    EXPECT_FLOAT_EQ (e.reverbParams.decay.load(), 1.0f);
    EXPECT_FLOAT_EQ (e.reverbParams.damp.load(), 0.5f);

    EXPECT_FALSE (e.expression.coupled.load());
    EXPECT_DOUBLE_EQ (e.sampleRate.load(), 0.0);
    EXPECT_EQ (e.scopeWritePos.load(), 0);
    for (const auto& s : e.scopeBuffer)
        ASSERT_EQ (s.load(), 0.0f);
    EXPECT_FLOAT_EQ (e.outputGain.load(), 1.0f);
    EXPECT_FALSE (e.muteAll.load());
    EXPECT_EQ (e.synth.getNumVoices(), 16);
    EXPECT_EQ (e.synth.getNumSounds(), 1);
}

TEST (WaveformEngineDefaults, TuningFunctionsFollowEqualTemperamentAndTheNoteCents)
{
    WaveformEngine e;
    // Equal temperament from A at note 69: twelve notes up doubles to 880, and note 60 is 440 ×
    // 2^(-9/12) ≈ 261.63.
    EXPECT_DOUBLE_EQ (e.baseTuning (69), 440.0);
    EXPECT_DOUBLE_EQ (e.baseTuning (81), 880.0);
    EXPECT_NEAR (e.baseTuning (60), 261.6255653, 1e-6);
    EXPECT_DOUBLE_EQ (e.getNoteFrequency (69), 440.0);
    e.intervalTracker.noteCents[69] = 100.0f;
    // One hundred cents on note 69 raise it by a semitone: 440 × 2^(100/1200) ≈ 466.16.
    EXPECT_NEAR (e.getNoteFrequency (69), 466.1637615, 1e-6);
}

TEST_F (EngineFixture, PrepareStoresTheSampleRate)
{
    EXPECT_DOUBLE_EQ (engine.sampleRate.load(), 48000.0);
    prepare (engine, 44100.0);
    EXPECT_DOUBLE_EQ (engine.sampleRate.load(), 44100.0);
}

TEST_F (EngineFixture, RenderedNoteSoundsAtItsEqualTemperedFrequency)
{
    engine.waveforms[0].on = false;
    engine.waveforms[1].on = true; // sine
    // Notes 45, 69 and 93 give 110, 440 and 1760 Hz. The first 2048 samples let the attack pass,
    // and the long render after the note-off lets the release end before the next note.
    for (int note : { 45, 69, 93 })
    {
        noteOn (engine, note);
        render (engine, 2048);
        const auto out = render (engine, 48000);
        const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        EXPECT_NEAR (estimateFrequency (out.getReadPointer (0), out.getNumSamples(), 48000.0), expected, expected * 1e-5)
            << "note " << note;
        noteOff (engine, note);
        render (engine, 48000);
    }
}

TEST_F (EngineFixture, DefaultSawPeaksAtSevenTenthsOfTheHeadroom)
{
    noteOn (engine, 60);
    const auto out = render (engine, 9600);
    // An output peak of 0.175 is 0.7 × 0.25, while the waveform's own peak meter reads the 0.7.
    // exchange reads the meter and clears it.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (peakOf (out.getReadPointer (ch), out.getNumSamples()), 0.175f, 0.001f);
    EXPECT_NEAR (engine.waveforms[0].peak.exchange (0.0f), 0.7f, 0.005f);
}

TEST_F (EngineFixture, ReleasedNoteFallsSilentAfterItsReleaseTime)
{
    noteOn (engine, 60);
    render (engine, 9600);
    noteOff (engine, 60);
    const auto out = render (engine, 19200);
    const int last = lastNonZero (out.getReadPointer (0), out.getNumSamples());
    // 200 ms after the note-off, which lands within the first block.
    EXPECT_GE (last, 9600 - 10);
    // The default release of 200 ms is 9600 samples at 48 kHz, plus at most one block of 512 for
    // where the note-off lands.
    EXPECT_LE (last, 9600 + 512);
}

TEST_F (EngineFixture, MuteSilencesTheOutputButNotTheScope)
{
    engine.muteAll = true;
    noteOn (engine, 60);
    const auto out = render (engine, 4096);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (firstNonZero (out.getReadPointer (ch), out.getNumSamples()), -1);

    // The scope gets the signal before muting applies, so it still shows the note.
    float scopePeak = 0.0f;
    for (int i = 0; i < 4096; ++i)
        scopePeak = std::max (scopePeak, std::abs (engine.scopeBuffer[i].load()));
    EXPECT_GT (scopePeak, 0.1f);
}

TEST_F (EngineFixture, MuteGivesExactSilenceEvenForNonFiniteSamples)
{
    // The synthesiser owns the voice once it is added, and the pointer stays valid while the
    // engine lives.
    auto* probe = new ProbeVoice();
    engine.synth.addVoice (probe);
    engine.muteAll = true;

    // NaN and infinity survive a zero gain (0 × NaN and 0 × inf are NaN), so this passes only if
    // muted output is replaced by zeros.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        probe->inject = bad;
        const auto out = render (engine, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
    }
}

TEST_F (EngineFixture, AudioCallbackFlushesDenormals)
{
    auto* probe = new ProbeVoice();
    engine.synth.addVoice (probe);
    // The thread must start with denormals enabled, or the checks below would prove nothing.
    ASSERT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
    render (engine, 512);
    EXPECT_GT (probe->calls, 0);
    EXPECT_TRUE (probe->denormalsDisabled);
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled()) << "restored after the callback";
}

TEST_F (EngineFixture, OutputGainScalesTheDrySignalSeenByTheScope)
{
    engine.outputGain = 0.5f;
    noteOn (engine, 64);
    const auto out = render (engine, 4096);
    // A fresh scope starts writing at index 0, so scope sample i matches output sample i, and the
    // gain applies after the scope.
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_FLOAT_EQ (out.getSample (0, i), 0.5f * engine.scopeBuffer[i].load()) << i;
        ASSERT_FLOAT_EQ (out.getSample (1, i), out.getSample (0, i)) << i;
    }
}

TEST_F (EngineFixture, ScopeRingHoldsTheLatestSamplesAndWraps)
{
    noteOn (engine, 57);
    // 130 blocks of 512 make 66560 samples.
    const int total = 130 * 512; // more than the ring
    const auto out = render (engine, total);
    const int pos = engine.scopeWritePos.load();
    // The write position wraps to total modulo the ring size. Counting back from it, n = 1 is the
    // newest sample.
    EXPECT_EQ (pos, total % WaveformEngine::scopeSize);

    // The ring ends at the write position with the last samples rendered.
    for (int n = 1; n <= WaveformEngine::scopeSize; ++n)
        ASSERT_EQ (engine.scopeBuffer[(pos - n + WaveformEngine::scopeSize) % WaveformEngine::scopeSize].load(),
                   out.getSample (0, total - n))
            << n;
}

TEST_F (EngineFixture, RendersIntoAOneChannelBufferAndARegion)
{
    noteOn (engine, 60);
    const auto mono = render (engine, 4096, 1);
    EXPECT_NEAR (peakOf (mono.getReadPointer (0), 4096), 0.175f, 0.002f);

    // A region in the middle of a larger buffer: the samples around it stay untouched.
    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    // Markers outside the region from sample 100 to 611 show that rendering stays inside the
    // region.
    buffer.setSample (0, 0, 9.0f);
    buffer.setSample (1, 1023, 9.0f);
    engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 100, 512));
    EXPECT_EQ (buffer.getSample (0, 0), 9.0f);
    EXPECT_EQ (buffer.getSample (1, 1023), 9.0f);
    EXPECT_GT (peakOf (buffer.getReadPointer (0, 100), 512), 0.1f);
}

TEST_F (EngineFixture, ControllersDriveTheVolumesThroughTheCurves)
{
    // Controller 1 at 64 sets all four waveform volumes to 64/127 ≈ 0.504 and leaves the partials
    // at 0. Each render applies the message queued before it.
    controller (engine, 1, 64);
    render (engine, 512);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ (engine.waveforms[k].vol.load(), 64.0f / 127.0f) << k;
    for (const auto& slot : engine.partials.slots)
        EXPECT_FLOAT_EQ (slot.vol.load(), 0.0f);

    controller (engine, 11, 127);
    render (engine, 512);
    for (const auto& slot : engine.partials.slots)
        EXPECT_FLOAT_EQ (slot.vol.load(), 1.0f);
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 64.0f / 127.0f);

    // A curve switched off leaves its volume alone; the last of several messages wins.
    engine.expression.volumeCurves[2].on = false;
    engine.expression.partialCurves[4].on = false;
    controller (engine, 1, 10);
    // Only the last value, 0, should remain.
    controller (engine, 1, 0);
    // Controller 7 at 100 leaves waveform 0's volume at 0.
    controller (engine, 7, 100);
    render (engine, 512);
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.0f);
    EXPECT_FLOAT_EQ (engine.waveforms[2].vol.load(), 64.0f / 127.0f);
}

TEST_F (EngineFixture, CoupledCurvesLetControllerOneDriveThePartials)
{
    engine.expression.coupled = true;
    // While coupled, controller 1 sets the partial volumes too, to 127/127 = 1.
    controller (engine, 1, 127);
    render (engine, 512);
    for (const auto& slot : engine.partials.slots)
        EXPECT_FLOAT_EQ (slot.vol.load(), 1.0f);

    controller (engine, 11, 0);
    render (engine, 512);
    for (const auto& slot : engine.partials.slots)
        EXPECT_FLOAT_EQ (slot.vol.load(), 1.0f) << "controller 11 is ignored while coupled";
}

TEST_F (EngineFixture, ControllerOneAtZeroSilencesTheWaveforms)
{
    noteOn (engine, 60);
    render (engine, 4096);
    controller (engine, 1, 0);
    render (engine, 512); // the block that applies it may hold the tail of the last block's samples
    const auto out = render (engine, 2048);
    // With every waveform volume at 0, the output is exact zeros and not just quiet.
    EXPECT_EQ (firstNonZero (out.getReadPointer (0), 2048), -1);
}

// Hostile values poison a held chord through the voices and the reverb; once sane values
// are back and all sound is off on every channel, the very next block is finite.
TEST_F (EngineFixture, SaneValuesAndAllSoundOffGiveFiniteOutputAtOnce)
{
    for (auto& w : engine.waveforms)
        w.on = true;
    for (int k : { 0, 2, 3 })
        engine.filters[k].on = true;
    engine.partials.slots[4].vol = 0.5f;
    engine.attack.level = -12.0f;
    engine.reverbParams.mix = 0.5f;
    engine.reverbParams.space = 2;
    for (int note : { 48, 52, 55, 60 })
        noteOn (engine, note, 0.8f);
    render (engine, 4096);

    // Extreme detune, a volume near the float maximum, and huge partial, filter and attack gains
    // are rendered for 8192 samples to push voices and reverb out of range.
    engine.waveforms[0].detune = 3.0e4f;
    engine.waveforms[3].vol = 3.4e38f;
    engine.partials.slots[4].vol = 1.0e20f;
    engine.filters[2].gain = 1.0e4f;
    engine.attack.level = 1.0e4f;
    render (engine, 8192);

    engine.waveforms[0].detune = 0.0f;
    engine.waveforms[3].vol = 0.7f;
    engine.partials.slots[4].vol = 0.5f;
    engine.filters[2].gain = 0.0f;
    engine.attack.level = -12.0f;
    // All sound off goes to all sixteen MIDI channels.
    for (int channel = 1; channel <= 16; ++channel)
        sendMidi (engine, juce::MidiMessage::allSoundOff (channel));

    // Every sample of the next second must be finite, starting with the first one.
    const auto out = render (engine, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "channel " << ch << " sample " << i;
}
