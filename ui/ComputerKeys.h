#pragma once

#include "ui/HeldKeyGuard.h"

#include <juce_events/juce_events.h>

#include <functional>

/** The computer keys "awsedftgyhujk" as a 13-key musical keyboard (notes 60 to 72).
    Where the X server can be asked for detectable auto-repeat, a held key sends
    repeated presses and one release when it really goes up, and a release ends its
    note at once. Elsewhere X delivers a held key's auto-repeat as a release followed
    at once by a press, so a key that goes up is let go only after a short grace: a
    press of the same key within it cancels the release.
    While a key sounds, a poll asks whether its release can still arrive (the window
    may have lost the keyboard focus, or a menu or dialog may take the keys); when it
    cannot, every key is let go as if it had gone up. Nothing polls while no key
    sounds. A key held while a dialog opens types nothing into it (HeldKeyGuard). */
class ComputerKeys : private juce::Timer
{
public:
    static constexpr const char* keys = "awsedftgyhujk";
    static constexpr int numKeys = 13;
    static constexpr int firstNote = 60;
    /** How long a release waits for the press of an auto-repeat pair. */
    static constexpr double releaseGraceMs = 30.0;

    ~ComputerKeys() override;

    /** True: a release is a real one and ends its note at once. False (the default):
        it waits the grace for the press of an auto-repeat pair. */
    void setReleasesAreReal (bool releasesAreReal);

    /** Takes key index's physical state, seen at nowMs (a millisecond counter). */
    void setKeyDown (int index, bool isDown, double nowMs);
    /** Lets go of every key when keysCanBeReleased says no; otherwise of every key
        whose release has waited its grace by nowMs and was already found due by an
        earlier call. That earlier call lets the message loop take one more turn: a
        press that waited behind a stall of the program still cancels the release. */
    void poll (double nowMs);
    /** Ends the note of every sounding key at once, as if each had gone up. A key that
        is still down sounds again only when its state is next seen. */
    void releaseAll();

    /** True while key index sounds (pressed, or released less than the grace ago). */
    bool isSounding (int index) const { return sounding[index]; }
    /** True while the poll runs: exactly while some key sounds. */
    bool isPolling() const { return isTimerRunning(); }

    /** Called with the note and true for a note-on, false for a note-off. */
    std::function<void (int note, bool isOn)> onNote;
    /** Asked by the poll: whether a key's release can still reach setKeyDown. None: yes. */
    std::function<bool()> keysCanBeReleased;

private:
    void timerCallback() override;
    void endNote (int index);
    void updatePoll();

    HeldKeyGuard heldKeyGuard;
    bool releasesAreReal = false;
    bool sounding[numKeys] {};
    /** When the key went up, or a negative value while no release waits. */
    double releasedAt[numKeys] { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    /** The release waited its grace when last looked at. */
    bool releaseDue[numKeys] {};
};
