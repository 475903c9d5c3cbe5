#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ActivityGate.h"
#include "ui/PowerButton.h"
#include "ui/TuneLookAndFeel.h"

class IntervalTracker;

/** The microtuning controls: tune mode and microtuning switches, three cent
    sliders (coarse, fine, finest) for the interval being tuned, the "Reset
    current", "Reset all" and "Snap to pure" requests, and a table of the twelve
    interval offsets. Follows the tracker at 30 Hz, resting while nothing changes, and
    owns the tuning file: read once when built, written after every finished edit and
    when destroyed. */
class TuningPanel : public juce::Component,
                    public juce::Timer
{
public:
    TuningPanel (IntervalTracker* tracker, const juce::File& tuningFile);
    ~TuningPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    /** One tick: follows the tracker; returns whether anything shown moved. */
    bool refresh();

    /** The table's text for an offset: "0.00" near zero, else signed with two decimals. */
    static juce::String formatCents (float cents);

    static const char* const intervalNames[12];

    IntervalTracker* tracker;
    juce::File tuningFile;
    TuneLookAndFeel look;
    PowerButton tuneButton;
    PowerButton microtuningButton;
    juce::Slider sliders[3];
    juce::TextButton resetButton;
    juce::TextButton resetAllButton;
    juce::TextButton snapButton;
    float shownCents[12] {};
    bool shownMicrotuning = false;
    bool shownTuneMode = false;
    juce::Rectangle<int> tableBounds { 123, 94, 203, 225 };
    /** Stops the timer while the tracker stands still. */
    ActivityGate gate { *this, 30, [this] { return refresh(); } };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningPanel)
};
