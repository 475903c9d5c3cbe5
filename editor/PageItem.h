#pragma once

#include <juce_core/juce_core.h>

/** One editable item of a page: a child control with that component ID, or a
    drawn text or shape registered in the LayoutStore's drawn ids. */
struct PageItem
{
    juce::String id;
    bool drawn = false;
};
