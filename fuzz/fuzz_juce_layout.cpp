// libFuzzer target: the layout file reader on arbitrary bytes, then every override it
// kept looked up and the layout written back.
#include "ui/LayoutStore.h"
#include "FuzzFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
juce::File layoutFile, savedFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto home = fuzzfile::makeScratchHome();
    layoutFile = LayoutStore::getDefaultFile();
    savedFile = home.getChildFile ("saved.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzfile::writeBytes (layoutFile, data, size);

    LayoutStore store;
    (void) store.load (layoutFile);
    (void) store.getEffectiveBounds ("main.reverb");
    (void) store.save (savedFile);
    return 0;
}
