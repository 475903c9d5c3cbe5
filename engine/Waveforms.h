#pragma once

#include <cstdint>

/** The four waveforms of every voice, in the engine's order: the order of its waveform and
    filter blocks and of the partials' wave numbers. Their names, the colours the interface
    shows them in, and which of them have a filter are kept here alone. */
struct Waveforms
{
    static constexpr int count = 4;
    static constexpr int saw = 0, sine = 1, rect = 2, triangle = 3;

    static constexpr const char* names[count] { "Saw", "Sin", "Rect", "Tri" };
    static constexpr std::uint32_t colours[count] { 0xffcb4a46, 0xff52ac3b, 0xff3f94b3, 0xffc6be42 }; // ARGB

    /** The waveforms with a filter, in order (the sine has none): the filters panel shows
        one row each, and the partial sum passes through their filters in series. */
    static constexpr int numFiltered = 3;
    static constexpr int filtered[numFiltered] { saw, rect, triangle };

    static constexpr bool hasFilter (int wave)
    {
        for (int f : filtered)
            if (f == wave)
                return true;
        return false;
    }
};
