#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Canvas.h"

/** Scales the canvas for the viewport; its own size is the scaled canvas. */
class ZoomHolder : public juce::Component
{
public:
    ZoomHolder();

    /** Scales the canvas by z and sizes the holder to canvas size x z. */
    void setZoom (float z);

    float zoom = 1.0f;
    Canvas canvas;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomHolder)
};
