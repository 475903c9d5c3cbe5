#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorContent;

/** The layout editor's one window: holds the editor content, fills the primary
    display's work area up to 1700 x 940, and asks before unsaved changes are lost. */
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow();

    void closeButtonPressed() override;

    /** Quits at once when clean; otherwise asks "Save", "Discard" or "Cancel". */
    void tryToClose();

    /** min (w, 1700) x min (h, 940) for a work area of w x h. */
    static juce::Rectangle<int> sizeForWorkArea (juce::Rectangle<int> workArea);

    /** Owned as the window's content component. */
    EditorContent* content = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
};
