/*
 * Hosts the on-screen keyboard, the pedal option toggles, the MIDI input and audio output boxes,
 * and a device status line. handleIncomingMidiMessage receives MIDI from the enabled inputs. Notes
 * go through keyboardState, which also takes on-screen presses and passes them to the collector;
 * every other message goes to the collector directly. A 100 ms timer releases latched notes when
 * tune mode ends and repaints the range bar when the key range changes. When live, it also rescans
 * MIDI inputs every tenth tick. registeredInputs lists every input this panel added a callback to.
 */
#include "ui/IoPanel.h"

#include "engine/IntervalTracker.h"
#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

namespace
{
const juce::Colour frameColour   { 0xff8a6e0a };
const juce::Colour compassColour { 0xff3fae3a };
const juce::Colour comboBackground { 0xff141414 };

// The keyboard spans MIDI notes 31 to 95.
constexpr int lowestKey = 31;
constexpr int highestKey = 95;
}

IoPanel::IoPanel (juce::AudioDeviceManager& dm, juce::MidiMessageCollector* midiCollector,
                  IntervalTracker* intervalTracker, const juce::String& inputId, bool isLive)
    : deviceManager (dm),
      collector (midiCollector),
      tracker (intervalTracker),
      midiInputId (inputId),
      live (isLive),
      sustainButton (Palette::gold, "Sustain", 11.0f),
      microtuningButton (Palette::gold, "Microtuning", 11.0f),
      simulateButton (Palette::gold, "Simulate pedal", 11.0f)
{
    keyboard.setScrollButtonsVisible (false);
    keyboard.setAvailableRange (lowestKey, highestKey);
    keyboard.setLowestVisibleKey (lowestKey);
    keyboard.setBlackNoteLengthProportion (0.62f);
    keyboard.setVelocity (0.8f, true);
    // Clicking the keyboard, the boxes or the pedal buttons does not move the keyboard focus to
    // them.
    keyboard.setWantsKeyboardFocus (false);

    keyboard.setComponentID ("io.keyboard");
    pedalLabel.setComponentID ("io.pedalLabel");
    sustainButton.setComponentID ("io.sustain");
    microtuningButton.setComponentID ("io.pedalMicro");
    simulateButton.setComponentID ("io.simulate");
    statusLabel.setComponentID ("io.status");
    // The panel itself takes no clicks; only its children do.
    setInterceptsMouseClicks (false, true);

    pedalLabel.setText ("Pedal", juce::dontSendNotification);
    pedalLabel.setColour (juce::Label::textColourId, Palette::gold);
    pedalLabel.setFont (makeFont (12.0f, juce::Font::bold));
    addAndMakeVisible (pedalLabel);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa5a0a0));
    statusLabel.setFont (makeFont (11.0f));
    statusLabel.setBorderSize (juce::BorderSize<int> (0));
    addAndMakeVisible (statusLabel);

    for (auto* box : { &midiBox, &audioBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, comboBackground);
        box->setColour (juce::ComboBox::textColourId, Palette::gold);
        box->setColour (juce::ComboBox::outlineColourId, Palette::lineGrey);
        box->setColour (juce::ComboBox::arrowColourId, Palette::gold);
        box->setWantsKeyboardFocus (false);
    }

    // No parent yet, so this is the default look-and-feel: every pop-up menu drawn
    // with it gets these colours.
    auto& lf = getLookAndFeel();
    lf.setColour (juce::PopupMenu::backgroundColourId, comboBackground);
    lf.setColour (juce::PopupMenu::textColourId, Palette::gold);
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff3a3510));
    lf.setColour (juce::PopupMenu::highlightedTextColourId, Palette::brightGold);

    midiBox.onChange = [this]
    {
        const auto id = midiBox.getSelectedId();
        // ID 1 is "All inputs", stored as an empty id; an ID k of 2 or more means inputDevices[k -
        // 2].
        midiInputId = id < 2 ? juce::String() : inputDevices[id - 2].identifier;
        applyMidiInputs();
    };
    audioBox.onChange = [this] { chooseAudioDevice(); };
    // In tune mode a press latches its key; the timer releases latched keys once tune mode ends.
    keyboard.shouldLatch = [this] (const juce::MouseEvent&) { return tracker->tuneMode.load(); };
    addAndMakeVisible (keyboard);
    // On-screen and incoming notes alike reach the collector through this listener.
    keyboardState.addListener (collector);

    const std::pair<PowerButton*, std::atomic<bool>*> pedalButtons[] = {
        { &sustainButton, &tracker->pedalSustain },
        { &microtuningButton, &tracker->pedalMicrotuning },
        { &simulateButton, &tracker->simulatePedal },
    };

    // Each toggle starts from its tracker flag and writes straight back to it on every click.
    for (auto [button, option] : pedalButtons)
    {
        button->setWantsKeyboardFocus (false);
        button->setToggleState (option->load(), juce::dontSendNotification);
        button->onClick = [b = button, o = option] { o->exchange (b->getToggleState()); };
        addAndMakeVisible (*button);
    }

    audioBox.clear (juce::dontSendNotification);

    // Lists the output devices of the current device type with IDs index + 1, and selects the
    // current output if it is listed.
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
    {
        const auto names = type->getDeviceNames (false);
        const auto current = deviceManager.getAudioDeviceSetup().outputDeviceName;

        for (int i = 0; i < names.size(); ++i)
            audioBox.addItem (names[i], i + 1);

        const auto index = names.indexOf (current);
        if (index >= 0)
            audioBox.setSelectedId (index + 1, juce::dontSendNotification);
    }

    updateDeviceStatus();

    // Only a live panel scans and registers MIDI inputs.
    if (live)
        refreshMidiInputs (true);

    startTimer (100);
}

IoPanel::~IoPanel()
{
    // Stopped first, so no tick can rescan inputs while the panel is being torn down.
    stopTimer();

    // Leave every input registered with, also those that have left the system's
    // list since, so that no MIDI thread can call into a deleted panel.
    for (const auto& id : registeredInputs)
        deviceManager.removeMidiInputDeviceCallback (id, this);

    keyboardState.removeListener (collector);
}

void IoPanel::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();

    g.setColour (frameColour);
    g.fillRect (store.getBounds ("io.frame", { 43, 778, 670, 80 }));

    // A negative or empty range draws no bar.
    const auto [low, high] = currentKeyRange();
    if (low < 0 || high < low)
        return;

    // Clamped to the keyboard's span, so a range partly off the keyboard marks only its visible
    // keys.
    const auto start = keyboard.getRectangleForKey (juce::jmax (low, lowestKey));
    const auto end = keyboard.getRectangleForKey (juce::jmin (high, highestKey));
    const auto left = keyboard.getX() + (int) start.getX();
    const auto right = keyboard.getX() + (int) end.getRight();

    g.setColour (compassColour);
    g.fillRect (store.getBounds ("io.compass", { left, 771, right - left, 5 }));
}

void IoPanel::resized()
{
    statusLabel.setBounds (43, 859, 670, 13);
    keyboard.setBounds (47, 782, 662, 72);
    pedalLabel.setBounds (725, 780, 44, 16);
    sustainButton.setBounds (725, 799, 125, 14);
    microtuningButton.setBounds (725, 818, 125, 14);
    simulateButton.setBounds (725, 837, 125, 14);
    LayoutStore::getInstance().applyToChildren (*this);
}

void IoPanel::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // Notes go only through the keyboard state, which passes a note-off on only for
    // a key that is down; everything else goes straight to the collector.
    if (message.isNoteOn() || message.isNoteOff())
    {
        // The early return means notes reach the collector only through keyboardState.
        keyboardState.processNextMidiEvent (message);
        return;
    }

    // The keyboard state also takes an all-notes-off to release its down keys; the message itself
    // then falls through to the collector.
    if (message.isAllNotesOff())
        keyboardState.processNextMidiEvent (message);

    // The keyboard state stamps what it passes on with the time it does so; stamping the
    // rest the same way keeps everything in the order it arrived (the note-offs of an
    // all-notes-off before the all-notes-off itself).
    collector->handleIncomingMidiMessage (source, message.withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));
}

void IoPanel::applyMidiInputs()
{
    for (const auto& id : registeredInputs)
        deviceManager.removeMidiInputDeviceCallback (id, this);

    registeredInputs.clear();

    for (const auto& device : inputDevices)
    {
        // An empty midiInputId enables every input; otherwise only the matching one is enabled.
        if (midiInputId.isEmpty() || midiInputId == device.identifier)
        {
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);
            deviceManager.addMidiInputDeviceCallback (device.identifier, this);
            registeredInputs.add (device.identifier);
        }
        else
        {
            deviceManager.setMidiInputDeviceEnabled (device.identifier, false);
        }
    }

    // After inputs change, an all-notes-off on all 16 channels ends notes that a dropped input
    // left sounding.
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

    for (int channel = 1; channel <= 16; ++channel)
        collector->addMessageToQueue (juce::MidiMessage::allNotesOff (channel).withTimeStamp (now));
}

void IoPanel::refreshMidiInputs (bool force)
{
    auto fresh = listMidiInputs();

    // The list is rebuilt only when the identifiers differ in count or order.
    if (! force && sameInputDevices (fresh))
        return;

    inputDevices = std::move (fresh);
    midiBox.clear (juce::dontSendNotification);
    midiBox.addItem ("All inputs", 1);

    // If the stored id is no longer present, the choice falls back to "All inputs" and the id is
    // cleared.
    int selected = 1;

    for (int i = 0; i < inputDevices.size(); ++i)
    {
        midiBox.addItem (inputDevices[i].name, i + 2);

        if (inputDevices[i].identifier == midiInputId)
            selected = i + 2;
    }

    if (selected == 1)
        midiInputId = {};

    midiBox.setSelectedId (selected, juce::dontSendNotification);
    applyMidiInputs();
    updateDeviceStatus();
}

bool IoPanel::sameInputDevices (const juce::Array<juce::MidiDeviceInfo>& fresh) const
{
    if (fresh.size() != inputDevices.size())
        return false;

    for (int i = 0; i < fresh.size(); ++i)
        if (fresh[i].identifier != inputDevices[i].identifier)
            return false;

    return true;
}

juce::String IoPanel::bufferStatusText (int bufferSizeSamples, double sampleRate)
{
    // 512 samples at 48000 Hz gives 10.7 ms; a rate of 0 shows 0 ms.
    const auto ms = sampleRate > 0.0 ? bufferSizeSamples * 1000.0 / sampleRate : 0.0;
    return "Device buffer size: " + juce::String (bufferSizeSamples) + " samples ("
           + juce::String (ms, 1) + " ms at " + juce::String (juce::roundToInt (sampleRate)) + " Hz)";
}

void IoPanel::updateDeviceStatus()
{
    const auto text = [this]
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
            return bufferStatusText (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());

        return juce::String ("No audio device");
    }();

    statusLabel.setText (text, juce::dontSendNotification);
}

void IoPanel::timerCallback()
{
    const auto tuneMode = tracker->tuneMode.load();

    // On leaving tune mode, every latched note is released.
    if (wasTuneMode && ! tuneMode)
    {
        for (const auto note : keyboard.latchedNotes)
            keyboardState.noteOff (keyboard.getMidiChannel(), note, 0.0f);

        keyboard.latchedNotes.clear();
    }

    wasTuneMode = tuneMode;

    const auto range = currentKeyRange();
    if (range != shownRange)
    {
        shownRange = range;
        repaint();
    }

    // Every tenth 100 ms tick, that is about once a second.
    if (live && ++ticks % 10 == 0)
        refreshMidiInputs (false);
}

std::pair<int, int> IoPanel::currentKeyRange() const
{
    if (keyRange)
        return keyRange();

    // With no keyRange provider, a live panel shows no bar and any other panel shows notes 31 to
    // 88.
    return live ? std::pair { -1, -1 } : std::pair { lowestKey, 88 };
}

void IoPanel::chooseAudioDevice()
{
    auto setup = deviceManager.getAudioDeviceSetup();
    // The output is chosen by the box's text, and input is turned off.
    setup.outputDeviceName = audioBox.getText();
    setup.inputDeviceName = {};
    setup.inputChannels.clear();
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = true;

    const auto error = deviceManager.setAudioDeviceSetup (setup, true);

    // An error stays on the status line until the next successful update.
    if (error.isNotEmpty())
        statusLabel.setText ("Audio error: " + error, juce::dontSendNotification);
    else
        updateDeviceStatus();
}
