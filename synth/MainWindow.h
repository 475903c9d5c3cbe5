#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The instrument's one window: native title bar, not resizable, sized by its
    MainComponent. Closing it quits the application at once. Its tooltip window
    shows the tooltip of the control the mouse rests on. */
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow();

    void closeButtonPressed() override;

private:
    juce::TooltipWindow tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
