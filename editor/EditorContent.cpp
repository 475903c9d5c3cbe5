/*
 * Runs the layout editor window: toolbar, page and item lists, X/Y/W/H fields and a zoomable
 * scrolling canvas. The overlay makes moves and resizes and reports them through callbacks. This
 * class relays out the panel and keeps lists, fields and buttons in step. Unsaved state is the
 * dirty flag plus any typed value differing from the store. A 400 ms timer refreshes the page's
 * items, follows outside changes to layout.json and resumes a waiting close. Saves, reverts and
 * the closing question go through the shared LayoutStore, one question box at a time.
 */
#include "editor/EditorContent.h"

#include "editor/EditorPalette.h"
#include "editor/LayoutPage.h"
#include "engine/WholeFile.h"
#include "ui/Fonts.h"
#include "ui/LayoutStore.h"
#include "ui/MainComponent.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{
const juce::Colour secondaryText (0xff9a9a9a);
const juce::Colour thumbColour (0xff606060);
constexpr int numPages = 13;

// An out-of-range index is clamped to the first or last of the 13 pages.
const LayoutPage& pageAt (int index)
{
    return layoutPages[(size_t) juce::jlimit (0, numPages - 1, index)];
}

bool isMainPage (const LayoutPage& page)
{
    // A page with an empty panel key is the main page.
    return juce::String (page.panelKey).isEmpty();
}

// The page's panel: the main component itself on the main page, else the panel
// found by its key (none for an unknown key).
juce::Component* pagePanel (MainComponent& main, const LayoutPage& page)
{
    if (isMainPage (page))
        return &main;

    return findPagePanel (main, juce::String (page.panelKey));
}

// Lays a page's panel out again: the whole main component, or one panel.
void relayoutPanel (MainComponent& main, juce::Component* panel)
{
    // A null panel, which comes from an unknown page key, does nothing.
    if (panel == &main)
    {
        main.relayout();
    }
    else if (panel != nullptr)
    {
        panel->resized();
        panel->repaint();
    }
}

// Selects the one row (none for -1) without notifying the list's model.
void selectOnlyRow (juce::ListBox& list, int row)
{
    // dontSendNotification keeps the model's onRowSelected from firing, so selecting a row from
    // code does not re-enter the selection handlers.
    juce::SparseSet<int> rows;
    if (row >= 0)
        rows.addRange ({ row, row + 1 });
    list.setSelectedRows (rows, juce::dontSendNotification);
}

void styleLabel (juce::Label& label, juce::Colour colour, float fontHeight, int style = juce::Font::plain)
{
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (makeFont (fontHeight, style));
}

// Clicks on it leave the keyboard with the canvas.
void keepKeysAway (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
}

juce::String unreadableText (const LayoutStore& store)
{
    return store.file.getFileName() + " could not be read: " + store.readError;
}

// Why a save into the file failed, as far as the file, its folder and the disk tell.
juce::String whySaveFailed (const juce::File& file, juce::int64 bytes)
{
    const auto folder = file.getParentDirectory();

    // Reasons are tried from the most specific to the least; the last line is the fallback when
    // none of them applies.
    if (const auto refused = whyNotReplaceable (file); refused.isNotEmpty())
        return refused;
    if (bytes > LayoutStore::maxFileBytes)
        return "the layout would be larger than 1 MiB";
    if (! folder.isDirectory())
        return "its folder " + folder.getFullPathName() + " cannot be made";
    // The POSIX access call with W_OK tests whether this process may write into the folder.
    if (access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
        return "its folder " + folder.getFullPathName() + " is not writable";
    // The disk counts as full when free space is under the layout's size plus 4096 bytes.
    if (folder.getBytesFreeOnVolume() < bytes + 4096)
        return "the disk is full";
    return "the file could not be written";
}

bool isArrowKey (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    return code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
           || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
}
}

EditorContent::EditorContent()
{
    addAndMakeVisible (saveButton);
    addAndMakeVisible (revertButton);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (resetPanelButton);
    addAndMakeVisible (resetAllButton);
    addAndMakeVisible (testModeToggle);
    addAndMakeVisible (zoomLabel);
    addAndMakeVisible (zoomBox);
    addAndMakeVisible (snapLabel);
    addAndMakeVisible (snapBox);
    addAndMakeVisible (statusLabel);

    saveButton.setTooltip ("Write layout.json. Orvanta picks it up within a second, no restart needed (Ctrl+S)");
    revertButton.setTooltip ("Throw away unsaved changes and reload layout.json");
    undoButton.setTooltip ("Undo the last move or resize (Ctrl+Z)");
    resetPanelButton.setTooltip ("Put every item of this page back to its built-in position");
    resetAllButton.setTooltip ("Put every item of every page back to its built-in position");
    testModeToggle.setTooltip ("Hide the edit handles so the controls can be used, e.g. to switch Tune mode or Individual partials");

    // The button and Ctrl+S both go through saveCheckingDisk, so an outside change to the file is
    // asked about before it is overwritten.
    saveButton.onClick = [this] { saveCheckingDisk(); };
    revertButton.onClick = [this] { revert(); };
    undoButton.onClick = [this]
    {
        // Typed field values are stored first, with their own undo entry, so a pending typed edit
        // is what this Undo reverses.
        applyFieldEdits();
        getOverlay().undo();
    };
    resetPanelButton.onClick = [this]
    {
        // The undo history is cleared with the reset, so Undo cannot bring back bounds from before
        // it.
        LayoutStore::getInstance().resetPrefix (juce::String (pageAt (pageIndex).prefix));
        getOverlay().history.clear();
        layoutEdited();
    };
    resetAllButton.onClick = [this]
    {
        LayoutStore::getInstance().resetAll();
        getOverlay().history.clear();
        // Items of every page may move, so the whole main component is laid out again;
        // layoutEdited then redoes the current page's panel.
        getMainComponent().relayout();
        layoutEdited();
    };
    testModeToggle.onClick = [this]
    {
        // Test mode hides the overlay so presses reach the live controls beneath; leaving it hands
        // the keyboard back to the canvas.
        const bool editing = ! testModeToggle.getToggleState();
        auto& overlay = getOverlay();
        overlay.setVisible (editing);

        if (editing)
            giveKeysToCanvas();
    };

    // The toolbar, the lists, the boxes and the view with its scroll bars never take
    // the keyboard: every press outside the fields hands it to the canvas (mouseDown),
    // so its keys (Ctrl+S, Ctrl+Z, Tab, the arrows) work after any of them was used.
    for (auto* c : std::initializer_list<juce::Component*> { &saveButton, &revertButton, &undoButton,
                                                             &resetPanelButton, &resetAllButton, &resetItemButton,
                                                             &testModeToggle, &zoomBox, &snapBox,
                                                             &pagesList, &itemsList, &viewport,
                                                             &viewport.getVerticalScrollBar(),
                                                             &viewport.getHorizontalScrollBar() })
        keepKeysAway (*c);
    getOverlay().setExplicitFocusOrder (1);
    // Arrow presses reaching the viewport are consumed by this listener, so they never scroll the
    // view.
    viewport.addKeyListener (this);
    // Listening to every child's mouse lets mouseDown hand the keyboard to the canvas after any
    // press and lets mouseUp select a clicked field's whole text.
    addMouseListener (this, true);

    zoomLabel.setText ("Zoom", juce::dontSendNotification);
    snapLabel.setText ("Snap", juce::dontSendNotification);
    for (auto* label : { &zoomLabel, &snapLabel })
    {
        label->setColour (juce::Label::textColourId, EditorPalette::text);
        label->setJustificationType (juce::Justification::centredRight);
    }

    zoomBox.addItem ("100%", 1);
    zoomBox.addItem ("150%", 2);
    zoomBox.addItem ("200%", 3);
    zoomBox.addItem ("300%", 4);
    zoomBox.setSelectedId (1, juce::dontSendNotification);
    zoomBox.onChange = [this] { zoomChanged(); };

    for (int value : { 1, 2, 4, 5, 8, 10 })
        snapBox.addItem (juce::String (value) + " px", value);
    snapBox.setSelectedId (1, juce::dontSendNotification);
    snapBox.onChange = [this]
    {
        const int id = snapBox.getSelectedId();
        // A snap id equals its pixel value; id 1, or 0 for none, means no grid.
        getOverlay().grid = id < 2 ? 1 : id;
    };

    styleLabel (statusLabel, secondaryText, 12.0f);

    for (const auto& page : layoutPages)
        pagesModel.rows.push_back ({ juce::String (page.title), false });
    // Typed values belong to the item on the old page, so they are applied before switching.
    pagesModel.onRowSelected = [this] (int row)
    {
        applyFieldEdits();
        selectPage (row);
    };
    pagesList.setModel (&pagesModel);
    pagesList.setRowHeight (24);
    pagesList.setColour (juce::ListBox::backgroundColourId, EditorPalette::listBackground);
    addAndMakeVisible (pagesList);

    itemsModel.onRowSelected = [this] (int row)
    {
        // Clicking the row of the item already selected does nothing, so it neither applies nor
        // refills the fields.
        if (row < (int) pageItems.size() && pageItems[(size_t) row].id != getOverlay().selectedId)
        {
            // The typed text belongs to the item selected until now.
            const auto id = pageItems[(size_t) row].id;
            applyFieldEdits();
            getOverlay().selectItem (id);
            selectListRow (id);
            showSelectionInfo();
        }
    };
    itemsList.setModel (&itemsModel);
    itemsList.setRowHeight (20);
    itemsList.setColour (juce::ListBox::backgroundColourId, EditorPalette::listBackground);
    addAndMakeVisible (itemsList);

    panelsHeading.setText ("PANELS", juce::dontSendNotification);
    itemsHeading.setText ("ITEMS  (blue = control, orange = drawn text/shape, gold = moved)", juce::dontSendNotification);
    selectionHeading.setText ("SELECTED ITEM", juce::dontSendNotification);
    for (auto* heading : { &panelsHeading, &itemsHeading, &selectionHeading })
        styleLabel (*heading, EditorPalette::text, 11.0f, juce::Font::bold);
    styleLabel (selectionIdLabel, EditorPalette::text, 13.0f, juce::Font::bold);
    styleLabel (builtInLabel, secondaryText, 12.0f);
    for (auto* label : { &panelsHeading, &itemsHeading, &selectionHeading, &selectionIdLabel, &builtInLabel })
        addAndMakeVisible (*label);

    const auto fields = getFields();
    const char* letters[] = { "X", "Y", "W", "H" };
    for (int i = 0; i < 4; ++i)
    {
        fieldLabels[i].setText (letters[i], juce::dontSendNotification);
        fieldLabels[i].setColour (juce::Label::textColourId, EditorPalette::text);
        addAndMakeVisible (fieldLabels[i]);

        auto& field = *fields[(size_t) i];
        // Up to six digits and minus signs are accepted; typedBounds reads the text with
        // getIntValue, so text with no number counts as 0.
        field.setInputRestrictions (6, "-0123456789");
        field.setSelectAllWhenFocused (true);
        // Return stores the typed values and gives the keys back; Escape refills the fields from
        // the store, dropping the typing.
        field.onReturnKey = [this]
        {
            applyFieldEdits();
            giveKeysToCanvas();
        };
        field.onEscapeKey = [this]
        {
            showSelectionInfo();
            giveKeysToCanvas();
        };
        // Losing focus also applies the edit, so clicking away from a field keeps what was typed.
        field.onFocusLost = [this] { applyFieldEdits(); };
        // Each keystroke rechecks unsaved state, since a typed value that differs from the store
        // counts as unsaved.
        field.onTextChange = [this] { showDirtyState(); };
        addAndMakeVisible (field);
    }

    resetItemButton.onClick = [this] { getOverlay().resetSelectedItem(); };
    addAndMakeVisible (resetItemButton);

    helpLabel.setText ("Drag to move, drag the white handles to resize.\n"
                       "Arrows nudge 1 px, Shift+arrows 10 px, Alt+arrows resize.\n"
                       "Delete puts the item back, Tab selects the next item.\n"
                       "Ctrl+Z undoes, Ctrl+S saves.",
                       juce::dontSendNotification);
    styleLabel (helpLabel, secondaryText, 12.0f);
    helpLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (helpLabel);

    // The viewport shows zoomHolder but does not own it (false).
    viewport.setViewedComponent (&zoomHolder, false);
    viewport.setScrollBarsShown (true, true);
    viewport.setColour (juce::ScrollBar::thumbColourId, thumbColour);
    addAndMakeVisible (viewport);

    auto& overlay = getOverlay();
    overlay.onSelect = [this] (const juce::String& id)
    {
        selectListRow (id);
        showSelectionInfo();
    };
    overlay.onChange = [this] { layoutEdited(); };
    overlay.onSave = [this] { saveCheckingDisk(); };
    // Typed values are applied before a canvas press can change the selection they refer to.
    overlay.onPress = [this] { applyFieldEdits(); };

    // showQuestion is a replaceable hook; by default it opens an asynchronous alert window and
    // hands the result to the answer.
    showQuestion = [] (const juce::MessageBoxOptions& question, std::function<void (int)> answer)
    {
        juce::AlertWindow::showAsync (question, std::move (answer));
    };

    selectPage (0);
    // The first page is selected directly, so its list row is set without notifying the model.
    selectOnlyRow (pagesList, 0);

    startTimer (400);
    updateButtonStates();

    // The status starts with any problem of the file; takeInKeptChanges may then replace it with
    // its own message.
    statusLabel.setText (fileProblem(), juce::dontSendNotification);
    takeInKeptChanges();
}

EditorContent::~EditorContent()
{
    // The recovery file survives only when keepUnsavedChanges set changesKept for this close;
    // otherwise any leftover is deleted.
    if (! changesKept)
        getRecoveryFile().deleteFile();

    stopTimer();
    removeMouseListener (this);
    viewport.removeKeyListener (this);
    pagesList.setModel (nullptr);
    itemsList.setModel (nullptr);
}

MainComponent& EditorContent::getMainComponent()
{
    return zoomHolder.canvas.mainComponent;
}

CanvasOverlay& EditorContent::getOverlay()
{
    return zoomHolder.canvas.overlay;
}

std::array<juce::TextEditor*, 4> EditorContent::getFields()
{
    return { &xField, &yField, &wField, &hField };
}

juce::File EditorContent::getLayoutFile()
{
    return LayoutStore::getDefaultFile();
}

juce::File EditorContent::getRecoveryFile()
{
    // A hidden sibling of the layout file holds changes kept at shutdown; the next start reads it
    // back in takeInKeptChanges.
    return getLayoutFile().getSiblingFile (".layout.json.recovery");
}

float EditorContent::zoomForItemId (int itemId)
{
    // Maps zoomBox ids to zoom factors; an unknown id gives 100%.
    switch (itemId)
    {
        case 2: return 1.5f;
        case 3: return 2.0f;
        case 4: return 3.0f;
        default: return 1.0f;
    }
}

void EditorContent::paint (juce::Graphics& g)
{
    g.fillAll (EditorPalette::background);
}

void EditorContent::resized()
{
    auto area = getLocalBounds().reduced (8);

    auto toolbar = area.removeFromTop (28);
    // Pieces are laid left to right at these widths; null entries are spacers.
    const std::pair<juce::Component*, int> pieces[] = {
        { &saveButton, 70 }, { nullptr, 4 }, { &revertButton, 70 }, { nullptr, 4 }, { &undoButton, 70 },
        { nullptr, 16 }, { &resetPanelButton, 100 }, { nullptr, 4 }, { &resetAllButton, 100 }, { nullptr, 16 },
        { &zoomLabel, 40 }, { &zoomBox, 80 }, { nullptr, 8 }, { &snapLabel, 40 }, { &snapBox, 80 },
        { nullptr, 16 }, { &testModeToggle, 260 },
    };
    for (const auto& [component, width] : pieces)
    {
        const auto piece = toolbar.removeFromLeft (width);
        if (component != nullptr)
            component->setBounds (piece);
    }

    area.removeFromTop (6);
    statusLabel.setBounds (area.removeFromBottom (20));
    area.removeFromBottom (4);

    auto left = area.removeFromLeft (250);
    panelsHeading.setBounds (left.removeFromTop (18));
    pagesList.setBounds (left.removeFromTop (314));
    left.removeFromTop (8);
    itemsHeading.setBounds (left.removeFromTop (itemsHeadingHeight));
    // The items list takes all the height left in the column.
    itemsList.setBounds (left);

    area.removeFromLeft (8);
    auto right = area.removeFromRight (210);
    area.removeFromRight (8);
    // The view gets whatever lies between the 250 px left column and the 210 px right column.
    viewport.setBounds (area);

    selectionHeading.setBounds (right.removeFromTop (18));
    selectionIdLabel.setBounds (right.removeFromTop (20));
    builtInLabel.setBounds (right.removeFromTop (18));
    right.removeFromTop (8);

    const auto fields = getFields();
    for (int i = 0; i < 4; ++i)
    {
        auto row = right.removeFromTop (24);
        fieldLabels[i].setBounds (row.removeFromLeft (24));
        fields[(size_t) i]->setBounds (row.removeFromLeft (80));
        right.removeFromTop (4);
    }

    right.removeFromTop (6);
    resetItemButton.setBounds (right.removeFromTop (26).removeFromLeft (110));
    right.removeFromTop (14);
    helpLabel.setBounds (right.removeFromTop (110));
}

void EditorContent::timerCallback()
{
    auto items = collectPageItems();

    // Only the ordered ids are compared, so a panel that adds, removes or renames children is
    // noticed within one tick.
    const bool same = items.size() == pageItems.size()
                      && std::equal (items.begin(), items.end(), pageItems.begin(),
                                     [] (const PageItem& a, const PageItem& b) { return a.id == b.id; });

    if (! same)
    {
        pageItems = std::move (items);

        auto& overlay = getOverlay();
        overlay.items = pageItems;
        // A selection whose item disappeared is dropped.
        if (overlay.indexOfItem (overlay.selectedId) < 0)
            overlay.selectedId.clear();
        overlay.repaint();
        fillItemList();
    }

    followFileOnDisk();
    showDirtyState();
    closeIfWaiting(); // after a box of the instrument's panels (test mode)
}

bool EditorContent::keyPressed (const juce::KeyPress& key)
{
    // Ctrl+S is also heard here for presses that reach this component from somewhere other than
    // the overlay.
    if (key.getModifiers().isCommandDown() && (key.getKeyCode() == 'S' || key.getKeyCode() == 's'))
    {
        saveCheckingDisk();
        return true;
    }
    return false;
}

bool EditorContent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Viewport key listener: the arrows are consumed, so they never scroll the view; other keys
    // pass on.
    return isArrowKey (key);
}

bool EditorContent::isInsideField (const juce::Component* c)
{
    for (auto* field : getFields())
        if (c == field || field->isParentOf (c))
            return true;
    return false;
}

void EditorContent::mouseDown (const juce::MouseEvent& e)
{
    // A press in a field leaves the focus there; any other press stores typed values and gives the
    // keys to the canvas.
    if (isInsideField (e.eventComponent))
        return;

    applyFieldEdits();
    giveKeysToCanvas();
}

juce::TextEditor* EditorContent::fieldClicked (const juce::MouseEvent& e)
{
    // Only a click, not the end of a drag, selects the field's text.
    if (! e.mouseWasClicked())
        return nullptr;

    for (auto* field : getFields())
        if ((e.eventComponent == field || field->isParentOf (e.eventComponent)) && field->isEnabled())
            return field;
    return nullptr;
}

void EditorContent::mouseUp (const juce::MouseEvent& e)
{
    // Heard after the field's own handling, which selects all only as it gains the
    // focus and otherwise puts the caret where the click was.
    if (auto* field = fieldClicked (e))
        field->selectAll();
}

void EditorContent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The field's own double click selects a word, which leaves out a minus sign.
    mouseUp (e);
}

void EditorContent::windowActivated()
{
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // On activation the keyboard goes to the canvas unless something in this window already holds
    // it.
    if (focused == nullptr || ! isParentOf (focused))
        giveKeysToCanvas();
}

void EditorContent::updateButtonStates()
{
    const bool unsaved = hasUnsavedChanges();
    saveButton.setEnabled (unsaved);
    revertButton.setEnabled (unsaved);
    undoButton.setEnabled (! getOverlay().history.empty());
}

void EditorContent::setDirty (bool isDirty)
{
    dirty = isDirty;
    showDirtyState();
}

void EditorContent::showDirtyState()
{
    // onDirtyChanged fires only on transitions, which shownDirty tracks.
    if (const bool unsaved = hasUnsavedChanges(); unsaved != shownDirty)
    {
        shownDirty = unsaved;
        if (onDirtyChanged)
            onDirtyChanged (unsaved);
    }

    updateButtonStates();
}

bool EditorContent::hasUnsavedChanges()
{
    // A typed but unapplied value counts as unsaved, so Save, Revert and the closing question
    // react to it.
    return dirty || fieldEditPending();
}

juce::Rectangle<int> EditorContent::typedBounds()
{
    return LayoutStore::limited ({ xField.getText().getIntValue(), yField.getText().getIntValue(),
                                   wField.getText().getIntValue(), hField.getText().getIntValue() });
}

bool EditorContent::fieldEditPending()
{
    const auto id = getOverlay().selectedId;
    // Pending only with a selection, and when the typed rectangle, as limited, differs from the
    // stored one.
    return id.isNotEmpty() && typedBounds() != LayoutStore::getInstance().getEffectiveBounds (id);
}

bool EditorContent::changedOnDisk() const
{
    // Compares the file's current change stamp with the one the store holds.
    return LayoutStore::getChangeStamp (getLayoutFile()) != LayoutStore::getInstance().stamp;
}

juce::String EditorContent::fileProblem() const
{
    if (getLayoutFile().isDirectory())
        return "layout.json is a folder, not a file: saving fails until it is moved away";

    const auto& store = LayoutStore::getInstance();
    return store.readError.isNotEmpty() ? unreadableText (store) : juce::String();
}

void EditorContent::followFileOnDisk()
{
    // Nothing happens while a question is open, during a drag, or when the file's stamp is
    // unchanged.
    if (questionOpen || getOverlay().dragId.isNotEmpty() || ! changedOnDisk())
        return;

    if (! hasUnsavedChanges())
    {
        // With no unsaved work the file is read into a separate store first, and its fields are
        // copied over.
        LayoutStore onDisk;
        onDisk.load (getLayoutFile());
        auto& store = LayoutStore::getInstance();

        // The store takes what it would from a load of its own, but for the layout of a
        // file that cannot be read: the canvas keeps its layout, and the next save keeps
        // the file aside.
        store.file = onDisk.file;
        store.stamp = onDisk.stamp;
        store.readError = onDisk.readError;

        if (onDisk.readError.isNotEmpty())
        {
            statusLabel.setText ("layout.json was changed by another program and cannot be read: " + onDisk.readError
                                     + "; the layout shown is kept",
                                 juce::dontSendNotification);
            return;
        }

        store.overrides = std::move (onDisk.overrides);
        showLoadedLayout();
        const auto problem = fileProblem();
        statusLabel.setText (problem.isNotEmpty() ? problem
                                                  : juce::String ("layout.json was changed by another program and is loaded again"),
                             juce::dontSendNotification);
        return;
    }

    // With unsaved work the file is not loaded. The status is reported once per new stamp, and
    // saving asks before overwriting.
    if (const auto stampOnDisk = LayoutStore::getChangeStamp (getLayoutFile()); stampOnDisk != notedDiskStamp)
    {
        notedDiskStamp = stampOnDisk;
        statusLabel.setText ("layout.json was changed by another program; saving asks before overwriting it",
                             juce::dontSendNotification);
    }
}

void EditorContent::layoutEdited()
{
    auto& main = getMainComponent();
    relayoutPanel (main, pagePanel (main, pageAt (pageIndex)));

    setDirty (true);
    fillItemList();
    showSelectionInfo();
    updateButtonStates();
    getOverlay().repaint();
}

bool EditorContent::save()
{
    // Typed values are applied first so the save includes them.
    applyFieldEdits();

    const auto file = getLayoutFile();
    auto& store = LayoutStore::getInstance();

    if (! store.save (file))
    {
        // The size the store would write is used to check the size limit and the free disk space.
        statusLabel.setText ("Could not write " + file.getFullPathName() + ": " + whySaveFailed (file, store.savedBytes()),
                             juce::dontSendNotification);
        return false;
    }

    setDirty (false);
    // A successful save makes kept recovery changes stale, so the recovery file is removed.
    getRecoveryFile().deleteFile();
    auto text = "Saved " + file.getFullPathName();
    if (store.keptUnreadableFile != juce::File())
        text << "; the unreadable file is kept as " << store.keptUnreadableFile.getFileName();
    statusLabel.setText (text, juce::dontSendNotification);
    return true;
}

void EditorContent::saveCheckingDisk (std::function<void (bool)> done)
{
    // While a question is open a second save request is dropped, and its done callback is never
    // called.
    if (questionOpen)
        return;

    applyFieldEdits();

    if (! changedOnDisk())
    {
        const bool saved = save();
        if (done)
            done (saved);
        return;
    }

    const auto question = juce::MessageBoxOptions()
                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                              .withTitle ("Layout changed on disk")
                              .withMessage ("layout.json was changed by another program since it was opened.")
                              .withButton ("Overwrite")
                              .withButton ("Reload")
                              .withButton ("Cancel")
                              .withAssociatedComponent (this);

    ask (question, [this, done] (int answer)
    {
        bool saved = false;
        // 1 is the first button (Overwrite) and 2 the second (Reload); any other answer, such as
        // Cancel, saves nothing and passes false.
        if (answer == 1)
            saved = save();
        else if (answer == 2)
            revert();

        if (done)
            done (saved);
    });
}

void EditorContent::askBeforeClosing (std::function<void()> quit)
{
    if (questionOpen || anyBoxOpen())
    {
        // One question at a time: the open one stays in front, and the close waits
        // for its answer, unless it is the close's own question.
        if (! closeQuestionOpen)
            waitingClose = std::move (quit);
        // Raises the open box so the user sees what the close waits on.
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
        return;
    }

    if (! hasUnsavedChanges())
    {
        // Nothing unsaved: the close goes ahead without asking.
        quit();
        return;
    }

    const auto question = juce::MessageBoxOptions()
                              .withIconType (juce::MessageBoxIconType::QuestionIcon)
                              .withTitle ("Unsaved changes")
                              .withMessage ("Save the layout before closing?")
                              .withButton ("Save")
                              .withButton ("Discard")
                              .withButton ("Cancel")
                              .withAssociatedComponent (this);

    // While the close question is open, another close request is only brought to the front, not
    // queued.
    closeQuestionOpen = true;
    ask (question, [this, quit] (int answer)
    {
        closeQuestionOpen = false;
        // Discard (2) quits. Save (1) quits only if the save succeeds, including any overwrite
        // question it asks. Cancel keeps the window.
        if (answer == 2)
            quit();
        else if (answer == 1)
            saveCheckingDisk ([quit] (bool saved)
            {
                if (saved)
                    quit();
            });
    });
}

void EditorContent::ask (const juce::MessageBoxOptions& question, std::function<void (int)> answered)
{
    // questionOpen is cleared before the answer runs, so the answer may open the next question.
    // Keys go to the canvas and a waiting close resumes only if it did not.
    jassert (! questionOpen);
    questionOpen = true;

    // The SafePointer is checked before the answer and again after it, since either the box or the
    // answer may delete this component.
    juce::Component::SafePointer<EditorContent> safeThis (this);
    showQuestion (question, [safeThis, answered] (int answer)
    {
        if (safeThis == nullptr)
            return;

        safeThis->questionOpen = false;
        answered (answer);

        if (safeThis == nullptr || safeThis->questionOpen)
            return;

        safeThis->giveKeysToCanvas(); // the box's buttons had them
        safeThis->closeIfWaiting();
    });
}

bool EditorContent::anyBoxOpen()
{
    // Counts modal boxes of the whole application, including ones opened by the instrument's
    // panels.
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

void EditorContent::closeIfWaiting()
{
    // std::exchange clears waitingClose before the retry, so each waiting close runs once and may
    // queue itself again.
    if (waitingClose && ! questionOpen && ! anyBoxOpen())
        askBeforeClosing (std::exchange (waitingClose, nullptr));
}

bool EditorContent::keepUnsavedChanges()
{
    // Nothing is written when nothing is unsaved; the result says whether a recovery file was
    // written.
    if (! hasUnsavedChanges())
        return false;

    applyFieldEdits();
    changesKept = true;

    // A store of its own writes the same text as a save, and leaves the process's
    // store with the file it read.
    const auto& store = LayoutStore::getInstance();
    LayoutStore kept;
    kept.overrides = store.overrides;
    kept.defaults = store.defaults;
    return kept.save (getRecoveryFile());
}

void EditorContent::takeInKeptChanges()
{
    LayoutStore kept;
    // A missing or unreadable recovery file is ignored.
    if (! kept.load (getRecoveryFile()) || kept.readError.isNotEmpty())
        return;

    auto& store = LayoutStore::getInstance();
    // Kept changes equal to the current layout are stale, so the file is removed without a
    // message.
    if (kept.overrides == store.overrides)
    {
        getRecoveryFile().deleteFile();
        return;
    }

    store.overrides = std::move (kept.overrides);
    showLoadedLayout();
    // Marked dirty so Save, Revert and the closing question treat the restored changes as unsaved.
    setDirty (true);

    juce::String text ("The unsaved changes from last time are back: Save writes them, Revert drops them");
    if (const auto problem = fileProblem(); problem.isNotEmpty())
        text << "; " << problem;
    statusLabel.setText (text, juce::dontSendNotification);
}

void EditorContent::giveKeysToCanvas()
{
    if (auto& overlay = getOverlay(); overlay.isShowing())
        overlay.grabKeyboardFocus();
}

void EditorContent::revert()
{
    // The recovery file goes first, so Revert also drops changes kept from last time.
    getRecoveryFile().deleteFile();
    LayoutStore::getInstance().load (getLayoutFile());
    showLoadedLayout();
    const auto problem = fileProblem();
    statusLabel.setText (problem.isEmpty() ? juce::String ("Reloaded layout.json") : problem, juce::dontSendNotification);
}

void EditorContent::showLoadedLayout()
{
    auto& main = getMainComponent();
    // The undo history refers to the old layout, so it is cleared before every panel is laid out
    // again.
    getOverlay().history.clear();

    main.relayout();
    for (const auto& page : layoutPages)
        if (! isMainPage (page))
            relayoutPanel (main, findPagePanel (main, juce::String (page.panelKey)));

    fillItemList();
    showSelectionInfo();
    setDirty (false);
    // Resetting notedDiskStamp lets the next outside change be reported again.
    notedDiskStamp = 0;
}

void EditorContent::zoomChanged()
{
    const float z = zoomForItemId (zoomBox.getSelectedId());
    const float old = zoomHolder.zoom;
    const auto view = viewport.getViewArea();

    zoomHolder.setZoom (z);
    auto& overlay = getOverlay();
    overlay.zoom = z;
    overlay.repaint();

    viewport.setViewPositionProportionately (0.0, 0.0);
    const int vw = viewport.getViewWidth();
    const int vh = viewport.getViewHeight();

    // The view's centre is kept. From 100% to 200% with a 600 px view at x 300, the centre 600
    // becomes 1200, so the view starts at 1200 − 300 = 900.
    const float cx = (float) (view.getX() + view.getWidth() / 2) / old * z - (float) vw * 0.5f;
    const float cy = (float) (view.getY() + view.getHeight() / 2) / old * z - (float) vh * 0.5f;
    viewport.setViewPosition ((int) std::nearbyint (cx), (int) std::nearbyint (cy));
}

std::vector<PageItem> EditorContent::collectPageItems()
{
    const auto& page = pageAt (pageIndex);
    // The prefix is matched with its dot, so prefix a matches a.x but not ab.x.
    const auto prefix = juce::String (page.prefix) + ".";
    std::vector<PageItem> items;

    // Controls are the panel's direct children with a matching component id; drawn items come from
    // the store's drawn ids.
    if (auto* panel = pagePanel (getMainComponent(), page))
        for (auto* child : panel->getChildren())
            if (child->getComponentID().startsWith (prefix))
                items.push_back ({ child->getComponentID(), false });

    for (const auto& id : LayoutStore::getInstance().drawnIds)
        if (id.startsWith (prefix))
            items.push_back ({ id, true });

    // Natural, case-insensitive order, so knob2 sorts before knob10.
    std::sort (items.begin(), items.end(),
               [] (const PageItem& a, const PageItem& b) { return a.id.compareNatural (b.id, false) < 0; });
    return items;
}

void EditorContent::selectPage (int index)
{
    pageIndex = juce::jlimit (0, numPages - 1, index);
    const auto& page = pageAt (pageIndex);
    auto& main = getMainComponent();

    pageItems = collectPageItems();

    juce::Point<int> origin;
    auto bounds = main.getLocalBounds();
    auto* panel = pagePanel (main, page);
    if (panel != nullptr && panel != &main)
    {
        // A sub-panel's bounds are converted to main-component coordinates. Its origin shifts the
        // overlay's item rectangles, and the dimming leaves its area clear.
        bounds = main.getLocalArea (panel->getParentComponent(), panel->getBounds());
        origin = bounds.getPosition();
    }

    auto& overlay = getOverlay();
    overlay.items = pageItems;
    overlay.panelOrigin = origin;
    overlay.panelBounds = bounds;
    overlay.hasPanel = ! isMainPage (page);
    overlay.selectedId.clear();
    overlay.hoveredId.clear();
    overlay.repaint();
    // Undo entries belong to the previous page, so they are dropped with the switch.
    overlay.history.clear();

    fillItemList();
    showSelectionInfo();

    const float zoom = zoomHolder.zoom;
    // Scrolls to the panel's scaled origin with a 20 px margin.
    viewport.setViewPosition ((int) ((float) origin.x * zoom) - 20, (int) ((float) origin.y * zoom) - 20);
}

void EditorContent::fillItemList()
{
    // The +1 skips the dot after the prefix in the list labels.
    const int prefixLength = juce::String (pageAt (pageIndex).prefix).length() + 1;
    auto& store = LayoutStore::getInstance();

    itemsModel.rows.clear();
    for (const auto& item : pageItems)
        itemsModel.rows.push_back ({ item.id.substring (prefixLength) + (item.drawn ? "" : "  [ctrl]"),
                                     store.hasOverride (item.id) });

    itemsList.updateContent();
    itemsList.repaint();
    selectListRow (getOverlay().selectedId);
}

void EditorContent::selectListRow (const juce::String& id)
{
    int row = -1;
    // The last matching row wins; no match leaves every row unselected.
    for (int i = 0; i < (int) pageItems.size(); ++i)
        if (pageItems[(size_t) i].id == id)
            row = i;

    selectOnlyRow (itemsList, row);
    if (row >= 0)
        itemsList.scrollToEnsureRowIsOnscreen (row);
}

void EditorContent::showSelectionInfo()
{
    auto& store = LayoutStore::getInstance();
    const auto id = getOverlay().selectedId;
    const bool selected = id.isNotEmpty();

    selectionIdLabel.setText (selected ? id : juce::String ("nothing selected"), juce::dontSendNotification);

    juce::String builtIn;
    if (selected)
    {
        const auto found = store.defaults.find (id);
        // An id without built-in bounds shows 0, 0, 0 x 0.
        const auto r = found != store.defaults.end() ? found->second : juce::Rectangle<int>();
        builtIn << "built-in: " << r.getX() << ", " << r.getY() << ", " << r.getWidth() << " x " << r.getHeight();
    }
    builtInLabel.setText (builtIn, juce::dontSendNotification);

    const auto r = store.getEffectiveBounds (id);
    const int values[] = { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    const auto fields = getFields();
    for (int i = 0; i < 4; ++i)
    {
        // With nothing selected the fields are emptied and disabled.
        fields[(size_t) i]->setText (selected ? juce::String (values[i]) : juce::String(), juce::dontSendNotification);
        fields[(size_t) i]->setEnabled (selected);
    }

    resetItemButton.setEnabled (selected && store.hasOverride (id));
    showDirtyState();
}

void EditorContent::applyFieldEdits()
{
    auto& overlay = getOverlay();
    const auto id = overlay.selectedId;
    if (id.isEmpty())
        return;

    auto& store = LayoutStore::getInstance();
    const auto current = store.getEffectiveBounds (id);
    const auto typed = typedBounds();
    // Width and height below 1 are raised to 1. When typed or raised bounds equal the stored ones,
    // only the field text is normalised, e.g. 007 back to 7, with no undo entry.
    const auto edited = typed.withSize (juce::jmax (1, typed.getWidth()), juce::jmax (1, typed.getHeight()));

    if (typed == current || edited == current)
    {
        // Show the values as kept: within the layout's range, without leading zeros.
        const int values[] = { current.getX(), current.getY(), current.getWidth(), current.getHeight() };
        const auto fields = getFields();
        for (int i = 0; i < 4; ++i)
            if (fields[(size_t) i]->getText() != juce::String (values[i]))
                fields[(size_t) i]->setText (juce::String (values[i]), juce::dontSendNotification);
        showDirtyState();
        return;
    }

    // Otherwise one undo entry is pushed, and onChange runs the usual relayout and dirty marking.
    overlay.pushUndo (id);
    store.set (id, edited);
    overlay.repaint();
    if (overlay.onChange)
        overlay.onChange();
}
