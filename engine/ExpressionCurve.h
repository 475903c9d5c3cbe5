#pragma once

#include <juce_core/juce_core.h>

#include "engine/CurvePoint.h"

#include <atomic>

// One controller-to-volume curve: up to 16 points in the unit square joined by
// straight lines, sampled into a 128-entry table read by the audio thread.
class ExpressionCurve
{
public:
    static constexpr int maxPoints = 16;

    ExpressionCurve();

    // (0, 0) and (1, 1).
    static juce::Array<CurvePoint> identityPoints();

    // Clamps, sorts (stable, by x), keeps at most 16, pins the ends to x 0 and 1.
    void setPoints (juce::Array<CurvePoint> newPoints);
    void rebuildTable();
    // "x,y x,y ..." as written by pointsToText; malformed pieces are skipped.
    void parsePoints (const juce::String& text);
    juce::String pointsToText() const;

    std::atomic<bool> on { true };
    juce::Array<CurvePoint> points;
    std::atomic<float> table[128];

private:
    JUCE_DECLARE_NON_COPYABLE (ExpressionCurve)
};
