/*
 * Tests the main window component in its two modes. Built with true (editor mode) it runs no
 * timer, takes no keyboard focus, neither reads nor writes the settings, and prepares the engine
 * at 44100 without a device; built with false it does the opposite. The tests cover its size and
 * panel layout, computer keys turned into MIDI notes, when it takes the focus back, layout files
 * reloaded by its timer, and files kept between runs. A restart is one component destroyed and a
 * new one built: the old one writes the files as it ends and the new one reads them as it starts.
 */
#include <gtest/gtest.h>

#include "engine/PresetFiles.h"
#include "engine/SettingsFile.h"
#include "engine/TuningFile.h"
#include "tests/ui/AssertionCounter.h"
#include "tests/ui/UiTestUtils.h"
#include "ui/LayoutStore.h"
#include "ui/MainComponent.h"

#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace
{
// Leaves no layout file behind and reloads the shared store, so a layout written by one test does
// not reach the next through the store's loaded state.
struct MainComponentLayoutTest : ::testing::Test
{
    ~MainComponentLayoutTest() override
    {
        LayoutStore::getDefaultFile().deleteFile();
        LayoutStore::getInstance().load (LayoutStore::getDefaultFile());
    }

    // Wraps the given entries in the version 1 file shape; each entry is x, y, width, height, so
    // "io.keyboard": [47, 400, 662, 72] gives the bounds (47, 400, 662, 72). ASSERT_TRUE here ends
    // only this helper, not the calling test.
    static void writeLayout (const juce::String& items)
    {
        const auto file = LayoutStore::getDefaultFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("{ \"version\": 1, \"items\": { " + items + " } }"));
    }
};
} // namespace

// Both modes share the fixed size 1109 x 882, and the MIDI and keyboard panel fills it. Only the
// non-editor mode runs the timer and wants the keyboard.
TEST (MainComponent, IsTheWindowSizeInBothModes)
{
    for (const bool editor : { false, true })
    {
        MainComponent main (editor);
        EXPECT_EQ (main.getWidth(), 1109) << editor;
        EXPECT_EQ (main.getHeight(), 882) << editor;
        ASSERT_NE (main.ioPanel, nullptr);
        EXPECT_EQ (main.ioPanel->getBounds(), main.getLocalBounds());
        EXPECT_EQ (main.isTimerRunning(), ! editor);
        EXPECT_EQ (main.getWantsKeyboardFocus(), ! editor);
    }
}

// With no device the engine still has a rate of 44100, the status line names the missing device,
// and the MIDI input list stays empty.
TEST (MainComponent, EditorModePreparesTheEngineWithoutADevice)
{
    MainComponent main (true);
    EXPECT_EQ (main.engine.sampleRate.load(), 44100.0);
    EXPECT_EQ (main.ioPanel->statusLabel.getText(), "No audio device");
    EXPECT_EQ (main.ioPanel->midiBox.getNumItems(), 0);
}

TEST (MainComponent, KeyboardMarksTheStringCompassOnlyWhileStringsAreOn)
{
    MainComponent main (true);
    const auto& bank = main.engine.stringBank;

    // The keyboard panel reports (-1, -1) while the strings are off and the bank's note range once
    // they are on.
    EXPECT_EQ (main.ioPanel->keyRange(), std::make_pair (-1, -1));
    main.engine.strings.on = true;
    EXPECT_EQ (main.ioPanel->keyRange(), std::make_pair (bank.lowNote.load(), bank.highNote.load()));
}

TEST (MainComponent, ComputerKeysReachTheCollectorAsNotesOnChannelOne)
{
    MainComponent main (true);
    auto& collector = main.engine.midiCollector;
    // Empties anything already queued, so the count below holds only notes from these keys.
    drain (collector);

    EXPECT_TRUE (main.keyPressed (juce::KeyPress ('q')));

    auto& keys = main.computerKeys;
    // Key index 0 plays note 60 and index 12 plays 72, both on channel 1.
    keys.setKeyDown (0, true, 0.0);    // "a"
    keys.setKeyDown (12, true, 0.0);   // "k"
    // A release and a press at the same moment count as auto-repeat, so key 12 sends no note-off
    // and no second note-on.
    keys.setKeyDown (12, false, 10.0); // auto-repeat: a release and at once a press
    keys.setKeyDown (12, true, 10.0);
    keys.setKeyDown (0, false, 20.0);
    // Key 0 was released at 20 ms, and its note-off goes out only once a poll comes at least the
    // grace time later. Key 12 is still held, so neither poll ends it; this leaves three messages:
    // on 60, on 72, off 60.
    keys.poll (20.0 + ComputerKeys::releaseGraceMs);
    keys.poll (25.0 + ComputerKeys::releaseGraceMs);

    const auto messages = drain (collector);
    ASSERT_EQ (messages.size(), 3u);

    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (messages[0].getNoteNumber(), 60);
    EXPECT_EQ (messages[0].getChannel(), 1);
    // A note-on has velocity 0.8 in MIDI bytes, and the note-off below has 0.
    EXPECT_EQ (messages[0].getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.8f));

    EXPECT_TRUE (messages[1].isNoteOn());
    EXPECT_EQ (messages[1].getNoteNumber(), 72);

    EXPECT_TRUE (messages[2].isNoteOff());
    EXPECT_EQ (messages[2].getNoteNumber(), 60);
    EXPECT_EQ (messages[2].getChannel(), 1);
    EXPECT_EQ (messages[2].getVelocity(), 0);

    EXPECT_TRUE (main.ioPanel->keyboardState.isNoteOn (1, 72));
}

TEST (MainComponent, HeldComputerKeysEndWhenTheirReleaseCanNoLongerArriveAndTheCaptureEnds)
{
    // Off screen nothing can reach the component: the state a window is in once the
    // focus left it for another program, a dialog or a menu.
    MainComponent main (false);
    auto& collector = main.engine.midiCollector;
    // Gives the collector a sample rate before it takes the key notes, and the drain empties it.
    collector.reset (44100.0);
    drain (collector);
    auto& tracker = main.engine.intervalTracker;
    // Puts the tracker in tune mode, where two held notes are captured as an interval.
    tracker.tuneMode = true;

    // Moves everything the keys sent into the tracker as one buffer at sample 0.
    const auto feedTracker = [&]
    {
        juce::MidiBuffer in, out;
        for (const auto& m : drain (collector))
            in.addEvent (m, 0);
        tracker.processMidi (in, out);
    };

    main.computerKeys.setKeyDown (0, true, 0.0); // "a", 60
    main.computerKeys.setKeyDown (7, true, 0.0); // "g", a fifth above
    feedTracker();
    ASSERT_TRUE (tracker.captured);
    EXPECT_TRUE (main.computerKeys.isPolling());

    // While the component is off screen no key release can reach it, so the next poll ends both
    // held notes. Those note-offs end the tracker's capture and stop the polling.
    EXPECT_FALSE (main.computerKeysCanBeReleased());
    main.computerKeys.poll (10.0);

    EXPECT_FALSE (main.ioPanel->keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (main.ioPanel->keyboardState.isNoteOn (1, 67));
    EXPECT_FALSE (main.computerKeys.isPolling());
    feedTracker();
    EXPECT_FALSE (tracker.captured);
}

TEST (MainComponent, TakesTheFocusBackWhenAnEditEndsOrTheFocusedChildIsHidden)
{
    MainComponent main (false);
    juce::Component window, otherWindow;
    window.addChildComponent (main);

    auto& knob = main.waveformsPanel.rows[0].sustainKnob;
    juce::TextEditor knobEditor;
    knob.addChildComponent (knobEditor);

    // Each case is a focused component and whether the main component should take the focus from
    // it. It declines only for a text editor in use, for itself, and for a component outside its
    // window.
    const struct { const char* what; const juce::Component* focused; bool takes; } cases[] = {
        { "nothing focused (an edit ended, a focused child hidden)", nullptr, true },
        { "the window around it (its first focus)", &window, true },
        { "a knob or its text box, not in an edit", &knob, true },
        { "a child of a panel", main.presetPanel.saveButton.get(), true },
        { "a text editor in use in a knob", &knobEditor, false },
        { "itself", &main, false },
        { "another window (a dialog)", &otherWindow, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (main.shouldTakeFocusFrom (c.focused), c.takes) << c.what;

    // Detaches the children before the locals are destroyed in reverse order: knobEditor and
    // window go before knob and main, which would otherwise still point at them.
    knob.removeChildComponent (&knobEditor);
    window.removeChildComponent (&main);
}

TEST (MainComponent, StartsWithoutAnAssertionBeforeItsWindowIsShown)
{
    // Collects failed assertions for the length of the test, so a focus grab by a component not on
    // screen would show up as a failure.
    AssertionCounter counter;
    {
        MainComponent main (false);
        juce::Component window;
        window.addAndMakeVisible (main); // not on screen: no focus to take yet
        window.removeChildComponent (&main);
    }
    EXPECT_TRUE (counter.failures.isEmpty()) << counter.failures.joinIntoString ("\n");
}

TEST_F (MainComponentLayoutTest, PollPicksUpAChangedLayoutFileAndRelaysOut)
{
    MainComponent main (false);
    auto& keyboard = main.ioPanel->keyboard;
    // Without a layout file the keyboard has its built-in bounds.
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (47, 782, 662, 72));

    writeLayout ("\"io.keyboard\": [47, 400, 662, 72]");
    // Calls the timer by hand. It notices the new file and lays the panels out again, and once the
    // file is deleted it goes back to the built-in bounds.
    main.timerCallback();
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (47, 400, 662, 72));

    LayoutStore::getDefaultFile().deleteFile();
    main.timerCallback();
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (47, 782, 662, 72));
}

TEST_F (MainComponentLayoutTest, ZeroAndNegativeSizesNeverBreakTheWindow)
{
    // Negative and zero sizes for a keyboard, a label and dividers must neither crash nor assert.
    writeLayout ("\"io.keyboard\": [47, 652, -10, 0], \"io.status\": [0, 0, 0, -3], "
                 "\"main.divKeyboard\": [0, 636, -853, -3], \"main.line1\": [5, 5, -1, -1]");

    MainComponent main (true);
    // A negative width ends as 0, yet the key width stays above zero, and painting the whole
    // window still gives a 1109 wide image.
    EXPECT_EQ (main.ioPanel->keyboard.getWidth(), 0);
    EXPECT_GT (main.ioPanel->keyboard.getKeyWidth(), 0.0f);

    const auto image = main.createComponentSnapshot (main.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 1109);
}

namespace
{
// Starts and ends without settings, tuning or preset files in the test HOME.
struct MainComponentFilesTest : ::testing::Test
{
    // Cleans in both the constructor and the destructor, so a file left by an earlier crash cannot
    // change the first test.
    MainComponentFilesTest() { clean(); }
    ~MainComponentFilesTest() override { clean(); }

    static void clean()
    {
        SettingsFile::getDefaultFile().deleteFile();
        getTuningFile().deleteFile();
        getEditorTuningFile().deleteFile();
        getPresetFolder().deleteRecursively();
    }
};
} // namespace

TEST_F (MainComponentFilesTest, FirstStartTakesTheDefaultsAndExitWritesThem)
{
    {
        MainComponent main (false);
        // The defaults on a first start: sustain pedal on, microtuning pedal off, no MIDI input
        // chosen.
        EXPECT_TRUE (main.engine.intervalTracker.pedalSustain.load());
        EXPECT_FALSE (main.engine.intervalTracker.pedalMicrotuning.load());
        EXPECT_TRUE (main.ioPanel->midiInputId.isEmpty());
    }

    // The file written at exit is XML, has an EXPRESSION child and stores the sustain default as
    // "1".
    const auto written = juce::parseXML (SettingsFile::getDefaultFile());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "OrvantaSettings");
    EXPECT_NE (written->getChildByName ("EXPRESSION"), nullptr);
    EXPECT_EQ (written->getStringAttribute ("pedalSustain"), "1");
}

TEST_F (MainComponentFilesTest, RestoresWhatItSavedAtExit)
{
    const juce::File instrument (juce::String (ORVANTA_TEST_DATA_DIR) + "/instruments/full.json");
    {
        MainComponent main (false);
        main.engine.intervalTracker.pedalSustain = false;
        main.engine.intervalTracker.pedalMicrotuning = true;
        main.engine.expression.coupled = true;
        main.engine.expression.volumeCurves[2].parsePoints ("0,0.2 1,0.6");
        juce::String error;
        ASSERT_TRUE (main.engine.stringBank.loadInstrument (instrument, error)) << error;
    }

    MainComponent main (false);
    EXPECT_FALSE (main.engine.intervalTracker.pedalSustain.load());
    EXPECT_TRUE (main.engine.intervalTracker.pedalMicrotuning.load());
    EXPECT_TRUE (main.engine.expression.coupled.load());
    // Curve points come back with four decimals: "0,0.2 1,0.6" is read back as "0.0000,0.2000
    // 1.0000,0.6000".
    EXPECT_EQ (main.engine.expression.volumeCurves[2].pointsToText(), "0.0000,0.2000 1.0000,0.6000");
    {
        // The bank's path is read under its lock.
        const juce::ScopedLock sl (main.engine.stringBank.lock);
        EXPECT_EQ (main.engine.stringBank.instrumentPath, instrument.getFullPathName());
    }

    // The MIDI and keyboard panel's buttons show the restored pedal options.
    EXPECT_FALSE (main.ioPanel->sustainButton.getToggleState());
    EXPECT_TRUE (main.ioPanel->microtuningButton.getToggleState());
}

TEST_F (MainComponentFilesTest, AnInstrumentThatDoesNotLoadAtOneStartStaysTheChoice)
{
    // The instrument file sits in the test HOME, outside what the fixture cleans, so it is deleted
    // at the end of this test.
    const auto instrument = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("harp.json");
    const auto settingsFile = SettingsFile::getDefaultFile();
    settingsFile.getParentDirectory().createDirectory();
    const auto namedInSettings = [&] { return SettingsFile::read (settingsFile).stringInstrument; };

    SettingsFile settings;
    settings.stringInstrument = instrument.getFullPathName();
    ASSERT_TRUE (settings.write (settingsFile));

    // Missing at one start, broken at the next: each quit names it still.
    for (const auto* text : { (const char*) nullptr, "{ \"name\": " })
    {
        // The first pass starts with no file at all, the second with broken JSON. Both fall back
        // to the built-in instrument, yet the settings still name the chosen path after the
        // component ends.
        if (text != nullptr)
        {
            ASSERT_TRUE (instrument.replaceWithText (text));
        }
        {
            MainComponent main (false);
            const juce::ScopedLock sl (main.engine.stringBank.lock);
            EXPECT_EQ (main.engine.stringBank.instrument.name, "Built-in default");
        }
        EXPECT_EQ (namedInSettings(), instrument.getFullPathName());
    }

    // Fixed: the next start loads it.
    ASSERT_TRUE (instrument.replaceWithText (R"({ "name": "Harp", "rules": { "lowNote": 60, "highNote": 62 } })"));
    {
        MainComponent main (false);
        const juce::ScopedLock sl (main.engine.stringBank.lock);
        EXPECT_EQ (main.engine.stringBank.instrument.name, "Harp");
    }
    EXPECT_EQ (namedInSettings(), instrument.getFullPathName());
    instrument.deleteFile();
}

TEST_F (MainComponentFilesTest, EditorModeNeitherReadsNorWritesTheSettings)
{
    const auto file = SettingsFile::getDefaultFile();
    file.getParentDirectory().createDirectory();
    // The settings file turns the sustain pedal off, but the editor keeps the default, and the
    // file must still hold the same text afterwards.
    ASSERT_TRUE (file.replaceWithText ("<OrvantaSettings pedalSustain=\"0\"/>"));
    {
        MainComponent main (true);
        EXPECT_TRUE (main.engine.intervalTracker.pedalSustain.load());
    }
    EXPECT_EQ (file.loadFileAsString(), "<OrvantaSettings pedalSustain=\"0\"/>");
}

TEST_F (MainComponentFilesTest, PresetLoadBringsThePanelsBackInLine)
{
    MainComponent main (true);
    // Saves a preset with space 2 and mix 0.6, then changes both, so only a real load can bring
    // those values back.
    main.engine.reverbParams.space = 2;
    main.engine.reverbParams.mix = 0.6f;
    ASSERT_TRUE (savePresetFile (main.engine, getPresetFile ("Lead")));
    main.engine.reverbParams.space = 0;
    main.engine.reverbParams.mix = 0.1f;

    // "Lead" is the only preset in the list, so next loads it.
    main.presetPanel.refreshList ({});
    main.presetPanel.nextButton->onClick();

    // The reverb choice shows space 2 as item 3. Its first knob and the engine both hold the
    // loaded mix.
    EXPECT_EQ (main.reverbPanel.choiceBox.getSelectedId(), 3);
    EXPECT_FLOAT_EQ ((float) main.reverbPanel.knobs[0].slider.getValue(), 0.6f);
    EXPECT_FLOAT_EQ (main.engine.reverbParams.mix.load(), 0.6f);
}

TEST (MainComponent, EveryPanelIsAChildWithItsIdAndBuiltInBounds)
{
    MainComponent main (true);
    const std::pair<const char*, juce::Rectangle<int>> panels[] = {
        { "main.waveforms", { 0, 0, 337, 278 } },      { "main.tuning", { 0, 278, 337, 358 } },
        { "main.partials", { 339, 402, 747, 230 } },   { "main.reverb", { 853, 28, 241, 168 } },
        { "main.attack", { 853, 196, 241, 170 } },     { "main.strings", { 339, 636, 190, 126 } },
        { "main.filters", { 339, 28, 514, 240 } },     { "main.spectro", { 339, 280, 514, 122 } },
        { "main.expression", { 853, 636, 241, 130 } }, { "main.presets", { 0, 636, 337, 124 } },
        { "main.output", { 853, 766, 241, 116 } },
    };

    int last = main.getIndexOfChildComponent (main.ioPanel.get());
    // Lower child indices lie behind higher ones.
    EXPECT_EQ (last, 0); // the MIDI and keyboard panel lies behind everything

    for (const auto& [id, bounds] : panels)
    {
        auto* child = main.findChildWithID (id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_TRUE (child->isVisible()) << id;
        EXPECT_EQ (child->getBounds(), bounds) << id;

        const auto index = main.getIndexOfChildComponent (child);
        // Each panel in the table must lie in front of the one listed before it.
        EXPECT_GT (index, last) << id; // back to front in this order
        last = index;
    }

    for (auto* flap : { main.volumeFlap.get(), main.partialsFlap.get() })
    {
        ASSERT_NE (flap, nullptr);
        EXPECT_FALSE (flap->isVisible());
        EXPECT_TRUE (flap->getComponentID().isEmpty());
        // Hidden flaps wait just past the right edge, at x 1109 and 240 wide, and behind the
        // output panel.
        EXPECT_EQ (flap->getBounds(), juce::Rectangle<int> (1109, 0, 240, 882));
        EXPECT_LT (main.getIndexOfChildComponent (flap), main.getIndexOfChildComponent (main.outputPanel.get()));
    }

    EXPECT_EQ (main.volumeFlap->curves.size(), 4u);
    // The flaps edit the engine's own curves: 4 volume curves and 10 partial curves.
    EXPECT_EQ (main.volumeFlap->curves[0], &main.engine.expression.volumeCurves[0]);
    EXPECT_EQ (main.partialsFlap->curves.size(), 10u);
    EXPECT_EQ (main.partialsFlap->curves[9], &main.engine.expression.partialCurves[9]);
}

TEST (MainComponent, CurveButtonsOpenSwitchAndCloseTheFlaps)
{
    MainComponent main (false);
    auto& buttons = main.expressionPanel.curveButtons;

    // Opening a flap widens the window by the flap: 1109 + 240 = 1349. The button for the open
    // flap reads "Close".
    main.expressionPanel.onShowCurves (0);
    EXPECT_EQ (main.getWidth(), 1349);
    EXPECT_TRUE (main.volumeFlap->isVisible());
    EXPECT_EQ (buttons[0]->getButtonText(), "Close");
    EXPECT_EQ (buttons[1]->getButtonText(), "Set curves");

    // Pressing the other curve button swaps the flaps and keeps the width. The snapshot paints the
    // full 1349.
    main.expressionPanel.onShowCurves (1);
    EXPECT_EQ (main.getWidth(), 1349);
    EXPECT_FALSE (main.volumeFlap->isVisible());
    EXPECT_TRUE (main.partialsFlap->isVisible());
    EXPECT_EQ (main.createComponentSnapshot (main.getLocalBounds()).getWidth(), 1349);

    // Pressing the button of the open flap closes it: no flap is selected and the width is back to
    // 1109.
    main.expressionPanel.onShowCurves (1);
    EXPECT_EQ (main.selectedFlap, -1);
    EXPECT_EQ (main.getWidth(), 1109);
    EXPECT_FALSE (main.partialsFlap->isVisible());
    EXPECT_EQ (buttons[1]->getButtonText(), "Set curves");

    MainComponent editor (true);
    // In editor mode the button opens nothing.
    editor.expressionPanel.onShowCurves (0);
    EXPECT_EQ (editor.selectedFlap, -1);
    EXPECT_EQ (editor.getWidth(), 1109);
}

TEST_F (MainComponentFilesTest, OutputGainSurvivesARestart)
{
    {
        MainComponent main (false);
        EXPECT_EQ (main.outputPanel->gainSlider.getValue(), 1.0);
        main.outputPanel->gainSlider.setValue (0.5);
    }

    {
        MainComponent main (false);
        EXPECT_FLOAT_EQ ((float) main.outputPanel->gainSlider.getValue(), 0.5f);
    }

    // A gain edited by hand beyond the slider's range starts slider and engine at its end.
    for (const auto& [written, expected] : { std::pair ("7", 1.0f), std::pair ("-1e999", 0.0f) })
    {
        ASSERT_TRUE (SettingsFile::getDefaultFile().replaceWithText (juce::String ("<OrvantaSettings outGain=\"")
                                                                      + written + "\"/>"));
        MainComponent main (false);
        EXPECT_EQ (main.outputPanel->gainSlider.getValue(), (double) expected) << written;
        EXPECT_EQ (main.engine.outputGain.load(), expected) << written;
    }
}

TEST_F (MainComponentFilesTest, TuningFileSurvivesARestartAndTheEditorOnlyWritesItsCopy)
{
    {
        MainComponent main (false);
        // Interval 7 is changed in a normal run so that the next starts can show whether it was
        // saved.
        main.engine.intervalTracker.intervalCents[7] = 1.96f;
    }
    ASSERT_TRUE (getTuningFile().existsAsFile());
    const auto saved = getTuningFile().loadFileAsString();

    {
        MainComponent main (false);
        EXPECT_FLOAT_EQ (main.engine.intervalTracker.intervalCents[7].load(), 1.96f);
    }

    {
        // The editor reads the instrument's tuning but keeps its own copy as its file. Its change
        // to -20 must leave the instrument's file as it was.
        MainComponent editor (true);
        EXPECT_FLOAT_EQ (editor.engine.intervalTracker.intervalCents[7].load(), 1.96f);
        EXPECT_EQ (editor.tuningPanel.tuningFile, getEditorTuningFile());
        editor.engine.intervalTracker.intervalCents[7] = -20.0f;
    }
    EXPECT_EQ (getTuningFile().loadFileAsString(), saved);

    // Without the instrument's file the editor's old copy goes, so it starts from the defaults.
    getTuningFile().deleteFile();
    MainComponent editor (true);
    EXPECT_FLOAT_EQ (editor.engine.intervalTracker.intervalCents[7].load(), 0.0f);
}

TEST_F (MainComponentFilesTest, StartClearsWhatKilledSavesLeftAndExitWritesThroughLinks)
{
    // The settings and tuning files kept in a folder of their own, linked into place.
    const auto repository = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("repository");
    ASSERT_TRUE (repository.createDirectory());
    const auto settingsTarget = repository.getChildFile ("settings.xml");
    const auto tuningTarget = repository.getChildFile ("tuning.txt");
    ASSERT_TRUE (settingsTarget.replaceWithText ("<OrvantaSettings pedalSustain=\"0\"/>"));
    ASSERT_TRUE (tuningTarget.replaceWithText ("7.00\r\n"));
    getPresetFolder().createDirectory();
    for (const auto& [link, target] : { std::pair (SettingsFile::getDefaultFile(), settingsTarget),
                                        std::pair (getTuningFile(), tuningTarget) })
        ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // A process that has ended.
    const pid_t ended = fork();
    ASSERT_GE (ended, 0);
    if (ended == 0)
        _exit (0);
    waitpid (ended, nullptr, 0);

    // Builds a temporary file name from the saved file's name, a process ID and the .ovtemp
    // ending, in the given folder.
    const auto temp = [] (const juce::File& folder, const char* name, int pid)
    {
        const auto f = folder.getChildFile ("." + juce::String (name) + "." + juce::String (pid) + "-0badf00d.ovtemp");
        EXPECT_TRUE (f.replaceWithText ("cut sh"));
        return f;
    };
    // Leftovers from the ended process, next to the link targets, in the preset folder and beside
    // the settings, must all be gone after a start.
    const juce::File stale[] = { temp (repository, "settings.xml", ended), temp (repository, "tuning.txt", ended),
                                 temp (getPresetFolder(), "Piano.ovpreset", ended),
                                 temp (SettingsFile::getDefaultFile().getParentDirectory(), "layout.json", ended) };
    // The same kind of file under this test's own, running process ID must be left alone.
    const auto running = temp (getPresetFolder(), "Piano.ovpreset", (int) getpid());

    {
        MainComponent main (false);
        for (const auto& f : stale)
            EXPECT_FALSE (f.exists()) << f.getFullPathName();
        EXPECT_TRUE (running.existsAsFile());
        EXPECT_FALSE (main.engine.intervalTracker.pedalSustain.load());
        // The values come through the links: sustain off from the settings target and 7.00 from
        // the tuning target.
        EXPECT_FLOAT_EQ (main.engine.intervalTracker.intervalCents[0].load(), 7.0f);
        main.engine.intervalTracker.intervalCents[0] = 8.0f;
    }

    // After exit both names are still links. The targets hold the new data, and the folder holds
    // only its two files, so no temporary file is left next to them.
    EXPECT_TRUE (SettingsFile::getDefaultFile().isSymbolicLink());
    EXPECT_TRUE (getTuningFile().isSymbolicLink());
    EXPECT_TRUE (settingsTarget.loadFileAsString().contains ("OrvantaSettings"));
    EXPECT_TRUE (tuningTarget.loadFileAsString().startsWith ("8.00\r\n"));
    EXPECT_EQ (repository.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);

    running.deleteFile();
    SettingsFile::getDefaultFile().deleteFile();
    getTuningFile().deleteFile();
    repository.deleteRecursively();
}
