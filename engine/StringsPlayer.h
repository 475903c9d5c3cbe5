#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "cdl/StringEngine.h"
#include "engine/SmoothRamp.h"

#include <memory>

class StringBank;
struct StringsParams;

// The engine's link to the real-time string model: picks up the latest string bank
// build once per block, hands a new soundboard to the string engine, and renders the
// strings into the block, cut at every MIDI event so that notes, pedal and resets
// act at their exact sample.
class StringsPlayer
{
public:
    StringsPlayer (StringBank& bankToUse, StringsParams& paramsToUse) noexcept;

    /** Prepares the string engine for a sample rate; the next block hands the current board
        over again and takes the strings' volume as it stands. */
    void prepare (double sampleRate);

    // Adds the strings into the first two channels from startSample on.
    void renderNextBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                          int startSample, int numSamples) noexcept;

    cdl::StringEngine engine;
    StringBank* bank;
    StringsParams* params;
    std::shared_ptr<const cdl::BoardBank> lastBoard;

private:
    struct Block
    {
        juce::AudioBuffer<float>& buffer;
        int start;
        int numChannels;
        int pos;
    };

    void renderUpTo (Block& block, int target) noexcept;

    SmoothRamp gain; // 3 x volume squared, gliding to each new volume
    bool gainReady = false;
    int glideSamples = 1;

    JUCE_DECLARE_NON_COPYABLE (StringsPlayer)
};
