/*
 * Tests the layout editor's page handling and the small list widget it uses. The fixture builds a
 * fresh EditorContent at 1700 x 940 on top of EditorTest. Each test selects a page, sometimes
 * paints a panel and runs the timer callback so drawn items get listed, then checks the item list,
 * the canvas overlay's selection and panel geometry, the info fields and the LayoutStore
 * overrides. The store is a process-wide singleton, so tests that add entries remove them again or
 * undo their edits. A last test, without the fixture, checks SimpleList's row callback and its
 * painting of out-of-range rows.
 */
#include <gtest/gtest.h>

#include "editor/CanvasOverlay.h"
#include "editor/EditorContent.h"
#include "editor/EditorPalette.h"
#include "editor/LayoutPage.h"
#include "editor/SimpleList.h"
#include "tests/editor/EditorTest.h"
#include "ui/LayoutStore.h"
#include "ui/MainComponent.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

// Row numbers in the page list, as passed to selectPage.
constexpr int mainPage = 0, waveformsPage = 1, filtersPage = 3, reverbPage = 6;

// An editor content with no layout file and no overrides in the process's store.
class EditorPagesTest : public EditorTest
{
protected:
    // The base setup runs first so the editor is built on whatever it prepares, and a new editor
    // per test keeps selection and undo state from leaking between tests; the fixed size gives the
    // geometry the scroll test expects.
    void SetUp() override
    {
        EditorTest::SetUp();
        content = std::make_unique<EditorContent>();
        content->setSize (1700, 940);
    }

    void TearDown() override
    {
        // The editor is destroyed before the base teardown, the reverse of the setup order.
        content.reset();
        EditorTest::TearDown();
    }

    CanvasOverlay& overlay() { return content->getOverlay(); }
    MainComponent& main() { return content->getMainComponent(); }

    // Linear search of pageItems; the index also addresses itemsModel rows, which have the same
    // length, and -1 means the id is not listed, so callers assert it is non-negative before
    // indexing.
    int rowOf (const juce::String& id) const
    {
        for (size_t i = 0; i < content->pageItems.size(); ++i)
            if (content->pageItems[i].id == id)
                return (int) i;
        return -1;
    }

    // Paints the page's panel once, so its drawn items register, and lets the timer list them.
    void paintPanelAndTick (const juce::String& key)
    {
        auto* panel = findPagePanel (main(), key);
        ASSERT_NE (panel, nullptr) << key;
        // Rendering a snapshot runs the panel's paint code, which is what registers its drawn
        // items with the store; the timer callback then rebuilds the list to include them.
        panel->createComponentSnapshot (panel->getLocalBounds());
        content->timerCallback();
    }

    // The singleton outlives each test, so anything a test writes here is seen by later tests
    // unless removed.
    LayoutStore& store = LayoutStore::getInstance();
    std::unique_ptr<EditorContent> content;
};
} // namespace

TEST_F (EditorPagesTest, PanelKeysFindTheMainComponentsPanels)
{
    struct Case { const char* key; juce::Component* panel; };
    const Case cases[] = {
        { "waveforms", &main().waveformsPanel }, { "tuning", &main().tuningPanel },
        { "filters", &main().filtersPanel },     { "spectro", &main().spectroscopePanel },
        { "partials", &main().partialsPanel },   { "reverb", &main().reverbPanel },
        { "attack", &main().attackPanel },       { "strings", &main().stringsPanel },
        { "expression", &main().expressionPanel }, { "presets", &main().presetPanel },
        { "output", main().outputPanel.get() },  { "io", main().ioPanel.get() },
    };

    // Every key must map to exactly its own panel, and each panel must sit directly inside the
    // main component.
    for (const auto& k : cases)
    {
        ASSERT_NE (k.panel, nullptr) << k.key;
        EXPECT_EQ (findPagePanel (main(), k.key), k.panel) << k.key;
        EXPECT_EQ (k.panel->getParentComponent(), &main()) << k.key;
    }

    // Lookup is case sensitive, and the main page has no panel of its own.
    EXPECT_EQ (findPagePanel (main(), "Waveforms"), nullptr);
    EXPECT_EQ (findPagePanel (main(), "nonsense"), nullptr);
    EXPECT_EQ (findPagePanel (main(), "main"), nullptr);
}

TEST_F (EditorPagesTest, ThePageListHoldsTheThirteenPagesInOrder)
{
    ASSERT_EQ (content->pagesModel.rows.size(), layoutPages.size());
    EXPECT_EQ (content->pagesModel.rows[0].text, "Main window");
    EXPECT_EQ (content->pagesModel.rows[12].text, "Keyboard & pedal");

    // A page has an empty panel key exactly when its prefix is "main".
    for (const auto& page : layoutPages)
        EXPECT_EQ (juce::String (page.panelKey).isEmpty(), juce::String (page.prefix) == "main") << page.title;
}

TEST_F (EditorPagesTest, WaveformsPageListsItsControlsAndDrawnItemsAfterThePrefix)
{
    content->selectPage (waveformsPage);
    paintPanelAndTick ("waveforms");

    const int detune = rowOf ("waveforms.saw.detune");
    const int title = rowOf ("waveforms.title");
    ASSERT_GE (detune, 0);
    ASSERT_GE (title, 0);
    // Row text drops the page prefix; controls get a "  [ctrl]" tag and drawn items none.
    EXPECT_EQ (content->itemsModel.rows[(size_t) detune].text, "saw.detune  [ctrl]");
    EXPECT_EQ (content->itemsModel.rows[(size_t) title].text, "title");
    EXPECT_TRUE (content->pageItems[(size_t) title].drawn);

    // Every item is a direct child control of the panel or a drawn item the store knows.
    auto& panel = main().waveformsPanel;
    ASSERT_EQ (content->itemsModel.rows.size(), content->pageItems.size());
    size_t controls = 0;
    for (const auto& item : content->pageItems)
    {
        EXPECT_TRUE (item.id.startsWith ("waveforms.")) << item.id;
        if (item.drawn)
            EXPECT_EQ (store.drawnIds.count (item.id), 1u) << item.id;
        else
        {
            ++controls;
            EXPECT_NE (panel.findChildWithID (item.id), nullptr) << item.id;
            EXPECT_EQ (store.defaults.count (item.id), 1u) << item.id;
        }
    }

    // ... and every control of the panel is listed.
    const auto& children = panel.getChildren();
    // Only children with a non-empty component ID count, so the listed controls are exactly the
    // panel's ID-bearing children.
    EXPECT_EQ (controls, (size_t) std::count_if (children.begin(), children.end(),
                                                 [] (auto* c) { return c->getComponentID().isNotEmpty(); }));
    EXPECT_GT (controls, 0u);

    // Moving the knob 5 px right creates an override; layoutEdited must run for the list's moved
    // flags to reflect it.
    store.set ("waveforms.saw.detune", store.getEffectiveBounds ("waveforms.saw.detune").translated (5, 0));
    content->layoutEdited();
    EXPECT_TRUE (content->itemsModel.rows[(size_t) detune].moved);
    EXPECT_FALSE (content->itemsModel.rows[(size_t) title].moved);
}

TEST_F (EditorPagesTest, ItemsSortByNumberValueAndIgnoreCase)
{
    content->selectPage (waveformsPage);
    // Asking the store for bounds under a new id records it as a drawn item with these defaults,
    // which the cleanup below removes.
    for (const char* id : { "waveforms.zz10", "waveforms.zz2", "waveforms.ZZ3" })
        store.getBounds (id, { 0, 0, 5, 5 });
    content->timerCallback();

    const int two = rowOf ("waveforms.zz2"), three = rowOf ("waveforms.ZZ3"), ten = rowOf ("waveforms.zz10");
    // Cleanup runs before the assertions so a failing check cannot leave these ids in the shared
    // store.
    for (const char* id : { "waveforms.zz10", "waveforms.zz2", "waveforms.ZZ3" })
    {
        store.drawnIds.erase (id);
        store.defaults.erase (id);
    }

    ASSERT_GE (two, 0);
    // Expected order zz2, ZZ3, zz10: digits compare as numbers (2 < 3 < 10) and case is ignored,
    // so ZZ3 falls between the two lower-case ids.
    EXPECT_EQ (three, two + 1);
    EXPECT_EQ (ten, two + 2);
}

TEST_F (EditorPagesTest, MainPageListsThePanelsButNotTheKeyboardPanel)
{
    content->selectPage (mainPage);

    EXPECT_GE (rowOf ("main.waveforms"), 0);
    EXPECT_GE (rowOf ("main.filters"), 0);
    EXPECT_GE (rowOf ("main.presets"), 0);
    // The io panel has no component ID, which is why it is left out of the main page's list.
    EXPECT_TRUE (main().ioPanel->getComponentID().isEmpty());
    size_t panels = 0;
    for (const auto& item : content->pageItems)
    {
        EXPECT_TRUE (item.id.startsWith ("main.")) << item.id;
        if (! item.drawn)
            ++panels;
    }
    EXPECT_EQ (panels, 11u); // every panel but the keyboard's; drawn items once painted

    // On the main page the overlay has no panel and covers the whole main component from the
    // origin.
    EXPECT_FALSE (overlay().hasPanel);
    EXPECT_EQ (overlay().panelOrigin, juce::Point<int>());
    EXPECT_EQ (overlay().panelBounds, main().getLocalBounds());
}

TEST_F (EditorPagesTest, SelectingAPageScrollsItsPanelTwentyPixelsIntoTheView)
{
    content->selectPage (filtersPage);
    EXPECT_TRUE (overlay().hasPanel);
    // The filters panel's built-in bounds start at (339, 28); scrolling it 20 px into view gives a
    // vertical position of 28 - 20 = 8.
    EXPECT_EQ (overlay().panelOrigin, juce::Point<int> (339, 28));
    EXPECT_EQ (overlay().panelBounds, Rect (339, 28, 514, 240));
    EXPECT_EQ (content->viewport.getViewPosition(), juce::Point<int> (0, 8)); // at 100% only the height scrolls

    content->zoomBox.setSelectedId (3, juce::sendNotificationSync);
    content->selectPage (mainPage);
    EXPECT_EQ (content->viewport.getViewPosition(), juce::Point<int>());
    content->selectPage (filtersPage);
    // The expected position fits the panel origin scaled by two less 20: 339 * 2 - 20 = 658 and 28
    // * 2 - 20 = 36; going back to the main page resets the view to the origin.
    EXPECT_EQ (content->viewport.getViewPosition(), juce::Point<int> (658, 36));
}

TEST_F (EditorPagesTest, APageChangeClearsTheSelectionAndTheUndoHistory)
{
    content->selectPage (waveformsPage);
    overlay().selectItem ("waveforms.saw.detune");
    overlay().pushUndo ("waveforms.saw.detune");
    content->showSelectionInfo();
    ASSERT_EQ (content->selectionIdLabel.getText(), "waveforms.saw.detune");

    // Switching pages must drop the selection and the undo history, and leave the fields empty and
    // disabled.
    content->selectPage (reverbPage);
    EXPECT_TRUE (overlay().selectedId.isEmpty());
    EXPECT_TRUE (overlay().history.empty());
    EXPECT_EQ (content->selectionIdLabel.getText(), "nothing selected");
    EXPECT_TRUE (content->builtInLabel.getText().isEmpty());
    EXPECT_TRUE (content->wField.getText().isEmpty());
    EXPECT_FALSE (content->wField.isEnabled());
    EXPECT_FALSE (content->resetItemButton.isEnabled());
    EXPECT_EQ (content->itemsList.getNumSelectedRows(), 0);
}

TEST_F (EditorPagesTest, SelectionInfoShowsBuiltInAndEffectiveBounds)
{
    content->selectPage (mainPage);
    store.set ("main.filters", { 300, 20, 514, 240 });
    content->layoutEdited();
    overlay().selectItem ("main.filters");
    content->showSelectionInfo();

    // The built-in label shows the recorded default bounds while the fields show the effective
    // override; reset is enabled because an override exists.
    EXPECT_EQ (content->builtInLabel.getText(), "built-in: 339, 28, 514 x 240");
    EXPECT_EQ (content->xField.getText(), "300");
    EXPECT_EQ (content->yField.getText(), "20");
    EXPECT_TRUE (content->resetItemButton.isEnabled());

    // A control whose built-in bounds were never recorded.
    juce::Component stray;
    stray.setComponentID ("main.zzStray");
    // A child with an ID but no recorded default is listed after the timer tick and shows all-zero
    // bounds with reset disabled.
    main().addChildComponent (stray);
    content->timerCallback();
    overlay().selectItem ("main.zzStray");
    content->showSelectionInfo();
    EXPECT_EQ (content->builtInLabel.getText(), "built-in: 0, 0, 0 x 0");
    EXPECT_EQ (content->hField.getText(), "0");
    EXPECT_FALSE (content->resetItemButton.isEnabled());
    // The stray is a local, so it is detached from the main component before it goes out of scope.
    main().removeChildComponent (&stray);
}

TEST_F (EditorPagesTest, ListAndCanvasKeepOneSelection)
{
    content->selectPage (waveformsPage);
    const int detune = rowOf ("waveforms.saw.detune");
    ASSERT_GE (detune, 0);

    // A click on a list row selects on the canvas.
    content->itemsList.selectRow (detune);
    EXPECT_EQ (overlay().selectedId, "waveforms.saw.detune");
    EXPECT_EQ (content->selectionIdLabel.getText(), "waveforms.saw.detune");

    // Tab on the canvas moves the list's row.
    EXPECT_TRUE (overlay().keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    // Tab moves to the next item and wraps from the last row to the first.
    const int next = (detune + 1) % (int) content->pageItems.size();
    EXPECT_EQ (overlay().selectedId, content->pageItems[(size_t) next].id);
    EXPECT_EQ (content->itemsList.getSelectedRow(), next);
    EXPECT_EQ (content->selectionIdLabel.getText(), overlay().selectedId);

    // Escape empties both, and the fields.
    EXPECT_TRUE (overlay().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (content->itemsList.getNumSelectedRows(), 0);
    EXPECT_TRUE (content->xField.getText().isEmpty());
    EXPECT_FALSE (content->xField.isEnabled());
}

TEST_F (EditorPagesTest, FieldEditsWriteThroughTheStoreAndReLayOutThePanel)
{
    content->selectPage (waveformsPage);
    const juce::String id ("waveforms.saw.detune");
    auto* knob = main().waveformsPanel.findChildWithID (id);
    ASSERT_NE (knob, nullptr);
    const auto builtIn = knob->getBounds();
    overlay().selectItem (id);
    content->showSelectionInfo();

    struct Case { const char *x, *y, *w, *h; Rect expected; };
    // Cases apply cumulatively; a null leaves that field as the previous case left it, so x stays
    // -12. Unparsable y text gives 0, width 0 or "-" gives 1, and height 777777 is clamped to
    // 10000.
    const Case cases[] = {
        { "-12", nullptr, nullptr, nullptr, { -12, builtIn.getY(), builtIn.getWidth(), builtIn.getHeight() } },
        { nullptr, "abc", "0", nullptr, { -12, 0, 1, builtIn.getHeight() } },
        { nullptr, "", "-", "777777", { -12, 0, 1, 10000 } }, // height kept within the range
    };

    for (const auto& k : cases)
    {
        const std::pair<juce::TextEditor*, const char*> edits[] = {
            { &content->xField, k.x }, { &content->yField, k.y }, { &content->wField, k.w }, { &content->hField, k.h } };
        for (const auto& [field, text] : edits)
            if (text != nullptr)
                field->setText (text, juce::dontSendNotification);

        content->applyFieldEdits();
        EXPECT_EQ (store.getEffectiveBounds (id), k.expected);
        EXPECT_EQ (knob->getBounds(), k.expected);
    }
    // Each apply pushed one undo entry, and the clamped height is written back into its field.
    EXPECT_EQ (overlay().history.size(), 3u);
    EXPECT_EQ (content->hField.getText(), "10000");

    // Undo goes back through the same re-layout.
    while (! overlay().history.empty())
        overlay().undo();
    EXPECT_EQ (knob->getBounds(), builtIn);
    EXPECT_FALSE (store.hasOverride (id));
}

TEST (SimpleListRows, OnlyARealRowCallsTheRowActionAndOutOfRangeRowsPaintNothing)
{
    SimpleList list;
    list.rows = { { "first", false }, { "moved", true } };
    std::vector<int> called;
    list.onRowSelected = [&] (int row) { called.push_back (row); };

    // Row -1 means no selection, so only the real row reaches the callback.
    list.selectedRowsChanged (1);
    list.selectedRowsChanged (-1);
    EXPECT_EQ (called, (std::vector<int> { 1 }));
    EXPECT_EQ (list.getNumRows(), 2);

    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (image);
        // Rows past the end and -1 draw nothing, leaving the cleared image transparent.
        list.paintListBoxItem (2, g, 200, 20, true);
        list.paintListBoxItem (-1, g, 200, 20, true);
    }
    EXPECT_EQ (image.getPixelAt (100, 10).getAlpha(), 0);

    {
        juce::Graphics g (image);
        // A real row that is selected and moved paints its right edge in a fixed colour checked
        // below.
        list.paintListBoxItem (1, g, 200, 20, true);
    }
    EXPECT_EQ (image.getPixelAt (199, 10), juce::Colour (0xff3d4a63));
}
