#include <gtest/gtest.h>

#include "ui/MenuInWindowLook.h"

namespace
{
/** A window's shape: the window, one content component covering it, and inside that
    a main component (fitted by a transform or not) holding a panel with a box. */
struct WindowShape
{
    juce::Component window, content, main, panel, box, sibling;

    explicit WindowShape (float fitScale)
    {
        window.setBounds (0, 0, 600, 400);
        window.addAndMakeVisible (content);
        content.setBounds (window.getLocalBounds());
        content.addAndMakeVisible (main);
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
    const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), nullptr) << "the window is not on the desktop";
    EXPECT_EQ (look.getParentComponentForMenuOptions (options.withParentComponent (&shape.panel)), &shape.panel);
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}
