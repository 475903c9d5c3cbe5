#include "editor/EditorWindow.h"

#include "editor/EditorContent.h"
#include "editor/EditorPalette.h"

namespace
{
constexpr int maxWidth = 1700;
constexpr int maxHeight = 940;
const juce::String appName ("OrvantaLayout");
}

EditorWindow::EditorWindow()
    : juce::DocumentWindow (appName, EditorPalette::background, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);

    content = new EditorContent();
    content->onDirtyChanged = [this] (bool isDirty) { setName (isDirty ? appName + " *" : appName); };
    setContentOwned (content, false);
    setResizable (true, true);

    juce::Rectangle<int> workArea (maxWidth, maxHeight);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        workArea = display->userArea;

    const auto size = sizeForWorkArea (workArea);
    centreWithSize (size.getWidth(), size.getHeight());
    setVisible (true);
}

juce::Rectangle<int> EditorWindow::sizeForWorkArea (juce::Rectangle<int> workArea)
{
    return { juce::jmin (workArea.getWidth(), maxWidth), juce::jmin (workArea.getHeight(), maxHeight) };
}

void EditorWindow::closeButtonPressed()
{
    tryToClose();
}

void EditorWindow::tryToClose()
{
    if (content == nullptr || ! content->dirty)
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

        if (result == 1 && safeThis->content != nullptr)
            safeThis->content->save();

        if (result == 1 || result == 2)
            juce::JUCEApplicationBase::quit();
    });
}
