/*
 * Lists the editor's pages and maps a page's panel key to the main component's panel. Each page
 * row gives a title, the key findPagePanel looks up, and the prefix of its items' layout ids. For
 * every panel page the key and prefix are the same; the main page has an empty key and the prefix
 * main.
 */
#include "editor/LayoutPage.h"

#include "ui/MainComponent.h"

#include <utility>

const std::array<LayoutPage, 13> layoutPages { {
    { "Main window", "", "main" },
    { "Waveforms", "waveforms", "waveforms" },
    { "Tuning", "tuning", "tuning" },
    { "Filters", "filters", "filters" },
    { "Spectroscope", "spectro", "spectro" },
    { "Partials", "partials", "partials" },
    { "Reverb", "reverb", "reverb" },
    { "Attack", "attack", "attack" },
    { "Strings", "strings", "strings" },
    { "Expression", "expression", "expression" },
    { "Presets", "presets", "presets" },
    { "Output", "output", "output" },
    { "Keyboard & pedal", "io", "io" },
} };

juce::Component* findPagePanel (MainComponent& main, const juce::String& panelKey)
{
    // The output and io panels are reached through get(), so an unbuilt one yields nullptr, as an
    // unknown or empty key does.
    const std::pair<const char*, juce::Component*> panels[] = {
        { "waveforms", &main.waveformsPanel },
        { "tuning", &main.tuningPanel },
        { "filters", &main.filtersPanel },
        { "spectro", &main.spectroscopePanel },
        { "partials", &main.partialsPanel },
        { "reverb", &main.reverbPanel },
        { "attack", &main.attackPanel },
        { "strings", &main.stringsPanel },
        { "expression", &main.expressionPanel },
        { "presets", &main.presetPanel },
        { "output", main.outputPanel.get() },
        { "io", main.ioPanel.get() },
    };

    for (const auto& [key, panel] : panels)
        if (panelKey == key)
            return panel;

    return nullptr;
}
