#include <juce_gui_basics/juce_gui_basics.h>

#include "synth/MainWindow.h"
#include "ui/DesktopScale.h"

#include <memory>
#include <thread>

/** The Orvanta program: one main window holding the instrument. */
class OrvantaApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Orvanta"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }

    void initialise (const juce::String&) override
    {
        // The first text measured makes JUCE open every font file of the system, and the
        // desktop's first use asks for its theme and scale (without an XSETTINGS manager
        // by running gsettings twice). Nothing else touches the fonts until the window is
        // built, so they are read on a thread of their own while the desktop starts and
        // its scale is taken.
        std::thread fontScan ([] { juce::Font::findAllTypefaceNames(); });
        juce::Desktop::getInstance().getDisplays();
        DesktopScale::applyToDesktop();
        fontScan.join();

        mainWindow = std::make_unique<MainWindow>();
    }
    void shutdown() override { mainWindow.reset(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (OrvantaApp)
