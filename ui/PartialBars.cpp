/*
 * Shows and edits the ten partial columns of a PartialsParams block: a volume bar for each column
 * and, in individual mode, five thin envelope sliders plus two marks below the column. mouseDown
 * picks the column from x. From there it either applies a mark at once, or records in dragColumn
 * and dragParam what a drag will edit. mouseDrag then passes each y through storeValue into the
 * block's atomics. paint reads the same atomics, so changes made elsewhere show on the next
 * repaint. valuesChanged lets an owner repaint only when one of the 61 shown values has moved.
 */
#include "ui/PartialBars.h"

#include "engine/SynthParams.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
constexpr int barTop = 19;
constexpr int barHeight = 104;
constexpr int barBottom = barTop + barHeight - 1; // last row that edits a value
constexpr int marksTop = 138;
// Travel of an envelope slider's thumb: its top row lies 0 (value 1) to 101 (value 0)
// below the bar area's top, for drawing and for the mouse alike.
constexpr int sliderTravel = 101;

const char* const headerTexts[10] = { "1/4", "1/2", "2x", "3x", "4x", "5x", "6x", "7x", "8x", "9x" };
const char* const footTexts[10] = { "32'", "16'", "4'", "4 3/2'", "2'", "2 3/2'", "2 5/4'", "2 16/9'", "1'", "1 9/8'" };

const juce::Colour copyMarkColour  { 0xff3a7be8 };
const juce::Colour resetMarkColour { 0xffe03030 };

// The envelope's fields in the sliders' order (P, A, D, S, R), each with its spec; a slider
// travels as the field's knob does.
struct EnvelopeField
{
    std::atomic<float>* field;
    const ParamSpec* spec;
};

// Collects pointers in the order forEachParam visits the fields. The bound on i stops a sixth
// field from overrunning the array, and entries that are never visited stay null.
std::array<EnvelopeField, 5> envelopeFields (PartialEnvelope& env)
{
    std::array<EnvelopeField, 5> fields {};
    size_t i = 0;
    PartialEnvelope::forEachParam (env, [&] (std::atomic<float>& field, const ParamSpec& spec)
    {
        if (i < fields.size())
            fields[i++] = { &field, &spec };
    });
    return fields;
}

bool inBarArea (int y) { return y >= barTop && y <= barBottom; }
}

PartialBars::PartialBars (PartialsParams* partialsParams)
    : params (partialsParams),
      barColours { juce::Colour (0xff5a4a7a), juce::Colour (0xff6a4a4a), juce::Colour (0xff3f4f8a),
                   juce::Colour (0xff4a6a4a), juce::Colour (0xff3f6a3a), juce::Colour (0xff8a6a3a),
                   juce::Colour (0xff3a6a7a), juce::Colour (0xff7a3a5a), juce::Colour (0xff6a6a3a),
                   juce::Colour (0xff3a5a8a) }
{
}

void PartialBars::mouseMove (const juce::MouseEvent&)
{
    updateMouseCursor();
}

void PartialBars::mouseDown (const juce::MouseEvent& e)
{
    const int x = e.getPosition().x;
    const int y = e.getPosition().y;
    // The column is clamped to 0..9, so a press past the last column lands on the last one; with
    // columnWidth 72, x = 150 gives column 2.
    const int col = juce::jlimit (0, 9, x / columnWidth);
    const bool individual = params->individual.load();
    // Cleared first, so a press on a mark or outside the bar area leaves mouseDrag and
    // mouseDoubleClick with nothing to act on.
    dragColumn = -1;

    if (individual && y >= marksTop)
    {
        auto& env = params->slots[col].env;

        // Left of the split between the two marks copies, right of it resets (to zero).
        if (x - col * columnWidth < (columnWidth - 41) / 2 + 20)
        {
            // The common envelope is copied field by field into the column's own, in the shared P,
            // A, D, S, R order.
            const auto from = envelopeFields (params->common), to = envelopeFields (env);
            for (size_t i = 0; i < to.size(); ++i)
                to[i].field->exchange (from[i].field->load());
        }
        else
        {
            resetToDefaults (env);
        }

        repaint();
        return;
    }

    if (! inBarArea (y))
        return;

    dragColumn = col;
    dragParam = -1;

    // In common mode dragParam stays -1, so the whole column drags the volume. In individual mode
    // the sliders start 14 pixels in. Anything left of them edits the volume, and offsets past the
    // fifth slider are held at R. With sliderPitch 11, offset 39 gives d = 25, which selects
    // slider 2 (D).
    if (individual)
    {
        const int d = x - col * columnWidth - 14;
        if (d >= 0)
            dragParam = juce::jmin (d / sliderPitch, 4);
    }

    // The press itself stores a value, so a click without a drag still moves the bar or slider to
    // the pointer.
    storeValue (y);
    repaint();
}

void PartialBars::mouseDrag (const juce::MouseEvent& e)
{
    if (dragColumn < 0)
        return;

    storeValue (e.getPosition().y);
    repaint();
}

void PartialBars::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The volume is zeroed only when the press chose the volume inside the bar area; a
    // double-click on an envelope slider does nothing.
    if (dragColumn >= 0 && dragParam == -1 && inBarArea (e.getPosition().y))
    {
        params->slots[dragColumn].vol.exchange (0.0f);
        repaint();
    }
}

juce::MouseCursor PartialBars::getMouseCursor()
{
    return inBarArea (getMouseXYRelative().y) ? juce::MouseCursor::UpDownResizeCursor
                                              : juce::MouseCursor::NormalCursor;
}

void PartialBars::storeValue (int y)
{
    // The volume spans the full 104-row bar and a slider spans its 101-row travel, as paint draws
    // them. For the volume, y = 71 gives 1 - 52/104 = 0.5; y = 19 gives 1. Rows outside the range
    // are clamped.
    const auto scale = (float) (dragParam < 0 ? barHeight : sliderTravel);
    const auto v = juce::jlimit (0.0f, 1.0f, 1.0f - (float) (y - barTop) / scale);
    auto& slot = params->slots[dragColumn];

    if (dragParam < 0)
        slot.vol.exchange (v);
    else
    {
        const auto edited = envelopeFields (slot.env)[(size_t) dragParam];
        // The 0..1 position is converted into the field's own units through travelOf's range for
        // the field's spec.
        edited.field->exchange (travelOf<float> (*edited.spec).convertFrom0to1 (v));
    }
}

bool PartialBars::valuesChanged()
{
    // 1 mode flag plus 10 columns of volume and five envelope fields each makes 61.
    std::array<float, 61> values;
    size_t n = 0;
    values[n++] = params->individual.load() ? 1.0f : 0.0f;

    for (auto& slot : params->slots)
    {
        values[n++] = slot.vol.load();
        for (const auto& e : envelopeFields (slot.env))
            values[n++] = e.field->load();
    }

    // The first call compares against the zero-filled notedValues, so it reports a change unless
    // every value is zero.
    if (values == notedValues)
        return false;

    notedValues = values;
    return true;
}

void PartialBars::paint (juce::Graphics& g)
{
    const int w = columnWidth;
    const int l = sliderPitch;
    const bool individual = params->individual.load();

    // In floating point: at a fractional scale an integer rectangle grows to whole
    // pixels, and the columns then close the one-unit dividers between them.
    const auto fill = [&g] (int x, int y, int width, int height)
    {
        g.fillRect (juce::Rectangle<int> (x, y, width, height).toFloat());
    };

    for (int i = 0; i < 10; ++i)
    {
        const int x0 = i * w;
        auto& slot = params->slots[i];
        const bool sub = i < 2;

        // The bar area reaches under the header, so that no seam opens between the two.
        g.setColour (juce::Colour (0xff303030));
        fill (x0, 0, w - 1, barTop + barHeight);

        g.setColour (juce::Colour (sub ? 0xff6e5c3a : 0xff2c2c2c));
        fill (x0, 0, w - 1, barTop);
        g.setColour (sub ? juce::Colour (0xffe6dcc0) : Palette::gold);
        g.setFont (makeFont (11.0f, juce::Font::bold));
        g.drawText (headerTexts[i], x0, 0, w - 1, barTop, juce::Justification::centred, true);

        // The bar height is a whole number of rows taken from the volume; 0.5 gives 52 rows, drawn
        // upward from the bar area's bottom.
        const int h = juce::roundToInt (slot.vol.load() * (float) barHeight);
        if (h > 0)
        {
            g.setColour (barColours[i]);
            fill (x0, barTop + barHeight - h, w - 1, h);
        }

        g.setColour (barColours[i].brighter (0.2f));
        // A 2-row strip on rows 121 and 122, the last rows of the bar area, in a lighter shade of
        // the column's colour.
        fill (x0, 121, w - 1, 2);

        g.setColour (juce::Colour (0xffd0d0ce));
        g.setFont (makeFont (10.5f, juce::Font::bold));
        g.drawText (footTexts[i], x0, 126, w - 1, 14, juce::Justification::centred, true);

        if (! individual)
            continue;

        g.setColour (juce::Colour (0xff1f3a1f));
        fill (x0, barTop, 3, barHeight);

        const auto fields = envelopeFields (slot.env);
        for (int j = 0; j < 5; ++j)
        {
            const int sx = x0 + 14 + j * l;
            const auto colour = Palette::envelopeColours[(size_t) j];
            const auto travel = travelOf<float> (*fields[(size_t) j].spec);
            // The range asserts on values outside it, which a preset may hold.
            const auto v = travel.convertTo0to1 (travel.snapToLegalValue (fields[(size_t) j].field->load()));
            // This is storeValue's mapping run backwards: a value of 1 puts the thumb on the top
            // row, and 0 puts it 101 rows down.
            const int t = juce::roundToInt ((1.0f - v) * (float) sliderTravel);

            g.setColour (colour.withAlpha (0.35f));
            fill (sx + l / 2, 21, 1, 100);
            g.setColour (colour);
            fill (sx, barTop + t, l - 1, 3);
        }

        // Uses the same offset as the split in mouseDown, so the two have to change together.
        const int markX = x0 + (w - 41) / 2;
        g.setColour (copyMarkColour);
        fill (markX, 141, 18, 3);
        g.setColour (resetMarkColour);
        fill (markX + 22, 141, 18, 3);
    }
}
