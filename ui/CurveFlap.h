#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/CurveEditor.h"
#include "ui/PanelButton.h"
#include "ui/PowerButton.h"

#include <memory>
#include <vector>

class ExpressionCurve;

/** One curve shown in a flap; the curve belongs to the engine. */
struct CurveEntry
{
    ExpressionCurve* curve = nullptr;
    juce::String label;
    juce::Colour colour;
};

/** A tall side panel with one curve editor, on/off button and "clear" button per
    curve, and a "clear all" that leaves every curve of the flap flat and off. */
class CurveFlap : public juce::Component
{
public:
    CurveFlap (const juce::String& title, const std::vector<CurveEntry>& entries);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Sets each on/off button from its curve without a notification and repaints the editors. */
    void syncFromEngine();

    juce::String title;
    std::vector<std::unique_ptr<CurveEditor>> editors;
    std::vector<std::unique_ptr<PanelButton>> clearButtons;
    std::vector<std::unique_ptr<PowerButton>> powerButtons;
    std::vector<ExpressionCurve*> curves;
    std::unique_ptr<PanelButton> clearAllButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveFlap)
};
