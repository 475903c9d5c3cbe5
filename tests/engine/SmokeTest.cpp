/*
 * Checks only that the test program links against JUCE and can use a juce::String.
 */
#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
TEST(Smoke, JuceLinks) { EXPECT_EQ(juce::String("a").length(), 1); }
