/*
 * Shows the output controls and wires each one to the engine or to its owner. The gain slider
 * writes its value into the engine's atomic output gain. The Audio and MIDI buttons only pass
 * themselves to the owner's callbacks. The speaker and "Mute all" buttons both toggle one mute
 * state, which setMuteAll pushes to the engine and to both buttons' looks. Fixed default positions
 * are overridden by the layout store through component IDs.
 */
#include "ui/OutputPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
const juce::Colour buttonColour { 0xff5d6579 };
const juce::Colour mutedColour { 0xffb03a36 };
} // namespace

OutputPanel::OutputPanel (WaveformEngine* eng, float storedGain)
    : engine (eng),
      audioButton (std::make_unique<PanelButton> ("Audio", buttonColour)),
      midiButton (std::make_unique<PanelButton> ("MIDI", buttonColour)),
      speakerButton (std::make_unique<PanelButton> (juce::String(), buttonColour)),
      muteAllButton (std::make_unique<PanelButton> ("Mute all", buttonColour))
{
    // The slider and the engine start from the same value within the slider's range.
    const auto gain = outputGainSpec.limit (storedGain);

    gainSlider.setComponentID ("output.gain");
    gainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    gainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    gainSlider.setRange (outputGainSpec.lowest, outputGainSpec.highest, 0.0);
    gainSlider.setLookAndFeel (&gainLook);
    gainSlider.setValue (gain, juce::dontSendNotification);
    // The handler is set after setValue with no notification, so the engine's first value comes
    // from the explicit store below.
    gainSlider.onValueChange = [this] { engine->outputGain.store (static_cast<float> (gainSlider.getValue())); };
    engine->outputGain.store (gain);
    addAndMakeVisible (gainSlider);

    audioButton->setComponentID ("output.audio");
    audioButton->onClick = [this]
    {
        // The owner may leave either callback unset, and the click then does nothing.
        if (onAudioButton)
            onAudioButton (*audioButton);
    };

    midiButton->setComponentID ("output.midi");
    midiButton->onClick = [this]
    {
        if (onMidiButton)
            onMidiButton (*midiButton);
    };

    speakerButton->setComponentID ("output.speaker");
    // Both buttons toggle the same state, so either one undoes the other.
    speakerButton->onClick = [this] { setMuteAll (! muted); };

    muteAllButton->setComponentID ("output.muteAll");
    muteAllButton->onClick = [this] { setMuteAll (! muted); };

    for (auto* button : { audioButton.get(), midiButton.get(), speakerButton.get(), muteAllButton.get() })
        addAndMakeVisible (*button);

    setSize (241, 116);
}

OutputPanel::~OutputPanel()
{
    // Detaches gainLook so the slider holds no reference to it while the members are destroyed.
    gainSlider.setLookAndFeel (nullptr);
}

void OutputPanel::setMuteAll (bool shouldMute)
{
    muted = shouldMute;
    // The panel keeps its own copy of the mute state, and the engine's atomic is written to match.
    engine->muteAll.exchange (shouldMute);

    speakerButton->muted = shouldMute;
    speakerButton->repaint();

    muteAllButton->colour = shouldMute ? mutedColour : buttonColour;
    muteAllButton->repaint();
}

void OutputPanel::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();

    g.setColour (Palette::lineGrey);
    g.fillRect (0, 0, getWidth(), 3);

    g.setFont (makeFont (14.0f, juce::Font::bold));
    g.setColour (Palette::brightGold);
    g.drawText ("OUTPUT", store.getBounds ("output.title", { 22, 11, 120, 18 }), juce::Justification::centredLeft, true);
    g.setColour (Palette::gold);
    g.drawText ("Gain", store.getBounds ("output.gainLabel", { 13, 49, 40, 16 }), juce::Justification::centredLeft, true);
}

void OutputPanel::resized()
{
    gainSlider.setBounds (54, 47, 171, 20);
    audioButton->setBounds (10, 80, 36, 19);
    midiButton->setBounds (50, 80, 37, 19);
    speakerButton->setBounds (152, 80, 21, 19);
    muteAllButton->setBounds (175, 80, 51, 19);
    // These positions are defaults; children with layout-store entries under their component IDs
    // are moved by this call.
    LayoutStore::getInstance().applyToChildren (*this);
}
