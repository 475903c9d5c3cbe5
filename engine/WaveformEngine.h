#pragma once

#include "engine/ExpressionParams.h"
#include "engine/FdnReverb.h"
#include "engine/IntervalTracker.h"
#include "engine/SmoothRamp.h"
#include "engine/StringBank.h"
#include "engine/StringsPlayer.h"
#include "engine/SynthParams.h"
#include "engine/WaveformSynthesiser.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>
#include <functional>

// The instrument's one audio source: owns every parameter block the interface
// and the audio thread share, the tuning state, the spectroscope ring, the
// waveform synthesiser and the reverb, and renders them once per block.
class WaveformEngine : public juce::AudioSource
{
public:
    static constexpr int numVoices = 16;
    static constexpr int scopeSize = 65536;

    WaveformEngine();
    ~WaveformEngine() override;

    void prepareToPlay (int samplesPerBlockExpected, double newSampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Frequency at which a note (0..127) sounds now, microtuning included. */
    double getNoteFrequency (int note) const;

    WaveformParams waveforms[Waveforms::count]; // in the order of Waveforms::names
    FilterParams filters[Waveforms::count];
    PartialsParams partials;
    ExpressionParams expression;
    AttackParams attack;
    StringsParams strings;
    StringBank stringBank;
    ReverbParams reverbParams;
    const std::function<double (int)> baseTuning;
    IntervalTracker intervalTracker;
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<float> scopeBuffer[scopeSize];
    std::atomic<int> scopeWritePos { 0 };
    std::atomic<float> outputGain { outputGainSpec.byDefault };
    std::atomic<bool> muteAll { false };
    juce::MidiBuffer midiIn;
    juce::MidiBuffer midiOut;
    juce::MidiMessageCollector midiCollector;
    WaveformSynthesiser synth { numVoices };
    StringsPlayer stringsPlayer;
    FdnReverb reverb;

private:
    void applyControllerCurves() noexcept;
    void writeScope (const float* samples, int numSamples) noexcept;
    void applyOutputLevel (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    SmoothRamp outputLevel, muteLevel; // outputGain, and 0 while muted, else 1
    bool levelsReady = false;
    int gainGlide = 1, muteFade = 1;

    JUCE_DECLARE_NON_COPYABLE (WaveformEngine)
};
