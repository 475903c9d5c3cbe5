/*
 * Saves and restores the coupled flag and every expression curve as attributes of one EXPRESSION
 * element: one points attribute and one on attribute per curve, named "vol" or "par" plus the
 * curve's index.
 */
#include "engine/ExpressionParams.h"

std::unique_ptr<juce::XmlElement> ExpressionParams::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("EXPRESSION");
    element->setAttribute ("coupled", coupled.load() ? 1 : 0);

    for (int k = 0; k < Waveforms::count; ++k)
    {
        element->setAttribute ("vol" + juce::String (k), volumeCurves[k].pointsToText());
        element->setAttribute ("volOn" + juce::String (k), volumeCurves[k].on.load() ? 1 : 0);
    }
    for (int j = 0; j < 10; ++j)
    {
        element->setAttribute ("par" + juce::String (j), partialCurves[j].pointsToText());
        element->setAttribute ("parOn" + juce::String (j), partialCurves[j].on.load() ? 1 : 0);
    }
    return element;
}

void ExpressionParams::readXml (const juce::XmlElement& element)
{
    // A missing attribute reads as not coupled.
    coupled.exchange (element.getBoolAttribute ("coupled", false));

    const auto readCurve = [&element] (ExpressionCurve& curve, const juce::String& pointsName, const juce::String& onName)
    {
        // A missing points attribute leaves the curve's current points as they are, while a
        // missing on attribute switches the curve on.
        if (element.hasAttribute (pointsName))
            curve.parsePoints (element.getStringAttribute (pointsName));
        curve.on.exchange (element.getBoolAttribute (onName, true));
    };

    for (int k = 0; k < Waveforms::count; ++k)
        readCurve (volumeCurves[k], "vol" + juce::String (k), "volOn" + juce::String (k));
    for (int j = 0; j < 10; ++j)
        readCurve (partialCurves[j], "par" + juce::String (j), "parOn" + juce::String (j));
}
