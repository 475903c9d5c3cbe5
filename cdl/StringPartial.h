#pragma once

namespace cdl
{

/** One partial of a plucked string in one polarisation, with everything the real-time
    engine needs to run it and the figures that describe it. */
struct StringPartial
{
    double frequencyHz = 0.0;
    double amplitude = 0.0;          // radiated output level, |excitation x G|
    double mobilityPhase = 0.0;      // rad, phase of the bridge mobility
    double decayRate = 0.0;          // 1/s, bridge loss included
    double t60 = 0.0;                // s
    bool secondPolarisation = false;
    double excitation = 0.0;         // m, initial modal displacement
    double bridgeForce = 0.0;        // N/m, k pi T / L
    double bridgeFeedback = 0.0;     // how strongly the bridge drives the partial back
    double polarisationWeight = 1.0; // 1 for the first polarisation, 0.316 for the second
    double intrinsicDecayRate = 0.0; // 1/s, without the bridge loss
    double outputCos = 0.0;          // G cos(mobilityPhase)
    double outputSin = 0.0;          // G sin(mobilityPhase)
};

} // namespace cdl
