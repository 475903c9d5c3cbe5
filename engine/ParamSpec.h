#pragma once

#include <cstddef>

/** One parameter: its attribute name in the preset file, its range (the range of the
    control that edits it, to which a value read from a file is limited), its default
    (what a reset or a double-click on its knob sets) and how its knob shows it. A flag
    has the range 0 to 1, a choice 0 to its highest number. */
struct ParamSpec
{
    const char* name;
    double lowest;
    double highest;
    float byDefault;
    double midPoint = 0.0; // the value at the knob's mid travel; 0 for an even travel
    int decimals = 0;      // shown by the knob

    constexpr bool defaultFlag() const { return byDefault != 0.0f; }
    constexpr int defaultChoice() const { return (int) byDefault; }
    constexpr int highestChoice() const { return (int) highest; }

    /** The value limited to the range; NaN gives the default. */
    constexpr float limit (float value) const
    {
        return value >= (float) lowest ? (value <= (float) highest ? value : (float) highest)
                                       : (value < (float) lowest ? (float) lowest : byDefault);
    }
};

constexpr ParamSpec flagSpec (const char* name, bool byDefault = false)
{
    return { name, 0.0, 1.0, byDefault ? 1.0f : 0.0f };
}

/** A choice numbered 0 to one less than the number of its names. */
template <std::size_t count>
constexpr ParamSpec choiceSpec (const char* name, const char* const (&)[count], int byDefault)
{
    return { name, 0.0, (double) (count - 1), (float) byDefault };
}

/** 0 to 1, two decimals. */
constexpr ParamSpec unitSpec (const char* name, float byDefault)
{
    return { name, 0.0, 1.0, byDefault, 0.0, 2 };
}

/** An envelope time: 0 to 5000 ms, 500 ms at mid travel, whole milliseconds. */
constexpr ParamSpec millisecondsSpec (const char* name, float byDefault)
{
    return { name, 0.0, 5000.0, byDefault, 500.0, 0 };
}
