#pragma once

#include "cdl/Soundboard.h"
#include "cdl/StringPartial.h"
#include "cdl/StringSpec.h"

#include <string>
#include <vector>

namespace cdl
{

/** Everything the string engine needs to play one note, computed once off the audio
    thread: the partials of both polarisations, the pluck burst, the string's figures
    and plain-language warnings. Immutable once built. */
struct VoiceData
{
    std::vector<StringPartial> partials; // first polarisation rising, then the second
    double noiseAmplitude = 0.0;
    double noiseDecayRate = 10.0;  // 1/s
    double noiseRiseTime = 0.003;  // s
    double noiseCutoffHz = 16000.0;
    double linearDensity = 0.0;    // kg/m
    double tensionN = 0.0;
    double stressPa = 0.0;
    double stressRatio = 0.0;
    double inharmonicity = 0.0;
    double contactTime = 0.0;      // s
    double pluckForce = 0.0;       // N
    double pluckDeflection = 0.0;  // m, at most 0.004
    double meanMobilityRe = 0.0;
    double boardLowestHz = 0.0;
    double amplitudeSum = 0.0;
    std::vector<std::string> warnings;
    double maxT60 = 0.0;           // s
    double f0Hz = 0.0;
    double bridgeX = 0.0;
    double bridgeY = 0.0;
};

/** One note's voice data. A degenerate string (a length, diameter or fundamental that is
    not a positive finite number, or any other input that makes the figures non-finite)
    gives voice data without partials, so that note stays silent. */
VoiceData computeVoiceData(const StringSpec& spec, const Soundboard& soundboard, double sampleRate);

} // namespace cdl
