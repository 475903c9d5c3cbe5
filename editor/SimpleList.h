#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A list of texts for a juce::ListBox; rows marked moved draw bold in the moved colour. */
class SimpleList : public juce::ListBoxModel
{
public:
    struct Row
    {
        juce::String text;
        bool moved = false;
    };

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    std::vector<Row> rows;
    /** Called with the row a user selects; not called when the selection empties. */
    std::function<void (int)> onRowSelected;
};
