#include <gtest/gtest.h>

#include "ui/LayoutStore.h"
#include "ui/MainComponent.h"

#include <vector>

namespace
{
std::vector<juce::MidiMessage> drain (juce::MidiMessageCollector& collector)
{
    juce::MidiBuffer buffer;
    collector.removeNextBlockOfMessages (buffer, 4096);

    std::vector<juce::MidiMessage> messages;
    for (const auto meta : buffer)
        messages.push_back (meta.getMessage());
    return messages;
}

struct MainComponentLayoutTest : ::testing::Test
{
    ~MainComponentLayoutTest() override
    {
        LayoutStore::getDefaultFile().deleteFile();
        LayoutStore::getInstance().load (LayoutStore::getDefaultFile());
    }

    static void writeLayout (const juce::String& items)
    {
        const auto file = LayoutStore::getDefaultFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("{ \"version\": 1, \"items\": { " + items + " } }"));
    }
};
} // namespace

TEST (MainComponent, IsTheWindowSizeInBothModes)
{
    for (const bool editor : { false, true })
    {
        MainComponent main (editor);
        EXPECT_EQ (main.getWidth(), 1109) << editor;
        EXPECT_EQ (main.getHeight(), 752) << editor;
        ASSERT_NE (main.ioPanel, nullptr);
        EXPECT_EQ (main.ioPanel->getBounds(), main.getLocalBounds());
        EXPECT_EQ (main.isTimerRunning(), ! editor);
        EXPECT_EQ (main.getWantsKeyboardFocus(), ! editor);
    }
}

TEST (MainComponent, EditorModePreparesTheEngineByHand)
{
    MainComponent main (true);
    EXPECT_EQ (main.engine.sampleRate.load(), 44100.0);
    EXPECT_EQ (main.ioPanel->statusLabel.getText(), "No audio device");
    EXPECT_EQ (main.ioPanel->midiBox.getNumItems(), 0);
}

TEST (MainComponent, KeyboardMarksTheStringCompassOnlyWhileStringsAreOn)
{
    MainComponent main (true);
    const auto& bank = main.engine.stringBank;

    EXPECT_EQ (main.ioPanel->keyRange(), std::make_pair (-1, -1));
    main.engine.strings.on = true;
    EXPECT_EQ (main.ioPanel->keyRange(), std::make_pair (bank.lowNote.load(), bank.highNote.load()));
}

TEST (MainComponent, ComputerKeysReachTheCollectorAsNotesOnChannelOne)
{
    MainComponent main (true);
    auto& collector = main.engine.midiCollector;
    drain (collector);

    EXPECT_TRUE (main.keyPressed (juce::KeyPress ('q')));

    main.setComputerKeyDown (0, true);   // "a"
    main.setComputerKeyDown (12, true);  // "k"
    main.setComputerKeyDown (12, true);  // auto-repeat: no change, nothing sent
    main.setComputerKeyDown (0, false);

    const auto messages = drain (collector);
    ASSERT_EQ (messages.size(), 3u);

    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (messages[0].getNoteNumber(), 60);
    EXPECT_EQ (messages[0].getChannel(), 1);
    EXPECT_EQ (messages[0].getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.8f));

    EXPECT_TRUE (messages[1].isNoteOn());
    EXPECT_EQ (messages[1].getNoteNumber(), 72);

    EXPECT_TRUE (messages[2].isNoteOff());
    EXPECT_EQ (messages[2].getNoteNumber(), 60);
    EXPECT_EQ (messages[2].getChannel(), 1);
    EXPECT_EQ (messages[2].getVelocity(), 0);

    EXPECT_TRUE (main.ioPanel->keyboardState.isNoteOn (1, 72));
}

TEST_F (MainComponentLayoutTest, PollPicksUpAChangedLayoutFileAndRelaysOut)
{
    MainComponent main (false);
    auto& keyboard = main.ioPanel->keyboard;
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (47, 652, 662, 72));

    writeLayout ("\"io.keyboard\": [47, 400, 662, 72]");
    main.timerCallback();
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (47, 400, 662, 72));

    LayoutStore::getDefaultFile().deleteFile();
    main.timerCallback();
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (47, 652, 662, 72));
}

TEST_F (MainComponentLayoutTest, ZeroAndNegativeSizesNeverBreakTheWindow)
{
    writeLayout ("\"io.keyboard\": [47, 652, -10, 0], \"io.status\": [0, 0, 0, -3], "
                 "\"main.divKeyboard\": [0, 636, -853, -3], \"main.line1\": [5, 5, -1, -1]");

    MainComponent main (true);
    EXPECT_EQ (main.ioPanel->keyboard.getWidth(), 0);
    EXPECT_GT (main.ioPanel->keyboard.getKeyWidth(), 0.0f);

    const auto image = main.createComponentSnapshot (main.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 1109);
}
