// With the X headers, for the display connection and the property reads.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/platform/DesktopScale.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace
{
constexpr double referenceDpi = 96.0;
constexpr double smallestDpi = 48.0;
constexpr double largestDpi = 384.0;
constexpr double scaleStep = 1.0 / 16.0;
constexpr int largestWindowScale = 4;
/** The largest property read, in 32-bit units (256 KiB); a larger one is ignored. */
constexpr long maxPropertyLongs = 65536;

/** Reads an XSETTINGS property front to back; every read fails rather than pass the end. */
class XSettingsCursor
{
public:
    XSettingsCursor (const std::uint8_t* bytes, size_t length) : data (bytes), size (length) {}

    bool skip (size_t n)
    {
        if (n > size - pos)
            return false;
        pos += n;
        return true;
    }

    /** Skips n bytes and the padding that brings them to a multiple of four. */
    bool skipPadded (size_t n) { return skip (n) && skip ((4 - n % 4) % 4); }

    /** An unsigned number of 1, 2 or 4 bytes in the property's byte order. */
    std::optional<std::uint32_t> read (size_t bytes)
    {
        if (bytes > size - pos)
            return {};

        std::uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
        {
            const auto byte = data[pos + (mostSignificantFirst ? i : bytes - 1 - i)];
            value = (value << 8) | byte;
        }
        pos += bytes;
        return value;
    }

    std::string_view text (size_t length) const
    {
        return { reinterpret_cast<const char*> (data + pos), juce::jmin (length, size - pos) };
    }

    bool mostSignificantFirst = false;

private:
    const std::uint8_t* data;
    size_t size;
    size_t pos = 0;
};

std::string_view trimmed (std::string_view s)
{
    const auto first = s.find_first_not_of (" \t\r");
    if (first == std::string_view::npos)
        return {};
    return s.substr (first, s.find_last_not_of (" \t\r") - first + 1);
}

std::optional<double> scaleForDpi (double dpi)
{
    if (! (dpi >= smallestDpi && dpi <= largestDpi))
        return {};

    return std::round (dpi / referenceDpi / scaleStep) * scaleStep;
}
} // namespace

double DesktopScale::chooseScale (const Published& published, double juceScale)
{
    auto scale = published.xftDpi ? scaleForDpi (*published.xftDpi / 1024.0) : std::nullopt;
    if (! scale && published.resourceDpi)
        scale = scaleForDpi (*published.resourceDpi);

    const auto windowScale = published.windowScale.value_or (0);
    const bool hasWindowScale = windowScale >= 1 && windowScale <= largestWindowScale;

    // The font resolution already holds the integer scale; one below it is a desktop
    // that scales its windows further than its fonts, and the windows' scale holds.
    if (scale)
        return hasWindowScale ? juce::jmax ((double) windowScale, *scale) : *scale;

    return hasWindowScale ? (double) windowScale : juceScale;
}

std::optional<int> DesktopScale::findXSettingsInteger (const void* data, size_t size, const char* name)
{
    if (data == nullptr || name == nullptr)
        return {};

    // Byte order, 3 unused, serial, number of settings; then each setting: type, 1 unused,
    // name length, the name padded to 4, its last change's serial, and the value: an
    // integer (4), a string (length, then the bytes padded to 4) or a colour (4 x 2).
    XSettingsCursor cursor (static_cast<const std::uint8_t*> (data), size);
    const auto order = cursor.read (1);
    if (! order || *order > 1 || ! cursor.skip (3) || ! cursor.skip (4))
        return {};
    cursor.mostSignificantFirst = *order == 1;

    const auto count = cursor.read (4);
    if (! count)
        return {};

    const std::string_view wanted (name);
    std::optional<int> found;

    for (std::uint32_t i = 0; i < *count; ++i)
    {
        const auto type = cursor.read (1);
        if (! type || ! cursor.skip (1))
            return {};

        const auto nameLength = cursor.read (2);
        if (! nameLength)
            return {};

        const bool isWanted = cursor.text (*nameLength) == wanted;
        if (! cursor.skipPadded (*nameLength) || ! cursor.skip (4))
            return {};

        if (*type == 0)
        {
            const auto value = cursor.read (4);
            if (! value)
                return {};
            if (isWanted && ! found)
                found = (int) (std::int32_t) *value;
        }
        else if (*type == 1)
        {
            const auto length = cursor.read (4);
            if (! length || ! cursor.skipPadded (*length))
                return {};
        }
        else if (*type != 2 || ! cursor.skip (8))
        {
            return {};
        }
    }

    return found;
}

std::optional<double> DesktopScale::findResourceDpi (std::string_view resources)
{
    // One resource a line: its name, a colon, the value.
    while (! resources.empty())
    {
        const auto end = resources.find ('\n');
        const auto line = resources.substr (0, end);
        resources = end == std::string_view::npos ? std::string_view() : resources.substr (end + 1);

        const auto colon = line.find (':');
        if (colon == std::string_view::npos || trimmed (line.substr (0, colon)) != "Xft.dpi")
            continue;

        const auto value = trimmed (line.substr (colon + 1));
        double dpi = 0.0;
        const auto [rest, error] = std::from_chars (value.data(), value.data() + value.size(), dpi);

        if (error != std::errc() || rest != value.data() + value.size() || ! (dpi > 0.0))
            return {};
        return dpi;
    }

    return {};
}

DesktopScale::Published DesktopScale::readFromDisplay()
{
    Published published;

   #if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return published;

    using juce::XWindowSystemUtilities::Atoms;
    using juce::XWindowSystemUtilities::GetXProperty;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    // The settings are a property of the window that owns the screen's settings selection.
    const auto screen = x->xDefaultScreen (display);
    const auto selection = Atoms::getIfExists (display, ("_XSETTINGS_S" + juce::String (screen)).toRawUTF8());
    const auto settings = Atoms::getIfExists (display, "_XSETTINGS_SETTINGS");

    if (selection != None && settings != None)
    {
        if (const auto owner = x->xGetSelectionOwner (display, selection); owner != None)
        {
            const GetXProperty property (display, owner, settings, 0, maxPropertyLongs, false, settings);

            if (property.success && property.actualType == settings && property.actualFormat == 8
                && property.bytesLeft == 0)
            {
                published.windowScale = findXSettingsInteger (property.data, property.numItems, "Gdk/WindowScalingFactor");
                published.xftDpi = findXSettingsInteger (property.data, property.numItems, "Xft/DPI");
            }
        }
    }

    // The resources live on the first screen's root window.
    if (const auto resources = Atoms::getIfExists (display, "RESOURCE_MANAGER"); resources != None)
    {
        const GetXProperty property (display, x->xRootWindow (display, 0), resources, 0, maxPropertyLongs, false,
                                     XA_STRING);

        if (property.success && property.actualType == XA_STRING && property.actualFormat == 8
            && property.bytesLeft == 0)
            published.resourceDpi = findResourceDpi ({ reinterpret_cast<const char*> (property.data), property.numItems });
    }
   #endif

    return published;
}

void DesktopScale::applyToDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* primary = desktop.getDisplays().getPrimaryDisplay();
    if (primary == nullptr)
        return;

    // A display's scale holds JUCE's own and the global one.
    const auto global = (double) desktop.getGlobalScaleFactor();
    const auto juceScale = primary->scale / global;
    const auto wanted = chooseScale (readFromDisplay(), juceScale) / juceScale;

    if (! juce::approximatelyEqual (wanted, global))
        desktop.setGlobalScaleFactor ((float) wanted);
}
