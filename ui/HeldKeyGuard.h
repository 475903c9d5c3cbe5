#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Keeps a key that is already down when the keyboard focus arrives somewhere (a
    dialog opens with a text field, a field is clicked) from typing there: its press
    and auto-repeat reach the newly focused component only once the key has been let
    go and pressed again. A key pressed after the focus arrived types as usual.

    A release followed within releaseGraceMs by a press of the same key is taken for
    auto-repeat, as X delivers it where detectable auto-repeat was not granted. Keys
    are looked at by their codes: the printable ASCII characters and the editing and
    moving keys. A focus that a click gives is taken at once, before any key can
    reach it. */
class HeldKeyGuard : private juce::FocusChangeListener,
                     private juce::KeyListener,
                     private juce::MouseListener
{
public:
    static constexpr double releaseGraceMs = 30.0;

    HeldKeyGuard();
    ~HeldKeyGuard() override;

    /** Takes the focus arriving at the component (or at none): the keys down now are
        held back from it. */
    void focusArrived (juce::Component* focused);
    /** True when the press is of a key held back, which then reaches nobody. */
    bool holdsBack (const juce::KeyPress& key, double nowMs);
    /** Takes a key going up or down at nowMs. */
    void keysChanged (double nowMs);

    /** True while the key of the code is down. */
    std::function<bool (int keyCode)> isKeyDown { &juce::KeyPress::isKeyCurrentlyDown };

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    /** After every click's own handling, which may have opened a dialog: the desktop
        tells of a focus change only later, after keys waiting to be handled. */
    void mouseUp (const juce::MouseEvent&) override;
    void takeFocusIfNew (juce::Component* focused);
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    struct HeldKey
    {
        int code;
        /** When it was seen up, or a negative value. */
        double releasedAt;
    };

    std::vector<HeldKey> held;
    juce::Component::SafePointer<juce::Component> guarded, lastFocused;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldKeyGuard)
};
