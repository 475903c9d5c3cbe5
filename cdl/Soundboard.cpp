// The soundboard as a thin orthotropic plate, simply supported in a case whose impedance
// stiffens the edges: bending modes up to an upper frequency, with the board's modal mass,
// damping and coincidence frequency, and the bridge's driving-point mobility over those modes.

#include "cdl/Soundboard.h"

#include "cdl/Materials.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cdl
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

double soundboardMaxFrequency(double sampleRate) noexcept
{
    return 1.5 * std::min(0.49 * sampleRate, 20000.0);
}

Soundboard::Soundboard(const BoardSpec& spec, double maxHz)
{
    const auto& table = woods();
    const Wood& board = table[static_cast<std::size_t>(clampRow(table, spec.soundboardMaterial))];
    const Wood& frame = table[static_cast<std::size_t>(clampRow(table, spec.caseMaterial))];

    const double h = spec.thicknessM;
    const double L = spec.lengthM;
    const double W = spec.widthM;
    const double rho = board.density;
    const double Ex = board.modulusAlong;
    const double Ey = board.modulusAcross;
    const double v = board.poissonRatio;

    const double q = 12.0 * (1.0 - v * (Ey / Ex) * v);
    const double h3 = h * h * h;
    const double Dx = Ex * h3 / q;
    const double Dy = spec.ribStiffening * Ey * h3 / q;
    const double mu = rho * h * (spec.ribStiffening > 1.0 ? 1.1 : 1.0);

    modalMass = mu * L * W * 0.25;
    lossFactor = board.lossFactor + 0.35 * frame.lossFactor;

    const double Zc = 8.0 * frame.density * std::sqrt(frame.modulusAlong / frame.density);
    const double Zb = rho * std::sqrt(Ex / rho);
    const double beta = 1.0 + 0.5 * Zc / (Zb + Zc);
    const double K = beta * (pi / 2.0) / std::sqrt(mu);

    const double sqrtDx = std::sqrt(Dx);
    const double sqrtDy = std::sqrt(Dy);

    // A degenerate board (thickness or stiffening zero, negative or not finite) makes these
    // figures NaN or zero; the comparisons are written so that such modes are never appended.
    for (int m = 1; m <= maxModesAlong; ++m)
    {
        const double km = m / L;
        const double along = sqrtDx * km * km;
        if (! (K * along <= maxHz))
            break;

        for (int n = 1; n <= maxModesAcross; ++n)
        {
            const double kn = n / W;
            const double f = K * (along + sqrtDy * kn * kn);
            if (! (f > 0.0 && f <= maxHz))
                break;
            modes.push_back({ 2.0 * pi * f, m, n });
            if (lowestHz == 0.0 || f < lowestHz)
                lowestHz = f;
        }
    }

    std::sort(modes.begin(), modes.end(),
              [](const PlateMode& a, const PlateMode& b) { return a.omega < b.omega; });

    const double critical = (343.0 * 343.0 / (2.0 * pi)) * std::sqrt(mu / std::sqrt(Dx * Dy));
    if (std::isfinite(critical))
        criticalHz = critical;
}

std::vector<double> Soundboard::bridgeWeights(double x, double y) const
{
    std::vector<double> weights;
    weights.reserve(modes.size());
    for (const auto& mode : modes)
    {
        const double shape = std::sin(mode.m * pi * x) * std::sin(mode.n * pi * y);
        weights.push_back(shape * shape / modalMass);
    }
    return weights;
}

std::complex<double> Soundboard::bridgeMobility(double w, const std::vector<double>& weights) const noexcept
{
    const std::size_t count = std::min(modes.size(), weights.size());
    if (count == 0)
        return {};

    // Mode frequencies are finite, so a term's denominator is non-finite exactly when w^2 is.
    const double w2 = w * w;
    if (! std::isfinite(w2))
        return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };

    // Each term (j w weight) / (a + j b), divided out by hand: this runs for every partial.
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double omega2 = modes[i].omega * modes[i].omega;
        const double a = omega2 - w2;
        const double b = lossFactor * omega2;
        const double k = w * weights[i] / (a * a + b * b);
        re += k * b;
        im += k * a;
    }
    return { re, im };
}

double Soundboard::modeShapeAt(int index, double x, double y) const noexcept
{
    if (index < 0 || static_cast<std::size_t>(index) >= modes.size())
        return 0.0;
    const PlateMode& mode = modes[static_cast<std::size_t>(index)];
    return std::sin(mode.m * pi * x) * std::sin(mode.n * pi * y);
}

double Soundboard::radiationFactor(double f) const noexcept
{
    const double ratio = criticalHz / std::max(1.0, f);
    return 1.0 / std::sqrt(1.0 + ratio * ratio);
}

} // namespace cdl
