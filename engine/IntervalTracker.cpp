/*
 * Follows held keys from incoming MIDI and gives each struck key a root: the lowest key held when
 * it was struck. In tune mode, striking a key above a held one captures that interval, and slider
 * edits are written into its interval class in intervalCents. Each block, processMidi passes
 * messages through, except the sustain controller, which feeds updatePedal's own pedal state.
 * After the loop it runs updatePedal and then updateTuning. updateTuning serves the interface's
 * request flags and rewrites noteCents for every key seen so far.
 */
#include "engine/IntervalTracker.h"

#include <cmath>

namespace
{
constexpr int numKeys = 128;
constexpr int sustainController = 64;

bool isKey (int n) noexcept { return n >= 0 && n < numKeys; }
} // namespace

IntervalTracker::IntervalTracker()
{
    for (auto& c : intervalCents) c.store (0.0f);
    for (auto& s : sliders) s.store (0.0f);
    for (auto& c : noteCents) c.store (0.0f);
}

// Scans upward, so the first hit is the lowest key; -1 when none is held.
int IntervalTracker::lowestHeldKey() const noexcept
{
    for (int n = 0; n < numKeys; ++n)
        if (heldKeys[n])
            return n;
    return -1;
}

void IntervalTracker::endCapture() noexcept
{
    // Setting changed lets the interface notice that the capture ended.
    captured = false;
    lowerNote.store (-1);
    upperNote.store (-1);
    changed.store (true);
}

void IntervalTracker::processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out) noexcept
{
    out.clear();

    for (const auto metadata : in)
    {
        const auto message = metadata.getMessage();
        const int pos = metadata.samplePosition;

        if (message.isNoteOn())
        {
            const int n = message.getNoteNumber();
            if (! isKey (n))
                continue; // no valid key: never reaches the voices

            // Read before n is marked held. Holding 60 and striking 67 gives root 60; striking 55
            // instead gives root 55.
            const int lo = lowestHeldKey();
            heldKeys[n] = seenKeys[n] = true;
            rootKey[n] = (lo == -1 || n < lo) ? n : lo;

            // Captures only when a lower key is already held, so a lone key or a lower new key
            // never starts a capture.
            if (tuneMode.load() && lo != -1 && n > lo)
            {
                captured = true;
                capturedLower = lo;
                capturedUpper = n;
                lowerNote.store (lo);
                upperNote.store (n);
                // 60 and 76 give (76 - 60) % 12 = 4.
                capturedInterval = (n - lo) % 12;
                const float base = intervalCents[capturedInterval].load();
                if (std::isfinite (base))
                    baseCents = base;
                // Zeroed so the captured interval starts from its stored value.
                for (auto& s : sliders) s.store (0.0f);
            }
            out.addEvent (message, pos);
        }
        else if (message.isNoteOff())
        {
            const int n = message.getNoteNumber();
            if (! isKey (n))
                continue;

            heldKeys[n] = false;
            if (captured && (n == capturedLower || n == capturedUpper))
                endCapture();
            out.addEvent (message, pos);
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            std::fill (std::begin (heldKeys), std::end (heldKeys), false);
            if (captured)
                endCapture();
            out.addEvent (message, pos);
        }
        else if (message.isControllerOfType (sustainController))
        {
            // The controller is not forwarded; updatePedal emits its own sustain messages only
            // when the result changes.
            pedalFromController = message.getControllerValue() >= 64;
            updatePedal (out, pos);
        }
        else
        {
            out.addEvent (message, pos);
        }
    }

    // Runs again after the loop so that interface changes to simulatePedal or pedalSustain take
    // effect in blocks without a controller.
    updatePedal (out, 0);
    updateTuning();
}

void IntervalTracker::updatePedal (juce::MidiBuffer& out, int samplePosition) noexcept
{
    const bool down = pedalFromController || simulatePedal.load();
    const bool sustain = down && pedalSustain.load();

    if (sustain != lastSustainSent)
    {
        lastSustainSent = sustain;
        for (int channel = 1; channel <= 16; ++channel)
            out.addEvent (juce::MidiMessage::controllerEvent (channel, sustainController, sustain ? 127 : 0),
                          samplePosition);
    }

    if (down != lastPedalDown)
    {
        lastPedalDown = down;
        if (pedalMicrotuning.load())
            microtuning.store (down);
    }
}

void IntervalTracker::updateTuning() noexcept
{
    const bool tune = tuneMode.load();

    if (captured && ! tune)
        endCapture();

    if (resetCurrentRequest.exchange (false) && captured)
        baseCents = 0.0f;

    if (snapRequest.exchange (false) && captured)
        baseCents = (float) (1200.0 * std::log2 (pureRatios[capturedInterval]) - 100.0 * capturedInterval);

    if (resetAllRequest.exchange (false) && tune)
    {
        for (auto& c : intervalCents) c.store (0.0f);
        baseCents = 0.0f;
        changed.store (true);
    }

    if (captured)
    {
        // The sum is limited to ±maxIntervalCents; a non-finite sum leaves the stored entry as it
        // was.
        const float cents = sliders[0].load() + baseCents + sliders[1].load() + sliders[2].load();
        if (std::isfinite (cents))
            intervalCents[capturedInterval].store (juce::jlimit (-maxIntervalCents, maxIntervalCents, cents));
    }

    shownNote.store (captured ? capturedUpper : lowestHeldKey());

    const bool active = tune || microtuning.load();
    for (int n = 0; n < numKeys; ++n)
    {
        if (! seenKeys[n])
            continue;

        // Key 76 with root 60 gives d = 16 and class 4; a root key (d = 0) always gets 0 cents.
        const int d = n - rootKey[n];
        float cents = 0.0f;
        if (active && d > 0)
        {
            cents = intervalCents[d % 12].load();
            if (! std::isfinite (cents))
                continue; // keep what the key sounds at now
        }
        noteCents[n].store (cents);
    }
}
