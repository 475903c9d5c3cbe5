#pragma once

#include "engine/ExpressionCurve.h"
#include "engine/Waveforms.h"

// The fourteen expression curves: controller 1 drives the waveform volumes,
// controller 11 (or controller 1 while coupled) the partial volumes.
class ExpressionParams
{
public:
    ExpressionParams() = default;

    std::unique_ptr<juce::XmlElement> createXml() const;
    void readXml (const juce::XmlElement& element);

    ExpressionCurve volumeCurves[Waveforms::count];
    ExpressionCurve partialCurves[10];
    std::atomic<bool> coupled { false };

private:
    JUCE_DECLARE_NON_COPYABLE (ExpressionParams)
};
