// libFuzzer target: the instrument reader on arbitrary text, then the per-note strings and the
// soundboard of whatever it accepted, which must stay free of undefined behaviour.
#include "cdl/InstrumentFile.h"
#include "cdl/Soundboard.h"
#include "cdl/StringSpec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    cdl::Instrument instrument;
    std::string error;
    if (! cdl::parseInstrument(text, instrument, error))
        return 0;

    const auto& rules = instrument.rules;
    // Whatever lowNote and highNote the file holds, the loop covers at most the 128 notes 0 to
    // 127.
    const int low = std::max(rules.lowNote, 0);
    const int high = std::min(rules.highNote, 127);
    for (int note = low; note <= high; ++note)
        (void) cdl::stringSpecForNote(instrument, note);
    // Override notes are tried as stored, including any outside that range.
    for (const auto& entry : instrument.overrides)
        (void) cdl::stringSpecForNote(instrument, entry.first);

    // Built with the frequency limit soundboardMaxFrequency gives for a 44100 rate.
    const cdl::Soundboard board(instrument.board, cdl::soundboardMaxFrequency(44100.0));
    for (std::size_t i = 0; i < board.modes.size(); ++i)
    {
        // Traps, which the fuzzer reports as a crash, when a mode's omega is not finite or falls
        // below the previous one: the modes must be finite and ascending.
        if (! std::isfinite(board.modes[i].omega) || (i > 0 && board.modes[i].omega < board.modes[i - 1].omega))
            __builtin_trap();
    }
    if (! std::isfinite(board.criticalHz))
        __builtin_trap();
    // The same two values, 0.5 and 0.3, feed both the bridge weights and mode 0's shape.
    const auto weights = board.bridgeWeights(0.5, 0.3);
    (void) board.bridgeMobility(2000.0, weights);
    (void) board.modeShapeAt(0, 0.5, 0.3);
    return 0;
}
