#pragma once

// File tests run with HOME (and TMPDIR) pointing at a fresh folder, so nothing
// reaches the user's own ~/.config/Orvanta; FileSizeLimit makes writes fail the
// way a full disk does, which also holds for root.

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace enginetest
{
class TempHome
{
public:
    TempHome()
    {
        char pattern[] = "/tmp/orvanta-engine-home-XXXXXX";
        folder = juce::File (juce::String (mkdtemp (pattern)));
        oldHome = std::getenv ("HOME");
        oldTmp = std::getenv ("TMPDIR");
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        folder.getChildFile ("tmp").createDirectory();
        setenv ("TMPDIR", folder.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        restore ("HOME", oldHome);
        restore ("TMPDIR", oldTmp);
        folder.deleteRecursively();
    }

    juce::File folder;

private:
    static void restore (const char* name, const juce::String& value)
    {
        if (value.isEmpty())
            unsetenv (name);
        else
            setenv (name, value.toRawUTF8(), 1);
    }

    juce::String oldHome, oldTmp;
};

/** While it lives, no file this process writes can grow beyond maxBytes. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        getrlimit (RLIMIT_FSIZE, &old);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = maxBytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit old {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace enginetest
