/*
 * Records, at each focus change, which watched keys are already down. While any are, it listens to
 * the focused component's keys and swallows their presses. Focus changes come from the desktop's
 * focus listener and, sooner, from a global mouse-up. Both pass through takeFocusIfNew, which
 * rescans only when the focus really moved. keyStateChanged stamps release times, and keyPressed
 * checks them: a press within releaseGraceMs of a release counts as auto-repeat and is still
 * swallowed, while a later press drops the key from the list and lets it through.
 */
#include "ui/HeldKeyGuard.h"

#include <algorithm>

namespace
{
/** The codes a held key can type or act with. */
const std::vector<int>& watchedCodes()
{
    // Built once, on first use, then shared by every call.
    static const std::vector<int> codes = []
    {
        std::vector<int> c;
        // The printable ASCII range, from space up to tilde.
        for (int ch = 0x20; ch < 0x7f; ++ch)
            c.push_back (ch);

        for (const auto code : { juce::KeyPress::returnKey, juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey,
                                 juce::KeyPress::tabKey, juce::KeyPress::escapeKey, juce::KeyPress::insertKey,
                                 juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey,
                                 juce::KeyPress::downKey, juce::KeyPress::homeKey, juce::KeyPress::endKey,
                                 juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey })
            c.push_back (code);

        return c;
    }();

    return codes;
}

double millisecondsNow()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

HeldKeyGuard::HeldKeyGuard()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

HeldKeyGuard::~HeldKeyGuard()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (guarded != nullptr)
        guarded->removeKeyListener (this);
}

void HeldKeyGuard::focusArrived (juce::Component* focused)
{
    if (guarded != nullptr)
        guarded->removeKeyListener (this);

    // Reset before scanning, so keys held at an earlier focus never carry over.
    held.clear();
    guarded = nullptr;
    lastFocused = focused;

    // Nothing focused: nothing to guard, and no window whose keys could be asked about.
    if (focused == nullptr)
        return;

    for (const auto code : watchedCodes())
        if (isKeyDown (code))
            held.push_back ({ code, -1.0 });

    // When nothing is held, no listener is added and keys reach the component untouched.
    if (held.empty())
        return;

    guarded = focused;
    guarded->addKeyListener (this);
}

bool HeldKeyGuard::holdsBack (const juce::KeyPress& key, double nowMs)
{
    // Keys are matched by code alone; modifiers are ignored.
    const auto it = std::find_if (held.begin(), held.end(), [&key] (const HeldKey& h) { return h.code == key.getKeyCode(); });
    if (it == held.end())
        return false;

    // Released at 1000 ms and pressed at 1020 ms: 20 < 30, so the press is held back. Pressed at
    // 1040 ms instead: the key is erased and the press types.
    if (it->releasedAt >= 0.0 && nowMs - it->releasedAt >= releaseGraceMs)
    {
        // Let go and pressed again: from now on it types.
        held.erase (it);
        return false;
    }

    // Still held, or the press half of an auto-repeat pair.
    it->releasedAt = -1.0;
    return true;
}

void HeldKeyGuard::keysChanged (double nowMs)
{
    // Only the first release is stamped; a key already stamped keeps its earlier time.
    for (auto& h : held)
        if (h.releasedAt < 0.0 && ! isKeyDown (h.code))
            h.releasedAt = nowMs;
}

void HeldKeyGuard::globalFocusChanged (juce::Component* focusedComponent)
{
    takeFocusIfNew (focusedComponent);
}

void HeldKeyGuard::mouseUp (const juce::MouseEvent&)
{
    takeFocusIfNew (juce::Component::getCurrentlyFocusedComponent());
}

void HeldKeyGuard::takeFocusIfNew (juce::Component* focused)
{
    // Taken once: a key pressed between a click and the desktop's word types.
    if (focused != lastFocused.getComponent() || focused == nullptr)
        focusArrived (focused);
}

bool HeldKeyGuard::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return holdsBack (key, millisecondsNow());
}

bool HeldKeyGuard::keyStateChanged (bool, juce::Component*)
{
    keysChanged (millisecondsNow());
    // Returning false leaves the key state change unconsumed.
    return false;
}
