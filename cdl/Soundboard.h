#pragma once

#include "cdl/Instrument.h"

#include <complex>
#include <vector>

namespace cdl
{

/** One bending mode of the plate. */
struct PlateMode
{
    double omega = 0.0; // rad/s
    int m = 1;          // half-waves along the length
    int n = 1;          // half-waves across the width
};

/** Upper mode frequency in Hz for a sample rate. */
double soundboardMaxFrequency(double sampleRate) noexcept;

/** Modal analysis of the soundboard as a thin orthotropic plate framed by its case. */
class Soundboard
{
public:
    static constexpr int maxModesAlong = 300;
    static constexpr int maxModesAcross = 150;

    Soundboard() = default;
    Soundboard(const BoardSpec& spec, double maxHz);

    /** Squared mode shapes at a bridge point over the modal mass, one per mode. */
    std::vector<double> bridgeWeights(double x, double y) const;

    /** Driving-point mobility at angular frequency w for the given bridge weights. */
    std::complex<double> bridgeMobility(double w, const std::vector<double>& weights) const noexcept;

    /** Shape of mode index at a bridge point. */
    double modeShapeAt(int index, double x, double y) const noexcept;

    /** Radiation efficiency at frequency f in Hz. */
    double radiationFactor(double f) const noexcept;

    /** From radiated motion to the output, the same for the direct partials' amplitudes, the
        board modes' radiation and the safety net's bound on it. */
    static constexpr double outputGain = 30.0;

    std::vector<PlateMode> modes; // ascending by omega
    double modalMass = 1.0;       // kg
    double lossFactor = 0.02;
    double criticalHz = 5000.0;
    double lowestHz = 0.0;
};

} // namespace cdl
