#include "tests/ui/AssertionsFailTests.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// The UI tests share one JUCE GUI initialisation for the whole run; no display is
// needed, and none is used: an X server that happens to run (another program's, or
// an end-to-end test's) could go away mid-test and take the process with it. HOME and TMPDIR point at a fresh folder so that nothing reaches the
// user's own ~/.config/Orvanta and test programs running side by side never share
// a temporary file.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::AddGlobalTestEnvironment (new AssertionsFailTests);

    if (setenv ("DISPLAY", ":-1", 1) != 0) // a name no X server answers to
        return 1;

    char homeTemplate[] = "/tmp/orvanta-ui-tests-XXXXXX";
    const char* home = mkdtemp (homeTemplate);
    if (home == nullptr || setenv ("HOME", home, 1) != 0)
        return 1;

    const auto tmp = juce::File (home).getChildFile ("tmp");
    if (! tmp.createDirectory() || setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1) != 0)
        return 1;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceGui;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
