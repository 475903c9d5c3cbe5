// libFuzzer target: the settings file reader on arbitrary bytes, then its document written
// again and the settings applied to an engine.
#include "engine/SettingsFile.h"
#include "engine/WaveformEngine.h"
#include "FuzzFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
WaveformEngine* engine = nullptr;
juce::File settingsFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzfile::makeScratchHome();
    settingsFile = SettingsFile::getDefaultFile();
    engine = new WaveformEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzfile::writeBytes (settingsFile, data, size);
    const auto settings = SettingsFile::read (settingsFile);

    if (settings.outGain.has_value() && ! (*settings.outGain >= 0.0f && *settings.outGain <= 1.0f))
        __builtin_trap();

    (void) settings.createXml()->toString();
    settings.applyCurvesAndInstrument (*engine);
    settings.applyPedalOptions (*engine);
    return 0;
}
