// Strings coupled to light or large boards: the coupling is held within what keeps the
// strings and the board stable, and whatever happens no runaway sample leaves the engine.

#include "cdl/StringEngine.h"

#include "cdl/BoardBank.h"
#include "cdl/Instrument.h"
#include "cdl/Soundboard.h"
#include "cdl/StringSpec.h"
#include "cdl/VoiceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// The four numbers are copied into an instrument's board by withBoard. The name becomes the test's
// name and its printed value.
struct BoardCase
{
    const char* name;
    double thicknessM, lengthM, widthM, ribStiffening;
};

// gtest uses this to print the parameter by its name instead of as raw bytes.
void PrintTo(const BoardCase& b, std::ostream* os)
{
    *os << b.name;
}

// This is the default instrument with only the board's four dimensions replaced.
cdl::Instrument withBoard(const BoardCase& b)
{
    cdl::Instrument instrument;
    instrument.board.thicknessM = b.thicknessM;
    instrument.board.lengthM = b.lengthM;
    instrument.board.widthM = b.widthM;
    instrument.board.ribStiffening = b.ribStiffening;
    return instrument;
}

std::string describe(int modes, int firstNote, int voices)
{
    return std::to_string(modes) + " modes, " + std::to_string(voices) + " voices from note " + std::to_string(firstNote);
}
} // namespace

// One board per test, so that the table's boards run side by side.
class EveryChordOnTheBoard : public testing::TestWithParam<BoardCase>
{
};

// For each bank size and chord, two seconds are rendered in 512-sample blocks. No sample may be
// non-finite or beyond outputBound, and the runaway cut must never fire. The bound has to hold
// through the coupling scale alone.
TEST_P(EveryChordOnTheBoard, StaysBoundedWithoutTheSafetyNet)
{
    const BoardCase b = GetParam();
    struct Chord { int firstNote, voices; };
    const Chord chords[] = { { 36, 1 }, { 36, 8 }, { 36, 16 }, { 72, 8 } };
    // This is 96000 samples, so the last of the 188 blocks holds only 256 of them.
    const int length = static_cast<int>(2.0 * sampleRate);

    {
        const cdl::Instrument instrument = withBoard(b);
        const cdl::Soundboard board(instrument.board, cdl::soundboardMaxFrequency(sampleRate));
        // The table is indexed by MIDI note. The null check builds each note's data once, even
        // where chords share notes, and the data is reused for both bank sizes.
        std::vector<std::shared_ptr<const cdl::VoiceData>> notes(128);
        for (const auto& chord : chords)
            for (int note = chord.firstNote; note < chord.firstNote + chord.voices; ++note)
                if (notes[static_cast<std::size_t>(note)] == nullptr)
                    notes[static_cast<std::size_t>(note)] = std::make_shared<const cdl::VoiceData>(
                        cdl::computeVoiceData(cdl::stringSpecForNote(instrument, note), board, sampleRate));

        for (const int modes : { 64, 96 })
        {
            const auto bank = std::make_shared<const cdl::BoardBank>(board, modes);
            for (const auto& chord : chords)
            {
                const std::string name = describe(modes, chord.firstNote, chord.voices);
                // Each chord gets a fresh engine, so no motion carries over from the previous
                // chord.
                auto engine = std::make_unique<cdl::StringEngine>();
                engine->prepare(sampleRate);
                engine->noteFrequency = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
                engine->setBoard(bank);
                for (int i = 0; i < chord.voices; ++i)
                    engine->noteOn(chord.firstNote + i, notes[static_cast<std::size_t>(chord.firstNote + i)]);

                std::vector<float> out(static_cast<std::size_t>(length), 0.0f);
                for (int offset = 0; offset < length; offset += 512)
                {
                    float* channels[] = { out.data() + offset };
                    engine->render(channels, 1, std::min(512, length - offset), 1.0f);
                }
                int bad = 0;
                for (const float s : out)
                    bad += std::isfinite(s) && std::abs(s) <= cdl::StringEngine::outputBound ? 0 : 1;
                EXPECT_EQ(bad, 0) << name;
                EXPECT_EQ(engine->runawayCuts, 0u) << name;
                // This passes if the coupling was reduced, but not if it was reduced to zero.
                EXPECT_GT(engine->couplingScale, 0.0) << name; // scaled back, never switched off
            }
        }
    }
}

// The sanitizers find nothing in these numbers that the normal build's run misses: there
// the lightest board and the default one stand for the table.
#if ORVANTA_SANITIZER_BUILD
INSTANTIATE_TEST_SUITE_P(StringEngineStability, EveryChordOnTheBoard,
                         testing::Values(BoardCase { "Thin_0_4x0_15_NoRibs", 0.0015, 0.4, 0.15, 0.0 },
                                         BoardCase { "Default", 0.003, 1.5, 0.4, 15.0 }),
                         [](const testing::TestParamInfo<BoardCase>& board) { return std::string(board.param.name); });
#else
// The lambda gives each instantiation its board's name.
INSTANTIATE_TEST_SUITE_P(StringEngineStability, EveryChordOnTheBoard,
                         testing::Values(BoardCase { "Thin_0_4x0_15_NoRibs", 0.0015, 0.4, 0.15, 0.0 }, BoardCase { "Thin_0_4x0_15_Ribs1", 0.0015, 0.4, 0.15, 1.0 },
                                         BoardCase { "Thick_0_4x0_15_NoRibs", 0.003, 0.4, 0.15, 0.0 }, BoardCase { "Thick_0_4x0_15_Ribs1", 0.003, 0.4, 0.15, 1.0 },
                                         BoardCase { "Thin_1_5x0_4_NoRibs", 0.0015, 1.5, 0.4, 0.0 }, BoardCase { "Thin_1_5x0_4_Ribs1", 0.0015, 1.5, 0.4, 1.0 },
                                         BoardCase { "Thick_1_5x0_4_NoRibs", 0.003, 1.5, 0.4, 0.0 }, BoardCase { "Thick_1_5x0_4_Ribs1", 0.003, 1.5, 0.4, 1.0 },
                                         BoardCase { "Default", 0.003, 1.5, 0.4, 15.0 }),
                         [](const testing::TestParamInfo<BoardCase>& board) { return std::string(board.param.name); });
#endif

// The scaled column records, for each board, mode count and voice count, whether couplingScale
// falls below 1. At 96 modes the default board gets scaled where 64 modes does not, as does the
// lighter board.
TEST(StringEngineStability, CouplingIsScaledBackOnlyWhereTheStringsOutweighTheBoard)
{
    struct Case { const char* name; BoardCase board; int modes; int voices; bool scaled; };
    const Case cases[] = {
        { "default board, 8 bass voices", { "default", 0.003, 1.5, 0.4, 15.0 }, 64, 8, false },
        { "default board, 16 bass voices", { "default", 0.003, 1.5, 0.4, 15.0 }, 64, 16, false },
        { "default board at 96 modes, 8 bass voices", { "default", 0.003, 1.5, 0.4, 15.0 }, 96, 8, true },
        { "light board, 8 bass voices", { "light", 0.0015, 1.5, 0.4, 1.0 }, 64, 8, true },
    };
    for (const auto& c : cases)
    {
        const cdl::Instrument instrument = withBoard(c.board);
        const cdl::Soundboard board(instrument.board, cdl::soundboardMaxFrequency(sampleRate));
        cdl::StringEngine engine;
        engine.prepare(sampleRate);
        engine.setBoard(std::make_shared<const cdl::BoardBank>(board, c.modes));
        for (int note = 36; note < 36 + c.voices; ++note)
            engine.noteOn(note, std::make_shared<const cdl::VoiceData>(
                                    cdl::computeVoiceData(cdl::stringSpecForNote(instrument, note), board, sampleRate)));
        // The one-sample render with no channels takes up the pending board and sets couplingScale
        // without writing any output.
        engine.render(nullptr, 0, 1, 1.0f);
        EXPECT_EQ(engine.couplingScale < 1.0, c.scaled) << c.name << ": " << engine.couplingScale;

        // With the coupling switched off nothing is scaled.
        engine.coupled = false;
        engine.render(nullptr, 0, 1, 1.0f);
        EXPECT_EQ(engine.couplingScale, 1.0) << c.name;
    }
}
