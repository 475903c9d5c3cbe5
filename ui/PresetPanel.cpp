/*
 * Drives the preset controls: a combo box whose item indexes match listedFiles, and six buttons
 * whose actions load, step, save, save-as or delete through the preset file functions. Every
 * dialog goes through showDialog, which either hands it to dialogHandler or opens a modal
 * juce::AlertWindow. Each answer reaches the panel through a callback that first checks a
 * SafePointer, so a panel deleted while a dialog is open is not touched. After a save, a delete or
 * a failed load, refreshList reads the files again so the box and listedFiles stay in step.
 */
#include "ui/PresetPanel.h"

#include "engine/PresetFiles.h"
#include "engine/WaveformEngine.h"
#include "engine/WholeFile.h"
#include "ui/ControlFactories.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

namespace
{
const juce::Colour buttonColour { 0xff5d6579 };
const juce::Colour deleteColour { 0xffb03a36 };
const juce::Colour boxTextColour { 0xffcfcfcf };

// Wraps a preset name in double quotes for messages: Bass gives "Bass".
juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}
}

PresetPanel::PresetPanel (WaveformEngine* e)
    : engine (e)
{
    look.extraFontHeight = 2.0f;

    box.setComponentID ("presets.box");
    // The destructor clears this pointer again before the members are destroyed.
    box.setLookAndFeel (&look);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setColour (juce::ComboBox::textColourId, boxTextColour);
    box.setColour (juce::ComboBox::arrowColourId, boxTextColour);
    box.setTextWhenNoChoicesAvailable ("(no presets saved)");
    box.setWantsKeyboardFocus (false);
    box.setTooltip ("Load a saved preset");
    // Choosing an item loads it at once. refreshList uses dontSendNotification, so rebuilding the
    // list never triggers a load, while stepSelection sends a synchronous notification so the new
    // item loads.
    box.onChange = [this]
    {
        if (hasSelection())
            loadPreset (selectedFile());
    };
    addAndMakeVisible (box);

    // A table of references to the six button members: the loop below creates each one into its
    // unique_ptr, so resized can dereference all of them afterwards.
    const struct
    {
        std::unique_ptr<PanelButton>& button;
        const char* id;
        const char* text;
        const char* tooltip;
        juce::Colour colour;
        std::function<void()> action;
    } buttons[] = {
        { resetButton, "presets.reset", "Reset", "Restore the settings of the selected preset", buttonColour,
          [this] { if (hasSelection()) loadPreset (selectedFile()); } },
        { prevButton, "presets.prev", "<", "Previous preset", buttonColour, [this] { stepSelection (-1); } },
        { nextButton, "presets.next", ">", "Next preset", buttonColour, [this] { stepSelection (1); } },
        { saveButton, "presets.save", "Save", "Overwrite the selected preset with the current sound", buttonColour,
          [this]
          {
              // Save overwrites the selected file under the name the box shows; with nothing
              // selected it falls back to asking for a name.
              if (hasSelection())
                  savePresetTo (selectedFile(), box.getText());
              else
                  showSaveAsDialog();
          } },
        { saveAsButton, "presets.saveAs", "Save as", "Save the current sound under a new name", buttonColour,
          [this] { showSaveAsDialog(); } },
        { deleteButton, "presets.delete", "Delete", "Delete the selected preset", deleteColour,
          [this] { confirmDelete(); } },
    };

    for (const auto& b : buttons)
    {
        b.button = makePanelButton (b.text, b.colour);
        b.button->setComponentID (b.id);
        b.button->setTooltip (b.tooltip);
        b.button->onClick = b.action;
        addAndMakeVisible (*b.button);
    }

    // Starts with nothing selected: the empty name matches no item, so the selected ID becomes 0.
    refreshList ({});
    setSize (337, 124);
}

PresetPanel::~PresetPanel()
{
    box.setLookAndFeel (nullptr);
}

void PresetPanel::paint (juce::Graphics& g)
{
    g.setColour (Palette::lineGrey);
    // The divider's bounds come from the layout store, with a 3-pixel strip across the top when it
    // has none.
    g.fillRect (LayoutStore::getInstance().getBounds ("presets.divider", { 0, 0, getWidth(), 3 }));
    drawPanelTitle (g, "PRESETS", "presets");
}

void PresetPanel::resized()
{
    // Built-in positions, set before applyToChildren so that whatever the layout store applies
    // comes last.
    box.setBounds (22, 40, 200, 22);
    resetButton->setBounds (78, 68, 44, 22);
    prevButton->setBounds (22, 68, 24, 22);
    nextButton->setBounds (50, 68, 24, 22);
    saveButton->setBounds (126, 68, 44, 22);
    saveAsButton->setBounds (22, 96, 52, 22);
    deleteButton->setBounds (78, 96, 49, 22);
    LayoutStore::getInstance().applyToChildren (*this);
}

void PresetPanel::refreshList (const juce::String& nameToSelect)
{
    // listedFiles is replaced first so that item index i of the rebuilt box names listedFiles[i];
    // item IDs are index + 1, because a ComboBox uses ID 0 for no selection.
    listedFiles = listPresetFiles();

    juce::StringArray names;
    for (const auto& file : listedFiles)
        names.add (getPresetName (file));

    box.clear (juce::dontSendNotification);
    box.addItemList (names, 1);
    box.setTextWhenNothingSelected (names.isEmpty() ? "(no presets saved)" : "(no preset)");
    // indexOf gives -1 for an unlisted or empty name, so the ID becomes 0 and nothing is selected;
    // the third name gives ID 3.
    box.setSelectedId (names.indexOf (nameToSelect) + 1, juce::dontSendNotification);
}

void PresetPanel::loadPreset (const juce::File& file)
{
    // On success only onPresetLoaded runs and the list is left as it is.
    if (loadPresetFile (*engine, file))
    {
        if (onPresetLoaded)
            onPresetLoaded();
        return;
    }

    showMessage ("Could not load the preset " + quoted (getPresetName (file)) + ".");
    // A file that failed to load may be gone, so the list is read again and the selection cleared.
    refreshList ({});
}

void PresetPanel::savePreset (const juce::String& name)
{
    savePresetTo (getPresetFile (name), name);
}

void PresetPanel::savePresetTo (const juce::File& file, const juce::String& name)
{
    if (savePresetFile (*engine, file))
    {
        // Selects the written file by the name the list derives from it, which can differ from the
        // name passed in.
        refreshList (getPresetName (file));
        return;
    }

    // A file the writer leaves alone says why.
    const auto why = whyNotReplaceable (file);
    showMessage ("Could not write the preset " + quoted (name) + "." + (why.isEmpty() ? "" : " " + why + "."));
}

void PresetPanel::showSaveAsDialog()
{
    // The field starts with the selected preset's name, or empty with nothing selected; the
    // SafePointer guards an answer that arrives after the panel is gone.
    showDialog ("saveAs", "Save preset", hasSelection() ? box.getText() : juce::String(),
                juce::MessageBoxIconType::NoIcon, { "Save", "Cancel" },
                [safe = juce::Component::SafePointer<PresetPanel> (this)] (int result, const juce::String& name)
                {
                    if (safe != nullptr)
                        safe->finishSaveAs (result, name);
                });
}

void PresetPanel::finishSaveAs (int result, const juce::String& typedName)
{
    // Surrounding spaces are dropped; an empty name, or any result but 1 (Cancel answers 0), ends
    // here.
    const auto name = typedName.trim();

    if (result != 1 || name.isEmpty())
        return;

    // The typed name is turned into a path first, so the existence check sees the file that would
    // actually be written.
    const auto file = getPresetFile (name);
    if (! file.existsAsFile())
    {
        savePreset (name); // also reports a name that leaves no file name as not written
        return;
    }

    // Named as the list shows the preset that would be replaced: a typed name that
    // file-name cleaning changes ("C# Moll") lands on another one ("C Moll").
    askToConfirm ("Overwrite the preset " + quoted (getPresetName (file)) + "?", "Overwrite",
                  [safe = juce::Component::SafePointer<PresetPanel> (this), file]
                  {
                      // The confirmed write goes to the captured file, under the name the list
                      // derives from it.
                      if (safe != nullptr)
                          safe->savePresetTo (file, getPresetName (file));
                  });
}

void PresetPanel::confirmDelete()
{
    if (! hasSelection())
        return;

    // The file is captured when the dialog opens, so the confirmation deletes the preset named in
    // the message.
    askToConfirm ("Delete the preset " + quoted (box.getText()) + "?", "Delete",
                  [safe = juce::Component::SafePointer<PresetPanel> (this), file = selectedFile()]
                  {
                      if (safe == nullptr)
                          return;

                      // The result of deleteFile is not checked; the list is rebuilt either way,
                      // with nothing selected.
                      file.deleteFile();
                      safe->refreshList ({});
                  });
}

void PresetPanel::askToConfirm (const juce::String& message, const juce::String& confirmText, std::function<void()> action)
{
    showDialog ("confirm", "Preset", message, juce::MessageBoxIconType::QuestionIcon, { confirmText, "Cancel" },
                [action = std::move (action)] (int result, const juce::String&)
                {
                    // Only the first button, answering 1, runs the action; Cancel or Escape
                    // answers 0.
                    if (result == 1 && action)
                        action();
                });
}

void PresetPanel::showMessage (const juce::String& text)
{
    // One OK button and no answer function; showDialog passes a no-op to a dialog handler instead.
    showDialog ("message", "Preset", text, juce::MessageBoxIconType::WarningIcon, { "OK" }, {});
}

void PresetPanel::stepSelection (int delta)
{
    const auto n = box.getNumItems();
    // An empty list has nothing to step to.
    if (n == 0)
        return;

    const auto index = box.getSelectedItemIndex();
    // With n = 4, index 3 and delta 1 gives (3 + 1 + 4) % 4 = 0, and index 0 with delta -1 gives
    // 3; adding n keeps the left operand non-negative for a delta of -1. From no selection, 1
    // starts at item 0 and -1 at item 3.
    const auto next = index < 0 ? (delta > 0 ? 0 : n - 1) : (index + delta + n) % n;
    // The synchronous notification makes box.onChange load the new item before this returns.
    box.setSelectedItemIndex (next, juce::sendNotificationSync);
}

void PresetPanel::showDialog (const juce::String& kind, const juce::String& title, const juce::String& text,
                              juce::MessageBoxIconType icon, const juce::StringArray& buttons,
                              std::function<void (int, const juce::String&)> answer)
{
    if (dialogHandler)
    {
        // An empty answer is replaced by a no-op, so the handler can always call what it receives.
        dialogHandler (kind, text, answer ? std::move (answer) : [] (int, const juce::String&) {});
        return;
    }

    const bool isSaveAs = kind == "saveAs";
    // For save-as, text is the field's starting name rather than the message, so the prompt is
    // fixed.
    auto* window = new juce::AlertWindow (title, isSaveAs ? juce::String ("Name of the preset:") : text, icon);

    if (isSaveAs)
    {
        window->addTextEditor ("name", text, {});
        // The buttons come first in the focus order; so does the field, placed above them,
        // and the window hands it the focus when it opens.
        window->getTextEditor ("name")->setExplicitFocusOrder (1);
    }

    // The first button answers 1 and takes Return; a second answers 0 and takes Escape.
    window->addButton (buttons[0], 1, juce::KeyPress (juce::KeyPress::returnKey));
    // Only a second button gets Escape; a one-button message has none.
    if (buttons.size() > 1)
        window->addButton (buttons[1], 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window still exists while its callback runs and is deleted right after.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [window, answer = std::move (answer)] (int result)
                                 {
                                     // An empty answer, as showMessage passes, is skipped.
                                     if (answer)
                                         answer (result, window->getTextEditorContents ("name"));
                                 }),
                             true);
}
