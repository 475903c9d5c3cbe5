/*
 * Builds the strings panel over the engine's string parameters and string bank. Buttons and knobs
 * write the parameters' atomics, and syncFromEngine then redraws the controls from those values.
 * Loading goes through an asynchronous file chooser, whose result reaches instrumentChosen only
 * while the panel still exists. A 4 Hz timer reads the bank's instrument path under its lock and
 * reloads the file when its modification time no longer matches the bank's. The same timer
 * repaints just the status line when statusText changes.
 */
#include "ui/StringsPanel.h"

#include "engine/WaveformEngine.h"
#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"

namespace
{
// Default place of the status line. The layout store can replace it under the "strings.status" ID,
// and paint and the timer both look it up with that ID, so the repainted area matches the drawn
// one.
const juce::Rectangle<int> statusBounds { 10, 106, 170, 14 };

// The default reportLoadFailure: a non-blocking warning box whose callback ignores the result.
void showLoadFailure (const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Instrument not loaded")
                                      .withMessage (message)
                                      .withButton (TRANS ("OK")),
                                  [] (int) {});
}
} // namespace

StringsPanel::StringsPanel (WaveformEngine* eng)
    : engine (eng),
      onButton (makePanelButton ("On", offColour)),
      loadButton (makePanelButton ("Load...", offColour)),
      coupledButton (makePanelButton ("Coupled", offColour)),
      resetButton (makeDotButton (juce::Colour (0xff3de060))),
      reportLoadFailure (showLoadFailure)
{
    auto& params = engine->strings;

    // Component IDs for the three panel buttons, which the layout store uses in resized.
    const std::pair<PanelButton*, const char*> buttons[] = {
        { onButton.get(), "strings.on" },
        { loadButton.get(), "strings.load" },
        { coupledButton.get(), "strings.coupled" },
    };

    for (auto [button, id] : buttons)
    {
        button->setComponentID (id);
        addAndMakeVisible (*button);
    }

    onButton->setTooltip ("Play the keys with the harpsichord strings");
    // Flips the engine's flag, then syncFromEngine recolours the button from the flag as stored,
    // so the button shows the state the engine holds.
    onButton->onClick = [this, &params]
    {
        params.on.exchange (! params.on.load());
        syncFromEngine();
    };

    loadButton->setTooltip ("Load an instrument file designed in Cordelune");
    loadButton->onClick = [this] { chooseInstrument(); };

    coupledButton->setTooltip ("On: the soundboard acts back on the strings (bridge loss, wolf notes, strings "
                               "exciting each other). Off: the board is driven one-way with a fixed bridge loss");
    coupledButton->onClick = [this, &params]
    {
        params.coupled.exchange (! params.coupled.load());
        syncFromEngine();
    };

    resetButton->setComponentID ("strings.reset");
    resetButton->setTooltip ("Reset the string controls");
    resetButton->onClick = [this, &params]
    {
        // Rewrites the string parameters through resetToDefaults, then syncFromEngine brings the
        // buttons and knobs to the stored values.
        resetToDefaults (params, { &StringsParams::Spec::on });
        syncFromEngine();
    };
    addAndMakeVisible (*resetButton);

    makeKnob (volumeKnob, *this, &knobLook, "strings.volume", "Volume", 45, 76, 48,
              StringsParams::Spec::volume, &params.volume, "Level of the strings");
    makeKnob (damperKnob, *this, &knobLook, "strings.damper", "Damper", 105, 76, 48,
              StringsParams::Spec::damper, &params.damper,
              "Felt damper: milliseconds until the string is silent after the key is released");

    // The controls show the engine's current values before the first paint, and setSize then
    // triggers the first layout.
    syncFromEngine();
    setSize (190, 126);
    // Polls the instrument file and the status text four times a second.
    startTimerHz (4);
}

StringsPanel::~StringsPanel()
{
    // Stops the timer first so no reload or repaint runs during teardown. The knobs' sliders then
    // drop knobLook, so none still refers to it when it is destroyed.
    stopTimer();
    volumeKnob.slider.setLookAndFeel (nullptr);
    damperKnob.slider.setLookAndFeel (nullptr);
}

void StringsPanel::syncFromEngine()
{
    const auto& params = engine->strings;

    onButton->colour = params.on.load() ? onColour : offColour;
    onButton->repaint();
    coupledButton->colour = params.coupled.load() ? onColour : offColour;
    coupledButton->repaint();

    // Setting a slider with dontSendNotification fires no value-change callback.
    for (auto* knob : { &volumeKnob, &damperKnob })
        knob->slider.setValue (knob->param->load(), juce::dontSendNotification);
}

juce::String StringsPanel::statusText() const
{
    auto& bank = engine->stringBank;

    // The order decides what shows: a failed reload wins over a build in progress. The name and
    // built key count show only when neither holds, e.g. a bank with 61 keys built shows its name
    // followed by " (61 keys)".
    if (bank.lastError.isNotEmpty())
        return "reload failed, keeping old";

    if (bank.busy.load())
        return "computing...";

    juce::String name;
    {
        // Copies the name while holding the bank's lock, the same lock the timer takes to read the
        // path.
        const juce::ScopedLock sl (bank.lock);
        name = juce::String::fromUTF8 (bank.instrument.name.c_str());
    }
    return name + " (" + juce::String (bank.builtCount.load()) + " keys)";
}

void StringsPanel::paint (juce::Graphics& g)
{
    drawPanelTitle (g, "PLUCKED", "strings");
    drawKnobLabel (g, volumeKnob);
    drawKnobLabel (g, damperKnob);

    g.setColour (Palette::gold);
    g.setFont (makeFont (11.0f));
    g.drawText (statusText(), LayoutStore::getInstance().getBounds ("strings.status", statusBounds),
                juce::Justification::centredLeft, true);
}

void StringsPanel::resized()
{
    onButton->setBounds (94, 16, 34, 19);
    loadButton->setBounds (132, 16, 54, 19);
    coupledButton->setBounds (134, 48, 50, 19);
    resetButton->setBounds (172, 100, 11, 11);
    // Runs after the fixed bounds, so whatever the layout store sets on the children replaces
    // these defaults.
    LayoutStore::getInstance().applyToChildren (*this);
}

juce::File StringsPanel::chooserStartFolder (const juce::String& preferredPath)
{
    // A path in another system's form is not a folder here (and would not make a valid File).
    if (juce::File::isAbsolutePath (preferredPath))
        if (const juce::File preferred (preferredPath); preferred.isDirectory())
            return preferred;

    // A chooser given a folder that does not exist opens in its parent with the
    // folder's name in the file-name field.
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Climbs one level at a time until it reaches an existing folder. At a root the parent equals
    // the folder itself, so the loop ends there even if nothing exists.
    while (! documents.isDirectory() && documents.getParentDirectory() != documents)
        documents = documents.getParentDirectory();

    return documents;
}

void StringsPanel::chooseInstrument()
{
    // The chooser is kept in a member because the asynchronous chooser must outlive this call, and
    // a new choice replaces the previous one. The true asks for the system's dialog where there is
    // one, and only .json files are offered.
    chooser = std::make_unique<juce::FileChooser> ("Load a harpsichord instrument", chooserStartFolder (instrumentsFolder),
                                                   "*.json", true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<StringsPanel> (this)] (const juce::FileChooser& fc)
                          {
                              // The SafePointer turns a callback that arrives after the panel was
                              // deleted into a no-op.
                              if (safe != nullptr)
                                  safe->instrumentChosen (fc.getResult());
                          });

    // Only JUCE's own dialog appears as a modal FileChooserDialogBox right after launch, and only
    // that dialog gets the focus change.
    if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        giveFileNameFieldTheFocus (*dialog);
}

void StringsPanel::giveFileNameFieldTheFocus (juce::FileChooserDialogBox& dialog)
{
    // Where the system has no dialog of its own, JUCE's opens with the focus on its
    // window. The file-name field is the browser's one text editor of its own.
    juce::TextEditor* field = nullptr;
    // Depth-first search that takes the first TextEditor whose direct parent is a
    // FileBrowserComponent. Once one is found, every level of the recursion stops at its next
    // child.
    std::function<void (juce::Component&)> search = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (field != nullptr)
                return;
            if (dynamic_cast<juce::FileBrowserComponent*> (&c) != nullptr)
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                    field = editor;
            if (field == nullptr)
                search (*child);
        }
    };
    search (dialog);

    if (field == nullptr)
        return;

    // The field takes Escape for itself, so the Cancel button's shortcut never sees it
    // while the field has the keys: there it cancels as Cancel does.
    field->onEscapeKey = [safeDialog = juce::Component::SafePointer<juce::FileChooserDialogBox> (&dialog)]
    {
        // The dialog may be gone by the time Escape arrives; otherwise it leaves its modal state
        // with result 0.
        if (safeDialog != nullptr)
            safeDialog->exitModalState (0);
    };

    // The window hands its focus to the first in the focus order once the system has
    // focused it; grabbed at once too, in case it already is.
    dialog.setWantsKeyboardFocus (false);
    // With the dialog itself not taking focus, order 1 makes the field the first to receive it.
    field->setExplicitFocusOrder (1);
    if (field->isShowing())
        field->grabKeyboardFocus();
}

void StringsPanel::instrumentChosen (const juce::File& file)
{
    // A cancelled chooser yields a File that is not an existing file, so cancelling does nothing.
    if (! file.existsAsFile())
        return;

    auto& bank = engine->stringBank;
    juce::String error;

    // A successful choice clears any earlier reload failure, so the status shows the new
    // instrument. A failure here goes only to reportLoadFailure and leaves lastError as it was.
    if (bank.loadInstrument (file, error))
        bank.lastError = {};
    else if (reportLoadFailure)
        reportLoadFailure (error);
}

void StringsPanel::timerCallback()
{
    auto& bank = engine->stringBank;

    juce::String path;
    {
        const juce::ScopedLock sl (bank.lock);
        // Copied under the lock, then used without it.
        path = bank.instrumentPath;
    }

    // An empty or relative path is never a file here.
    if (juce::File::isAbsolutePath (path))
    {
        const juce::File file (path);

        // Reloads only when the file's time differs from the one the bank recorded. A failed
        // reload stores its message in lastError, which statusText then shows; a later successful
        // reload clears it.
        if (file.existsAsFile() && file.getLastModificationTime() != bank.fileTime)
        {
            juce::String error;
            bank.lastError = bank.loadInstrument (file, error) ? juce::String() : error;
        }
    }

    // Only the status line follows the bank; it is drawn again when its text changed.
    if (const auto status = statusText(); status != shownStatus)
    {
        shownStatus = status;
        // Repaints only the status rectangle, taken from the same layout lookup paint uses.
        repaint (LayoutStore::getInstance().getBounds ("strings.status", statusBounds));
    }
}
