#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct FilterParams;

/** The magnitude response of one filter, from 20 Hz to 20 kHz and +18 to -42 dB,
    with a marker at the cutoff; dragging sideways sets the cutoff. */
class FilterGraph : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    FilterGraph (FilterParams* params, juce::Colour colour);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Sets the cutoff logarithmically from 20 Hz at the left edge to 20 kHz at the right. */
    void setCutoffFromX (float x);

    static constexpr double displaySampleRate = 48000.0;

    std::function<void()> onChange;
    FilterParams* params;
    juce::Colour colour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGraph)
};
