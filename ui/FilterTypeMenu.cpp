/*
 * Shows the filter type's name with an arrow; a click opens an asynchronous pop-up menu of every
 * type, and the pick is written into the shared params block. Menu item IDs are the type index
 * plus one, because a dismissed menu reports 0. choose converts back and ignores any result
 * outside 1..numTypes.
 */
#include "ui/FilterTypeMenu.h"

#include "engine/SynthParams.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace
{
using Spec = FilterParams::Spec;
// The number of types, counting indices from 0 to the highest choice.
constexpr int numTypes = Spec::type.highestChoice() + 1;
} // namespace

FilterTypeMenu::FilterTypeMenu (FilterParams* filterParams)
    : params (filterParams)
{
    // These colours apply only to menus this component opens, because each of them is given
    // menuLook.
    menuLook.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1c1c1c));
    menuLook.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe0e0e0));
    menuLook.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff555555));
    menuLook.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
}

FilterTypeMenu::~FilterTypeMenu()
{
    // An open menu still draws with menuLook.
    juce::PopupMenu::dismissAllActiveMenus();
}

void FilterTypeMenu::mouseDown (const juce::MouseEvent&)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLook);

    const auto current = params->type.load();
    // IDs start at 1 so that 0 stays free for "no choice"; the current type is shown ticked.
    for (int k = 1; k <= numTypes; ++k)
        menu.addItem (k, Spec::typeNames[k - 1], true, current == k - 1);

    // The callback runs after mouseDown returns, perhaps after this component is gone; the
    // SafePointer then reads null and the result is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                        [safe = juce::Component::SafePointer<FilterTypeMenu> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->choose (result);
                        });
}

void FilterTypeMenu::choose (int menuResult)
{
    // Also rejects 0, which is what a menu dismissed without a pick returns.
    if (menuResult <= 0 || menuResult > numTypes)
        return;

    params->type.exchange (menuResult - 1);
    repaint();

    if (onChange)
        onChange();
}

void FilterTypeMenu::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setColour (Palette::brightGold);
    g.setFont (makeFont (13.0f, juce::Font::bold));
    // The index is clamped so that an out-of-range stored type still names a real type.
    g.drawText (Spec::typeNames[juce::jlimit (0, numTypes - 1, params->type.load())],
                juce::Rectangle<int> (0, 0, getWidth() - 20, getHeight()), juce::Justification::centredLeft, true);

    juce::Path arrow;
    // An arrow 8 px wide and 5 px tall, placed inside the 20 px kept clear of the text.
    arrow.addTriangle (w - 14.0f, h / 2.0f - 2.0f, w - 6.0f, h / 2.0f - 2.0f, w - 10.0f, h / 2.0f + 3.0f);
    g.fillPath (arrow);
}
