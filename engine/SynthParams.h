#pragma once

// Sound parameter blocks shared between the interface and the audio thread.
// Every field is an independent atomic: writers store with sequentially
// consistent stores, the audio thread loads without locks. Field names are the
// attribute names of the preset file.

#include <atomic>

/** One waveform (Saw, Sin, Rect or Tri). Times in milliseconds, levels linear. */
struct WaveformParams
{
    std::atomic<bool> on { false };
    std::atomic<float> vol { 0.7f };
    std::atomic<float> a { 5.0f };
    std::atomic<float> d { 200.0f };
    std::atomic<float> s { 0.8f };
    std::atomic<float> r { 200.0f };
    std::atomic<float> detune { 0.0f }; // Saw only: 0..1, second saw up to 50 cents sharp
    std::atomic<float> pw { 0.5f };     // Rect only: pulse width, limited to 0.01..0.99 where used
    std::atomic<float> peak { 0.0f };   // meter, raised by the voices, exchanged with 0 by the panel
};

/** The filter of one waveform; type numbers as in makeBiquadCoefficients. */
struct FilterParams
{
    std::atomic<bool> on { false };
    std::atomic<int> type { 0 };
    std::atomic<float> cutoff { 1600.0f };
    std::atomic<float> q { 0.71f };
    std::atomic<float> gain { 0.0f }; // dB, peak and shelf types
};

/** Partial envelope: pre-delay in seconds, attack/decay/release in ms, sustain 0..1. */
struct PartialEnvelope
{
    PartialEnvelope() = default;
    PartialEnvelope (float preDelay, float attack, float decay, float sustain, float release)
        : p (preDelay), a (attack), d (decay), s (sustain), r (release) {}

    std::atomic<float> p { 0.0f };
    std::atomic<float> a { 0.0f };
    std::atomic<float> d { 0.0f };
    std::atomic<float> s { 0.0f };
    std::atomic<float> r { 0.0f };
};

/** One additive partial; its amplitude is vol squared. */
struct PartialSlotParams
{
    std::atomic<float> vol { 0.0f };
    PartialEnvelope env; // used while PartialsParams::individual is set; all zeros when built
};

/** The ten additive partials. */
struct PartialsParams
{
    std::atomic<bool> muted { false };
    std::atomic<bool> individual { false };
    std::atomic<bool> filtered { false };
    std::atomic<int> wave { 0 }; // 0 saw, 1 sine, 2 square, 3 triangle
    PartialEnvelope common { 0.0f, 5.0f, 200.0f, 0.8f, 200.0f };
    PartialSlotParams slots[10];
};

/** The attack transient layer. */
struct AttackParams
{
    std::atomic<bool> muted { false };
    std::atomic<int> mode { 0 };          // 0 pluck, 1 struck, 2 click
    std::atomic<float> level { -70.0f };  // dB; off while not above -69.5
    std::atomic<float> decay { 0.3f };    // seconds
    std::atomic<float> tone { 0.5f };     // 0..1
};

/** The string model's share of the output. */
struct StringsParams
{
    std::atomic<bool> on { false };
    std::atomic<float> volume { 0.7f };  // gain is 3 x volume squared
    std::atomic<float> damper { 80.0f }; // ms
    std::atomic<bool> coupled { false };
};

/** The feedback-delay reverb. */
struct ReverbParams
{
    std::atomic<bool> muted { false };
    std::atomic<int> space { 1 };       // 0 Room, 1 Theatre, 2 Cathedral
    std::atomic<float> mix { 0.0f };    // 0..1, 0 bypasses
    std::atomic<float> decay { 1.0f };  // factor on the space's decay, used within 0.5..2
    std::atomic<float> damp { 0.5f };   // 0..1
};
