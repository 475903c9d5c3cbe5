#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The one sound of the waveform synthesiser: it accepts every note and channel,
// so the synthesiser hands every note-on to a voice.
class WaveformSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
