#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PageItem.h"
#include "editor/SimpleList.h"
#include "editor/ZoomHolder.h"

#include <array>
#include <functional>
#include <vector>

class MainComponent;
class CanvasOverlay;

/** The whole inside of the editor's window: toolbar, page and item lists,
    selection details with X/Y/W/H fields, help text, status line, and the
    zoomable view of the running instrument with its editing overlay.

    Every layout change goes through the process's LayoutStore and is followed by
    layoutEdited, which lays the page's panel out again and marks the layout dirty.
    A 400 ms timer picks up items that appear or vanish (drawn items register when
    their panel first paints). Message thread only. */
class EditorContent : public juce::Component,
                      public juce::Timer
{
public:
    EditorContent();
    ~EditorContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Writes "layout.json"; true when written. The outcome shows in the status line. */
    bool save();
    /** Reloads "layout.json", throwing away unsaved changes. */
    void revert();
    void setDirty (bool isDirty);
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

    /** Two lines, so that the item heading's legend shows whole. */
    static constexpr int itemsHeadingHeight = 30;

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
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};
