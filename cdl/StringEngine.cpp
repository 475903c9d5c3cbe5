// The real-time string engine. Each partial of a string is a decaying complex phasor;
// partials below the board's highest mode do not sound directly but drive the
// soundboard's modes through the bridge, and the modes push back on them and pull their
// pitch. Every voice keeps its own copy of the modal state, driven by its own bridge;
// the voices feel each other through the sum of all copies, and the board's modes
// radiate into the output. A filtered pink-noise burst adds the pluck. The coupled
// strings and the board take the trapezoidal rule's step, with the exchange at each
// bridge solved at the sample's midpoint, so that together they cannot gain energy while
// the strings' pull stays below the board's stiffness, which updateCoupling holds. The
// derivation, with the code's names, is in StringChunk.md; the per-sample loops are in
// StringKernels. The safety net in render stays for broken data.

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
// The fades of a start and of a sound that leaves its slot for the next, and of one that all
// sound off stops, in seconds.
constexpr double startFadeSeconds = 0.004;
constexpr double stopFadeSeconds = 0.001;
// Largest eigenvalue of the strings' pull on the board, relative to its stiffness, that the
// feedback may reach, and the bound that a check by factorisation then confirms.
constexpr double couplingLimit = 0.98;
constexpr double couplingCheck = 0.99;
// A board copy whose radiation bound passes this is running away (a loud valid instrument
// stays far below it; see the safety net in render).
constexpr double runawayLevel = 1000.0 * StringEngine::outputBound;

// The damped oscillator whose trapezoidal step has exactly the phasor step m = c + i s:
// pole p = 2 (m - 1) / (m + 1) = -sigma + i omegaD (per sample), stiffness kappa = |p|^2,
// and the phasor's response beta to a unit input acceleration held over the step.
struct TrapezoidStep
{
    bool valid = false;
    double kappa = 0.0, sigma = 0.0, omegaD = 0.0;
    double betaRe = 0.0, betaIm = 0.0;
};

TrapezoidStep trapezoidOf(double c, double s) noexcept
{
    TrapezoidStep t;
    const double d = (c + 1.0) * (c + 1.0) + s * s;
    if (!(s > 0.0) || !(d > 0.0) || !std::isfinite(d))
        return t;
    const double sigma = 2.0 * (1.0 - (c * c + s * s)) / d;
    const double omegaD = 4.0 * s / d;
    if (!(sigma >= 0.0))
        return t;
    t.kappa = sigma * sigma + omegaD * omegaD;
    t.sigma = sigma;
    t.omegaD = omegaD;
    const double delta = 1.0 + sigma + 0.25 * t.kappa;
    t.betaRe = (1.0 + 0.5 * sigma) / (omegaD * delta);
    t.betaIm = 0.5 / delta;
    t.valid = std::isfinite(t.betaRe) && t.kappa > 0.0;
    return t;
}

// Cholesky factorisation of limit I - scale G: true when it is positive definite.
bool belowLimit(const double (*gram)[StringEngine::numVoices], int count, double scale, double limit) noexcept
{
    double l[StringEngine::numVoices][StringEngine::numVoices];
    for (int i = 0; i < count; ++i)
        for (int j = 0; j <= i; ++j)
        {
            double sum = (i == j ? limit : 0.0) - scale * gram[i][j];
            for (int k = 0; k < j; ++k)
                sum -= l[i][k] * l[j][k];
            if (i == j)
            {
                if (!(sum > 0.0))
                    return false;
                l[i][i] = std::sqrt(sum);
            }
            else
                l[i][j] = sum / l[j][j];
        }
    return true;
}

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

int fadeSamples(double sampleRate, double seconds) noexcept
{
    return std::max(1, static_cast<int>(sampleRate * seconds));
}

// The raised-cosine start fade's gain at the voice's next sample.
double nextFadeGain(const StringVoice& voice) noexcept
{
    return voice.fadeLeft > 0 ? 0.5 - 0.5 * std::cos(pi * (1.0 - static_cast<double>(voice.fadeLeft) / voice.fadeLength))
                              : 1.0;
}

// The direct partials' steps of one bank into another that lays out the same direct partials
// from its start.
void copyDirectSteps(const PartialBank& from, PartialBank& to) noexcept
{
    const int b = from.directBegin, count = std::min(from.directPadded, to.directPadded);
    for (auto field : { &PartialBank::stepCos, &PartialBank::stepSin, &PartialBank::recurrence, &PartialBank::stepNorm,
                        &PartialBank::advanceRe, &PartialBank::advanceIm })
        std::copy(from.*field + b, from.*field + b + count, to.*field);
}

// The direct partials of one bank, their phasors, steps and weights, laid out in another.
void copyDirectPartials(const PartialBank& from, PartialBank& to) noexcept
{
    to.layout(0, from.directCount);
    copyDirectSteps(from, to);
    const int b = from.directBegin, count = from.directPadded;
    for (auto field : { &PartialBank::re, &PartialBank::im, &PartialBank::outputPerIm, &PartialBank::outputPerRe })
        std::copy(from.*field + b, from.*field + b + count, to.*field);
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

} // namespace

StringEngine::StringEngine()
    : kernels(&stringKernelsFor(activeSimdPath())), chunkRows(std::make_unique<StringChunkRows>()),
      modePowers(std::make_unique<StringModePowers>()), tails(numVoices * tailsPerVoice)
{
    for (auto& voice : voices)
    {
        if (voice.oscillators.capacity() < oscillatorCapacity)
            voice.oscillators.reserve(oscillatorCapacity);
        voice.bank.allocate(oscillatorCapacity);
    }
    for (auto& tail : tails)
        tail.sound.bank.allocate(oscillatorCapacity);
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
    for (auto& tail : tails)
        tail.sound.fadeLeft = 0;
    tailCount = 0;
    clearBoardState();
    currentBoard = nullptr;
    boardPending.exchange(pendingBoard != nullptr);
}

void StringEngine::setBoard(std::shared_ptr<const BoardBank> board) noexcept
{
    pendingBoard = std::move(board);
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

    // A plectrum does not stop a vibrating string before it plucks it: a string struck again
    // keeps its motion and the new pluck adds to it, partial by partial. Whatever else the slot
    // holds (a stolen string, a board still ringing, or a string struck again with voice data
    // whose partials do not match its own) fades out while the new string starts.
    const bool restrike = retrigger && sameLayout(*chosen, *voiceData);
    if (!restrike && (chosen->active || chosen->boardActive))
        leave(static_cast<int>(chosen - voices.data()), chosen->active, chosen->boardActive,
              fadeSamples(sampleRate, startFadeSeconds));
    startVoice(*chosen, note, std::move(voiceData), restrike);
}

bool StringEngine::sameLayout(const StringVoice& voice, const VoiceData& data) const noexcept
{
    const std::size_t count = std::min(data.partials.size(), static_cast<std::size_t>(oscillatorCapacity));
    if (count != voice.oscillators.size())
        return false;
    const BoardBank* const board = currentBoard.get();
    int boardPartials = 0;
    for (std::size_t i = 0; i < count; ++i)
        boardPartials += board != nullptr && board->highestHz > data.partials[i].frequencyHz ? 1 : 0;
    return boardPartials == voice.coupledCount;
}

StringEngine::Tail& StringEngine::freeTail() noexcept
{
    // A free tail; when every one still fades (more sounds left within a fade than the tails
    // hold), the one nearest its end is cut short.
    Tail* chosen = &tails[0];
    for (auto& tail : tails)
    {
        if (tail.sound.fadeLeft == 0)
        {
            chosen = &tail;
            break;
        }
        if (tail.sound.fadeLeft < chosen->sound.fadeLeft)
            chosen = &tail;
    }
    if (chosen->sound.fadeLeft == 0)
        ++tailCount;
    return *chosen;
}

void StringEngine::leave(int slot, bool partials, bool board, int fadeLength) noexcept
{
    const StringVoice& voice = voices[static_cast<std::size_t>(slot)];
    Tail& tail = freeTail();
    StringVoice& sound = tail.sound;
    sound.fadeLength = sound.fadeLeft = fadeLength;
    tail.slot = slot;
    tail.onset = false;
    tail.noise = partials;
    // The sound leaves at the voice's start fade: its states take that level.
    const double level = nextFadeGain(voice);
    if (partials)
    {
        copyDirectPartials(voice.bank, sound.bank);
        const int count = sound.bank.directPadded;
        for (int k = 0; k < count; ++k)
        {
            sound.bank.re[k] *= level;
            sound.bank.im[k] *= level;
        }
        sound.burst = voice.burst;
        // The new plucks of a string struck again that still fade in leave with it, at the
        // weight they are heard at (laid out as the voice's direct partials); their tails
        // keep only the last bursts.
        for (auto& other : tails)
            if (&other != &tail && other.onset && other.slot == slot && other.sound.fadeLeft > 0)
            {
                const double weight = nextFadeGain(other.sound) - level;
                const PartialBank& onset = other.sound.bank;
                for (int k = 0, common = std::min(count, onset.directPadded); k < common; ++k)
                {
                    sound.bank.re[k] += weight * onset.re[k];
                    sound.bank.im[k] += weight * onset.im[k];
                }
                other.onset = false;
                other.sound.bank.layout(0, 0);
            }
    }
    else
        sound.bank.layout(0, 0);
    const int modes = currentBoard != nullptr ? currentBoard->modeCount : 0;
    tail.board = board && modes > 0;
    if (tail.board)
    {
        const auto count = static_cast<std::ptrdiff_t>(modes);
        std::copy(voice.modeRe.begin(), voice.modeRe.begin() + count, sound.modeRe.begin());
        std::copy(voice.modeIm.begin(), voice.modeIm.begin() + count, sound.modeIm.begin());
        std::copy(voice.bridgeShape.begin(), voice.bridgeShape.begin() + count, sound.bridgeShape.begin());
        if (voice.active) // the string no longer presses on the bridge
            pressBoard(sound, -pressOnBridge(voice));
        for (std::ptrdiff_t k = 0; k < count; ++k)
        {
            sound.modeRe[static_cast<std::size_t>(k)] *= level;
            sound.modeIm[static_cast<std::size_t>(k)] *= level;
        }
    }
}

void StringEngine::startVoice(StringVoice& voice, int note, std::shared_ptr<const VoiceData> voiceData,
                              bool restrike) noexcept
{
    // On a restrike the voice sounds this note with partials laid out as the new ones will be:
    // as many, as many of them coupled, each in the order of its data.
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
    if (!restrike) // a restrike's own fade runs on its tail
        voice.fadeLength = voice.fadeLeft = fadeSamples(sampleRate, startFadeSeconds);

    const BoardBank* const board = currentBoard.get();
    voice.boardActive = board != nullptr;
    if (!restrike) // a string struck again keeps the board's motion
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
        o.bridgeIn = partial.polarisationWeight * partial.bridgeFeedback;
        o.outIm = partial.outputCos;
        o.outRe = partial.outputSin;
        o.boardCoupled = board != nullptr && board->highestHz > partial.frequencyHz;
        voice.oscillators.push_back(o);
    }
    sortOscillatorsByCoupling(voice);
    double pluckForce = 0.0; // the new pluck's force on the bridge
    for (int i = 0; i < voice.coupledCount; ++i)
        pluckForce += voice.oscillators[static_cast<std::size_t>(i)].bridgeOut * voice.oscillators[static_cast<std::size_t>(i)].im;

    if (restrike)
    {
        // The new pluck's direct partials also start on the slot's tail, whose output is taken
        // back out of the voice's while the pluck fades in; then every phasor adds the motion
        // it had, which the bank still holds. The burst starts afresh as the last one leaves
        // on the tail: its filtered noise, running, would not start as a burst does.
        Tail& tail = freeTail();
        StringVoice& onset = tail.sound;
        onset.fadeLength = onset.fadeLeft = fadeSamples(sampleRate, startFadeSeconds);
        tail.slot = static_cast<int>(&voice - voices.data());
        tail.onset = true;
        tail.board = false;
        tail.noise = true;
        onset.burst = voice.burst;
        const int total = static_cast<int>(count);
        onset.bank.layout(0, total - voice.coupledCount); // its steps follow with the voice's, at the next render
        for (int i = voice.coupledCount; i < total; ++i)
        {
            const PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
            const auto at = static_cast<std::size_t>(i - voice.coupledCount);
            onset.bank.im[at] = o.im;
            onset.bank.outputPerIm[at] = o.outIm;
            onset.bank.outputPerRe[at] = o.outRe;
        }
        for (int i = 0; i < total; ++i)
        {
            PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
            const auto at = static_cast<std::size_t>(voice.bank.indexOf(i));
            o.re += voice.bank.re[at];
            o.im += voice.bank.im[at];
        }
    }

    if (board != nullptr)
        for (int k = 0; k < board->modeCount; ++k)
            voice.bridgeShape[static_cast<std::size_t>(k)] = board->board->modeShapeAt(k, data.bridgeX, data.bridgeY);
    updatePitchPulling(voice);
    loadBank(voice);
    pressBoard(voice, pluckForce);

    voice.samplesLeft = toSampleCount((data.maxT60 + 1.0) * sampleRate);

    // Burst envelope exp(-a t) - exp(-b t), normalised to peak at 1. Equal rates would
    // make it vanish, so the rise is kept at least 0.1 % away from the decay.
    const double a = std::max(data.noiseDecayRate, 0.1);
    double b = 1.0 / std::max(data.noiseRiseTime, 0.0001);
    if (std::abs(b - a) < 1e-3 * a)
        b = a * 1.001;
    const double peakTime = std::log(b / a) / (b - a);
    voice.burst.level = data.noiseAmplitude;
    voice.burst.norm = 1.0 / (std::exp(-a * peakTime) - std::exp(-b * peakTime));
    voice.burst.decayEnv = voice.burst.riseEnv = 1.0;
    voice.burst.decayStep = std::exp(-a / sampleRate);
    voice.burst.riseStep = std::exp(-b / sampleRate);

    // Fourth-order Butterworth low-pass as two second-order sections.
    const double fc = std::min(data.noiseCutoffHz, 0.4 * sampleRate);
    const double w = twoPi * fc / sampleRate;
    const double twiceQ[2] = { 1.0823922, 2.613126 };
    for (std::size_t section = 0; section < 2; ++section)
    {
        const double alpha = std::sin(w) / twiceQ[section];
        const double a0 = 1.0 + alpha;
        voice.burst.lowpassB0[section] = (1.0 - std::cos(w)) / 2.0 / a0;
        voice.burst.lowpassA1[section] = -2.0 * std::cos(w) / a0;
        voice.burst.lowpassA2[section] = (1.0 - alpha) / a0;
        voice.burst.lowpassZ1[section] = voice.burst.lowpassZ2[section] = 0.0;
    }
    voice.burst.pinkState.fill(0.0);
    voice.burst.seed = static_cast<std::uint32_t>(note) * 7919u + 22222u;
}

void StringEngine::pressBoard(StringVoice& copy, double force) const noexcept
{
    // A string that starts or stops pressing on the bridge with this force (a pluck let go, a
    // string stopped) moves its board copy by the displacement the force holds it at, so that
    // neither starts a step.
    const BoardBank* const board = currentBoard.get();
    if (board == nullptr)
        return;
    if (!std::isfinite(force) || force == 0.0)
        return;
    for (int k = 0; k < board->modeCount; ++k)
    {
        const auto index = static_cast<std::size_t>(k);
        // Displaced, with the phasor's real part, which the radiation reads, untouched: no
        // sound from the move itself (the board then creeps by sigma q a sample, a part in a
        // hundred of its motion or less).
        copy.modeIm[index] += modeCompliance[index] * copy.bridgeShape[index] * force;
    }
}

double StringEngine::pressOnBridge(const StringVoice& voice) noexcept
{
    double force = 0.0;
    for (int i = 0; i < voice.coupledCount; ++i)
        force += voice.bank.bridgeOut[i] * voice.bank.im[i];
    return force;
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
        if (voice.active)
        {
            leave(static_cast<int>(&voice - voices.data()), true, false, fadeSamples(sampleRate, stopFadeSeconds));
            if (voice.boardActive) // the board rings on where it rests without the string
                pressBoard(voice, -pressOnBridge(voice));
        }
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

    currentBoard = pendingBoard;
    clearBoardState();
    for (auto& tail : tails)
        tail.board = false;

    const BoardBank* const board = currentBoard.get();
    const int modes = board != nullptr ? board->modeCount : 0;
    for (int k = 0; k < modes; ++k)
    {
        const auto index = static_cast<std::size_t>(k);
        const double e = std::exp(-board->decay[index] * inverseSampleRate);
        const double angle = board->omega[index] * inverseSampleRate;
        modeCos[index] = std::cos(angle) * e;
        modeSin[index] = std::sin(angle) * e;
        // A force f on the mode accelerates it by angle x gain x f per sample squared.
        const TrapezoidStep t = trapezoidOf(modeCos[index], modeSin[index]);
        const double input = t.valid ? angle * board->gain[index] * inverseSampleRate : 0.0;
        modeCorrectRe[index] = input * t.betaRe;
        modeCorrectIm[index] = input * t.betaIm;
        modeInjectRe[index] = modeCos[index] * modeCorrectRe[index] - modeSin[index] * modeCorrectIm[index];
        modeInjectIm[index] = modeCos[index] * modeCorrectIm[index] + modeSin[index] * modeCorrectRe[index];
        modeCompliance[index] = t.valid ? input / t.kappa : 0.0;
    }
    // The kernels run over whole vectors of modes; the entries past the board's stay zero.
    for (auto* row : { &modeCos, &modeSin, &modeCorrectRe, &modeCorrectIm, &modeInjectRe, &modeInjectIm, &modeCompliance })
        std::fill(row->begin() + modes, row->end(), 0.0);
    // The response to a unit midpoint force p samples on, for the copies' states at a chunk's end.
    for (int k = 0; k < BoardBank::capacity; ++k)
    {
        const auto index = static_cast<std::size_t>(k);
        double re = modeCorrectRe[index], im = modeCorrectIm[index];
        for (int p = 0; p < chunkLength; ++p)
        {
            modePowers->re[p][k] = re;
            modePowers->im[p][k] = im;
            const double next = modeCos[index] * re - modeSin[index] * im;
            im = modeCos[index] * im + modeSin[index] * re;
            re = next;
        }
    }
    couplingStale = true;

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
        pressBoard(voice, pressOnBridge(voice)); // the string presses on the new board as it did on the old
        voice.lastPitchFactor = 0.0;
    }
}

void StringEngine::updatePitchPulling(StringVoice& voice) noexcept
{
    for (auto& o : voice.oscillators)
        o.pulledOmega = o.omega;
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
}

void StringEngine::refreshSteps(StringVoice& voice, double pitchFactor, bool isCoupled) noexcept
{
    voice.lastPitchFactor = pitchFactor;
    voice.lastCoupled = isCoupled;
    couplingStale = true;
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
        if (i < voice.coupledCount) // a silenced partial takes no part in the exchange
            bank.bridgeOut[at] = stepSin > 0.0 ? o.bridgeOut : 0.0;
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
    const int slot = static_cast<int>(&voice - voices.data());
    for (auto& tail : tails)
        if (tail.onset && tail.slot == slot && tail.sound.fadeLeft > 0) // new plucks step as the voice does
            copyDirectSteps(bank, tail.sound.bank);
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
        bank.outputPerIm[at] = o.outIm;
        bank.outputPerRe[at] = o.outRe;
        if (i < voice.coupledCount)
            bank.bridgeOut[at] = o.bridgeOut; // the exchange's responses follow in updateCoupling
    }
    couplingStale = true;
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

void StringEngine::updateCoupling(const int* sounding, int numSounding, double voiceScale, bool feedback) noexcept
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
    for (auto* matrix : { &exchangePull, &exchangeSolve })
        for (auto& column : *matrix)
            std::fill(std::begin(column), std::end(column), 0.0);
    const BoardBank* const board = currentBoard.get();
    const int modes = board != nullptr ? board->modeCount : 0;

    // Each coupled partial as the damped oscillator whose trapezoidal step is its phasor step;
    // the board's pull accelerates it by omega x bridgeIn / rate per unit of bridge displacement.
    // Its compliance in the energy: bridgeOut x that gain / kappa.
    double compliance[numVoices] = {};
    for (int j = 0; j < numSounding; ++j)
    {
        StringVoice& voice = voices[static_cast<std::size_t>(sounding[j])];
        const PartialBank& bank = voice.bank;
        for (int i = 0; i < voice.coupledCount; ++i)
        {
            const PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
            const TrapezoidStep t = trapezoidOf(bank.stepCos[i], bank.stepSin[i]);
            if (t.valid && bank.bridgeOut[i] != 0.0)
                compliance[j] += voiceScale * bank.bridgeOut[i] * o.omega * inverseSampleRate * o.bridgeIn / t.kappa;
        }
        if (!std::isfinite(compliance[j]) || compliance[j] < 0.0)
            compliance[j] = 0.0;
    }

    // The energy of strings and board, E = kinetic + kappa-weighted potential - the exchange's
    // potential, stays positive definite while the strings' pull is below the board's
    // stiffness: the largest eigenvalue of the voices' Gram matrix
    // G[v][w] = sqrt(c_v c_w) sum_k shape_vk shape_wk compliance_k below 1.
    // Sum over the modes of two sounding voices' bridge shapes, each mode weighted.
    const auto shapeProduct = [&](int v, int w, const double* weight, double factor) noexcept
    {
        const double* const sv = voices[static_cast<std::size_t>(sounding[v])].bridgeShape.data();
        const double* const sw = voices[static_cast<std::size_t>(sounding[w])].bridgeShape.data();
        double sum = 0.0;
        for (int k = 0; k < modes; ++k)
            sum += sv[k] * sw[k] * (factor * weight[k]);
        return sum;
    };
    double gram[numVoices][numVoices] = {};
    double trace = 0.0;
    if (feedback && modes > 0)
        for (int v = 0; v < numSounding; ++v)
            for (int w = 0; w <= v; ++w)
            {
                const double sum = shapeProduct(v, w, modeCompliance.data(), 1.0);
                gram[v][w] = gram[w][v] = std::sqrt(compliance[v] * compliance[w]) * sum;
                trace += v == w ? gram[v][v] : 0.0;
            }
    if (!std::isfinite(trace))
        couplingScale = 0.0;
    else if (trace > couplingLimit) // the trace bounds the largest eigenvalue
    {
        double x[numVoices], y[numVoices];
        for (int v = 0; v < numSounding; ++v)
            x[v] = 1.0 + 0.01 * v;
        double largest = 0.0;
        for (int iteration = 0; iteration < 64; ++iteration)
        {
            double norm = 0.0, rayleigh = 0.0, length = 0.0;
            for (int v = 0; v < numSounding; ++v)
            {
                y[v] = 0.0;
                for (int w = 0; w < numSounding; ++w)
                    y[v] += gram[v][w] * x[w];
                norm += y[v] * y[v];
                rayleigh += x[v] * y[v];
                length += x[v] * x[v];
            }
            largest = rayleigh / length;
            if (!(norm > 0.0) || !std::isfinite(norm))
                break;
            const double inverse = 1.0 / std::sqrt(norm);
            for (int v = 0; v < numSounding; ++v)
                x[v] = y[v] * inverse;
        }
        couplingScale = std::isfinite(largest) && largest > couplingLimit ? couplingLimit / largest : 1.0;
        // The iteration approaches the eigenvalue from below: the factorisation confirms the bound.
        int tries = 0;
        while (!belowLimit(gram, numSounding, couplingScale, couplingCheck) && ++tries < 64)
            couplingScale *= 0.97;
        if (tries >= 64)
            couplingScale = 0.0;
    }

    // The responses to the exchange: per partial beta (for the correction at the end of a
    // chunk) and m beta (one sample late), and per voice the midpoint load.
    const double pull = feedback ? voiceScale * couplingScale * inverseSampleRate : 0.0;
    double load[numVoices] = {};
    for (int j = 0; j < numSounding; ++j)
    {
        StringVoice& voice = voices[static_cast<std::size_t>(sounding[j])];
        PartialBank& bank = voice.bank;
        for (int i = 0; i < voice.coupledCount; ++i)
        {
            const PartialOscillator& o = voice.oscillators[static_cast<std::size_t>(i)];
            const double c = bank.stepCos[i], s = bank.stepSin[i];
            const TrapezoidStep t = trapezoidOf(c, s);
            const double input = t.valid && bank.bridgeOut[i] != 0.0 ? pull * o.omega * o.bridgeIn : 0.0;
            const double betaRe = input * t.betaRe, betaIm = input * t.betaIm;
            bank.correctRe[i] = betaRe;
            bank.correctIm[i] = betaIm;
            bank.injectRe[i] = c * betaRe - s * betaIm;
            bank.injectIm[i] = c * betaIm + s * betaRe;
            load[j] += 0.5 * bank.bridgeOut[i] * betaIm;
        }
        voice.midpointLoad = load[j];
        kernels->bridgeResponse(bank, voice.forceResponse.data());
        if (board != nullptr)
            kernels->radiationResponse(voice.bridgeShape.data(), *board, *modePowers, voice.radiationResponse.data());
    }
    if (modes == 0)
        return;

    // G[v][w]: the midpoint displacement at v's bridge per unit of w's bridge force; then the
    // solve of F = free + diag(load) (free displacement + G F).
    double exchange[numVoices][numVoices] = {};
    double m[numVoices][2 * numVoices];
    for (int v = 0; v < numSounding; ++v)
        for (int w = 0; w <= v; ++w)
            exchange[v][w] = exchange[w][v] = shapeProduct(v, w, modeCorrectIm.data(), 0.5);
    for (int v = 0; v < numSounding; ++v)
        for (int w = 0; w < numSounding; ++w)
        {
            m[v][w] = (v == w ? 1.0 : 0.0) - load[v] * exchange[w][v];
            m[v][numSounding + w] = v == w ? 1.0 : 0.0;
        }
    // Gauss-Jordan with partial pivoting; the matrix is near the identity.
    for (int col = 0; col < numSounding; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < numSounding; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        if (!(std::abs(m[pivot][col]) > 1e-12))
        {
            // Only a broken board gets here: no exchange at all.
            for (int j = 0; j < numSounding; ++j)
            {
                StringVoice& voice = voices[static_cast<std::size_t>(sounding[j])];
                std::fill(voice.bank.correctRe, voice.bank.correctRe + voice.bank.coupledPadded, 0.0);
                std::fill(voice.bank.correctIm, voice.bank.correctIm + voice.bank.coupledPadded, 0.0);
                std::fill(voice.bank.injectRe, voice.bank.injectRe + voice.bank.coupledPadded, 0.0);
                std::fill(voice.bank.injectIm, voice.bank.injectIm + voice.bank.coupledPadded, 0.0);
                std::fill(voice.bank.bridgeOut, voice.bank.bridgeOut + voice.bank.coupledPadded, 0.0);
                voice.midpointLoad = 0.0;
                voice.forceResponse.fill(0.0);
            }
            couplingScale = 0.0;
            return;
        }
        if (pivot != col)
            for (int c = 0; c < 2 * numSounding; ++c)
                std::swap(m[pivot][c], m[col][c]);
        const double inverse = 1.0 / m[col][col];
        for (int c = 0; c < 2 * numSounding; ++c)
            m[col][c] *= inverse;
        for (int r = 0; r < numSounding; ++r)
            if (r != col && m[r][col] != 0.0)
            {
                const double f = m[r][col];
                for (int c = 0; c < 2 * numSounding; ++c)
                    m[r][c] -= f * m[col][c];
            }
    }
    for (int v = 0; v < numSounding; ++v)
        for (int w = 0; w < numSounding; ++w)
        {
            exchangeSolve[w][v] = m[v][numSounding + w];
            double pulled = 0.0;
            for (int u = 0; u < numSounding; ++u)
                pulled += exchange[v][u] * m[u][numSounding + w];
            exchangePull[w][v] = pulled;
        }
}

void StringEngine::renderTails(int n, const double* fade, const int* soundingIndex, int modes, const double* radiation,
                               double* out) noexcept
{
    for (auto& tail : tails)
    {
        StringVoice& sound = tail.sound;
        if (sound.fadeLeft == 0)
            continue;
        const int j = soundingIndex[tail.slot];
        if (tail.onset && j < 0) // the struck string was cut: nothing left to fade in
        {
            sound.fadeLeft = 0;
            --tailCount;
            continue;
        }

        // g rises from 0 to 1 over the tail's fade. A leaving sound is heard at 1 - g; a
        // restrike's new pluck, already in the voice at the voice's own fade, is corrected to g.
        double g[chunkLength], weight[chunkLength], part[chunkLength];
        renderFade(sound, g, n);
        for (int i = 0; i < n; ++i)
            weight[i] = tail.onset ? g[i] - fade[j * chunkLength + i] : 1.0 - g[i];

        if (sound.bank.directCount > 0)
        {
            kernels->renderDirect(sound.bank, n, part);
            for (int i = 0; i < n; ++i)
                out[i] += weight[i] * part[i];
        }
        if (tail.noise)
        {
            StringVoice* const burst[] = { &sound };
            kernels->renderNoise(burst, 1, n, &part);
            for (int i = 0; i < n; ++i)
                out[i] += (1.0 - g[i]) * part[i];
        }
        if (tail.board)
        {
            // The board copy rings on by itself, no longer driven or felt by the strings.
            double* const re = sound.modeRe.data();
            double* const im = sound.modeIm.data();
            const double* const shape = sound.bridgeShape.data();
            for (int i = 0; i < n; ++i)
            {
                double radiated = 0.0;
                for (int k = 0; k < modes; ++k)
                {
                    const double nextRe = modeCos[static_cast<std::size_t>(k)] * re[k] - modeSin[static_cast<std::size_t>(k)] * im[k];
                    im[k] = modeCos[static_cast<std::size_t>(k)] * im[k] + modeSin[static_cast<std::size_t>(k)] * re[k];
                    re[k] = nextRe;
                    radiated += radiation[k] * (nextRe * shape[k]);
                }
                out[i] += weight[i] * Soundboard::outputGain * radiated;
            }
        }
        if (sound.fadeLeft == 0)
            --tailCount;
    }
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
    if (numSounding == 0 && numBoard == 0 && tailCount == 0)
        return;

    const double voiceScale = numSounding <= 8 ? 1.0 : 8.0 / numSounding;
    updateCoupling(sounding, numSounding, voiceScale, isCoupled && modes > 0);
    const int usedChannels = channels != nullptr ? std::max(numChannels, 0) : 0;

    double direct[numVoices][chunkLength];
    double fade[numVoices][chunkLength];
    double noise[numVoices][chunkLength];
    double directAmplitude[numVoices];
    double mixed[chunkLength];
    // Per mode, padded with zeros to whole vectors: the radiation weight.
    const int paddedModes = (modes + StringChunk::modeAlign - 1) / StringChunk::modeAlign * StringChunk::modeAlign;
    alignas(64) double radiation[BoardBank::capacity] = {};
    for (int k = 0; k < modes; ++k)
    {
        const auto index = static_cast<std::size_t>(k);
        radiation[k] = board->omega[index] * board->radiation[index];
    }
    for (int b = 0; b < numBoard; ++b)
    {
        StringVoice& voice = voices[static_cast<std::size_t>(boardList[b])];
        double radiationLoad = 0.0;
        for (int k = 0; k < paddedModes; ++k)
        {
            const auto index = static_cast<std::size_t>(k);
            const double shape = voice.bridgeShape[index];
            radiationLoad += radiation[k] * shape * shape * modeCorrectRe[index];
        }
        voice.radiationLoad = radiationLoad;
    }

    StringChunk chunk;
    chunk.modes = paddedModes;
    chunk.coupled = isCoupled;
    chunk.inverseSampleRate = inverseSampleRate;
    chunk.feedbackScale = isCoupled ? voiceScale * couplingScale : 0.0;
    chunk.fade = fade;
    chunk.direct = direct;
    chunk.noise = noise;
    chunk.modeCos = modeCos.data();
    chunk.modeSin = modeSin.data();
    chunk.modeCorrectRe = modeCorrectRe.data();
    chunk.modeCorrectIm = modeCorrectIm.data();
    chunk.modeInjectRe = modeInjectRe.data();
    chunk.modeInjectIm = modeInjectIm.data();
    chunk.modePowers = modePowers.get();
    chunk.exchangeSolve = exchangeSolve;
    chunk.exchangePull = exchangePull;
    chunk.radiation = radiation;
    chunk.chunkRows = chunkRows.get();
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
            chunk.sounding[j] = &voice;
        }
        kernels->renderNoise(chunk.sounding, numSounding, n, noise);
        for (int b = 0; b < numBoard; ++b)
            chunk.board[b] = &voices[static_cast<std::size_t>(boardList[b])];
        chunk.n = n;
        chunk.numSounding = numSounding;
        chunk.numBoard = modes > 0 ? numBoard : 0;
        if (numSounding > 0 || chunk.numBoard > 0)
            kernels->stepChunk(chunk);
        else
            std::fill(mixed, mixed + n, 0.0);
        if (tailCount > 0)
        {
            int soundingIndex[numVoices];
            std::fill(std::begin(soundingIndex), std::end(soundingIndex), -1);
            for (int j = 0; j < numSounding; ++j)
                soundingIndex[sounding[j]] = j;
            renderTails(n, &fade[0][0], soundingIndex, modes, radiation, mixed);
        }

        for (int i = 0; i < n; ++i)
        {
            // Whatever the model does, nothing non-finite or beyond the bound leaves the engine.
            double out = mixed[i];
            if (!(std::abs(out) <= outputBound))
            {
                out = std::isnan(out) ? 0.0 : std::copysign(outputBound, out);
                ++clampedSamples;
            }
            const float sample = static_cast<float>(out) * gain;
            for (int c = 0; c < usedChannels; ++c)
                if (channels[c] != nullptr)
                    channels[c][offset + i] += sample;
        }

        // The safety net: the coupled system cannot gain energy, so on a valid instrument this
        // never fires. A voice whose radiating board state passes the runaway level, whose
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
            if (!(Soundboard::outputGain * level <= runawayLevel))
                cutVoice(voice);
        }
        for (int j = 0; j < numSounding; ++j)
        {
            StringVoice& voice = voices[static_cast<std::size_t>(sounding[j])];
            const double level = directAmplitude[j];
            const bool runaway = level > outputBound && level > voice.directAmplitude * (1.0 + 1e-9);
            voice.directAmplitude = level;
            if (voice.coupledCount == 0)
                voice.bridgeDrive = voice.boardForce = 0.0; // takes no part in the exchange
            if (runaway || !std::isfinite(level) || !std::isfinite(voice.bridgeDrive) || !std::isfinite(voice.boardForce))
                cutVoice(voice);
        }
        const int wasSounding = numSounding;
        numSounding = static_cast<int>(std::remove_if(sounding, sounding + numSounding, [this](int slot) {
                                           return !voices[static_cast<std::size_t>(slot)].active;
                                       }) - sounding);
        if (numSounding != wasSounding) // the exchange runs over the sounding list
            updateCoupling(sounding, numSounding, voiceScale, isCoupled && modes > 0);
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
