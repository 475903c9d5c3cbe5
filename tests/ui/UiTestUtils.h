#pragma once

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The messages waiting in the collector, taken out of it. */
inline std::vector<juce::MidiMessage> drain (juce::MidiMessageCollector& collector)
{
    juce::MidiBuffer buffer;
    collector.removeNextBlockOfMessages (buffer, 4096);

    std::vector<juce::MidiMessage> messages;
    for (const auto meta : buffer)
        messages.push_back (meta.getMessage());
    return messages;
}

/** Each child named in the table (of component ids and bounds) is there, at its bounds. */
template <typename Table>
void expectChildBounds (juce::Component& parent, const Table& expected)
{
    for (const auto& [id, bounds] : expected)
    {
        const auto* child = parent.findChildWithID (id);
        if (child == nullptr)
            ADD_FAILURE() << "no child " << id;
        else
            EXPECT_EQ (child->getBounds(), bounds) << id;
    }
}
