#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/Waveforms.h"
#include "ui/FilterGraph.h"
#include "ui/FilterTypeMenu.h"
#include "ui/Knob.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/PowerButton.h"

#include <memory>

class WaveformEngine;

/** The controls of one waveform's filter. */
struct FilterRow
{
    std::unique_ptr<PowerButton> power;
    std::unique_ptr<FilterTypeMenu> typeMenu;
    std::unique_ptr<FilterGraph> graph;
    Knob q;
    Knob gain;
    juce::String name;
    juce::String idPrefix;   // "filters." + lower-case name
    juce::Colour colour;
};

/** The filters of the Saw, Rect and Tri waveforms: on/off, type, a response graph
    that sets the cutoff by dragging, Q and gain. Every control writes straight into
    the engine's filter blocks. */
class FiltersPanel : public juce::Component
{
public:
    explicit FiltersPanel (WaveformEngine* engine);
    ~FiltersPanel() override;

    /** Enables the row's gain knob only for the peak and shelf types. */
    void updateGainEnabled (int row);
    /** Where the row's cutoff text is drawn. */
    juce::Rectangle<int> cutoffTextBounds (int row) const;
    /** Sets the controls from the engine without notifications. */
    void syncFromEngine();

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int numRows = Waveforms::numFiltered;
    /** Engine filter slot shown by each row: the waveforms with a filter. */
    static constexpr const int (&rowSlots)[numRows] = Waveforms::filtered;

    WaveformEngine* engine;
    KnobLookAndFeel knobLook;
    FilterRow rows[numRows];

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiltersPanel)
};
