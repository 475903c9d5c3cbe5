#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The look every pop-up menu of the programs takes: a menu opened for a control is
    shown inside that control's window rather than as a window of its own.

    On X11 a pop-up window closes whenever the window it belongs to hears of a change
    of its frame, and the first redraw after a pause (the window's picture is let go
    after three seconds) makes the window manager send one: a menu left open for a
    moment then closed before a key could choose from it. Inside the window it stays,
    moves with the window, and is drawn at the scale of the content it opens over.

    While such a menu is open it takes every key: the ones it does not use go no
    further, so nothing behind it (the computer keys of the keyboard) hears them.
    Up and Down keep the highlighted item in view, Home and End go to the first and
    the last item, Page Up and Page Down move by a visible page. */
class MenuInWindowLook : public juce::LookAndFeel_V4
{
public:
    MenuInWindowLook() = default;
    /** Takes its listeners off the menus still open, which may outlive it. */
    ~MenuInWindowLook() override;

    /** The parent the options name, else the target's menu host while the target is on a window. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    void preparePopupMenuWindow (juce::Component& menuWindow) override;

    /** Draws the item; while the menu's rows are being read, only notes what it shows.
        Final, because that reading relies on it: looks drawn from this one change
        drawPopupMenuItem instead. */
    void drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item,
                                       const juce::PopupMenu::Options& options) final;

    /** A key pressed in an in-window menu drawn with this look: Home, End, Page Up and
        Page Down move the highlight, every other key goes to the menu itself; then the
        highlighted item, if the menu is still open, is scrolled into view. */
    void menuKeyPressed (juce::Component& menuWindow, const juce::KeyPress& key);

    /** Where a menu opened for the target is shown: the outermost component of its
        window that its content is drawn in, i.e. the window itself or, while the
        window holds a single component that covers it, that component (so a menu
        takes a scale the content is fitted at). */
    static juce::Component& menuHostFor (juce::Component& target);

private:
    /** Hands the menu the keys it uses and swallows the others. */
    struct KeyCatcher : public juce::KeyListener
    {
        explicit KeyCatcher (MenuInWindowLook& ownerLook) : owner (ownerLook) {}

        bool keyPressed (const juce::KeyPress& key, juce::Component* menuWindow) override;
        bool keyStateChanged (bool isKeyDown, juce::Component* menuWindow) override;

        MenuInWindowLook& owner;
    };

    /** One child of a menu window: an item, as its last drawing would show it. */
    struct Row
    {
        juce::Component* component = nullptr;
        bool selectable = false;
        bool highlighted = false;
    };

    /** What drawPopupMenuItemWithOptions noted while reading rows. */
    struct Reading
    {
        bool active = false, drawn = false, selectable = false, highlighted = false;
    };

    std::vector<Row> readRows (juce::Component& menuWindow);
    /** The rows' part of a menu of the height that no scroll arrow covers. */
    juce::Range<int> visibleBand (const std::vector<Row>& rows, int height);
    /** Moves the highlight for Home, End, Page Up or Page Down by the menu's own Up and Down. */
    void jumpTo (juce::Component& menuWindow, int keyCode);
    void scrollHighlightIntoView (juce::Component& menuWindow);

    /** Keeps the rows of a menu that are out of its sight hidden. Moving a showing
        component asks the X server whether its window is minimised, and a menu moves
        every row each time it scrolls: a step in a list of 1000 took 60 ms. */
    struct RowHider : public juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
        static void update (juce::Component& row);
    };

    struct MenuResizeWatcher : public juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& menuWindow, bool wasMoved, bool wasResized) override;
    };

    KeyCatcher keyCatcher { *this };
    RowHider rowHider;
    MenuResizeWatcher menuResizeWatcher;
    /** The in-window menus this look listens to, until they are gone. */
    std::vector<juce::Component::SafePointer<juce::Component>> preparedMenus;
    Reading reading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuInWindowLook)
};
