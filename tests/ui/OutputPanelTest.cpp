/*
 * Tests for the output panel over a WaveformEngine. The starting gain is clamped into the slider's
 * 0 to 1 range and written to both the slider and the engine, and the slider writes the engine's
 * gain. The speaker button and the "Mute all" button flip one shared mute flag. The audio and MIDI
 * buttons call optional callbacks. Controls take their ids and bounds from the LayoutStore
 * singleton, where overrides win. Each test builds its own panel over the fixture's engine.
 */
#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "tests/ui/AssertionCounter.h"
#include "tests/ui/UiTestUtils.h"
#include "ui/LayoutStore.h"
#include "ui/OutputPanel.h"

#include <cmath>
#include <limits>

namespace
{
// The two colours the "Mute all" button shows, unmuted and muted; tests compare the button's
// colour to these directly.
const juce::Colour normalColour { 0xff5d6579 };
const juce::Colour mutedColour { 0xffb03a36 };

struct OutputPanelTest : ::testing::Test
{
    // LayoutStore is one shared instance, so overrides and drawn ids set in one test would
    // otherwise reach the next test's panels.
    ~OutputPanelTest() override { LayoutStore::getInstance().resetAll(); }

    WaveformEngine engine;
};
} // namespace

TEST_F (OutputPanelTest, StartingGainSetsSliderAndEngineAlikeWithinTheSliderRange)
{
    // In-range values are kept and others go to the nearer end, so 3.0 gives 1.0 and -0.5 gives
    // 0.0. NaN gives 1.0 rather than passing through to the engine.
    struct Case { float given; float expected; };
    const Case cases[] = {
        { 1.0f, 1.0f },
        { 0.25f, 0.25f },
        { 0.0f, 0.0f },
        { 3.0f, 1.0f },
        { -0.5f, 0.0f },
        { 1e30f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
    };

    for (const auto& c : cases)
    {
        // The engine is set to 0.5 before each panel is built, so the check proves the constructor
        // wrote the expected value. An unwritten engine would still read 0.5.
        engine.outputGain = 0.5f;
        OutputPanel panel (&engine, c.given);
        EXPECT_FLOAT_EQ (engine.outputGain.load(), c.expected) << c.given;
        EXPECT_DOUBLE_EQ (panel.gainSlider.getValue(), (double) c.expected) << c.given;
    }
}

TEST_F (OutputPanelTest, GainSliderWritesTheEngineAndZeroGainIsNotAMute)
{
    OutputPanel panel (&engine, 1.0f);
    EXPECT_EQ (panel.gainSlider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (panel.gainSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // An interval of 0 makes the slider continuous, so 0.3 below reaches the engine unrounded.
    EXPECT_EQ (panel.gainSlider.getInterval(), 0.0);
    EXPECT_FALSE (panel.gainSlider.isDoubleClickReturnEnabled());

    panel.gainSlider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.outputGain.load(), 0.3f);

    // Gain and mute are independent: a gain of 0 is written as such and sets neither the engine's
    // muteAll nor the panel's flag.
    panel.gainSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.outputGain.load(), 0.0f);
    EXPECT_FALSE (engine.muteAll.load());
    EXPECT_FALSE (panel.muted);
}

TEST_F (OutputPanelTest, SpeakerAndMuteAllToggleOneMuteShownOnBoth)
{
    OutputPanel panel (&engine, 1.0f);

    // Checks all four views of the one mute state together: the panel flag, the engine flag, the
    // speaker icon and the "Mute all" colour.
    const auto expectMuted = [&] (bool m)
    {
        EXPECT_EQ (panel.muted, m);
        EXPECT_EQ (engine.muteAll.load(), m);
        EXPECT_EQ (panel.speakerButton->muted, m);
        EXPECT_EQ (panel.muteAllButton->colour, m ? mutedColour : normalColour);
    };

    // The clicks alternate between the two buttons, and each click flips the shared state
    // whichever button had set it.
    expectMuted (false);
    panel.speakerButton->onClick();
    expectMuted (true);
    panel.muteAllButton->onClick();
    expectMuted (false);
    panel.muteAllButton->onClick();
    expectMuted (true);
    panel.speakerButton->onClick();
    expectMuted (false);
    EXPECT_EQ (panel.speakerButton->colour, normalColour);
}

TEST_F (OutputPanelTest, AudioAndMidiButtonsCallTheirFunctionWithTheirButtonOnlyWhenSet)
{
    OutputPanel panel (&engine, 1.0f);

    // Clicks before any callback is assigned must do nothing; the arrays below are only attached
    // afterwards.
    panel.audioButton->onClick();
    panel.midiButton->onClick();

    juce::Array<juce::Button*> audio, midi;
    panel.onAudioButton = [&] (juce::Button& b) { audio.add (&b); };
    panel.onMidiButton = [&] (juce::Button& b) { midi.add (&b); };
    panel.audioButton->onClick();
    panel.midiButton->onClick();
    panel.midiButton->onClick();

    // The audio callback ran once and the MIDI callback ran twice, each receiving its own button.
    EXPECT_EQ (audio, juce::Array<juce::Button*> ({ panel.audioButton.get() }));
    EXPECT_EQ (midi, juce::Array<juce::Button*> ({ panel.midiButton.get(), panel.midiButton.get() }));
    EXPECT_FALSE (engine.muteAll.load());
}

TEST_F (OutputPanelTest, ControlsTakeTheirIdsBoundsAndLayoutOverrides)
{
    auto& store = LayoutStore::getInstance();
    // The override is set before the panel is built, so the panel's first layout already uses it.
    store.overrides["output.muteAll"] = { 100, 10, 60, 19 };

    OutputPanel panel (&engine, 1.0f);
    EXPECT_EQ (panel.getWidth(), 241);
    EXPECT_EQ (panel.getHeight(), 116);
    panel.resized();

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "output.gain", { 54, 47, 171, 20 } },
        { "output.audio", { 10, 80, 36, 19 } },
        { "output.midi", { 50, 80, 37, 19 } },
        { "output.speaker", { 152, 80, 21, 19 } },
        { "output.muteAll", { 100, 10, 60, 19 } },
    };

    expectChildBounds (panel, expected);
    for (const auto& [id, bounds] : expected)
    {
        // Only children that exist are checked for visibility; a missing id already fails in
        // expectChildBounds.
        if (const auto* child = panel.findChildWithID (id))
        {
            EXPECT_TRUE (child->isVisible()) << id;
        }
    }

    EXPECT_EQ (panel.speakerButton->getButtonText(), "");
    EXPECT_EQ (panel.muteAllButton->getButtonText(), "Mute all");
    // The store still records the built-in place for "Mute all" even though the override decides
    // where it sits.
    EXPECT_EQ (store.defaults["output.muteAll"], juce::Rectangle<int> (175, 80, 51, 19));
}

TEST_F (OutputPanelTest, PaintsTheTopBarAndTextsAtNormalAndDegenerateSizes)
{
    // Collects assertion failures raised while painting; the test ends by requiring none.
    AssertionCounter counter;
    auto& store = LayoutStore::getInstance();
    OutputPanel panel (&engine, 1.0f);

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    // This pixel lies in the top bar, which must be filled with this colour.
    EXPECT_EQ (image.getPixelAt (120, 1), juce::Colour (0xff3d3d3d));
    EXPECT_EQ (store.drawnIds.count ("output.title"), 1u);
    EXPECT_EQ (store.drawnIds.count ("output.gainLabel"), 1u);

    // A negative-width title and an empty gain slider are degenerate rectangles that painting must
    // tolerate.
    store.overrides["output.title"] = { 0, 0, -10, 0 };
    store.overrides["output.gain"] = { 0, 0, 0, 0 };
    // Muting first makes the degenerate paints also draw the muted colours.
    panel.setMuteAll (true);

    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (2, 2), juce::Point<int> (500, 10) })
    {
        panel.setSize (size.x, size.y);
        // The canvas is larger than every size tried, so no paint writes outside the image.
        juce::Image canvas (juce::Image::ARGB, 600, 200, true);
        juce::Graphics g (canvas);
        panel.paintEntireComponent (g, false);
    }

    EXPECT_TRUE (counter.failures.isEmpty()) << counter.failures.joinIntoString ("\n");
}
