#pragma once

#include "cdl/BoardBank.h"
#include "cdl/PartialBank.h"
#include "cdl/PartialOscillator.h"
#include "cdl/VoiceData.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cdl
{

/** One plucked string of the string engine: a bank of partial oscillators, a filtered
    pink-noise burst for the pluck, and this string's own share of the soundboard's modal
    state, which it drives through its bridge. */
struct StringVoice
{
    bool active = false;
    bool keyDown = false;
    bool releasing = false;
    int note = 0;
    std::uint64_t startStamp = 0;
    std::shared_ptr<const VoiceData> data;
    std::vector<PartialOscillator> oscillators; // board-coupled first, then direct, each in data order
    PartialBank bank;                           // their per-sample state while the voice sounds
    int coupledCount = 0;                       // oscillators [0, coupledCount) talk to the board
    std::array<double, BoardBank::capacity> bridgeShape {};
    std::array<double, BoardBank::capacity> modeRe {};
    std::array<double, BoardBank::capacity> modeIm {};
    bool boardActive = false;
    bool lastCoupled = true;
    double lastPitchFactor = 0.0;
    double releaseFactor = 0.999;
    double bridgeDrive = 0.0;  // the strings' force on the bridge at the last sample's midpoint
    double directAmplitude = 0.0; // bound on the direct partials' summed amplitude after the last chunk (infinite before the first)
    double boardForce = 0.0;   // the board's displacement at the bridge at the last sample's midpoint
    double midpointLoad = 0.0; // the coupled partials' midpoint force per unit of bridge displacement
    double radiationLoad = 0.0; // this board copy's radiation per unit of its bridge force, through beta
    std::array<double, 64> forceResponse {}; // per lag within a chunk: its partials' bridge force after a unit midpoint displacement
    std::array<double, 64> radiationResponse {}; // per lag within a chunk: its board copy's radiation after a unit bridge force
    std::int64_t samplesLeft = 0;
    int fadeLength = 1;
    int fadeLeft = 0;
    /** The pluck's filtered pink-noise burst: its envelope, filters and generator. */
    struct PluckBurst
    {
        double level = 0.0;
        double decayEnv = 1.0;  // slow exponential of the envelope
        double riseEnv = 1.0;   // fast exponential of the envelope
        double decayStep = 0.0; // per-sample factors of the two
        double riseStep = 0.0;
        double norm = 0.0;      // 1 / the envelope's peak
        // The two low-pass sections, the first in element 0.
        std::array<double, 2> lowpassB0 {};
        std::array<double, 2> lowpassA1 {};
        std::array<double, 2> lowpassA2 {};
        std::array<double, 2> lowpassZ1 {};
        std::array<double, 2> lowpassZ2 {};
        std::array<double, 3> pinkState {};
        std::uint32_t seed = 1;
    };
    PluckBurst burst;
};

} // namespace cdl
