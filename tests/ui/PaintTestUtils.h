#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// What is written to the error output while it watches. (A failed jassert goes to the
// test program's logger instead, and fails the test by itself: AssertionsFailTests.)
struct AssertionWatch
{
    AssertionWatch() { testing::internal::CaptureStderr(); }
    std::string take() { return testing::internal::GetCapturedStderr(); }
};

/** Paints the component and its children into an image of its size (at least 1 x 1). */
inline juce::Image paintInto (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** Records every area that a visible component asks to be drawn again, also without a
    window. Made by countRepaints; the component owns it. */
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (juce::Component& c) : component (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.add (component.getLocalBounds()); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
    void releaseResources() override {}

    int count() const { return areas.getNumRectangles(); }
    void clear() { areas.clear(); }

    juce::Component& component;
    juce::RectangleList<int> areas;
};

/** Starts counting the component's repaints (from none). */
inline RepaintCounter& countRepaints (juce::Component& c)
{
    auto* counter = new RepaintCounter (c);
    c.setCachedComponentImage (counter);
    counter->clear();
    return *counter;
}
