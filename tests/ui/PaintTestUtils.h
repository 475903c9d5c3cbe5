#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// Failed jasserts are logged to stderr in every build; a test captures stderr to see them.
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
