#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <optional>
#include <string_view>

/** The scale the desktop asks programs to draw at, and the one place that applies it
    to the whole program.

    Desktops publish a fractional scale as a font resolution: the XSETTINGS value
    "Xft/DPI" (dots per inch x 1024: 122880 is 120 dpi, 125 %) or the X resource
    "Xft.dpi" (120). JUCE on its own reads only an integer scale ("Gdk/WindowScalingFactor",
    else the desktop's configuration, else a guess from the monitor's size). The
    published resolution wins over JUCE's guess; an integer scale published beside it is
    already part of it (Xft/DPI 196608 with a window scale of 2 means 2, not 4). */
class DesktopScale
{
public:
    /** What the desktop publishes; a value it does not publish stays empty. */
    struct Published
    {
        /** XSETTINGS "Gdk/WindowScalingFactor". */
        std::optional<int> windowScale;
        /** XSETTINGS "Xft/DPI": dots per inch x 1024. */
        std::optional<int> xftDpi;
        /** The X resource "Xft.dpi". */
        std::optional<double> resourceDpi;
    };

    /** The whole scale to draw at, given what JUCE found on its own for the display.
        A resolution outside 48 to 384 dpi is taken for unset; a scale from a resolution
        is rounded to a sixteenth, so that a measured 97 dpi leaves 100 %. */
    static double chooseScale (const Published& published, double juceScale);

    /** The integer setting of that name in an XSETTINGS property (the bytes of
        _XSETTINGS_SETTINGS). Empty when it is not there, is not an integer, or when the
        property is malformed anywhere: a property that does not parse is ignored whole. */
    static std::optional<int> findXSettingsInteger (const void* data, size_t size, const char* name);

    /** "Xft.dpi" in the text of the RESOURCE_MANAGER property; empty when it is missing
        or not a positive number. */
    static std::optional<double> findResourceDpi (std::string_view resources);

    /** Reads what the X display publishes; all empty without a display. */
    static Published readFromDisplay();

    /** Sets JUCE's global scale so that the windows show at the desktop's scale. Call on
        the message thread before the first window is made. */
    static void applyToDesktop();
};
