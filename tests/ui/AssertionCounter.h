#pragma once

#include <juce_core/juce_core.h>

/** Counts the framework's assertion failures (logged, as every build logs them) while
    alive, in place of the test program's logger, which would fail the test at once. */
struct AssertionCounter : juce::Logger
{
    AssertionCounter() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~AssertionCounter() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            failures.add (message);
    }

    juce::StringArray failures;
    juce::Logger* previous;
};
