// Random instruments across the ranges an instrument file may describe, each playing a
// chord for six seconds: the coupled strings and board never gain energy, so nothing is
// cut and nothing is still growing at the end. The engine limits its output to a bound;
// what it limits is counted: only a board without ribs, the most compliant kind, may
// reach the bound, and only in the attack.

#include "cdl/StringEngine.h"

#include "cdl/BoardBank.h"
#include "cdl/Instrument.h"
#include "cdl/Materials.h"
#include "cdl/Soundboard.h"
#include "cdl/StringSpec.h"
#include "cdl/VoiceData.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct GridCase
{
    std::string name;
    cdl::Instrument instrument;
    double sampleRate = 48000.0;
    int modes = 64;
    std::vector<int> chord;
};

// A small generator of our own, so the grid is the same with every standard library.
struct Random
{
    std::uint64_t state;
    std::uint64_t next() noexcept
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform(double lo, double hi) noexcept { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53; }
    int integer(int lo, int hi) noexcept { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    double logUniform(double lo, double hi) noexcept { return std::exp(uniform(std::log(lo), std::log(hi))); }
};

int woodRow(const char* name)
{
    return cdl::findMaterial(cdl::woods(), name, 0);
}

void randomRules(Random& random, cdl::Instrument& instrument)
{
    cdl::StringRules& rules = instrument.rules;
    rules.lowNote = random.integer(21, 60);
    rules.highNote = random.integer(std::max(rules.lowNote + 12, 72), 108);
    rules.refNote = random.integer(60, 84);
    rules.refLengthM = random.uniform(0.25, 0.6);
    rules.bassBreakNote = random.integer(48, 72);
    rules.bassExponent = random.uniform(0.5, 1.0);
    rules.refDiameterM = random.uniform(0.0002, 0.0005);
    rules.gaugeExponent = random.uniform(0.1, 0.4);
    rules.bridgeXBass = random.uniform(0.6, 0.9);
    rules.bridgeXTreble = random.uniform(0.15, 0.4);
    rules.bridgeYBass = random.uniform(0.15, 0.45);
    rules.bridgeYTreble = random.uniform(0.15, 0.45);
    rules.pluckBass = random.uniform(0.08, 0.2);
    rules.pluckTreble = random.uniform(0.3, 0.5);
    instrument.hardness = random.uniform(0.0, 1.0);
}

GridCase example(const char* name, const char* wood, double thicknessMm, double lengthM, double widthM, double ribs,
                 const char* caseWood, double rate, int modes, std::vector<int> chord, std::uint64_t rulesSeed)
{
    GridCase c;
    c.name = name;
    c.instrument.board.soundboardMaterial = woodRow(wood);
    c.instrument.board.thicknessM = thicknessMm * 0.001;
    c.instrument.board.lengthM = lengthM;
    c.instrument.board.widthM = widthM;
    c.instrument.board.ribStiffening = ribs;
    c.instrument.board.caseMaterial = woodRow(caseWood);
    if (rulesSeed != 0)
    {
        Random random { rulesSeed };
        randomRules(random, c.instrument);
    }
    c.instrument.rules.lowNote = std::min(c.instrument.rules.lowNote, *std::min_element(chord.begin(), chord.end()));
    c.instrument.rules.highNote = std::max(c.instrument.rules.highNote, *std::max_element(chord.begin(), chord.end()));
    c.sampleRate = rate;
    c.modes = modes;
    c.chord = std::move(chord);
    return c;
}

GridCase randomCase(Random& random, int index)
{
    GridCase c;
    cdl::Instrument& instrument = c.instrument;
    const int woods = static_cast<int>(cdl::woods().size());
    instrument.board.soundboardMaterial = random.integer(0, woods - 1);
    instrument.board.caseMaterial = random.integer(0, woods - 1);
    instrument.board.thicknessM = random.logUniform(0.001, 0.008);
    instrument.board.lengthM = random.uniform(0.3, 2.5);
    instrument.board.widthM = random.uniform(0.15, 0.7);
    instrument.board.ribStiffening = random.integer(0, 9) == 0 ? 0.0 : random.uniform(0.0, 30.0);

    randomRules(random, instrument);
    const cdl::StringRules& rules = instrument.rules;

    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    c.sampleRate = rates[random.integer(0, 2)];
    c.modes = random.integer(0, 1) == 0 ? 64 : 96;
    const int notes = random.integer(1, 16);
    const int span = rules.highNote - rules.lowNote + 1;
    while (static_cast<int>(c.chord.size()) < std::min(notes, span))
    {
        const int note = rules.lowNote + random.integer(0, span - 1);
        if (std::find(c.chord.begin(), c.chord.end(), note) == c.chord.end())
            c.chord.push_back(note);
    }
    c.name = "random " + std::to_string(index);
    return c;
}

std::string describe(const GridCase& c)
{
    const auto& b = c.instrument.board;
    std::ostringstream s;
    s << c.name << ": " << cdl::woods()[static_cast<std::size_t>(b.soundboardMaterial)].name << " " << b.thicknessM * 1000.0
      << " mm, " << b.lengthM << " x " << b.widthM << " m, ribs " << b.ribStiffening << ", case "
      << cdl::woods()[static_cast<std::size_t>(b.caseMaterial)].name << ", " << c.sampleRate << " Hz, " << c.modes
      << " modes, notes";
    for (int note : c.chord)
        s << " " << note;
    return s.str();
}

// The first fifth of a second: the pluck and the board's first answer to it.
constexpr double attackSeconds = 0.2;

struct Outcome
{
    std::uint64_t clampedInAttack = 0; // samples the engine limited to its bound in the attack
    std::uint64_t clampedLater = 0;    // and after it
    std::uint64_t cuts = 0;     // voices cut by the safety net
    double last = 0.0;          // energy of the last window
    double quietestMiddle = 0.0; // least energy among the middle windows
    std::string windows;        // every window's energy, for the message
};

Outcome play(const GridCase& c, double seconds)
{
    const cdl::Soundboard board(c.instrument.board, cdl::soundboardMaxFrequency(c.sampleRate));
    auto engine = std::make_unique<cdl::StringEngine>();
    engine->prepare(c.sampleRate);
    engine->noteFrequency = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    engine->setBoard(std::make_shared<const cdl::BoardBank>(board, c.modes));
    engine->render(nullptr, 0, 0, 1.0f);
    for (int note : c.chord)
        engine->noteOn(note, std::make_shared<const cdl::VoiceData>(
                                 cdl::computeVoiceData(cdl::stringSpecForNote(c.instrument, note), board, c.sampleRate)));

    const int length = static_cast<int>(seconds * c.sampleRate);
    const int attack = static_cast<int>(attackSeconds * c.sampleRate);
    std::vector<float> out(static_cast<std::size_t>(length), 0.0f);
    Outcome o;
    for (int offset = 0; offset < length; offset += 512)
    {
        float* channels[] = { out.data() + offset };
        engine->render(channels, 1, std::min(512, length - offset), 1.0f);
        if (offset < attack) // to the end of the block the attack ends in
            o.clampedInAttack = engine->clampedSamples;
    }
    o.clampedLater = engine->clampedSamples - o.clampedInAttack;
    o.cuts = engine->runawayCuts;
    // Energy per second, then windows of two seconds a second apart: long enough that the slow
    // beats of strings exchanging energy through the board do not count as rising.
    const int second = static_cast<int>(c.sampleRate);
    std::vector<double> perSecond(static_cast<std::size_t>(length / second), 0.0);
    for (int i = 0; i < length; ++i)
    {
        const double s = out[static_cast<std::size_t>(i)];
        if (i / second < static_cast<int>(perSecond.size()))
            perSecond[static_cast<std::size_t>(i / second)] += s * s;
    }
    std::vector<double> energy;
    for (std::size_t w = 0; w + 1 < perSecond.size(); ++w)
        energy.push_back(perSecond[w] + perSecond[w + 1]);
    if (energy.size() < 3) // too short to tell
        return o;
    for (double e : energy)
        o.windows += " " + std::to_string(e);
    o.last = energy.back();
    o.quietestMiddle = *std::min_element(energy.begin() + 1, energy.end() - 1);
    return o;
}

std::vector<GridCase> grid(int randomCount)
{
    std::vector<GridCase> cases;
    // Instruments on which an earlier form of the exchange gained energy and cut voices, their
    // string rules drawn from the seeds given (0: the built-in rules).
    cases.push_back(example("cedar 0.30 m, one bass note", "Western red cedar", 1.90, 0.30, 0.16, 13.2, "Lime (linden)",
                            96000.0, 64, { 26 }, 1));
    cases.push_back(example("cedar 1.56 m, two notes", "Western red cedar", 1.02, 1.56, 0.64, 20.4, "Poplar", 44100.0, 64,
                            { 47, 48 }, 10));
    cases.push_back(example("pine 2.25 m, six notes", "Scots pine", 1.18, 2.25, 0.17, 19.2, "Poplar", 44100.0, 96,
                            { 97, 74, 63, 59, 49, 99 }, 10));
    for (const double thicknessMm : { 1.5, 3.0 })
        for (const int modes : { 64, 96 })
            cases.push_back(example("small spruce with ribs, treble chord", "Spruce", thicknessMm, 0.4, 0.15, 1.0, "Scots pine",
                                    48000.0, modes, { 80, 81, 82, 83, 84, 85, 86, 87 }, 0));
    Random random { 0x5EED0F57u };
    for (int i = 0; i < randomCount; ++i)
        cases.push_back(randomCase(random, i));
    return cases;
}

// The grid runs in one process, spread over a few threads.
void checkGrid(int randomCount, double seconds)
{
    const std::vector<GridCase> cases = grid(randomCount);
    std::vector<Outcome> outcomes(cases.size());
    std::atomic<std::size_t> next { 0 };
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < cases.size(); i = next++)
                outcomes[i] = play(cases[i], seconds);
        });
    for (auto& thread : pool)
        thread.join();

    int ribless = 0, riblessAtBound = 0;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Outcome& o = outcomes[i];
        const std::string name = describe(cases[i]);
        const bool ribbed = cases[i].instrument.board.ribStiffening > 0.0;
        EXPECT_EQ(o.clampedLater, 0u) << name << ": at the bound after the attack";
        if (ribbed)
        {
            EXPECT_EQ(o.clampedInAttack, 0u) << name << ": a ribbed board at the bound";
        }
        ribless += ribbed ? 0 : 1;
        riblessAtBound += !ribbed && o.clampedInAttack > 0 ? 1 : 0;
        EXPECT_EQ(o.cuts, 0u) << name;
        EXPECT_LE(o.last, 1.25 * o.quietestMiddle) << name << ": still rising at the end; windows" << o.windows;
    }
    std::cout << riblessAtBound << " of " << ribless << " boards without ribs reach the bound in the attack, none of "
              << cases.size() - static_cast<std::size_t>(ribless) << " with ribs\n";
}
} // namespace

TEST(StringEngineGrid, RandomInstrumentsNeverGainEnergy)
{
#if ORVANTA_SANITIZER_BUILD
    checkGrid(2, 6.0); // the sanitizers run the examples and a few more
#else
    checkGrid(200, 6.0);
#endif
}
