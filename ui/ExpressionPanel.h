#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/BoldCheckLookAndFeel.h"
#include "ui/PanelButton.h"

#include <array>
#include <functional>
#include <memory>

class WaveformEngine;

/** Opens the two curve flaps and holds the "coupled" tick box of the expression curves. */
class ExpressionPanel : public juce::Component
{
public:
    explicit ExpressionPanel (WaveformEngine* engine);
    ~ExpressionPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Sets the tick box from the engine without a notification. */
    void syncFromEngine();

    /** Called with 0 (volume curves) or 1 (partial curves) when a "Set curves" button is clicked. */
    std::function<void (int flapIndex)> onShowCurves;
    WaveformEngine* engine;
    /** 0: the volume curves' button, 1: the partial curves' button. */
    std::array<std::unique_ptr<PanelButton>, 2> curveButtons;
    BoldCheckLookAndFeel checkLook;
    juce::ToggleButton coupleToggle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpressionPanel)
};
