/*
 * Maps mouse positions to points of an ExpressionCurve and back, and repaints the curve and its
 * points. Every edit copies curve->points, changes the copy and passes it through setCurvePoints,
 * so the curve, the repaint and onChange all see each step. dragIndex links a mouseDown to the
 * mouseDrag calls that follow it, and mouseUp clears it.
 */
#include "ui/CurveEditor.h"

#include "engine/ExpressionCurve.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace
{
// The plot's origin inside the component: 8 pixels of margin on each side and an 18-pixel band at
// the top for the label, matching the 16 and 26 that plotWidth and plotHeight subtract.
constexpr int left = 8;
constexpr int top = 18;
constexpr float pickRadius = 6.0f;

const juce::Colour background { 0xff2f2f2f };
} // namespace

CurveEditor::CurveEditor (ExpressionCurve* c, const juce::String& text, juce::Colour col)
    : curve (c), label (text), colour (col)
{
}

int CurveEditor::plotWidth() const noexcept { return juce::jmax (getWidth() - 16, 0); }
int CurveEditor::plotHeight() const noexcept { return juce::jmax (getHeight() - 26, 0); }

CurvePoint CurveEditor::toUnit (juce::Point<float> mouse) const
{
    const auto w = (float) plotWidth();
    const auto h = (float) plotHeight();

    // An empty plot area maps everything to 0 rather than to a division by zero.
    const auto x = w > 0.0f ? (mouse.x - (float) left) / w : 0.0f;
    // y is flipped so that 1 is at the top of the plot. Example: in a 150×60 editor the plot is
    // 134×34, and the mouse at (75, 35) maps to (0.5, 0.5).
    const auto y = h > 0.0f ? ((float) top + h - mouse.y) / h : 0.0f;
    return { juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y) };
}

juce::Point<float> CurveEditor::toPixel (CurvePoint unit) const
{
    const auto w = (float) plotWidth();
    const auto h = (float) plotHeight();
    return { (float) left + w * unit.x, (float) top + h - h * unit.y };
}

void CurveEditor::setCurvePoints (const juce::Array<CurvePoint>& newPoints)
{
    curve->setPoints (newPoints);
    repaint();

    if (onChange)
        onChange();
}

void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    auto points = curve->points;
    // Indexes of the two end points, which are never removed and never move sideways.
    const auto last = points.size() - 1;

    int found = -1;
    // The lowest-index point within pickRadius wins when points overlap.
    for (int i = 0; i < points.size(); ++i)
    {
        if (toPixel (points[i]).getDistanceFrom (e.position) <= pickRadius)
        {
            found = i;
            break;
        }
    }

    if (e.mods.isRightButtonDown() || e.getNumberOfClicks() > 1)
    {
        dragIndex = -1;

        // Only interior points can be removed; a click on an end point or on empty space removes
        // nothing.
        if (found > 0 && found < last)
        {
            points.remove (found);
            setCurvePoints (points);
        }
        return;
    }

    if (found >= 0)
    {
        dragIndex = found;
        repaint();
        return;
    }

    if (points.size() >= ExpressionCurve::maxPoints)
        return;

    const auto p = toUnit (e.position);
    // j starts at 1 and stops at last, so a new point always lands between the two ends, in x
    // order. Example: with x values 0, 0.5 and 1, a click at x 0.7 moves past 0.5 to j = 2 and is
    // inserted before the end point.
    int j = 1;
    while (j < last && points[j].x < p.x)
        ++j;

    points.insert (j, p);
    dragIndex = j;
    setCurvePoints (points);
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    auto points = curve->points;

    if (dragIndex < 0 || dragIndex >= points.size())
        return;

    const auto p = toUnit (e.position);
    auto& dragged = points.getReference (dragIndex);
    // Every point follows the mouse vertically; only interior points also follow it horizontally.
    dragged.y = p.y;

    if (dragIndex > 0 && dragIndex < points.size() - 1)
    {
        const auto before = points[dragIndex - 1].x;
        const auto after = points[dragIndex + 1].x;
        // Clamped between the neighbours' x, so a point can never pass another and the points stay
        // sorted by x.
        dragged.x = p.x < before ? before : (p.x > after ? after : p.x);
    }

    setCurvePoints (points);
}

void CurveEditor::mouseUp (const juce::MouseEvent&)
{
    dragIndex = -1;
    repaint();
}

void CurveEditor::paint (juce::Graphics& g)
{
    const auto w = plotWidth();
    const auto h = plotHeight();

    g.fillAll (background);

    g.setColour (Palette::lineGrey);
    // Three grid lines, at the quarters of the plot width.
    for (int k = 1; k <= 3; ++k)
        g.drawVerticalLine (left + (w * k) / 4, (float) top, (float) (top + h));

    g.setColour (colour);
    g.setFont (makeFont (13.0f, juce::Font::bold));
    g.drawText (label, juce::Rectangle<int> (6, 3, juce::jmax (getWidth() - 12, 0), 16),
                juce::Justification::topLeft, true);

    const auto& points = curve->points;
    if (points.isEmpty())
        return;

    juce::Path path;
    path.startNewSubPath (toPixel (points[0]));
    for (int i = 1; i < points.size(); ++i)
        path.lineTo (toPixel (points[i]));

    // The line is drawn light while the curve is on and grey while it is off.
    g.setColour (curve->on.load() ? juce::Colour (0xffe8e8e8) : juce::Colour (0xff777777));
    g.strokePath (path, juce::PathStrokeType (1.2f));

    for (int i = 0; i < points.size(); ++i)
    {
        const auto circle = juce::Rectangle<float> (7.0f, 7.0f).withCentre (toPixel (points[i]));
        g.setColour (background);
        g.fillEllipse (circle);
        g.setColour (i == dragIndex ? juce::Colour (0xffffd040) : juce::Colour (0xffe8e8e8));
        g.drawEllipse (circle, 1.3f);
    }
}
