#include "ui/MenuInWindowLook.h"

juce::Component* MenuInWindowLook::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    auto* target = options.getTargetComponent();
    if (target == nullptr || ! target->getTopLevelComponent()->isOnDesktop())
        return nullptr;

    return &menuHostFor (*target);
}

juce::Component& MenuInWindowLook::menuHostFor (juce::Component& target)
{
    auto* host = target.getTopLevelComponent();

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

void MenuInWindowLook::preparePopupMenuWindow (juce::Component& menuWindow)
{
    if (! menuWindow.isOnDesktop())
        menuWindow.addKeyListener (&keyCatcher);
}

bool MenuInWindowLook::KeyCatcher::keyPressed (const juce::KeyPress& key, juce::Component* menuWindow)
{
    // The menu may close, and be deleted, inside its own handler.
    menuWindow->keyPressed (key);
    return true;
}

bool MenuInWindowLook::KeyCatcher::keyStateChanged (bool, juce::Component*)
{
    return true;
}
