#include "ui/MainComponent.h"

#include "engine/SettingsFile.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

namespace
{
// Loads the layout file before anything else is built; passes the flag through.
bool loadLayoutFirst (bool flag)
{
    LayoutStore::getInstance().load (LayoutStore::getDefaultFile());
    return flag;
}

constexpr double editorSampleRate = 44100.0;
constexpr int midiBufferBytes = 4096;
}

MainComponent::MainComponent (bool isEditor)
    : editorMode (loadLayoutFirst (isEditor))
{
    presetPanel.setComponentID ("main.presets");
    addAndMakeVisible (presetPanel);

    presetPanel.onPresetLoaded = [this] { syncControlsFromEngine(); };

    // In editor mode there are no settings: every value keeps its default.
    const auto settings = editorMode ? SettingsFile() : SettingsFile::read (SettingsFile::getDefaultFile());

    if (! editorMode)
    {
        deviceManager.initialise (0, 2, settings.deviceSetup.get(), true, {}, nullptr);
        sourcePlayer.setSource (&engine);
        deviceManager.addAudioCallback (&sourcePlayer);
    }

    settings.applyCurvesAndInstrument (engine);
    settings.applyPedalOptions (engine);

    ioPanel = std::make_unique<IoPanel> (deviceManager, &engine.midiCollector, &engine.intervalTracker,
                                         settings.midiInput.value_or (juce::String()), ! editorMode);
    ioPanel->keyRange = [this]
    {
        if (! engine.strings.on.load())
            return std::pair { -1, -1 };

        return std::pair { engine.stringBank.lowNote.load(), engine.stringBank.highNote.load() };
    };
    addAndMakeVisible (*ioPanel);
    ioPanel->toBack();

    if (editorMode)
    {
        // No device will prepare the engine, so do what prepareToPlay would.
        engine.synth.setCurrentPlaybackSampleRate (editorSampleRate);
        engine.stringBank.setFormat (editorSampleRate, engine.baseTuning (69));
        engine.stringsPlayer.engine.prepare (editorSampleRate);
        engine.stringsPlayer.lastBoard.reset();
        engine.sampleRate.store (editorSampleRate);
        engine.reverb.prepare (editorSampleRate);
        engine.midiCollector.reset (editorSampleRate);
        engine.midiIn.ensureSize (midiBufferBytes);
        engine.midiOut.ensureSize (midiBufferBytes);
    }

    setWantsKeyboardFocus (! editorMode);
    setSize (1109, 752);

    if (! editorMode)
        startTimer (500);
}

MainComponent::~MainComponent()
{
    stopTimer();

    if (! editorMode)
        saveSettings();

    // The panel leaves every MIDI input before the audio thread lets go of the engine.
    ioPanel.reset();
    deviceManager.removeAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (nullptr);
}

void MainComponent::parentHierarchyChanged()
{
    if (! editorMode)
        grabKeyboardFocus();
}

void MainComponent::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();

    g.fillAll (juce::Colour (0xff000000));
    g.setColour (Palette::lineGrey);
    g.fillRect (store.getBounds ("main.divWaveforms", { 0, 277, 856, 3 }));
    g.fillRect (store.getBounds ("main.divKeyboard", { 0, 636, 853, 3 }));

    for (int n = 1; n <= 8; ++n)
        g.fillRect (store.getBounds ("main.line" + juce::String (n), { 10 * n, 10, 0, 0 }));
}

bool MainComponent::keyPressed (const juce::KeyPress&)
{
    return true;
}

bool MainComponent::keyStateChanged (bool)
{
    for (int i = 0; i < numComputerKeys; ++i)
        setComputerKeyDown (i, juce::KeyPress::isKeyCurrentlyDown (computerKeys[i]));

    return true;
}

void MainComponent::setComputerKeyDown (int index, bool isDown)
{
    if (keyDown[index] == isDown)
        return;

    keyDown[index] = isDown;

    if (ioPanel == nullptr)
        return;

    if (isDown)
        ioPanel->keyboardState.noteOn (1, 60 + index, 0.8f);
    else
        ioPanel->keyboardState.noteOff (1, 60 + index, 0.0f);
}

void MainComponent::resized()
{
    if (ioPanel != nullptr)
        ioPanel->setBounds (getLocalBounds());

    presetPanel.setBounds (868, 140, 186, 124);

    LayoutStore::getInstance().applyToChildren (*this);
}

void MainComponent::timerCallback()
{
    if (LayoutStore::getInstance().reloadIfChanged())
        relayout();
}

void MainComponent::relayout()
{
    resized();

    for (auto* child : getChildren())
    {
        child->resized();
        child->repaint();
    }

    repaint();
}

bool MainComponent::saveSettings()
{
    auto settings = SettingsFile::fromEngine (engine);
    settings.deviceSetup = deviceManager.createStateXml();

    if (ioPanel != nullptr)
        settings.midiInput = ioPanel->midiInputId;

    return settings.write (SettingsFile::getDefaultFile());
}

void MainComponent::syncControlsFromEngine()
{
    // Each panel that edits engine state brings its controls in line here, in the
    // order waveforms, filters, partials, attack, strings, reverb, expression, and
    // then the two curve flaps. The MIDI and keyboard panel is never synced.
}
