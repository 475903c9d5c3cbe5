/*
 * Draws one filter's magnitude response as a filled curve over a fixed grid, and turns horizontal
 * clicks and drags into a cutoff frequency. Both directions use the same logarithmic axis: 20 Hz
 * at x = 0 and 20 kHz at the full width. Levels map linearly, with +18 dB at the top and -42 dB at
 * the bottom. Every paint reads the cutoff, type, q, gain and on flag from the shared params
 * block. setCutoffFromX writes the cutoff back, repaints, and only then calls onChange.
 */
#include "ui/FilterGraph.h"

#include "engine/BiquadCoefficients.h"
#include "engine/SynthParams.h"

#include <cmath>

namespace
{
// The span of the frequency axis in natural-log units, since 20 kHz / 20 Hz = 1000.
const float ln1000 = std::log (1000.0f);

// Puts +18 dB at y = 0 and spreads a 60 dB span over the height; for h = 60, 6 dB gives y = 12 and
// -42 dB gives y = 60.
float levelToY (float db, float h) { return (18.0f - db) * h / 60.0f; }

// Level of the filter's response at f Hz, in dB, at least -120.
double responseDb (const BiquadCoefficients& c, double f)
{
    // The normalised angular frequency is taken at the fixed display rate, not the engine's rate;
    // for example, 12 kHz at 48 kHz gives w = pi/2.
    const auto w = juce::MathConstants<double>::twoPi * f / FilterGraph::displaySampleRate;
    const auto c1 = std::cos (w), c2 = std::cos (2.0 * w);
    const auto s1 = std::sin (w), s2 = std::sin (2.0 * w);

    // Evaluates numerator and denominator of the biquad at e^jw; the imaginary parts' sign is
    // dropped because only squared magnitudes are used.
    const auto nRe = c.b0 + c.b1 * c1 + c.b2 * c2;
    const auto nIm = c.b1 * s1 + c.b2 * s2;
    const auto dRe = 1.0 + c.a1 * c1 + c.a2 * c2;
    const auto dIm = c.a1 * s1 + c.a2 * s2;
    // The denominator's squared magnitude is floored at 1e-20, so a pole on the unit circle cannot
    // divide by zero.
    const auto magnitude = std::sqrt ((nRe * nRe + nIm * nIm) / juce::jmax (dRe * dRe + dIm * dIm, 1e-20));

    return juce::jmax (-120.0, 20.0 * std::log10 (magnitude)); // NaN and -inf give -120
}
} // namespace

FilterGraph::FilterGraph (FilterParams* filterParams, juce::Colour c)
    : params (filterParams), colour (c)
{
}

void FilterGraph::mouseDown (const juce::MouseEvent& e) { setCutoffFromX (e.position.x); }
void FilterGraph::mouseDrag (const juce::MouseEvent& e) { setCutoffFromX (e.position.x); }

void FilterGraph::setCutoffFromX (float x)
{
    if (getWidth() <= 0)
        return;

    // Clamping makes a drag beyond either edge stop at 20 Hz or 20 kHz; x at half the width gives
    // 20 * 1000^0.5, about 632 Hz.
    const auto t = juce::jlimit (0.0f, 1.0f, x / static_cast<float> (getWidth()));
    params->cutoff.exchange (20.0f * std::pow (1000.0f, t));
    repaint();

    if (onChange)
        onChange();
}

void FilterGraph::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // The inverse of the cutoff mapping, so 1 kHz lands at log(50)/log(1000), about 0.566 of the
    // width; the -0.5 centres a 1-pixel line on that position.
    const auto freqToX = [w] (float f) { return std::log (f / 20.0f) * w / ln1000 - 0.5f; };

    g.fillAll (colour);

    // Grid lines are drawn at each decade and at four levels, in a darker shade of the background.
    g.setColour (colour.darker (0.55f));
    for (const auto f : { 100.0f, 1000.0f, 10000.0f })
        g.fillRect (freqToX (f), 0.0f, 1.0f, h);
    for (const auto db : { 6.0f, -6.0f, -18.0f, -30.0f })
        g.fillRect (0.0f, levelToY (db, h) - 0.5f, w, 1.0f);

    const auto cutoff = params->cutoff.load();
    const auto coeffs = makeBiquadCoefficients (params->type.load(), displaySampleRate, cutoff,
                                                params->q.load(), params->gain.load());

    juce::Path curve;
    // Plots one point per pixel column, both edges included; each dB value is clamped to the drawn
    // range so the path never leaves the component.
    for (int i = 0; i <= getWidth(); ++i)
    {
        // A zero width would divide by zero, so every column then uses 20 Hz.
        const auto t = w > 0.0f ? juce::jlimit (0.0f, 1.0f, static_cast<float> (i) / w) : 0.0f;
        const auto db = static_cast<float> (juce::jlimit (-42.0, 18.0, responseDb (coeffs, 20.0 * std::pow (1000.0, t))));
        const auto y = levelToY (db, h);

        if (i == 0)
            curve.startNewSubPath (0.0f, y);
        else
            curve.lineTo (static_cast<float> (i), y);
    }

    // A filter that is switched off is drawn at 35% of the usual opacity.
    const auto emphasis = params->on.load() ? 1.0f : 0.35f;

    // A copy of the curve, closed along the bottom edge, fills the area under the response.
    auto area = curve;
    area.lineTo (w, h);
    area.lineTo (0.0f, h);
    area.closeSubPath();
    g.setColour (juce::Colours::white.withAlpha (0.3f * emphasis));
    g.fillPath (area);

    g.setColour (juce::Colours::white.withAlpha (0.85f * emphasis));
    g.strokePath (curve, juce::PathStrokeType (1.2f));

    // A cutoff outside the graph's range (or not a number) is marked at the range's end (or
    // its default), not at a position the graphics cannot take.
    g.setColour (juce::Colours::white.withAlpha (0.7f * emphasis));
    g.fillRect (freqToX (FilterParams::Spec::cutoff.limit (cutoff)), 0.0f, 1.0f, h);
}
