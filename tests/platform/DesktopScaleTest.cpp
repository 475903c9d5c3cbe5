/*
 * Tests DesktopScale's choice of a scale from published desktop settings, its reading of integer
 * settings out of XSETTINGS property bytes in either byte order, its rejection of a whole
 * malformed or cut property, and its parsing of the Xft.dpi resource. SettingsProperty builds
 * those bytes in order: a header of byte order, serial and setting count, then each setting as
 * type, name and value with strings padded to four bytes. claim rewrites the count afterwards, and
 * find hands all the bytes, or a prefix of them, to findXSettingsInteger. desktopSettings builds
 * one five-setting property that the parsing tests read and corrupt.
 */
#include <gtest/gtest.h>

#include "ui/platform/DesktopScale.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
/** An XSETTINGS property as a settings manager writes it, in either byte order. */
class SettingsProperty
{
public:
    explicit SettingsProperty (bool mostSignificantFirst, std::uint32_t count = 0)
        : msb (mostSignificantFirst)
    {
        // The first byte is the byte-order flag, 1 for most significant first, followed by three
        // zero bytes, so the serial sits at offset 4 and the count at offset 8, where claim
        // rewrites it.
        bytes = { (std::uint8_t) (msb ? 1 : 0), 0, 0, 0 };
        number (7, 4); // serial
        number (count, 4);
    }

    // Type 0 carries a four-byte value; the cast keeps a negative value's bits, so -1 reads back
    // as -1.
    SettingsProperty& integer (const std::string& name, std::int32_t value)
    {
        header (0, name);
        number ((std::uint32_t) value, 4);
        return *this;
    }

    // Type 1 carries a four-byte length and then the string, padded like names.
    SettingsProperty& text (const std::string& name, const std::string& value)
    {
        header (1, name);
        number ((std::uint32_t) value.size(), 4);
        padded (value);
        return *this;
    }

    // Type 2 carries eight value bytes that the reader has to step over to reach later settings.
    SettingsProperty& colour (const std::string& name)
    {
        header (2, name);
        bytes.insert (bytes.end(), 8, 0x7f);
        return *this;
    }

    /** Sets the number of settings the property claims. */
    SettingsProperty& claim (std::uint32_t count)
    {
        // Writes offsets 8 to 11 in the property's own byte order: count 6 with msb false gives 06
        // 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[8 + (size_t) i] = (std::uint8_t) (count >> (8 * (msb ? 3 - i : i)));
        return *this;
    }

    // A length below bytes.size() hands over only a prefix, as a cut property would arrive.
    std::optional<int> find (const char* name, size_t length) const
    {
        return DesktopScale::findXSettingsInteger (bytes.data(), length, name);
    }
    std::optional<int> find (const char* name) const { return find (name, bytes.size()); }

    std::vector<std::uint8_t> bytes;

private:
    void number (std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
        {
            // Value 0x0102 with size 2 is written 01 02 when msb is set and 02 01 otherwise.
            const int shift = 8 * (msb ? size - 1 - i : i);
            bytes.push_back ((std::uint8_t) (value >> shift));
        }
    }

    void padded (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        // Pads to a multiple of four: "Adwaita" (7) gets one zero, "abcd" gets none.
        bytes.insert (bytes.end(), (4 - s.size() % 4) % 4, 0);
    }

    // Type byte, a zero byte, two-byte name length, padded name, then a four-byte serial.
    void header (std::uint8_t type, const std::string& name)
    {
        bytes.push_back (type);
        bytes.push_back (0);
        number ((std::uint32_t) name.size(), 2);
        padded (name);
        number (3, 4); // last change's serial
    }

    bool msb;
};

/** A desktop's settings as the GNOME, KDE and Xfce settings managers publish them. */
SettingsProperty desktopSettings (bool msb)
{
    // Claims 5, the number of settings appended below.
    SettingsProperty property (msb, 5);
    property.text ("Net/ThemeName", "Adwaita")
        .integer ("Gdk/WindowScalingFactor", 2)
        .colour ("Gtk/Colour")
        .integer ("Xft/DPI", 196608)
        .integer ("Gdk/UnscaledDPI", -1);
    return property;
}
} // namespace

TEST (DesktopScale, ScaleForPublishedSettings)
{
    using P = DesktopScale::Published;
    // Published holds the window scale, Xft/DPI and Xft.dpi, in that order; Xft/DPI is dpi times
    // 1024, so 122880 is 120 dpi, and 120 / 96 gives the expected 1.25.
    const struct
    {
        const char* what;
        P published;
        double juceScale, expected;
    } cases[] = {
        { "nothing published", {}, 1.0, 1.0 },
        { "nothing published, JUCE found 2", {}, 2.0, 2.0 },
        { "Xft/DPI 120 dpi", { {}, 122880, {} }, 1.0, 1.25 },
        { "Xft/DPI 144 dpi", { {}, 147456, {} }, 1.0, 1.5 },
        { "Xft/DPI 96 dpi", { {}, 98304, {} }, 1.0, 1.0 },
        { "window scale 2 with Xft/DPI 192 dpi", { 2, 196608, {} }, 2.0, 2.0 },
        { "window scale 2 with Xft/DPI 240 dpi", { 2, 245760, {} }, 2.0, 2.5 },
        { "window scale 2 with Xft/DPI 96 dpi", { 2, 98304, {} }, 2.0, 2.0 },
        { "window scale 2 alone", { 2, {}, {} }, 2.0, 2.0 },
        { "window scale 2 that JUCE did not take", { 2, {}, {} }, 1.0, 2.0 },
        { "window scale 1 with Xft/DPI 120 dpi", { 1, 122880, {} }, 1.0, 1.25 },
        { "Xft.dpi 120", { {}, {}, 120.0 }, 1.0, 1.25 },
        { "Xft.dpi 144", { {}, {}, 144.0 }, 1.0, 1.5 },
        { "Xft.dpi 72", { {}, {}, 72.0 }, 1.0, 0.75 },
        { "Xft/DPI before Xft.dpi", { {}, 147456, 120.0 }, 1.0, 1.5 },
        { "Xft/DPI unset (-1), Xft.dpi 144", { {}, -1, 144.0 }, 1.0, 1.5 },
        { "Xft/DPI 0", { {}, 0, {} }, 1.0, 1.0 },
        { "a measured 97 dpi", { {}, 97 * 1024, {} }, 1.0, 1.0 },
        { "Xft.dpi 168", { {}, {}, 168.0 }, 1.0, 1.75 },
        { "Xft.dpi beyond reason", { {}, {}, 10000.0 }, 1.0, 1.0 },
        { "Xft.dpi 120 over JUCE's guess of 2 from the monitor", { {}, {}, 120.0 }, 2.0, 1.25 },
        { "window scale 0", { 0, {}, {} }, 1.0, 1.0 },
        { "window scale 100", { 100, {}, {} }, 1.0, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DesktopScale::chooseScale (c.published, c.juceScale), c.expected) << c.what;
}

TEST (DesktopScale, XSettingsIntegersInEitherByteOrder)
{
    for (const bool msb : { false, true })
    {
        const auto property = desktopSettings (msb);
        EXPECT_EQ (property.find ("Xft/DPI"), 196608) << msb;
        EXPECT_EQ (property.find ("Gdk/WindowScalingFactor"), 2) << msb;
        EXPECT_EQ (property.find ("Gdk/UnscaledDPI"), -1) << msb;
        EXPECT_EQ (property.find ("Net/ThemeName"), std::nullopt) << "a string is no integer";
        EXPECT_EQ (property.find ("Gtk/Colour"), std::nullopt) << "a colour is no integer";
        EXPECT_EQ (property.find ("Xft/DP"), std::nullopt) << "names match whole";
    }

    EXPECT_EQ (SettingsProperty (false).find ("Xft/DPI"), std::nullopt) << "no settings";
    EXPECT_EQ (DesktopScale::findXSettingsInteger (nullptr, 0, "Xft/DPI"), std::nullopt);
}

TEST (DesktopScale, AMalformedXSettingsPropertyIsIgnoredWhole)
{
    // Cut anywhere, the property is ignored, even where the wanted setting came whole.
    const auto whole = desktopSettings (false);
    // Every prefix shorter than the whole property must give nothing, even one that holds the
    // scaling factor whole.
    for (size_t length = 0; length < whole.bytes.size(); ++length)
        EXPECT_EQ (whole.find ("Gdk/WindowScalingFactor", length), std::nullopt) << "cut at " << length;

    // With msb false, offset 12 is the first setting's type and offset 14 the low byte of its name
    // length, 13 for "Net/ThemeName", which 0xff turns into 255, past the property's end.
    auto withByte = [&] (size_t at, std::uint8_t value)
    {
        auto copy = whole;
        copy.bytes[at] = value;
        return copy;
    };

    const struct
    {
        const char* what;
        SettingsProperty property;
    } cases[] = {
        { "an unknown byte order", withByte (0, 2) },
        { "an unknown type", withByte (12, 3) },
        { "a name longer than the property", withByte (14, 0xff) },
        { "more settings claimed than present", SettingsProperty (whole).claim (6) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.property.find ("Gdk/WindowScalingFactor"), std::nullopt) << c.what;

    auto hugeString = SettingsProperty (false, 2).integer ("Xft/DPI", 122880).text ("Net/ThemeName", "abcd");
    // The last eight bytes are the length field and "abcd"; four 0xff bytes make that length
    // 0xffffffff.
    for (size_t i = 0; i < 4; ++i)
        hugeString.bytes[hugeString.bytes.size() - 8 + i] = 0xff; // the string's length: 4 GiB
    // Xft/DPI comes first and is whole, yet the whole property is refused.
    EXPECT_EQ (hugeString.find ("Xft/DPI"), std::nullopt);

    // Fewer settings claimed than present: the rest is not read.
    EXPECT_EQ (SettingsProperty (whole).claim (1).find ("Gdk/WindowScalingFactor"), std::nullopt);
    // The scaling factor is the second setting: a claim of 2 reaches it, while a claim of 1 stops
    // before it.
    EXPECT_EQ (SettingsProperty (whole).claim (2).find ("Gdk/WindowScalingFactor"), 2);
}

TEST (DesktopScale, XftDpiResource)
{
    // Per these cases, the value must be a positive number with nothing after it but a line end;
    // spaces around the name and colon are allowed, while a wildcard name or a missing colon is
    // not.
    const struct
    {
        const char* resources;
        std::optional<double> expected;
    } cases[] = {
        { "Xft.dpi:\t120\n", 120.0 },
        { "Xft.antialias:\t1\nXft.hinting:\t1\nXft.dpi:\t144\nXcursor.size:\t24\n", 144.0 },
        { "Xft.dpi: 96.5", 96.5 },
        { "Xft.dpi:\t120\r\n", 120.0 },
        { "  Xft.dpi :\t120\n", 120.0 },
        { "", std::nullopt },
        { "Xft.dpi:", std::nullopt },
        { "Xft.dpi:\tabc\n", std::nullopt },
        { "Xft.dpi:\t120abc\n", std::nullopt },
        { "Xft.dpi:\t-5\n", std::nullopt },
        { "Xft.dpi:\t0\n", std::nullopt },
        { "Xft.dpiX:\t120\n", std::nullopt },
        { "*dpi:\t120\n", std::nullopt },
        { "Xft.dpi\t120\n", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DesktopScale::findResourceDpi (c.resources), c.expected) << c.resources;
}
