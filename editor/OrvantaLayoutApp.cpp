#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorContent.h"
#include "editor/EditorWindow.h"
#include "editor/UserInstanceLock.h"
#include "ui/LayoutStore.h"
#include "ui/MenuInWindowLook.h"
#include "ui/platform/DesktopScale.h"
#include "ui/platform/SystemQuitRequests.h"

#include <memory>

/** The OrvantaLayout program: one editor window; a second start by the same user
    ends at once. */
class LayoutEditorApp : public juce::JUCEApplication
{
public:
    using Window = EditorWindow;

    const juce::String getApplicationName() override { return "OrvantaLayout"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }

    // The framework's own check locks one file for the whole machine; the lock
    // taken in initialise lives in the user's application-data folder instead.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        lock = std::make_unique<UserInstanceLock> (
            LayoutStore::getDefaultFile().getSiblingFile (".OrvantaLayout.lock"));

        if (lock->isHeldElsewhere())
        {
            quit();
            return;
        }

        DesktopScale::applyToDesktop();

        // Nobody may be left to answer a box: unsaved changes are kept for the next
        // start, and the editor quits without one.
        quitRequests = std::make_unique<SystemQuitRequests> ([this] (SystemQuitRequests::Ending)
        {
            if (window != nullptr && window->content != nullptr)
                window->content->keepUnsavedChanges();
            quit();
        });

        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        window = std::make_unique<Window>();
    }

    void shutdown() override
    {
        auto closing = std::move (window);
        closing.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->tryToClose();
        else
            quit();
    }

private:
    /** The default look: menus without a look of their own open inside the window. */
    MenuInWindowLook look;
    std::unique_ptr<UserInstanceLock> lock;
    std::unique_ptr<SystemQuitRequests> quitRequests;
    std::unique_ptr<Window> window;
};

START_JUCE_APPLICATION (LayoutEditorApp)
