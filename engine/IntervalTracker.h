#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <cmath>
#include <functional>

// Just-intonation ratios by interval class 0 (unison) to 11 (major seventh).
inline constexpr double pureRatios[12] = { 1.0,       16.0 / 15.0, 9.0 / 8.0, 6.0 / 5.0,
                                           5.0 / 4.0, 4.0 / 3.0,   45.0 / 32.0, 3.0 / 2.0,
                                           8.0 / 5.0, 5.0 / 3.0,   9.0 / 5.0, 15.0 / 8.0 };

// Microtuning by interval class: every key is offset by the entry for its
// distance above its root (the lowest key held when it was struck). In tune
// mode a struck interval is captured and edited live through the sliders.
// Also replaces the sustain controller by its own pedal logic.
class IntervalTracker
{
public:
    IntervalTracker();

    // Audio thread: rewrites one block (pedal messages, roots, per-key cents).
    void processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out) noexcept;
    void updatePedal (juce::MidiBuffer& out, int samplePosition) noexcept;
    void updateTuning() noexcept;

    /** The frequency a note (0..127) sounds at now: its base tuning's, moved by its cents. */
    double tunedFrequency (const std::function<double (int)>& baseTuning, int note) const
    {
        return baseTuning (note) * std::pow (2.0, (double) noteCents[note].load() / 1200.0);
    }

    // The largest offset of an interval class either way, in cents.
    static constexpr float maxIntervalCents = 600.0f;

    // Shared with the interface.
    std::atomic<float> intervalCents[12];
    std::atomic<bool> tuneMode { false };
    std::atomic<bool> microtuning { false };
    std::atomic<bool> pedalSustain { true };
    std::atomic<bool> pedalMicrotuning { false };
    std::atomic<bool> simulatePedal { false };
    std::atomic<float> sliders[3];
    std::atomic<bool> changed { false };
    std::atomic<int> lowerNote { -1 };
    std::atomic<int> upperNote { -1 };
    std::atomic<int> shownNote { -1 };
    std::atomic<bool> resetCurrentRequest { false };
    std::atomic<bool> resetAllRequest { false };
    std::atomic<bool> snapRequest { false };
    std::atomic<float> noteCents[128];

    // Audio thread only.
    bool heldKeys[128] {};
    bool seenKeys[128] {};
    int rootKey[128] {};
    bool pedalFromController = false;
    bool lastPedalDown = false;
    bool lastSustainSent = false;
    bool captured = false;
    int capturedLower = 0, capturedUpper = 0;
    int capturedInterval = 0;
    float baseCents = 0.0f;

private:
    int lowestHeldKey() const noexcept;
    void endCapture() noexcept;

    JUCE_DECLARE_NON_COPYABLE (IntervalTracker)
};
