/*
 * Tests IntervalTracker by setting its atomic fields directly and then running MIDI through
 * processMidi one block at a time, because edits and requests only take effect on the next
 * processMidi call. From the held keys, the tracker gives each key a cents offset in noteCents:
 * the intervalCents value for its interval class above the lowest key that was held when it was
 * struck. In tune mode, two keys capture an interval, which the sliders and the snap and reset
 * requests then edit. Sustain messages are rewritten as one copy per channel. The last fixture
 * plays the whole WaveformEngine to check that the offsets really move the pitch.
 */
#include "engine/IntervalTracker.h"

#include "EngineTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Every helper message is on channel 1; controller 64 is the sustain pedal, whose rewritten copies
// the pedal tests count.
juce::MidiMessage on (int note) { return juce::MidiMessage::noteOn (1, note, 0.8f); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }
juce::MidiMessage pedal (int value) { return juce::MidiMessage::controllerEvent (1, 64, value); }

// One output message together with its sample position, so tests can check whether the tracker
// keeps or moves an event's timing.
struct Event
{
    juce::MidiMessage message;
    int position;
};

class IntervalTrackerTest : public ::testing::Test
{
protected:
    // Runs one block through the tracker and returns its output.
    std::vector<Event> block (std::initializer_list<juce::MidiMessage> messages, int position = 0)
    {
        juce::MidiBuffer in, out;
        // All messages share one sample position. An empty list still makes a full processMidi
        // pass, which is how tests apply edits to the atomics.
        for (const auto& m : messages)
            in.addEvent (m, position);
        tracker.processMidi (in, out);

        std::vector<Event> events;
        for (const auto meta : out)
            events.push_back ({ meta.getMessage(), meta.samplePosition });
        return events;
    }

    // Counts sustain-controller messages with exactly this value, over all channels.
    static int countSustain (const std::vector<Event>& events, int value)
    {
        int n = 0;
        for (const auto& e : events)
            if (e.message.isControllerOfType (64) && e.message.getControllerValue() == value)
                ++n;
        return n;
    }

    // Captures lower -> upper in tune mode.
    void capture (int lower, int upper)
    {
        // The keys go in separate blocks so the lower key is already held when the upper arrives;
        // the tests below then read lowerNote as the first key and upperNote as the second.
        tracker.tuneMode = true;
        block ({ on (lower) });
        block ({ on (upper) });
    }

    float cents (int note) const { return tracker.noteCents[note].load(); }

    IntervalTracker tracker;
};

TEST_F (IntervalTrackerTest, NoteCentsStayZeroWhileMicrotuningAndTuneModeAreOff)
{
    // Every class is offset, yet no key may move while neither microtuning nor tune mode is on.
    for (auto& c : tracker.intervalCents)
        c = 25.0f;
    block ({ on (60) });
    block ({ on (67), on (64) });

    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (cents (n), 0.0f) << n;
}

TEST_F (IntervalTrackerTest, KeysSoundOffsetByTheirIntervalClassAboveTheLowestHeldKey)
{
    tracker.microtuning = true;
    tracker.intervalCents[7] = -2.0f;
    tracker.intervalCents[0] = 3.0f;

    block ({ on (60) });
    block ({ on (67) });
    block ({ on (79) });
    block ({ on (72) });

    // 60 was struck alone and is its own root, so it stays at 0 even though class 0 is 3. 79 is 19
    // semitones up, and 19 mod 12 = 7, so it gets -2 like 67. 72 is class 0 and gets 3.
    EXPECT_EQ (cents (60), 0.0f);
    EXPECT_EQ (cents (67), -2.0f);
    EXPECT_EQ (cents (79), -2.0f);
    EXPECT_EQ (cents (72), 3.0f);
}

TEST_F (IntervalTrackerTest, RootIsFixedAtNoteOnAndKeptAfterTheLowerKeyIsReleased)
{
    tracker.microtuning = true;
    tracker.intervalCents[4] = 10.0f;
    tracker.intervalCents[7] = -5.0f;

    block ({ on (64) }); // alone: its own root
    EXPECT_EQ (cents (64), 0.0f);

    block ({ on (60) }); // a lower key does not re-root a held key
    EXPECT_EQ (cents (64), 0.0f);

    block ({ off (64) });
    block ({ on (64) }); // struck again over 60: root changes
    EXPECT_EQ (cents (64), 10.0f);

    block ({ off (60) });
    tracker.intervalCents[4] = 12.0f; // live edit reaches the ringing key
    // With 60 released, this empty block still recomputes 64 from the root it kept, so the new
    // class-4 value arrives with no new note-on.
    block ({});
    EXPECT_EQ (cents (64), 12.0f);

    block ({ on (71) }); // lowest held is now 64: class 7
    EXPECT_EQ (cents (71), -5.0f);
}

TEST_F (IntervalTrackerTest, TuneModeCapturesAnIntervalAndEditsItLive)
{
    tracker.intervalCents[4] = 7.0f;
    // A leftover slider value, which capturing sets back to 0 so that it does not act on the new
    // interval.
    tracker.sliders[0] = 3.0f;
    capture (60, 64);

    EXPECT_EQ (tracker.lowerNote.load(), 60);
    EXPECT_EQ (tracker.upperNote.load(), 64);
    EXPECT_EQ (tracker.shownNote.load(), 64);
    EXPECT_EQ (tracker.sliders[0].load(), 0.0f);
    EXPECT_EQ (tracker.capturedInterval, 4);
    EXPECT_EQ (tracker.intervalCents[4].load(), 7.0f);
    EXPECT_EQ (cents (64), 7.0f); // tune mode alone makes the tuning audible

    // Snap sets the base to the pure third's deviation: 5:4 is about 386.31 cents, 13.69 below the
    // tempered 400.
    tracker.snapRequest = true;
    block ({});
    EXPECT_NEAR (tracker.intervalCents[4].load(), -13.6863f, 1e-4f);

    tracker.sliders[0] = 5.0f;
    block ({});
    // -13.6863 base plus slider 5 gives -8.6863, heard at once on the captured key.
    EXPECT_NEAR (tracker.intervalCents[4].load(), -8.6863f, 1e-4f);
    EXPECT_NEAR (cents (64), -8.6863f, 1e-4f);

    // Slider edits do not raise changed. Releasing the upper key ends the capture and does raise
    // it, and the shown note falls back to 60, which is still held.
    EXPECT_FALSE (tracker.changed.exchange (false));
    block ({ off (64) });
    EXPECT_TRUE (tracker.changed.load());
    EXPECT_EQ (tracker.lowerNote.load(), -1);
    EXPECT_EQ (tracker.upperNote.load(), -1);
    EXPECT_EQ (tracker.shownNote.load(), 60);

    tracker.sliders[0] = 50.0f; // no longer captured: sliders do nothing
    block ({});
    EXPECT_NEAR (tracker.intervalCents[4].load(), -8.6863f, 1e-4f);
}

TEST_F (IntervalTrackerTest, CaptureEndsOnAllNotesOffAndWhenTuneModeIsLeft)
{
    capture (60, 67);
    // An all-notes-off on channel 3 still ends a capture made with channel-1 notes.
    block ({ juce::MidiMessage::allNotesOff (3) });
    EXPECT_EQ (tracker.upperNote.load(), -1);
    EXPECT_TRUE (tracker.changed.exchange (false));
    EXPECT_EQ (tracker.shownNote.load(), -1);

    capture (60, 67);
    tracker.tuneMode = false;
    block ({});
    EXPECT_EQ (tracker.upperNote.load(), -1);
    EXPECT_TRUE (tracker.changed.load());
}

TEST_F (IntervalTrackerTest, SnapGivesThePureIntervalsDeviationFromEqualTemperament)
{
    // Each value is the pure ratio's distance from equal temperament; for example, 3:2 is 701.955
    // cents, so class 7 is +1.955.
    const float expected[12] = { 0.0f,     11.7313f, 3.91f,   15.6413f, -13.6863f, -1.955f,
                                 -9.7763f, 1.955f,   13.6863f, -15.6413f, 17.5963f, -11.7313f };

    for (int c = 0; c < 12; ++c)
    {
        // Class 0 is captured as the octave 60 to 72, so the upper key differs from the lower.
        const int upper = 60 + (c == 0 ? 12 : c);
        capture (60, upper);
        tracker.snapRequest = true;
        block ({});
        EXPECT_NEAR (tracker.intervalCents[c].load(), expected[c], 1e-3f) << "class " << c;
        // Ends each capture so that the next class starts from nothing held.
        block ({ juce::MidiMessage::allNotesOff (1) });
    }
}

TEST_F (IntervalTrackerTest, SlidersAddToTheBaseAndTheSumIsLimitedTo600Cents)
{
    tracker.intervalCents[7] = 2.0f;
    capture (60, 67);

    tracker.sliders[0] = 10.0f;
    tracker.sliders[1] = 0.5f;
    tracker.sliders[2] = 0.25f;
    block ({});
    // Base 2 plus 10 + 0.5 + 0.25: the three sliders add their cents with equal weight.
    EXPECT_FLOAT_EQ (tracker.intervalCents[7].load(), 12.75f);

    tracker.resetCurrentRequest = true; // base to 0, sliders stay
    block ({});
    EXPECT_FLOAT_EQ (tracker.intervalCents[7].load(), 10.75f);

    tracker.sliders[0] = 700.0f;
    block ({});
    // 700 + 0.75 lies past the limit and is held at 600; likewise, -900 + 0.75 is held at -600.
    EXPECT_EQ (tracker.intervalCents[7].load(), 600.0f);
    tracker.sliders[0] = -900.0f;
    block ({});
    EXPECT_EQ (tracker.intervalCents[7].load(), -600.0f);
}

TEST_F (IntervalTrackerTest, ResetAllClearsEveryIntervalInTuneMode)
{
    for (auto& c : tracker.intervalCents)
        c = 9.0f;
    tracker.tuneMode = true;
    tracker.resetAllRequest = true;
    block ({});

    for (auto& c : tracker.intervalCents)
        EXPECT_EQ (c.load(), 0.0f);
    EXPECT_TRUE (tracker.changed.load());
}

TEST_F (IntervalTrackerTest, RequestsAreConsumedEvenWhenTheyCannotAct)
{
    for (auto& c : tracker.intervalCents)
        c = 9.0f;
    tracker.snapRequest = true;         // nothing captured
    tracker.resetCurrentRequest = true; // nothing captured
    tracker.resetAllRequest = true;     // not in tune mode
    block ({});

    // All three flags are cleared in the pass, whether or not they acted, and since none acted,
    // changed stays false.
    EXPECT_FALSE (tracker.snapRequest.load());
    EXPECT_FALSE (tracker.resetCurrentRequest.load());
    EXPECT_FALSE (tracker.resetAllRequest.load());
    EXPECT_FALSE (tracker.changed.load());

    // Capturing sets the sliders to 0, and the consumed requests do not come back, so every class
    // keeps 9.
    capture (60, 67); // the dropped presses do not act later
    block ({});
    for (auto& c : tracker.intervalCents)
        EXPECT_EQ (c.load(), 9.0f);
}

TEST_F (IntervalTrackerTest, SustainControllerIsReplacedBySixteenPedalMessages)
{
    // A pedal value of 100 counts as down and becomes one value-127 copy for each channel from 1
    // to 16, kept at the input's position 37.
    auto events = block ({ pedal (100) }, 37);
    ASSERT_EQ (events.size(), 16u);
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].message.getChannel(), (int) i + 1);
        EXPECT_EQ (events[i].message.getControllerValue(), 127);
        EXPECT_EQ (events[i].position, 37);
    }

    // Another down value while the pedal is already down sends nothing; 10 reads as up and sends
    // 16 zeros.
    EXPECT_TRUE (block ({ pedal (120) }).empty());
    EXPECT_EQ (countSustain (block ({ pedal (10) }), 0), 16);

    // Other messages pass unchanged around it.
    events = block ({ on (60), pedal (127), juce::MidiMessage::pitchWheel (1, 9000) });
    // One note-on, one pitch wheel and 16 sustain copies make 18 events, and the note-on still
    // comes first.
    EXPECT_EQ (events.size(), 18u);
    EXPECT_TRUE (events.front().message.isNoteOn());
    EXPECT_EQ (countSustain (events, 127), 16);
}

TEST_F (IntervalTrackerTest, PedalOptionsShapeWhatTheSustainPedalDoes)
{
    tracker.pedalSustain = false;
    tracker.pedalMicrotuning = true;
    // With sustain off and pedal microtuning on, the pedal only switches microtuning and nothing
    // is passed on.
    EXPECT_TRUE (block ({ pedal (127) }).empty());
    EXPECT_TRUE (tracker.microtuning.load());
    block ({ pedal (0) });
    EXPECT_FALSE (tracker.microtuning.load());

    tracker.pedalSustain = true;
    tracker.simulatePedal = true;
    // A note-on at 100 brings 16 sustain-down copies placed at position 0, and microtuning turns
    // on again as a pedal press would with pedalMicrotuning still set.
    const auto events = block ({ on (60) }, 100);
    EXPECT_EQ (countSustain (events, 127), 16);
    for (const auto& e : events)
        EXPECT_TRUE (! e.message.isController() || e.position == 0);
    EXPECT_TRUE (tracker.microtuning.load());
}

TEST_F (IntervalTrackerTest, NoteNumbersOutsideTheKeyRangeAreDropped)
{
    tracker.microtuning = true;
    tracker.intervalCents[7] = -2.0f;

    // Raw status bytes with note numbers 200 and 255, outside 0 to 127; they are dropped, not
    // passed on, and shownNote stays -1.
    const juce::MidiMessage badOn (0x90, 200, 100), badOff (0x80, 255, 0);
    EXPECT_TRUE (block ({ badOn }).empty());
    EXPECT_TRUE (block ({ badOff }).empty());
    EXPECT_EQ (tracker.shownNote.load(), -1);

    block ({ on (60) });
    block ({ on (67) });
    EXPECT_EQ (cents (67), -2.0f);
}

TEST_F (IntervalTrackerTest, NonFiniteTuningValuesAreSkipped)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    tracker.microtuning = true;
    tracker.intervalCents[7] = -2.0f;
    block ({ on (60) });
    block ({ on (67) });

    for (float bad : { nan, inf, -inf })
    {
        // A NaN or infinite class value is skipped, so 67 keeps its last finite offset, -2.
        tracker.intervalCents[7] = bad;
        block ({});
        EXPECT_EQ (cents (67), -2.0f);
    }

    tracker.intervalCents[7] = 4.0f;
    block ({ juce::MidiMessage::allNotesOff (1) });
    capture (60, 67);
    for (float bad : { nan, inf })
    {
        // A non-finite slider leaves the captured base of 4 and the key's offset unchanged.
        tracker.sliders[1] = bad;
        block ({});
        EXPECT_EQ (tracker.intervalCents[7].load(), 4.0f);
        EXPECT_EQ (cents (67), 4.0f);
    }
}
// Rendered through the whole engine: only the sine sounds, so its pitch can be read.
class IntervalTrackerEngineTest : public ::testing::Test
{
protected:
    IntervalTrackerEngineTest()
    {
        engine.waveforms[0].on = false;
        engine.waveforms[1].on = true;
        enginetest::prepare (engine, rate);
    }

    // Pitch over half a second of what sounds now.
    double pitchNow()
    {
        // Only channel 0 is measured, over half a second of new output.
        const auto audio = enginetest::render (engine, (int) rate / 2);
        return enginetest::estimateFrequency (audio.getReadPointer (0), audio.getNumSamples(), rate);
    }

    static constexpr double rate = 48000.0;
    WaveformEngine engine;
};

TEST_F (IntervalTrackerEngineTest, FifthStruckOverAHeldRootSoundsAtItsRetunedFrequency)
{
    auto& tracker = engine.intervalTracker;
    tracker.microtuning = true;
    tracker.intervalCents[7] = -20.0f;
    // Two semitones below 440, about 392.00 Hz; with -20 cents that gives about 387.50 Hz, to be
    // met within 0.05 Hz.
    const double g4 = 440.0 * std::pow (2.0, -2.0 / 12.0);

    enginetest::noteOn (engine, 60);
    enginetest::render (engine, 4096);
    enginetest::noteOn (engine, 67);
    enginetest::render (engine, 4096);
    enginetest::noteOff (engine, 60); // the fifth keeps its root
    // Half a second passes after 60 is released before the pitch of 67 is read.
    enginetest::render (engine, (int) rate / 2);
    EXPECT_NEAR (pitchNow(), g4 * std::pow (2.0, -20.0 / 1200.0), 0.05);

    tracker.intervalCents[7] = 15.0f; // live edits reach the ringing note
    // 512 samples are rendered so the engine applies the edited class value before the next
    // reading.
    enginetest::render (engine, 512);
    EXPECT_NEAR (pitchNow(), g4 * std::pow (2.0, 15.0 / 1200.0), 0.05);

    enginetest::noteOff (engine, 67);
    enginetest::render (engine, (int) rate / 2);
    // With nothing else held, 67 is its own root and must sound at the plain 392 Hz.
    enginetest::noteOn (engine, 67); // struck alone: its own root, no offset
    enginetest::render (engine, 4096);
    EXPECT_NEAR (pitchNow(), g4, 0.05);
}
} // namespace
