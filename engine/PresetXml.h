#pragma once

#include <juce_core/juce_core.h>
#include <memory>

class WaveformEngine;

// The whole sound of the engine as one "OVPRESET" element, and back.
std::unique_ptr<juce::XmlElement> createPresetXml (const WaveformEngine& engine);
// Does not check the root's name; missing values keep the engine's current ones, every
// decimal is limited to the range of the control that edits it, nan is skipped.
void applyPresetXml (WaveformEngine& engine, const juce::XmlElement& root);
