#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look every pop-up menu of the programs takes: a menu opened for a control is
    shown inside that control's window rather than as a window of its own.

    On X11 a pop-up window closes whenever the window it belongs to hears of a change
    of its frame, and the first redraw after a pause (the window's picture is let go
    after three seconds) makes the window manager send one: a menu left open for a
    moment then closed before a key could choose from it. Inside the window it stays,
    moves with the window, and is drawn at the scale of the content it opens over.

    While such a menu is open it takes every key: the ones it does not use go no
    further, so nothing behind it (the computer keys of the keyboard) hears them. */
class MenuInWindowLook : public juce::LookAndFeel_V4
{
public:
    MenuInWindowLook() = default;

    /** The parent the options name, else the target's menu host while the target is on a window. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    void preparePopupMenuWindow (juce::Component& menuWindow) override;

    /** Where a menu opened for the target is shown: the outermost component of its
        window that its content is drawn in, i.e. the window itself or, while the
        window holds a single component that covers it, that component (so a menu
        takes a scale the content is fitted at). */
    static juce::Component& menuHostFor (juce::Component& target);

private:
    /** Hands the menu the keys it uses and swallows the others. */
    struct KeyCatcher : public juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* menuWindow) override;
        bool keyStateChanged (bool isKeyDown, juce::Component* menuWindow) override;
    };

    KeyCatcher keyCatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuInWindowLook)
};
