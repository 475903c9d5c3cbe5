// Wherever one sound hands over to another while the engine plays, or a control changes
// under sounding notes, the output must not step: the render with the event minus the
// same render without it, identical before the event, starts as smoothly as an ordinary
// note-on does (at most 1e-3 against notes sounding at about 0.11).

#include "EngineTestUtils.h"

#include "engine/PresetXml.h"

#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace enginetest;

namespace
{
constexpr int blockLength = 512;
constexpr double stepLimit = 1.0e-3;

// Stamped a second in the past, a message acts at the first sample of the next block (the
// collector's clock restarts after every block, so that no pause of the machine between
// blocks makes it drop the message as too old).
void atNextBlock (WaveformEngine& engine, juce::MidiMessage message)
{
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001 - 1.0);
    engine.midiCollector.addMessageToQueue (message);
}

void press (WaveformEngine& engine, int note) { atNextBlock (engine, juce::MidiMessage::noteOn (1, note, 0.8f)); }
void lift (WaveformEngine& engine, int note) { atNextBlock (engine, juce::MidiMessage::noteOff (1, note)); }
void controlChange (WaveformEngine& engine, int number, int value)
{
    atNextBlock (engine, juce::MidiMessage::controllerEvent (1, number, value));
}

// One run of a case: an engine playing into a recording, block by block.
struct Playing
{
    WaveformEngine engine;
    std::vector<float> out;
    juce::AudioBuffer<float> block { 2, blockLength };

    void play (int numSamples)
    {
        while (numSamples > 0)
        {
            const int n = std::min (numSamples, blockLength);
            block.clear();
            engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
            engine.midiCollector.reset (48000.0);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
            numSamples -= n;
        }
    }
};

// An event that comes this many samples before the one checked, in both runs.
struct EarlierEvent
{
    int samples;
    std::function<void (WaveformEngine&)> event;
};

struct Transition
{
    const char* name;
    std::function<void (WaveformEngine&)> setUp; // parameters, before the engine is prepared
    std::function<void (Playing&)> lead;         // what sounds before the event
    std::function<void (WaveformEngine&)> event;
    bool changesTheSound = true;
    std::vector<EarlierEvent> earlier {}; // earliest first
};

// How long before the checked event the first earlier one comes.
int earliestOf (const Transition& t) { return t.earlier.empty() ? 0 : t.earlier.front().samples; }

void sines (WaveformEngine& e)
{
    e.waveforms[0].on = false;
    e.waveforms[1].on = true; // a held note sounds at 0.7 x 0.25 x 0.8 x 0.8 = 0.11
}

void strings (WaveformEngine& e)
{
    e.waveforms[0].on = false;
    e.strings.on = true;
}

void sinesAndStrings (WaveformEngine& e)
{
    sines (e);
    e.strings.on = true;
}

// One waveform in place of the saw, through its low-pass at 500 Hz (which also smooths the
// jumps of a naive saw or rectangle, so that only a step of the voice itself shows).
void throughItsFilter (WaveformEngine& e, int wave)
{
    e.waveforms[0].on = false;
    e.waveforms[wave].on = true;
    e.filters[wave].on = true;
    e.filters[wave].cutoff = 500.0f;
}

void triangleThroughItsFilter (WaveformEngine& e) { throughItsFilter (e, 3); }

void sinePartial (WaveformEngine& e)
{
    e.waveforms[0].on = false;
    e.partials.wave = 1;
    e.partials.slots[1].vol = 0.6f;
}

void struckAttack (WaveformEngine& e)
{
    sines (e);
    e.attack.mode = 1;
    e.attack.level = -12.0f;
    e.attack.decay = 2.0f;
}

// Holds a note for a quarter of a second.
std::function<void (Playing&)> holding (int note)
{
    return [note] (Playing& r) { press (r.engine, note); r.play (12288); };
}

void sixteenHeld (Playing& r)
{
    for (int i = 0; i < 16; ++i)
        press (r.engine, 40 + 2 * i);
    r.play (12288);
}

void startRun (Playing& r, const Transition& t)
{
    t.setUp (r.engine);
    prepare (r.engine, 48000.0, blockLength);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (10);
    while ((r.engine.stringBank.getCurrent() == nullptr || r.engine.stringBank.busy.load())
           && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    r.play (blockLength);
    t.lead (r);
}

// The case rendered with the event at sample 'at' (after its lead) or without it.
std::vector<float> renderCase (const Transition& t, int at, bool withEvent, int total)
{
    auto r = std::make_unique<Playing>();
    startRun (*r, t);
    for (const auto& e : t.earlier)
    {
        r->play (at - e.samples - (int) r->out.size());
        e.event (r->engine);
    }
    r->play (at - (int) r->out.size());
    if (withEvent)
        t.event (r->engine);
    r->play (total - (int) r->out.size());
    return r->out;
}
} // namespace

TEST (TransitionSteps, NoTransitionStepsTheOutput)
{
    const auto varied = juce::parseXML (juce::File (ORVANTA_TEST_DATA_DIR).getChildFile ("stored/varied.ovpreset"));
    ASSERT_NE (varied, nullptr);

    const Transition transitions[] = {
        { "a stolen waveform voice", sines, sixteenHeld, [] (WaveformEngine& e) { press (e, 90); } },
        { "a held string struck again", strings, holding (55), [] (WaveformEngine& e) { press (e, 55); } },
        { "a released string struck again while it rings", strings,
          [] (Playing& r) { press (r.engine, 55); r.play (12288); lift (r.engine, 55); r.play (1024); },
          [] (WaveformEngine& e) { press (e, 55); } },
        { "a stolen string", strings, sixteenHeld, [] (WaveformEngine& e) { press (e, 90); } },
        { "Mute all on", sines, holding (60), [] (WaveformEngine& e) { e.muteAll = true; } },
        { "Mute all off", sines,
          [] (Playing& r) { press (r.engine, 60); r.play (12288); r.engine.muteAll = true; r.play (4096); },
          [] (WaveformEngine& e) { e.muteAll = false; } },
        { "the output gain from 1 to 0.3", sines, holding (60), [] (WaveformEngine& e) { e.outputGain = 0.3f; } },
        { "a waveform volume from 0.7 to 0.2", sines, holding (60), [] (WaveformEngine& e) { e.waveforms[1].vol = 0.2f; } },
        { "all sound off over strings", strings, holding (55), [] (WaveformEngine& e) { controlChange (e, 120, 0); } },
        { "all notes off over strings", strings, holding (55), [] (WaveformEngine& e) { controlChange (e, 123, 0); } },
        { "the partials muted", sinePartial, holding (60), [] (WaveformEngine& e) { e.partials.muted = true; } },
        { "the partials' wave changed", sinePartial, holding (60), [] (WaveformEngine& e) { e.partials.wave = 3; } },
        { "a partial's volume changed", sinePartial, holding (60), [] (WaveformEngine& e) { e.partials.slots[1].vol = 0.2f; } },
        { "the attack layer muted", struckAttack, holding (60), [] (WaveformEngine& e) { e.attack.muted = true; } },
        { "the attack level lowered", struckAttack, holding (60), [] (WaveformEngine& e) { e.attack.level = -30.0f; } },
        { "the reverb muted", [] (WaveformEngine& e) { sines (e); e.reverbParams.mix = 0.5f; }, holding (60),
          [] (WaveformEngine& e) { e.reverbParams.muted = true; } },
        { "a sustain level lowered", sines, holding (60), [] (WaveformEngine& e) { e.waveforms[1].s = 0.6f; } },
        { "a filter switched on", [] (WaveformEngine& e) { triangleThroughItsFilter (e); e.filters[3].on = false; },
          holding (48), [] (WaveformEngine& e) { e.filters[3].on = true; } },
        { "a filter's type changed", triangleThroughItsFilter, holding (48), [] (WaveformEngine& e) { e.filters[3].type = 1; } },
        { "the strings' volume changed", strings, holding (55), [] (WaveformEngine& e) { e.strings.volume = 0.3f; } },
        { "the strings switched off", strings, holding (55), [] (WaveformEngine& e) { e.strings.on = false; }, false },
        { "a preset loaded while a note sounds",
          [] (WaveformEngine& e)
          {
              // Every layer at once, at about the level of one sine note.
              sinesAndStrings (e);
              e.strings.volume = 0.3f;
              e.waveforms[1].vol = 0.3f;
              e.waveforms[3].on = true;
              e.waveforms[3].vol = 0.3f;
              e.filters[3].on = true;
              e.partials.slots[1].vol = 0.4f;
              e.attack.level = -24.0f;
              e.attack.mode = 1;
          },
          holding (60), [&varied] (WaveformEngine& e) { applyPresetXml (e, *varied); } },
        { "the pedal released over many notes", sinesAndStrings,
          [] (Playing& r)
          {
              controlChange (r.engine, 64, 127);
              for (int i = 0; i < 16; ++i)
                  press (r.engine, 40 + 2 * i);
              r.play (2048);
              for (int i = 0; i < 16; ++i)
                  lift (r.engine, 40 + 2 * i);
              r.play (8192);
          },
          [] (WaveformEngine& e) { controlChange (e, 64, 0); } },
        { "a note doubled 1 ms later with every string busy", strings, sixteenHeld, [] (WaveformEngine& e) { press (e, 90); },
          true, { { 48, [] (WaveformEngine& e) { press (e, 90); } } } },
        { "a note doubled 2 ms later with every string busy", strings, sixteenHeld, [] (WaveformEngine& e) { press (e, 90); },
          true, { { 96, [] (WaveformEngine& e) { press (e, 90); } } } },
        { "a note doubled 3 ms later with every string busy", strings, sixteenHeld, [] (WaveformEngine& e) { press (e, 90); },
          true, { { 144, [] (WaveformEngine& e) { press (e, 90); } } } },
        { "a string struck three times within 4 ms", strings, holding (48), [] (WaveformEngine& e) { press (e, 55); },
          true, { { 150, [] (WaveformEngine& e) { press (e, 55); } }, { 75, [] (WaveformEngine& e) { press (e, 55); } } } },
        { "a ringing string struck twice more within 2 ms", strings, holding (55), [] (WaveformEngine& e) { press (e, 55); },
          true, { { 60, [] (WaveformEngine& e) { press (e, 55); } } } },
        { "all sound off 1 ms after a string is struck again", strings, holding (55),
          [] (WaveformEngine& e) { controlChange (e, 120, 0); }, true, { { 48, [] (WaveformEngine& e) { press (e, 55); } } } },
    };

    // A note doubled while every voice is busy, over each wave (below the filters' cutoff):
    // the strike checked comes while the notes given up before it still fade out, which
    // they must finish doing.
    std::vector<Transition> all (std::begin (transitions), std::end (transitions));
    const struct { const char* name; void (*setUp) (WaveformEngine&); } waves[] = {
        { "sine", sines },
        { "filtered saw", [] (WaveformEngine& e) { throughItsFilter (e, 0); } },
        { "filtered rectangle", [] (WaveformEngine& e) { throughItsFilter (e, 2); } },
        { "filtered triangle", triangleThroughItsFilter },
    };
    const struct { const char* name; std::vector<int> earlier; } doublings[] = {
        { "doubled 1 ms later", { 48 } }, { "doubled 2 ms later", { 96 } }, { "doubled 3 ms later", { 144 } },
        { "struck three times within 4 ms", { 176, 96 } },
    };
    std::vector<std::string> names;
    names.reserve (std::size (waves) * std::size (doublings));
    for (const auto& w : waves)
        for (const auto& d : doublings)
        {
            names.push_back (std::string ("a note ") + d.name + " with every " + w.name + " voice busy");
            Transition t { names.back().c_str(), w.setUp, sixteenHeld, [] (WaveformEngine& e) { press (e, 61); } };
            for (int samples : d.earlier)
                t.earlier.push_back ({ samples, [] (WaveformEngine& e) { press (e, 61); } });
            all.push_back (t);
        }

    constexpr int window = 480; // the event lands on the loudest sample of 10 ms
    constexpr int after = 9600;

    for (const auto& t : all)
    {
        SCOPED_TRACE (t.name);

        // The event lands on the loudest sample within 10 ms of the lead's end: of the run
        // without it, or where that is silent (an unmute), of the run with it.
        int at = 0;
        {
            Playing probe;
            startRun (probe, t);
            probe.play (earliestOf (t)); // room for the earlier events
            const int leadEnd = (int) probe.out.size();
            const bool silent = peakOf (probe.out.data() + leadEnd - window, window) < 1.0e-3f;
            if (silent)
                t.event (probe.engine);
            probe.play (window);
            at = leadEnd;
            for (int i = leadEnd; i < leadEnd + window; ++i)
                if (std::abs (probe.out[(size_t) i]) > std::abs (probe.out[(size_t) at]))
                    at = i;
        }

        const int total = at + after;
        const auto without = renderCase (t, at, false, total);
        const auto with = renderCase (t, at, true, total);
        ASSERT_EQ (with.size(), without.size());

        for (int i = 0; i < at; ++i)
            ASSERT_EQ (with[(size_t) i], without[(size_t) i]) << "sample " << i << " before the event";

        // The step: how far the difference departs, in its first five samples, from the line
        // through its last two (it is zero before it departs, which may be later than the
        // event, as with the reverb's pre-delay).
        const auto d = [&] (int i) { return (double) with[(size_t) i] - (double) without[(size_t) i]; };
        int departs = at;
        while (departs < total - 5 && d (departs) == 0.0)
            ++departs;
        double step = 0.0, change = 0.0;
        for (int i = departs; i < departs + 5; ++i)
            step = std::max (step, std::abs (d (i) - 2.0 * d (i - 1) + d (i - 2)));
        for (int i = at; i < total; ++i)
            change = std::max (change, std::abs (d (i)));

        EXPECT_LE (step, stepLimit);
        if (t.changesTheSound)
            EXPECT_GT (change, 0.01) << "the event changed nothing";
        else
            EXPECT_EQ (change, 0.0);
    }
}
