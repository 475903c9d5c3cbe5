#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/PanelButton.h"
#include "ui/PlainComboLook.h"

#include <functional>
#include <memory>

class WaveformEngine;

/** Picks, reloads, steps through, saves and deletes presets. The files themselves
    are handled in engine/PresetFiles; this panel adds the list and the dialogs. */
class PresetPanel : public juce::Component
{
public:
    explicit PresetPanel (WaveformEngine* engine);
    ~PresetPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the list and selects the name (case-sensitive), without notifications. */
    void refreshList (const juce::String& nameToSelect);
    /** Applies the file, a listed one as it is, to the engine; reports one that does not load. */
    void loadPreset (const juce::File& file);
    /** Saves under a typed name; a name that leaves no file name is reported as not written. */
    void savePreset (const juce::String& name);
    /** Writes the sound to the file and selects it; reports a failed write under the name,
        with the reason when the writer refused the file (read-only, not a regular file). */
    void savePresetTo (const juce::File& file, const juce::String& name);
    void showSaveAsDialog();
    /** The save-as dialog's answer: its result and the name typed into it. */
    void finishSaveAs (int result, const juce::String& typedName);
    void confirmDelete();
    void askToConfirm (const juce::String& message, const juce::String& confirmText, std::function<void()> action);
    void showMessage (const juce::String& text);
    /** Moves the selection by delta (wrapping; from nothing: first or last) and loads it. */
    void stepSelection (int delta);

    /** One dialog: its kind ("saveAs", "confirm" or "message"), its text (for save-as
        the name it starts with) and the function that takes its result and typed name. */
    using DialogHandler = std::function<void (const juce::String& kind, const juce::String& text,
                                              std::function<void (int, const juce::String&)> answer)>;

    std::function<void()> onPresetLoaded;
    WaveformEngine* engine;
    /** When set, dialogs are handed here instead of being shown in a window. */
    DialogHandler dialogHandler;
    PlainComboLook look;
    juce::ComboBox box;
    std::unique_ptr<PanelButton> resetButton, prevButton, nextButton, saveButton, saveAsButton, deleteButton;
    /** The file of each list item, by item index: what the item loads, saves and deletes. */
    juce::Array<juce::File> listedFiles;

private:
    bool hasSelection() const { return box.getSelectedId() > 0; }
    juce::File selectedFile() const { return listedFiles[box.getSelectedItemIndex()]; }
    void showDialog (const juce::String& kind, const juce::String& title, const juce::String& text,
                     juce::MessageBoxIconType icon, const juce::StringArray& buttons,
                     std::function<void (int, const juce::String&)> answer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
