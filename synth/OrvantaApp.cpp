#include <juce_gui_basics/juce_gui_basics.h>

#include "synth/MainWindow.h"

#include <memory>

/** The Orvanta program: one main window holding the instrument. */
class OrvantaApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Orvanta"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }

    void initialise (const juce::String&) override { mainWindow = std::make_unique<MainWindow>(); }
    void shutdown() override { mainWindow.reset(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (OrvantaApp)
