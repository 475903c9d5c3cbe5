#pragma once

#include "cdl/BoardBank.h"
#include "cdl/SimdPath.h"
#include "cdl/StringVoice.h"
#include "cdl/VoiceData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cdl
{

/** The real-time string engine: up to 16 plucked strings, each a bank of decaying
    partial oscillators with a pluck burst, coupled through their bridges to the
    soundboard's lowest modes, which act back on them and radiate into the output.
    Everything after construction and prepare runs on the audio thread without
    allocating or locking. It frees nothing there either as long as the caller keeps
    its own reference to every board and voice data it hands over until the engine
    has let go of them (the engine drops a voice's data when the voice ends, and a
    board when the next one is taken over). */
class StringEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr int oscillatorCapacity = 1024;
    /** No sample beyond this magnitude leaves the engine (about +18 dBFS). */
    static constexpr double outputBound = 8.0;

    StringEngine();
    ~StringEngine();

    /** The instruction-set path the kernels take, chosen at construction and by prepare. */
    SimdPath simdPath() const noexcept;

    /** Takes a new sample rate, silences everything and re-arms the last handed-over board.
        Call while no block is being rendered. */
    void prepare(double newSampleRate);

    /** Hands a board over; the next render takes it over. A null board removes the board.
        Call on the rendering thread, or while no block is being rendered. */
    void setBoard(std::shared_ptr<const BoardBank> board) noexcept;

    /** Starts the note with its voice data; null data or data without partials is ignored. */
    void noteOn(int note, std::shared_ptr<const VoiceData> voiceData) noexcept;
    void noteOff(int note) noexcept;
    void setSustain(bool down) noexcept;

    /** Stops every voice, their sound fading out within about a millisecond; their board
        modes ring on. */
    void resetVoices() noexcept;

    /** Adds the strings, times gain, to every non-null channel; never overwrites. */
    void render(float* const* channels, int numChannels, int numSamples, float gain) noexcept;

    std::atomic<float> releaseMs { 80.0f };
    std::atomic<bool> coupled { true };
    double sampleRate = 48000.0;
    double inverseSampleRate = 1.0 / 48000.0;
    std::array<StringVoice, numVoices> voices;
    std::function<double(int)> noteFrequency;
    std::uint64_t startCounter = 0;
    bool sustain = false;
    std::shared_ptr<const BoardBank> currentBoard;
    std::shared_ptr<const BoardBank> pendingBoard;
    std::atomic<bool> boardPending { false };
    std::array<double, BoardBank::capacity> modeCos {};
    std::array<double, BoardBank::capacity> modeSin {};
    // Per mode of the current board, zero in the padding: the step's response beta to a unit
    // midpoint force on the mode, that response one step later (m beta), and the mode's
    // compliance in the discrete energy (its input gain over its stiffness).
    alignas(64) std::array<double, BoardBank::capacity> modeCorrectRe {};
    alignas(64) std::array<double, BoardBank::capacity> modeCorrectIm {};
    std::array<double, BoardBank::capacity> modeInjectRe {};
    std::array<double, BoardBank::capacity> modeInjectIm {};
    std::array<double, BoardBank::capacity> modeCompliance {};
    /** Scale on the board's pull back on the strings, below 1 only where the strings' pull
        would otherwise outweigh the board's stiffness (see updateCoupling). */
    double couplingScale = 1.0;
    std::uint64_t runawayCuts = 0; // sounding voices cut by the safety net since construction
    std::uint64_t clampedSamples = 0; // output samples limited to the bound since construction

private:
    /** A sound that leaves a slot while the next one starts there: a stolen or stopped
        string's direct partials, pluck burst and board copy fading out, their levels at the
        moment they left taken into their states; or, for a string struck again, its last
        burst fading out beside the new one, and the new pluck's direct partials ("onset"),
        taken back out of the voice's output while they fade in. Held in a voice of its own
        that takes no part in the chunk; every tail finishes its fade, whatever comes next. */
    struct Tail
    {
        StringVoice sound; // its fade counts the tail's samples; a free tail's is 0
        int slot = 0;      // the voice it left, against whose fade an onset is weighed
        bool onset = false;
        bool noise = false;
        bool board = false;
    };
    /** Tails a slot may hold at once on average before the oldest is cut short. */
    static constexpr int tailsPerVoice = 3;

    void startVoice(StringVoice& voice, int note, std::shared_ptr<const VoiceData> voiceData, bool retrigger) noexcept;
    bool sameLayout(const StringVoice& voice, const VoiceData& data) const noexcept;
    Tail& freeTail() noexcept;
    void leave(int slot, bool partials, bool board, int fadeLength) noexcept;
    void renderTails(int n, const double* fade, const int* soundingIndex, int modes, const double* radiation,
                     double* out) noexcept;
    void startRelease(StringVoice& voice) noexcept;
    void clearBoardState() noexcept;
    void applyPendingBoard() noexcept;
    void updatePitchPulling(StringVoice& voice) noexcept;
    void sortOscillatorsByCoupling(StringVoice& voice) noexcept;
    void refreshSteps(StringVoice& voice, double pitchFactor, bool isCoupled) noexcept;
    void cutVoice(StringVoice& voice) noexcept;
    void loadBank(StringVoice& voice) noexcept;
    void pressBoard(StringVoice& copy, double force) const noexcept;
    static double pressOnBridge(const StringVoice& voice) noexcept;
    void storeBank(StringVoice& voice) noexcept;
    void updateCoupling(const int* sounding, int numSounding, double voiceScale, bool feedback) noexcept;

    const struct StringKernels* kernels;
    std::unique_ptr<struct StringChunkRows> chunkRows; // the kernels' working rows, made once
    std::unique_ptr<struct StringModePowers> modePowers; // beta m^p per mode of the current board, made once
    std::vector<PartialOscillator> scratchOscillators; // reused when re-sorting oscillators
    std::vector<Tail> tails; // the sounds still leaving their slots, made once
    int tailCount = 0;       // tails still fading
    bool couplingStale = true;
    std::uint32_t couplingMask = 0;
    double couplingVoiceScale = 0.0;
    bool couplingFeedback = false;
    // The midpoint exchange over the sounding voices, column by column (see StringChunk).
    alignas(64) double exchangeSolve[numVoices][numVoices] {};
    alignas(64) double exchangePull[numVoices][numVoices] {};
};

} // namespace cdl
