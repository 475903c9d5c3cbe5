#pragma once

// One point of an expression curve, in the unit square. The engine keeps its own point
// type: it is built against JUCE's audio modules only, without the graphics module.
struct CurvePoint
{
    float x = 0.0f;
    float y = 0.0f;

    bool operator== (const CurvePoint& other) const noexcept { return x == other.x && y == other.y; }
    bool operator!= (const CurvePoint& other) const noexcept { return ! operator== (other); }
};
