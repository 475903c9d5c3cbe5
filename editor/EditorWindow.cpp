#include "editor/EditorWindow.h"

#include "editor/EditorContent.h"
#include "editor/EditorPalette.h"

namespace
{
constexpr int maxWidth = 1700;
constexpr int maxHeight = 940;
constexpr int frameCheckMs = 50;
constexpr int maxFrameChecks = 100;
const juce::String appName ("OrvantaLayout");
}

EditorWindow::EditorWindow()
    : juce::DocumentWindow (appName, EditorPalette::background, juce::DocumentWindow::allButtons, false)
{
    // The window joins the desktop only once it has its size, so it never shows at a default one.
    setUsingNativeTitleBar (true);

    content = new EditorContent();
    content->onDirtyChanged = [this] (bool isDirty) { setName (isDirty ? appName + " *" : appName); };
    setContentOwned (content, false);
    setResizable (true, true);

    fitToWorkArea();
    addToDesktop();
    setVisible (true);
    startTimer (frameCheckMs);
}

juce::Rectangle<int> EditorWindow::boundsForWorkArea (juce::Rectangle<int> workArea, juce::BorderSize<int> frame)
{
    const int width = juce::jlimit (0, maxWidth, workArea.getWidth() - frame.getLeftAndRight());
    const int height = juce::jlimit (0, maxHeight, workArea.getHeight() - frame.getTopAndBottom());
    const auto outer = workArea.withSizeKeepingCentre (width + frame.getLeftAndRight(), height + frame.getTopAndBottom());
    return frame.subtractedFrom (outer);
}

void EditorWindow::fitToWorkArea()
{
    juce::Rectangle<int> workArea (maxWidth, maxHeight);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        workArea = display->userArea;

    juce::BorderSize<int> frame;
    if (const auto* peer = getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;

    setBounds (boundsForWorkArea (workArea, frame));
}

void EditorWindow::timerCallback()
{
    const auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    const bool known = frame && ! frame->isEmpty();

    if (known)
        fitToWorkArea();

    if (known || ++frameChecks >= maxFrameChecks)
        stopTimer();
}

EditorWindow::~EditorWindow()
{
    // Off the desktop first: with the window still showing, every child taken away
    // asks the X server whether the window is minimised, one round trip each.
    removeFromDesktop();
}

void EditorWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow() && content != nullptr)
        content->windowActivated();
}

void EditorWindow::closeButtonPressed()
{
    tryToClose();
}

void EditorWindow::tryToClose()
{
    if (content == nullptr || ! content->hasUnsavedChanges())
    {
        juce::JUCEApplicationBase::quit();
        return;
    }

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Unsaved changes")
                             .withMessage ("Save the layout before closing?")
                             .withButton ("Save")
                             .withButton ("Discard")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);

    juce::Component::SafePointer<EditorWindow> safeThis (this);
    juce::AlertWindow::showAsync (options, [safeThis] (int result)
    {
        if (safeThis == nullptr)
            return;

        if (result == 2 || safeThis->content == nullptr)
        {
            juce::JUCEApplicationBase::quit();
            return;
        }

        // A failed save leaves the window open with its changes and the error in the
        // status line; so does an answer other than Overwrite about a file changed on disk.
        if (result == 1)
        {
            safeThis->content->saveCheckingDisk ([] (bool saved)
            {
                if (saved)
                    juce::JUCEApplicationBase::quit();
            });
        }

        if (safeThis != nullptr && safeThis->content != nullptr)
            safeThis->content->giveKeysToCanvas(); // the box's buttons had them
    });
}
