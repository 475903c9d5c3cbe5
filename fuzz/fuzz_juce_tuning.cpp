// libFuzzer target: the tuning file reader on arbitrary bytes; every offset it stores lies
// within ±600 cents.
#include "engine/TuningFile.h"
#include "FuzzFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
juce::File tuningFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzfile::makeScratchHome();
    tuningFile = getTuningFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzfile::writeBytes (tuningFile, data, size);

    std::atomic<float> cents[12];
    for (auto& c : cents)
        c = 0.0f;
    readTuningFile (tuningFile, cents);

    for (const auto& c : cents)
        if (! (c.load() >= -600.0f && c.load() <= 600.0f))
            __builtin_trap();
    return 0;
}
