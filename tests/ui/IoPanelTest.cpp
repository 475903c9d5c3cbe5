/*
 * Tests for the input/output panel. They cover choosing an audio output from a fake device type,
 * the status text, listing and choosing MIDI inputs, and how incoming MIDI is split between the
 * keyboard state and the collector. They also cover the pedal option buttons writing into
 * IntervalTracker, keys latched during tune mode, and how the on-screen keyboard is laid out. The
 * fixture builds an IoPanel over a real AudioDeviceManager, a MidiMessageCollector and a tracker,
 * sizes it, and drains the collector so each test sees only the messages it causes. Tests replace
 * the panel's listMidiInputs and keyRange callbacks to control the devices and key range it sees.
 */
#include <gtest/gtest.h>

#include "engine/IntervalTracker.h"
#include "tests/ui/UiTestUtils.h"
#include "ui/ControlFactories.h"
#include "ui/IoPanel.h"
#include "ui/LayoutStore.h"

#include <vector>

namespace
{
// Stamped 2 ms ago, as a device stamps what it receives before the callback sees it.
juce::MidiMessage stamped (juce::MidiMessage m)
{
    // Timestamps are in seconds on the getMillisecondCounterHiRes clock, so 2 ms is subtracted
    // before scaling by 0.001.
    m.setTimeStamp ((juce::Time::getMillisecondCounterHiRes() - 2.0) * 0.001);
    return m;
}

// Builds a synthetic single click at p with no modifiers. c is both the event component and the
// originator, and the current time serves as both event time and mouse-down time. This is enough
// for shouldLatch to inspect.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, p, now, 1, false };
}

struct IoPanelTest : ::testing::Test
{
    // The collector is given its sample rate before any test feeds it messages, as
    // MidiMessageCollector requires.
    IoPanelTest() { collector.reset (44100.0); }
    // The layout store is shared by the whole process, and ZeroAndNegativeSizedOverrides puts
    // overrides into it, so they are cleared after every test.
    ~IoPanelTest() override { LayoutStore::getInstance().resetAll(); }

    // inputId is the MIDI input to start on, and empty means all inputs. With live false the tests
    // expect no MIDI inputs to be registered. The final drain discards whatever construction
    // queued, so a test's counts start at zero.
    std::unique_ptr<IoPanel> makePanel (bool live, const juce::String& inputId = {})
    {
        auto panel = std::make_unique<IoPanel> (deviceManager, &collector, &tracker, inputId, live);
        // The pixel checks (row 773, key width 662 / 38) assume this size.
        panel->setBounds (0, 0, 1109, 882);
        panel->setVisible (true);
        drain (collector);
        return panel;
    }

    juce::AudioDeviceManager deviceManager;
    juce::MidiMessageCollector collector;
    IntervalTracker tracker;
};


// A device type with three outputs: "Out A" (480 samples at 48 kHz), "Out B"
// (512 at 44.1 kHz) and "Broken", which fails to open.
struct FakeDevice : juce::AudioIODevice
{
    FakeDevice (const juce::String& deviceName, int size, double rate)
        : juce::AudioIODevice (deviceName, "Fake"), bufferSize (size), sampleRate (rate) {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }

    // Only the device named "Broken" fails, and it returns the error text the panel is expected to
    // show after "Audio error: ".
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        if (getName() == "Broken")
            return "device is busy";
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // Calls audioDeviceAboutToStart straight away, as a real device starting up would, so the
    // manager's callback sees the device start.
    void start (juce::AudioIODeviceCallback* cb) override { if (cb != nullptr) cb->audioDeviceAboutToStart (this); }
    void stop() override {}
    bool isPlaying() override { return opened; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    // The value 3 sets bits 0 and 1, marking both output channels L and R active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    int bufferSize;
    double sampleRate;
    bool opened = false;
};

// A minimal device type that exists only to feed the three fake outputs to the device manager.
struct FakeDeviceType : juce::AudioIODeviceType
{
    FakeDeviceType() : juce::AudioIODeviceType ("Fake") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override
    {
        // Outputs only. Their order gives the audio box item ids 1, 2 and 3 for "Out A", "Out B"
        // and "Broken".
        return wantInputs ? juce::StringArray() : juce::StringArray { "Out A", "Out B", "Broken" };
    }
    // Index 0 makes "Out A" the device that initialise opens.
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d == nullptr ? -1 : getDeviceNames (asInput).indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // An empty output name falls back to "Out A". Every name other than "Out B" gets the
    // 480-sample, 48 kHz settings, including "Broken", whose open then fails.
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String&) override
    {
        if (out == "Out B")
            return new FakeDevice (out, 512, 44100.0);
        return new FakeDevice (out.isEmpty() ? "Out A" : out, 480, 48000.0);
    }
};

// The two inputs differ in identifier as well as name. The panel tracks inputs by identifier.
const juce::MidiDeviceInfo inputA { "Keys A", "id-a" };
const juce::MidiDeviceInfo inputB { "Keys B", "id-b" };
} // namespace

// The length is samples / rate * 1000, shown with one decimal. 512 / 44100 gives 11.61, shown as
// 11.6, and 64 / 96000 gives 0.667, shown as 0.7. A zero rate shows 0.0 ms instead of dividing by
// zero.
TEST (IoPanelStatusText, FormatsBufferSizeLengthAndRate)
{
    struct Case { int samples; double rate; const char* text; };
    const Case cases[] = {
        { 480, 48000.0, "Device buffer size: 480 samples (10.0 ms at 48000 Hz)" },
        { 512, 44100.0, "Device buffer size: 512 samples (11.6 ms at 44100 Hz)" },
        { 64, 96000.0, "Device buffer size: 64 samples (0.7 ms at 96000 Hz)" },
        { 256, 0.0, "Device buffer size: 256 samples (0.0 ms at 0 Hz)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (IoPanel::bufferStatusText (c.samples, c.rate), juce::String (c.text)) << c.samples;
}

TEST_F (IoPanelTest, ListsOutputsAndShowsTheOpenDeviceAndChoiceErrors)
{
    deviceManager.addAudioDeviceType (std::make_unique<FakeDeviceType>());
    // No input channels, two outputs, no saved state, and open the default device. An empty
    // returned string means success.
    ASSERT_TRUE (deviceManager.initialise (0, 2, nullptr, true).isEmpty());

    auto panel = makePanel (false);
    ASSERT_EQ (panel->audioBox.getNumItems(), 3);
    EXPECT_EQ (panel->audioBox.getText(), "Out A");
    EXPECT_EQ (panel->statusLabel.getText(), "Device buffer size: 480 samples (10.0 ms at 48000 Hz)");

    // A synchronous selection makes the panel switch devices at once. Id 2 is "Out B", so both the
    // setup and the status line follow it.
    panel->audioBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (deviceManager.getAudioDeviceSetup().outputDeviceName, "Out B");
    EXPECT_EQ (panel->statusLabel.getText(), "Device buffer size: 512 samples (11.6 ms at 44100 Hz)");

    // Id 3 is the device whose open fails. The status shows the error, and the box keeps the
    // chosen name instead of going back to the previous device.
    panel->audioBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (panel->statusLabel.getText().startsWith ("Audio error: ")) << panel->statusLabel.getText();
    EXPECT_TRUE (panel->statusLabel.getText().contains ("device is busy"));
    EXPECT_EQ (panel->audioBox.getText(), "Broken");
}

namespace
{
/** The texts of the ticked items of the box's menu. */
juce::StringArray tickedIn (juce::ComboBox& box)
{
    // comboMenu returns the popup menu the box would show. Passing true to the iterator also walks
    // submenus.
    const auto menu = comboMenu (box);
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);
    return ticked;
}
} // namespace

TEST_F (IoPanelTest, TheAudioAndMidiMenusTickWhatIsInUse)
{
    deviceManager.addAudioDeviceType (std::make_unique<FakeDeviceType>());
    ASSERT_TRUE (deviceManager.initialise (0, 2, nullptr, true).isEmpty());

    // A live panel is needed here because the MIDI part of this test registers inputs.
    auto panel = makePanel (true);
    EXPECT_EQ (tickedIn (panel->audioBox), juce::StringArray ({ "Out A" })) << "the device opened at start";

    // Each tick must follow the device in use, so only one audio item is ticked at a time.
    panel->audioBox.setSelectedId (2, juce::sendNotificationSync); // as a choice from the menu does
    EXPECT_EQ (tickedIn (panel->audioBox), juce::StringArray ({ "Out B" }));

    juce::Array<juce::MidiDeviceInfo> devices { inputA, inputB };
    panel->listMidiInputs = [&devices] { return devices; };
    // With both inputs listed, item 1 is "All inputs", followed by the devices in list order.
    panel->refreshMidiInputs (true);
    EXPECT_EQ (tickedIn (panel->midiBox), juce::StringArray ({ "All inputs" }));

    // Id 3 is "Keys B", the second device after "All inputs".
    panel->midiBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (tickedIn (panel->midiBox), juce::StringArray ({ "Keys B" }));

    // Once Keys B is gone from the list, the refresh falls back to all inputs, and the tick moves
    // with it.
    devices = { inputA };
    panel->refreshMidiInputs (false);
    EXPECT_EQ (tickedIn (panel->midiBox), juce::StringArray ({ "All inputs" })) << "the input in use after Keys B left";
}

// No device type is added, so the manager has nothing to list or open. The panel shows the
// no-device text and empty boxes.
TEST_F (IoPanelTest, WithoutDeviceStatusSaysNoAudioDeviceAndEditorOpensNoInputs)
{
    auto panel = makePanel (false);

    EXPECT_EQ (panel->statusLabel.getText(), "No audio device");
    EXPECT_EQ (panel->midiBox.getNumItems(), 0);
    EXPECT_EQ (panel->audioBox.getNumItems(), 0);
    EXPECT_TRUE (panel->registeredInputs.isEmpty());
}

TEST_F (IoPanelTest, NotesPassThroughKeyboardStateOtherMessagesGoToCollector)
{
    auto panel = makePanel (false);

    // Notes pass through the keyboard state, which ignores a release for a key that is not held.
    // Nothing reaches the collector.
    panel->handleIncomingMidiMessage (nullptr, stamped (juce::MidiMessage::noteOff (1, 64)));
    EXPECT_TRUE (drain (collector).empty()) << "a note-off for a key that is not down reaches nothing";

    panel->handleIncomingMidiMessage (nullptr, stamped (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    EXPECT_TRUE (panel->keyboardState.isNoteOn (1, 60));
    // A note-on with velocity 0 is handled as a release: the key goes up, and the collector
    // receives a note-off.
    panel->handleIncomingMidiMessage (nullptr, stamped (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0)));
    EXPECT_FALSE (panel->keyboardState.isNoteOn (1, 60));
    // Controllers do not touch the keyboard state and go straight to the collector.
    panel->handleIncomingMidiMessage (nullptr, stamped (juce::MidiMessage::controllerEvent (1, 64, 127)));

    auto messages = drain (collector);
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_TRUE (messages[1].isNoteOff());
    EXPECT_EQ (messages[1].getNoteNumber(), 60);
    EXPECT_TRUE (messages[2].isSustainPedalOn());

    panel->handleIncomingMidiMessage (nullptr, stamped (juce::MidiMessage::noteOn (2, 50, (juce::uint8) 90)));
    drain (collector);
    // All-notes-off first makes the keyboard state release note 50, then the message itself is
    // passed on, giving two messages in that order.
    panel->handleIncomingMidiMessage (nullptr, stamped (juce::MidiMessage::allNotesOff (2)));

    messages = drain (collector);
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_TRUE (messages[0].isNoteOff());
    EXPECT_EQ (messages[0].getNoteNumber(), 50);
    EXPECT_TRUE (messages[1].isAllNotesOff());
    EXPECT_FALSE (panel->keyboardState.isNoteOn (2, 50));
}

TEST_F (IoPanelTest, ChoosingAnInputKeepsItAndItsDisappearanceFallsBackToAllInputs)
{
    auto panel = makePanel (true);
    juce::Array<juce::MidiDeviceInfo> devices { inputA, inputB };
    panel->listMidiInputs = [&devices] { return devices; };

    // With no input chosen, every listed input is registered.
    panel->refreshMidiInputs (true);
    ASSERT_EQ (panel->midiBox.getNumItems(), 3);
    EXPECT_EQ (panel->midiBox.getItemText (0), "All inputs");
    EXPECT_EQ (panel->midiBox.getItemText (2), "Keys B");
    EXPECT_EQ (panel->midiBox.getSelectedId(), 1);
    EXPECT_EQ (panel->registeredInputs, juce::StringArray ({ "id-a", "id-b" }));
    drain (collector);

    // Choosing one input unregisters the others and queues an all-notes-off on each of the 16 MIDI
    // channels.
    panel->midiBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel->midiInputId, "id-b");
    EXPECT_EQ (panel->registeredInputs, juce::StringArray ({ "id-b" }));

    const auto messages = drain (collector);
    ASSERT_EQ (messages.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_TRUE (messages[(size_t) i].isAllNotesOff());
        EXPECT_EQ (messages[(size_t) i].getChannel(), i + 1);
    }

    // Renamed devices with the same identifiers are not a change.
    devices = { juce::MidiDeviceInfo ("Renamed A", "id-a"), juce::MidiDeviceInfo ("Renamed B", "id-b") };
    // The identifiers and their order are unchanged, so the list is not rebuilt and the old item
    // text "Keys A" stays.
    panel->refreshMidiInputs (false);
    EXPECT_EQ (panel->midiBox.getItemText (1), "Keys A");

    // When the chosen input disappears, the panel clears the choice, selects "All inputs" and
    // registers only what is still present.
    devices = { inputA };
    panel->refreshMidiInputs (false);
    EXPECT_TRUE (panel->midiInputId.isEmpty());
    EXPECT_EQ (panel->midiBox.getSelectedId(), 1);
    EXPECT_EQ (panel->registeredInputs, juce::StringArray ({ "id-a" }));

    devices = { inputA, inputB };
    panel->refreshMidiInputs (false);
    EXPECT_TRUE (panel->midiInputId.isEmpty()) << "a returning input is not chosen again";
}

// registeredInputs is a copy taken at registration, so clearing the device list afterwards does
// not change it.
TEST_F (IoPanelTest, RemembersEveryRegisteredInputAfterItLeavesTheSystemList)
{
    // The destructor leaves the remembered identifiers, not a fresh system list,
    // so an input that vanished after registration is still left.
    auto panel = makePanel (true);
    juce::Array<juce::MidiDeviceInfo> devices { inputA, inputB };
    panel->listMidiInputs = [&devices] { return devices; };
    panel->refreshMidiInputs (true);

    devices.clear();
    EXPECT_EQ (panel->registeredInputs, juce::StringArray ({ "id-a", "id-b" }));
}

// Inputs are compared by identifier only, in order, and the lengths must match. Names are ignored,
// and two empty lists count as the same.
TEST_F (IoPanelTest, SameInputDevicesComparesIdentifiersInOrder)
{
    auto panel = makePanel (false);
    panel->inputDevices = { inputA, inputB };

    using List = juce::Array<juce::MidiDeviceInfo>;
    EXPECT_TRUE (panel->sameInputDevices (List { juce::MidiDeviceInfo ("x", "id-a"), juce::MidiDeviceInfo ("y", "id-b") }));
    EXPECT_FALSE (panel->sameInputDevices (List { inputB, inputA }));
    EXPECT_FALSE (panel->sameInputDevices (List { inputA }));

    panel->inputDevices.clear();
    EXPECT_TRUE (panel->sameInputDevices (List {}));
}

TEST_F (IoPanelTest, PedalButtonsWriteTheirOwnOptions)
{
    auto panel = makePanel (false);
    // The sustain pedal option starts on and the microtuning option starts off.
    EXPECT_TRUE (panel->sustainButton.getToggleState());
    EXPECT_FALSE (panel->microtuningButton.getToggleState());

    // Each button writes only its own tracker flag, which the three separate checks below confirm.
    panel->sustainButton.setToggleState (false, juce::sendNotificationSync);
    panel->microtuningButton.setToggleState (true, juce::sendNotificationSync);
    panel->simulateButton.setToggleState (true, juce::sendNotificationSync);

    EXPECT_FALSE (tracker.pedalSustain.load());
    EXPECT_TRUE (tracker.pedalMicrotuning.load());
    EXPECT_TRUE (tracker.simulatePedal.load());
}

TEST_F (IoPanelTest, LatchedKeysStayUntilClickedAgainOrTuneModeEnds)
{
    auto panel = makePanel (false);
    auto& kb = panel->keyboard;

    // The panel reads tuneMode only in timerCallback, so the timer is run by hand before checking
    // that clicks latch.
    tracker.tuneMode = true;
    panel->timerCallback();
    EXPECT_TRUE (kb.shouldLatch (mouseAt (kb, {})));

    // Latching sends a note-on on channel 1 through the keyboard state. Latching the same key
    // again releases it, as the next step shows.
    kb.toggleLatch (60);
    kb.toggleLatch (64);
    EXPECT_TRUE (panel->keyboardState.isNoteOn (1, 60));
    EXPECT_TRUE (panel->keyboardState.isNoteOn (1, 64));

    kb.toggleLatch (64);
    EXPECT_FALSE (panel->keyboardState.isNoteOn (1, 64));
    EXPECT_EQ (kb.latchedNotes, std::set<int> { 60 });

    panel->timerCallback();
    EXPECT_TRUE (panel->keyboardState.isNoteOn (1, 60)) << "still in tune mode";

    // shouldLatch reads the tracker directly, so it returns false before any timer tick.
    tracker.tuneMode = false;
    EXPECT_FALSE (kb.shouldLatch (mouseAt (kb, {})));
    // The first tick after tune mode ends releases every latched key and empties latchedNotes.
    panel->timerCallback();
    EXPECT_FALSE (panel->keyboardState.isNoteOn (1, 60));
    EXPECT_TRUE (kb.latchedNotes.empty());

    // The four messages are on 60, on 64, off 64 and off 60. Latched notes use velocity 0.8.
    const auto messages = drain (collector);
    ASSERT_EQ (messages.size(), 4u);
    EXPECT_EQ (messages[0].getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.8f));
    EXPECT_TRUE (messages[3].isNoteOff());
    EXPECT_EQ (messages[3].getNoteNumber(), 60);
}

TEST_F (IoPanelTest, KeysFillTheKeyboardWidthAndCompassSpansTheRange)
{
    auto panel = makePanel (false);
    // At this panel size each key is 662 / 38, about 17.42 pixels wide, so the keys fill the
    // keyboard.
    EXPECT_FLOAT_EQ (panel->keyboard.getKeyWidth(), 662.0f / 38.0f);

    // The compass bar spans from the left edge of the first key to the right edge of the key below
    // the upper bound, so keys 36 to 95 for the range 36..96.
    panel->keyRange = [] { return std::pair { 36, 96 }; };
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    const auto x = panel->keyboard.getX();
    const int left = x + (int) panel->keyboard.getRectangleForKey (36).getX();
    const int right = x + (int) panel->keyboard.getRectangleForKey (95).getRight();
    const juce::Colour green (0xff3fae3a);

    EXPECT_EQ (image.getPixelAt (left, 773), green);
    EXPECT_EQ (image.getPixelAt (right - 1, 773), green);
    EXPECT_NE (image.getPixelAt (left - 1, 773), green);
    // The pixels just outside either edge are not green, so the bar stops exactly at the key
    // boundaries.
    EXPECT_NE (image.getPixelAt (right, 773), green);

    // A range of -1, -1 draws no bar.
    panel->keyRange = [] { return std::pair { -1, -1 }; };
    const auto noBar = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_NE (noBar.getPixelAt (left + 5, 773), green);
}

TEST_F (IoPanelTest, ZeroAndNegativeSizedOverridesLeaveTheKeyboardUsable)
{
    auto& store = LayoutStore::getInstance();
    // Overrides with zero or negative sizes force the keyboard into an empty area.
    store.overrides["io.keyboard"] = { 47, 652, 0, -4 };
    store.overrides["io.frame"] = { 43, 648, -670, -80 };
    store.overrides["io.compass"] = { 10, 10, -5, 0 };

    auto panel = makePanel (false);
    panel->keyRange = [] { return std::pair { 40, 50 }; };
    panel->resized();

    // The component itself has zero width, yet the key width stays positive, so later key maths
    // and painting have no zero or negative width to work with.
    EXPECT_EQ (panel->keyboard.getWidth(), 0);
    EXPECT_GT (panel->keyboard.getKeyWidth(), 0.0f);
    panel->createComponentSnapshot (panel->getLocalBounds());
}
