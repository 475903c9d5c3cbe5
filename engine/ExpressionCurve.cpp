/*
 * Keeps a piecewise-linear curve's points valid and samples them into the 128-entry table the
 * audio thread reads. setPoints cleans and orders any input before rebuilding the table.
 * parsePoints and pointsToText convert the points to and from space-separated "x,y" text.
 */
#include "engine/ExpressionCurve.h"

#include <algorithm>
#include <cmath>

juce::Array<CurvePoint> ExpressionCurve::identityPoints()
{
    return { CurvePoint { 0.0f, 0.0f }, CurvePoint { 1.0f, 1.0f } };
}

ExpressionCurve::ExpressionCurve()
{
    points = identityPoints();
    rebuildTable();
}

void ExpressionCurve::setPoints (juce::Array<CurvePoint> newPoints)
{
    // Non-finite points are dropped before the clamp, so no NaN coordinate reaches it.
    newPoints.removeIf ([] (const CurvePoint& p) { return ! std::isfinite (p.x) || ! std::isfinite (p.y); });

    for (auto& p : newPoints)
        p = { juce::jlimit (0.0f, 1.0f, p.x), juce::jlimit (0.0f, 1.0f, p.y) };

    // Fewer than two usable points, including empty input, fall back to the identity line.
    if (newPoints.size() < 2)
    {
        newPoints = identityPoints();
    }
    else
    {
        std::stable_sort (newPoints.begin(), newPoints.end(),
                          [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
        // Because the sort runs first, truncation keeps the 16 points with the lowest x.
        if (newPoints.size() > maxPoints)
            newPoints.removeRange (maxPoints, newPoints.size() - maxPoints);
        // Pinning the ends makes the segments span all of x 0 to 1; points at x 0.2 and 0.8 become
        // 0 and 1.
        newPoints.getReference (0).x = 0.0f;
        newPoints.getReference (newPoints.size() - 1).x = 1.0f;
    }

    points = std::move (newPoints);
    rebuildTable();
}

void ExpressionCurve::rebuildTable()
{
    const int numPoints = points.size();

    for (int v = 0; v < 128; ++v)
    {
        // Controller value v maps to x = v / 127, so 0 gives 0 and 127 gives 1.
        const float x = (float) v / 127.0f;
        float value = points.getLast().y;

        if (points[0].x >= x)
        {
            value = points[0].y;
        }
        else
        {
            for (int j = 1; j < numPoints; ++j)
            {
                const auto p0 = points[j - 1], p1 = points[j];
                if (p1.x >= x)
                {
                    const float dx = p1.x - p0.x;
                    // A vertical step (two points with equal x) takes the later point's y instead
                    // of dividing by zero. With points (0,0), (0.5,1), (1,1), v 32 gives x 0.252
                    // and value 0.504.
                    value = dx > 0.0f ? (x - p0.x) * (p1.y - p0.y) / dx + p0.y : p1.y;
                    break;
                }
            }
        }
        // Each entry is stored on its own, so a reader during a rebuild may see old and new
        // entries mixed.
        table[v].store (value, std::memory_order_relaxed);
    }
}

void ExpressionCurve::parsePoints (const juce::String& text)
{
    juce::Array<CurvePoint> found;

    for (const auto& piece : juce::StringArray::fromTokens (text, " ", ""))
    {
        const auto parts = juce::StringArray::fromTokens (piece, ",", "");
        if (parts.size() == 2)
            found.add ({ parts[0].getFloatValue(), parts[1].getFloatValue() });
    }
    setPoints (std::move (found));
}

juce::String ExpressionCurve::pointsToText() const
{
    juce::StringArray pieces;
    for (const auto& p : points)
        pieces.add (juce::String (p.x, 4) + "," + juce::String (p.y, 4));
    return pieces.joinIntoString (" ");
}
