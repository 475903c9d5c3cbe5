#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct PartialsParams;

/** The ten partial columns: a volume bar each and, in individual mode, five small
    vertical sliders for the column's own P, A, D, S, R and two marks that copy the
    common envelope into the column or reset it. Edits go straight into the
    engine's partials block. */
class PartialBars : public juce::Component
{
public:
    explicit PartialBars (PartialsParams* partialsParams);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;

    /** Notes the engine's values that the bars show; true when they differ from those
        noted the time before, so the bars need drawing again. */
    bool valuesChanged();

    int columnWidth = 49;
    int sliderPitch = 7;
    PartialsParams* params;
    int dragColumn = -1;
    /** -1 the volume, 0 to 4 P, A, D, S, R. */
    int dragParam = -1;
    juce::Colour barColours[10];
    /** The mode, then each column's volume and P, A, D, S, R, as last noted. */
    std::array<float, 61> notedValues {};

private:
    void storeValue (int y);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartialBars)
};
