#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <set>

/** The on-screen keyboard: wooden white keys, plain black keys, and a latch mode
    in which a click switches a key on until it is clicked again. */
class WoodKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit WoodKeyboard (juce::MidiKeyboardState& keyState);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;

    /** A latched click on a note: switches it off when it is on, else on. */
    void toggleLatch (int note);

    /** Whether a mouse press latches a key instead of playing it. */
    std::function<bool (const juce::MouseEvent&)> shouldLatch;
    juce::MidiKeyboardState* keyboardState;
    std::set<int> latchedNotes;
    bool latchedPress = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WoodKeyboard)
};
