// The real-time string engine. Each partial of a string is a decaying complex phasor;
// partials below the board's highest mode do not sound directly but drive the
// soundboard's modes through the bridge, and the modes push back on them and pull their
// pitch. Every voice keeps its own copy of the modal state, driven by its own bridge;
// the voices feel each other through the sum of all copies, and the board's modes
// radiate into the output. A filtered pink-noise burst adds the pluck. The board's force
// back on the strings is held within what keeps the coupled system stable, and a voice
// that runs away all the same is cut. The per-sample loops are in StringKernels.

#include "cdl/StringEngine.h"

#include "cdl/StringKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cdl
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr int chunkLength = StringChunk::length;
constexpr double ln1000 = 6.907755278982137;
// Largest eigenvalue of the strings' coupling load on the board that the feedback may reach.
constexpr double couplingLimit = 0.98;
// Growth of |step|^2 per sample that the late feedback may add before it is scaled back.
constexpr double feedbackTolerance = 1e-5;

std::int64_t toSampleCount(double samples) noexcept
{
    if (!(samples > 0.0))
        return 0;
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::min(samples, limit));
}

void zeroBoardState(StringVoice& voice) noexcept
{
    voice.modeRe.fill(0.0);
    voice.modeIm.fill(0.0);
    voice.boardActive = false;
}

void renderFade(StringVoice& voice, double* fade, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        double g = 1.0;
        if (voice.fadeLeft > 0)
        {
            g = 0.5 - 0.5 * std::cos(pi * (1.0 - static_cast<double>(voice.fadeLeft) / voice.fadeLength));
            --voice.fadeLeft;
        }
        fade[i] = g;
    }
}

// The pluck burst: pink noise through a fourth-order low-pass under a rise-and-decay envelope.
void renderNoise(StringVoice& voice, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        out[i] = 0.0;
        if (!(voice.noiseDecayEnv > 1e-6))
            continue;
        voice.noiseSeed = voice.noiseSeed * 1664525u + 1013904223u;
        const double white = static_cast<double>(voice.noiseSeed >> 8) * (1.0 / 8388608.0) - 1.0;
        auto& pink = voice.pinkState;
        pink[0] = 0.99765 * pink[0] + 0.099046 * white;
        pink[1] = 0.963 * pink[1] + 0.2965164 * white;
        pink[2] = 0.57 * pink[2] + 1.0526913 * white;
        double x = pink[0] + pink[1] + pink[2] + 0.1848 * white;
        for (std::size_t section = 0; section < 2; ++section)
        {
            const double b0 = voice.lowpassB0[section];
            const double y = b0 * x + voice.lowpassZ1[section];
            voice.lowpassZ1[section] = 2.0 * b0 * x - voice.lowpassA1[section] * y + voice.lowpassZ2[section];
            voice.lowpassZ2[section] = b0 * x - voice.lowpassA2[section] * y;
            x = y;
        }
        out[i] = (voice.noiseDecayEnv - voice.noiseRiseEnv) * x * voice.noiseLevel * voice.noiseNorm;
        voice.noiseDecayEnv *= voice.noiseDecayStep;
        voice.noiseRiseEnv *= voice.noiseRiseStep;
    }
}
} // namespace

StringEngine::StringEngine()
    : kernels(&stringKernelsFor(activeSimdPath())), boardRows(std::make_unique<StringBoardRows>())
{
    for (auto& voice : voices)
    {
        if (voice.oscillators.capacity() < oscillatorCapacity)
            voice.oscillators.reserve(oscillatorCapacity);
        voice.bank.allocate(oscillatorCapacity);
    }
    scratchOscillators.reserve(oscillatorCapacity);
}

StringEngine::~StringEngine() = default;

SimdPath StringEngine::simdPath() const noexcept
{
    return kernels->path;
}

void StringEngine::prepare(double newSampleRate)
{
    kernels = &stringKernelsFor(activeSimdPath());
    sampleRate = newSampleRate;
    inverseSampleRate = 1.0 / newSampleRate;
    resetVoices();
    clearBoardState();
    currentBoard = nullptr;
    boardPending.exchange(std::atomic_load(&pendingBoard) != nullptr);
}

void StringEngine::setBoard(std::shared_ptr<const BoardBank> board) noexcept
{
    std::atomic_store(&pendingBoard, std::move(board));
    boardPending.exchange(true);
}

void StringEngine::noteOn(int note, std::shared_ptr<const VoiceData> voiceData) noexcept
{
    if (voiceData == nullptr || voiceData->partials.empty())
        return;

    StringVoice* chosen = nullptr;
    bool retrigger = false;

    for (auto& voice : voices)
        if (voice.active && voice.note == note)
        {
            chosen = &voice;
            retrigger = true;
            break;
        }

    if (chosen == nullptr)
        for (auto& voice : voices)
            if (!voice.active && !voice.boardActive)
            {
                chosen = &voice;
                break;
            }

    const auto oldest = [this](auto&& eligible) -> StringVoice* {
        StringVoice* best = nullptr;
        for (auto& voice : voices)
            if (eligible(voice) && (best == nullptr || voice.startStamp < best->startStamp))
                best = &voice;
        return best;
    };
    if (chosen == nullptr)
        chosen = oldest([](const StringVoice& v) { return !v.active; });
    if (chosen == nullptr)
        chosen = oldest([](const StringVoice& v) { return v.releasing; });
    if (chosen == nullptr)
        chosen = oldest([](const StringVoice&) { return true; });

    startVoice(*chosen, note, std::move(voiceData), retrigger);
}

void StringEngine::startVoice(StringVoice& voice, int note, std::shared_ptr<const VoiceData> voiceData,
                              bool retrigger) noexcept
{
    voice.active = voice.keyDown = true;
    voice.releasing = false;
    voice.note = note;
    voice.startStamp = ++startCounter;
    voice.data = std::move(voiceData);
    const VoiceData& data = *voice.data;

    voice.lastPitchFactor = 0.0;
    voice.bridgeDrive = 0.0;
    voice.boardForce = 0.0;
    voice.directAmplitude = std::numeric_limits<double>::infinity();
    voice.fadeLength = voice.fadeLeft = std::max(1, static_cast<int>(sampleRate * 0.004));

    const BoardBank* const board = currentBoard.get();
    voice.boardActive = board != nullptr;
    if (!retrigger)
    {
        voice.modeRe.fill(0.0);
        voice.modeIm.fill(0.0);
    }

    // Oscillators beyond the reserved capacity are dropped rather than allocated.
    const std::size_t count = std::min(data.partials.size(), static_cast<std::size_t>(oscillatorCapacity));
    voice.oscillators.clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        const StringPartial& partial = data.partials[i];
        PartialOscillator o;
        o.im = partial.excitation;
        o.omega = twoPi * partial.frequencyHz / sampleRate;
        o.pulledOmega = o.omega;
        o.freeDecay = std::exp(-partial.decayRate / sampleRate);
        o.coupledDecay = std::exp(-partial.intrinsicDecayRate / sampleRate);
        o.bridgeOut = partial.polarisationWeight * partial.bridgeForce;
        o.bridgeIn = o.fullBridgeIn = partial.polarisationWeight * partial.bridgeFeedback;
        o.outIm = partial.outputCos;
        o.outRe = partial.outputSin;
        o.boardCoupled = board != nullptr && board->highestHz > partial.frequencyHz;
        voice.oscillators.push_back(o);
    }
    sortOscillatorsByCoupling(voice);

    if (board != nullptr)
        for (int k = 0; k < board->modeCount; ++k)
            voice.bridgeShape[static_cast<std::size_t>(k)] = board->board->modeShapeAt(k, data.bridgeX, data.bridgeY);
    updatePitchPulling(voice);
    loadBank(voice);

    voice.samplesLeft = toSampleCount((data.maxT60 + 1.0) * sampleRate);

    // Burst envelope exp(-a t) - exp(-b t), normalised to peak at 1. Equal rates would
    // make it vanish, so the rise is kept at least 0.1 % away from the decay.
    const double a = std::max(data.noiseDecayRate, 0.1);
    double b = 1.0 / std::max(data.noiseRiseTime, 0.0001);
    if (std::abs(b - a) < 1e-3 * a)
        b = a * 1.001;
    const double peakTime = std::log(b / a) / (b - a);
    voice.noiseLevel = data.noiseAmplitude;
    voice.noiseNorm = 1.0 / (std::exp(-a * peakTime) - std::exp(-b * peakTime));
    voice.noiseDecayEnv = voice.noiseRiseEnv = 1.0;
    voice.noiseDecayStep = std::exp(-a / sampleRate);
    voice.noiseRiseStep = std::exp(-b / sampleRate);

    // Fourth-order Butterworth low-pass as two second-order sections.
    const double fc = std::min(data.noiseCutoffHz, 0.4 * sampleRate);
    const double w = twoPi * fc / sampleRate;
    const double twiceQ[2] = { 1.0823922, 2.613126 };
    for (std::size_t section = 0; section < 2; ++section)
    {
        const double alpha = std::sin(w) / twiceQ[section];
        const double a0 = 1.0 + alpha;
        voice.lowpassB0[section] = (1.0 - std::cos(w)) / 2.0 / a0;
        voice.lowpassA1[section] = -2.0 * std::cos(w) / a0;
        voice.lowpassA2[section] = (1.0 - alpha) / a0;
        voice.lowpassZ1[section] = voice.lowpassZ2[section] = 0.0;
    }
    voice.pinkState.fill(0.0);
    voice.noiseSeed = static_cast<std::uint32_t>(note) * 7919u + 22222u;
}

void StringEngine::noteOff(int note) noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.note == note && voice.keyDown)
        {
            voice.keyDown = false;
            if (!sustain)
                startRelease(voice);
        }
}

void StringEngine::setSustain(bool down) noexcept
{
    sustain = down;
    if (!down)
        for (auto& voice : voices)
            if (voice.active && !voice.keyDown && !voice.releasing)
                startRelease(voice);
}

void StringEngine::startRelease(StringVoice& voice) noexcept
{
    const double length = std::max(1.0, static_cast<double>(releaseMs.load()) * 0.001 * sampleRate);
    voice.releaseFactor = std::exp(-ln1000 / length);
    voice.releasing = true;
    voice.lastPitchFactor = 0.0;
    voice.samplesLeft = std::min(voice.samplesLeft, toSampleCount(1.3 * length));
}

void StringEngine::resetVoices() noexcept
{
    for (auto& voice : voices)
    {
        voice.active = false;
        voice.bridgeDrive = 0.0;
        voice.data.reset();
    }
}

void StringEngine::clearBoardState() noexcept
{
    for (auto& voice : voices)
        zeroBoardState(voice);
}

void StringEngine::sortOscillatorsByCoupling(StringVoice& voice) noexcept
{
    // Both buffers hold the reserved capacity, so this copies and swaps without allocating.
    scratchOscillators.clear();
    for (const auto& o : voice.oscillators)
        if (o.boardCoupled)
            scratchOscillators.push_back(o);
    voice.coupledCount = static_cast<int>(scratchOscillators.size());
    for (const auto& o : voice.oscillators)
        if (!o.boardCoupled)
            scratchOscillators.push_back(o);
    voice.oscillators.swap(scratchOscillators);
}

void StringEngine::applyPendingBoard() noexcept
{
    if (!boardPending.exchange(false))
        return;

    currentBoard = std::atomic_load(&pendingBoard);
    clearBoardState();

    const BoardBank* const board = currentBoard.get();
    const int modes = board != nullptr ? board->modeCount : 0;
    for (int k = 0; k < modes; ++k)
    {
        const auto index = static_cast<std::size_t>(k);
        const double e = std::exp(-board->decay[index] * inverseSampleRate);
        const double angle = board->omega[index] * inverseSampleRate;
        modeCos[index] = std::cos(angle) * e;
        modeSin[index] = std::sin(angle) * e;
        modeCompliance[index] = angle > 0.0 ? board->gain[index] / angle : 0.0;
    }
    // The kernels run over whole vectors of modes; the entries past the board's stay zero.
    std::fill(modeCos.begin() + modes, modeCos.end(), 0.0);
    std::fill(modeSin.begin() + modes, modeSin.end(), 0.0);
    std::fill(modeCompliance.begin() + modes, modeCompliance.end(), 0.0);

    for (auto& voice : voices)
    {
        if (!voice.active)
            continue;
        voice.boardActive = board != nullptr;
        storeBank(voice);
        for (auto& o : voice.oscillators)
            o.boardCoupled = board != nullptr && board->highestHz > o.omega * sampleRate / twoPi;
        sortOscillatorsByCoupling(voice);
        for (int k = 0; k < modes; ++k)
            voice.bridgeShape[static_cast<std::size_t>(k)] =
                board->board->modeShapeAt(k, voice.data->bridgeX, voice.data->bridgeY);
        updatePitchPulling(voice);
        loadBank(voice);
        voice.lastPitchFactor = 0.0;
    }
}

void StringEngine::limitPartialFeedback(StringVoice& voice) noexcept
{
    // The board acts back on a partial one sample late, which lifts the partial's step
    // lambda = r e^(i theta) by delta = sum over modes of -i (a b / 2) S_k / ((lambda - C_k)^2 + S_k^2),
    // with C_k, S_k the mode's step and a b = bridgeOut bridgeIn gain_k shape_k^2 / rate^2.
    // Where that would lift |lambda + delta|^2 more than feedbackTolerance above 1, the
    // partial's feedback is scaled back to hold |lambda + delta| at 1.
    const BoardBank* const board = currentBoard.get();
    const int modes = board->modeCount;
    const double rate2 = inverseSampleRate * inverseSampleRate;
    for (int i = 0; i < voice.coupledCount; ++i)
    {
        PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
        const double lambdaRe = o.coupledDecay * std::cos(o.pulledOmega);
        const double lambdaIm = o.coupledDecay * std::sin(o.pulledOmega);
        double deltaRe = 0.0, deltaIm = 0.0;
        for (int k = 0; k < modes; ++k)
        {
            const auto index = static_cast<std::size_t>(k);
            const double shape = voice.bridgeShape[index];
            const double ab = o.bridgeOut * o.bridgeIn * board->gain[index] * shape * shape * rate2;
            // q = (lambda - C)^2 + S^2
            const double dRe = lambdaRe - modeCos[index], S = modeSin[index];
            const double qRe = dRe * dRe - lambdaIm * lambdaIm + S * S, qIm = 2.0 * dRe * lambdaIm;
            const double q2 = qRe * qRe + qIm * qIm;
            if (!(q2 > 0.0))
                continue;
            // -i (ab / 2) S / q
            const double f = 0.5 * ab * S / q2;
            deltaRe += f * -qIm;
            deltaIm += -f * qRe;
        }
        const double grownRe = lambdaRe + deltaRe, grownIm = lambdaIm + deltaIm;
        if (!(grownRe * grownRe + grownIm * grownIm > 1.0 + feedbackTolerance))
            continue;
        // |lambda + t delta|^2 = 1: |delta|^2 t^2 + 2 Re(conj(lambda) delta) t + |lambda|^2 - 1 = 0.
        const double A = deltaRe * deltaRe + deltaIm * deltaIm;
        const double B = 2.0 * (lambdaRe * deltaRe + lambdaIm * deltaIm);
        const double C = lambdaRe * lambdaRe + lambdaIm * lambdaIm - 1.0;
        const double root = (-B + std::sqrt(std::max(B * B - 4.0 * A * C, 0.0))) / (2.0 * A);
        o.bridgeIn *= std::isfinite(root) ? std::clamp(root, 0.0, 1.0) : 0.0;
    }
}

void StringEngine::updatePitchPulling(StringVoice& voice) noexcept
{
    for (auto& o : voice.oscillators)
    {
        o.pulledOmega = o.omega;
        o.bridgeIn = o.fullBridgeIn;
    }
    voice.couplingLoad = 0.0;
    couplingStale = true;
    const BoardBank* const board = currentBoard.get();
    if (board == nullptr || voice.coupledCount == 0)
        return;

    // Per mode: weight = shape^2 omega_k gain_k, A_k + w^2 = omega_k^2 and B_k = 2 decay_k omega_k.
    const int modes = board->modeCount;
    double weight[BoardBank::capacity], omegaSquared[BoardBank::capacity], damping[BoardBank::capacity];
    bool finite = true;
    for (int k = 0; k < modes; ++k)
    {
        const auto index = static_cast<std::size_t>(k);
        const double omegaK = board->omega[index];
        weight[k] = voice.bridgeShape[index] * voice.bridgeShape[index] * omegaK * board->gain[index];
        omegaSquared[k] = omegaK * omegaK;
        damping[k] = 2.0 * board->decay[index] * omegaK;
        finite = finite && std::isfinite(omegaSquared[k]) && std::isfinite(damping[k]);
    }

    for (int i = 0; i < voice.coupledCount; ++i)
    {
        PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
        const double W = sampleRate * o.omega;
        const double K = -(o.bridgeOut * o.bridgeIn);
        double delta = 0.0;
        for (int iteration = 0; iteration < 8; ++iteration)
        {
            const double w = W - delta;
            // Real part of the board's response at w: sum of weight w A / (A^2 + B^2); a term
            // whose denominator vanishes is not a number, and so is the sum on a non-finite board.
            double sums[4] = {};
            int k = 0;
            for (; k + 4 <= modes; k += 4)
                for (int l = 0; l < 4; ++l)
                {
                    const double A = omegaSquared[k + l] - w * w, B = damping[k + l];
                    sums[l] += weight[k + l] * A / (A * A + B * B);
                }
            for (; k < modes; ++k)
            {
                const double A = omegaSquared[k] - w * w, B = damping[k];
                sums[0] += weight[k] * A / (A * A + B * B);
            }
            const double S = finite ? w * ((sums[0] + sums[1]) + (sums[2] + sums[3]))
                                    : std::numeric_limits<double>::quiet_NaN();
            delta = 0.5 * (K * S / (2.0 * w)) + 0.5 * delta;
        }
        o.pulledOmega = (W - delta) / sampleRate;
    }

    limitPartialFeedback(voice);
    for (int i = 0; i < voice.coupledCount; ++i)
    {
        const PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
        if (o.omega > 0.0)
            voice.couplingLoad += o.bridgeOut * o.bridgeIn / o.omega;
    }
}

void StringEngine::refreshSteps(StringVoice& voice, double pitchFactor, bool isCoupled) noexcept
{
    voice.lastPitchFactor = pitchFactor;
    voice.lastCoupled = isCoupled;
    const double release = voice.releasing ? voice.releaseFactor : 1.0;
    PartialBank& bank = voice.bank;
    const int count = static_cast<int>(voice.oscillators.size());
    for (int i = 0; i < count; ++i)
    {
        const PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
        const bool c = o.boardCoupled && isCoupled;
        const double w = (c ? o.pulledOmega : o.omega) * pitchFactor;
        double stepCos = 0.0, stepSin = 0.0;
        if (w < pi)
        {
            const double r = (c ? o.coupledDecay : o.freeDecay) * release;
            stepCos = r * std::cos(w);
            stepSin = r * std::sin(w);
        }
        const auto at = static_cast<std::size_t>(bank.indexOf(i));
        bank.stepCos[at] = stepCos;
        bank.stepSin[at] = stepSin;
        bank.recurrence[at] = 2.0 * stepCos;
        bank.stepNorm[at] = stepCos * stepCos + stepSin * stepSin;
        // m^64 by squaring six times.
        double advanceRe = stepCos, advanceIm = stepSin;
        for (int square = 0; square < 6; ++square)
        {
            const double t = advanceRe * advanceRe - advanceIm * advanceIm;
            advanceIm = 2.0 * advanceRe * advanceIm;
            advanceRe = t;
        }
        bank.advanceRe[at] = advanceRe;
        bank.advanceIm[at] = advanceIm;
    }
}

void StringEngine::loadBank(StringVoice& voice) noexcept
{
    PartialBank& bank = voice.bank;
    const int count = static_cast<int>(voice.oscillators.size());
    bank.layout(voice.coupledCount, count - voice.coupledCount);
    for (int i = 0; i < count; ++i)
    {
        const PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(bank.indexOf(i));
        bank.re[at] = o.re;
        bank.im[at] = o.im;
        bank.outIm[at] = o.outIm;
        bank.outRe[at] = o.outRe;
        if (i < voice.coupledCount)
        {
            bank.bridgeOut[at] = o.bridgeOut;
            bank.bridgeIn[at] = o.bridgeIn;
        }
    }
}

void StringEngine::storeBank(StringVoice& voice) noexcept
{
    const int count = static_cast<int>(voice.oscillators.size());
    for (int i = 0; i < count; ++i)
    {
        PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(voice.bank.indexOf(i));
        o.re = voice.bank.re[at];
        o.im = voice.bank.im[at];
    }
}

void StringEngine::updateCouplingScale(const int* sounding, int numSounding, double voiceScale, bool feedback) noexcept
{
    std::uint32_t mask = 0;
    for (int j = 0; j < numSounding; ++j)
        mask |= 1u << sounding[j];
    if (!couplingStale && mask == couplingMask && voiceScale == couplingVoiceScale && feedback == couplingFeedback)
        return;
    couplingStale = false;
    couplingMask = mask;
    couplingVoiceScale = voiceScale;
    couplingFeedback = feedback;
    couplingScale = 1.0;
    const BoardBank* const board = currentBoard.get();
    if (!feedback || board == nullptr)
        return;

    // Per sample, a string partial (rad per sample theta_p) and a board mode (theta_k) pull on
    // each other's displacement with the products a b = bridgeOut bridgeIn gain_k shape_k^2 s
    // / rate^2. Their joint stiffness stays positive, and the coupled system stable, while the
    // largest eigenvalue of sum over voices of c_v u_v u_v^T is below 1, with c_v = s x the
    // voice's couplingLoad / rate^2 and u_v[k] = shape_k sqrt(gain_k / theta_k). Past that a
    // mode and the strings on it run away together, however the step is taken. Its nonzero
    // eigenvalues are those of the voices' Gram matrix G[v][w] = sqrt(c_v c_w) u_v . u_w.
    const int modes = board->modeCount;
    const double scale = voiceScale * inverseSampleRate * inverseSampleRate;
    double c[numVoices];
    const double* shapes[numVoices];
    int count = 0;
    for (int j = 0; j < numSounding; ++j)
    {
        const StringVoice& voice = voices[static_cast<std::size_t>(sounding[j])];
        if (voice.couplingLoad > 0.0)
        {
            c[count] = std::sqrt(scale * voice.couplingLoad);
            shapes[count++] = voice.bridgeShape.data();
        }
    }
    double gram[numVoices][numVoices];
    double trace = 0.0;
    for (int v = 0; v < count; ++v)
        for (int w = 0; w <= v; ++w)
        {
            double sum = 0.0;
            for (int k = 0; k < modes; ++k)
                sum += shapes[v][k] * shapes[w][k] * modeCompliance[static_cast<std::size_t>(k)];
            gram[v][w] = gram[w][v] = c[v] * c[w] * sum;
            trace += v == w ? gram[v][v] : 0.0;
        }
    // The trace bounds the largest eigenvalue; only a load near the limit needs the eigenvalue.
    if (!(trace > couplingLimit))
        return;
    double x[numVoices], y[numVoices];
    for (int v = 0; v < count; ++v)
        x[v] = 1.0 + 0.01 * v;
    double largest = 0.0;
    for (int iteration = 0; iteration < 64; ++iteration)
    {
        double norm = 0.0, rayleigh = 0.0, length = 0.0;
        for (int v = 0; v < count; ++v)
        {
            y[v] = 0.0;
            for (int w = 0; w < count; ++w)
                y[v] += gram[v][w] * x[w];
            norm += y[v] * y[v];
            rayleigh += x[v] * y[v];
            length += x[v] * x[v];
        }
        largest = rayleigh / length;
        if (!(norm > 0.0) || !std::isfinite(norm))
            break;
        const double inverse = 1.0 / std::sqrt(norm);
        for (int v = 0; v < count; ++v)
            x[v] = y[v] * inverse;
    }
    if (!std::isfinite(largest))
        couplingScale = 0.0;
    else if (largest > couplingLimit)
        couplingScale = couplingLimit / largest;
}

void StringEngine::cutVoice(StringVoice& voice) noexcept
{
    if (voice.active)
        ++runawayCuts;
    voice.active = false;
    voice.bridgeDrive = voice.boardForce = 0.0;
    voice.data.reset();
    zeroBoardState(voice);
}

void StringEngine::render(float* const* channels, int numChannels, int numSamples, float gain) noexcept
{
    applyPendingBoard();

    // Read once, so every voice and every sample of the block sees the same coupling.
    const bool isCoupled = coupled.load();
    const BoardBank* const board = currentBoard.get();
    const int modes = board != nullptr ? board->modeCount : 0;

    int sounding[numVoices];
    int boardList[numVoices];
    int numSounding = 0, numBoard = 0;
    for (int slot = 0; slot < numVoices; ++slot)
    {
        StringVoice& voice = voices[static_cast<std::size_t>(slot)];
        if (voice.active)
        {
            const double f0 = voice.data->f0Hz;
            double pitchFactor = 1.0;
            if (noteFrequency && std::isfinite(f0) && f0 > 0.0)
                pitchFactor = noteFrequency(voice.note) / f0;
            if (std::abs(pitchFactor - voice.lastPitchFactor) >= 1e-9 || isCoupled != voice.lastCoupled)
                refreshSteps(voice, pitchFactor, isCoupled);
            sounding[numSounding++] = slot;
        }
        if (modes > 0 && (voice.active || voice.boardActive))
            boardList[numBoard++] = slot;
    }
    if (numSounding == 0 && numBoard == 0)
        return;

    const double voiceScale = numSounding <= 8 ? 1.0 : 8.0 / numSounding;
    updateCouplingScale(sounding, numSounding, voiceScale, isCoupled && modes > 0);
    const double feedbackScale = voiceScale * couplingScale;
    const int usedChannels = channels != nullptr ? std::max(numChannels, 0) : 0;

    double direct[numVoices][chunkLength];
    double fade[numVoices][chunkLength];
    double noise[numVoices][chunkLength];
    double directAmplitude[numVoices];
    double mixed[chunkLength];
    // Per mode, padded with zeros to whole vectors: the drive gain per sample and the radiation weight.
    const int paddedModes = (modes + StringChunk::modeAlign - 1) / StringChunk::modeAlign * StringChunk::modeAlign;
    alignas(64) double driveGain[BoardBank::capacity] = {};
    alignas(64) double radiation[BoardBank::capacity] = {};
    for (int k = 0; k < modes; ++k)
    {
        const auto index = static_cast<std::size_t>(k);
        driveGain[k] = board->gain[index] * inverseSampleRate;
        radiation[k] = board->omega[index] * board->radiation[index];
    }
    for (int b = 0; b < numBoard; ++b)
    {
        StringVoice& voice = voices[static_cast<std::size_t>(boardList[b])];
        for (int k = 0; k < paddedModes; ++k)
            voice.shapeDrive[static_cast<std::size_t>(k)] = voice.bridgeShape[static_cast<std::size_t>(k)] * driveGain[k];
    }

    StringChunk chunk;
    chunk.modes = paddedModes;
    chunk.coupled = isCoupled;
    chunk.inverseSampleRate = inverseSampleRate;
    chunk.feedbackScale = feedbackScale;
    chunk.fade = fade;
    chunk.direct = direct;
    chunk.noise = noise;
    chunk.modeCos = modeCos.data();
    chunk.modeSin = modeSin.data();
    chunk.radiation = radiation;
    chunk.boardRows = boardRows.get();
    chunk.out = mixed;

    for (int offset = 0; offset < numSamples; offset += chunkLength)
    {
        const int n = std::min(chunkLength, numSamples - offset);

        // What does not depend on the board, a whole chunk per voice.
        for (int j = 0; j < numSounding; ++j)
        {
            StringVoice& voice = voices[static_cast<std::size_t>(sounding[j])];
            directAmplitude[j] = kernels->renderDirect(voice.bank, n, direct[j]);
            renderFade(voice, fade[j], n);
            renderNoise(voice, noise[j], n);
            chunk.sounding[j] = &voice;
        }
        for (int b = 0; b < numBoard; ++b)
            chunk.board[b] = &voices[static_cast<std::size_t>(boardList[b])];
        chunk.n = n;
        chunk.numSounding = numSounding;
        chunk.numBoard = modes > 0 ? numBoard : 0;
        kernels->stepChunk(chunk);

        for (int i = 0; i < n; ++i)
        {
            // Whatever the model does, nothing non-finite or beyond the bound leaves the engine.
            double out = mixed[i];
            if (!(std::abs(out) <= outputBound))
                out = std::isnan(out) ? 0.0 : std::copysign(outputBound, out);
            const float sample = static_cast<float>(out) * gain;
            for (int c = 0; c < usedChannels; ++c)
                if (channels[c] != nullptr)
                    channels[c][offset + i] += sample;
        }

        // The safety net: a voice whose radiating board state has passed the bound, whose
        // direct partials' amplitude beyond the bound grows (free partials only decay, so only
        // broken data does that), or whose state is no longer finite is cut; the others sound
        // on. A loud but decaying voice is only clipped.
        for (int b = 0; b < numBoard; ++b)
        {
            StringVoice& voice = voices[static_cast<std::size_t>(boardList[b])];
            double level = 0.0;
            for (int k = 0; k < modes; ++k)
                level += std::abs(radiation[k] * voice.bridgeShape[static_cast<std::size_t>(k)])
                       * (std::abs(voice.modeRe[static_cast<std::size_t>(k)]) + std::abs(voice.modeIm[static_cast<std::size_t>(k)]));
            if (!(Soundboard::outputGain * level <= outputBound))
                cutVoice(voice);
        }
        for (int j = 0; j < numSounding; ++j)
        {
            StringVoice& voice = voices[static_cast<std::size_t>(sounding[j])];
            const double level = directAmplitude[j];
            const bool runaway = level > outputBound && level > voice.directAmplitude * (1.0 + 1e-9);
            voice.directAmplitude = level;
            if (runaway || !std::isfinite(level) || !std::isfinite(voice.bridgeDrive))
                cutVoice(voice);
            else if (!std::isfinite(voice.boardForce))
                voice.boardForce = 0.0; // from a board copy cut above
        }
        numSounding = static_cast<int>(std::remove_if(sounding, sounding + numSounding, [this](int slot) {
                                           return !voices[static_cast<std::size_t>(slot)].active;
                                       }) - sounding);
        numBoard = static_cast<int>(std::remove_if(boardList, boardList + numBoard, [this](int slot) {
                                        const StringVoice& v = voices[static_cast<std::size_t>(slot)];
                                        return !v.active && !v.boardActive;
                                    }) - boardList);
    }

    // End of block: free slots whose board has died away, then the lifetimes.
    for (int b = 0; b < numBoard; ++b)
    {
        StringVoice& voice = voices[static_cast<std::size_t>(boardList[b])];
        double e = 0.0;
        for (int k = 0; k < modes; ++k)
        {
            const auto index = static_cast<std::size_t>(k);
            e += voice.modeRe[index] * voice.modeRe[index] + voice.modeIm[index] * voice.modeIm[index];
        }
        if (!voice.active && e <= 1e-24)
            zeroBoardState(voice);
    }
    for (int j = 0; j < numSounding; ++j)
    {
        StringVoice& voice = voices[static_cast<std::size_t>(sounding[j])];
        voice.samplesLeft -= std::max(numSamples, 0);
        if (voice.samplesLeft <= 0)
        {
            voice.active = false;
            voice.bridgeDrive = 0.0;
            voice.data.reset();
        }
    }
}

} // namespace cdl
