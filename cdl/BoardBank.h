#pragma once

#include "cdl/Soundboard.h"

#include <array>
#include <memory>

namespace cdl
{

/** The real-time form of a soundboard: its lowest modes, at most 96, as fixed arrays of
    the coefficients the string engine reads every sample, plus an immutable copy of the
    whole soundboard for the mode shapes at each bridge point. Holds no lists, so the
    audio thread reads it without allocating. */
class BoardBank
{
public:
    static constexpr int capacity = 96;

    BoardBank(const Soundboard& soundboard, int modeCap);

    std::array<double, capacity> omega {};     // rad/s
    std::array<double, capacity> decay {};     // 1/s
    std::array<double, capacity> gain {};      // 1 / (omega x modal mass)
    std::array<double, capacity> radiation {}; // radiation factor at the mode's frequency
    std::shared_ptr<const Soundboard> board;
    int modeCount = 0;
    double highestHz = 0.0;
};

} // namespace cdl
