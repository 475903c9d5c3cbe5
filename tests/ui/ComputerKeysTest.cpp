#include <gtest/gtest.h>

#include "ui/ComputerKeys.h"

#include <set>
#include <vector>

namespace
{
struct Step
{
    double timeMs;
    int key;        // -1: only let due releases go
    bool isDown;
};

// Runs the steps, letting due releases go every 5 ms as the timer would, and
// returns the notes sent ("+60" on, "-60" off).
std::vector<juce::String> play (const std::vector<Step>& steps, double endMs)
{
    ComputerKeys keys;
    std::vector<juce::String> notes;
    keys.onNote = [&notes] (int note, bool isOn) { notes.push_back ((isOn ? "+" : "-") + juce::String (note)); };

    double polled = 0.0;
    for (const auto& step : steps)
    {
        for (; polled < step.timeMs; polled += 5.0)
            keys.poll (polled);
        if (step.key >= 0)
            keys.setKeyDown (step.key, step.isDown, step.timeMs);
    }
    for (; polled <= endMs; polled += 5.0)
        keys.poll (polled);

    return notes;
}

// A key held from 0 to releaseMs, with the release/press pairs of auto-repeat
// every 40 ms from 500 ms on, each press gapMs after its release.
std::vector<Step> heldWithAutoRepeat (int key, double releaseMs, double gapMs)
{
    std::vector<Step> steps { { 0.0, key, true } };
    for (double t = 500.0; t < releaseMs; t += 40.0)
    {
        steps.push_back ({ t, key, false });
        steps.push_back ({ t + gapMs, key, true });
    }
    steps.push_back ({ releaseMs, key, false });
    return steps;
}
} // namespace

TEST (ComputerKeys, AHeldKeySoundsOneNoteThroughAutoRepeat)
{
    for (const double gap : { 0.0, 1.0, 15.0 })
    {
        const auto notes = play (heldWithAutoRepeat (0, 3000.0, gap), 3100.0);
        EXPECT_EQ (notes, (std::vector<juce::String> { "+60", "-60" })) << "gap " << gap;
    }
}

TEST (ComputerKeys, ARealReleaseEndsTheNoteWithinTheGrace)
{
    ComputerKeys keys;
    std::vector<juce::String> notes;
    keys.onNote = [&notes] (int note, bool isOn) { notes.push_back ((isOn ? "+" : "-") + juce::String (note)); };

    keys.setKeyDown (12, true, 100.0);
    keys.setKeyDown (12, false, 200.0);
    keys.poll (200.0 + ComputerKeys::releaseGraceMs - 1.0);
    keys.poll (200.0 + ComputerKeys::releaseGraceMs); // due: one more turn first
    EXPECT_TRUE (keys.isSounding (12));
    EXPECT_EQ (notes.size(), 1u);

    keys.poll (200.0 + ComputerKeys::releaseGraceMs + 5.0);
    EXPECT_FALSE (keys.isSounding (12));
    EXPECT_EQ (notes, (std::vector<juce::String> { "+72", "-72" }));

    // Releases of keys that do not sound, and presses of a sounding key, send nothing.
    keys.setKeyDown (3, false, 300.0);
    keys.setKeyDown (4, true, 300.0);
    keys.setKeyDown (4, true, 310.0);
    keys.poll (1000.0);
    EXPECT_EQ (notes, (std::vector<juce::String> { "+72", "-72", "+64" }));
}

TEST (ComputerKeys, APressDelayedByAStallStillCancelsTheRelease)
{
    ComputerKeys keys;
    int notes = 0;
    keys.onNote = [&notes] (int, bool) { ++notes; };

    // The program stalls after the release: the first look comes 80 ms late, and
    // the waiting press is taken before the next.
    keys.setKeyDown (0, true, 0.0);
    keys.setKeyDown (0, false, 1000.0);
    keys.poll (1080.0);
    keys.setKeyDown (0, true, 1081.0);
    keys.poll (1085.0);
    keys.poll (2000.0);

    EXPECT_TRUE (keys.isSounding (0));
    EXPECT_EQ (notes, 1);
}

TEST (ComputerKeys, KeysAreIndependentAndARepeatedStrikeIsTwoNotes)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<juce::String> notes;
    };
    const Case cases[] = {
        { "hold a, strike k twice, release a",
          { { 0, 0, true }, { 100, 12, true }, { 150, 12, false }, { 300, 12, true }, { 350, 12, false }, { 600, 0, false } },
          { "+60", "+72", "-72", "+72", "-72", "-60" } },
        { "a struck again 60 ms after its release",
          { { 0, 0, true }, { 100, 0, false }, { 160, 0, true }, { 260, 0, false } },
          { "+60", "-60", "+60", "-60" } },
        { "a released while k repeats",
          { { 0, 12, true }, { 10, 0, true }, { 500, 12, false }, { 500, 12, true }, { 520, 0, false },
            { 540, 12, false }, { 540, 12, true }, { 700, 12, false } },
          { "+72", "+60", "-60", "-72" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (play (c.steps, 1000.0), c.notes) << c.what;
}

TEST (ComputerKeys, RealReleasesEndTheNoteAtOnceAndNothingPollsWhileNoKeySounds)
{
    ComputerKeys keys;
    keys.setReleasesAreReal (true);
    std::vector<juce::String> notes;
    keys.onNote = [&notes] (int note, bool isOn) { notes.push_back ((isOn ? "+" : "-") + juce::String (note)); };

    EXPECT_FALSE (keys.isPolling());

    // Detectable auto-repeat: presses while held, one release at the end.
    keys.setKeyDown (9, true, 0.0);
    EXPECT_TRUE (keys.isPolling());
    for (double t = 500.0; t < 2500.0; t += 40.0)
        keys.setKeyDown (9, true, t);
    keys.setKeyDown (9, false, 2500.0);

    EXPECT_EQ (notes, (std::vector<juce::String> { "+69", "-69" }));
    EXPECT_FALSE (keys.isSounding (9));
    EXPECT_FALSE (keys.isPolling());
}

TEST (ComputerKeys, EveryKeyIsLetGoOnceItsReleaseCanNoLongerArrive)
{
    for (const bool real : { false, true })
    {
        ComputerKeys keys;
        keys.setReleasesAreReal (real);
        bool reachable = true;
        keys.keysCanBeReleased = [&reachable] { return reachable; };
        std::vector<juce::String> notes;
        keys.onNote = [&notes] (int note, bool isOn) { notes.push_back ((isOn ? "+" : "-") + juce::String (note)); };

        keys.setKeyDown (0, true, 0.0);
        keys.setKeyDown (4, true, 0.0);
        keys.setKeyDown (7, true, 0.0);
        keys.setKeyDown (7, false, 100.0); // ended, or waiting its grace
        keys.poll (101.0);
        EXPECT_TRUE (keys.isSounding (0)) << real;

        reachable = false; // the focus went to another window, a menu or a dialog
        keys.poll (110.0);

        const std::vector<juce::String> expected = real ? std::vector<juce::String> { "+60", "+64", "+67", "-67", "-60", "-64" }
                                                        : std::vector<juce::String> { "+60", "+64", "+67", "-60", "-64", "-67" };
        EXPECT_EQ (notes, expected) << real;
        EXPECT_FALSE (keys.isPolling()) << real;

        // Back in focus, the next strike sounds as usual.
        reachable = true;
        keys.setKeyDown (0, true, 500.0);
        EXPECT_EQ (notes.back(), "+60") << real;
        keys.releaseAll();
        EXPECT_EQ (notes.back(), "-60") << real;
        EXPECT_FALSE (keys.isPolling()) << real;
    }
}

namespace
{
/** A guard whose keys are a set of physical keys, named by their lower-case character,
    so that 'A' reads as down while 'a' is held. */
struct GuardedField
{
    GuardedField()
    {
        guard.isKeyDown = [this] (int code) { return down.count (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code)) > 0; };
    }

    void press (char key, double nowMs) { down.insert (key); guard.keysChanged (nowMs); }
    void release (char key, double nowMs) { down.erase (key); guard.keysChanged (nowMs); }
    /** A press that reaches the field: true when it types there. */
    bool types (int code, double nowMs) { return ! guard.holdsBack (juce::KeyPress (code), nowMs); }

    std::set<juce::juce_wchar> down;
    HeldKeyGuard guard;
    juce::TextEditor field;
};
} // namespace

TEST (HeldKeyGuard, AKeyDownWhenTheFocusArrivesTypesOnlyOnceLetGoAndPressedAgain)
{
    GuardedField f;
    f.press ('a', 0.0);
    f.guard.focusArrived (&f.field);

    // Detectable auto-repeat: presses without releases.
    EXPECT_FALSE (f.types ('a', 10.0));
    EXPECT_FALSE (f.types ('a', 50.0));
    EXPECT_FALSE (f.types ('A', 60.0)) << "the same key with Shift";

    // Auto-repeat as release and press pairs, the press within the grace.
    for (const double gap : { 0.0, 1.0, 15.0 })
    {
        f.release ('a', 100.0);
        f.press ('a', 100.0 + gap);
        EXPECT_FALSE (f.types ('a', 100.0 + gap)) << "gap " << gap;
    }

    f.press ('b', 120.0);
    EXPECT_TRUE (f.types ('b', 120.0)) << "a key pressed after the focus arrived";
    EXPECT_TRUE (f.types ('b', 160.0)) << "and its auto-repeat";

    f.release ('a', 200.0);
    f.press ('a', 400.0);
    EXPECT_TRUE (f.types ('a', 400.0)) << "let go and pressed again";
    EXPECT_TRUE (f.types ('a', 440.0));
}

TEST (HeldKeyGuard, EachFocusTakesTheKeysDownWhenItArrives)
{
    GuardedField f;
    f.press ('a', 0.0);
    f.guard.focusArrived (&f.field);
    EXPECT_FALSE (f.types ('a', 10.0));

    f.release ('a', 20.0);
    f.guard.focusArrived (&f.field);
    EXPECT_TRUE (f.types ('a', 30.0)) << "nothing was down when the focus came again";

    f.press (' ', 40.0);
    f.guard.focusArrived (nullptr);
    f.guard.focusArrived (&f.field);
    EXPECT_FALSE (f.types (' ', 50.0)) << "still down when the focus came back";

    f.press ('c', 60.0);
    EXPECT_TRUE (f.types ('c', 60.0)) << "a key that was not down";
}
