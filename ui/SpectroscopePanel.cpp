/*
 * Shows one of two graphs in the same area. Normally it is a log-frequency spectrum of the
 * engine's scope ring; when the interval tracker is in tune mode, it is a synthesized trace of the
 * lower or shown note, with the pure interval above it drifting at the beat rate. refresh
 * recomputes the active graph into columns or scopeTrace and repaints only the graph area when a
 * value changed, and paint draws whichever graph is current. Both buffers are sized from the
 * layout store's graph bounds, so updateGraphArea runs before each compute and each paint.
 */
#include "ui/SpectroscopePanel.h"

#include "engine/WaveformEngine.h"
#include "ui/FftInPlace.h"
#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// The mask wraps indexes into the ring, so -1 & ringMask gives the last slot; this holds when
// scopeSize is a power of two.
constexpr int ringMask = WaveformEngine::scopeSize - 1;
constexpr int halfSize = SpectroscopePanel::fftSize / 2;

// Graph bounds used when the layout store has none under spectro.graph.
const juce::Rectangle<int> builtInGraph { 22, 24, 432, 72 };

// Position of a frequency on the 10 Hz to 48 kHz axis, 0 to 1.
double axisPosition (double hz)
{
    // Log base 4800 of hz / 10: 10 Hz maps to 0, 48 kHz to 1, and 1 kHz to log 100 / log 4800,
    // about 0.54.
    return std::log (hz / 10.0) / std::log (4800.0);
}
} // namespace

SpectroscopePanel::SpectroscopePanel (WaveformEngine* e)
    : engine (e)
{
    makeKnob (levelKnob, *this, &knobLook, "spectro.level", "Level", 480, 34, 12,
              levelSpec, &level, "Vertical scale of the spectrum");
    makeKnob (cyclesKnob, *this, &knobLook, "spectro.cycles", "Cycles", 480, 34, 12,
              cyclesSpec, &cycles, "Number of cycles of the lower note across the scope");
    // Cycles steps in whole numbers, so the scope shows a whole count of lower-note cycles.
    cyclesKnob.slider.setRange (cyclesSpec.lowest, cyclesSpec.highest, 1.0);
    makeKnob (speedKnob, *this, &knobLook, "spectro.speed", "Speed", 480, 88, 66,
              speedSpec, &speed, "How fast the beat drifts: 1 = real beat rate, 0 = frozen");

    window.resize (fftSize);
    // Hann window over the FFT length: 0 at i = 0, rising to 1 at i = fftSize / 2.
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i)
                                            / static_cast<float> (fftSize));

    fftReal.assign (fftSize, 0.0f);
    fftImag.assign (fftSize, 0.0f);

    updateGraphArea();
    showKnobsForMode();
    gate.start();
    setSize (514, 122);
}

SpectroscopePanel::~SpectroscopePanel()
{
    // The timer stops first, so no tick runs while the members are torn down.
    stopTimer();

    for (auto* knob : { &levelKnob, &cyclesKnob, &speedKnob })
        knob->slider.setLookAndFeel (nullptr);
}

void SpectroscopePanel::updateGraphArea()
{
    graphArea = LayoutStore::getInstance().getBounds ("spectro.graph", builtInGraph);

    // At least one column, so that the buffers always have storage.
    const auto width = static_cast<size_t> (juce::jmax (1, graphArea.getWidth()));

    // The buffers are reallocated and zeroed only when the width changes, so column levels carry
    // over between frames; scopeTrace holds four points per pixel.
    if (columns.size() != width)
    {
        columns.assign (width, 0.0f);
        scopeTrace.assign (4 * width, 0.0f);
    }
}

void SpectroscopePanel::showKnobsForMode()
{
    levelKnob.slider.setVisible (! scopeMode);
    cyclesKnob.slider.setVisible (scopeMode);
    speedKnob.slider.setVisible (scopeMode);
}

void SpectroscopePanel::timerCallback()
{
    gate.timerTick();
}

bool SpectroscopePanel::refresh()
{
    updateGraphArea();

    const bool tuneMode = engine->intervalTracker.tuneMode.load();
    bool moved = false;

    // A mode switch repaints the whole panel, since the title, knobs and scale change too.
    if (tuneMode != scopeMode)
    {
        scopeMode = tuneMode;
        showKnobsForMode();
        repaint();
        moved = true;
    }

    // Only a graph that changed is drawn again: silence, or a scope standing still, draws nothing.
    if (scopeMode ? computeScope() : computeSpectrum())
    {
        repaint (graphArea);
        moved = true;
    }

    return moved;
}

float SpectroscopePanel::readScopeRing()
{
    // Takes the last fftSize samples ending at the engine's write position, windowed into fftReal
    // with fftImag cleared, since the FFT works in place; returns the sum of their magnitudes.
    const int end = engine->scopeWritePos.load (std::memory_order_relaxed);
    float sum = 0.0f;

    for (int i = 0; i < fftSize; ++i)
    {
        const auto index = static_cast<size_t> ((end - fftSize + i) & ringMask);
        const auto k = static_cast<size_t> (i);
        const auto x = engine->scopeBuffer[index].load (std::memory_order_relaxed) * window[k];
        fftReal[k] = x;
        fftImag[k] = 0.0f;
        sum += std::abs (x);
    }

    return sum;
}

float SpectroscopePanel::binLevel (int bin, float gain) const noexcept
{
    const auto k = static_cast<size_t> (bin);
    // The magnitude is divided by 1024 and floored at 0.000001 so log10 never sees zero. The range
    // -80 to 0 dB maps to 0 to 1 and is scaled by gain, so at gain 1 a bin at -40 dB gives 0.5,
    // clamped to 0 to 1.
    const auto magnitude = std::sqrt (fftReal[k] * fftReal[k] + fftImag[k] * fftImag[k]) / 1024.0f;
    const auto dB = 20.0f * std::log10 (std::max (magnitude, 0.000001f));
    return juce::jlimit (0.0f, 1.0f, (dB + 80.0f) / 80.0f * gain);
}

bool SpectroscopePanel::computeSpectrum()
{
    const auto sampleRate = engine->sampleRate.load();

    // The negated test also rejects a NaN sample rate.
    if (! (sampleRate > 0.0))
        return false;

    // No bin's magnitude exceeds the sum of the windowed samples' magnitudes: at or below
    // this sum every bin is at or below the graph's floor of -80 dB, so the FFT is skipped.
    const auto silent = readScopeRing() <= silentSum;

    const int width = graphArea.getWidth();
    if (width <= 0)
        return false;

    // In silence each column falls by a factor of 0.8 per call (1.0, 0.8, 0.64, ...) and snaps to
    // 0 below restLevel, so the curve sinks and then stops changing.
    if (silent)
    {
        bool changed = false;

        for (auto& stored : columns)
        {
            if (stored == 0.0f)
                continue;

            stored *= 0.8f;
            if (stored < restLevel)
                stored = 0.0f;
            changed = true;
        }

        return changed;
    }

    fftInPlace (fftReal, fftImag);

    const auto binHz = sampleRate / fftSize;
    const auto gain = level.load() / 10.0f;
    bool changed = false;

    for (int j = 0; j < width; ++j)
    {
        // Column j spans 10 times 4800^(j / width) to 10 times 4800^((j + 1) / width) Hz, as
        // fractional bin numbers; with width 432, column 0 covers 10 Hz to about 10.2 Hz.
        const auto b0 = 10.0 * std::pow (4800.0, static_cast<double> (j) / width) / binHz;
        const auto b1 = 10.0 * std::pow (4800.0, static_cast<double> (j + 1) / width) / binHz;
        float h = 0.0f;

        // Columns starting at or above the half-size bin stay at zero.
        if (b0 >= halfSize)
        {
            h = 0.0f;
        }
        else if (b1 - b0 < 1.0)
        {
            // Narrower than a bin: interpolate between the two neighbouring bins.
            const auto centre = std::min ((b0 + b1) / 2.0, static_cast<double> (halfSize - 1));
            const auto k = static_cast<int> (centre);
            const auto t = static_cast<float> (centre - k);
            h = (1.0f - t) * binLevel (k, gain) + t * binLevel (k + 1, gain);
        }
        else
        {
            // Wider columns take the loudest bin from ceil(b0) to b1, capped at halfSize; since b1
            // - b0 is at least 1, that range always holds a bin.
            const auto last = std::min (static_cast<int> (b1), halfSize);
            for (int k = static_cast<int> (std::ceil (b0)); k <= last; ++k)
                h = std::max (h, binLevel (k, gain));
        }

        auto& stored = columns[static_cast<size_t> (j)];
        // Rises show at once, while falls are smoothed, 80% old and 20% new: a column at 1.0 with
        // a new height of 0 shows 0.8 next.
        auto value = h > stored ? h : 0.8f * stored + 0.2f * h;
        if (value < restLevel)
            value = 0.0f;

        changed = changed || value != stored;
        stored = value;
    }

    return changed;
}

bool SpectroscopePanel::computeScope()
{
    // flatten zeroes the trace and reports whether anything was not already zero, so a blank scope
    // stops repainting.
    const auto flatten = [this]
    {
        const bool changed = std::any_of (scopeTrace.begin(), scopeTrace.end(), [] (float s) { return s != 0.0f; });
        std::fill (scopeTrace.begin(), scopeTrace.end(), 0.0f);
        return changed;
    };

    if (graphArea.getWidth() <= 0)
        return flatten();

    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Elapsed seconds since the last call, capped at 0.1 s; the first call, with lastTickMs at 0,
    // advances nothing.
    const auto dt = lastTickMs > 0.0 ? std::min ((now - lastTickMs) * 0.001, 0.1) : 0.0;
    lastTickMs = now;

    const auto& tracker = engine->intervalTracker;
    const int lower = tracker.lowerNote.load();
    const int upper = tracker.upperNote.load();
    const int shown = tracker.shownNote.load();
    // Two tones need a MIDI range with upper above lower; otherwise the shown note, if within 0 to
    // 127, is drawn alone.
    const bool twoTones = lower >= 0 && upper > lower && upper < 128;

    int baseNote = -1;
    if (twoTones)
        baseNote = lower;
    else if (shown >= 0 && shown < 128)
        baseNote = shown;

    if (baseNote < 0)
    {
        beatPhase = 0.0;
        return flatten();
    }

    const auto baseHz = engine->getNoteFrequency (baseNote);
    auto pureHz = 0.0;
    auto amplitude = 1.0;

    if (twoTones)
    {
        const int semitones = upper - lower;
        const int octaves = semitones / 12;
        // The interval splits into octaves and a remainder that indexes pureRatios: 19 semitones
        // gives 1 octave and index 7, so pureHz is 2 times pureRatios[7] times baseHz.
        pureHz = std::pow (2.0, octaves) * pureRatios[semitones - 12 * octaves] * baseHz;

        const auto tunedHz = engine->getNoteFrequency (upper);
        // The phase advances by the beat frequency (tuned minus pure upper pitch) times elapsed
        // time and speed, so speed 0 freezes it. fmod keeps the sign of a negative beat, hence the
        // correction into 0 to two pi.
        beatPhase = std::fmod ((tunedHz - pureHz) * twoPi * dt * speed.load() + beatPhase, twoPi);
        if (beatPhase < 0.0)
            beatPhase += twoPi;

        // Two summed sines reach at most 2 in size, so halving keeps the trace within -1 to 1.
        amplitude = 0.5;
    }
    else
    {
        beatPhase = 0.0;
    }

    const auto n = scopeTrace.size();
    // span is the time of cycles periods of baseHz, so the trace shows exactly that many cycles: 4
    // cycles at 220 Hz span about 18.2 ms.
    const auto span = cycles.load() / baseHz;
    bool changed = false;

    for (size_t j = 0; j < n; ++j)
    {
        // n is at least 4 (four points per column, at least one column), so n - 1 is never zero,
        // and the last point falls exactly at span.
        const auto t = static_cast<double> (j) * span / static_cast<double> (n - 1);
        auto s = std::sin (twoPi * baseHz * t);

        if (twoTones)
            s += std::sin (twoPi * pureHz * t + beatPhase);

        const auto value = static_cast<float> (amplitude * s);
        changed = changed || value != scopeTrace[j];
        scopeTrace[j] = value;
    }

    return changed;
}

void SpectroscopePanel::resized()
{
    LayoutStore::getInstance().applyToChildren (*this);
}

void SpectroscopePanel::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();

    g.setColour (Palette::brightGold);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    g.drawText (scopeMode ? "SCOPE" : "SPECTROSCOPE", store.getBounds ("spectro.title", { 22, 5, 160, 18 }),
                juce::Justification::centredLeft, true);

    // Brings graphArea and the buffer sizes up to date, so the drawing matches the current layout.
    updateGraphArea();

    if (! graphArea.isEmpty())
    {
        // Origin and clip move to the graph and are restored when saved goes out of scope, so the
        // draw functions work in local coordinates 0 to w and 0 to h.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (graphArea.getTopLeft());
        g.reduceClipRegion (0, 0, graphArea.getWidth(), graphArea.getHeight());

        if (scopeMode)
            drawScope (g, graphArea.getWidth(), graphArea.getHeight());
        else
            drawSpectrum (g, graphArea.getWidth(), graphArea.getHeight());
    }

    if (scopeMode)
    {
        drawKnobLabel (g, cyclesKnob);
        drawKnobLabel (g, speedKnob);
    }
    else
    {
        drawScale (g);
        drawKnobLabel (g, levelKnob);
    }
}

void SpectroscopePanel::drawSpectrum (juce::Graphics& g, int w, int h) const
{
    const auto width = static_cast<float> (w);
    const auto height = static_cast<float> (h);

    g.fillAll (juce::Colour (0xff3a3a3a));

    g.setColour (juce::Colour (0xff5c5c5c));
    for (const auto hz : { 100.0, 1000.0, 10000.0 })
        g.fillRect (static_cast<float> (axisPosition (hz) * w) - 1.0f, 0.0f, 2.0f, height);
    g.fillRect (0, 0, w, 1);

    juce::Path curve;
    // Only as many columns as pixels are drawn, in case the width and the buffer differ.
    const auto count = std::min (columns.size(), static_cast<size_t> (w));

    for (size_t i = 0; i < count; ++i)
    {
        // A level of 1 reaches 2 px below the top; 0 lies on the bottom edge.
        const juce::Point<float> p (static_cast<float> (i), height - (height - 2.0f) * columns[i]);

        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    // The fill is the curve closed along the bottom edge, so it shades the area under the line.
    auto area = curve;
    area.lineTo (width, height);
    area.lineTo (0.0f, height);
    area.closeSubPath();

    g.setColour (Palette::gold.withAlpha (0.35f));
    g.fillPath (area);
    g.setColour (Palette::brightGold);
    g.strokePath (curve, juce::PathStrokeType (1.2f));
}

void SpectroscopePanel::drawScope (juce::Graphics& g, int w, int h) const
{
    g.fillAll (juce::Colours::white);

    g.setColour (juce::Colour (0xff808080));
    // An 8 by 4 grid whose centre line is 2 px thick.
    for (int i = 1; i <= 7; ++i)
        g.fillRect (juce::roundToInt (i * w * 0.125), 0, 1, h);
    for (int j = 1; j <= 3; ++j)
        g.fillRect (0, juce::roundToInt (j * h * 0.25), w, j == 2 ? 2 : 1);

    const auto centre = static_cast<float> (h) / 2.0f;
    const auto n = scopeTrace.size();
    const auto step = static_cast<float> (w) / static_cast<float> (n - 1);
    juce::Path trace;

    for (size_t j = 0; j < n; ++j)
    {
        // Values of 1 and -1 reach 3 px from the top and bottom edges.
        const juce::Point<float> p (static_cast<float> (j) * step, centre - (centre - 3.0f) * scopeTrace[j]);

        if (j == 0)
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);
    }

    g.setColour (juce::Colours::black);
    g.strokePath (trace, juce::PathStrokeType (1.3f));
}

void SpectroscopePanel::drawScale (juce::Graphics& g)
{
    const auto r = LayoutStore::getInstance().getBounds ("spectro.scale", { 22, 98, 432, 16 });
    const auto x = r.getX();
    const auto y = r.getY();
    const auto w = r.getWidth();
    const auto textHeight = juce::jmax (0, r.getHeight() - 4);
    // Maps a frequency to an x in panel coordinates with the same axis as the graph.
    const auto at = [x, w] (double hz) { return juce::roundToInt (axisPosition (hz) * w + x); };

    g.setColour (Palette::gold);

    // Ticks at 1 to 9 times each decade, up to 48 kHz, so the last decade stops at 40 kHz; decade
    // ticks are 5 px long, the others 3 px.
    for (const auto decade : { 10, 100, 1000, 10000 })
        for (int i = 1; i <= 9 && i * decade <= 48000; ++i)
            g.fillRect (static_cast<float> (at (i * decade)) - 0.5f, static_cast<float> (y),
                        1.0f, i == 1 ? 5.0f : 3.0f);

    g.setFont (makeFont (12.0f, juce::Font::bold));
    g.drawText ("Hz", x, y + 4, 24, textHeight, juce::Justification::centredLeft, true);
    g.drawText ("48k", x + w - 40, y + 4, 40, textHeight, juce::Justification::centredRight, true);

    const std::pair<double, const char*> marks[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
    for (const auto& [hz, text] : marks)
        g.drawText (text, at (hz) - 20, y + 4, 40, textHeight, juce::Justification::centred, true);
}
