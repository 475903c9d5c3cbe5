/*
 * Lays out a column of curve editors, each with an on/off button and a "clear" button, for curves
 * the engine owns. The constructor fills editors, clearButtons, powerButtons and curves in step,
 * so index i refers to the same entry in all four; syncFromEngine and resized depend on that. The
 * button callbacks write straight into the curves and then repaint the matching editor.
 */
#include "ui/CurveFlap.h"

#include "engine/ExpressionCurve.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace
{
void makeFlat (ExpressionCurve& curve)
{
    // The points are assigned directly rather than through setPoints, so the table is rebuilt
    // here.
    curve.points = ExpressionCurve::identityPoints();
    curve.rebuildTable();
}
} // namespace

CurveFlap::CurveFlap (const juce::String& flapTitle, const std::vector<CurveEntry>& entries)
    : title (flapTitle)
{
    for (const auto& entry : entries)
    {
        auto* curve = entry.curve;

        auto* editor = editors.emplace_back (std::make_unique<CurveEditor> (curve, entry.label, entry.colour)).get();
        addAndMakeVisible (*editor);

        auto* clear = clearButtons.emplace_back (std::make_unique<PanelButton> ("clear", juce::Colour (0xff4a4a4a))).get();
        // Clearing flattens the curve but leaves its on/off state unchanged.
        clear->onClick = [curve, editor]
        {
            makeFlat (*curve);
            editor->repaint();
        };
        addAndMakeVisible (*clear);

        auto* power = powerButtons.emplace_back (std::make_unique<PowerButton> (juce::Colour (0xff3f7fe0), juce::String(), 10.0f)).get();
        power->setToggleState (curve->on.load(), juce::dontSendNotification);
        power->setTooltip ("Curve on/off: when off, the controller does not change this volume");
        // The raw pointers in these lambdas point at objects the flap owns, and those objects live
        // as long as the buttons that hold the lambdas.
        power->onClick = [curve, editor, power]
        {
            curve->on.exchange (power->getToggleState());
            editor->repaint();
        };
        addAndMakeVisible (*power);

        curves.push_back (curve);
    }

    clearAllButton = std::make_unique<PanelButton> ("clear all", juce::Colour (0xff6a3df0));
    clearAllButton->onClick = [this]
    {
        for (auto* curve : curves)
        {
            makeFlat (*curve);
            curve->on.exchange (false);
        }

        for (auto& editor : editors)
            editor->repaint();

        // Set without a notification, so the power buttons' own onClick does not run again for
        // every curve.
        for (auto& power : powerButtons)
            power->setToggleState (false, juce::dontSendNotification);
    };
    addAndMakeVisible (*clearAllButton);
}

void CurveFlap::syncFromEngine()
{
    for (size_t i = 0; i < curves.size(); ++i)
    {
        powerButtons[i]->setToggleState (curves[i]->on.load(), juce::dontSendNotification);
        editors[i]->repaint();
    }
}

void CurveFlap::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (Palette::lineGrey);
    g.fillRect (0, 0, 3, getHeight());

    g.setColour (Palette::brightGold);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    g.drawText (title, 22, 9, 130, 18, juce::Justification::centredLeft, true);
}

void CurveFlap::resized()
{
    // Treated as at least 1 so a flap with no entries does not divide by zero.
    const auto n = juce::jmax ((int) editors.size(), 1);
    // The row pitch is capped at 68. Example: a height of 300 with two curves gives (300 − 44) / 2
    // = 128, which is capped to 68, so the editors are 60 tall at y 36 and 104.
    const auto step = juce::jmin ((getHeight() - 44) / n, 68);
    const auto editorHeight = step - 8;

    for (size_t i = 0; i < editors.size(); ++i)
    {
        const auto y = 36 + (int) i * step;
        editors[i]->setBounds (14, y, 150, editorHeight);
        powerButtons[i]->setBounds (168, y, 14, 14);
        // The 22-pixel clear button is centred vertically beside its editor.
        clearButtons[i]->setBounds (170, y + editorHeight / 2 - 11, 56, 22);
    }

    clearAllButton->setBounds (170, 8, 56, 20);
}
