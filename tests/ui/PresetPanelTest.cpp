/*
 * Tests for the preset panel, which lists the preset folder's files in a combo box and loads,
 * saves and deletes them through a WaveformEngine. makePanel replaces the panel's dialogHandler
 * with one that records each dialog's kind, text and answer callback. Tests then answer a dialog
 * later by calling its recorded callback. onPresetLoaded only counts loads. Presets are made by
 * saving the engine with a chosen volume on waveform 0, which later loads reveal. The folder is
 * deleted before and after each test.
 */
#include <gtest/gtest.h>

#include "engine/PresetFiles.h"
#include "engine/WaveformEngine.h"
#include "tests/engine/ListedPresets.h"
#include "ui/LayoutStore.h"
#include "ui/PresetPanel.h"

#include <vector>

namespace
{
// One recorded dialog. The tests see the kinds "saveAs", "confirm" and "message"; answer takes the
// button result and the entered text.
struct Dialog
{
    juce::String kind, text;
    std::function<void (int, const juce::String&)> answer;
};

// Each test starts with an empty preset folder; dialogs are recorded, not shown.
struct PresetPanelTest : ::testing::Test
{
    PresetPanelTest() { getPresetFolder().deleteRecursively(); }
    ~PresetPanelTest() override
    {
        getPresetFolder().deleteRecursively();
        LayoutStore::getInstance().resetAll();
    }

    std::unique_ptr<PresetPanel> makePanel()
    {
        auto panel = std::make_unique<PresetPanel> (&engine);
        // The auto parameter makes this a generic lambda, so it accepts whatever callback type the
        // panel passes and moves it into the record.
        panel->dialogHandler = [this] (const juce::String& kind, const juce::String& text, auto answer)
        {
            dialogs.push_back ({ kind, text, std::move (answer) });
        };
        panel->onPresetLoaded = [this] { ++loads; };
        return panel;
    }

    // The volume is restored after saving, so making a preset leaves the engine as it was.
    void savePresetWithVolume (const juce::String& name, float vol)
    {
        const auto old = engine.waveforms[0].vol.load();
        engine.waveforms[0].vol = vol;
        // A failed ASSERT here only leaves this helper; the calling test goes on running.
        ASSERT_TRUE (savePresetFile (engine, getPresetFile (name)));
        engine.waveforms[0].vol = old;
    }

    // Each entry reads as text, "=", id, which shows order and ids at once.
    static juce::StringArray itemsOf (const juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        return items;
    }

    WaveformEngine engine;
    std::vector<Dialog> dialogs;
    int loads = 0;
};
} // namespace

TEST_F (PresetPanelTest, StartsWithNothingSelectedAndTheBuiltInLayout)
{
    {
        auto panel = makePanel();
        EXPECT_EQ (panel->getWidth(), 337);
        EXPECT_EQ (panel->getHeight(), 124);
        EXPECT_EQ (panel->box.getText(), "");
        EXPECT_EQ (panel->box.getTextWhenNothingSelected(), "(no presets saved)");
    }

    for (auto name : { "Pad 10", "pad 2", "Bass" })
        savePresetWithVolume (name, 0.5f);

    auto panel = makePanel();
    // Names are ordered regardless of case, with numbers compared as numbers: "pad 2" comes before
    // "Pad 10". Ids are given from 1 in that order.
    EXPECT_EQ (itemsOf (panel->box), juce::StringArray ("Bass=1", "pad 2=2", "Pad 10=3"));
    EXPECT_EQ (panel->box.getSelectedId(), 0);
    // Once presets exist the placeholder text changes. Building the panel selects and loads
    // nothing.
    EXPECT_EQ (panel->box.getTextWhenNothingSelected(), "(no preset)");
    EXPECT_EQ (loads, 0);

    const std::pair<const char*, juce::Rectangle<int>> bounds[] = {
        { "presets.box", { 22, 40, 200, 22 } },   { "presets.reset", { 78, 68, 44, 22 } },
        { "presets.prev", { 22, 68, 24, 22 } },   { "presets.next", { 50, 68, 24, 22 } },
        { "presets.save", { 126, 68, 44, 22 } },  { "presets.saveAs", { 22, 96, 52, 22 } },
        { "presets.delete", { 78, 96, 49, 22 } },
    };

    // The seven children are in this order, each at a fixed place and none taking keyboard focus.
    ASSERT_EQ (panel->getNumChildComponents(), 7);
    for (int i = 0; i < 7; ++i)
    {
        auto* child = panel->getChildComponent (i);
        EXPECT_EQ (child->getComponentID(), bounds[i].first);
        EXPECT_EQ (child->getBounds(), bounds[i].second) << bounds[i].first;
        EXPECT_FALSE (child->getWantsKeyboardFocus()) << bounds[i].first;
    }

    // Drawn items register with the store; the divider spans the whole width.
    panel->setSize (300, 124);
    // Taking a snapshot paints the panel, which registers the drawn items. The divider then
    // follows the new 300 width.
    panel->createComponentSnapshot (panel->getLocalBounds());
    auto& store = LayoutStore::getInstance();
    EXPECT_EQ (store.getEffectiveBounds ("presets.divider"), juce::Rectangle<int> (0, 0, 300, 3));
    EXPECT_EQ (store.getEffectiveBounds ("presets.title"), juce::Rectangle<int> (22, 16, 80, 18));
}

TEST_F (PresetPanelTest, ArrowsWrapAndLoadTheSelectedPreset)
{
    savePresetWithVolume ("A", 0.1f);
    savePresetWithVolume ("B", 0.2f);
    savePresetWithVolume ("C", 0.3f);
    auto panel = makePanel();

    panel->prevButton->onClick(); // from nothing selected: the last
    EXPECT_EQ (panel->box.getText(), "C");
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.3f);

    // Next from the last item wraps to the first.
    panel->nextButton->onClick();
    EXPECT_EQ (panel->box.getText(), "A");
    panel->nextButton->onClick();
    EXPECT_EQ (panel->box.getText(), "B");
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.2f);
    // Each arrow move loaded its preset, making three loads.
    EXPECT_EQ (loads, 3);

    engine.waveforms[0].vol = 0.9f;
    // Reset reloads the selected file, undoing the unsaved 0.9.
    panel->resetButton->onClick();
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.2f);
    EXPECT_EQ (loads, 4);
    EXPECT_TRUE (dialogs.empty());
}

TEST_F (PresetPanelTest, ArrowsFromNothingSelectedAndWithOnePreset)
{
    auto empty = makePanel();
    // With no presets, the arrows and reset load nothing.
    empty->nextButton->onClick();
    empty->resetButton->onClick();
    EXPECT_EQ (loads, 0);

    savePresetWithVolume ("A", 0.1f);
    savePresetWithVolume ("B", 0.2f);
    auto panel = makePanel();
    panel->nextButton->onClick();
    EXPECT_EQ (panel->box.getText(), "A");

    // After B's file is removed, the refreshed list holds only A, which stays selected.
    getPresetFile ("B").deleteFile();
    panel->refreshList ("A");
    panel->nextButton->onClick(); // unchanged selection: no change, no reload
    panel->prevButton->onClick();
    EXPECT_EQ (panel->box.getText(), "A");
    EXPECT_EQ (loads, 1);
}

TEST_F (PresetPanelTest, SaveAsWritesTheCleanedNameAndAsksBeforeOverwriting)
{
    auto panel = makePanel();
    panel->saveButton->onClick(); // nothing selected: asks for a name
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].kind, "saveAs");
    // The name field starts empty, since no preset is selected.
    EXPECT_EQ (dialogs[0].text, "");

    engine.waveforms[0].vol = 0.4f;
    // Answer 1 accepts the text. Trimming and removing "?" leave the file name "Lead", which is
    // then selected.
    dialogs[0].answer (1, "  Lead?  ");
    EXPECT_TRUE (getPresetFile ("Lead").existsAsFile());
    EXPECT_EQ (panel->box.getText(), "Lead");
    EXPECT_EQ (loads, 0); // selected without loading

    panel->saveAsButton->onClick();
    ASSERT_EQ (dialogs.size(), 2u);
    // Save As suggests the selected preset's name.
    EXPECT_EQ (dialogs[1].text, "Lead");

    engine.waveforms[0].vol = 0.6f;
    // A name that already exists brings a confirmation instead of a write.
    dialogs[1].answer (1, "Lead");
    ASSERT_EQ (dialogs.size(), 3u);
    EXPECT_EQ (dialogs[2].kind, "confirm");
    EXPECT_EQ (dialogs[2].text, "Overwrite the preset \"Lead\"?");

    // Answer 0 leaves the earlier file with volume 0.4.
    dialogs[2].answer (0, {}); // Cancel
    WaveformEngine check;
    ASSERT_TRUE (loadPresetFile (check, getPresetFile ("Lead")));
    EXPECT_FLOAT_EQ (check.waveforms[0].vol.load(), 0.4f);

    // The same recorded callback answered again with 1 now writes 0.6.
    dialogs[2].answer (1, {});
    ASSERT_TRUE (loadPresetFile (check, getPresetFile ("Lead")));
    EXPECT_FLOAT_EQ (check.waveforms[0].vol.load(), 0.6f);

    // Cancel, Escape and blank names do nothing.
    panel->finishSaveAs (0, "Other");
    panel->finishSaveAs (1, "   ");
    EXPECT_EQ (listedPresetNames(), juce::StringArray ("Lead"));

    // With a preset selected, Save overwrites at once and keeps it selected.
    engine.waveforms[0].vol = 0.8f;
    panel->saveButton->onClick();
    // No dialog is added: the count is still three.
    EXPECT_EQ (dialogs.size(), 3u);
    EXPECT_EQ (panel->box.getText(), "Lead");
    ASSERT_TRUE (loadPresetFile (check, getPresetFile ("Lead")));
    EXPECT_FLOAT_EQ (check.waveforms[0].vol.load(), 0.8f);
}

TEST_F (PresetPanelTest, SaveAsOverAnExistingFileNamesThePresetItReplaces)
{
    // Each typed name cleans to an existing preset's file name, for example "C# Moll" to "C Moll"
    // and "x/y?" to "xy". The confirmation names the existing preset, not the typed text.
    const struct
    {
        const char* typed;
        const char* existing;
    } cases[] = { { "C# Moll", "C Moll" }, { "a:b", "ab" }, { "x/y?", "xy" }, { "Lead", "Lead" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        getPresetFolder().deleteRecursively();
        dialogs.clear();
        savePresetWithVolume (c.existing, 0.1f);
        auto panel = makePanel();

        engine.waveforms[0].vol = 0.6f;
        panel->finishSaveAs (1, c.typed);
        ASSERT_EQ (dialogs.size(), 1u);
        EXPECT_EQ (dialogs[0].kind, "confirm");
        EXPECT_EQ (dialogs[0].text, "Overwrite the preset \"" + juce::String (c.existing) + "\"?");

        dialogs[0].answer (1, {});
        EXPECT_EQ (dialogs.size(), 1u); // no failure to report
        EXPECT_EQ (listedPresetNames(), juce::StringArray (c.existing));
        EXPECT_EQ (panel->box.getText(), c.existing);
        WaveformEngine check;
        ASSERT_TRUE (loadPresetFile (check, getPresetFile (c.existing)));
        EXPECT_FLOAT_EQ (check.waveforms[0].vol.load(), 0.6f);
    }
}

TEST_F (PresetPanelTest, FailuresAreReportedAndNeverTakenForSuccess)
{
    auto panel = makePanel();

    // A folder that cannot be created.
    getPresetFolder().getParentDirectory().createDirectory();
    // A plain file at the folder's path makes creating the folder fail.
    ASSERT_TRUE (getPresetFolder().replaceWithText ("a file where the folder should be"));
    panel->finishSaveAs (1, "Lead");
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].kind, "message");
    EXPECT_EQ (dialogs[0].text, "Could not write the preset \"Lead\".");
    // A failed save adds no item to the list.
    EXPECT_EQ (panel->box.getNumItems(), 0);
    getPresetFolder().deleteFile();
    dialogs.clear();

    // A listed file that is not a preset: message, sound kept, nothing selected.
    getPresetFolder().createDirectory();
    // The file has the preset extension and is listed, but its content is not a preset.
    ASSERT_TRUE (getPresetFolder().getChildFile ("Broken.ovpreset").replaceWithText ("<OTHER/>"));
    panel->refreshList ({});
    engine.waveforms[0].vol = 0.77f;
    // Selecting the broken item tries to load it. The failure reports a message, keeps the
    // engine's sound, clears the selection and counts no load.
    panel->box.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].text, "Could not load the preset \"Broken\".");
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.77f);
    EXPECT_EQ (panel->box.getSelectedId(), 0);
    EXPECT_EQ (loads, 0);
}

TEST_F (PresetPanelTest, DeleteAsksThenRemovesTheSelectedPreset)
{
    savePresetWithVolume ("A", 0.1f);
    savePresetWithVolume ("B", 0.2f);
    auto panel = makePanel();

    panel->deleteButton->onClick(); // nothing selected
    EXPECT_TRUE (dialogs.empty());

    panel->refreshList ("B");
    panel->deleteButton->onClick();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].text, "Delete the preset \"B\"?");

    engine.waveforms[0].vol = 0.5f;
    // Confirming deletes B. The list refreshes with nothing selected, and the engine is not
    // reloaded.
    dialogs[0].answer (1, {});
    EXPECT_EQ (itemsOf (panel->box), juce::StringArray ("A=1"));
    EXPECT_EQ (panel->box.getSelectedId(), 0);
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.5f);
    EXPECT_EQ (loads, 0);
}

TEST_F (PresetPanelTest, AnswersAfterThePanelIsGoneDoNothing)
{
    savePresetWithVolume ("A", 0.1f);
    auto panel = makePanel();
    panel->refreshList ("A");
    panel->deleteButton->onClick();
    panel->saveAsButton->onClick();
    ASSERT_EQ (dialogs.size(), 2u);

    // The panel is destroyed before both answers arrive; the callbacks must then change nothing,
    // so A remains and no "New" appears.
    panel.reset();
    dialogs[0].answer (1, {});
    dialogs[1].answer (1, "New");
    EXPECT_EQ (listedPresetNames(), juce::StringArray ("A"));
}

TEST_F (PresetPanelTest, NamesThatLeaveNoFileNameSaySoAndWriteNothing)
{
    auto panel = makePanel();

    // After cleaning, none of these names leaves a usable file name. Each gives a message with the
    // trimmed name and writes nothing.
    for (auto name : { "???", "..", "...", " : ", "<>|", "./." })
    {
        dialogs.clear();
        panel->finishSaveAs (1, name);
        ASSERT_EQ (dialogs.size(), 1u) << name;
        EXPECT_EQ (dialogs[0].kind, "message");
        EXPECT_EQ (dialogs[0].text, "Could not write the preset \"" + juce::String (name).trim() + "\".");
    }

    EXPECT_TRUE (listPresetFiles().isEmpty());
    // Not even an empty file or folder is left behind.
    EXPECT_EQ (getPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (PresetPanelTest, ANameWithLeadingDotsIsSavedWithoutThemListedAndSelected)
{
    const struct
    {
        const char* typed;
        const char* listed;
    } cases[] = { { ".x", "x" }, { "../y", "y" }, { "....//z", "z" }, { " .Lead ", "Lead" } };

    auto panel = makePanel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        panel->finishSaveAs (1, c.typed);
        EXPECT_TRUE (dialogs.empty());
        EXPECT_EQ (panel->box.getText(), c.listed);
        EXPECT_TRUE (getPresetFolder().getChildFile (juce::String (c.listed) + ".ovpreset").existsAsFile());
    }

    EXPECT_EQ (listedPresetNames(), juce::StringArray ("Lead", "x", "y", "z"));
    EXPECT_EQ (getPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4); // nothing hidden
}

TEST_F (PresetPanelTest, APresetFileMadeReadOnlyIsNotOverwrittenAndTheMessageSaysWhy)
{
    savePresetWithVolume ("Frozen", 0.1f);
    const auto file = getPresetFile ("Frozen");
    // Marking the file read-only makes the later Save fail.
    ASSERT_TRUE (file.setReadOnly (true));

    auto panel = makePanel();
    panel->refreshList ("Frozen");
    engine.waveforms[0].vol = 0.9f;
    panel->saveButton->onClick();

    ASSERT_EQ (dialogs.size(), 1u);
    // The message adds the file's name and the reason. The selection stays, and the file keeps
    // volume 0.1.
    EXPECT_EQ (dialogs[0].text, "Could not write the preset \"Frozen\". Frozen.ovpreset is read-only.");
    EXPECT_EQ (panel->box.getText(), "Frozen");
    WaveformEngine check;
    ASSERT_TRUE (loadPresetFile (check, file));
    EXPECT_FLOAT_EQ (check.waveforms[0].vol.load(), 0.1f);
    file.setReadOnly (false);
}

TEST_F (PresetPanelTest, EachListedItemLoadsSavesAndDeletesItsOwnFile)
{
    // Names that file-name cleaning would change, put into the folder by hand.
    savePresetWithVolume ("Plain", 0.1f);
    // These file names keep characters that name cleaning would remove, so only copying them in by
    // hand produces them.
    const auto odd = getPresetFolder().getChildFile ("odd#name.ovpreset");
    const auto question = getPresetFolder().getChildFile ("what?.ovpreset");
    ASSERT_TRUE (getPresetFile ("Plain").copyFileTo (odd));
    ASSERT_TRUE (getPresetFile ("Plain").copyFileTo (question));

    auto panel = makePanel();
    // Items show the file names exactly as they are.
    ASSERT_EQ (itemsOf (panel->box), juce::StringArray ("odd#name=1", "Plain=2", "what?=3"));

    panel->box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (loads, 1);
    EXPECT_TRUE (dialogs.empty());
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.1f);

    // "Save" overwrites that very file and keeps it selected.
    engine.waveforms[0].vol = 0.6f;
    // Save writes to "odd#name.ovpreset" itself, not to a cleaned name, so the listing is
    // unchanged.
    panel->saveButton->onClick();
    EXPECT_TRUE (dialogs.empty());
    EXPECT_EQ (panel->box.getText(), "odd#name");
    EXPECT_EQ (listedPresetNames(), juce::StringArray ("odd#name", "Plain", "what?"));

    engine.waveforms[0].vol = 0.9f;
    panel->resetButton->onClick();
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.6f);
    EXPECT_EQ (loads, 2);

    // Two steps go from odd#name through Plain to what?, loading each. what? holds Plain's copied
    // volume of 0.1.
    panel->nextButton->onClick();
    panel->nextButton->onClick();
    EXPECT_EQ (panel->box.getText(), "what?");
    EXPECT_EQ (loads, 4);
    EXPECT_FLOAT_EQ (engine.waveforms[0].vol.load(), 0.1f);

    panel->deleteButton->onClick();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].text, "Delete the preset \"what?\"?");
    // Confirming removes what?.ovpreset itself, and the list shrinks to two.
    dialogs[0].answer (1, {});
    EXPECT_FALSE (question.existsAsFile());
    EXPECT_EQ (itemsOf (panel->box), juce::StringArray ("odd#name=1", "Plain=2"));
}
