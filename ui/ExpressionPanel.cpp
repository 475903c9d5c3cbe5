/*
 * Holds two "Set curves" buttons that report which flap to open through onShowCurves, and a tick
 * box that writes the engine's coupled flag directly. The texts are drawn from layout-store
 * rectangles, with built-in rectangles as the fallback. Component ids are set so the stored layout
 * can find the controls; syncFromEngine brings the tick box back in line with the engine without a
 * notification.
 */
#include "ui/ExpressionPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

ExpressionPanel::ExpressionPanel (WaveformEngine* eng) : engine (eng)
{
    const char* const ids[] = { "expression.curves1", "expression.curves11" };
    const char* const tooltips[] = { "Draw how CC1 controls each waveform's volume",
                                     "Draw how CC11 controls each partial's volume" };

    for (int i = 0; i < 2; ++i)
    {
        auto& button = curveButtons[(size_t) i];
        button = std::make_unique<PanelButton> ("Set curves", juce::Colour (0xff5d6579));
        button->setComponentID (ids[i]);
        button->setTooltip (tooltips[i]);
        // i is captured by value, so each button reports its own flap index: 0 for the volume
        // curves, 1 for the partial curves.
        button->onClick = [this, i]
        {
            if (onShowCurves)
                onShowCurves (i);
        };
        addAndMakeVisible (*button);
    }

    auto& coupled = engine->expression.coupled;
    coupleToggle.setComponentID ("expression.couple");
    coupleToggle.setLookAndFeel (&checkLook);
    coupleToggle.setWantsKeyboardFocus (false);
    coupleToggle.setMouseClickGrabsKeyboardFocus (false);
    coupleToggle.setToggleState (coupled.load(), juce::dontSendNotification);
    coupleToggle.setTooltip ("CC1 controls both the waveform and the partial volumes (CC11 is then ignored)");
    // The flag is held by reference into the engine, so the engine must outlive the panel.
    coupleToggle.onClick = [this, &coupled] { coupled.exchange (coupleToggle.getToggleState()); };
    addAndMakeVisible (coupleToggle);

    // The fixed size that the hard-coded bounds in resized and paint are laid out for.
    setSize (241, 130);
}

ExpressionPanel::~ExpressionPanel()
{
    // Detaches the custom look so the toggle no longer refers to checkLook once the members start
    // being destroyed.
    coupleToggle.setLookAndFeel (nullptr);
}

void ExpressionPanel::syncFromEngine()
{
    coupleToggle.setToggleState (engine->expression.coupled.load(), juce::dontSendNotification);
}

void ExpressionPanel::paint (juce::Graphics& g)
{
    struct Text { const char* id; const char* text; juce::Rectangle<int> builtIn; juce::Colour colour; float height; };
    const Text texts[] = {
        { "expression.title", "EXPRESSION", { 22, 16, 120, 18 }, Palette::brightGold, 14.0f },
        { "expression.label1", "Volume (CC1)", { 22, 45, 120, 16 }, Palette::gold, 12.0f },
        { "expression.label11", "Partials (CC11)", { 22, 73, 120, 16 }, Palette::gold, 12.0f },
        { "expression.coupleLabel", "Couple all CC to volume", { 22, 99, 150, 16 }, Palette::gold, 12.0f },
    };

    auto& store = LayoutStore::getInstance();

    for (const auto& t : texts)
    {
        g.setColour (t.colour);
        g.setFont (makeFont (t.height, juce::Font::bold));
        // A rectangle stored under the text's id takes the place of its built-in one.
        g.drawText (t.text, store.getBounds (t.id, t.builtIn), juce::Justification::centredLeft, true);
    }
}

void ExpressionPanel::resized()
{
    curveButtons[0]->setBounds (150, 43, 80, 20);
    curveButtons[1]->setBounds (150, 71, 80, 20);
    coupleToggle.setBounds (212, 99, 18, 18);
    // Runs after the built-in bounds are set, so the layout store has the last word over every
    // child that has a component id.
    LayoutStore::getInstance().applyToChildren (*this);
}
