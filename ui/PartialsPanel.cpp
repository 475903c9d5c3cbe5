/*
 * Builds the partials editor over a WaveformEngine's partials block. Its buttons, combo boxes and
 * knobs write straight into the block's atomics from their callbacks, while PartialBars edits the
 * columns. setIndividual stores the mode and switches between two sets of controls: the common
 * knobs with their two reset dots, or the single individual reset dot. A timer run by the
 * ActivityGate calls refresh, which pulls knob and bar values back from the engine so that outside
 * changes appear. syncFromEngine sets every control at once. Positions are fixed numbers in
 * resized and paint, and LayoutStore entries take precedence over them.
 */
#include "ui/PartialsPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/ControlFactories.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
const juce::Colour mutedColour { 0xffb03a36 };
const juce::Colour unmutedColour { 0xff5d6579 };
const juce::Colour resetDotColour { 0xff3de060 };

// The wave box lists Saw, Tri, Rect, Sin (ids 1 to 4); the engine numbers them 0, 3, 2, 1.
constexpr int waveForId[] = { 0, 3, 2, 1 };
constexpr int numWaves = (int) std::size (waveForId);
// Checks that the wave box has exactly one entry for each choice the engine's wave spec allows.
static_assert (numWaves == PartialsParams::Spec::wave.highestChoice() + 1);

constexpr int knobCentres[5] = { 587, 619, 652, 685, 717 };
const char* const envelopeLetters = "PADSR";

// Measures the bold 11-point label so the filter toggle can sit that far left of x 194, where the
// label's right-justified box ends.
int waveformLabelWidth()
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (makeFont (11.0f, juce::Font::bold), "Waveform", 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

void styleCombo (juce::ComboBox& box, juce::LookAndFeel& look)
{
    box.setLookAndFeel (&look);
    box.setWantsKeyboardFocus (false);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff2a2808));
    box.setColour (juce::ComboBox::textColourId, Palette::gold);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff4a4515));
    box.setColour (juce::ComboBox::arrowColourId, Palette::gold);
}
}

PartialsPanel::PartialsPanel (WaveformEngine* engineToEdit)
    : engine (engineToEdit),
      bars (&engineToEdit->partials)
{
    auto& params = engine->partials;

    // The toggle sits under the label's left edge, one row down at y 30.
    filterToggleBounds = { 194 - waveformLabelWidth(), 30, 16, 16 };

    modeBox.setComponentID ("partials.modeBox");
    waveBox.setComponentID ("partials.waveBox");
    copyBox.setComponentID ("partials.copyBox");

    muteButton = makePanelButton ("Mute", unmutedColour);
    muteButton->setComponentID ("partials.mute");
    muteButton->onClick = [this]
    {
        auto& muted = engine->partials.muted;
        muted.exchange (! muted.load());
        updateMuteColour();
    };
    updateMuteColour();
    addAndMakeVisible (*muteButton);

    modeBox.addItem ("Common", 1);
    modeBox.addItem ("Individual", 2);
    // No notification is sent; the mode is applied once, by setIndividual at the end of the
    // constructor.
    modeBox.setSelectedId (params.individual.load() ? 2 : 1, juce::dontSendNotification);
    styleCombo (modeBox, comboLook);
    modeBox.onChange = [this] { setIndividual (modeBox.getSelectedId() == 2); };
    addAndMakeVisible (modeBox);

    for (int id = 1; id <= numWaves; ++id)
        waveBox.addItem (Waveforms::names[waveForId[id - 1]], id);
    selectWave();

    // copyBox lists every waveform in the engine's order with id k + 1, which
    // copyEnvelopeFromWaveform relies on.
    for (int k = 0; k < Waveforms::count; ++k)
        copyBox.addItem (Waveforms::names[k], k + 1);
    copyBox.setTextWhenNothingSelected (Waveforms::names[0]);
    styleCombo (copyBox, comboLook);
    copyBox.onChange = [this] { copyEnvelopeFromWaveform(); };
    addAndMakeVisible (copyBox);

    filterToggle = std::make_unique<PowerButton> (Palette::gold, juce::String(), 9.0f);
    filterToggle->setComponentID ("partials.filterToggle");
    filterToggle->setToggleState (params.filtered.load(), juce::dontSendNotification);
    filterToggle->setTooltip ("Run the partials through the enabled filters too");
    // The button toggles its own state before onClick runs, so the new state is what gets stored.
    filterToggle->onClick = [this] { engine->partials.filtered.exchange (filterToggle->getToggleState()); };
    addAndMakeVisible (*filterToggle);

    styleCombo (waveBox, comboLook);
    waveBox.onChange = [this]
    {
        // The id is clamped, so id 0 (nothing selected) or any out-of-range id still writes a
        // valid wave instead of reading outside waveForId.
        const auto id = juce::jlimit (1, numWaves, waveBox.getSelectedId());
        engine->partials.wave.exchange (waveForId[id - 1]);
    };
    addAndMakeVisible (waveBox);

    using Spec = PartialEnvelope::Spec;
    // In common mode the five knobs edit the common envelope's fields, in P, A, D, S, R order.
    initKnob (0, Spec::p, &params.common.p);
    initKnob (1, Spec::a, &params.common.a);
    initKnob (2, Spec::d, &params.common.d);
    initKnob (3, Spec::s, &params.common.s);
    initKnob (4, Spec::r, &params.common.r);

    commonResetButton = makeDotButton (resetDotColour);
    commonResetButton->setComponentID ("partials.adsrReset");
    commonResetButton->setTooltip ("Reset the common P/ADSR controls to zero");
    commonResetButton->onClick = [this] { resetToDefaults (engine->partials.common); }; // zero
    addAndMakeVisible (*commonResetButton);

    barsResetButton = makeDotButton (resetDotColour);
    barsResetButton->setComponentID ("partials.barsReset");
    barsResetButton->setTooltip ("Reset all partial sliders");
    barsResetButton->onClick = [this]
    {
        for (auto& slot : engine->partials.slots)
            slot.vol.exchange (PartialSlotParams::Spec::vol.byDefault);
        bars.repaint();
    };
    addAndMakeVisible (*barsResetButton);

    individualResetButton = makeDotButton (resetDotColour);
    individualResetButton->setComponentID ("partials.indivReset");
    individualResetButton->setTooltip ("Reset all individual P/ADSR sliders to zero");
    individualResetButton->onClick = [this]
    {
        for (auto& slot : engine->partials.slots)
            resetToDefaults (slot.env);
        bars.repaint();
    };
    addAndMakeVisible (*individualResetButton);

    bars.setComponentID ("partials.bars");
    addAndMakeVisible (bars);

    // Called only after all three reset buttons exist, because setIndividual shows and hides them.
    setIndividual (params.individual.load());
    setSize (747, 230);
    // Started last, once every control and the bars that refresh reads have been built.
    gate.start();
}

PartialsPanel::~PartialsPanel()
{
    // Stopped first, so no tick runs refresh while the members are being torn down.
    stopTimer();

    // Detaches the look-and-feels so that no box or knob still refers to comboLook or knobLook
    // when they are destroyed.
    for (auto* box : { &modeBox, &waveBox, &copyBox })
        box->setLookAndFeel (nullptr);

    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
}

void PartialsPanel::initKnob (int index, const ParamSpec& spec, std::atomic<float>* parameter)
{
    KnobStyle style;
    style.textBoxWidth = 40;
    style.resetsOnDoubleClick = false;

    knobs[index].setComponentID (juce::String ("partials.knob") + envelopeLetters[index]);
    setUpKnob (knobs[index], *this, &knobLook, spec, parameter, style);
    // Kept so that refresh and syncFromEngine can read back the field this knob edits.
    knobTargets[index] = parameter;
}

void PartialsPanel::setIndividual (bool individual)
{
    // Stored first, because the bars read the mode from the engine when they paint and handle the
    // mouse.
    engine->partials.individual.exchange (individual);

    for (auto& knob : knobs)
        knob.setVisible (! individual);

    commonResetButton->setVisible (! individual);
    // barsResetButton and individualResetButton share the same bounds, so exactly one of them is
    // visible.
    barsResetButton->setVisible (! individual);
    individualResetButton->setVisible (individual);
    repaint();
}

void PartialsPanel::syncFromEngine()
{
    const auto& params = engine->partials;

    updateMuteColour();
    modeBox.setSelectedId (params.individual.load() ? 2 : 1, juce::dontSendNotification);
    filterToggle->setToggleState (params.filtered.load(), juce::dontSendNotification);
    selectWave();

    for (int i = 0; i < 5; ++i)
        if (knobTargets[i] != nullptr)
            knobs[i].setValue (knobTargets[i]->load(), juce::dontSendNotification);

    // Applied for visibility; it writes back the same mode that was just read.
    setIndividual (params.individual.load());
    bars.repaint();
}

void PartialsPanel::timerCallback()
{
    gate.timerTick();
}

bool PartialsPanel::refresh()
{
    bool moved = false;

    for (int i = 0; i < 5; ++i)
    {
        // A knob under the mouse is left alone, so refresh does not fight the user's drag.
        if (knobTargets[i] == nullptr || knobs[i].isMouseButtonDown())
            continue;

        const auto target = knobTargets[i]->load();
        // Any difference at all counts as movement and keeps the gate's timer running.
        if (static_cast<float> (knobs[i].getValue()) != target)
        {
            knobs[i].setValue (target, juce::dontSendNotification);
            moved = true;
        }
    }

    // Whether the window is showing costs a round trip to the X server: asked only for a change.
    if (bars.valuesChanged())
    {
        moved = true;
        if (isShowing())
            bars.repaint();
    }

    return moved;
}

void PartialsPanel::resized()
{
    muteButton->setBounds (86, 10, 38, 19);
    waveBox.setBounds (200, 9, 56, 19);
    filterToggle->setBounds (filterToggleBounds);

    for (int i = 0; i < 5; ++i)
        knobs[i].setBounds (knobCentres[i] - 20, 22, 40, 41);

    copyBox.setBounds (368, 9, 56, 19);
    modeBox.setBounds (480, 9, 80, 19);

    // The columns keep their size whatever bounds the layout gives the bars.
    bars.columnWidth = 72;
    bars.sliderPitch = 11;
    // Ten columns of 72 pixels make the bars' 720-pixel width.
    bars.setBounds (10, 79, 720, 151);

    commonResetButton->setBounds (731, 22, 11, 11);
    barsResetButton->setBounds (731, 67, 11, 11);
    individualResetButton->setBounds (barsResetButton->getBounds());

    // Runs after the built-in bounds are set, so stored layouts take precedence over them.
    LayoutStore::getInstance().applyToChildren (*this);
}

void PartialsPanel::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();
    const bool individual = engine->partials.individual.load();
    // The filter label and the legend are placed from the toggle's bounds, so they move together
    // with it.
    const int fx = filterToggleBounds.getX(), fy = filterToggleBounds.getY();
    const int fw = filterToggleBounds.getWidth(), fh = filterToggleBounds.getHeight();

    g.setColour (Palette::lineGrey);
    g.fillRect (0, 0, getWidth(), 3);

    g.setColour (Palette::brightGold);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    // Each label's box is looked up in the store by its id, with the second argument as the
    // built-in box.
    g.drawText ("PARTIALS", store.getBounds ("partials.title", { 14, 9, 80, 18 }), juce::Justification::centredLeft, true);

    g.setColour (Palette::gold);
    g.setFont (makeFont (11.0f, juce::Font::bold));
    g.drawText ("Waveform", store.getBounds ("partials.waveLabel", { 140, 9, 54, 19 }), juce::Justification::centredRight, true);
    g.drawText ("Include partials in filtering", store.getBounds ("partials.filterLabel", { fx + fw + 4, fy, 200, fh }),
                juce::Justification::centredLeft, true);
    g.drawText ("ADSR", store.getBounds ("partials.adsrLabel", { 438, 9, 36, 19 }), juce::Justification::centredRight, true);
    g.drawText ("Copy ADSR from:", store.getBounds ("partials.copyLabel", { 270, 9, 92, 19 }),
                juce::Justification::centredRight, true);

    g.setFont (makeFont (12.0f, juce::Font::bold));
    for (int i = 0; i < 5; ++i)
    {
        const juce::String letter = juce::String::charToString (envelopeLetters[i]);
        const auto r = store.getBounds ("partials.letter" + letter, { knobCentres[i] - 20, 9, 40, 13 });
        // In individual mode the letters take the envelope colours, matching the sliders in the
        // bars.
        const auto colour = individual ? Palette::envelopeColours[(size_t) i] : Palette::gold;

        g.setColour (colour);
        g.drawText (letter, r, juce::Justification::centred, true);

        if (individual)
            g.fillRect (r.getX() + r.getWidth() / 2 - 4, r.getY() + r.getHeight() + 1, 8, 2);
    }

    if (! individual)
        return;

    // The legend colours match the copy and reset marks that PartialBars draws.
    const struct { const char* id; juce::Rectangle<int> builtIn; juce::Colour colour; const char* text; } legend[] = {
        { "partials.legendBlue", { fx, fy + fh, 218, 13 }, juce::Colour (0xff3a7be8), " = Copy ADSR from Common mode" },
        { "partials.legendRed", { fx, fy + fh + 15, 198, 13 }, juce::Colour (0xffe03030), " = Reset P A D S R sliders" },
    };

    g.setFont (makeFont (11.0f, juce::Font::bold));
    for (const auto& line : legend)
    {
        const auto r = store.getBounds (line.id, line.builtIn);
        g.setColour (line.colour);
        g.fillRect (r.getX(), r.getY() + 5, 18, 3);
        g.setColour (Palette::gold);
        // jmax keeps the text width at zero or above when a stored box is narrower than the
        // 18-pixel swatch.
        g.drawText (line.text, r.getX() + 18, r.getY(), juce::jmax (r.getWidth() - 18, 0), r.getHeight(),
                    juce::Justification::centredLeft, true);
    }
}

void PartialsPanel::updateMuteColour()
{
    muteButton->colour = engine->partials.muted.load() ? mutedColour : unmutedColour;
    muteButton->repaint();
}

void PartialsPanel::selectWave()
{
    const auto wave = engine->partials.wave.load();

    // If the engine holds a wave that none of the ids maps to, the box keeps its previous
    // selection.
    for (int id = 1; id <= numWaves; ++id)
        if (waveForId[id - 1] == wave)
            waveBox.setSelectedId (id, juce::dontSendNotification);
}

void PartialsPanel::copyEnvelopeFromWaveform()
{
    const int id = copyBox.getSelectedId();
    // Id 0, which the code below sets after each copy, and any out-of-range id are ignored.
    if (id < 1 || id > Waveforms::count)
        return;

    // copyBox lists the waveforms in the engine's order. The
    // pre-delay is the partials' own and is not copied.
    const auto& source = engine->waveforms[id - 1];
    auto& common = engine->partials.common;
    common.a.exchange (source.a.load());
    common.d.exchange (source.d.load());
    common.s.exchange (source.s.load());
    common.r.exchange (source.r.load());

    // Show the name of the waveform last copied and let the same item be chosen again.
    copyBox.setTextWhenNothingSelected (copyBox.getItemText (id - 1));
    // With dontSendNotification, clearing the selection does not call copyEnvelopeFromWaveform
    // again.
    copyBox.setSelectedId (0, juce::dontSendNotification);
}
