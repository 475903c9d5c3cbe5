// What a save costs: the settings file as the instrument writes it at quit (the
// engine's curves and options, a device setup and the panels' values) and a preset
// as "Save" writes it, each over an existing file, whole and synced. The files go to
// a folder in the temporary folder ($TMPDIR), so that is the disk measured: a sync
// on tmpfs costs next to nothing, on a real disk it is most of the time.

#include "engine/PresetFiles.h"
#include "engine/SettingsFile.h"
#include "engine/WaveformEngine.h"

#include <benchmark/benchmark.h>

namespace
{
struct SaveFolder
{
    SaveFolder() { folder.createDirectory(); }
    ~SaveFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("orvanta-saves-bench", "", false);
};

void BM_SettingsWriteAtQuit (benchmark::State& state)
{
    SaveFolder place;
    WaveformEngine engine;
    auto settings = SettingsFile::fromEngine (engine);
    settings.deviceSetup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    settings.deviceSetup->setAttribute ("deviceType", "ALSA");
    settings.deviceSetup->setAttribute ("audioOutputDeviceName", "default");
    settings.midiInput = "";
    settings.outGain = 0.8f;
    const auto file = place.folder.getChildFile ("settings.xml");

    for (auto _ : state)
        if (! settings.write (file))
            state.SkipWithError ("the settings file was not written");

    state.counters["bytes"] = (double) file.getSize();
}
BENCHMARK (BM_SettingsWriteAtQuit)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_PresetSave (benchmark::State& state)
{
    SaveFolder place;
    WaveformEngine engine;
    const auto file = place.folder.getChildFile ("Lead.ovpreset");

    for (auto _ : state)
        if (! savePresetFile (engine, file))
            state.SkipWithError ("the preset was not written");

    state.counters["bytes"] = (double) file.getSize();
}
BENCHMARK (BM_PresetSave)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
