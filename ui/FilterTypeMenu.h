#pragma once

#include "ui/MenuInWindowLook.h"

#include <functional>

struct FilterParams;

/** The current filter type's name with a down arrow; a click opens the types as a pop-up menu. */
class FilterTypeMenu : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    explicit FilterTypeMenu (FilterParams* params);
    ~FilterTypeMenu() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Applies a pop-up menu result: item k chooses type k - 1, 0 or below changes nothing. */
    void choose (int menuResult);

    std::function<void()> onChange;
    FilterParams* params;
    MenuInWindowLook menuLook;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTypeMenu)
};
