// With the X headers, for the display connection and the keyboard extension.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

#include "ui/platform/X11KeyRepeat.h"

bool X11KeyRepeat::askForDetectableAutoRepeat()
{
   #if JUCE_LINUX || JUCE_BSD
    // JUCE loads libX11 itself; the call has to go through its display connection,
    // because the setting belongs to the client that asks.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;

    void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return false;

    bool agreed = false;
    if (auto* setDetectable = reinterpret_cast<decltype (&XkbSetDetectableAutoRepeat)> (dlsym (library, "XkbSetDetectableAutoRepeat")))
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        Bool supported = 0;
        agreed = setDetectable (display, 1, &supported) != 0 && supported != 0;
    }

    dlclose (library);
    return agreed;
   #else
    return false;
   #endif
}
