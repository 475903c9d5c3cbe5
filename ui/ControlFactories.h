#pragma once

#include "ui/DotButton.h"
#include "ui/Knob.h"
#include "ui/PanelButton.h"
#include "ui/PowerButton.h"

#include <atomic>
#include <memory>

/** A dot button of the colour: no text, pointing-hand cursor, no keyboard focus. */
std::unique_ptr<DotButton> makeDotButton (juce::Colour colour);

/** A panel button with the text and colour. */
std::unique_ptr<PanelButton> makePanelButton (const char* text, juce::Colour colour);

/** A "Mute" panel button that toggles the flag and shows it by colour. */
std::unique_ptr<PanelButton> makeMuteButton (std::atomic<bool>& muted, const char* id, const char* tooltip,
                                             juce::Colour offColour, juce::Colour mutedColour);

/** Sets up a panel's choice box: id, items from id 1, look, left-aligned light text
    and arrow, no keyboard focus, tooltip. */
void setUpChoiceBox (juce::ComboBox& box, const char* id, const juce::StringArray& items,
                     juce::LookAndFeel& look, const char* tooltip);

/** Draws a panel's title at the layout rectangle of prefix + ".title"
    (built-in: 22, 16, 80, 18). */
void drawPanelTitle (juce::Graphics& g, const juce::String& title, const juce::String& prefix);

/** The combo box's items as a menu, with its selected item ticked. */
juce::PopupMenu comboMenu (juce::ComboBox& combo);

/** Shows comboMenu of the combo box as a pop-up menu under the target; a chosen item
    is selected with a synchronous change notification, if the box still exists. */
void showComboAsMenu (juce::ComboBox& combo, juce::Component& target);
