/*
 * Edits the current page's item rectangles from a transparent layer over the canvas. A press
 * inside the selected item's edge margin starts a resize of it. Any other press selects and moves
 * the item under the pointer, or clears the selection. Each drag step rebuilds the bounds from the
 * press-time rectangle plus the drag offset, snapped to the grid. Keys select with Tab, nudge or
 * resize with the arrows, reset, undo and save. Every change goes into the shared LayoutStore
 * after an undo entry of the prior bounds and override state, and ends in changed(), which
 * repaints and calls onChange.
 */
#include "editor/CanvasOverlay.h"

#include "ui/Fonts.h"
#include "ui/LayoutStore.h"

#include <cmath>
#include <cstdlib>

namespace
{
const juce::Colour drawnColour (0xffff9f40);
const juce::Colour controlColour (0xff40c8ff);

LayoutStore& store()
{
    return LayoutStore::getInstance();
}

// Maps edge flags to a cursor. 3 (left+top) and 12 (right+bottom) share one diagonal, and 6
// (top+right) and 9 (left+bottom) share the other. Any other mix falls to one axis, and with no
// edge the hand shows over any item.
juce::MouseCursor cursorForEdges (int edges, bool overItem)
{
    using juce::MouseCursor;
    const int horizontal = edges & (CanvasOverlay::leftEdge | CanvasOverlay::rightEdge);
    const int vertical = edges & (CanvasOverlay::topEdge | CanvasOverlay::bottomEdge);

    if (edges == 3 || edges == 12)
        return MouseCursor::TopLeftCornerResizeCursor;
    if (edges == 6 || edges == 9)
        return MouseCursor::TopRightCornerResizeCursor;
    if (horizontal != 0)
        return MouseCursor::LeftRightResizeCursor;
    if (vertical != 0)
        return MouseCursor::UpDownResizeCursor;

    return overItem ? MouseCursor::DraggingHandCursor : MouseCursor::NormalCursor;
}
}

CanvasOverlay::CanvasOverlay()
{
    setWantsKeyboardFocus (true);
}

int CanvasOverlay::indexOfItem (const juce::String& id) const
{
    if (id.isEmpty())
        return -1;

    // The first match wins, so a duplicated id always resolves to its earliest item.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return (int) i;

    return -1;
}

juce::Rectangle<int> CanvasOverlay::itemBounds (const juce::String& id) const
{
    return store().getEffectiveBounds (id) + panelOrigin;
}

int CanvasOverlay::itemAt (juce::Point<int> p) const
{
    int best = -1;
    juce::int64 bestArea = 0;

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto r = itemBounds (items[i].id);
        // The hit rectangle is widened by one pixel on each side, so a zero-width item is still 2
        // px wide to the mouse. The area that ranks candidates is the unwidened one.
        const int w = juce::jmax (0, r.getWidth() + 2);
        const int h = juce::jmax (0, r.getHeight() + 2);
        const int x0 = r.getX() - 1;
        const int y0 = r.getY() - 1;

        if (p.x < x0 || p.x >= x0 + w || p.y < y0 || p.y >= y0 + h)
            continue;

        const auto area = (juce::int64) r.getWidth() * (juce::int64) r.getHeight();
        // The smallest area wins, and <= lets a later item of equal area win the tie. So a 10×10
        // button inside a 200×100 frame is picked over the frame.
        if (best < 0 || area <= bestArea)
        {
            best = (int) i;
            bestArea = area;
        }
    }

    return best;
}

int CanvasOverlay::edgesAt (juce::Rectangle<int> r, juce::Point<int> p) const
{
    // The grab margin shrinks with zoom, but it stays at least 2 and at most a third of the
    // smaller side. At zoom 1, t = 4 and a 30×12 item gets m = max(2, min(4, 5)) = 4. At zoom 3, t
    // = 1 and m = 2.
    const int t = (int) ((6.0f / zoom) * 0.75f);
    const int m = juce::jmax (2, juce::jmin (juce::jmin (r.getWidth(), r.getHeight()) / 3, 1 + t));

    // An edge counts only when the point also lies within the margin-widened span along that edge,
    // so points far along the extended edge line miss. Near a corner two flags are set.
    const bool inX = r.getX() - m <= p.x && p.x <= r.getRight() + m;
    const bool inY = r.getY() - m <= p.y && p.y <= r.getBottom() + m;

    int edges = 0;
    if (inY && std::abs (p.x - r.getX()) <= m)
        edges |= leftEdge;
    if (inY && std::abs (p.x - r.getRight()) <= m)
        edges |= rightEdge;
    if (inX && std::abs (p.y - r.getY()) <= m)
        edges |= topEdge;
    if (inX && std::abs (p.y - r.getBottom()) <= m)
        edges |= bottomEdge;

    return edges;
}

int CanvasOverlay::snap (int v) const
{
    if (grid <= 1)
        return v;

    // std::round rounds halves away from zero.
    return (int) std::round ((double) v / (double) grid) * grid;
}

void CanvasOverlay::selectItem (const juce::String& id)
{
    // An id not among the page's items clears the selection instead of selecting something with no
    // frame.
    selectedId = indexOfItem (id) >= 0 ? id : juce::String();
    repaint();
}

void CanvasOverlay::pushUndo (const juce::String& id)
{
    // Records whether the item had an override along with its effective bounds, which is all undo
    // needs to set or reset it.
    history.push_back ({ id, store().hasOverride (id), store().getEffectiveBounds (id) });
}

void CanvasOverlay::setSelectedBounds (juce::Rectangle<int> r)
{
    if (selectedId.isEmpty())
        return;

    // Each call pushes its own entry, so every arrow nudge and every applied field edit is undone
    // separately.
    pushUndo (selectedId);
    store().set (selectedId, r);
    changed();
}

void CanvasOverlay::resetSelectedItem()
{
    if (selectedId.isEmpty())
        return;

    pushUndo (selectedId);
    store().resetItem (selectedId);
    changed();
}

void CanvasOverlay::undo()
{
    if (history.empty())
        return;

    const auto entry = history.back();
    history.pop_back();

    // An item that had no override is reset rather than set, so undo returns it to following its
    // built-in bounds instead of pinning them.
    if (entry.hadOverride)
        store().set (entry.id, entry.bounds);
    else
        store().resetItem (entry.id);

    changed();
}

void CanvasOverlay::changed()
{
    repaint();
    // The owner uses onChange to relayout the panel and mark the layout dirty.
    if (onChange)
        onChange();
}

void CanvasOverlay::updateCursor (juce::Point<int> p)
{
    const bool overItem = itemAt (p) >= 0;
    // Edge cursors are offered only for the selected item; other items show just the hand.
    const int edges = indexOfItem (selectedId) < 0 ? 0 : edgesAt (itemBounds (selectedId), p);
    setMouseCursor (cursorForEdges (edges, overItem));
}

void CanvasOverlay::mouseMove (const juce::MouseEvent& e)
{
    // Hover repaints happen only when the hovered id actually changes.
    const int index = itemAt (e.getPosition());
    const auto id = index >= 0 ? items[(size_t) index].id : juce::String();

    if (id != hoveredId)
    {
        hoveredId = id;
        repaint();
    }

    updateCursor (e.getPosition());
}

void CanvasOverlay::mouseExit (const juce::MouseEvent&)
{
    if (hoveredId.isNotEmpty())
    {
        hoveredId.clear();
        repaint();
    }
}

void CanvasOverlay::mouseDown (const juce::MouseEvent& e)
{
    // onPress runs before the selection can change, so typed field values still go to the item
    // they were typed for.
    if (onPress)
        onPress();

    if (isShowing())
        grabKeyboardFocus();

    dragId.clear();
    dragUndoPushed = false;
    int edges = 0;
    const auto p = e.getPosition();

    // A press in the selected item's edge margin resizes it, even when the press also lies on
    // another item.
    if (indexOfItem (selectedId) >= 0)
    {
        edges = edgesAt (itemBounds (selectedId), p);
        if (edges != 0)
            dragId = selectedId;
    }

    if (dragId.isEmpty())
    {
        const int index = itemAt (p);
        const auto id = index >= 0 ? items[(size_t) index].id : juce::String();
        selectedId = id;
        repaint();
        if (onSelect)
            onSelect (id);

        // A press on empty canvas only clears the selection; no drag starts.
        if (id.isEmpty())
            return;

        dragId = id;
        edges = 0;
    }

    dragEdges = edges;
    // The press-time bounds and override state are the base for every drag step and for the drag's
    // single undo entry.
    dragStartBounds = store().getEffectiveBounds (dragId);
    dragStartHadOverride = store().hasOverride (dragId);
}

void CanvasOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragId.isEmpty())
        return;

    const auto offset = e.getOffsetFromDragStart();
    const auto s = dragStartBounds;
    juce::Rectangle<int> bounds;

    // A move keeps the size and snaps only the top-left corner. A resize snaps each dragged edge.
    if (dragEdges == 0)
    {
        bounds = { snap (s.getX() + offset.x), snap (s.getY() + offset.y), s.getWidth(), s.getHeight() };
    }
    else
    {
        int left = s.getX(), right = s.getRight(), top = s.getY(), bottom = s.getBottom();

        if ((dragEdges & leftEdge) != 0)
            left = juce::jmin (snap (s.getX() + offset.x), right - 1);
        if ((dragEdges & rightEdge) != 0)
            right = juce::jmax (snap (right + offset.x), left + 1);
        if ((dragEdges & topEdge) != 0)
            top = juce::jmin (snap (s.getY() + offset.y), bottom - 1);
        if ((dragEdges & bottomEdge) != 0)
            bottom = juce::jmax (snap (bottom + offset.y), top + 1);

        bounds = { left, top, right - left, bottom - top };
    }

    // Nothing is stored while the new bounds equal the current ones, so a click without movement
    // adds no undo entry and no change.
    if (bounds == store().getEffectiveBounds (dragId))
        return;

    // The undo entry is pushed at most once per drag and holds the press-time state, so one undo
    // reverses the whole drag.
    if (! dragUndoPushed)
    {
        history.push_back ({ dragId, dragStartHadOverride, dragStartBounds });
        dragUndoPushed = true;
    }

    store().set (dragId, bounds);
    changed();
}

void CanvasOverlay::mouseUp (const juce::MouseEvent&)
{
    // An empty dragId also tells the owner that no drag is in progress.
    dragId.clear();
}

bool CanvasOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    // Command shortcuts are consumed (return true) whether or not they act, so they do not travel
    // further.
    if (mods.isCommandDown())
    {
        if (code == 'S' || code == 's')
        {
            if (onSave)
                onSave();
            return true;
        }

        // There is no redo: Ctrl+Shift+Z and Ctrl+Y do nothing.
        if (code == 'Z' || code == 'z')
        {
            if (! mods.isShiftDown())
                undo();
            return true;
        }

        if (code == 'Y' || code == 'y')
            return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        selectedId.clear();
        repaint();
        if (onSelect)
            onSelect ({});
        return true;
    }

    if (code == juce::KeyPress::tabKey)
    {
        const int n = (int) items.size();
        if (n < 1)
            return false;

        const int c = indexOfItem (selectedId);
        const bool back = mods.isShiftDown();
        // With 5 items, Tab from index 4 goes to 0 and Shift+Tab from 0 goes to 4. With nothing
        // selected, Tab starts at 0 and Shift+Tab at 4.
        const int next = c < 0 ? (back ? n - 1 : 0) : (back ? (c - 1 + n) % n : (c + 1) % n);

        selectedId = items[(size_t) next].id;
        repaint();
        if (onSelect)
            onSelect (selectedId);
        return true;
    }

    // The remaining keys act on the selection, so without one they are passed on unhandled.
    if (selectedId.isEmpty())
        return false;

    const int step = mods.isShiftDown() ? 10 : 1;

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        resetSelectedItem();
        return true;
    }

    int dx = 0, dy = 0;
    if (code == juce::KeyPress::leftKey)
        dx = -step;
    else if (code == juce::KeyPress::rightKey)
        dx = step;
    else if (code == juce::KeyPress::upKey)
        dy = -step;
    else if (code == juce::KeyPress::downKey)
        dy = step;
    else
        return false;

    auto r = store().getEffectiveBounds (selectedId);
    // Alt+arrow changes width or height by the step with a floor of 1 and keeps the top-left
    // fixed. Without Alt the item moves.
    if (mods.isAltDown())
        r.setSize (juce::jmax (1, r.getWidth() + dx), juce::jmax (1, r.getHeight() + dy));
    else
        r.translate (dx, dy);

    setSelectedBounds (r);
    return true;
}

void CanvasOverlay::paint (juce::Graphics& g)
{
    auto& layout = store();

    // Everything outside the page's panel is covered with 65% black; the saved state restores the
    // clip region afterwards.
    if (hasPanel)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (panelBounds);
        g.fillAll (juce::Colours::black.withAlpha (0.65f));
    }

    for (const auto& item : items)
    {
        const auto r = itemBounds (item.id).toFloat();
        const auto colour = item.drawn ? drawnColour : controlColour;
        const bool highlighted = item.id == hoveredId || item.id == selectedId;

        // The fill is stronger for the hovered or selected item. An unselected item's frame is
        // stronger when the store holds an override for it. Line widths and sizes are divided by
        // zoom.
        g.setColour (colour.withAlpha (highlighted ? 0.22f : 0.07f));
        g.fillRect (r);

        if (item.id == selectedId)
        {
            g.setColour (juce::Colours::white);
            g.drawRect (r, 2.0f / zoom);
        }
        else
        {
            g.setColour (colour.withAlpha (layout.hasOverride (item.id) ? 0.95f : 0.55f));
            g.drawRect (r, 1.0f / zoom);
        }
    }

    if (indexOfItem (selectedId) < 0)
        return;

    const auto b = itemBounds (selectedId);
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const float s = 6.0f / zoom;
    // The eight handles are the four corners and the four edge midpoints, each a square 6/zoom
    // wide.
    const juce::Point<int> handles[] = { { x, y }, { x + w, y }, { x, y + h }, { x + w, y + h },
                                         { x + w / 2, y }, { x + w / 2, y + h }, { x, y + h / 2 }, { x + w, y + h / 2 } };

    g.setColour (juce::Colours::white);
    for (const auto& c : handles)
        g.fillRect ((float) c.x - s * 0.5f, (float) c.y - s * 0.5f, s, s);

    const auto font = makeFont (11.0f / zoom, juce::Font::bold);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, selectedId, 0.0f, 0.0f);
    const float tw = glyphs.getBoundingBox (0, -1, true).getWidth();
    const float lh = 14.0f / zoom;
    // The id label sits above the item, or just below it when it would start above the overlay's
    // top.
    float top = (float) y - lh - 2.0f / zoom;
    if (top < 0.0f)
        top = (float) (y + h) + 2.0f / zoom;

    const float labelWidth = 8.0f / zoom + tw;
    g.setColour (juce::Colour (0xe0000000));
    g.fillRect ((float) x, top, labelWidth, lh);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (selectedId, juce::Rectangle<float> ((float) x + 4.0f / zoom, top, labelWidth, lh),
                juce::Justification::centredLeft, true);
}
