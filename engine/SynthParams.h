#pragma once

// Sound parameter blocks shared between the interface and the audio thread.
// Every field is an independent atomic: writers store with sequentially
// consistent stores, the audio thread loads without locks. Each block's Spec
// defines its parameters once (preset attribute, range, default, knob display,
// the names of a choice); forEachParam walks them in the preset file's order.

#include "engine/ParamSpec.h"
#include "engine/Waveforms.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <type_traits>

/** One waveform (Saw, Sin, Rect or Tri). Times in milliseconds, levels linear. */
struct WaveformParams
{
    struct Spec
    {
        static constexpr ParamSpec on = flagSpec ("on");
        static constexpr ParamSpec vol = unitSpec ("vol", 0.7f);
        static constexpr ParamSpec a = millisecondsSpec ("a", 5.0f);
        static constexpr ParamSpec d = millisecondsSpec ("d", 200.0f);
        static constexpr ParamSpec s = unitSpec ("s", 0.8f);
        static constexpr ParamSpec r = millisecondsSpec ("r", 200.0f);
        static constexpr ParamSpec detune = unitSpec ("detune", 0.0f);
        static constexpr ParamSpec pw { "pw", 0.01, 0.99, 0.5f, 0.0, 2 };
    };

    std::atomic<bool> on { Spec::on.defaultFlag() };
    std::atomic<float> vol { Spec::vol.byDefault };
    std::atomic<float> a { Spec::a.byDefault };
    std::atomic<float> d { Spec::d.byDefault };
    std::atomic<float> s { Spec::s.byDefault };
    std::atomic<float> r { Spec::r.byDefault };
    std::atomic<float> detune { Spec::detune.byDefault }; // Saw only: 0..1, second saw up to 50 cents sharp
    std::atomic<float> pw { Spec::pw.byDefault };         // Rect only: pulse width, limited to its range where used
    std::atomic<float> peak { 0.0f };   // meter, raised by the voices, exchanged with 0 by the panel

    template <typename Block, typename Visit>
    static void forEachParam (Block& w, Visit&& visit)
    {
        visit (w.on, Spec::on);
        visit (w.vol, Spec::vol);
        visit (w.a, Spec::a);
        visit (w.d, Spec::d);
        visit (w.s, Spec::s);
        visit (w.r, Spec::r);
        visit (w.detune, Spec::detune);
        visit (w.pw, Spec::pw);
    }
};

/** The filter of one waveform; type numbers as in makeBiquadCoefficients. */
struct FilterParams
{
    struct Spec
    {
        static constexpr const char* typeNames[] { "Lowpass", "Highpass", "Bandpass", "Bandstop",
                                                   "Peaknotch", "Lowshelf", "Highshelf", "Resonant" };
        static constexpr ParamSpec on = flagSpec ("on");
        static constexpr ParamSpec type = choiceSpec ("type", typeNames, 0);
        static constexpr ParamSpec cutoff { "cutoff", 20.0, 20000.0, 1600.0f };
        static constexpr ParamSpec q { "q", 0.1, 20.0, 0.71f, 1.0, 2 };
        static constexpr ParamSpec gain { "gain", -18.0, 18.0, 0.0f, 0.0, 1 };
    };

    std::atomic<bool> on { Spec::on.defaultFlag() };
    std::atomic<int> type { Spec::type.defaultChoice() };
    std::atomic<float> cutoff { Spec::cutoff.byDefault };
    std::atomic<float> q { Spec::q.byDefault };
    std::atomic<float> gain { Spec::gain.byDefault }; // dB, peak and shelf types

    template <typename Block, typename Visit>
    static void forEachParam (Block& f, Visit&& visit)
    {
        visit (f.on, Spec::on);
        visit (f.type, Spec::type);
        visit (f.cutoff, Spec::cutoff);
        visit (f.q, Spec::q);
        visit (f.gain, Spec::gain);
    }
};

/** Partial envelope: pre-delay in seconds, attack/decay/release in ms, sustain 0..1. */
struct PartialEnvelope
{
    struct Spec
    {
        static constexpr ParamSpec p = unitSpec ("p", 0.0f);
        static constexpr ParamSpec a = millisecondsSpec ("a", 0.0f);
        static constexpr ParamSpec d = millisecondsSpec ("d", 0.0f);
        static constexpr ParamSpec s = unitSpec ("s", 0.0f);
        static constexpr ParamSpec r = millisecondsSpec ("r", 0.0f);
    };

    std::atomic<float> p { Spec::p.byDefault };
    std::atomic<float> a { Spec::a.byDefault };
    std::atomic<float> d { Spec::d.byDefault };
    std::atomic<float> s { Spec::s.byDefault };
    std::atomic<float> r { Spec::r.byDefault };

    template <typename Block, typename Visit>
    static void forEachParam (Block& e, Visit&& visit)
    {
        visit (e.p, Spec::p);
        visit (e.a, Spec::a);
        visit (e.d, Spec::d);
        visit (e.s, Spec::s);
        visit (e.r, Spec::r);
    }
};

/** One additive partial; its amplitude is vol squared. */
struct PartialSlotParams
{
    struct Spec
    {
        static constexpr ParamSpec vol = unitSpec ("vol", 0.0f);
    };

    std::atomic<float> vol { Spec::vol.byDefault };
    PartialEnvelope env; // used while PartialsParams::individual is set; all zeros when built

    template <typename Block, typename Visit>
    static void forEachParam (Block& slot, Visit&& visit)
    {
        visit (slot.vol, Spec::vol);
        PartialEnvelope::forEachParam (slot.env, visit);
    }
};

/** The ten additive partials. */
struct PartialsParams
{
    struct Spec
    {
        static constexpr ParamSpec muted = flagSpec ("muted");
        static constexpr ParamSpec individual = flagSpec ("individual");
        static constexpr ParamSpec filtered = flagSpec ("filtered");
        static constexpr ParamSpec wave = choiceSpec ("wave", Waveforms::names, 0);
    };

    std::atomic<bool> muted { Spec::muted.defaultFlag() };
    std::atomic<bool> individual { Spec::individual.defaultFlag() };
    std::atomic<bool> filtered { Spec::filtered.defaultFlag() };
    std::atomic<int> wave { Spec::wave.defaultChoice() };
    // Starts as a waveform's envelope, without pre-delay.
    PartialEnvelope common { PartialEnvelope::Spec::p.byDefault, WaveformParams::Spec::a.byDefault,
                             WaveformParams::Spec::d.byDefault, WaveformParams::Spec::s.byDefault,
                             WaveformParams::Spec::r.byDefault };
    PartialSlotParams slots[10];

    /** The block's own parameters; the common envelope and the slots are elements of their own. */
    template <typename Block, typename Visit>
    static void forEachParam (Block& p, Visit&& visit)
    {
        visit (p.muted, Spec::muted);
        visit (p.individual, Spec::individual);
        visit (p.filtered, Spec::filtered);
        visit (p.wave, Spec::wave);
    }
};

/** The attack transient layer. */
struct AttackParams
{
    struct Spec
    {
        static constexpr ParamSpec muted = flagSpec ("muted");
        static constexpr const char* modeNames[] { "Pluck (Karplus-Strong)", "Struck", "Click" };
        static constexpr ParamSpec mode = choiceSpec ("mode", modeNames, 0);
        static constexpr ParamSpec level { "level", -70.0, 0.0, -70.0f }; // dB
        /** The layer is off while its level is not above this: the lowest half decibel. */
        static constexpr float silentLevel = (float) level.lowest + 0.5f;
        static constexpr ParamSpec decay { "decay", 0.02, 2.0, 0.3f, 0.3, 2 }; // seconds
        static constexpr ParamSpec tone = unitSpec ("tone", 0.5f);
    };

    std::atomic<bool> muted { Spec::muted.defaultFlag() };
    std::atomic<int> mode { Spec::mode.defaultChoice() };
    std::atomic<float> level { Spec::level.byDefault };
    std::atomic<float> decay { Spec::decay.byDefault };
    std::atomic<float> tone { Spec::tone.byDefault };

    template <typename Block, typename Visit>
    static void forEachParam (Block& a, Visit&& visit)
    {
        visit (a.muted, Spec::muted);
        visit (a.mode, Spec::mode);
        visit (a.level, Spec::level);
        visit (a.decay, Spec::decay);
        visit (a.tone, Spec::tone);
    }
};

/** The string model's share of the output. */
struct StringsParams
{
    struct Spec
    {
        static constexpr ParamSpec on = flagSpec ("on");
        static constexpr ParamSpec volume = unitSpec ("volume", 0.7f);           // gain is 3 x volume squared
        static constexpr ParamSpec damper { "damper", 10.0, 500.0, 80.0f, 80.0 }; // ms
        static constexpr ParamSpec coupled = flagSpec ("coupled");
    };

    std::atomic<bool> on { Spec::on.defaultFlag() };
    std::atomic<float> volume { Spec::volume.byDefault };
    std::atomic<float> damper { Spec::damper.byDefault };
    std::atomic<bool> coupled { Spec::coupled.defaultFlag() };

    template <typename Block, typename Visit>
    static void forEachParam (Block& s, Visit&& visit)
    {
        visit (s.on, Spec::on);
        visit (s.volume, Spec::volume);
        visit (s.damper, Spec::damper);
        visit (s.coupled, Spec::coupled);
    }
};

/** The feedback-delay reverb. */
struct ReverbParams
{
    struct Spec
    {
        static constexpr ParamSpec muted = flagSpec ("muted");
        static constexpr const char* spaceNames[] { "Room", "Theatre", "Cathedral" };
        static constexpr ParamSpec space = choiceSpec ("space", spaceNames, 1);
        static constexpr ParamSpec mix = unitSpec ("mix", 0.0f);                // 0 bypasses
        static constexpr ParamSpec decay { "decay", 0.5, 2.0, 1.0f, 1.0, 2 }; // factor on the space's decay
        static constexpr ParamSpec damp = unitSpec ("damp", 0.5f);
    };

    std::atomic<bool> muted { Spec::muted.defaultFlag() };
    std::atomic<int> space { Spec::space.defaultChoice() };
    std::atomic<float> mix { Spec::mix.byDefault };
    std::atomic<float> decay { Spec::decay.byDefault };
    std::atomic<float> damp { Spec::damp.byDefault };

    template <typename Block, typename Visit>
    static void forEachParam (Block& r, Visit&& visit)
    {
        visit (r.muted, Spec::muted);
        visit (r.space, Spec::space);
        visit (r.mix, Spec::mix);
        visit (r.decay, Spec::decay);
        visit (r.damp, Spec::damp);
    }
};

/** The output gain, linear; kept in the settings file as "outGain". */
constexpr ParamSpec outputGainSpec { "outGain", 0.0, 1.0, 1.0f };

/** Sets each parameter of a block to its default, but for those whose specs are kept. */
template <typename Block>
void resetToDefaults (Block& block, std::initializer_list<const ParamSpec*> kept = {})
{
    Block::forEachParam (block, [kept] (auto& field, const ParamSpec& spec)
    {
        using Value = typename std::remove_reference_t<decltype (field)>::value_type;
        if (std::find (kept.begin(), kept.end(), &spec) == kept.end())
            field.exchange ((Value) spec.byDefault);
    });
}
