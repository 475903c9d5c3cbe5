/*
 * These are unit tests of the string engine's rendering and voice handling. Engine prepares itself
 * at 48 kHz and adds mono rendering and voice lookups. Voice data comes either from instrument
 * notes on the default board or from hand-made partials with fixed bridge values. Outputs are
 * checked against closed-form references: a decaying phasor, or a trapezoid-stepped board mode.
 * Where the model is linear, one engine's output is checked against the sum of others' outputs.
 * Other tests cover voice stealing, sustain and release, board hand-over, the read of the coupling
 * flag, runaway cutting and clipping.
 */
#include "cdl/StringEngine.h"

#include "cdl/BoardBank.h"
#include "cdl/Instrument.h"
#include "cdl/Soundboard.h"
#include "cdl/StringSpec.h"
#include "cdl/VoiceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
using DataPtr = std::shared_ptr<const cdl::VoiceData>;
using BankPtr = std::shared_ptr<const cdl::BoardBank>;

// This is built once per process, on first use, and shared by every test.
const cdl::Soundboard& defaultBoard()
{
    static const cdl::Soundboard board(cdl::BoardSpec {}, cdl::soundboardMaxFrequency(sampleRate));
    return board;
}

// Each call builds a new bank. cap goes to the bank's second constructor argument and is 64 unless
// a test asks for fewer.
BankPtr defaultBank(int cap = 64)
{
    return std::make_shared<const cdl::BoardBank>(defaultBoard(), cap);
}

// The instrument is static, but each call computes new voice data for the note on the default
// board.
DataPtr noteData(int note)
{
    static const cdl::Instrument instrument;
    return std::make_shared<const cdl::VoiceData>(
        cdl::computeVoiceData(cdl::stringSpecForNote(instrument, note), defaultBoard(), sampleRate));
}

// The tests fill this positionally, so the field order matters. For example, { 1000.0, 1.0, 1.0,
// 0.0, -2000.0 } sets outputSin to 0 and gives a negative decayRate.
struct PartialSpec
{
    double frequencyHz = 1000.0;
    double excitation = 0.01;
    double outputCos = 0.7;
    double outputSin = 0.3;
    double decayRate = 2.0;
};

// Every partial gets a quarter of its decay rate as its intrinsic rate, the same bridge force and
// feedback, and full polarisation weight. The bridge sits at (0.5, 0.5).
DataPtr partialsData(const std::vector<PartialSpec>& specs, double f0Hz = 1000.0, double maxT60 = 5.0)
{
    auto data = std::make_shared<cdl::VoiceData>();
    for (const auto& s : specs)
    {
        cdl::StringPartial p;
        p.frequencyHz = s.frequencyHz;
        p.excitation = s.excitation;
        p.decayRate = s.decayRate;
        p.intrinsicDecayRate = s.decayRate / 4.0;
        p.outputCos = s.outputCos;
        p.outputSin = s.outputSin;
        p.bridgeForce = 500.0;
        p.bridgeFeedback = 0.05;
        p.polarisationWeight = 1.0;
        data->partials.push_back(p);
    }
    data->f0Hz = f0Hz;
    data->maxT60 = maxT60;
    data->bridgeX = 0.5;
    data->bridgeY = 0.5;
    return data;
}

// The fundamental is set to the partial's own frequency.
DataPtr singlePartial(double frequencyHz = 1000.0, double excitation = 0.01)
{
    PartialSpec s;
    s.frequencyHz = frequencyHz;
    s.excitation = excitation;
    return partialsData({ s }, frequencyHz);
}

struct Engine : cdl::StringEngine
{
    // Preparing in the constructor means every test starts at 48 kHz with nothing sounding.
    Engine() { prepare(sampleRate); }

    std::vector<float> renderMono(int numSamples, float gain = 1.0f)
    {
        // The buffer starts at zero because render adds into its channels, so the result is
        // exactly what the engine contributed.
        std::vector<float> out(static_cast<std::size_t>(numSamples), 0.0f);
        float* channels[] = { out.data() };
        render(channels, 1, numSamples, gain);
        return out;
    }

    // Returns the first active voice playing the note. If there is none, it records a failure and
    // returns slot 0 so the caller still gets a reference.
    const cdl::StringVoice& voiceFor(int note) const
    {
        for (const auto& v : voices)
            if (v.active && v.note == note)
                return v;
        ADD_FAILURE() << "no voice for note " << note;
        return voices[0];
    }

    int activeCount() const
    {
        int count = 0;
        for (const auto& v : voices)
            count += v.active ? 1 : 0;
        return count;
    }
};

bool allFinite(const std::vector<float>& samples)
{
    for (float s : samples)
        if (!std::isfinite(s))
            return false;
    return true;
}

double peak(const std::vector<float>& samples, std::size_t from = 0)
{
    double m = 0.0;
    for (std::size_t i = from; i < samples.size(); ++i)
        m = std::max(m, static_cast<double>(std::abs(samples[i])));
    return m;
}

// Frequency of the strongest spectral peak between minHz and maxHz (Hann-windowed DFT, 0.05 Hz grid).
double measurePitch(const std::vector<float>& x, double minHz, double maxHz)
{
    const std::size_t n = x.size();
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i)
        windowed[i] = (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1))) * x[i];
    double bestHz = minHz, bestPower = -1.0;
    // The search steps in 0.05 Hz. Each step is a full pass over the signal, so its cost is the
    // number of steps times n.
    for (double f = minHz; f <= maxHz; f += 0.05)
    {
        const double w = 2.0 * M_PI * f / sampleRate;
        const double c = std::cos(w), s = std::sin(w);
        double re = 0.0, im = 0.0, rotRe = 1.0, rotIm = 0.0;
        // rot is advanced by a fixed rotation each sample instead of calling cos and sin, so re
        // and im build the DFT bin at f.
        for (std::size_t i = 0; i < n; ++i)
        {
            re += windowed[i] * rotRe;
            im -= windowed[i] * rotIm;
            const double next = rotRe * c - rotIm * s;
            rotIm = rotIm * c + rotRe * s;
            rotRe = next;
        }
        if (const double power = re * re + im * im; power > bestPower)
        {
            bestPower = power;
            bestHz = f;
        }
    }
    return bestHz;
}
} // namespace

// One render checks the start fade, the gain and the additive mix. A null channel is skipped, and
// a channel past numChannels is never written.
TEST(StringEngine, SinglePartialWithoutBoardRendersTheFadedDecayingPhasor)
{
    Engine engine;
    engine.noteOn(60, singlePartial());

    std::vector<float> left(512, 0.0f), right(512, 1.0f), third(512, 0.0f);
    float* channels[] = { left.data(), nullptr, right.data(), third.data() };
    const float gain = 0.5f;
    engine.render(channels, 3, 512, gain); // the fourth channel is beyond numChannels

    // r is the per-sample decay for decayRate 2/s: exp(-2/48000), about 0.99996.
    const double w = 2.0 * M_PI * 1000.0 / sampleRate, r = std::exp(-2.0 / sampleRate);
    const int fadeLength = 192;
    for (int n = 0; n < 512; ++n)
    {
        // This is a raised-cosine fade-in over 192 samples. At n = 0, g is 0; at n = 96, g = 0.5 -
        // 0.5·cos(π/2) = 0.5.
        const double g = n < fadeLength ? 0.5 - 0.5 * std::cos(M_PI * (1.0 - (fadeLength - n) / double(fadeLength))) : 1.0;
        const double expected = g * 0.01 * std::pow(r, n) * (0.7 * std::cos(w * n) - 0.3 * std::sin(w * n));
        const float sample = static_cast<float>(expected) * gain;
        ASSERT_NEAR(left[static_cast<std::size_t>(n)], sample, 1e-6 * std::abs(sample) + 1e-12) << "sample " << n;
        // right starts at 1, so exact equality shows the render added its output rather than
        // overwriting.
        ASSERT_EQ(right[static_cast<std::size_t>(n)], 1.0f + left[static_cast<std::size_t>(n)]) << "sample " << n;
        ASSERT_EQ(third[static_cast<std::size_t>(n)], 0.0f);
    }
    // The 192-sample fade is finished well inside the 512 samples.
    EXPECT_EQ(engine.voices[0].fadeLeft, 0);
}

TEST(StringEngine, CoupledPartialIsHeardOnlyThroughTheBoardWhenUncoupled)
{
    // One mode at 200 Hz at full shape on the bridge; a 100 Hz partial talks to it.
    cdl::Soundboard board;
    board.modes.push_back({ 2.0 * M_PI * 200.0, 1, 1 });
    board.modalMass = 0.2;
    board.lossFactor = 0.02;
    const auto bank = std::make_shared<const cdl::BoardBank>(board, 64);

    Engine engine;
    engine.coupled = false;
    engine.setBoard(bank);
    // The one-sample render takes up the board before the note starts, so the voice is set up as
    // coupled.
    engine.renderMono(1);
    engine.noteOn(60, singlePartial(100.0, 0.001));
    const auto& voice = engine.voices[0];
    ASSERT_EQ(voice.coupledCount, 1);
    EXPECT_NEAR(voice.bridgeShape[0], 1.0, 1e-12);

    const int n = 400;
    const auto out = engine.renderMono(n);

    // Reference: a free phasor at the unpulled frequency drives the mode with its bridge force
    // at each sample's midpoint; the mode, stepped by the trapezoidal rule as the damped
    // oscillator whose step is its phasor step, is all that is heard, faded in like the string.
    const double w = 2.0 * M_PI * 100.0 / sampleRate, r = std::exp(-2.0 / sampleRate);
    // This is the mode's decay rate, half the loss factor times ω. At 200 Hz that is
    // 0.5·0.02·1256.6, about 12.6 per second.
    const double decay = 0.5 * 0.02 * bank->omega[0];
    const double e = std::exp(-decay / sampleRate), angle = bank->omega[0] / sampleRate;
    const std::complex<double> m(std::cos(angle) * e, std::sin(angle) * e);
    // The bilinear map carries the mode's per-sample phasor step m back to a continuous pole.
    // Trapezoidal steps of that oscillator then reproduce m exactly. sigma and omegaD are the
    // pole's damping and frequency, and kappa is its squared magnitude, all in per-sample units.
    const std::complex<double> pole = 2.0 * (m - 1.0) / (m + 1.0);
    const double sigma = -pole.real(), omegaD = pole.imag(), kappa = std::norm(pole);
    const double input = angle * bank->gain[0] / sampleRate; // acceleration per unit of force, per sample squared
    // The mode starts displaced where the string's pressure on the bridge holds it, its
    // phasor's real part at zero.
    double re = 0.0, im = 0.001, q = input * 500.0 * im / kappa, v = -sigma * q;
    for (int i = 0; i < n; ++i)
    {
        const double nextRe = r * std::cos(w) * re - r * std::sin(w) * im;
        const double nextIm = r * std::cos(w) * im + r * std::sin(w) * re;
        const double force = 500.0 * 0.5 * (im + nextIm);
        re = nextRe;
        im = nextIm;
        // qMid - vMid / 2 = q; kappa / 2 qMid + (1 + sigma) vMid = v + input force / 2
        const double b = v + 0.5 * input * force;
        const double det = (1.0 + sigma) + 0.25 * kappa;
        const double qMid = (q * (1.0 + sigma) + 0.5 * b) / det;
        const double vMid = (b - 0.5 * kappa * q) / det;
        q = 2.0 * qMid - q;
        v = 2.0 * vMid - v;
        const double g = i < 192 ? 0.5 - 0.5 * std::cos(M_PI * (1.0 - (192 - i) / 192.0)) : 1.0; // the start fade
        // The engine's output is taken from v + sigma·q, scaled by the bank's omega and radiation
        // for the mode and divided by omegaD.
        const double expected = g * 30.0 * bank->omega[0] * bank->radiation[0] * (v + sigma * q) / omegaD;
        ASSERT_NEAR(out[static_cast<std::size_t>(i)], expected, 1e-7 * std::abs(expected) + 1e-12) << "sample " << i;
    }
    EXPECT_GT(peak(out), 0.0);
}

TEST(StringEngine, RenderedNotePlaysAtTheTunedPitch)
{
    struct Case { const char* name; bool board; bool coupled; };
    // The tuning callback has to be honoured in all three cases: without a board, with it coupled,
    // and with it uncoupled.
    for (const Case c : { Case { "no board", false, true }, Case { "coupled board", true, true },
                          Case { "uncoupled board", true, false } })
    {
        Engine engine;
        engine.coupled = c.coupled;
        // 50 cents above equal temperament.
        engine.noteFrequency = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0 + 50.0 / 1200.0); };
        if (c.board)
        {
            engine.setBoard(defaultBank());
            engine.renderMono(1);
        }
        engine.noteOn(69, noteData(69));
        auto out = engine.renderMono(24000);
        // The first 2400 samples (50 ms) are dropped so the fade-in does not affect the
        // measurement.
        out.erase(out.begin(), out.begin() + 2400);
        const double expected = 440.0 * std::pow(2.0, 50.0 / 1200.0);
        const double measured = measurePitch(out, expected * 0.98, expected * 1.02);
        // A tolerance of 0.002 is about 3.5 cents.
        EXPECT_NEAR(measured / expected, 1.0, 0.002) << c.name << ": " << measured << " Hz";
    }
}

TEST(StringEngine, VoiceChoiceUnderOverload)
{
    Engine engine;
    for (int i = 0; i < 16; ++i)
        engine.noteOn(60 + i, singlePartial());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(engine.voices[static_cast<std::size_t>(i)].note, 60 + i);
        // Start stamps count noteOn calls from 1, so a lower stamp means an older start.
        EXPECT_EQ(engine.voices[static_cast<std::size_t>(i)].startStamp, static_cast<std::uint64_t>(i + 1));
    }

    // All sounding, none releasing: the oldest is stolen.
    engine.noteOn(90, singlePartial());
    EXPECT_EQ(engine.voices[0].note, 90);

    // Releasing voices go first, oldest of them.
    engine.noteOff(65);
    engine.noteOff(63);
    engine.noteOn(91, singlePartial());
    // Note 65 was released before note 63, yet slot 3 (note 63, stamp 4) is taken before slot 5
    // (note 65, stamp 6). Among releasing voices, age is judged by start stamp, not by release
    // order.
    EXPECT_EQ(engine.voices[3].note, 91);
    EXPECT_EQ(engine.voices[5].note, 65);

    // A note already sounding restarts in its own slot.
    const auto stampBefore = engine.voices[10].startStamp;
    engine.noteOn(70, singlePartial());
    EXPECT_EQ(engine.voices[10].note, 70);
    EXPECT_GT(engine.voices[10].startStamp, stampBefore);
    EXPECT_EQ(engine.activeCount(), 16);

    // Null data and data without partials take no voice.
    const auto counter = engine.startCounter;
    engine.noteOn(100, nullptr);
    engine.noteOn(101, std::make_shared<const cdl::VoiceData>());
    EXPECT_EQ(engine.startCounter, counter);
}

TEST(StringEngine, FreeSlotsArePreferredToRingingBoardsThenTheOldestRinging)
{
    Engine engine;
    engine.setBoard(defaultBank());
    engine.renderMono(1);

    engine.noteOn(60, singlePartial(200.0));
    engine.renderMono(64);
    engine.resetVoices();
    // After resetVoices, slot 0's string is no longer active but its board motion still rings.
    ASSERT_TRUE(engine.voices[0].boardActive);
    ASSERT_FALSE(engine.voices[0].active);

    engine.noteOn(61, singlePartial(200.0));
    // Slot 1 is free, so it is taken instead of slot 0, whose board is still ringing.
    EXPECT_EQ(engine.voices[1].note, 61);
    EXPECT_EQ(engine.voices[0].note, 60);

    for (int i = 2; i < 16; ++i)
        engine.noteOn(60 + i, singlePartial(200.0));
    engine.resetVoices();
    // Every slot now only rings, and slot 0 holds the oldest start, so it is reused.
    engine.noteOn(90, singlePartial(200.0));
    EXPECT_EQ(engine.voices[0].note, 90);
    EXPECT_TRUE(engine.voices[0].active);

    // A retrigger keeps the string's board motion.
    engine.renderMono(64);
    const double modeBefore = engine.voices[0].modeRe[0];
    ASSERT_NE(modeBefore, 0.0);
    engine.noteOn(90, singlePartial(200.0));
    // Restarting the same note in its slot leaves the board mode's state unchanged.
    EXPECT_EQ(engine.voices[0].modeRe[0], modeBefore);
}

// A plectrum does not stop a vibrating string before it plucks it: struck again, held or
// ringing under the pedal, the string sounds as the string left alone plus the same pluck
// on a silent string (the model is linear), once the new pluck has faded in.
TEST(StringEngine, StringStruckAgainKeepsItsMotionAndAddsTheNewPluck)
{
    // Two partials below the default board's highest mode (near 1.5 kHz) and two above it.
    std::vector<PartialSpec> specs;
    for (double hz : { 110.0, 440.0, 2200.0, 6600.0 })
    {
        PartialSpec spec;
        spec.frequencyHz = hz;
        // Excitation falls as 1/f: 0.01 at 110 Hz, 0.0025 at 440 Hz, 0.0005 at 2200 Hz and about
        // 0.00017 at 6600 Hz.
        spec.excitation = 0.01 * 110.0 / hz;
        specs.push_back(spec);
    }
    const auto data = partialsData(specs, 110.0);

    for (bool withBoard : { false, true })
        for (bool pedal : { false, true })
        {
            SCOPED_TRACE(std::string(withBoard ? "board" : "no board") + (pedal ? ", under the pedal" : ", held"));
            // struckAgain and leftAlone share the same history. Only struckAgain gets the second
            // pluck, which fresh plays on a silent string.
            Engine struckAgain, leftAlone, fresh;
            for (Engine* e : { &struckAgain, &leftAlone, &fresh })
            {
                e->setBoard(withBoard ? defaultBank() : nullptr);
                e->renderMono(1);
            }
            for (Engine* e : { &struckAgain, &leftAlone })
            {
                e->setSustain(pedal);
                e->noteOn(57, data);
                e->noteOff(57); // held by the pedal, or released at once without it
                e->noteOn(57, data);
                e->renderMono(3000);
            }
            // With a board, only the two partials below its highest mode are coupled.
            ASSERT_EQ(struckAgain.voiceFor(57).coupledCount, withBoard ? 2 : 0);

            struckAgain.noteOn(57, data);
            fresh.noteOn(57, data);
            const auto out = struckAgain.renderMono(4096);
            const auto alone = leftAlone.renderMono(4096);
            const auto pluck = fresh.renderMono(4096);
            // Samples start at 192, the end of the new pluck's fade-in. The tolerance is relative
            // to the two parts being summed.
            for (std::size_t i = 192; i < out.size(); ++i)
                ASSERT_NEAR(out[i], alone[i] + pluck[i], 1e-5 * (std::abs(alone[i]) + std::abs(pluck[i])) + 1e-9)
                    << "sample " << i;
            EXPECT_GT(peak(alone, 192), 1e-3);
        }
}

// A string that gives its slot to a new note, or that all sound off stops, fades out from
// where it was (with a raised cosine over the 4 ms of a start, or over 1 ms) while the
// others sound on untouched.
TEST(StringEngine, StolenAndStoppedStringsFadeOutBesideTheOthers)
{
    struct Case { const char* name; bool steal; int fadeLength; };
    // At 48 kHz, 192 samples is 4 ms and 48 samples is 1 ms.
    for (const auto& c : { Case { "stolen", true, 192 }, Case { "stopped", false, 48 } })
    {
        SCOPED_TRACE(c.name);
        // Without a board the strings are independent: the engine that loses strings sounds as
        // one that never had them (rest) plus the lost strings, played on their own (lost),
        // faded out.
        Engine losing, rest, lost;
        for (int i = 0; i < 16; ++i)
        {
            // When stealing, rest gets every note but 60, the string that will lose slot 0, and
            // lost gets only note 60. When stopping, lost gets all sixteen notes.
            const auto data = singlePartial(200.0 + 50.0 * i);
            losing.noteOn(60 + i, data);
            (c.steal && i > 0 ? rest : lost).noteOn(60 + i, data);
        }
        for (Engine* e : { &losing, &rest, &lost })
            e->renderMono(1000);

        if (c.steal)
        {
            losing.noteOn(90, singlePartial(3000.0)); // takes the oldest string's slot
            // rest still has a free slot, so its note 90 takes no string from it.
            rest.noteOn(90, singlePartial(3000.0));
        }
        else
            losing.resetVoices();
        const auto out = losing.renderMono(512);
        const auto remaining = rest.renderMono(512);
        const auto fading = lost.renderMono(512);
        for (int i = 0; i < 512; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            // g rises from 0 to 1 over the fade, so the lost strings are weighted by 1 - g.
            // Halfway through the fade they are at half level.
            const double g = i < c.fadeLength ? 0.5 - 0.5 * std::cos(M_PI * i / c.fadeLength) : 1.0;
            ASSERT_NEAR(out[at], remaining[at] + (1.0 - g) * fading[at], 2e-7) << "sample " << i;
        }
        EXPECT_GT(peak(fading), 1e-3);
    }
}

TEST(StringEngine, SustainHoldsReleasedKeysUntilThePedalRises)
{
    Engine engine;
    engine.noteOn(60, singlePartial());
    engine.noteOn(62, singlePartial());
    engine.setSustain(true);
    engine.noteOff(60);
    const auto& held = engine.voiceFor(60);
    EXPECT_FALSE(held.keyDown);
    // A key released under the pedal is not yet releasing and keeps sounding.
    EXPECT_FALSE(held.releasing);
    EXPECT_TRUE(held.active);

    // Lifting the pedal releases only keys that are up. Note 62 is still held down.
    engine.setSustain(false);
    EXPECT_TRUE(engine.voiceFor(60).releasing);
    EXPECT_FALSE(engine.voiceFor(62).releasing);
    EXPECT_TRUE(engine.voiceFor(62).keyDown);

    // The release is 80 ms, or 3840 samples. The per-sample factor reaches 1/1000 (-60 dB) over
    // that length, and the voice must end within 1.3 times it (4992 samples).
    const double length = 80.0 * 0.001 * sampleRate;
    EXPECT_NEAR(engine.voiceFor(60).releaseFactor, std::exp(-std::log(1000.0) / length), 1e-15);
    EXPECT_LE(engine.voiceFor(60).samplesLeft, static_cast<std::int64_t>(1.3 * length));
}

TEST(StringEngine, ReleaseEndsTheVoiceWithinItsLength)
{
    Engine engine;
    engine.noteOn(60, singlePartial());
    engine.renderMono(512);
    engine.noteOff(60);
    // 4992 samples of release plus 512 more give the voice time to end.
    const auto release = engine.renderMono(static_cast<int>(1.3 * 0.08 * sampleRate) + 512);
    EXPECT_EQ(engine.activeCount(), 0);
    // 60 dB down after the release time.
    EXPECT_LT(peak(release, static_cast<std::size_t>(0.08 * sampleRate)), 2e-3 * peak(release));

    // With a zero release time, the factor reaches 1/1000 in a single sample and the voice ends
    // within one.
    engine.releaseMs = 0.0f;
    engine.noteOn(61, singlePartial());
    engine.noteOff(61);
    EXPECT_LE(engine.voices[0].samplesLeft, 1);
    EXPECT_NEAR(engine.voices[0].releaseFactor, 0.001, 1e-15);
    engine.renderMono(64);
    EXPECT_EQ(engine.activeCount(), 0);
}

TEST(StringEngine, BoardRingsOnAfterTheVoiceEndsThenTheSlotIsFreed)
{
    Engine engine;
    engine.setBoard(defaultBank());
    engine.renderMono(1);
    engine.noteOn(60, partialsData({ PartialSpec { 200.0, 0.001 } }, 200.0, 0.0)); // lives one second
    engine.renderMono(48000);
    const auto& voice = engine.voices[0];
    EXPECT_FALSE(voice.active);
    EXPECT_TRUE(voice.boardActive);
    EXPECT_GT(peak(engine.renderMono(480)), 0.0);

    // The loop renders at most 40 seconds, stopping once the board has fallen quiet.
    for (int i = 0; i < 40 && voice.boardActive; ++i)
        engine.renderMono(48000);
    EXPECT_FALSE(voice.boardActive);
    EXPECT_EQ(voice.modeRe[0], 0.0);
    EXPECT_EQ(peak(engine.renderMono(64)), 0.0);
}

TEST(StringEngine, BoardHandOverAndPrepare)
{
    Engine engine;
    // Without any board handed over, prepare leaves nothing pending.
    EXPECT_FALSE(engine.boardPending.load()); // prepare before any board

    const auto bank = defaultBank();
    engine.setBoard(bank);
    EXPECT_TRUE(engine.boardPending.load());
    // A handed-over board only takes effect at the next render.
    EXPECT_EQ(engine.currentBoard, nullptr);
    engine.renderMono(1);
    EXPECT_EQ(engine.currentBoard, bank);

    engine.noteOn(60, noteData(60));
    engine.renderMono(256);
    const int coupledBefore = engine.voiceFor(60).coupledCount;
    EXPECT_GT(coupledBefore, 0);

    // A smaller bank while the note sounds: new flags and shapes, board motion cleared.
    const auto small = defaultBank(4);
    engine.setBoard(small);
    engine.renderMono(1);
    const auto& voice = engine.voiceFor(60);
    int expectedCoupled = 0;
    for (const auto& p : voice.data->partials)
        expectedCoupled += small->highestHz > p.frequencyHz ? 1 : 0;
    EXPECT_EQ(voice.coupledCount, expectedCoupled);
    EXPECT_LT(voice.coupledCount, coupledBefore);
    for (int i = 0; i < static_cast<int>(voice.oscillators.size()); ++i)
        EXPECT_EQ(voice.oscillators[static_cast<std::size_t>(i)].boardCoupled, i < voice.coupledCount);
    // The hand-over clears the board's motion.
    EXPECT_EQ(voice.modeRe[10], 0.0);

    // prepare re-arms the last handed-over board for the new rate.
    engine.prepare(44100.0);
    EXPECT_EQ(engine.activeCount(), 0);
    EXPECT_EQ(engine.currentBoard, nullptr);
    EXPECT_TRUE(engine.boardPending.load());
    engine.renderMono(1);
    EXPECT_EQ(engine.currentBoard, small);
    // The coefficients are rebuilt for the new rate: cos(ω/44100) damped by exp(-decay/44100).
    const double e = std::exp(-small->decay[0] / 44100.0);
    EXPECT_NEAR(engine.modeCos[0], std::cos(small->omega[0] / 44100.0) * e, 1e-15);

    // A null board removes it: every partial sounds directly.
    engine.noteOn(60, noteData(60));
    engine.setBoard(nullptr);
    engine.renderMono(1);
    EXPECT_EQ(engine.currentBoard, nullptr);
    EXPECT_EQ(engine.voiceFor(60).coupledCount, 0);
    EXPECT_FALSE(engine.voiceFor(60).boardActive);
}

TEST(StringEngine, CouplingFlagIsReadOncePerRender)
{
    Engine engine;
    engine.setBoard(defaultBank());
    engine.renderMono(1);
    engine.noteOn(60, noteData(60));
    engine.noteOn(64, noteData(64));
    // The tuning callback flips the flag while the render reads the voices.
    engine.noteFrequency = [&engine](int note) {
        engine.coupled = !engine.coupled.load();
        return 440.0 * std::pow(2.0, (note - 69) / 12.0);
    };
    engine.coupled = false;
    engine.renderMono(64);
    EXPECT_FALSE(engine.voiceFor(60).lastCoupled);
    EXPECT_FALSE(engine.voiceFor(64).lastCoupled);
}

TEST(StringEngine, RunawayVoiceIsCutWithinAChunkWhileTheOthersSoundOn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; bool board; PartialSpec partial; };
    // The positional fields give a NaN excitation, overflowing excitation and output weights, and
    // a negative decay rate that grows the partial by exp(2000/48000) each sample. The board cases
    // use a huge excitation and a NaN excitation.
    const Case cases[] = {
        { "nan direct partial", false, PartialSpec { 1000.0, nan } },
        { "overflowing direct partial", false, PartialSpec { 1000.0, 1e300, 1e300, 1e300 } },
        { "growing direct partial", false, PartialSpec { 1000.0, 1.0, 1.0, 0.0, -2000.0 } },
        { "runaway board", true, PartialSpec { 200.0, 1e8 } },
        { "nan board partial", true, PartialSpec { 200.0, nan } },
    };
    for (const auto& c : cases)
    {
        Engine engine;
        if (c.board)
        {
            engine.setBoard(defaultBank());
            engine.renderMono(1);
        }
        // The healthy voice takes slot 0 and the broken one slot 1. At 3000 Hz it sits above the
        // default board's modes.
        engine.noteOn(50, singlePartial(3000.0, 0.001)); // a healthy voice above the board's modes
        engine.noteOn(60, partialsData({ c.partial }, c.partial.frequencyHz));
        const auto first = engine.renderMono(256);
        EXPECT_EQ(engine.activeCount(), 1) << c.name;
        EXPECT_EQ(engine.voiceFor(50).note, 50) << c.name;
        EXPECT_EQ(engine.runawayCuts, 1u) << c.name;
        // The cut voice's board motion must be cleared along with the voice.
        EXPECT_FALSE(engine.voices[1].boardActive) << c.name;
        EXPECT_EQ(engine.voices[1].modeRe[0], 0.0) << c.name;

        const auto after = engine.renderMono(512);
        EXPECT_TRUE(allFinite(first) && allFinite(after)) << c.name;
        EXPECT_LE(peak(first), cdl::StringEngine::outputBound) << c.name;
        EXPECT_GT(peak(after), 0.0) << c.name;
        // Only the healthy voice's small output, from excitation 0.001, may be left.
        EXPECT_LT(peak(after), 0.01) << c.name; // only the healthy voice is left
    }
}

TEST(StringEngine, LoudDecayingVoiceIsClippedNotCut)
{
    Engine engine;
    // An excitation of 20 with outputCos 1 is far louder than outputBound but decays normally.
    engine.noteOn(60, partialsData({ PartialSpec { 1000.0, 20.0, 1.0, 0.0 } }));
    const auto out = engine.renderMono(1024);
    EXPECT_EQ(engine.activeCount(), 1);
    EXPECT_EQ(engine.runawayCuts, 0u);
    // The loud voice is held at exactly outputBound instead of being cut.
    EXPECT_EQ(peak(out), cdl::StringEngine::outputBound);
}

TEST(StringEngine, ZeroFundamentalAndEqualBurstRatesStayFinite)
{
    Engine engine;
    engine.noteFrequency = [](int) { return 440.0; };
    // A zero fundamental with the tuning fixed at 440 Hz must still render finite output and keep
    // the voice.
    engine.noteOn(60, partialsData({ PartialSpec { 440.0, 0.01 } }, 0.0));
    const auto out = engine.renderMono(4800);
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(peak(out), 0.0);
    EXPECT_EQ(engine.activeCount(), 1);

    // Decay rate 10/s and rise time 0.1 s: the envelope's two rates meet.
    auto data = std::make_shared<cdl::VoiceData>(*partialsData({ PartialSpec { 440.0, 0.0 } }, 440.0));
    data->noiseAmplitude = 0.01;
    data->noiseDecayRate = 10.0;
    data->noiseRiseTime = 0.1;
    Engine burst;
    burst.noteOn(60, data);
    const auto& voice = burst.voices[0];
    ASSERT_TRUE(std::isfinite(voice.burst.norm));
    // By 4800 samples the envelope difference times norm must be 1, which needs norm to be finite
    // when the two rates meet.
    const auto noise = burst.renderMono(4800); // 0.1 s, the envelope's peak
    EXPECT_TRUE(allFinite(noise));
    EXPECT_GT(peak(noise), 0.0);
    EXPECT_NEAR((voice.burst.decayEnv - voice.burst.riseEnv) * voice.burst.norm, 1.0, 1e-3);
}

TEST(StringEngine, NothingSoundingAddsNothing)
{
    Engine engine;
    std::vector<float> buffer(64, 0.5f);
    float* channels[] = { buffer.data() };
    // With nothing sounding, the buffer's existing 0.5 values must come back untouched.
    engine.render(channels, 1, 64, 1.0f);
    for (float s : buffer)
        EXPECT_EQ(s, 0.5f);
    // A null channel array with zero channels is also accepted.
    engine.render(nullptr, 0, 64, 1.0f);
}
