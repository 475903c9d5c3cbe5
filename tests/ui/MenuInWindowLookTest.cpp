/*
 * Tests the look that keeps popup menus inside their window. menuHostFor chooses the component a
 * menu opens in, and getParentComponentForMenuOptions settles which parent a menu's options lead
 * to. WatchedLook records, while a menu is painted, which row text is drawn highlighted and which
 * scroll arrows show. OpenMenu opens a one-column menu in a 300 x 600 window, using a display that
 * ScopedScreen adds for the length of each test. It sends keys straight to the look's key handler
 * and takes snapshots to find which row is highlighted and in full sight.
 */
#include <gtest/gtest.h>

#include "ui/MenuInWindowLook.h"

namespace
{
/** A window's shape: the window, one content component covering it, and inside that
    a main component (fitted by a transform or not) holding a panel with a box. */
struct WindowShape
{
    // sibling stays unattached until a test adds it beside main.
    juce::Component window, content, main, panel, box, sibling;

    explicit WindowShape (float fitScale)
    {
        window.setBounds (0, 0, 600, 400);
        window.addAndMakeVisible (content);
        content.setBounds (window.getLocalBounds());
        content.addAndMakeVisible (main);
        // Sizes main as the window divided by the scale, so that once scaled it covers the window:
        // at 0.62 it is 968 x 645 and shows as about 600 x 400.
        main.setBounds (0, 0, juce::roundToInt (600 / fitScale), juce::roundToInt (400 / fitScale));
        main.setTransform (juce::AffineTransform::scale (fitScale));
        main.addAndMakeVisible (panel);
        panel.setBounds (10, 10, 300, 200);
        panel.addAndMakeVisible (box);
        box.setBounds (20, 20, 120, 22);
    }
};
} // namespace

TEST (MenuInWindowLook, HostsAMenuInTheOutermostComponentThatCoversTheWindow)
{
    for (const float fitScale : { 1.0f, 0.62f })
    {
        WindowShape shape (fitScale);
        // A main component covering the whole window hosts the menu even under a scale transform.
        // A sibling beside it, a smaller size or a hidden main sends the menu to the content
        // instead.
        EXPECT_EQ (&MenuInWindowLook::menuHostFor (shape.box), &shape.main)
            << "a menu takes the scale the content is fitted at: " << fitScale;

        // Beside the main component, the content itself hosts it.
        shape.content.addAndMakeVisible (shape.sibling);
        EXPECT_EQ (&MenuInWindowLook::menuHostFor (shape.box), &shape.content);
    }

    WindowShape smaller (1.0f);
    smaller.main.setSize (300, 400);
    EXPECT_EQ (&MenuInWindowLook::menuHostFor (smaller.box), &smaller.content)
        << "a component that leaves part of the window uncovered would cut the menu short";

    WindowShape hidden (1.0f);
    hidden.main.setVisible (false);
    EXPECT_EQ (&MenuInWindowLook::menuHostFor (hidden.box), &hidden.content);

    // A box that is the only component of its window hosts no menu of its own.
    juce::Component window, box;
    window.setBounds (0, 0, 200, 30);
    window.addAndMakeVisible (box);
    box.setBounds (window.getLocalBounds());
    EXPECT_EQ (&MenuInWindowLook::menuHostFor (box), &window);
}

TEST (MenuInWindowLook, KeepsAParentTheMenuNamesAndLeavesAMenuOffAnyWindowOnTheDesktop)
{
    MenuInWindowLook look;
    WindowShape shape (1.0f);
    juce::ComboBox box;
    shape.panel.addAndMakeVisible (box);

    juce::Label label;
    // The options built for a combo box name the box as target. With no desktop window and no
    // parent given there is no parent, while a parent given explicitly is kept.
    const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), nullptr) << "the window is not on the desktop";
    EXPECT_EQ (look.getParentComponentForMenuOptions (options.withParentComponent (&shape.panel)), &shape.panel);
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

namespace
{
/** Notes what a snapshot of a menu shows: the highlighted row's text and the scroll arrows. */
struct WatchedLook : MenuInWindowLook
{
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override
    {
        // Records the text before drawing as usual, so a snapshot can tell which row carried the
        // highlight.
        if (isHighlighted)
            highlighted.add (text);

        MenuInWindowLook::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                             text, shortcutKeyText, icon, textColour);
    }

    void drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow) override
    {
        (isScrollUpArrow ? upArrow : downArrow) = true;
        MenuInWindowLook::drawPopupMenuUpDownArrow (g, width, height, isScrollUpArrow);
    }

    juce::StringArray highlighted;
    bool upArrow = false, downArrow = false;
};

juce::String presetName (int index)
{
    // Pads to four digits: index 0 gives "Preset 0001" and index 999 gives "Preset 1000", and
    // getTrailingIntValue reads the number back.
    return "Preset " + juce::String (index + 1).paddedLeft ('0', 4);
}

/** A screen for menus to measure themselves against: the tests run without a display. */
struct ScopedScreen
{
    ScopedScreen()
    {
        juce::Displays::Display screen;
        // Adds a single main display of 1920 x 1080.
        screen.totalArea = screen.userArea = { 0, 0, 1920, 1080 };
        screen.isMain = true;
        displays().displays.add (screen);
    }

    // Removes the display again, so it lives only as long as the menu.
    ~ScopedScreen() { displays().displays.clear(); }

    // getDisplays is const, so the cast is what lets a display be added and cleared.
    static juce::Displays& displays() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }
};

/** A menu opened in a window of 300 x 600 under a button, drawn with the watched look. */
struct OpenMenu
{
    explicit OpenMenu (const juce::PopupMenu& items)
    {
        window.setBounds (0, 0, 300, 600);
        window.addAndMakeVisible (button);
        button.setBounds (10, 10, 100, 20);

        juce::PopupMenu menu (items);
        menu.setLookAndFeel (&look);
        // Given the window as parent, the menu opens as the window's last child, which is taken as
        // the menu window. A single column keeps the rows in one list.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button).withParentComponent (&window)
                                                      .withMaximumNumColumns (1));
        menuWindow = window.getChildComponent (window.getNumChildComponents() - 1);
    }

    ~OpenMenu() { juce::PopupMenu::dismissAllActiveMenus(); }

    void press (int keyCode, int times = 1)
    {
        // Keys go straight to the look's key handler, so the look's own navigation is what gets
        // tested.
        for (int i = 0; i < times; ++i)
            look.menuKeyPressed (*menuWindow, juce::KeyPress (keyCode));
    }

    /** The text of the highlighted row in a picture of the menu, empty if no row shows it;
        a row that a scroll arrow covers does not count. */
    juce::String shownHighlight()
    {
        look.highlighted.clear();
        look.upArrow = look.downArrow = false;
        // Paints the whole menu. Any result other than exactly one highlighted draw counts as no
        // highlight shown.
        menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());

        if (look.highlighted.size() != 1)
            return {};

        for (auto* row : menuWindow->getChildren())
        {
            // Skips rows that lie partly outside the menu or inside a 24 px strip under a scroll
            // arrow.
            if (! menuWindow->getLocalBounds().contains (row->getBounds())
                || (look.upArrow && row->getY() < 24) || (look.downArrow && row->getBottom() > menuWindow->getHeight() - 24))
                continue;

            // Rows are drawn only where they are in sight: find the highlighted one among those.
            look.highlighted.clear();
            // Paints each remaining row alone; the one that draws a highlight is the highlighted
            // row in full sight.
            row->createComponentSnapshot (row->getLocalBounds());
            if (look.highlighted.size() == 1)
                return look.highlighted[0];
        }

        // A highlight was drawn, but on no row that is in full sight.
        return "(covered or cut)";
    }

    /** How many rows are wholly in sight, under no scroll arrow. */
    int rowsInSight()
    {
        // Paints once to refresh the scroll arrow flags that the count depends on.
        shownHighlight();
        int n = 0;
        for (auto* row : menuWindow->getChildren())
            n += menuWindow->getLocalBounds().contains (row->getBounds()) && ! (look.upArrow && row->getY() < 24)
                 && ! (look.downArrow && row->getBottom() > menuWindow->getHeight() - 24);
        return n;
    }

    ScopedScreen screen;
    WatchedLook look;
    juce::Component window;
    juce::TextButton button;
    juce::Component* menuWindow = nullptr;
};

juce::PopupMenu presets (int count)
{
    juce::PopupMenu menu;
    for (int i = 0; i < count; ++i)
        menu.addItem (i + 1, presetName (i));
    return menu;
}
} // namespace

TEST (MenuInWindowLook, UpAndDownPastTheVisibleRowsKeepTheHighlightInSight)
{
    OpenMenu open (presets (1000));
    ASSERT_NE (open.menuWindow, nullptr);
    // Fewer than 60 rows in sight out of 1000 forces the menu to scroll.
    ASSERT_LT (open.rowsInSight(), 60) << "the list must be longer than the window";

    for (int downs = 1; downs <= 80; ++downs)
    {
        open.press (juce::KeyPress::downKey);
        // The first Down highlights row 0, so after n Downs the highlight is on row n - 1.
        ASSERT_EQ (open.shownHighlight(), presetName (downs - 1)) << downs << " Downs";
    }

    for (int ups = 1; ups <= 80; ++ups)
    {
        open.press (juce::KeyPress::upKey);
        // Ups come back from row 79: the 79th Up reaches row 0 and the 80th wraps to row 999,
        // since (79 - 80 + 1000) % 1000 = 999.
        ASSERT_EQ (open.shownHighlight(), presetName ((79 - ups + 1000) % 1000)) << ups << " Ups";
    }

    open.press (juce::KeyPress::upKey, 60);
    // From row 999, 60 more Ups end on row 939.
    EXPECT_EQ (open.shownHighlight(), presetName (939)) << "60 Ups from the first row, past the wrap to the last";

    // Rows out of sight are hidden, the others shown.
    int shown = 0;
    for (auto* row : open.menuWindow->getChildren())
    {
        // A row counts as in sight if it overlaps the menu at all, and only such rows are visible.
        const bool inSight = row->getBounds().intersects (open.menuWindow->getLocalBounds());
        EXPECT_EQ (row->isVisible(), inSight) << row->getY();
        shown += inSight;
    }
    EXPECT_LT (shown, 60);
}

TEST (MenuInWindowLook, HomeEndPageUpAndPageDownMoveTheHighlightAndKeepItInSight)
{
    using K = juce::KeyPress;
    // A row, or a page (the rows in sight before the last key, less one) from the row
    // highlighted before it.
    constexpr int pageDown = -1, pageUp = -2;

    // Keys pressed in a fresh menu, and the row then highlighted.
    struct Case { const char* name; std::vector<int> keys; int row; };
    const Case cases[] = {
        { "End with nothing highlighted", { K::endKey }, 999 },
        { "Home with nothing highlighted", { K::homeKey }, 0 },
        { "Page Down with nothing highlighted", { K::pageDownKey }, 0 },
        { "Page Up with nothing highlighted", { K::pageUpKey }, 999 },
        { "End from the first row", { K::downKey, K::endKey }, 999 },
        { "Home from the last row", { K::endKey, K::homeKey }, 0 },
        { "Home from the middle", { K::endKey, K::pageUpKey, K::pageUpKey, K::homeKey }, 0 },
        { "End from the middle", { K::homeKey, K::pageDownKey, K::endKey }, 999 },
        { "Page Down from the first row", { K::homeKey, K::pageDownKey }, pageDown },
        { "a second Page Down", { K::homeKey, K::pageDownKey, K::pageDownKey }, pageDown },
        { "Page Up after two Page Downs", { K::homeKey, K::pageDownKey, K::pageDownKey, K::pageUpKey }, pageUp },
        { "Page Up from the last row", { K::endKey, K::pageUpKey }, pageUp },
        { "Page Down stops at the last row", { K::endKey, K::upKey, K::pageDownKey }, 999 },
        { "Page Up stops at the first row", { K::homeKey, K::downKey, K::pageUpKey }, 0 },
        { "Page Up on the first row stays", { K::homeKey, K::pageUpKey }, 0 },
        { "Page Down on the last row stays", { K::endKey, K::pageDownKey }, 999 },
    };

    for (const auto& c : cases)
    {
        OpenMenu open (presets (1000));
        for (size_t i = 0; i + 1 < c.keys.size(); ++i)
            open.press (c.keys[i]);

        // The page is measured before the last key: with 21 rows in sight it is 20, and Home then
        // Page Down would end on row 20.
        const int page = open.rowsInSight() - 1;
        ASSERT_GT (page, 15) << c.name;
        // The number in the row text less one gives the row index. With nothing highlighted the
        // text is empty and this gives -1, a value no page case uses.
        const int before = open.shownHighlight().getTrailingIntValue() - 1;

        open.press (c.keys.back());
        const int row = c.row == pageDown ? before + page : c.row == pageUp ? before - page : c.row;
        EXPECT_EQ (open.shownHighlight(), presetName (row)) << c.name;
    }
}

TEST (MenuInWindowLook, HomeAndEndSkipRowsNoKeyCanChoose)
{
    // Disabled items and separators at both ends must never be highlighted, so Home and End stop
    // on the first and last rows that can be chosen.
    juce::PopupMenu menu;
    menu.addItem (1, "Off", false);
    menu.addSeparator();
    menu.addItem (2, "First");
    menu.addItem (3, "Second");
    menu.addItem (4, "Last");
    menu.addSeparator();
    menu.addItem (5, "Off too", false);

    OpenMenu open (menu);
    open.press (juce::KeyPress::endKey);
    EXPECT_EQ (open.shownHighlight(), "Last");
    open.press (juce::KeyPress::homeKey);
    EXPECT_EQ (open.shownHighlight(), "First");
    // The whole menu fits in sight, so one Page Down goes from the first choosable row to the
    // last.
    open.press (juce::KeyPress::pageDownKey);
    EXPECT_EQ (open.shownHighlight(), "Last") << "a menu in sight whole is one page";
}
