/*
 * Builds one row of controls for each filtered waveform: a power button, a type menu, a response
 * graph, and Q and gain knobs, all bound to that waveform's filter block in the engine. Controls
 * write straight into the block's atomics. Their callbacks then repaint the row's graph, recheck
 * whether gain applies, or repaint only the cutoff text. The constructor overwrites each filter's
 * cutoff with a starting value. syncFromEngine later pushes engine values back into the controls
 * without notifications. Rows are 68 px apart, and LayoutStore can override named bounds.
 */
#include "ui/FiltersPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

namespace
{
// Each row's graph colour and starting cutoff; its name and colour are its waveform's.
struct RowStyle
{
    juce::Colour graphColour;
    float cutoff;
};

// Indexed by row, in rowSlots order, not by engine slot.
const RowStyle rowStyles[FiltersPanel::numRows] {
    { juce::Colour (0xff9e3b3b), 1600.0f },
    { juce::Colour (0xff3a7f9c), 1300.0f },
    { juce::Colour (0xff9a9a2e), 600.0f },
};

// Row 0's top is at 34 and each later row is 68 px lower, so row 2 starts at 170.
int rowTop (int row) { return 34 + 68 * row; }
} // namespace

FiltersPanel::FiltersPanel (WaveformEngine* engineToUse)
    : engine (engineToUse)
{
    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[i];
        // Row i shows engine slot rowSlots[i], not slot i.
        auto& p = engine->filters[rowSlots[i]];
        const auto& style = rowStyles[i];

        row.name = Waveforms::names[rowSlots[i]];
        row.idPrefix = "filters." + row.name.toLowerCase();
        row.colour = juce::Colour (Waveforms::colours[rowSlots[i]]);
        // Replaces whatever cutoff the engine held with this row's starting value.
        p.cutoff.exchange (style.cutoff);

        row.power = std::make_unique<PowerButton> (row.colour, juce::String(), 12.0f);
        row.power->setComponentID (row.idPrefix + ".power");
        row.power->setTooltip ("Filter on/off");
        row.power->setToggleState (p.on.load(), juce::dontSendNotification);
        addAndMakeVisible (*row.power);

        row.typeMenu = std::make_unique<FilterTypeMenu> (&p);
        row.typeMenu->setComponentID (row.idPrefix + ".type");
        row.typeMenu->setTooltip ("Filter type");
        row.typeMenu->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*row.typeMenu);

        row.graph = std::make_unique<FilterGraph> (&p, style.graphColour);
        row.graph->setComponentID (row.idPrefix + ".graph");
        row.graph->setTooltip ("Drag sideways to set the cutoff frequency");
        row.graph->setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        addAndMakeVisible (*row.graph);

        // The Q and gain knobs sit at x 442 and 486, and move down by the same 68 px per row as
        // the other controls.
        makeKnob (row.q, *this, &knobLook, row.idPrefix + ".q", "Q", 442, 68 + 68 * i, 44 + 68 * i,
                  FilterParams::Spec::q, &p.q,
                  "Resonance / bandwidth (Resonant adds a strong peak on top of this)");
        makeKnob (row.gain, *this, &knobLook, row.idPrefix + ".gain", "Gain", 486, 68 + 68 * i, 44 + 68 * i,
                  FilterParams::Spec::gain, &p.gain,
                  "Boost or cut in dB (Peaknotch, Lowshelf and Highshelf only)");

        // The callbacks reach the graph by raw pointer; it belongs to the same row as the controls
        // holding those callbacks.
        auto* graph = row.graph.get();
        row.power->onClick = [button = row.power.get(), graph, &p]
        {
            p.on.exchange (button->getToggleState());
            graph->repaint();
        };
        row.typeMenu->onChange = [this, i, graph]
        {
            updateGainEnabled (i);
            graph->repaint();
        };
        // A drag changes only the cutoff text, so only that area is repainted.
        row.graph->onChange = [this, i] { repaint (cutoffTextBounds (i)); };

        // The existing onValueChange handler is moved into a new one that calls it first and then
        // repaints the graph, so the curve follows the knob.
        for (auto* knob : { &row.q, &row.gain })
            knob->slider.onValueChange = [store = std::move (knob->slider.onValueChange), graph]
            {
                store();
                graph->repaint();
            };

        updateGainEnabled (i);
    }

    setSize (514, 240);
}

FiltersPanel::~FiltersPanel()
{
    // Detaches knobLook from every slider while members are being torn down.
    for (auto& row : rows)
    {
        row.q.slider.setLookAndFeel (nullptr);
        row.gain.slider.setLookAndFeel (nullptr);
    }
}

void FiltersPanel::updateGainEnabled (int row)
{
    const auto type = engine->filters[rowSlots[row]].type.load();
    // Type indices 4 to 6 are the ones whose gain has an effect; any other type disables the knob.
    const auto usesGain = type >= 4 && type <= 6;
    auto& slider = rows[row].gain.slider;

    slider.setEnabled (usesGain);
    // A disabled gain knob is drawn at 30% opacity.
    slider.setAlpha (usesGain ? 1.0f : 0.3f);
}

juce::Rectangle<int> FiltersPanel::cutoffTextBounds (int row) const
{
    // The default bounds share the graph's x and width and the type menu's row, with the text
    // right-aligned. paint and the graph's onChange both call this method, so they always agree on
    // the area.
    return LayoutStore::getInstance().getBounds (rows[row].idPrefix + ".hz", { 97, rowTop (row), 315, 16 });
}

void FiltersPanel::syncFromEngine()
{
    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[i];
        const auto& p = engine->filters[rowSlots[i]];

        // Without notifications, the controls' callbacks do not write the same values back into
        // the engine. The type menu and graph read the engine when they paint, so a repaint is
        // enough for them.
        row.power->setToggleState (p.on.load(), juce::dontSendNotification);
        row.q.slider.setValue (p.q.load(), juce::dontSendNotification);
        row.gain.slider.setValue (p.gain.load(), juce::dontSendNotification);
        updateGainEnabled (i);
        row.typeMenu->repaint();
        row.graph->repaint();
    }

    repaint();
}

void FiltersPanel::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();

    g.setColour (Palette::brightGold);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    g.drawText ("FILTERS", store.getBounds ("filters.title", { 22, 12, 100, 18 }), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffb1b1b1));
    g.setFont (makeFont (12.0f, juce::Font::bold));
    g.drawText ("On/Off", store.getBounds ("filters.onOff", { 22, 34, 60, 14 }), juce::Justification::centredLeft, true);

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];

        g.setColour (row.colour);
        g.setFont (makeFont (13.0f, juce::Font::bold));
        g.drawText (row.name, store.getBounds (row.idPrefix + ".name", { 58, 65 + 68 * i, 50, 18 }),
                    juce::Justification::centredLeft, true);

        const auto cutoff = engine->filters[rowSlots[i]].cutoff.load();
        g.setColour (juce::Colour (0xffd0d0d0));
        g.setFont (makeFont (12.0f));
        // The cutoff is rounded to whole hertz, so 632.4 shows as "632 Hz".
        g.drawText (juce::String (juce::roundToInt (cutoff)) + " Hz", cutoffTextBounds (i),
                    juce::Justification::centredRight, true);

        drawKnobLabel (g, row.q);
        drawKnobLabel (g, row.gain);
    }
}

void FiltersPanel::resized()
{
    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[i];
        const auto y0 = rowTop (i);

        // The type menu takes the row's top 16 px, and the graph starts 1 px below it.
        row.power->setBounds (30, y0 + 33, 14, 14);
        row.typeMenu->setBounds (97, y0, 100, 16);
        row.graph->setBounds (97, y0 + 17, 315, 46);
    }

    // Applied after the fixed bounds, so stored layout overrides them.
    LayoutStore::getInstance().applyToChildren (*this);
}
