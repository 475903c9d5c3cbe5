/*
 * A MIDI keyboard component drawn with wooden white keys that can latch notes. Each press first
 * asks shouldLatch; a latched press toggles its note in the shared keyboard state and in
 * latchedNotes, then sets latchedPress so that the drag and the release of that press skip the
 * base class. Every other press, drag and release goes to the base class, which plays the key only
 * while it is held. The key width is refitted on each resize, so the whole range always fills the
 * width.
 */
#include "ui/WoodKeyboard.h"

namespace
{
constexpr int whiteKeysInRange = 38; // notes 31 to 95
}

WoodKeyboard::WoodKeyboard (juce::MidiKeyboardState& keyState)
    : juce::MidiKeyboardComponent (keyState, horizontalKeyboard),
      keyboardState (&keyState)
{
}

void WoodKeyboard::mouseDown (const juce::MouseEvent& e)
{
    if (shouldLatch && shouldLatch (e))
    {
        // The base class never sees a latched press, so the key stays down after release.
        latchedPress = true;
        const auto note = getNoteAndVelocityAtPosition (e.position).note;

        // A press that lands on no key gives a negative note and latches nothing.
        if (note >= 0)
            toggleLatch (note);

        return;
    }

    latchedPress = false;
    juce::MidiKeyboardComponent::mouseDown (e);
}

void WoodKeyboard::toggleLatch (int note)
{
    const auto channel = getMidiChannel();

    // The keyboard state decides, not latchedNotes, so a note switched on by something else is
    // switched off by a latched click.
    if (keyboardState->isNoteOn (channel, note))
    {
        keyboardState->noteOff (channel, note, 0.0f);
        latchedNotes.erase (note);
    }
    else
    {
        keyboardState->noteOn (channel, note, 0.8f);
        latchedNotes.insert (note);
    }
}

void WoodKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    // Sliding after a latched press must not play the keys it passes over.
    if (! latchedPress)
        juce::MidiKeyboardComponent::mouseDrag (e);
}

void WoodKeyboard::mouseUp (const juce::MouseEvent& e)
{
    if (! latchedPress)
        juce::MidiKeyboardComponent::mouseUp (e);

    // Cleared on every release, so the next press is judged again by shouldLatch.
    latchedPress = false;
}

// For example, a width of 760 gives keys 20 wide, and a width of 0 gives 1/38.
void WoodKeyboard::resized()
{
    // A layout may give the keyboard no width; the key width must stay positive.
    setKeyWidth ((float) juce::jmax (1, getWidth()) / (float) whiteKeysInRange);
    juce::MidiKeyboardComponent::resized();
}

void WoodKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                  bool isDown, bool isOver, juce::Colour, juce::Colour)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffdcab70), area.getY(),
                                                       juce::Colour (0xffc18b4f), area.getBottom()));
    g.fillRect (area);

    // Grain seeded by the note, so each key looks the same on every repaint.
    juce::Random random (midiNoteNumber * 7919 + 13);

    // Sixty specks, each 1 to 2 pixels a side at alpha 0.3 to 0.6, in dark or light wood.
    for (int i = 0; i < 60; ++i)
    {
        const auto x = area.getX() + random.nextFloat() * area.getWidth();
        const auto y = area.getY() + random.nextFloat() * area.getHeight();
        const auto colour = random.nextBool() ? juce::Colour (0xff8a5a2a) : juce::Colour (0xffefcb90);
        const auto alpha = 0.3f + 0.3f * random.nextFloat();
        const auto h = 1.0f + random.nextFloat();
        const auto w = 1.0f + random.nextFloat();
        g.setColour (colour.withAlpha (alpha));
        g.fillRect (x, y, w, h);
    }

    if (isDown)
    {
        g.setColour (juce::Colour (0x55000000));
        g.fillRect (area);
    }
    else if (isOver)
    {
        g.setColour (juce::Colour (0x22ffffff));
        g.fillRect (area);
    }

    // A dark one-pixel line on the left edge separates neighbouring keys.
    g.setColour (juce::Colour (0xff3a2a10));
    g.fillRect (area.getX(), area.getY(), 1.0f, area.getHeight());
}

void WoodKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area,
                                  bool isDown, bool, juce::Colour)
{
    g.setColour (isDown ? juce::Colour (0xff5a5a5a) : juce::Colour (0xff0e0e0e));
    g.fillRect (area);

    // The inset highlight spans the middle 64 % of the width (18 % each side) and the top 86 % of
    // the height.
    const auto w = juce::jmax (0.0f, area.getWidth());
    const auto h = juce::jmax (0.0f, area.getHeight());
    g.setColour (isDown ? juce::Colour (0xff7a7a7a) : juce::Colour (0xff3a3a3a));
    g.fillRect (area.getX() + 0.18f * w, area.getY(), 0.64f * w, 0.86f * h);
}
