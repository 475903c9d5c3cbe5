/*
 * Copies a soundboard's modes once, at construction, into per-mode coefficient arrays indexed
 * alike, so later reads go through fixed arrays only.
 */
#include "cdl/BoardBank.h"

#include <algorithm>

namespace cdl
{

BoardBank::BoardBank(const Soundboard& soundboard, int modeCap)
    : board(std::make_shared<const Soundboard>(soundboard))
{
    constexpr double twoPi = 6.283185307179586476925;
    const auto available = static_cast<long long>(soundboard.modes.size());
    // Takes the smallest of the modes available, the array capacity and the requested cap, with a
    // negative cap read as 0; e.g. 200 modes and a cap of 64 give 64.
    modeCount = static_cast<int>(std::min<long long>({ available, capacity, std::max(modeCap, 0) }));

    for (int i = 0; i < modeCount; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        omega[index] = soundboard.modes[index].omega;
        decay[index] = 0.5 * soundboard.lossFactor * omega[index];
        gain[index] = 1.0 / (omega[index] * soundboard.modalMass);
        radiation[index] = soundboard.radiationFactor(omega[index] / twoPi);
    }
    // Frequency in Hz of the last copied mode, or 0 when none is copied.
    highestHz = modeCount > 0 ? omega[static_cast<std::size_t>(modeCount - 1)] / twoPi : 0.0;
}

} // namespace cdl
