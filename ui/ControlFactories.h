#pragma once

#include "ui/DotButton.h"
#include "ui/Knob.h"
#include "ui/PanelButton.h"
#include "ui/PowerButton.h"

#include <memory>

/** A dot button of the colour: no text, pointing-hand cursor, no keyboard focus. */
std::unique_ptr<DotButton> makeDotButton (juce::Colour colour);

/** A panel button with the text and colour. */
std::unique_ptr<PanelButton> makePanelButton (const char* text, juce::Colour colour);

/** Draws a panel's title at the layout rectangle of prefix + ".title"
    (built-in: 22, 16, 80, 18). */
void drawPanelTitle (juce::Graphics& g, const juce::String& title, const juce::String& prefix);

/** Shows the combo box's items as a pop-up menu under the target; a chosen item
    is selected with a synchronous change notification, if the box still exists. */
void showComboAsMenu (juce::ComboBox& combo, juce::Component& target);
