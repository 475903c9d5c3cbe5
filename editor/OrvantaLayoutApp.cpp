#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorWindow.h"

#include <memory>

/** The OrvantaLayout program: one editor window; a second start ends at once. */
class LayoutEditorApp : public juce::JUCEApplication
{
public:
    using Window = EditorWindow;

    const juce::String getApplicationName() override { return "OrvantaLayout"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String&) override { window = std::make_unique<Window>(); }

    void shutdown() override
    {
        auto closing = std::move (window);
        closing.reset();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->tryToClose();
        else
            quit();
    }

private:
    std::unique_ptr<Window> window;
};

START_JUCE_APPLICATION (LayoutEditorApp)
