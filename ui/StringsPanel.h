#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ControlFactories.h"
#include "ui/KnobLookAndFeel.h"

#include <functional>
#include <memory>

class WaveformEngine;

/** The plucked strings: on and coupling switches, volume and damper, the
    instrument file chooser, a 4 Hz reload of the loaded file when it changes on
    disk, and one status line that follows the string bank. */
class StringsPanel : public juce::Component,
                     public juce::Timer
{
public:
    explicit StringsPanel (WaveformEngine* engine);
    ~StringsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Sets the controls from the engine without notifications. */
    void syncFromEngine();
    /** Opens the instrument file chooser. */
    void chooseInstrument();
    /** Loads the chosen file; a failed load is reported, a cancelled choice does nothing. */
    void instrumentChosen (const juce::File& file);
    /** The status line: the reload failure, "computing..." or the name and key count. */
    juce::String statusText() const;
    /** The status text as the timer last saw it. */
    juce::String shownStatus;

    /** The preferred folder when it is an existing folder, else the user's documents
        folder, or the nearest existing folder above it when it does not exist. */
    static juce::File chooserStartFolder (const juce::String& preferredPath);
    /** Prepares an open file dialog so that the keys go to its file-name field, and
        Escape there cancels the dialog. */
    static void giveFileNameFieldTheFocus (juce::FileChooserDialogBox& dialog);

    static constexpr const char* instrumentsFolder = "C:\\Dev\\cordelune\\instruments";

    const juce::Colour offColour { 0xff5d6579 };
    const juce::Colour onColour { 0xff2f9e4f };
    WaveformEngine* engine;
    KnobLookAndFeel knobLook;
    std::unique_ptr<PanelButton> onButton;
    std::unique_ptr<PanelButton> loadButton;
    std::unique_ptr<PanelButton> coupledButton;
    std::unique_ptr<DotButton> resetButton;
    std::unique_ptr<juce::FileChooser> chooser;
    Knob volumeKnob;
    Knob damperKnob;
    /** Shows a load failure of the chooser; an asynchronous warning box unless replaced. */
    std::function<void (const juce::String& message)> reportLoadFailure;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringsPanel)
};
