#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** For a whole test program (a global test environment): a framework assertion fails the
    test that runs when it is logged, on whichever thread it is logged. Builds log every
    failed jassert (JUCE_LOG_ASSERTIONS); the sanitizer build also compiles the framework's
    debug-only checks in. An AssertionCounter alive at the time takes the assertion in its
    stead. Other messages go to the error output, as without a logger. */
struct AssertionsFailTests : testing::Environment, juce::Logger
{
    void SetUp() override { juce::Logger::setCurrentLogger (this); }
    void TearDown() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        else
            juce::Logger::outputDebugString (message);
    }
};
