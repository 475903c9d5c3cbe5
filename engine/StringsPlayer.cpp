/*
 * Renders the string model into each audio block. Once per block it takes the bank's latest build,
 * hands the string engine a new soundboard when it changes, and copies the strings' parameters. It
 * then renders span by span up to each MIDI event, applying the event at its exact sample. The
 * gain is 3 x volume squared and glides over a few milliseconds whenever the volume changes.
 */
#include "engine/StringsPlayer.h"

#include "engine/StringBank.h"
#include "engine/SynthParams.h"

#include <algorithm>

StringsPlayer::StringsPlayer (StringBank& bankToUse, StringsParams& paramsToUse) noexcept
    : bank (&bankToUse), params (&paramsToUse)
{
}

void StringsPlayer::prepare (double sampleRate)
{
    engine.prepare (sampleRate);
    // Cleared so that the next block hands the current board to the freshly prepared engine again.
    lastBoard = nullptr;
    gainReady = false;
    // At 48000 Hz this is 0.005 x 48000 = 240 samples.
    glideSamples = SmoothRamp::samplesFor (SmoothRamp::controlSeconds, sampleRate);
}

void StringsPlayer::renderNextBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                     int startSample, int numSamples) noexcept
{
    // Valid for this block; the bank keeps every piece alive until nothing here holds it.
    const auto* const built = bank->acquireForAudio();

    // Compared by pointer, so an unchanged board is not handed over again.
    if (built != nullptr && built->board != lastBoard)
    {
        lastBoard = built->board;
        engine.setBoard (lastBoard);
    }

    engine.releaseMs.exchange (params->damper.load());
    engine.coupled.exchange (params->coupled.load());
    const float volume = params->volume.load();
    // For example, a volume of 0.7 gives 3 x 0.49 = 1.47.
    const float target = (volume * 3.0f) * volume;
    // The first block after prepare starts at the target instead of gliding up from zero; the
    // setTarget that follows then changes nothing.
    if (! gainReady)
        gain.snap (target);
    gainReady = true;
    gain.setTarget (target, glideSamples);
    // Read once per block. When off, only new notes are refused: note-offs and the pedal still act
    // on strings that are already sounding.
    const bool on = params->on.load();

    Block block { buffer, startSample, std::min (buffer.getNumChannels(), 2), 0 };

    for (const auto event : midi)
    {
        // An event before the block's start renders nothing; one past its end is clamped to
        // numSamples.
        renderUpTo (block, event.samplePosition < 0 ? 0 : std::min (event.samplePosition, numSamples));

        if (event.numBytes < 3)
            continue;

        const auto* data = event.data;
        const int type = data[0] & 0xf0;
        const int number = data[1];
        const int value = data[2];

        // A note-on with velocity 0 counts as a note-off.
        if (type == 0x90 && value > 0)
        {
            // The bound check keeps the index inside voices. A note that was never built hands
            // over its empty pointer as it is.
            if (on && built != nullptr && number < (int) built->voices.size())
                engine.noteOn (number, built->voices[(size_t) number]);
        }
        else if (type == 0x80 || type == 0x90)
        {
            engine.noteOff (number);
        }
        else if (type == 0xb0)
        {
            if (number == 64)
                engine.setSustain (value > 63);
            else if (number == 123 || number == 120) // all notes off, all sound off
                engine.resetVoices();
        }
    }

    renderUpTo (block, numSamples);
}

void StringsPlayer::renderUpTo (Block& block, int target) noexcept
{
    if (target <= block.pos)
        return;

    if (! gain.isMoving())
    {
        float* channels[2] = { nullptr, nullptr };
        for (int c = 0; c < block.numChannels; ++c)
            channels[c] = block.buffer.getWritePointer (c, block.start + block.pos);

        engine.render (channels, block.numChannels, target - block.pos, gain.getValue());
        block.pos = target;
        return;
    }

    // While the volume glides, the strings are rendered once, in pieces, and each channel
    // takes them times the gain of each sample.
    constexpr int piece = 256;
    float strings[piece], gains[piece];
    float* const mono[] = { strings };
    // For example, 600 samples are rendered as pieces of 256, 256 and 88.
    for (; block.pos < target; block.pos += std::min (piece, target - block.pos))
    {
        const int n = std::min (piece, target - block.pos);
        std::fill (strings, strings + n, 0.0f);
        engine.render (mono, 1, n, 1.0f);
        // Advances the ramp one step per rendered sample; once it stops moving, later spans take
        // the direct path above.
        gain.fill (gains, n);
        for (int c = 0; c < block.numChannels; ++c)
        {
            float* const out = block.buffer.getWritePointer (c, block.start + block.pos);
            // Every channel adds the same mono strings, scaled by each sample's gain.
            for (int j = 0; j < n; ++j)
                out[j] += strings[j] * gains[j];
        }
    }
}
