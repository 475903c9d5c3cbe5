#include <benchmark/benchmark.h>

#include "ui/LayoutStore.h"
#include "ui/MainComponent.h"

#include <cstdlib>

// What the instrument does on the message thread once its 500 ms poll sees a new
// "layout.json": the file read again, then the whole window laid out and repainted
// (the repaint itself happens later, on the next paint). The file alternates between
// two layouts, so that every reload moves the keyboard.

static void BM_LayoutReloadAndRelayout (benchmark::State& state)
{
    char homeTemplate[] = "/tmp/orvanta-relayout-bench-XXXXXX";
    const juce::File home (juce::String (mkdtemp (homeTemplate)));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI gui;
    {
        const auto layout = home.getChildFile ("layout.json");
        const juce::String layouts[] = { R"({ "version": 1, "items": { "io.keyboard": [47, 380, 662, 72] } })",
                                         R"({ "version": 1, "items": { "io.keyboard": [147, 380, 662, 72] } })" };
        auto& store = LayoutStore::getInstance();
        MainComponent main (true);
        store.load (layout);

        int next = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            layout.replaceWithText (layouts[next]);
            next = 1 - next;
            state.ResumeTiming();

            benchmark::DoNotOptimize (store.reloadIfChanged());
            main.relayout();
        }
        store.resetAll();
    }
    home.deleteRecursively();
}
BENCHMARK (BM_LayoutReloadAndRelayout)->Unit (benchmark::kMillisecond);
