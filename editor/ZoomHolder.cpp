#include "editor/ZoomHolder.h"

#include <cmath>

ZoomHolder::ZoomHolder()
{
    addAndMakeVisible (canvas);
    setZoom (1.0f);
}

void ZoomHolder::setZoom (float z)
{
    zoom = z;
    canvas.setTransform (juce::AffineTransform::scale (z));

    // nearbyint under the default rounding mode rounds halves to even.
    setSize ((int) std::nearbyint ((double) canvas.getWidth() * z),
             (int) std::nearbyint ((double) canvas.getHeight() * z));
}
