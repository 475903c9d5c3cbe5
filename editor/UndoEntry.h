#pragma once

#include <juce_graphics/juce_graphics.h>

/** One step of the overlay's undo history: an id's state before a change. */
struct UndoEntry
{
    juce::String id;
    bool hadOverride = false;
    juce::Rectangle<int> bounds;
};
