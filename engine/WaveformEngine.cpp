/*
 * Renders the instrument once per audio block. MIDI from the collector lands in midiIn, controller
 * curves rewrite waveform and partial volumes, and the interval tracker writes midiOut, which both
 * the synthesiser and the strings player play into the cleared buffer. The left channel then feeds
 * the scope ring, the reverb runs, and the output gain and mute ramps are applied last.
 * prepareToPlay passes the device rate to every part and makes the next block snap both levels.
 */
#include "engine/WaveformEngine.h"

#include "engine/WaveformSound.h"
#include "engine/WaveformVoice.h"

#include <cmath>

// Equal temperament with note 69 at 440 Hz: note 81 gives 440 * 2^(12/12) = 880 Hz.
WaveformEngine::WaveformEngine()
    : baseTuning ([] (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }),
      stringsPlayer (stringBank, strings),
      reverb (&reverbParams)
{
    // The strings player asks the engine for each frequency, so its notes follow the interval
    // tracker's microtuning as the voices do.
    stringsPlayer.engine.noteFrequency = [this] (int note) { return getNoteFrequency (note); };

    for (auto& s : scopeBuffer)
        s.store (0.0f, std::memory_order_relaxed);

    // Every voice holds pointers into this engine's parameter blocks, tuning and tracker, so they
    // must outlive the synthesiser's voices.
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new WaveformVoice (waveforms, filters, &partials, &attack, &baseTuning,
                                           &intervalTracker));

    synth.addSound (new WaveformSound());

    // Notes can arrive before the first prepareToPlay (which resets it at the device's
    // rate) or without any device: the collector takes them at a nominal rate meanwhile.
    midiCollector.reset (48000.0);

    waveforms[0].on = true;
}

WaveformEngine::~WaveformEngine() = default;

double WaveformEngine::getNoteFrequency (int note) const
{
    return intervalTracker.tunedFrequency (baseTuning, note);
}

void WaveformEngine::prepareToPlay (int, double newSampleRate)
{
    synth.setCurrentPlaybackSampleRate (newSampleRate);

    // The bank is set to the untuned frequency of note 69, not to a tracked one.
    stringBank.setFormat (newSampleRate, baseTuning (69));
    stringsPlayer.prepare (newSampleRate);

    sampleRate = newSampleRate;
    reverb.prepare (newSampleRate);
    midiCollector.reset (newSampleRate);
    // Room reserved here keeps adding events in the audio callback from growing the buffers in the
    // common case.
    midiIn.ensureSize (4096);
    midiOut.ensureSize (4096);
    levelsReady = false;
    // Ramp lengths are kept in samples, so they are recomputed whenever the rate changes.
    gainGlide = SmoothRamp::samplesFor (SmoothRamp::controlSeconds, newSampleRate);
    muteFade = SmoothRamp::samplesFor (SmoothRamp::switchSeconds, newSampleRate);
}

void WaveformEngine::applyControllerCurves() noexcept
{
    for (const auto metadata : midiIn)
    {
        const auto message = metadata.getMessage();
        if (! message.isController())
            continue;

        const int number = message.getControllerNumber();
        // Clamped so that the value indexes the 128-entry curve tables safely.
        const int value = juce::jlimit (0, 127, message.getControllerValue());
        const bool coupled = expression.coupled.load();
        // Partials follow CC 1 when coupled, else CC 11: CC 11 at 64 while uncoupled sets each
        // enabled slot's volume to its table[64].
        const bool drivesPartials = (number == 1 && coupled) || (number == 11 && ! coupled);

        if (number == 1)
            for (int k = 0; k < Waveforms::count; ++k)
                if (expression.volumeCurves[k].on.load())
                    waveforms[k].vol = expression.volumeCurves[k].table[value].load();

        if (drivesPartials)
            for (int i = 0; i < 10; ++i)
                if (expression.partialCurves[i].on.load())
                    partials.slots[i].vol = expression.partialCurves[i].table[value].load();
    }
}

void WaveformEngine::writeScope (const float* samples, int numSamples) noexcept
{
    const int w = scopeWritePos.load (std::memory_order_relaxed);

    for (int n = 0; n < numSamples; ++n)
        scopeBuffer[(w + n) & (scopeSize - 1)].store (samples[n], std::memory_order_relaxed);

    // The mask needs scopeSize to be a power of two: w = 65530 and 10 samples fill 65530..65535
    // and 0..3, leaving the position at 4. The release store publishes the samples before the new
    // position.
    scopeWritePos.store ((w + numSamples) & (scopeSize - 1), std::memory_order_release);
}

void WaveformEngine::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    juce::ScopedNoDenormals noDenormals;

    auto& buffer = *info.buffer;
    const int start = info.startSample;
    const int numSamples = info.numSamples;

    info.clearActiveBufferRegion();

    midiIn.clear();
    midiCollector.removeNextBlockOfMessages (midiIn, numSamples);

    // Curves run before the voices render, so new volumes already apply to this block.
    applyControllerCurves();
    intervalTracker.processMidi (midiIn, midiOut);
    synth.renderNextBlock (buffer, midiOut, start, numSamples);
    stringsPlayer.renderNextBlock (buffer, midiOut, start, numSamples);

    if (buffer.getNumChannels() > 0)
    {
        float* left = buffer.getWritePointer (0, start);
        float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : left;
        // The scope takes the left channel before the reverb, so it shows the dry signal.
        writeScope (left, numSamples);
        reverb.process (left, right, numSamples);
    }

    applyOutputLevel (buffer, start, numSamples);
}

void WaveformEngine::applyOutputLevel (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    // The gain glides to each new value and the mute fades the output out or in; the first
    // block after preparing takes both as they stand.
    const float gain = outputGain.load();
    const float unmuted = muteAll.load() ? 0.0f : 1.0f;
    if (! levelsReady)
    {
        outputLevel.snap (gain);
        muteLevel.snap (unmuted);
        levelsReady = true;
    }
    outputLevel.setTarget (gain, gainGlide);
    muteLevel.setTarget (unmuted, muteFade);

    // With both ramps still, one multiply per channel does; a buffer flagged as cleared is left
    // alone.
    if (! outputLevel.isMoving() && ! muteLevel.isMoving())
    {
        // Mute clears rather than multiplies, so a stray NaN or infinity cannot leak out.
        if (muteLevel.getValue() == 0.0f)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.clear (ch, start, numSamples);
        }
        else if (! buffer.hasBeenCleared())
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start), outputLevel.getValue(),
                                                       numSamples);
        }
        return;
    }

    // While a ramp moves, gains are built per sample in pieces of 256, so the stack array stays
    // bounded: 600 samples run as 256, 256 and 88.
    constexpr int piece = 256;
    float gains[piece];
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = std::min (piece, numSamples - done);
        for (int j = 0; j < n; ++j)
            gains[j] = outputLevel.next() * muteLevel.next();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start + done), gains, n);
    }
}
