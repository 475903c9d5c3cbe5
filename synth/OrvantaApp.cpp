#include <juce_gui_basics/juce_gui_basics.h>

#include "synth/MainWindow.h"
#include "ui/MenuInWindowLook.h"
#include "ui/platform/DesktopScale.h"
#include "ui/platform/SystemQuitRequests.h"

#include <memory>
#include <thread>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
/** The C library hands the top of its heap back to the system once enough of it is free,
    with a limit it moves as blocks come and go. A redraw at every screen refresh takes
    and frees blocks of some hundred kilobytes (the edge tables of the paths it fills);
    where the heap's top then lies just above that limit, each frame grows the heap and
    gives it back, and every give-back stops each processor that runs a thread of the
    program (the audio thread's too) to flush its address cache. Fixed limits keep what
    a frame frees for the next one; larger blocks still go straight to and from the system. */
void keepFreedMemoryForReuse()
{
   #if defined(__GLIBC__)
    mallopt (M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    mallopt (M_TRIM_THRESHOLD, 64 * 1024 * 1024);
   #endif
}
} // namespace

/** The Orvanta program: one main window holding the instrument. */
class OrvantaApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Orvanta"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }

    void initialise (const juce::String&) override
    {
        keepFreedMemoryForReuse();

        // The first text measured makes JUCE open every font file of the system, and the
        // desktop's first use asks for its theme and scale (without an XSETTINGS manager
        // by running gsettings twice). Nothing else touches the fonts until the window is
        // built, so they are read on a thread of their own while the desktop starts and
        // its scale is taken.
        std::thread fontScan ([] { juce::Font::findAllTypefaceNames(); });
        juce::Desktop::getInstance().getDisplays();
        DesktopScale::applyToDesktop();
        fontScan.join();

        // A logout, a shutdown, a closed terminal, Ctrl+C and the X server's end quit as
        // the close box does. The event in hand when the X server is found gone reports
        // the window as 0 x 0; from then on the window no longer follows its content's size.
        quitRequests = std::make_unique<SystemQuitRequests> ([this] (SystemQuitRequests::Ending ending)
        {
            if (ending == SystemQuitRequests::Ending::displayLost && mainWindow != nullptr)
                mainWindow->setContentOwned (mainWindow->getContentComponent(), false);

            systemRequestedQuit();
        });

        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        mainWindow = std::make_unique<MainWindow>();
    }

    // The window's content writes the settings as it goes. The signal handlers stay
    // until the application object goes, so signals that come with the first one do
    // not end the process while it saves.
    void shutdown() override
    {
        mainWindow.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

private:
    /** The default look: menus without a look of their own open inside the window. */
    MenuInWindowLook look;
    std::unique_ptr<SystemQuitRequests> quitRequests;
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (OrvantaApp)
