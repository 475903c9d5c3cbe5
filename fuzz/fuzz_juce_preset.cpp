// libFuzzer target: a preset file through the program's load path, then a block rendered
// with a chord held; every sample must stay finite and within what the controls can make.
#include "engine/PresetFiles.h"
#include "engine/WaveformEngine.h"
#include "FuzzFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
WaveformEngine* engine = nullptr;
juce::AudioBuffer<float>* block = nullptr;
juce::File presetFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzfile::makeScratchHome();
    presetFile = getPresetFile ("Fuzz");
    engine = new WaveformEngine();
    engine->prepareToPlay (256, 48000.0);
    block = new juce::AudioBuffer<float> (2, 256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzfile::writeBytes (presetFile, data, size);
    (void) loadPresetFile (*engine, presetFile);

    static int note = 40;
    note = note >= 90 ? 40 : note + 7;
    auto on = juce::MidiMessage::noteOn (1, note, 1.0f);
    on.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    engine->midiCollector.addMessageToQueue (on);

    block->clear();
    engine->getNextAudioBlock (juce::AudioSourceChannelInfo (block, 0, block->getNumSamples()));
    for (int ch = 0; ch < block->getNumChannels(); ++ch)
        for (int i = 0; i < block->getNumSamples(); ++i)
            if (! (std::abs (block->getSample (ch, i)) <= 100.0f))
                __builtin_trap();
    return 0;
}
