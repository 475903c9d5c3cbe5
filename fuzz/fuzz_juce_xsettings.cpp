// libFuzzer target: the desktop's XSETTINGS property and resource text on arbitrary bytes.
#include "ui/platform/DesktopScale.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The same bytes are read both as an XSETTINGS property, for two names, and as resource text, so
// one input exercises all three readers.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto dpi = DesktopScale::findXSettingsInteger (data, size, "Xft/DPI");
    const auto windowScale = DesktopScale::findXSettingsInteger (data, size, "Gdk/WindowScalingFactor");
    const auto resourceDpi = DesktopScale::findResourceDpi ({ reinterpret_cast<const char*> (data), size });

    // Whatever the bytes held, the chosen scale must land within 0.5 to 4.0, else the run traps.
    const auto scale = DesktopScale::chooseScale ({ windowScale, dpi, resourceDpi }, 1.0);
    if (! (scale >= 0.5 && scale <= 4.0))
        __builtin_trap();
    return 0;
}
