/*
 * Drives a StringsPanel bound to a real WaveformEngine and checks its behaviour through the
 * engine's strings fields and its string bank. The fixture owns a fresh temporary folder for
 * instrument JSON files, and it routes the panel's load-failure reports into a list so tests can
 * count them instead of opening dialogs. Bank builds run in the background, so any test that needs
 * a finished build polls waitForBuild with the build it saw last. The layout store is a
 * process-wide singleton, so each test's overrides and recorded ids are reset in the fixture's
 * destructor.
 */
#include <gtest/gtest.h>

#include "engine/SettingsFile.h"
#include "engine/WaveformEngine.h"
#include "tests/ui/AssertionCounter.h"
#include "tests/ui/PaintTestUtils.h"
#include "tests/ui/UiTestUtils.h"
#include "ui/LayoutStore.h"
#include "ui/StringsPanel.h"

#include <chrono>
#include <thread>
#include <tuple>

namespace
{
// The tests expect a toggle button to show offColour while its field is false and onColour while
// it is true.
const juce::Colour offColour { 0xff5d6579 };
const juce::Colour onColour { 0xff2f9e4f };

// Members are built in declaration order, so the engine exists before the panel takes its address,
// and the folder's path exists before the constructor creates the folder.
struct StringsPanelTest : ::testing::Test
{
    StringsPanelTest()
    {
        dir.createDirectory();
        // Reports from chooser loads land here. The hot-reload tests expect the list to stay
        // empty, and the chooser tests expect exactly one entry per failed choice.
        panel.reportLoadFailure = [this] (const juce::String& message) { reports.add (message); };
    }

    ~StringsPanelTest() override
    {
        dir.deleteRecursively();
        // Without this reset, overrides set by one test would still move controls in the next.
        LayoutStore::getInstance().resetAll();
    }

    // Writes the file and gives it a modification time of its own, since the
    // file system keeps whole seconds only.
    juce::File write (const juce::String& name, const juce::String& text, int secondsAgo)
    {
        auto file = dir.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        // Tests rewrite the same file with secondsAgo falling from 30 to 20 to 10, so each save
        // looks newer than the one before it.
        EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (secondsAgo)));
        return file;
    }

    // Builds the smallest instrument JSON the bank accepts. For example, ("Small", 60, 64) gives
    // lowNote 60 and highNote 64, which the status shows as "Small (5 keys)" because 64 - 60 + 1 =
    // 5.
    static juce::String instrument (const char* name, int low, int high)
    {
        return juce::String ("{ \"name\": \"") + name + "\", \"rules\": { \"lowNote\": " + juce::String (low)
               + ", \"highNote\": " + juce::String (high) + " } }";
    }

    // Waits for a build other than the given one, with nothing more to build.
    bool waitForBuild (const std::shared_ptr<const StringBank::Built>& old = {})
    {
        // The loop keeps waiting while a build is running or while the current build is still the
        // one passed in. With the default empty pointer, it returns as soon as any build exists
        // and the bank is idle.
        auto& bank = engine.stringBank;
        // The ten-minute limit turns a stuck build into a failed ASSERT instead of a hung run, and
        // the 2 ms sleep keeps the poll from spinning.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (10);
        while (bank.busy.load() || bank.getCurrent() == old)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    // getNonexistentChildFile picks a name that is not taken yet, so repeated runs never find an
    // earlier test's files.
    juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("StringsPanelTest", "") };
    WaveformEngine engine;
    StringsPanel panel { &engine };
    juce::StringArray reports;
};
} // namespace

// The starting value is read from the field rather than assumed. Two clicks must flip the field
// and then restore it, and the button colour must follow the field each time.
TEST_F (StringsPanelTest, OnAndCoupledButtonsFlipTheirFieldAndShowItInTheirColour)
{
    auto& p = engine.strings;
    const std::tuple<PanelButton*, std::atomic<bool>*> cases[] = {
        { panel.onButton.get(), &p.on },
        { panel.coupledButton.get(), &p.coupled },
    };

    for (auto [button, field] : cases)
    {
        const bool before = field->load();
        EXPECT_EQ (button->colour, before ? onColour : offColour);

        button->onClick();
        EXPECT_EQ (field->load(), ! before);
        EXPECT_EQ (button->colour, before ? offColour : onColour);

        button->onClick();
        EXPECT_EQ (field->load(), before);
        EXPECT_EQ (button->colour, before ? onColour : offColour);
    }
}

// sendNotificationSync runs the slider listeners before setValue returns, so the engine fields
// already hold 0.2 and 300 when they are checked.
TEST_F (StringsPanelTest, ResetRestoresVolumeDamperAndCouplingButLeavesOn)
{
    auto& p = engine.strings;
    p.on = true;
    p.coupled = true;
    panel.volumeKnob.slider.setValue (0.2, juce::sendNotificationSync);
    panel.damperKnob.slider.setValue (300.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p.volume.load(), 0.2f);
    EXPECT_FLOAT_EQ (p.damper.load(), 300.0f);

    panel.resetButton->onClick();

    EXPECT_TRUE (p.on.load());
    EXPECT_FALSE (p.coupled.load());
    EXPECT_FLOAT_EQ (p.volume.load(), 0.7f);
    EXPECT_FLOAT_EQ (p.damper.load(), 80.0f);
    EXPECT_FLOAT_EQ ((float) panel.volumeKnob.slider.getValue(), 0.7f);
    EXPECT_DOUBLE_EQ (panel.damperKnob.slider.getValue(), 80.0);
    EXPECT_EQ (panel.coupledButton->colour, offColour);
}

// The volume knob is linear, with 0.5 at mid travel. The damper's 10 to 500 range is skewed so
// that 80, its reset and double-click value, sits at mid travel.
TEST_F (StringsPanelTest, KnobsHaveTheirRangesSkewAndDoubleClickValues)
{
    auto& volume = panel.volumeKnob.slider;
    auto& damper = panel.damperKnob.slider;

    EXPECT_EQ (volume.getMinimum(), 0.0);
    EXPECT_EQ (volume.getMaximum(), 1.0);
    EXPECT_NEAR (volume.valueToProportionOfLength (0.5), 0.5, 1e-9);
    EXPECT_FLOAT_EQ ((float) volume.getDoubleClickReturnValue(), 0.7f);

    EXPECT_EQ (damper.getMinimum(), 10.0);
    EXPECT_EQ (damper.getMaximum(), 500.0);
    EXPECT_NEAR (damper.valueToProportionOfLength (80.0), 0.5, 1e-9);
    EXPECT_EQ (damper.getDoubleClickReturnValue(), 80.0);

    EXPECT_EQ (volume.getBounds(), juce::Rectangle<int> (27, 62, 36, 41));
    EXPECT_EQ (damper.getBounds(), juce::Rectangle<int> (87, 62, 36, 41));
}

TEST_F (StringsPanelTest, SyncFromEngineShowsTheFieldsWithoutWritingBack)
{
    auto& p = engine.strings;
    p.on = true;
    p.coupled = true;
    p.volume = 1.5f; // beyond the knob's range: a write-back would clamp it
    p.damper = 5.0f;

    // The knobs show the values clamped to their ranges: 1.5 is shown as 1.0, and 5.0 is shown as
    // the damper minimum of 10.0. The engine must still hold the unclamped values afterwards.
    panel.syncFromEngine();

    EXPECT_EQ (panel.onButton->colour, onColour);
    EXPECT_EQ (panel.coupledButton->colour, onColour);
    EXPECT_DOUBLE_EQ (panel.volumeKnob.slider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (panel.damperKnob.slider.getValue(), 10.0);
    EXPECT_FLOAT_EQ (p.volume.load(), 1.5f);
    EXPECT_FLOAT_EQ (p.damper.load(), 5.0f);
}

// Precedence, as traced here: a reload error beats busy, busy beats the instrument name, and
// without a name the text is "Built-in default" followed by the bank's built key count.
TEST_F (StringsPanelTest, StatusFollowsTheBankInOrderOfPrecedence)
{
    auto& bank = engine.stringBank;
    EXPECT_EQ (panel.statusText(), "Built-in default (0 keys)");

    bank.builtCount = 61;
    EXPECT_EQ (panel.statusText(), "Built-in default (61 keys)");

    bank.busy = true;
    EXPECT_EQ (panel.statusText(), "computing...");

    // busy is still true at this point, so the error text must win over "computing...".
    bank.lastError = "JSON error at offset 3";
    EXPECT_EQ (panel.statusText(), "reload failed, keeping old");

    bank.busy = false;
    bank.lastError.clear();
    {
        // instrument.name is changed only while bank.lock is held.
        const juce::ScopedLock sl (bank.lock);
        bank.instrument.name = "Clavecin \xc3\xa0 deux"; // UTF-8
    }
    // The expected text is built from the same bytes read as UTF-8, so the status must pass the
    // name through without re-encoding it.
    EXPECT_EQ (panel.statusText(), juce::String (juce::CharPointer_UTF8 ("Clavecin \xc3\xa0 deux (61 keys)")));
}

// The panel's own timer is stopped so that only the explicit timerCallback calls run, and the
// panel is made visible so that its repaint requests are recorded.
TEST_F (StringsPanelTest, TimerDrawsTheStatusLineOnlyWhenItsTextChanged)
{
    panel.stopTimer();
    panel.setVisible (true);
    auto& repaints = countRepaints (panel);

    // The first tick has nothing shown yet, so it repaints only the status strip at (10, 106, 170,
    // 14).
    panel.timerCallback();
    EXPECT_EQ (repaints.areas.getBounds(), juce::Rectangle<int> (10, 106, 170, 14));

    repaints.clear();
    // Two ticks with unchanged status text must request no repaint at all.
    panel.timerCallback();
    panel.timerCallback();
    EXPECT_TRUE (repaints.areas.isEmpty());

    engine.stringBank.builtCount = 61;
    panel.timerCallback();
    EXPECT_EQ (repaints.areas.getBounds(), juce::Rectangle<int> (10, 106, 170, 14));
}

TEST_F (StringsPanelTest, HotReloadKeepsTheOldBuildOnABrokenSaveAndLoadsTheFixedOne)
{
    auto& bank = engine.stringBank;
    // Setting the format starts the build of the built-in default.
    bank.setFormat (44100.0, 440.0);
    ASSERT_TRUE (waitForBuild()); // the built-in default, so the next wait is for the chosen file
    const auto builtIn = bank.getCurrent();

    const auto file = write ("harp.json", instrument ("Small", 60, 64), 30);
    // The chosen file has a modification time 30 s in the past; later saves are given newer times.
    panel.instrumentChosen (file);
    ASSERT_TRUE (waitForBuild (builtIn));
    EXPECT_EQ (panel.statusText(), "Small (5 keys)");
    const auto good = bank.getCurrent();

    // The file's modification time is unchanged, so the tick must keep the same build pointer.
    panel.timerCallback();
    EXPECT_EQ (bank.getCurrent(), good) << "an unchanged file is not reloaded";

    write ("harp.json", "{ \"name\": ", 20);
    // The broken save is detected and rejected during the tick itself. After the tick the error is
    // set, nothing is busy, the old build stays current, and no report is made.
    panel.timerCallback();
    EXPECT_TRUE (bank.lastError.isNotEmpty());
    EXPECT_EQ (panel.statusText(), "reload failed, keeping old");
    EXPECT_FALSE (bank.busy.load());
    EXPECT_EQ (bank.getCurrent(), good);
    EXPECT_TRUE (reports.isEmpty()) << "a hot reload shows no dialog";

    // The error is overwritten with a marker. A tick that retried the unchanged broken file would
    // replace or clear the marker.
    bank.lastError = "marker";
    panel.timerCallback();
    EXPECT_EQ (bank.lastError, "marker") << "a broken file is tried again only after it changed";

    write ("harp.json", instrument ("Fixed", 60, 62), 10);
    // The newer, valid save clears the error in the tick and starts a build that replaces the good
    // one.
    panel.timerCallback();
    EXPECT_TRUE (bank.lastError.isEmpty());
    ASSERT_TRUE (waitForBuild (good));
    EXPECT_EQ (panel.statusText(), "Fixed (3 keys)");
}

TEST_F (StringsPanelTest, AKeptPathIsLoadedOnceItsFileAppearsOrIsFixedAndReplacedOnlyByALoad)
{
    auto& bank = engine.stringBank;
    bank.setFormat (44100.0, 440.0);
    ASSERT_TRUE (waitForBuild());
    const auto builtIn = bank.getCurrent();

    // Not there at start (a drive not mounted yet): the built-in instrument plays.
    const auto file = dir.getChildFile ("harp.json");
    // The path is kept although the file does not exist yet. The tick must neither fail nor leave
    // the built-in instrument.
    bank.keepInstrumentPath (file.getFullPathName());
    panel.timerCallback();
    EXPECT_EQ (panel.statusText(), "Built-in default (61 keys)");

    // When the file appears, the next tick loads it and the bank moves off the built-in build.
    write ("harp.json", instrument ("Small", 60, 64), 30);
    panel.timerCallback();
    ASSERT_TRUE (waitForBuild (builtIn));
    EXPECT_EQ (panel.statusText(), "Small (5 keys)");

    // Broken at start (being written): tried again once it has changed.
    WaveformEngine second;
    StringsPanel secondPanel { &second };
    secondPanel.reportLoadFailure = [this] (const juce::String& message) { reports.add (message); };
    second.stringBank.setFormat (44100.0, 440.0);
    write ("harp.json", "{ \"name\": ", 20);
    SettingsFile settings;
    settings.stringInstrument = file.getFullPathName();
    // applyCurvesAndInstrument hands the stored path to the second engine the way a program start
    // would.
    settings.applyCurvesAndInstrument (second);
    secondPanel.timerCallback();
    EXPECT_TRUE (second.stringBank.lastError.isEmpty()) << "the start shows no load error";

    // A chosen file that does not load leaves the choice as it was.
    secondPanel.instrumentChosen (write ("other.json", "[]", 5));
    EXPECT_EQ (reports.size(), 1);
    EXPECT_EQ (SettingsFile::fromEngine (second).stringInstrument, file.getFullPathName());

    write ("harp.json", instrument ("Fixed", 60, 62), 10);
    // The fixed save is newer than the broken one, so the tick loads it and the name becomes
    // "Fixed".
    secondPanel.timerCallback();
    EXPECT_TRUE (second.stringBank.lastError.isEmpty());
    // This lock is held until the end of the test, because the name may only be read under it.
    const juce::ScopedLock sl (second.stringBank.lock);
    EXPECT_EQ (second.stringBank.instrument.name, "Fixed");
}

TEST_F (StringsPanelTest, ChooserLoadClearsAReloadFailureAndReportsItsOwnFailure)
{
    auto& bank = engine.stringBank;
    const auto first = write ("first.json", instrument ("First", 60, 61), 30);
    const auto second = write ("second.json", instrument ("Second", 40, 50), 30);
    const auto broken = write ("broken.json", "[ 1, 2 ]", 30);

    // A chooser load applies its result before returning, as the name and lowNote checks below
    // show without any wait.
    panel.instrumentChosen (first);
    // This stands in for an earlier failed hot reload, which the next successful chooser load must
    // clear.
    bank.lastError = "reload failed";

    // "[ 1, 2 ]" parses but is not an instrument. The failure is reported once and leaves the
    // error, the name and the kept path as they were.
    panel.instrumentChosen (broken);
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].isNotEmpty());
    EXPECT_EQ (bank.lastError, "reload failed") << "a failed chooser load changes nothing else";
    {
        const juce::ScopedLock sl (bank.lock);
        EXPECT_EQ (bank.instrument.name, "First");
        EXPECT_EQ (bank.instrumentPath, first.getFullPathName());
    }

    // The successful load clears the earlier reload error, applies lowNote 40 from its rules, and
    // adds no report.
    panel.instrumentChosen (second);
    EXPECT_TRUE (bank.lastError.isEmpty());
    EXPECT_EQ (bank.lowNote.load(), 40);
    EXPECT_EQ (reports.size(), 1);
}

TEST_F (StringsPanelTest, CancelledChoiceAndVanishedFileChangeNothing)
{
    auto& bank = engine.stringBank;
    const auto file = write ("gone.json", instrument ("Gone", 60, 61), 30);
    panel.instrumentChosen (file);
    // The generation counter is recorded so the test can show afterwards that no later call
    // started a load.
    const auto generation = bank.generation.load();

    // An empty File (a cancelled chooser), a missing file and a folder must each be ignored
    // without a report.
    panel.instrumentChosen (juce::File());
    panel.instrumentChosen (dir.getChildFile ("missing.json"));
    panel.instrumentChosen (dir);

    ASSERT_TRUE (file.deleteFile());
    // The loaded file has been deleted. The tick must not count that as a change to reload.
    panel.timerCallback();

    EXPECT_EQ (bank.generation.load(), generation);
    EXPECT_TRUE (bank.lastError.isEmpty());
    EXPECT_TRUE (reports.isEmpty());
}

TEST_F (StringsPanelTest, ChooserStartsInTheInstrumentsFolderOnlyWhenItExistsElseInAnExistingDocumentsFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The test main points HOME at a fresh temporary folder, so the documents folder starts out
    // missing and is safe to create here.
    ASSERT_EQ (documents.getParentDirectory(), home);
    ASSERT_FALSE (documents.exists());

    // Without a documents folder: the home folder (a missing folder would be taken as
    // a file name to fill in).
    EXPECT_EQ (StringsPanel::chooserStartFolder ({}), home);

    ASSERT_TRUE (documents.createDirectory());
    // An existing folder is returned as it is, while a missing one falls back to the documents
    // folder.
    EXPECT_EQ (StringsPanel::chooserStartFolder (dir.getFullPathName()), dir);
    EXPECT_EQ (StringsPanel::chooserStartFolder (dir.getChildFile ("absent").getFullPathName()), documents);
    // No instruments folder is created in this run, so the constant falls back to the documents
    // folder too.
    EXPECT_EQ (StringsPanel::chooserStartFolder (StringsPanel::instrumentsFolder), documents);
    EXPECT_EQ (StringsPanel::chooserStartFolder ({}), documents);
    // The documents folder is removed so other tests again see it missing.
    EXPECT_TRUE (documents.deleteRecursively());
}

TEST_F (StringsPanelTest, ChooserDialogHandsItsFocusToTheFileNameField)
{
    juce::WildcardFileFilter filter ("*.json", {}, {});
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        dir, &filter, nullptr);
    juce::Component parent; // keeps the dialog off the desktop
    juce::FileChooserDialogBox dialog ("Load a harpsichord instrument", {}, browser, false, juce::Colours::black, &parent);

    // Afterwards the dialog's default focus target must be the browser's empty file-name
    // TextEditor, and the dialog itself must no longer want keyboard focus.
    StringsPanel::giveFileNameFieldTheFocus (dialog);

    auto traverser = dialog.createKeyboardFocusTraverser();
    auto* first = traverser->getDefaultComponent (&dialog);
    ASSERT_NE (dynamic_cast<juce::TextEditor*> (first), nullptr);
    EXPECT_EQ (first->getParentComponent(), &browser);
    EXPECT_FALSE (dialog.getWantsKeyboardFocus());
    EXPECT_TRUE (static_cast<juce::TextEditor*> (first)->getText().isEmpty());

    // Escape in the field (which keeps it from the Cancel button) cancels the dialog.
    dialog.enterModalState (false);
    ASSERT_TRUE (dialog.isCurrentlyModal());
    auto& field = *static_cast<juce::TextEditor*> (first);
    ASSERT_TRUE (field.onEscapeKey != nullptr);
    // Calling the field's escape handler directly must take the dialog out of its modal state.
    field.onEscapeKey();
    EXPECT_FALSE (dialog.isCurrentlyModal());
}

TEST_F (StringsPanelTest, ControlsTakeTheirIdsBoundsAndLayoutOverrides)
{
    // The panel fixes its own size at 190 × 126 and starts a 250 ms timer on construction.
    EXPECT_EQ (panel.getWidth(), 190);
    EXPECT_EQ (panel.getHeight(), 126);
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.getTimerInterval(), 250);

    auto& store = LayoutStore::getInstance();
    // An override takes effect on the next resized(). The other controls keep their defaults, and
    // the store still records the default rectangle for the overridden id.
    store.overrides["strings.coupled"] = { 5, 6, 70, 20 };
    panel.resized();

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "strings.on", { 94, 16, 34, 19 } },
        { "strings.load", { 132, 16, 54, 19 } },
        { "strings.coupled", { 5, 6, 70, 20 } },
        { "strings.reset", { 172, 100, 11, 11 } },
        { "strings.volume", { 27, 62, 36, 41 } },
        { "strings.damper", { 87, 62, 36, 41 } },
    };

    expectChildBounds (panel, expected);

    EXPECT_EQ (store.defaults["strings.coupled"], juce::Rectangle<int> (134, 48, 50, 19));
}

TEST_F (StringsPanelTest, PaintsAtNormalAndDegenerateSizesWithoutAssertion)
{
    AssertionCounter counter;
    auto& store = LayoutStore::getInstance();

    {
        juce::Image image (juce::Image::ARGB, 190, 126, true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }

    // Each text region must be recorded as drawn exactly once per paint, not repeated or skipped.
    for (const auto id : { "strings.status", "strings.title", "strings.volume.label", "strings.damper.label" })
        EXPECT_EQ (store.drawnIds.count (id), 1u) << id;

    // A negative width and an all-zero rectangle are painted at zero, one-pixel and tall narrow
    // panel sizes. No jassert may fire in any of them.
    store.overrides["strings.status"] = { 10, 106, -20, 0 };
    store.overrides["strings.title"] = { 0, 0, 0, 0 };
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (30, 500) })
    {
        panel.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 200, 500, true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }

    EXPECT_TRUE (counter.failures.isEmpty()) << counter.failures.joinIntoString ("\n");
}
