/*
 * Paints the rows vector for a ListBox and passes a user's row selection on to onRowSelected.
 */
#include "editor/SimpleList.h"

#include "editor/EditorPalette.h"
#include "ui/Fonts.h"

int SimpleList::getNumRows()
{
    return (int) rows.size();
}

void SimpleList::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Row numbers outside rows are skipped, so painting never indexes past its end.
    if (rowNumber < 0 || rowNumber >= getNumRows())
        return;

    if (rowIsSelected)
        g.fillAll (juce::Colour (0xff3d4a63));

    const auto& row = rows[(size_t) rowNumber];
    g.setColour (row.moved ? EditorPalette::moved : EditorPalette::text);
    g.setFont (makeFont (13.0f, row.moved ? juce::Font::bold : juce::Font::plain));
    // The text starts 8 pixels in and stops 2 short of the right edge.
    g.drawText (row.text, 8, 0, width - 10, height, juce::Justification::centredLeft, true);
}

void SimpleList::selectedRowsChanged (int lastRowSelected)
{
    if (onRowSelected && lastRowSelected >= 0)
        onRowSelected (lastRowSelected);
}
