#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PageItem.h"
#include "editor/UndoEntry.h"

#include <functional>
#include <vector>

/** Transparent layer over the canvas's main component that edits the current
    page's items: frames and handles, hover, selection by click or Tab, move and
    resize by mouse (with an optional snap grid) or arrow keys, reset, undo.

    Every layout change goes into the LayoutStore and is followed by onChange.
    Item bounds are in their parent's coordinates; panelOrigin moves them onto
    the overlay. Message thread only. */
class CanvasOverlay : public juce::Component
{
public:
    enum Edge
    {
        leftEdge = 1,
        topEdge = 2,
        rightEdge = 4,
        bottomEdge = 8
    };

    CanvasOverlay();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Index of the first item with this id; -1 when empty or absent. */
    int indexOfItem (const juce::String& id) const;
    /** The id's effective bounds moved by panelOrigin. */
    juce::Rectangle<int> itemBounds (const juce::String& id) const;
    /** The smallest item whose rectangle, widened by 1, holds the point (later wins ties); -1 for none. */
    int itemAt (juce::Point<int> p) const;
    /** Edge flags of the point against the rectangle, with a zoom-dependent grab margin. */
    int edgesAt (juce::Rectangle<int> r, juce::Point<int> p) const;
    /** Selects the id when it is an item, else clears the selection; no callback. */
    void selectItem (const juce::String& id);
    void pushUndo (const juce::String& id);
    /** Pushes an undo entry and sets the selection's bounds, changed or not. */
    void setSelectedBounds (juce::Rectangle<int> r);
    /** Pushes an undo entry and puts the selection back to its built-in bounds. */
    void resetSelectedItem();
    void undo();
    void updateCursor (juce::Point<int> p);

    /** The grid value nearest to v (halves away from zero); v itself when grid <= 1. */
    int snap (int v) const;

    std::function<void (const juce::String&)> onSelect;
    std::function<void()> onChange;
    std::function<void()> onSave;
    /** Called first thing on every mouse press, before the press selects or drags. */
    std::function<void()> onPress;
    std::vector<PageItem> items;
    juce::Point<int> panelOrigin;
    juce::Rectangle<int> panelBounds;
    bool hasPanel = false;
    juce::String selectedId;
    juce::String hoveredId;
    int grid = 1;
    float zoom = 1.0f;
    juce::String dragId;
    int dragEdges = 0;
    juce::Rectangle<int> dragStartBounds;
    bool dragStartHadOverride = false;
    bool dragUndoPushed = false;
    std::vector<UndoEntry> history;

private:
    void changed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasOverlay)
};
