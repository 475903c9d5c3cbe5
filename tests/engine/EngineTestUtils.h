#pragma once

// Offline rendering and signal measurements shared by the engine tests.

#include "engine/WaveformEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <cmath>

namespace enginetest
{
/** Prepares an engine as a device would. */
inline void prepare (WaveformEngine& engine, double sampleRate = 48000.0, int blockSize = 512)
{
    engine.prepareToPlay (blockSize, sampleRate);
}

/** Queues a message in the engine's collector, stamped with the wall clock as the collector expects.
    It reaches the engine in the next rendered block. */
inline void sendMidi (WaveformEngine& engine, juce::MidiMessage message)
{
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    engine.midiCollector.addMessageToQueue (message);
}

inline void noteOn (WaveformEngine& engine, int note, float velocity = 1.0f)
{
    sendMidi (engine, juce::MidiMessage::noteOn (1, note, velocity));
}

inline void noteOff (WaveformEngine& engine, int note)
{
    sendMidi (engine, juce::MidiMessage::noteOff (1, note));
}

inline void controller (WaveformEngine& engine, int number, int value)
{
    sendMidi (engine, juce::MidiMessage::controllerEvent (1, number, value));
}

/** Renders numSamples through getNextAudioBlock in blocks of blockSize, as a device would. */
inline juce::AudioBuffer<float> render (WaveformEngine& engine, int numSamples, int numChannels = 2,
                                        int blockSize = 512)
{
    juce::AudioBuffer<float> result (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const int n = std::min (blockSize, numSamples - pos);
        block.clear();
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
        for (int ch = 0; ch < numChannels; ++ch)
            result.copyFrom (ch, pos, block, ch, 0, n);
    }

    return result;
}

/** Frequency from the upward zero crossings (linearly interpolated); 0 with fewer than two. */
inline double estimateFrequency (const float* samples, int numSamples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double t = (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
            if (crossings == 0)
                first = t;
            last = t;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

inline float peakOf (const float* samples, int numSamples)
{
    float p = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        p = std::max (p, std::abs (samples[i]));
    return p;
}

/** Index of the first sample that is not zero, or -1. */
inline int firstNonZero (const float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (samples[i] != 0.0f)
            return i;
    return -1;
}

/** Index of the last sample that is not zero, or -1. */
inline int lastNonZero (const float* samples, int numSamples)
{
    for (int i = numSamples; --i >= 0;)
        if (samples[i] != 0.0f)
            return i;
    return -1;
}
} // namespace enginetest
