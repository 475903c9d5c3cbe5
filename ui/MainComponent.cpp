/*
 * Builds the instrument's window and runs it: the constructor first clears leftover temporary
 * files and loads the layout, then wires the panels to the engine, reads the saved settings, opens
 * the audio device and adds the curve flaps, the I/O panel and the output panel. Keyboard focus is
 * pulled back here whenever nothing else needs it, so the computer keys keep reaching
 * keyStateChanged. A 500 ms timer reloads the layout file when it changes. The destructor saves
 * the settings and lets go of held keys before it takes the audio callback down.
 */
#include "ui/MainComponent.h"

#include "engine/PresetFiles.h"
#include "engine/SettingsFile.h"
#include "engine/TuningFile.h"
#include "engine/WholeFile.h"
#include "ui/ControlFactories.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

namespace
{
// Deletes what saves cut short by a kill or a crash left in the folders this program
// writes: those of its files (where their links lead), and of the presets.
void removeStaleTemporaryFilesOfSaves (bool isEditor)
{
    juce::Array<juce::File> folders;
    const auto addFolderOf = [&folders] (const juce::File& file)
    {
        folders.addIfNotAlreadyThere (resolveLinks (file).getParentDirectory());
    };

    // Editor mode clears around its own tuning copy rather than the instrument's tuning file.
    addFolderOf (isEditor ? getEditorTuningFile() : getTuningFile());
    addFolderOf (SettingsFile::getDefaultFile());
    addFolderOf (LayoutStore::getDefaultFile());
    // The preset folder is added as it stands; only the files in it, not the folder itself, go
    // through resolveLinks.
    folders.addIfNotAlreadyThere (getPresetFolder());
    for (const auto& preset : listPresetFiles())
        addFolderOf (preset);

    for (const auto& folder : folders)
        removeStaleTemporaryFiles (folder);
}

// Clears what earlier saves left behind and loads the layout file before anything
// else is built; passes the flag through.
bool loadLayoutFirst (bool flag)
{
    // Runs before the layout is loaded, so a leftover from an interrupted layout save sits beside
    // the file being read only until this call.
    removeStaleTemporaryFilesOfSaves (flag);
    LayoutStore::getInstance().load (LayoutStore::getDefaultFile());
    return flag;
}

constexpr double editorSampleRate = 44100.0;
constexpr int editorBlockSize = 512;

std::unique_ptr<CurveFlap> makeVolumeFlap (ExpressionParams& expression)
{
    std::vector<CurveEntry> entries;
    for (int k = 0; k < Waveforms::count; ++k)
        entries.push_back ({ &expression.volumeCurves[k], Waveforms::names[k], juce::Colour (Waveforms::colours[k]) });

    return std::make_unique<CurveFlap> ("VOLUME CURVE", entries);
}

std::unique_ptr<CurveFlap> makePartialsFlap (ExpressionParams& expression)
{
    const char* const labels[] = { "32'", "16'", "4'", "4 3/2'", "2'", "2 3/2'", "2 5/4'", "2 16/9'", "1'", "1 9/8'" };

    std::vector<CurveEntry> entries;
    for (int j = 0; j < 10; ++j)
        entries.push_back ({ &expression.partialCurves[j], labels[j], Palette::gold });

    return std::make_unique<CurveFlap> ("PARTIALS CURVES", entries);
}
}

// editorMode is the first data member declared, so this initialiser runs before the engine and
// every panel are constructed, and they find the layout already loaded.
MainComponent::MainComponent (bool isEditor)
    : editorMode (loadLayoutFirst (isEditor))
{
    const std::pair<juce::Component*, const char*> panels[] = {
        { &waveformsPanel, "main.waveforms" },   { &tuningPanel, "main.tuning" },
        { &partialsPanel, "main.partials" },     { &reverbPanel, "main.reverb" },
        { &attackPanel, "main.attack" },         { &stringsPanel, "main.strings" },
        { &filtersPanel, "main.filters" },       { &spectroscopePanel, "main.spectro" },
        { &expressionPanel, "main.expression" }, { &presetPanel, "main.presets" },
    };

    for (auto [panel, id] : panels)
    {
        panel->setComponentID (id);
        addAndMakeVisible (*panel);
    }

    // A loaded preset changes the engine directly, so every panel re-reads it afterwards.
    presetPanel.onPresetLoaded = [this] { syncControlsFromEngine(); };

    // In editor mode there are no settings: every value keeps its default.
    const auto settings = editorMode ? SettingsFile() : SettingsFile::read (SettingsFile::getDefaultFile());

    if (! editorMode)
    {
        // No inputs and two outputs, starting from the saved device state; with no saved state or
        // a failing device, the default device is used instead.
        deviceManager.initialise (0, 2, settings.deviceSetup.get(), true, {}, nullptr);
        sourcePlayer.setSource (&engine);
        deviceManager.addAudioCallback (&sourcePlayer);
    }

    // The engine's curves are set before the flaps are built, because each flap entry holds a
    // pointer into engine.expression.
    settings.applyCurvesAndInstrument (engine);

    volumeFlap = makeVolumeFlap (engine.expression);
    partialsFlap = makePartialsFlap (engine.expression);
    addChildComponent (*volumeFlap);
    addChildComponent (*partialsFlap);
    expressionPanel.onShowCurves = [this] (int index) { showCurves (index); };

    settings.applyPedalOptions (engine);

    ioPanel = std::make_unique<IoPanel> (deviceManager, &engine.midiCollector, &engine.intervalTracker,
                                         settings.midiInput.value_or (juce::String()), ! editorMode);
    // Reports (-1, -1) while the strings are off; otherwise it reports the string bank's lowest
    // and highest notes, read from atomics.
    ioPanel->keyRange = [this]
    {
        if (! engine.strings.on.load())
            return std::pair { -1, -1 };

        return std::pair { engine.stringBank.lowNote.load(), engine.stringBank.highNote.load() };
    };
    addAndMakeVisible (*ioPanel);
    // The I/O panel is resized to cover the whole window, so it goes behind the other panels.
    ioPanel->toBack();

    // With no stored gain, the output panel starts from outputGainSpec.byDefault.
    outputPanel = std::make_unique<OutputPanel> (&engine, settings.outGain.value_or (outputGainSpec.byDefault));
    outputPanel->onAudioButton = [this] (juce::Button& b)
    {
        if (ioPanel != nullptr)
            showComboAsMenu (ioPanel->audioBox, b);
    };
    outputPanel->onMidiButton = [this] (juce::Button& b)
    {
        if (ioPanel != nullptr)
            showComboAsMenu (ioPanel->midiBox, b);
    };
    outputPanel->setComponentID ("main.output");
    addAndMakeVisible (*outputPanel);

    // With no device, the engine is prepared here at a fixed 512-sample block and 44100 Hz.
    if (editorMode)
    {
        // No device will prepare the engine.
        engine.prepareToPlay (editorBlockSize, editorSampleRate);
    }

    // Computer keys play on MIDI channel 1 at velocity 0.8 through the I/O panel's keyboard state.
    // Once that panel is gone, notes are dropped.
    computerKeys.onNote = [this] (int note, bool isOn)
    {
        if (ioPanel == nullptr)
            return;

        if (isOn)
            ioPanel->keyboardState.noteOn (1, note, 0.8f);
        else
            ioPanel->keyboardState.noteOff (1, note, 0.0f);
    };

    setWantsKeyboardFocus (! editorMode);
    setSize (closedWidth, windowHeight);

    if (! editorMode)
    {
        // The timer drives timerCallback's layout reload every 500 ms.
        computerKeys.keysCanBeReleased = [this] { return computerKeysCanBeReleased(); };
        juce::Desktop::getInstance().addFocusChangeListener (this);
        startTimer (500);
    }
}

MainComponent::~MainComponent()
{
    // Stopping the timer first means no relayout can run while the members are being torn down.
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (! editorMode)
        saveSettings();

    // This must come before ioPanel.reset(): onNote returns early once ioPanel is null, so
    // note-offs sent after the reset would be lost.
    computerKeys.releaseAll();

    // The panel leaves every MIDI input before the audio thread lets go of the engine.
    ioPanel.reset();
    // The callback is removed before the source is cleared, so the audio thread stops calling the
    // player before the player lets go of the engine.
    deviceManager.removeAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (nullptr);
}

juce::File MainComponent::chooseTuningFile (bool isEditor)
{
    if (! isEditor)
        return getTuningFile();

    // Each editor start makes a new copy from the instrument's tuning file, so editor changes stay
    // off the real file.
    prepareEditorTuningFile (getTuningFile(), getEditorTuningFile());
    return getEditorTuningFile();
}

void MainComponent::parentHierarchyChanged()
{
    // Before the window is on screen there is nothing to focus; the window's first
    // focus then comes here through globalFocusChanged.
    if (editorMode || ! isShowing())
        return;

    grabKeyboardFocus();
}

bool MainComponent::computerKeysCanBeReleased() const
{
    // A key's release reaches keyStateChanged only through the focused component of a
    // window that is not minimised, and never while a menu or dialog is modal in front.
    const auto* peer = getPeer();
    return peer != nullptr && ! peer->isMinimised() && hasKeyboardFocus (true)
           && ! isCurrentlyBlockedByAnotherModalComponent();
}

// Cases: focus already here means false; no focus, or focus on an ancestor, means true; a child
// means true unless it is a TextEditor; anything outside this component means false.
bool MainComponent::shouldTakeFocusFrom (const juce::Component* focused) const
{
    if (focused == this)
        return false;

    if (focused == nullptr || focused->isParentOf (this))
        return true;

    return isParentOf (focused) && dynamic_cast<const juce::TextEditor*> (focused) == nullptr;
}

void MainComponent::globalFocusChanged (juce::Component* focusedComponent)
{
    // Every focus change is also a chance for the computer keys to check whether held keys can
    // still be released.
    if (! editorMode)
        computerKeys.poll (juce::Time::getMillisecondCounterHiRes());

    // Only while this window is the active one and nothing modal is open: a dialog,
    // a menu, or a knob's text box being edited.
    const auto* peer = getPeer();
    if (editorMode || ! isShowing() || peer == nullptr || ! peer->isFocused()
        || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    if (shouldTakeFocusFrom (focusedComponent))
        grabKeyboardFocus();
}

void MainComponent::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();

    g.fillAll (juce::Colour (0xff000000));
    g.setColour (Palette::lineGrey);
    // Each divider takes its bounds from the layout store, with the given rectangle as the
    // fallback.
    g.fillRect (store.getBounds ("main.divWaveforms", { 0, 277, 856, 3 }));
    g.fillRect (store.getBounds ("main.divKeyboard", { 0, 766, 853, 3 }));

    for (int n = 1; n <= 8; ++n)
        g.fillRect (store.getBounds ("main.line" + juce::String (n), { 10 * n, 10, 0, 0 }));
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    if (selectedFlap < 0)
        return;

    // Joins the flap's button to the open flap.
    auto& button = *expressionPanel.curveButtons[(size_t) selectedFlap];
    // The button's bounds are converted into this component's coordinates so the path starts just
    // right of the button.
    const auto r = getLocalArea (&button, button.getLocalBounds()).toFloat();
    const juce::Point<float> start { r.getRight() + 2.0f, r.getCentreY() };

    juce::Path line;
    line.startNewSubPath (start);
    // The path runs right to x = 1118, up to y = 18, then to x = 1127, past closedWidth (1109)
    // where the flaps begin.
    line.lineTo (1118.0f, start.y);
    line.lineTo (1118.0f, 18.0f);
    line.lineTo (1127.0f, 18.0f);

    g.setColour (juce::Colours::white);
    g.strokePath (line, juce::PathStrokeType (2.0f));
}

void MainComponent::showCurves (int flapIndex)
{
    if (editorMode)
        return;

    // This toggles. With flap 0 open, showCurves(0) gives -1 and closes both flaps, while
    // showCurves(1) switches to flap 1.
    selectedFlap = flapIndex == selectedFlap ? -1 : flapIndex;
    volumeFlap->setVisible (selectedFlap == 0);
    partialsFlap->setVisible (selectedFlap == 1);

    for (int i = 0; i < 2; ++i)
        expressionPanel.curveButtons[(size_t) i]->setButtonText (selectedFlap == i ? "Close" : "Set curves");

    // Opening a flap widens the window from 1109 to 1349, exactly the 240-pixel flap width set in
    // resized.
    setSize (selectedFlap >= 0 ? openWidth : closedWidth, windowHeight);
    repaint();
}

bool MainComponent::keyPressed (const juce::KeyPress&)
{
    // Every key press is consumed here; notes come from key state changes, not from presses.
    return true;
}

bool MainComponent::keyStateChanged (bool)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < ComputerKeys::numKeys; ++i)
        computerKeys.setKeyDown (i, juce::KeyPress::isKeyCurrentlyDown (ComputerKeys::keys[i]), now);

    return true;
}

void MainComponent::resized()
{
    if (ioPanel != nullptr)
        ioPanel->setBounds (getLocalBounds());

    // These fixed bounds are defaults; applyToChildren then replaces them for children that have
    // bounds in the layout store under their component ID.
    waveformsPanel.setBounds (0, 0, 337, 278);
    tuningPanel.setBounds (0, 278, 337, 358);
    partialsPanel.setBounds (339, 402, 747, 230);
    reverbPanel.setBounds (853, 28, 241, 168);
    attackPanel.setBounds (853, 196, 241, 170);
    stringsPanel.setBounds (339, 636, 190, 126);
    filtersPanel.setBounds (339, 28, 514, 240);
    spectroscopePanel.setBounds (339, 280, 514, 122);
    expressionPanel.setBounds (853, 636, 241, 130);
    presetPanel.setBounds (0, 636, 337, 124);
    volumeFlap->setBounds (closedWidth, 0, 240, windowHeight);
    partialsFlap->setBounds (closedWidth, 0, 240, windowHeight);

    if (outputPanel != nullptr)
        outputPanel->setBounds (853, 766, 241, 116);

    LayoutStore::getInstance().applyToChildren (*this);
}

void MainComponent::timerCallback()
{
    if (LayoutStore::getInstance().reloadIfChanged())
        relayout();
}

void MainComponent::probeRestingPanels()
{
    // VBlankAttachment calls this at display refresh; only these four panels are probed.
    for (auto* gate : { &waveformsPanel.gate, &tuningPanel.gate, &partialsPanel.gate, &spectroscopePanel.gate })
        gate->probe();
}

void MainComponent::relayout()
{
    resized();

    for (auto* child : getChildren())
    {
        // Children are resized explicitly because a child keeps its bounds, and skips its own
        // resized, when the layout changes only its contents.
        child->resized();
        child->repaint();
    }

    repaint();
}

bool MainComponent::saveSettings()
{
    auto settings = SettingsFile::fromEngine (engine);
    settings.deviceSetup = deviceManager.createStateXml();

    // The two panels' values are skipped while the panels do not exist, so those settings are left
    // empty.
    if (ioPanel != nullptr)
        settings.midiInput = ioPanel->midiInputId;

    if (outputPanel != nullptr)
        settings.outGain = (float) outputPanel->gainSlider.getValue();

    // Returns the write's result, so a failed write shows up as false.
    return settings.write (SettingsFile::getDefaultFile());
}

void MainComponent::syncControlsFromEngine()
{
    // The tuning, spectroscope and preset panels are not part of this sync.
    waveformsPanel.syncFromEngine();
    filtersPanel.syncFromEngine();
    partialsPanel.syncFromEngine();
    attackPanel.syncFromEngine();
    stringsPanel.syncFromEngine();
    reverbPanel.syncFromEngine();
    expressionPanel.syncFromEngine();
    volumeFlap->syncFromEngine();
    partialsFlap->syncFromEngine();
}
