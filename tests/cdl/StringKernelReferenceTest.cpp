// A plain scalar reference of one chunk of the string engine's kernels (direct partials,
// coupled partials, board copies and the exchange between them), written from the model
// rather than from the kernels: every oscillator is stepped by the trapezoidal rule in
// displacement and velocity, and the exchange at each sample's midpoint is found by
// Gaussian elimination. Every instruction-set path is checked against it.

#include "cdl/StringEngine.h"

#include "cdl/BoardBank.h"
#include "cdl/Instrument.h"
#include "cdl/SimdPath.h"
#include "cdl/Soundboard.h"
#include "cdl/StringSpec.h"
#include "cdl/VoiceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// One phasor z = x + i q with its step m, seen as the damped oscillator
// q'' + 2 sigma q' + kappa q = input whose trapezoidal step is m (per sample).
struct Oscillator
{
    double re = 0.0, im = 0.0;
    double stepCos = 0.0, stepSin = 0.0;
    double gain = 0.0; // input acceleration per unit of the oscillator's drive

    struct Midpoint
    {
        double q, v, dq, dv; // free midpoint, and its change per unit of drive
    };

    std::complex<double> pole() const { return 2.0 * (std::complex<double>(stepCos, stepSin) - 1.0) / (std::complex<double>(stepCos, stepSin) + 1.0); }

    // The midpoint of a trapezoidal step: qm - vm / 2 = q, kappa / 2 qm + (1 + sigma) vm = v + input / 2.
    Midpoint midpoint() const
    {
        const auto p = pole();
        const double sigma = -p.real(), omegaD = p.imag(), kappa = std::norm(p);
        const double q = im, v = omegaD * re - sigma * q;
        const double det = 1.0 + sigma + 0.25 * kappa;
        const auto solve = [&](double qr, double vr) {
            return std::pair<double, double> { (qr * (1.0 + sigma) + 0.5 * vr) / det, (vr - 0.5 * kappa * qr) / det };
        };
        const auto free = solve(q, v);
        const auto unit = solve(0.0, 0.5 * gain);
        return { free.first, free.second, unit.first, unit.second };
    }

    // Completes the step with the drive held over it.
    void finish(const Midpoint& mid, double drive)
    {
        const auto p = pole();
        const double sigma = -p.real(), omegaD = p.imag();
        const double q = im, v = omegaD * re - sigma * q;
        const double nextQ = 2.0 * (mid.q + mid.dq * drive) - q;
        const double nextV = 2.0 * (mid.v + mid.dv * drive) - v;
        im = nextQ;
        re = (nextV + sigma * nextQ) / omegaD;
    }
};

struct DirectPartial
{
    double re, im, stepCos, stepSin, outIm, outRe;
};

struct VoiceSnapshot
{
    bool sounding = false;
    int fadeLeft = 0, fadeLength = 1;
    std::vector<DirectPartial> direct;
    std::vector<Oscillator> coupled;
    std::vector<double> bridgeOut;
    std::vector<Oscillator> modes; // this voice's board copy
    std::vector<double> shape;
};

struct Snapshot
{
    std::vector<VoiceSnapshot> voices; // the sounding voices, then the board copies of the silent
    std::vector<double> radiation;     // omega x radiation factor per mode
};

// The engine's state before a chunk. withFeedback false leaves the board's pull on the strings out.
Snapshot takeSnapshot(const cdl::StringEngine& engine, bool withFeedback)
{
    Snapshot s;
    const cdl::BoardBank& board = *engine.currentBoard;
    const int modes = board.modeCount;
    int sounding = 0;
    for (const auto& v : engine.voices)
        sounding += v.active ? 1 : 0;
    const double voiceScale = sounding <= 8 ? 1.0 : 8.0 / sounding;
    const double pull = withFeedback && engine.coupled ? voiceScale * engine.couplingScale * engine.inverseSampleRate : 0.0;
    for (int k = 0; k < modes; ++k)
        s.radiation.push_back(board.omega[static_cast<std::size_t>(k)] * board.radiation[static_cast<std::size_t>(k)]);
    for (const bool active : { true, false })
        for (const auto& v : engine.voices)
        {
            if (v.active != active || !(v.active || v.boardActive))
                continue;
            VoiceSnapshot vs;
            vs.sounding = v.active;
            vs.fadeLeft = v.fadeLeft;
            vs.fadeLength = v.fadeLength;
            const auto& bank = v.bank;
            if (v.active)
                for (std::size_t i = 0; i < v.oscillators.size(); ++i)
                {
                    const auto& o = v.oscillators[i];
                    const auto at = static_cast<std::size_t>(bank.indexOf(static_cast<int>(i)));
                    if (static_cast<int>(i) < v.coupledCount)
                    {
                        Oscillator c { bank.re[at], bank.im[at], bank.stepCos[at], bank.stepSin[at], pull * o.omega * o.bridgeIn };
                        vs.coupled.push_back(c);
                        vs.bridgeOut.push_back(bank.bridgeOut[at]);
                    }
                    else
                        vs.direct.push_back({ bank.re[at], bank.im[at], bank.stepCos[at], bank.stepSin[at], o.outIm, o.outRe });
                }
            for (int k = 0; k < modes; ++k)
            {
                const auto index = static_cast<std::size_t>(k);
                const double angle = board.omega[index] * engine.inverseSampleRate;
                vs.modes.push_back({ v.modeRe[index], v.modeIm[index], engine.modeCos[index], engine.modeSin[index],
                                     angle * board.gain[index] * engine.inverseSampleRate });
                vs.shape.push_back(v.bridgeShape[index]);
            }
            s.voices.push_back(vs);
        }
    return s;
}

// Solves a x = b in place by Gaussian elimination with partial pivoting.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b)
{
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c)
    {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c]))
                p = r;
        std::swap(a[p], a[c]);
        std::swap(b[p], b[c]);
        for (std::size_t r = c + 1; r < n; ++r)
        {
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    for (std::size_t r = n; r-- > 0;)
    {
        double sum = b[r];
        for (std::size_t k = r + 1; k < n; ++k)
            sum -= a[r][k] * x[k];
        x[r] = sum / a[r][r];
    }
    return x;
}

// n samples of the strings and the board (the pluck bursts left out), sample by sample.
std::vector<double> renderReference(Snapshot& s, int n)
{
    std::vector<double> out(static_cast<std::size_t>(n), 0.0);
    std::vector<VoiceSnapshot*> sounding;
    for (auto& v : s.voices)
        if (v.sounding)
            sounding.push_back(&v);
    const std::size_t voices = sounding.size();
    const std::size_t modes = s.radiation.size();

    for (int i = 0; i < n; ++i)
    {
        double sample = 0.0;
        std::vector<double> heard(voices, 1.0); // a starting voice and its board copy fade in
        for (std::size_t v = 0; v < voices; ++v)
        {
            VoiceSnapshot* const voice = sounding[v];
            double& g = heard[v];
            if (voice->fadeLeft > 0)
            {
                g = 0.5 - 0.5 * std::cos(M_PI * (1.0 - static_cast<double>(voice->fadeLeft) / voice->fadeLength));
                --voice->fadeLeft;
            }
            for (auto& d : voice->direct)
            {
                sample += g * (d.im * d.outIm + d.re * d.outRe);
                const double re = d.stepCos * d.re - d.stepSin * d.im;
                d.im = d.stepCos * d.im + d.stepSin * d.re;
                d.re = re;
            }
        }

        // Unknowns: the midpoint bridge force F_v (0 to voices - 1) and displacement y_v (voices
        // to 2 voices - 1) of each sounding voice.
        std::vector<std::vector<Oscillator::Midpoint>> partialMid(voices), modeMid(s.voices.size());
        for (std::size_t v = 0; v < voices; ++v)
            for (const auto& o : sounding[v]->coupled)
                partialMid[v].push_back(o.midpoint());
        for (std::size_t c = 0; c < s.voices.size(); ++c)
            for (const auto& o : s.voices[c].modes)
                modeMid[c].push_back(o.midpoint());
        std::vector<std::vector<double>> a(2 * voices, std::vector<double>(2 * voices, 0.0));
        std::vector<double> b(2 * voices, 0.0);
        for (std::size_t v = 0; v < voices; ++v)
        {
            // F_v - sum of bridgeOut (dq gain) y_v = sum of bridgeOut q
            a[v][v] = 1.0;
            for (std::size_t p = 0; p < partialMid[v].size(); ++p)
            {
                b[v] += sounding[v]->bridgeOut[p] * partialMid[v][p].q;
                a[v][voices + v] -= sounding[v]->bridgeOut[p] * partialMid[v][p].dq;
            }
            // y_v - sum over sounding copies w of shape_v shape_w dq F_w = sum over all copies of shape_v q
            a[voices + v][voices + v] = 1.0;
            for (std::size_t c = 0; c < s.voices.size(); ++c)
                for (std::size_t k = 0; k < modes; ++k)
                {
                    b[voices + v] += sounding[v]->shape[k] * modeMid[c][k].q;
                    if (c < voices) // the sounding voices come first
                        a[voices + v][c] -= sounding[v]->shape[k] * s.voices[c].shape[k] * modeMid[c][k].dq;
                }
        }
        const std::vector<double> x = voices > 0 ? solve(a, b) : std::vector<double> {};

        for (std::size_t v = 0; v < voices; ++v)
            for (std::size_t p = 0; p < sounding[v]->coupled.size(); ++p)
                sounding[v]->coupled[p].finish(partialMid[v][p], x[voices + v]);
        for (std::size_t c = 0; c < s.voices.size(); ++c)
        {
            auto& copy = s.voices[c];
            const double force = c < voices ? x[c] : 0.0;
            const double g = c < voices ? heard[c] : 1.0;
            for (std::size_t k = 0; k < modes; ++k)
            {
                copy.modes[k].finish(modeMid[c][k], copy.shape[k] * force);
                sample += 30.0 * g * s.radiation[k] * copy.modes[k].re * copy.shape[k];
            }
        }
        out[static_cast<std::size_t>(i)] = sample;
    }
    return out;
}

cdl::Instrument lightBoard()
{
    cdl::Instrument instrument;
    instrument.board.thicknessM = 0.0015;
    instrument.board.lengthM = 0.4;
    instrument.board.widthM = 0.15;
    instrument.board.ribStiffening = 1.0;
    return instrument;
}

// What sounds when the checked samples start, on a small light board, the pluck bursts
// silenced: the held notes, 0.2 s in; the ended notes, whose board copies ring on; and the
// note just started, still fading in.
struct Scenario
{
    const char* name;
    std::vector<int> held;
    std::vector<int> ended;
    int started; // 0 for none
    int samples; // checked in one render call
};

std::unique_ptr<cdl::StringEngine> ringingEngine(const Scenario& scenario)
{
    static const cdl::Instrument instrument = lightBoard();
    static const cdl::Soundboard board(instrument.board, cdl::soundboardMaxFrequency(sampleRate));
    static const auto bank = std::make_shared<const cdl::BoardBank>(board, 64);
    auto engine = std::make_unique<cdl::StringEngine>();
    engine->prepare(sampleRate);
    engine->noteFrequency = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    engine->setBoard(bank);
    engine->render(nullptr, 0, 0, 1.0f);
    const auto play = [&](int note) {
        auto data = std::make_shared<cdl::VoiceData>(cdl::computeVoiceData(cdl::stringSpecForNote(instrument, note), board, sampleRate));
        data->noiseAmplitude = 0.0;
        engine->noteOn(note, std::move(data));
    };
    std::vector<float> scratch(512);
    float* channels[] = { scratch.data() };
    for (int note : scenario.ended)
        play(note);
    for (int note : scenario.ended)
        engine->noteOff(note);
    for (int note : scenario.held)
        play(note);
    for (int block = 0; block < 19; ++block) // 0.2 s and a bit: the released notes have ended
        engine->render(channels, 1, 512, 1.0f);
    if (scenario.started != 0)
    {
        play(scenario.started);
        engine->render(channels, 1, 40, 1.0f); // into its fade
    }
    return engine;
}

double largestOf(const std::vector<double>& x)
{
    double m = 0.0;
    for (double v : x)
        m = std::max(m, std::abs(v));
    return m;
}

// Largest difference between the kernel's states after the chunk and the reference's, over
// the largest state.
double stateError(const cdl::StringEngine& engine, const Snapshot& s)
{
    double error = 0.0, scale = 0.0;
    std::size_t next = 0;
    for (const bool active : { true, false })
        for (const auto& v : engine.voices)
        {
            if (v.active != active || !(v.active || v.boardActive))
                continue;
            const VoiceSnapshot& vs = s.voices[next++];
            const auto compare = [&](double kernel, double reference) {
                error = std::max(error, std::abs(kernel - reference));
                scale = std::max(scale, std::abs(reference));
            };
            std::size_t c = 0, d = 0;
            for (std::size_t i = 0; i < v.oscillators.size() && v.active; ++i)
            {
                const auto at = static_cast<std::size_t>(v.bank.indexOf(static_cast<int>(i)));
                if (static_cast<int>(i) < v.coupledCount)
                {
                    compare(v.bank.re[at], vs.coupled[c].re);
                    compare(v.bank.im[at], vs.coupled[c++].im);
                }
                else
                {
                    compare(v.bank.re[at], vs.direct[d].re);
                    compare(v.bank.im[at], vs.direct[d++].im);
                }
            }
            for (std::size_t k = 0; k < vs.modes.size(); ++k)
            {
                compare(v.modeRe[k], vs.modes[k].re);
                compare(v.modeIm[k], vs.modes[k].im);
            }
        }
    return error / scale;
}
} // namespace

TEST(StringKernelReference, EveryPathMatchesThePlainReferenceOfAChunk)
{
    // Within the tolerance the paths agree with the reference; without the board's pull on the
    // strings the reference is far outside it, so the test sees the feedback. Eight bass
    // strings and a treble note fill a chunk; a lone string and two to four strings, each
    // with its own board copy, take the kernels' ways for a few notes; board copies ringing on
    // after their voices ended, beside a voice fading in over a chunk's end, are checked over
    // a whole chunk and an uneven one.
    constexpr double tolerance = 1e-9;
    const Scenario scenarios[] = {
        { "eight bass strings and a treble note", { 36, 38, 40, 41, 43, 45, 47, 79 }, {}, 0, 64 },
        { "a lone string", { 40 }, {}, 0, 64 },
        { "two strings", { 36, 43 }, {}, 0, 64 },
        { "three strings", { 36, 43, 50 }, {}, 0, 64 },
        { "four strings", { 36, 43, 50, 55 }, {}, 0, 64 },
        { "ringing copies and a fading voice", { 36, 43, 50 }, { 38, 45 }, 40, 64 + 37 },
    };
    for (const Scenario& scenario : scenarios)
    for (const auto path : { cdl::SimdPath::plain, cdl::SimdPath::avx2, cdl::SimdPath::avx512 })
    {
        if (!cdl::simdPathSupported(path))
            continue;
        SCOPED_TRACE(scenario.name);
        const int chunk = scenario.samples;
        cdl::forceSimdPath(path);
        auto engine = ringingEngine(scenario);
        ASSERT_EQ(engine->simdPath(), path);
        ASSERT_EQ(engine->runawayCuts, 0u);
        Snapshot reference = takeSnapshot(*engine, true);
        Snapshot withoutFeedback = takeSnapshot(*engine, false);
        ASSERT_FALSE(reference.voices.empty());
        ASSERT_FALSE(reference.voices[0].coupled.empty());
        const std::size_t sounding = scenario.held.size() + (scenario.started != 0 ? 1 : 0);
        ASSERT_EQ(reference.voices.size(), sounding + scenario.ended.size()); // the ended copies ring on
        int fadeLeft = 0;
        for (const auto& v : reference.voices)
            fadeLeft = std::max(fadeLeft, v.fadeLeft);
        if (scenario.started != 0)
        {
            ASSERT_GT(fadeLeft, chunk); // the fade runs over both chunks
        }

        std::vector<float> out(chunk, 0.0f);
        float* channels[] = { out.data() };
        engine->render(channels, 1, chunk, 1.0f);
        const auto expected = renderReference(reference, chunk);
        const auto unfed = renderReference(withoutFeedback, chunk);

        const double peak = largestOf(expected);
        ASSERT_GT(peak, 1e-3);
        double outputError = 0.0, feedbackEffect = 0.0;
        for (int i = 0; i < chunk; ++i)
        {
            // The engine's output is a float; its rounding is compared in doubles.
            outputError = std::max(outputError, std::abs(static_cast<double>(out[static_cast<std::size_t>(i)]) -
                                                         static_cast<double>(static_cast<float>(expected[static_cast<std::size_t>(i)]))));
            feedbackEffect = std::max(feedbackEffect, std::abs(unfed[static_cast<std::size_t>(i)] - expected[static_cast<std::size_t>(i)]));
        }
        const char* name = cdl::simdPathName(path);
        EXPECT_LE(outputError, 1e-6 * peak) << name; // float output: a few units in the last place
        EXPECT_LE(stateError(*engine, reference), tolerance) << name;
        EXPECT_GT(stateError(*engine, withoutFeedback), 1000.0 * tolerance) << name;
        EXPECT_GT(feedbackEffect, 1e-4 * peak) << name;
    }
    cdl::clearForcedSimdPath();
}
