// Voice data of one plucked note. The string is a stiff, damped wire under tension,
// plucked at a point by a plectrum of finite hardness, contact time and width; each
// partial's initial displacement follows the plucked triangle shaped by the plectrum,
// its damping adds air, internal and high-frequency losses and the loss into the bridge,
// and its output gain is the bridge force through the soundboard's mobility and
// radiation. A short noise burst models the pluck itself.

#include "cdl/VoiceData.h"

#include "cdl/Materials.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace cdl
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double piCubed = 31.006276680299816;
constexpr double twoPiAirViscosity = 0.00011372565405995051;
// An upper bound on partials per polarisation; the loop over k stops earlier at the first partial
// above fMax.
constexpr int maxPartialsPerPolarisation = 160;
constexpr double pruneRatio = 3.2e-5;
// A pluck deflection above this many metres raises deflectionWarning and is clamped to it before
// the amplitudes are computed.
constexpr double maxDeflection = 0.004;

const char* const tensionHighWarning =
    "Tension is above 85% of the break stress: the string would likely break when tuned.";
const char* const tensionLowWarning =
    "Tension is below 25% of the break stress: the string will feel slack and sound weak.";
const char* const deflectionWarning =
    "Pluck deflection exceeds 4 mm: slack string, expect a very large pluck and buzz.";

struct BrightnessPoint
{
    double hz;
    double db;
};

constexpr BrightnessPoint brightnessTable[] = {
    { 177.0, 3.5 }, { 354.0, 6.9 }, { 707.0, 0.3 }, { 1414.0, -7.2 },
    { 2828.0, -0.3 }, { 5657.0, 12.4 }, { 11314.0, 14.0 },
};
constexpr int brightnessRows = static_cast<int>(sizeof(brightnessTable) / sizeof(brightnessTable[0]));

// Brightness in dB, interpolated linearly in log frequency between rows and held flat past the
// ends. For 250 Hz, log2(250/177) ≈ 0.498, so 3.5 + 3.4 × 0.498 ≈ 5.2 dB.
double brightnessDb(double f) noexcept
{
    if (f <= brightnessTable[0].hz)
        return brightnessTable[0].db;
    if (f > brightnessTable[brightnessRows - 1].hz)
        return brightnessTable[brightnessRows - 1].db;
    int i = 1;
    // The early returns keep f in (first hz, last hz], so this scan stops at a row with hz >= f
    // before leaving the table.
    while (brightnessTable[i].hz < f)
        ++i;
    const auto& lo = brightnessTable[i - 1];
    const auto& hi = brightnessTable[i];
    return lo.db + (hi.db - lo.db) * std::log(f / lo.hz) / std::log(hi.hz / lo.hz);
}

double sinc(double x) noexcept
{
    // Near zero, sin(x)/x would divide by zero, so the limit 1 is returned.
    return std::abs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
}

bool positiveFinite(double x) noexcept
{
    return std::isfinite(x) && x > 0.0;
}

std::string wolfWarning(long long ratio)
{
    return "The fundamental sits on a soundboard resonance (bridge mobility " + std::to_string(ratio)
         + "x the average): expect a short, loud note and pitch pulling (wolf). Move the bridge point or change the board.";
}
} // namespace

VoiceData computeVoiceData(const StringSpec& spec, const Soundboard& soundboard, double sampleRate)
{
    VoiceData v;

    // Any failing core input returns the default VoiceData with no partials, so the note stays
    // silent instead of producing NaNs.
    const bool usable = positiveFinite(spec.f0Hz) && positiveFinite(spec.lengthM) && positiveFinite(spec.diameterM)
                     && positiveFinite(sampleRate) && std::isfinite(spec.pluckPosition)
                     && std::isfinite(spec.hardness) && std::isfinite(spec.bridgeX) && std::isfinite(spec.bridgeY);
    if (!usable)
        return v;

    const auto& metal = stringMetals()[static_cast<std::size_t>(clampRow(stringMetals(), spec.metalRow))];
    const auto& plectrum = plectrumMaterials()[static_cast<std::size_t>(clampRow(plectrumMaterials(), spec.plectrumRow))];
    const auto& attack = attackTypes()[static_cast<std::size_t>(clampRow(attackTypes(), spec.attackRow))];

    const double f0 = spec.f0Hz;
    const double L = spec.lengthM;
    const double d = spec.diameterM;

    // String figures.
    const double area = pi * d * d / 4.0;
    const double mu = area * metal.density;
    // Tension from the ideal string relation f0 = sqrt(T/mu)/(2L), solved for T.
    const double T = 4.0 * L * L * f0 * f0 * mu;
    const double stress = T / area;
    const double stressRatio = stress / metal.breakStress;
    // The stiffness inharmonicity coefficient: partial k later sits at k·f0·sqrt(1 + B·k²), so a
    // thicker or stiffer wire stretches the upper partials.
    const double B = piCubed * metal.youngsModulus * d * d * d * d / (64.0 * T * L * L);

    // Plectrum.
    const double hardnessFactor = std::pow(4.0, 2.0 * spec.hardness - 1.0);
    // hardnessFactor = 4^(2·hardness − 1) is 1/4 at hardness 0, 1 at 0.5 and 4 at 1. It scales the
    // plectrum's modulus here and its corner frequency by its square root (0.5 to 2).
    const double Ep = hardnessFactor * plectrum.youngsModulus;
    // Contact time falls with the inverse square root of the effective modulus, and the attack
    // type scales it.
    const double tau = 0.000125 * std::sqrt(3.1e9 / Ep) * attack.contactTimeScale;
    const double contactWidth = 0.0006 * attack.contactWidthScale;
    const double fc = std::sqrt(hardnessFactor) * plectrum.cornerHz;
    const double force = std::pow(Ep / 3.1e9, 0.25) * plectrum.forceFactor * 1.2 * attack.forceScale * 1.24;

    // Deflection.
    const double p = std::clamp(spec.pluckPosition, 0.02, 0.5);
    // Static deflection under the pluck force at relative position p. p is clamped to [0.02, 0.5]
    // first, so positions past the middle count as the middle and p(1 − p) never reaches zero
    // below.
    double delta = force * p * (1.0 - p) * L / T;

    // Any non-finite figure, such as an overflowing pow at an extreme hardness, abandons the note
    // with empty partials.
    for (double x : { mu, T, stressRatio, B, tau, fc, force, delta })
        if (!std::isfinite(x))
            return v;
    // NaN fails both comparisons, so an undefined or non-positive tension or density also ends
    // here.
    if (!(T > 0.0 && mu > 0.0))
        return v;

    v.f0Hz = f0;
    v.bridgeX = spec.bridgeX;
    v.bridgeY = spec.bridgeY;
    v.linearDensity = mu;
    v.tensionN = T;
    v.stressPa = stress;
    v.stressRatio = stressRatio;
    v.inharmonicity = B;
    v.contactTime = tau;
    v.pluckForce = force;

    // At most one tension warning is given: above 85% or below 25% of the break stress.
    if (stressRatio > 0.85)
        v.warnings.emplace_back(tensionHighWarning);
    else if (stressRatio < 0.25)
        v.warnings.emplace_back(tensionLowWarning);

    // The warning is recorded before the clamp, so pluckDeflection never exceeds maxDeflection.
    if (delta > maxDeflection)
    {
        v.warnings.emplace_back(deflectionWarning);
        delta = maxDeflection;
    }
    v.pluckDeflection = delta;

    // Board.
    const double fMax = std::min(0.49 * sampleRate, 20000.0);
    // fMax is 20000 Hz at 44.1 kHz (0.49 · sr = 21609) and 15680 Hz at 32 kHz. The weights for
    // this bridge point are computed once and passed to bridgeMobility for every partial.
    const std::vector<double> weights = soundboard.bridgeWeights(spec.bridgeX, spec.bridgeY);
    v.boardLowestHz = soundboard.lowestHz;
    // The pluck angle splits the excitation between polarisations: cos for the first and sin for
    // the second.
    const double theta = attack.pluckAngleDeg * pi / 180.0;

    // Partials of both polarisations.
    double mobilityReSum = 0.0;
    int mobilityCount = 0;
    double fundamentalMobility = 0.0;
    v.partials.reserve(2 * maxPartialsPerPolarisation);

    for (int polarisation = 0; polarisation < 2; ++polarisation)
    {
        const bool second = polarisation == 1;
        const double direction = second ? std::sin(theta) : std::cos(theta);
        // The second polarisation's weight enters the bridge loss squared and the output gain
        // once, and its frequencies are multiplied by 1.0006.
        const double weight = second ? 0.316 : 1.0;

        for (int k = 1; k <= maxPartialsPerPolarisation; ++k)
        {
            const double kd = static_cast<double>(k);
            double f = kd * f0 * std::sqrt(1.0 + B * kd * kd);
            if (second)
                f *= 1.0006;
            // The first partial above fMax ends this polarisation's series.
            if (f > fMax)
                break;
            const double omega = 2.0 * pi * f;

            // The Fourier coefficient of a triangle plucked at p with peak delta. For k = 1 and p
            // = 0.5 it is 8·delta/π² ≈ 0.81·delta. At p = 0.5, even k give zero up to rounding and
            // are pruned later.
            double a = 2.0 * delta * std::sin(kd * pi * p) / (kd * kd * pi * pi * p * (1.0 - p));
            // Three factors follow: a contact-time low-pass 1/(1 + (πfτ)²), a sinc for the contact
            // width, and a first-order magnitude roll-off above fc.
            a /= 1.0 + (pi * f * tau) * (pi * f * tau);
            a *= sinc(kd * pi * contactWidth / (2.0 * L));
            a /= std::sqrt(1.0 + (f / fc) * (f / fc));

            StringPartial partial;
            partial.frequencyHz = f;
            // The excitation adds the brightness curve, converted from dB to linear, and this
            // polarisation's signed share of the pluck direction.
            partial.excitation = std::pow(10.0, brightnessDb(f) / 20.0) * a * direction;

            const std::complex<double> Y = soundboard.bridgeMobility(omega, weights);
            // The mean of Re(Y) covers every partial of both polarisations before pruning. Only
            // the first polarisation's fundamental sets fundamentalMobility.
            mobilityReSum += Y.real();
            ++mobilityCount;
            if (!second && k == 1)
                fundamentalMobility = std::abs(Y);

            // The bridge force per unit modal amplitude: tension times the mode's end slope kπ/L.
            const double g = kd * pi * T / L;
            partial.bridgeForce = g;

            // Loss into the bridge scales with the real part of the mobility; intrinsicDecayRate
            // below is the same sum without this term.
            const double bridgeLoss = Y.real() * weight * weight * T / L;
            const double boundaryLayer = std::sqrt(3.62e-5 / (1.2 * omega));
            const double air = twoPiAirViscosity * (0.5 + 0.5 * d / boundaryLayer) / (2.0 * mu);
            const double internal = metal.lossFactor * 0.25 * omega * (B * kd * kd) / (1.0 + B * kd * kd);
            // highFrequency rises as a raised cosine from 0 at 2500 Hz to 1 at 4000 Hz, plus
            // 0.03·(f/kHz)². That gives 0.03 at 1 kHz and 1.48 at 4 kHz.
            const double z = std::clamp((f - 2500.0) / 1500.0, 0.0, 1.0);
            const double highFrequency = 0.5 - 0.5 * std::cos(pi * z) + 0.03 * (f / 1000.0) * (f / 1000.0);
            // Both rates have a floor of 0.02 /s. t60 = ln(1000)/rate is the time for the
            // amplitude to fall 60 dB, e.g. 6.9 s at 1 /s.
            partial.decayRate = std::max(bridgeLoss + air + internal + highFrequency + 0.03, 0.02);
            partial.intrinsicDecayRate = std::max(internal + air + highFrequency + 0.03, 0.02);
            partial.t60 = std::log(1000.0) / partial.decayRate;

            // The signed gain from bridge force through the board's mobility magnitude and
            // radiation. The mobility's phase is kept by splitting G into outputCos and outputSin.
            const double G = soundboard.radiationFactor(f) * g * std::abs(Y) * weight * Soundboard::outputGain;
            partial.amplitude = std::abs(G * partial.excitation);
            partial.mobilityPhase = std::atan2(Y.imag(), Y.real());
            partial.outputCos = G * std::cos(partial.mobilityPhase);
            partial.outputSin = G * std::sin(partial.mobilityPhase);

            // Divides the force factor by the mode's modal mass mu·L/2 and by ω.
            partial.bridgeFeedback = g / (mu * 0.5 * L * omega);
            partial.polarisationWeight = weight;
            partial.secondPolarisation = second;
            v.partials.push_back(partial);
        }
    }

    // Pruning: drop partials about 90 dB below the strongest.
    double amplitudeMax = 0.0;
    for (const auto& partial : v.partials)
        amplitudeMax = std::max(amplitudeMax, partial.amplitude);
    // When every amplitude is zero the threshold is zero, and the strict test removes nothing.
    const double threshold = pruneRatio * amplitudeMax;
    v.partials.erase(std::remove_if(v.partials.begin(), v.partials.end(),
                                    [threshold](const StringPartial& partial) { return partial.amplitude < threshold; }),
                     v.partials.end());

    // The sum and maximum are taken after pruning, so they cover only the partials that remain.
    for (const auto& partial : v.partials)
    {
        v.amplitudeSum += partial.amplitude;
        v.maxT60 = std::max(v.maxT60, partial.t60);
    }
    v.meanMobilityRe = mobilityCount > 0 ? mobilityReSum / mobilityCount : 0.0;

    // Warns when the fundamental's |Y| exceeds ten times the mean real mobility; the ratio is
    // rounded for the message.
    if (v.meanMobilityRe > 0.0 && fundamentalMobility > 10.0 * v.meanMobilityRe)
        v.warnings.push_back(wolfWarning(std::llround(fundamentalMobility / v.meanMobilityRe)));

    // Pluck noise burst.
    v.noiseAmplitude = std::sqrt(force) * attack.noiseScale * 0.004 * plectrum.noiseFactor;
    v.noiseDecayRate = 10.0;
    v.noiseRiseTime = 0.003;
    // The burst cutoff is 15.5 kHz at hardness 0.5 and doubles per unit of hardness. It is capped
    // at 0.45 of the sample rate, i.e. 19845 Hz at 44.1 kHz.
    v.noiseCutoffHz = std::min(0.45 * sampleRate, 15500.0 * std::pow(2.0, spec.hardness - 0.5));
    return v;
}

} // namespace cdl
