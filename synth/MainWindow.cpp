#include "synth/MainWindow.h"

#include "ui/MainComponent.h"

MainWindow::MainWindow()
    : juce::DocumentWindow ("Orvanta", juce::Colour (0xff000000), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (false), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    // Made after the window is shown: made before, it let the window's first peer
    // (128 x 128, replaced when the native title bar is chosen) show at start on X11.
    tooltipWindow = std::make_unique<juce::TooltipWindow>();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
