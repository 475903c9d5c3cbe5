#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/CurvePoint.h"

#include <functional>

class ExpressionCurve;

/** Draws one expression curve and edits its points with the mouse: a click adds a
    point (or picks the one under the mouse) and drags it; a right click or a double
    click removes an interior point. The ends move only up and down. */
class CurveEditor : public juce::Component
{
public:
    CurveEditor (ExpressionCurve* curve, const juce::String& label, juce::Colour colour);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The point of the unit square under the mouse, each coordinate within [0, 1]. */
    CurvePoint toUnit (juce::Point<float> mouse) const;
    /** The pixel at which a point of the unit square is drawn. */
    juce::Point<float> toPixel (CurvePoint unit) const;
    /** Hands the points to the curve, repaints, then calls onChange. */
    void setCurvePoints (const juce::Array<CurvePoint>& newPoints);

    /** Called after each edit made with the mouse. */
    std::function<void()> onChange;
    ExpressionCurve* curve;
    juce::String label;
    juce::Colour colour;
    /** Index of the point being dragged, -1 when none. */
    int dragIndex = -1;

private:
    int plotWidth() const noexcept;
    int plotHeight() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};
