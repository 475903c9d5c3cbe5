#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The computer keys "awsedftgyhujk" as a 13-key musical keyboard (notes 60 to 72).
    X11 delivers a held key's auto-repeat as a release followed at once by a press,
    so a key that goes up is let go only after a short grace: a press of the same key
    within it cancels the release, and a held key sounds one note until it is
    really released. */
class ComputerKeys : private juce::Timer
{
public:
    static constexpr const char* keys = "awsedftgyhujk";
    static constexpr int numKeys = 13;
    static constexpr int firstNote = 60;
    /** How long a release waits for the press of an auto-repeat pair. */
    static constexpr double releaseGraceMs = 30.0;

    ~ComputerKeys() override;

    /** Takes key index's physical state, seen at nowMs (a millisecond counter). */
    void setKeyDown (int index, bool isDown, double nowMs);
    /** Lets go of every key whose release has waited its grace by nowMs and was
        already found due by an earlier call. That earlier call lets the message loop
        take one more turn: a press that waited behind a stall of the program still
        cancels the release. */
    void sendDueReleases (double nowMs);
    /** True while key index sounds (pressed, or released less than the grace ago). */
    bool isSounding (int index) const { return sounding[index]; }

    /** Called with the note and true for a note-on, false for a note-off. */
    std::function<void (int note, bool isOn)> onNote;

private:
    void timerCallback() override;

    bool sounding[numKeys] {};
    /** When the key went up, or a negative value while no release waits. */
    double releasedAt[numKeys] { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    /** The release waited its grace when last looked at. */
    bool releaseDue[numKeys] {};
};
