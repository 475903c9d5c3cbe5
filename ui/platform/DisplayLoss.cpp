#include "ui/platform/DisplayLoss.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace
{
std::function<void()> lossHandler;

// What the X library calls in place of exit() once its I/O error handler (the
// framework's, which has asked the message loop to stop) has returned. Returning lets
// the loop end; every later X call on the broken connection fails at once.
void letTheMessageLoopEnd (::Display* display, void*)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Events of a server that is gone would be handled with the failed answers of the
    // calls they make (a window of size 0): they are discarded unhandled.
    juce::X11Symbols::getInstance()->xSync (display, True);

    if (lossHandler)
        lossHandler();
}
} // namespace

void quitNormallyWhenTheDisplayIsLost (std::function<void()> onLoss)
{
    lossHandler = std::move (onLoss);

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    // The framework loads the X library at run time; this finds the copy it loaded.
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return;

    using ExitHandler = void (*) (::Display*, void*);
    using SetExitHandler = void (*) (::Display*, ExitHandler, void*);

    if (auto* set = reinterpret_cast<SetExitHandler> (dlsym (library, "XSetIOErrorExitHandler")))
        set (display, letTheMessageLoopEnd, nullptr);

    dlclose (library);
}
