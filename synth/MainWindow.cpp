#include "synth/MainWindow.h"

#include "ui/MainComponent.h"

MainWindow::MainWindow()
    : juce::DocumentWindow ("Orvanta", juce::Colour (0xff000000), juce::DocumentWindow::allButtons, false)
{
    // The window joins the desktop only once it has its size, so it never shows at a default one.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (false), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    addToDesktop();
    setVisible (true);
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
