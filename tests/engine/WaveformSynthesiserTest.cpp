#include "engine/WaveformSynthesiser.h"

#include "engine/WaveformSound.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
// A voice that sounds until it is stopped without tail-off, so that released notes
// stay active as stealing candidates.
class HeldVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool allowTailOff) override
    {
        if (! allowTailOff)
            clearCurrentNote();
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
};

void addVoices (juce::Synthesiser& synth, int count)
{
    for (int i = 0; i < count; ++i)
        synth.addVoice (new HeldVoice());
    synth.addSound (new WaveformSound());
    synth.setCurrentPlaybackSampleRate (48000.0);
}
} // namespace

// Random note-ons, note-offs and pedal changes on two channels, many more notes than
// voices: after every event each voice plays the same note as in juce::Synthesiser.
TEST (WaveformSynthesiser, StealsTheSameVoicesAsJuceSynthesiser)
{
    for (int voiceCount : { 1, 2, 5, 16 })
    {
        juce::Synthesiser reference;
        WaveformSynthesiser synth (16);
        addVoices (reference, voiceCount);
        addVoices (synth, voiceCount);
        juce::Random random (voiceCount);

        for (int event = 0; event < 3000; ++event)
        {
            const int channel = 1 + random.nextInt (2);
            const int note = 30 + random.nextInt (40);
            const int kind = random.nextInt (10);
            const bool pedalDown = random.nextBool();
            for (juce::Synthesiser* s : { &reference, static_cast<juce::Synthesiser*> (&synth) })
            {
                if (kind < 6)
                    s->noteOn (channel, note, 0.8f);
                else if (kind < 9)
                    s->noteOff (channel, note, 0.0f, true);
                else
                    s->handleSustainPedal (channel, pedalDown);
            }

            for (int v = 0; v < voiceCount; ++v)
                ASSERT_EQ (synth.getVoice (v)->getCurrentlyPlayingNote(),
                           reference.getVoice (v)->getCurrentlyPlayingNote())
                    << voiceCount << " voices, event " << event << ", voice " << v;
        }
    }
}

// More voices than the storage reserved: stealing falls back to JUCE's own, with its
// choice (the lowest and highest notes are kept, the oldest in between is taken).
TEST (WaveformSynthesiser, StealsBeyondItsReservedVoices)
{
    WaveformSynthesiser synth (2);
    addVoices (synth, 3);
    for (int note = 40; note < 45; ++note)
        synth.noteOn (1, note, 0.8f);

    std::set<int> notes;
    for (int v = 0; v < 3; ++v)
        notes.insert (synth.getVoice (v)->getCurrentlyPlayingNote());
    EXPECT_EQ (notes, (std::set<int> { 40, 43, 44 }));
}
