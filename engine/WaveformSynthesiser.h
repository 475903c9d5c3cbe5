#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// The waveform voices' synthesiser: juce::Synthesiser with its choice of voice to
// steal made over storage reserved once, so that a note-on while every voice is
// busy does not touch the heap on the audio thread.
class WaveformSynthesiser : public juce::Synthesiser
{
public:
    /** Stealing allocates nothing while there are at most maxVoices voices. */
    explicit WaveformSynthesiser (int maxVoices);

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    // Guarded by the synthesiser's lock, which every note-on holds.
    mutable std::vector<juce::SynthesiserVoice*> stealOrder;

    JUCE_DECLARE_NON_COPYABLE (WaveformSynthesiser)
};
