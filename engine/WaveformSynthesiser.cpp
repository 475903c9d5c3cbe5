/*
 * Chooses the voice to steal for juce::Synthesiser over a vector reserved once in the constructor.
 * Each steal clears and refills that vector under the synthesiser's lock, then searches it in
 * order of preference.
 */
#include "engine/WaveformSynthesiser.h"

WaveformSynthesiser::WaveformSynthesiser (int maxVoices)
{
    stealOrder.reserve ((size_t) juce::jmax (0, maxVoices));
}

// The same heuristics as juce::Synthesiser: reuse the oldest notes first, protect the
// lowest and highest held notes (sustained or not, but not released ones).
juce::SynthesiserVoice* WaveformSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                                               int midiChannel, int midiNoteNumber) const
{
    // More voices than reserved would make the insertions allocate, so the base class chooses
    // instead.
    if ((size_t) voices.size() > stealOrder.capacity())
        return juce::Synthesiser::findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber);

    const juce::ScopedLock sl (lock);

    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;
    stealOrder.clear();

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        // Insertion keeps the list ordered by start time, oldest first.
        auto pos = stealOrder.end();
        // Walks back past every voice started after this one: inserting a voice started between
        // two listed ones puts it between them.
        while (pos != stealOrder.begin() && voice->wasStartedBefore (**(pos - 1)))
            --pos;
        stealOrder.insert (pos, voice);

        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // A single held note is both lowest and highest; it is protected once, as low.
    if (top == low)
        top = nullptr;

    // A voice already on the same note is taken first, so a repeated note reuses its own voice.
    for (auto* voice : stealOrder)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
            return voice;

    for (auto* voice : stealOrder)
        if (voice != low && voice != top && voice->isPlayingButReleased())
            return voice;

    for (auto* voice : stealOrder)
        if (voice != low && voice != top && ! voice->isKeyDown())
            return voice;

    for (auto* voice : stealOrder)
        if (voice != low && voice != top)
            return voice;

    // Reached only when every voice is low or top: the top note is given up before the lowest.
    return top != nullptr ? top : low;
}
