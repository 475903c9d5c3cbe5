/*
 * Shows one row per engine waveform, each with a power switch, a volume knob with a level meter
 * and four envelope knobs. Two extra knobs, detune and pulse width, are bound to the first and
 * third rows' parameters. setUpKnob binds the knobs to the engine's atomics, and syncFromEngine
 * sets every control from them without notifications. On each activity-gate tick, refresh shows
 * outside volume changes and turns each row's peak into a meter level. That level rises at once,
 * holds while audio pauses, then falls until it snaps to zero, which lets the gate rest.
 */
#include "ui/WaveformsPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
const juce::Colour transparent { 0x00000000 };

// The four envelope sliders in A, D, S, R order, matching envelopeKnobCentres by index.
std::array<juce::Slider*, 4> envelopeKnobs (WaveformRow& row)
{
    return { &row.attackKnob, &row.decayKnob, &row.sustainKnob, &row.releaseKnob };
}

constexpr int envelopeKnobCentres[] { 158, 193, 227, 262 };
} // namespace

WaveformsPanel::WaveformsPanel (WaveformEngine* engineToUse)
    : volFillColours { juce::Colour (0xff1ee0e8), juce::Colour (0xff8cff3c), juce::Colour (0xff4fd8ff), juce::Colour (0xfff5e83a) },
      volTrackColours { juce::Colour (0xffcb4a46), juce::Colour (0xff1f5a2a), juce::Colour (0xff1c3f78), juce::Colour (0xff6e4a12) },
      meterBackColours { juce::Colour (0xff331211), juce::Colour (0xff142b0f), juce::Colour (0xff10252d), juce::Colour (0xff312f10) },
      knobFill (0xff12e0a8),
      engine (engineToUse)
{
    using Spec = WaveformParams::Spec;

    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[i];
        auto& p = engine->waveforms[i];

        // The row's ID prefix is its lowercased name, and each control's component ID extends it,
        // so layout store entries are kept per row.
        row.name = Waveforms::names[i];
        row.id = "waveforms." + row.name.toLowerCase();
        rowColours[i] = juce::Colour (Waveforms::colours[i]);
        row.colour = rowColours[i];

        row.power = std::make_unique<PowerButton> (row.colour, juce::String(), 12.0f);
        row.power->setToggleState (p.on.load(), juce::dontSendNotification);
        // Captures the row's own button and writes its toggle state after each click.
        row.power->onClick = [b = row.power.get(), &p] { p.on.exchange (b->getToggleState()); };
        addAndMakeVisible (*row.power);

        initKnob (row.volKnob, volFillColours[i], volTrackColours[i], Spec::vol, &p.vol, true);
        initKnob (row.attackKnob, knobFill, transparent, Spec::a, &p.a, false);
        initKnob (row.decayKnob, knobFill, transparent, Spec::d, &p.d, false);
        initKnob (row.sustainKnob, knobFill, transparent, Spec::s, &p.s, false);
        initKnob (row.releaseKnob, knobFill, transparent, Spec::r, &p.r, false);

        row.power->setComponentID (row.id + ".power");
        row.volKnob.setComponentID (row.id + ".vol");
        row.attackKnob.setComponentID (row.id + ".a");
        row.decayKnob.setComponentID (row.id + ".d");
        row.sustainKnob.setComponentID (row.id + ".s");
        row.releaseKnob.setComponentID (row.id + ".r");
    }

    // Detune reads and writes only the first row's parameters, and pulse width only the third's.
    initKnob (detuneKnob, knobFill, transparent, Spec::detune, &engine->waveforms[0].detune, false);
    initKnob (pulseWidthKnob, knobFill, transparent, Spec::pw, &engine->waveforms[2].pw, false);

    // Knobs are set up with resetsOnDoubleClick false, so only these two get a double-click
    // return, to their spec defaults.
    detuneKnob.setDoubleClickReturnValue (true, Spec::detune.byDefault);
    pulseWidthKnob.setDoubleClickReturnValue (true, Spec::pw.byDefault);

    detuneKnob.setTooltip ("Saw detune: turn up to start a second saw, detuned by up to 50 cents");
    pulseWidthKnob.setTooltip ("Rect pulse width");
    detuneKnob.setComponentID ("waveforms.saw.detune");
    pulseWidthKnob.setComponentID ("waveforms.rect.pw");

    setSize (337, 278);
    gate.start();
}

WaveformsPanel::~WaveformsPanel()
{
    // Stops ticks first, then detaches knobLook from every knob so none still refers to it when it
    // is destroyed.
    stopTimer();

    for (auto& row : rows)
    {
        row.volKnob.setLookAndFeel (nullptr);
        for (auto* knob : envelopeKnobs (row))
            knob->setLookAndFeel (nullptr);
    }

    detuneKnob.setLookAndFeel (nullptr);
    pulseWidthKnob.setLookAndFeel (nullptr);
}

void WaveformsPanel::initKnob (juce::Slider& knob, juce::Colour fill, juce::Colour track, const ParamSpec& spec,
                               std::atomic<float>* param, bool isVolume)
{
    KnobStyle style;
    // Volume knobs get no text box (width 0); the others get a 40 px one.
    style.textBoxWidth = isVolume ? 0 : 40;
    style.resetsOnDoubleClick = false;
    style.isVolume = isVolume;
    style.fill = fill;
    style.track = track;
    setUpKnob (knob, *this, &knobLook, spec, param, style);
}

void WaveformsPanel::syncFromEngine()
{
    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[i];
        auto& p = engine->waveforms[i];

        row.power->setToggleState (p.on.load(), juce::dontSendNotification);
        // Setting a slider with dontSendNotification fires no value-change callback, so nothing is
        // written back to the engine here.
        row.volKnob.setValue (p.vol.load(), juce::dontSendNotification);
        row.attackKnob.setValue (p.a.load(), juce::dontSendNotification);
        row.decayKnob.setValue (p.d.load(), juce::dontSendNotification);
        row.sustainKnob.setValue (p.s.load(), juce::dontSendNotification);
        row.releaseKnob.setValue (p.r.load(), juce::dontSendNotification);
    }

    detuneKnob.setValue (engine->waveforms[0].detune.load(), juce::dontSendNotification);
    pulseWidthKnob.setValue (engine->waveforms[2].pw.load(), juce::dontSendNotification);
}

juce::Rectangle<int> WaveformsPanel::meterBounds (int row) const
{
    // The default meter is 207 × 6 px, centred vertically on the row's meter centre, and can be
    // replaced in the layout store by the row's ".meter" ID. paint and refresh both use this, so
    // repaints cover what is drawn.
    return LayoutStore::getInstance().getBounds (rows[row].id + ".meter", { 68, meterCentres[row] - 3, 207, 6 });
}

void WaveformsPanel::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();
    const auto bold12 = makeFont (12.0f, juce::Font::bold);

    g.setColour (Palette::gold);
    g.setFont (makeFont ("Segoe UI", 22.0f, juce::Font::bold));
    g.drawText ("Orvanta IV", store.getBounds ("waveforms.logo", { 28, 4, 300, 28 }), juce::Justification::centredLeft, true);

    g.setColour (Palette::brightGold);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    g.drawText ("WAVEFORMS", store.getBounds ("waveforms.title", { 28, 33, 150, 18 }), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffb1b1b1));
    g.setFont (bold12);
    g.drawText ("On/Off", store.getBounds ("waveforms.onOff", { 30, 61, 60, 14 }), juce::Justification::centredLeft, true);

    const char* const heads[] { "Vol", "A", "D", "S", "R" };
    const char* const headIds[] { "waveforms.headVol", "waveforms.headA", "waveforms.headD", "waveforms.headS", "waveforms.headR" };
    const int headCentres[] { 116, 158, 193, 227, 262 };

    g.setColour (Palette::gold);
    for (int k = 0; k < 5; ++k)
        g.drawText (heads[k], store.getBounds (headIds[k], { headCentres[k] - 20, 61, 40, 14 }), juce::Justification::centred, true);

    g.setColour (rowColours[0]);
    g.drawText ("Detune", store.getBounds ("waveforms.saw.detune.label", { 282, 61, 60, 14 }), juce::Justification::centred, true);

    g.setColour (rowColours[2].brighter (0.3f));
    g.drawText ("Pulse-", store.getBounds ("waveforms.rect.pw.label", { 282, 150, 60, 14 }), juce::Justification::centred, true);
    g.drawText ("width", store.getBounds ("waveforms.rect.pw.label2", { 282, 162, 60, 14 }), juce::Justification::centred, true);

    const auto bold13 = makeFont (13.0f, juce::Font::bold);

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];

        g.setColour (row.colour);
        g.setFont (bold13);
        g.drawText (row.name, store.getBounds (row.id + ".name", { 66, rowCentres[i] - 9, 50, 18 }),
                    juce::Justification::centredLeft, true);

        const auto meter = meterBounds (i);
        g.setColour (meterBackColours[i]);
        g.fillRect (meter);

        // The filled width is the level's share of the meter, e.g. 207 px at 0.25 gives 52 px. At
        // zero only the background is drawn.
        const auto w = juce::roundToInt (static_cast<float> (meter.getWidth()) * meterLevels[i]);
        if (w > 0)
        {
            g.setColour (row.colour);
            g.fillRect (meter.withWidth (w));
        }
    }
}

void WaveformsPanel::resized()
{
    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[i];
        const auto c = rowCentres[i];

        row.power->setBounds (49, c - 7, 14, 14);
        row.volKnob.setBounds (99, c - 15, 34, 34);

        const auto knobs = envelopeKnobs (row);
        for (size_t k = 0; k < knobs.size(); ++k)
            knobs[k]->setBounds (envelopeKnobCentres[k] - 20, c - 12, 40, 41);
    }

    detuneKnob.setBounds (292, 77, 40, 41);
    pulseWidthKnob.setBounds (292, 179, 40, 41);
    // Runs after the defaults, so the store's bounds win.
    LayoutStore::getInstance().applyToChildren (*this);
}

void WaveformsPanel::timerCallback()
{
    gate.timerTick();
}

bool WaveformsPanel::refresh()
{
    bool moved = false;
    // One timestamp serves all rows in this tick.
    const auto now = clock();
    const auto writePos = engine->scopeWritePos.load (std::memory_order_relaxed);
    // A moved write position means the engine produced audio since the last tick, so a zero peak
    // then counts as measured silence.
    const bool blockArrived = writePos != lastWritePos;
    lastWritePos = writePos;

    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[i];
        auto& p = engine->waveforms[i];

        const auto vol = p.vol.load();
        // A knob the user holds is left alone; otherwise a volume changed elsewhere is shown.
        if (! isHeld (row.volKnob) && static_cast<float> (row.volKnob.getValue()) != vol)
        {
            row.volKnob.setValue (vol, juce::dontSendNotification);
            moved = true;
        }

        // Takes the peak gathered since the last tick and leaves zero in its place, so each peak
        // is used once.
        const auto peak = p.peak.exchange (0.0f);
        const bool measured = blockArrived || peak > 0.0f;

        if (measured)
            lastAudioMs = now;

        // Between two blocks of a long device period nothing was measured: the level
        // shown still holds, until no audio at all has come for a while.
        double fallFrom = lastFallMs[i];
        // During the hold the row is skipped entirely, lastFallMs included. Afterwards the fall is
        // counted from the end of the hold rather than from the last update, so the meter does not
        // drop by the whole hold at once.
        if (! measured)
        {
            if (now - lastAudioMs <= meterHoldMs)
                continue;
            fallFrom = juce::jmax (fallFrom, lastAudioMs + meterHoldMs);
        }

        // Converts the peak to dB with a -48 dB floor, then maps it linearly to 0..1. A peak of
        // 1.0 gives 1, 0.5 (about -6 dB) gives about 0.875, and anything below about 0.004 gives
        // 0.
        const auto db = peak > 0.0f ? juce::jmax (-48.0f, 20.0f * std::log10 (peak)) : -48.0f;
        auto level = juce::jlimit (0.0f, 1.0f, db / 48.0f + 1.0f);

        // Rises at once, falls by 15 % every 33 ms since the fall was last applied.
        const auto shown = meterLevels[i];
        // For example, a shown level of 0.8 after two fall periods becomes 0.8 × 0.85² ≈ 0.578.
        const auto fallen = shown * static_cast<float> (std::pow (0.85, juce::jmax (0.0, now - fallFrom) / meterFallMs));
        level = juce::jmax (level, fallen);
        // Snaps to zero below 0.003 because the geometric fall never reaches zero on its own, and
        // any level above zero keeps the gate awake.
        if (level < 0.003f)
            level = 0.0f;

        meterLevels[i] = level;
        lastFallMs[i] = now;

        // Only a changed level repaints, and only its own meter.
        if (level != shown)
            repaint (meterBounds (i));
    }

    // A meter above zero still has a fall to show.
    return moved || std::any_of (std::begin (meterLevels), std::end (meterLevels), [] (float l) { return l > 0.0f; });
}
