/*
 * Builds and styles the small controls that the panels share, and turns a combo box into a pop-up
 * menu. The mute button writes straight into an atomic flag owned by the caller, and its colour
 * mirrors that flag. The title and combo helpers read the layout store or the combo's own menu at
 * the moment they are called.
 */
#include "ui/ControlFactories.h"

#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

std::unique_ptr<DotButton> makeDotButton (juce::Colour colour)
{
    return std::make_unique<DotButton> (colour);
}

std::unique_ptr<PanelButton> makePanelButton (const char* text, juce::Colour colour)
{
    // A null text becomes an empty label; any other text is read as UTF-8.
    return std::make_unique<PanelButton> (juce::String (juce::CharPointer_UTF8 (text != nullptr ? text : "")), colour);
}

std::unique_ptr<PanelButton> makeMuteButton (std::atomic<bool>& muted, const char* id, const char* tooltip,
                                             juce::Colour offColour, juce::Colour mutedColour)
{
    auto button = makePanelButton ("Mute", offColour);
    button->setComponentID (id);
    button->setTooltip (tooltip);
    auto* b = button.get();
    // The lambda holds a raw pointer to the button, which is safe to use because the button owns
    // its own onClick. The flag is captured by reference, so it must outlive the button.
    button->onClick = [b, &muted, offColour, mutedColour]
    {
        const bool nowMuted = ! muted.load();
        muted.exchange (nowMuted);
        b->colour = nowMuted ? mutedColour : offColour;
        b->repaint();
    };
    return button;
}

void setUpChoiceBox (juce::ComboBox& box, const char* id, const juce::StringArray& items,
                     juce::LookAndFeel& look, const char* tooltip)
{
    box.setComponentID (id);
    // Item ids start at 1 because a combo box uses id 0 to mean that nothing is selected.
    box.addItemList (items, 1);
    box.setLookAndFeel (&look);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setWantsKeyboardFocus (false);
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffcfcfcf));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffcfcfcf));
    box.setTooltip (tooltip);
}

void drawPanelTitle (juce::Graphics& g, const juce::String& title, const juce::String& prefix)
{
    // A rectangle stored under prefix + ".title" takes the place of the built-in one.
    const auto r = LayoutStore::getInstance().getBounds (prefix + ".title", { 22, 16, 80, 18 });
    g.setColour (Palette::brightGold);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    g.drawText (title, r, juce::Justification::centredLeft, true);
}

juce::PopupMenu comboMenu (juce::ComboBox& combo)
{
    // Works on a copy of the root menu, so setting the ticks leaves the box's own menu untouched.
    juce::PopupMenu menu (*combo.getRootMenu());
    const auto selectedId = combo.getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        // Items with id 0, such as separators, are skipped.
        if (item.itemID != 0)
            item.isTicked = item.itemID == selectedId;
    }

    return menu;
}

void showComboAsMenu (juce::ComboBox& combo, juce::Component& target)
{
    auto menu = comboMenu (combo);

    // The menu returns after this function has already returned, so the box is held through a
    // SafePointer in case it is deleted first. An id of 0 means the menu was dismissed without a
    // choice.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [safe = juce::Component::SafePointer<juce::ComboBox> (&combo)] (int id)
                        {
                            if (id != 0 && safe != nullptr)
                                safe->setSelectedId (id, juce::sendNotificationSync);
                        });
}
