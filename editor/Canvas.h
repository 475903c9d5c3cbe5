#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/CanvasOverlay.h"
#include "ui/MainComponent.h"

/** The instrument's window at its own size (flaps closed): a live MainComponent in
    editor mode with the editing overlay exactly above it. */
class Canvas : public juce::Component
{
public:
    Canvas();

    void resized() override;

    MainComponent mainComponent { true };
    CanvasOverlay overlay;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
};
