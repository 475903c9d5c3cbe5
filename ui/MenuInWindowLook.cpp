/*
 * Makes pop-up menus open inside the target's window and takes over their keys. The look listens
 * to each in-window menu it prepares: a key listener routes keys through menuKeyPressed, and row
 * listeners hide rows outside the menu's bounds. Since a menu does not report which row is
 * highlighted, readRows paints each row into a 1×1 image while drawPopupMenuItemWithOptions only
 * records the state it was given. Home, End, Page Up and Page Down are turned into repeated Up or
 * Down presses, and scrolling is done with a synthetic mouse-wheel event.
 */
#include "ui/MenuInWindowLook.h"

#include <algorithm>

namespace
{
/** The height of the arrow that covers each end of a menu that scrolls. */
constexpr int scrollZone = 24;

/** What a menu lets its Up and Down keys highlight. */
bool isSelectable (const juce::PopupMenu::Item& item)
{
    // An item can trigger if it has a nonzero ID and is not a section header; a custom component
    // counts only when it triggers automatically.
    const bool triggers = item.itemID != 0 && ! item.isSectionHeader
                          && (item.customComponent == nullptr || item.customComponent->isTriggeredAutomatically());
    // A submenu counts only if it has items, so an empty submenu is skipped like a disabled row.
    const bool opens = item.subMenu != nullptr && item.subMenu->getNumItems() > 0;
    return item.isEnabled && (triggers || opens);
}

bool isJumpKey (int keyCode)
{
    return keyCode == juce::KeyPress::homeKey || keyCode == juce::KeyPress::endKey
           || keyCode == juce::KeyPress::pageUpKey || keyCode == juce::KeyPress::pageDownKey;
}

void press (juce::Component& menuWindow, int keyCode, int times)
{
    for (int i = 0; i < times; ++i)
        menuWindow.keyPressed (juce::KeyPress (keyCode));
}

/** Scrolls the menu's rows by delta pixels (positive: towards the end), as its mouse
    wheel does: a wheel step of deltaY scrolls them by -240 * deltaY pixels. */
void scrollRows (juce::Component& menuWindow, int delta)
{
    juce::MouseWheelDetails wheel {};
    // For example, delta 48 gives deltaY -0.2, which the menu turns into -240 × -0.2 = 48 pixels
    // towards the end.
    wheel.deltaY = static_cast<float> (-delta) / 240.0f;

    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &menuWindow, &menuWindow, now, {}, now, 1, false);
    menuWindow.mouseWheelMove (event, wheel);
}
} // namespace

juce::Component* MenuInWindowLook::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A parent the caller named explicitly always wins.
    if (auto* parent = options.getParentComponent())
        return parent;

    auto* target = options.getTargetComponent();
    // Returning nullptr leaves the menu as a desktop window of its own, which happens when there
    // is no target or the target's window is not on screen.
    if (target == nullptr || ! target->getTopLevelComponent()->isOnDesktop())
        return nullptr;

    return &menuHostFor (*target);
}

juce::Component& MenuInWindowLook::menuHostFor (juce::Component& target)
{
    auto* host = target.getTopLevelComponent();

    // The search walks down through single children. It stops at the target itself, at a hidden
    // child, or at a child that does not cover its parent within one pixel; a 999 × 800 child of a
    // 1000 × 800 window still counts as covering.
    while (host->getNumChildComponents() == 1)
    {
        auto* only = host->getChildComponent (0);
        const auto covered = host->getLocalArea (only, only->getLocalBounds());

        if (only == &target || ! only->isVisible() || ! covered.expanded (1).contains (host->getLocalBounds()))
            break;

        host = only;
    }

    return *host;
}

MenuInWindowLook::~MenuInWindowLook()
{
    for (auto& menu : preparedMenus)
    {
        // Menus deleted since they were prepared have null SafePointers and need no unhooking.
        if (menu == nullptr)
            continue;

        menu->removeKeyListener (&keyCatcher);
        menu->removeComponentListener (&menuResizeWatcher);
        for (auto* row : menu->getChildren())
            row->removeComponentListener (&rowHider);
    }
}

void MenuInWindowLook::preparePopupMenuWindow (juce::Component& menuWindow)
{
    // Desktop menus are not touched, so only in-window menus get the key and row handling.
    if (menuWindow.isOnDesktop())
        return;

    // Pointers to deleted menus are dropped on each new prepare, so the list does not grow with
    // every menu opened.
    preparedMenus.erase (std::remove (preparedMenus.begin(), preparedMenus.end(), nullptr), preparedMenus.end());
    preparedMenus.emplace_back (&menuWindow);

    menuWindow.addKeyListener (&keyCatcher);
    menuWindow.addComponentListener (&menuResizeWatcher);

    for (auto* row : menuWindow.getChildren())
    {
        row->addComponentListener (&rowHider);
        // Rows are hidden right away, before the menu scrolls for the first time.
        RowHider::update (*row);
    }
}

void MenuInWindowLook::RowHider::componentMovedOrResized (juce::Component& row, bool, bool)
{
    update (row);
}

void MenuInWindowLook::RowHider::update (juce::Component& row)
{
    const auto* menu = row.getParentComponent();
    // A row is visible exactly when its bounds overlap the menu's own bounds.
    row.setVisible (menu != nullptr && row.getBounds().intersects (menu->getLocalBounds()));
}

void MenuInWindowLook::MenuResizeWatcher::componentMovedOrResized (juce::Component& menuWindow, bool, bool wasResized)
{
    // A resize can move the menu's edges past rows without moving those rows, so every row is
    // checked again.
    if (wasResized)
        for (auto* row : menuWindow.getChildren())
            RowHider::update (*row);
}

void MenuInWindowLook::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     bool isHighlighted, const juce::PopupMenu::Item& item,
                                                     const juce::PopupMenu::Options& options)
{
    // While a reading is active nothing is drawn; only the item's state is recorded for readRows.
    if (reading.active)
    {
        reading.drawn = true;
        reading.selectable = isSelectable (item);
        reading.highlighted = isHighlighted;
        return;
    }

    LookAndFeel_V4::drawPopupMenuItemWithOptions (g, area, isHighlighted, item, options);
}

std::vector<MenuInWindowLook::Row> MenuInWindowLook::readRows (juce::Component& menuWindow)
{
    // A menu tells nobody which of its rows is highlighted, but each row draws itself
    // with that state through this look.
    juce::Image image (juce::Image::ARGB, 1, 1, false);
    juce::Graphics g (image);
    std::vector<Row> rows;

    for (auto* child : menuWindow.getChildren())
    {
        // The state is reset before each child, so a child that does not draw an item through this
        // look comes out neither selectable nor highlighted.
        reading = {};
        reading.active = true;
        child->paint (g);
        rows.push_back ({ child, reading.drawn && reading.selectable, reading.drawn && reading.highlighted });
    }

    // Clearing the state at the end means later real paints draw normally.
    reading = {};
    return rows;
}

juce::Range<int> MenuInWindowLook::visibleBand (const std::vector<Row>& rows, int height)
{
    const auto border = getPopupMenuBorderSize();
    const bool rowsAbove = ! rows.empty() && rows.front().component->getY() < border;
    const bool rowsBelow = ! rows.empty() && rows.back().component->getBottom() > height - border;
    // For example, with a height of 300 and rows hidden both above and below, the band is 24 to
    // 276, the part not covered by the two scroll arrows.
    return { rowsAbove ? scrollZone : 0, rowsBelow ? height - scrollZone : height };
}

void MenuInWindowLook::menuKeyPressed (juce::Component& menuWindow, const juce::KeyPress& key)
{
    // The SafePointer shows whether the menu survived a key that closed and deleted it.
    const juce::Component::SafePointer<juce::Component> menu (&menuWindow);
    const auto code = key.getKeyCode();

    if (isJumpKey (code))
        jumpTo (menuWindow, code);
    else
        menuWindow.keyPressed (key); // may close the menu, and delete it

    if (menu != nullptr && menu->isVisible())
        scrollHighlightIntoView (*menu);
}

void MenuInWindowLook::jumpTo (juce::Component& menuWindow, int keyCode)
{
    const auto rows = readRows (menuWindow);
    const auto band = visibleBand (rows, menuWindow.getHeight());
    int count = 0, current = -1, shown = 0;

    for (const auto& row : rows)
    {
        if (! row.selectable)
            continue;

        if (row.highlighted)
            current = count;

        const auto* c = row.component;
        // Counts the selectable rows lying fully inside the band; this count sets the page size.
        shown += c->getY() >= band.getStart() && c->getBottom() <= band.getEnd() ? 1 : 0;
        ++count;
    }

    if (count == 0)
        return;

    if (current < 0)
    {
        // With nothing highlighted, Down highlights the first selectable row and Up the
        // last: where Home and Page Down, or End and Page Up, go from there.
        const bool toLast = keyCode == juce::KeyPress::endKey || keyCode == juce::KeyPress::pageUpKey;
        press (menuWindow, toLast ? juce::KeyPress::upKey : juce::KeyPress::downKey, 1);
        return;
    }

    // A page keeps one row of the one it leaves in sight.
    const int page = juce::jmax (1, shown - 1);
    // Home and End target the first and last selectable rows; the page keys move by a page and are
    // clamped at the ends.
    const int target = keyCode == juce::KeyPress::homeKey     ? 0
                       : keyCode == juce::KeyPress::endKey    ? count - 1
                       : keyCode == juce::KeyPress::pageUpKey ? juce::jmax (0, current - page)
                                                              : juce::jmin (count - 1, current + page);

    // The menu's Up and Down wrap around its ends; take the shorter way.
    const int forwards = (target - current + count) % count;
    const int backwards = (count - forwards) % count;

    if (forwards <= backwards)
        press (menuWindow, juce::KeyPress::downKey, forwards);
    else
        press (menuWindow, juce::KeyPress::upKey, backwards);
}

void MenuInWindowLook::scrollHighlightIntoView (juce::Component& menuWindow)
{
    const auto rows = readRows (menuWindow);
    const auto band = visibleBand (rows, menuWindow.getHeight());

    for (const auto& row : rows)
    {
        if (! row.highlighted)
            continue;

        const auto* c = row.component;

        // For example, a row at y = 10 with the band starting at 24 scrolls by -14 pixels, towards
        // the start.
        if (c->getY() < band.getStart())
            scrollRows (menuWindow, c->getY() - band.getStart());
        else if (c->getBottom() > band.getEnd())
            scrollRows (menuWindow, c->getBottom() - band.getEnd());

        // Only the first highlighted row is handled.
        return;
    }
}

bool MenuInWindowLook::KeyCatcher::keyPressed (const juce::KeyPress& key, juce::Component* menuWindow)
{
    owner.menuKeyPressed (*menuWindow, key);
    // Returning true keeps every key, used or not, from reaching the components behind the menu.
    return true;
}

bool MenuInWindowLook::KeyCatcher::keyStateChanged (bool, juce::Component*)
{
    // Key state changes are swallowed too, so a held computer key cannot reach the keyboard behind
    // the menu.
    return true;
}
