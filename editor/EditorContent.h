#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PageItem.h"
#include "editor/SimpleList.h"
#include "editor/ZoomHolder.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class MainComponent;
class CanvasOverlay;

/** The whole inside of the editor's window: toolbar, page and item lists,
    selection details with X/Y/W/H fields, help text, status line, and the
    zoomable view of the running instrument with its editing overlay.

    Every layout change goes through the process's LayoutStore and is followed by
    layoutEdited, which lays the page's panel out again and marks the layout dirty.
    A 400 ms timer picks up items that appear or vanish (drawn items register when
    their panel first paints) and watches "layout.json" for changes by other
    programs. Text typed into X, Y, W or H and not yet applied counts as an unsaved
    change; it is applied before every save and before a click anywhere else takes
    effect. The canvas's overlay gets the keys back after every click outside the
    fields, and the arrow keys never scroll the view. Unsaved changes that a quit
    could not ask about wait in a recovery file and come back, unsaved, at the next
    start. The content shows one question at a time. Message thread only. */
class EditorContent : public juce::Component,
                      public juce::Timer,
                      public juce::KeyListener
{
public:
    EditorContent();
    ~EditorContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    /** Ctrl+S from anywhere in the content (a field, say) saves. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Listens to the viewport: the arrow keys never scroll it. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    /** Heard for every child: a press outside the fields applies their text and
        hands the keys to the canvas. */
    void mouseDown (const juce::MouseEvent& e) override;
    /** A click into a field selects its text, also when the field already has the caret. */
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** Writes "layout.json" as it stands, typed field text applied first; true when
        written, and the recovery file is gone. The outcome (with the reason of a
        failure) shows in the status line. */
    bool save();
    /** How the toolbar, Ctrl+S and the close box save: as save, but when another
        program changed the file since it was read or saved, asks first (Overwrite
        saves, Reload loads the file and drops the unsaved changes, Cancel keeps
        them). done, when set, learns whether the layout was saved. */
    void saveCheckingDisk (std::function<void (bool saved)> done = {});
    /** Reloads "layout.json", throwing away unsaved changes and the recovery file. */
    void revert();
    void setDirty (bool isDirty);
    /** Layout changes or typed field text not saved yet. */
    bool hasUnsavedChanges();
    /** The fields hold values the selection does not have yet. */
    bool fieldEditPending();
    /** The file was changed (or removed) by another program since it was read or saved. */
    bool changedOnDisk() const;
    /** Called when the window becomes the active one. */
    void windowActivated();
    /** The step after every layout change: re-lays out the page's panel, marks dirty, refreshes. */
    void layoutEdited();

    // Pages, item lists and selection fields.
    void selectPage (int index);
    void fillItemList();
    void showSelectionInfo();
    void selectListRow (const juce::String& id);
    std::vector<PageItem> collectPageItems();
    void applyFieldEdits();

    /** Zoom box change: rescales the canvas, keeping the view's centre point. */
    void zoomChanged();
    /** Save and Revert follow the dirty flag, Undo the undo history. */
    void updateButtonStates();
    /** Hands the keyboard to the canvas's overlay while it is on screen. */
    void giveKeysToCanvas();

    MainComponent& getMainComponent();
    CanvasOverlay& getOverlay();
    /** xField, yField, wField, hField. */
    std::array<juce::TextEditor*, 4> getFields();

    /** 1.5, 2, 3 for the zoom box ids 2, 3, 4; 1 for any other id. */
    static float zoomForItemId (int itemId);
    /** userApplicationDataDirectory / "Orvanta" / "layout.json". */
    static juce::File getLayoutFile();
    /** ".layout.json.recovery" beside the layout file: unsaved changes kept at a quit
        that could not ask about them. */
    static juce::File getRecoveryFile();

    /** Two lines, so that the item heading's legend shows whole. */
    static constexpr int itemsHeadingHeight = 30;

    /** How the window closes: quits at once when nothing is unsaved, otherwise asks
        "Save", "Discard" or "Cancel". A "Save" that fails, or that meets a file changed
        by another program and is not told to overwrite it, keeps the editor open.
        While another question or box is open the close waits until it is answered or
        closed and then goes on as above; asked again while it waits or asks, it asks
        nothing more. */
    void askBeforeClosing (std::function<void()> quit);

    /** For a quit that nobody can be asked about: with unsaved changes, writes what save
        would write now into the recovery file (never into "layout.json"); true when
        written. A clean editor writes nothing. The next start takes the kept changes in
        as unsaved; every other end of the editor removes the file. */
    bool keepUnsavedChanges();

    /** One of the content's questions is shown. */
    bool questionIsOpen() const { return questionOpen; }

    /** Shows a question and calls back with the answer: 1 for the first button, 2 for
        the second, 0 for the last one or a dismissed box. */
    std::function<void (const juce::MessageBoxOptions& question, std::function<void (int)> answer)> showQuestion;

    /** Called with the new state each time hasUnsavedChanges changes. */
    std::function<void (bool)> onDirtyChanged;
    int pageIndex = 0;
    bool dirty = false;
    std::vector<PageItem> pageItems;

    juce::TextButton saveButton { "Save" };
    juce::TextButton revertButton { "Revert" };
    juce::TextButton undoButton { "Undo" };
    juce::TextButton resetPanelButton { "Reset panel" };
    juce::TextButton resetAllButton { "Reset all" };
    juce::TextButton resetItemButton { "Reset item" };
    juce::ToggleButton testModeToggle { "Test mode (use the controls)" };
    juce::Label zoomLabel, snapLabel, statusLabel;
    juce::Label panelsHeading, itemsHeading, selectionHeading;
    juce::Label selectionIdLabel, builtInLabel, helpLabel;
    juce::ComboBox zoomBox, snapBox;
    juce::Label fieldLabels[4];
    juce::TextEditor xField, yField, wField, hField;
    SimpleList pagesModel, itemsModel;
    juce::ListBox pagesList, itemsList;
    juce::Viewport viewport;
    ZoomHolder zoomHolder;

private:
    /** The fields' values as the layout's range takes them (a width or height may be 0). */
    juce::Rectangle<int> typedBounds();
    /** Tells onDirtyChanged when hasUnsavedChanges changed; sets the button states. */
    void showDirtyState();
    /** Reloads the file when another program changed it and nothing is unsaved; a file
        that cannot be read then leaves the layout shown as it is. */
    void followFileOnDisk();
    /** Lays every page out again from the store's layout, now clean, with no undo history. */
    void showLoadedLayout();
    /** What stands in the way of reading or saving the file, for the status line; empty when nothing. */
    juce::String fileProblem() const;
    bool isInsideField (const juce::Component* c);
    /** The enabled field the event happened in, when it was a click (no drag). */
    juce::TextEditor* fieldClicked (const juce::MouseEvent& e);

    /** Shows the question now when none is open; answered runs once it is answered,
        and then a close that waited for it goes on. */
    void ask (const juce::MessageBoxOptions& question, std::function<void (int)> answered);
    /** A modal box is open: one of the content's questions, a dialog or menu of a panel. */
    static bool anyBoxOpen();
    /** Goes on with a close that waited, once no box is open. */
    void closeIfWaiting();
    /** At start: the changes kept by the last quit that could not ask come back as
        unsaved; a recovery file that cannot be read is left alone. */
    void takeInKeptChanges();

    bool shownDirty = false;
    bool questionOpen = false;
    bool closeQuestionOpen = false;
    std::function<void()> waitingClose;
    bool changesKept = false;
    juce::int64 notedDiskStamp = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};
