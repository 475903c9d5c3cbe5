/*
 * Connects the tuning controls to the interval tracker through its atomics. Switches, sliders and
 * request buttons store into the tracker and wake the activity gate. refresh runs on each gate
 * tick, pulls the tracker's state back into the controls, and keeps the shown fields that paint
 * draws from, repainting only when they differ. The tuning file is read into the tracker's offsets
 * when the panel is built, written whenever the tracker raises its changed flag, and written again
 * on destruction after the timer stops.
 */
#include "ui/TuningPanel.h"

#include "engine/IntervalTracker.h"
#include "engine/TuningFile.h"
#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

#include <cmath>
#include <utility>

namespace
{
const juce::Colour buttonTextColour { 0xffcee5e8 };
const juce::Colour activeStatusColour { 0xffe03030 };
const juce::Colour idleStatusColour { 0xffa5a0a0 };
const juce::Colour tableTextColour { 0xfffeff08 };

// Indexed together per slider: the travel limit in cents either side of zero, the slider's
// horizontal centre and its caption's centre. The limits match the captions drawn in paint.
constexpr float sliderLimits[3] = { 100.0f, 50.0f, 5.0f };
constexpr int sliderCentres[3] = { 54, 76, 99 };
constexpr int captionCentres[3] = { 53, 79, 104 };
} // namespace

const char* const TuningPanel::intervalNames[12] = {
    "Perfect Octave", "Minor Second", "Second", "Minor Third", "Third", "Perfect Fourth",
    "Tritone", "Perfect Fifth", "Minor Sixth", "Sixth", "Minor Seventh", "Major Seventh"
};

TuningPanel::TuningPanel (IntervalTracker* intervalTracker, const juce::File& file)
    : tracker (intervalTracker),
      tuningFile (file),
      tuneButton (Palette::gold, "Tune", 11.0f),
      microtuningButton (Palette::gold, "Microtuning on", 11.0f)
{
    // Fills the tracker's twelve offsets before any tick, so the first refresh shows the file's
    // values.
    readTuningFile (tuningFile, tracker->intervalCents);

    tuneButton.onClick = [this]
    {
        // Each switch stores its toggle state and wakes the gate, so a resting timer restarts to
        // follow the change.
        tracker->tuneMode.exchange (tuneButton.getToggleState());
        gate.wake();
    };
    microtuningButton.onClick = [this]
    {
        tracker->microtuning.exchange (microtuningButton.getToggleState());
        gate.wake();
    };
    tuneButton.setComponentID ("tuning.tune");
    microtuningButton.setComponentID ("tuning.micro");
    addAndMakeVisible (tuneButton);
    addAndMakeVisible (microtuningButton);

    for (int k = 0; k < 3; ++k)
    {
        auto& slider = sliders[k];
        const auto limit = static_cast<double> (sliderLimits[k]);

        slider.setComponentID ("tuning.slider" + juce::String (k + 1));
        slider.setLookAndFeel (&look);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setRange (-limit, limit, 0.0);
        slider.setValue (0.0, juce::dontSendNotification);
        // Alt-double-click returns the slider to 0.
        slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.onValueChange = [this, k]
        {
            // k is captured by value, so each slider writes only its own tracker slot.
            tracker->sliders[k].exchange (static_cast<float> (sliders[k].getValue()));
            gate.wake();
        };
        addAndMakeVisible (slider);
    }

    resetButton.setButtonText ("Reset current");
    resetAllButton.setButtonText ("Reset all");
    snapButton.setButtonText ("Snap to pure");
    snapButton.setTooltip ("Set the interval being tuned to its pure (just intonation) value");

    const std::pair<juce::TextButton*, std::atomic<bool>*> requests[] = {
        { &resetButton, &tracker->resetCurrentRequest },
        { &resetAllButton, &tracker->resetAllRequest },
        { &snapButton, &tracker->snapRequest },
    };

    for (auto [button, request] : requests)
    {
        // Outside tune mode a click does nothing, and the buttons are disabled then too. Before
        // the request flag is raised, all three tracker sliders go to zero, and the next refresh
        // brings the on-screen sliders back to zero unless one is held.
        button->onClick = [this, r = request]
        {
            if (! tracker->tuneMode.load())
                return;

            for (auto& s : tracker->sliders)
                s.exchange (0.0f);

            r->exchange (true);
            gate.wake();
        };
    }

    resetButton.setComponentID ("tuning.reset");
    resetAllButton.setComponentID ("tuning.resetAll");
    snapButton.setComponentID ("tuning.snap");

    for (auto* button : { &resetButton, &resetAllButton, &snapButton })
    {
        button->setLookAndFeel (&look);
        button->setColour (juce::TextButton::textColourOffId, buttonTextColour);
        button->setColour (juce::TextButton::textColourOnId, buttonTextColour);
        // Clicking these buttons leaves keyboard focus where it was.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        // Disabled until refresh sees tune mode on.
        button->setEnabled (false);
        button->setAlpha (0.8f);
        addAndMakeVisible (*button);
    }

    gate.start();
    setSize (337, 358);
}

TuningPanel::~TuningPanel()
{
    // Stops ticks before the final write, so no refresh runs during teardown.
    stopTimer();
    writeTuningFile (tracker->intervalCents, tuningFile);

    for (auto& slider : sliders)
        slider.setLookAndFeel (nullptr);

    for (auto* button : { &resetButton, &resetAllButton, &snapButton })
        button->setLookAndFeel (nullptr);
}

juce::String TuningPanel::formatCents (float cents)
{
    // Values that would print as +0.00 or -0.00 show as "0.00". For example, -0.004 gives "0.00",
    // 1.5 gives "+1.50" and -12.3 gives "-12.30".
    if (std::abs (cents) < 0.005f)
        return "0.00";

    return juce::String::formatted ("%+.2f", static_cast<double> (cents));
}

void TuningPanel::resized()
{
    tuneButton.setBounds (50, 32, 120, 14);
    microtuningButton.setBounds (50, 52, 150, 14);

    for (int k = 0; k < 3; ++k)
        sliders[k].setBounds (sliderCentres[k] - 9, 100, 18, 208);

    resetButton.setBounds (34, 327, 98, 20);
    resetAllButton.setBounds (136, 327, 68, 20);
    snapButton.setBounds (208, 327, 94, 20);

    // Runs after the fixed bounds, so the layout store's positions replace them.
    LayoutStore::getInstance().applyToChildren (*this);
}

void TuningPanel::paint (juce::Graphics& g)
{
    auto& store = LayoutStore::getInstance();
    const auto bold12 = makeFont (12.0f, juce::Font::bold);

    g.setColour (Palette::brightGold);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    g.drawText ("TUNING", store.getBounds ("tuning.title", { 34, 7, 120, 20 }),
                juce::Justification::centredLeft, true);

    // Tune mode outranks microtuning in the status text, and either one being on draws it in the
    // active colour.
    const auto status = shownTuneMode ? "TUNE MODE" : (shownMicrotuning ? "MICROTUNING ON" : "Microtuning off");
    g.setColour (shownTuneMode || shownMicrotuning ? activeStatusColour : idleStatusColour);
    g.setFont (bold12);
    g.drawText (status, store.getBounds ("tuning.status", { 181, 7, 140, 20 }),
                juce::Justification::centredRight, true);

    g.setColour (Palette::gold);
    const char* const captions[3] = { "100c", "50c", "5c" };
    for (int k = 0; k < 3; ++k)
        g.drawText (captions[k],
                    store.getBounds ("tuning.caption" + juce::String (k + 1), { captionCentres[k] - 20, 75, 40, 16 }),
                    juce::Justification::centred, true);

    g.drawText ("Interval", store.getBounds ("tuning.headInterval", { 160, 75, 74, 16 }),
                juce::Justification::centred, true);
    g.drawText (juce::String (juce::CharPointer_UTF8 ("\xc2\xb1 Cents")),
                store.getBounds ("tuning.headCents", { 250, 75, 74, 16 }), juce::Justification::centred, true);

    const auto table = store.getBounds ("tuning.table", tableBounds).toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff191818), 0.0f, table.getY(),
                                             juce::Colour (0xff494848), 0.0f, table.getBottom(), false));
    g.fillRoundedRectangle (table, 6.0f);

    const auto names = store.getBounds ("tuning.colNames", { 130, 97, 93, 216 });
    const auto numbers = store.getBounds ("tuning.colNumbers", { 230, 97, 28, 216 });
    const auto cents = store.getBounds ("tuning.colCents", { 262, 97, 54, 216 });
    // Splits a column into 12 rows. At the default 216 px height each row is 18 px, so row 3
    // starts at 97 + 54 = 151. Taking the top as k * height / 12 spreads any remainder instead of
    // leaving it below the last row.
    const auto row = [] (juce::Rectangle<int> column, int k)
    {
        const auto h = column.getHeight() / 12;
        return juce::Rectangle<int> (column.getX(), column.getY() + k * column.getHeight() / 12, column.getWidth(), h);
    };

    g.setColour (tableTextColour);
    for (int k = 0; k < 12; ++k)
    {
        g.drawText (intervalNames[k], row (names, k), juce::Justification::centredRight, true);
        g.drawText (juce::String (k + 1), row (numbers, k), juce::Justification::centredRight, true);
        g.drawText (formatCents (shownCents[k]), row (cents, k), juce::Justification::centredRight, true);
    }
}

void TuningPanel::timerCallback()
{
    gate.timerTick();
}

bool TuningPanel::refresh()
{
    bool moved = false;

    if (const auto on = tracker->microtuning.load(); microtuningButton.getToggleState() != on)
    {
        microtuningButton.setToggleState (on, juce::dontSendNotification);
        moved = true;
    }

    for (int k = 0; k < 3; ++k)
    {
        const auto target = tracker->sliders[k].load();

        // A drag in progress counts as held, whatever the mouse source reports.
        const bool held = sliders[k].isMouseButtonDown() || sliders[k].getThumbBeingDragged() >= 0;

        // A slider that is not held and is off by more than 0.0001 cents takes the tracker's value
        // silently, so its onValueChange does not write the value back.
        if (! held && std::abs (sliders[k].getValue() - target) > 0.0001)
        {
            sliders[k].setValue (target, juce::dontSendNotification);
            moved = true;
        }

        // A drag goes on: the tracker follows it at the end of each audio block.
        moved = moved || held;
    }

    bool centsChanged = false;
    for (int k = 0; k < 12; ++k)
    {
        // shownCents holds the value last drawn. The comparison is exact, so any change repaints.
        const auto value = tracker->intervalCents[k].load();

        if (value != shownCents[k])
        {
            shownCents[k] = value;
            centsChanged = true;
        }
    }

    const auto microtuning = tracker->microtuning.load();
    const auto tuneMode = tracker->tuneMode.load();

    // A switch change enables or disables the three request buttons and repaints the whole panel;
    // a cents change alone only repaints.
    if (microtuning != shownMicrotuning || tuneMode != shownTuneMode)
    {
        shownMicrotuning = microtuning;
        shownTuneMode = tuneMode;

        for (auto* button : { &resetButton, &resetAllButton, &snapButton })
        {
            button->setEnabled (tuneMode);
            button->setAlpha (tuneMode ? 1.0f : 0.8f);
        }

        repaint();
        moved = true;
    }
    else if (centsChanged)
    {
        repaint();
        moved = true;
    }

    // exchange (false) consumes the flag, so each raised change writes the file once.
    if (tracker->changed.exchange (false))
    {
        writeTuningFile (tracker->intervalCents, tuningFile);
        moved = true;
    }

    // true keeps the gate's timer running; false lets it rest.
    return moved;
}
