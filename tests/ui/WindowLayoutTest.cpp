#include <gtest/gtest.h>

#include "ui/LayoutStore.h"
#include "ui/MainComponent.h"

#include <functional>
#include <vector>

// The window as it opens with no layout file: panels side by side, every control
// reachable by the mouse and every text whole in the font the system really has.

namespace
{
// One drawn glyph: its number, the font's horizontal squash and where it landed.
struct DrawnGlyph
{
    int glyph;
    float horizontalScale;
    juce::Rectangle<float> box;
    juce::Font font;
};

// A software renderer that records the glyphs drawn instead of drawing them.
struct GlyphRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    explicit GlyphRecorder (juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void setFont (const juce::Font& f) override
    {
        font = f;
        juce::LowLevelGraphicsSoftwareRenderer::setFont (f);
    }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyph, outline);
        const auto scale = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight());
        glyphs.push_back ({ glyph, font.getHorizontalScale(), outline.getBoundsTransformed (scale.followedBy (t)), font });
    }

    juce::Font font;
    std::vector<DrawnGlyph> glyphs;
};

// Readable form of a glyph run, for messages.
juce::String textOf (const std::vector<DrawnGlyph>& glyphs)
{
    juce::String text;

    for (const auto& g : glyphs)
    {
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        juce::juce_wchar found = '?';

        for (juce::juce_wchar c = 33; c < 0x2027 && found == '?'; c = c == 126 ? 0xb1 : c == 0xb1 ? 0x2026 : c + 1)
        {
            numbers.clearQuick();
            offsets.clearQuick();
            g.font.getGlyphPositions (juce::String::charToString (c), numbers, offsets);
            if (! numbers.isEmpty() && numbers[0] == g.glyph)
                found = c;
        }

        text += juce::String::charToString (found);
    }

    return text;
}

// The component's own painting (not its children's), at its size.
std::vector<DrawnGlyph> ownGlyphs (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    GlyphRecorder recorder (image);
    juce::Graphics g (recorder);
    c.paint (g);
    return recorder.glyphs;
}

bool sameText (const std::vector<DrawnGlyph>& a, const std::vector<DrawnGlyph>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].glyph != b[i].glyph || a[i].horizontalScale != b[i].horizontalScale)
            return false;

    return true;
}

bool isShownIn (const juce::Component& c, const juce::Component& root)
{
    for (auto* p = &c; p != &root; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;

    return true;
}

void forEachShownDescendant (juce::Component& root, juce::Component& c, const std::function<void (juce::Component&)>& f)
{
    for (auto* child : c.getChildren())
    {
        if (! isShownIn (*child, root))
            continue;

        f (*child);
        forEachShownDescendant (root, *child, f);
    }
}

// The checks of one window state; each returns how many items it checked.
using WindowCheck = std::function<int (MainComponent&, const juce::String&)>;

juce::String nameOf (const juce::Component& c)
{
    juce::String name;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        name = (p->getComponentID().isNotEmpty() ? p->getComponentID() : juce::String (typeid (*p).name())) + "/" + name;
    return name;
}

// Paints the component's own texts twice: as laid out, and once more with the
// component and every text rectangle it asked the layout store for made far
// wider. A text that is cut, squeezed or shortened with an ellipsis draws other
// glyphs the first time. A text must also stay inside the component and off its
// controls, which would clip or hide it. Returns the number of glyphs drawn.
int expectOwnTextsWhole (juce::Component& c, const juce::String& state)
{
    auto& store = LayoutStore::getInstance();
    const auto bounds = c.getBounds();
    store.drawnIds.clear();
    const auto asLaidOut = ownGlyphs (c);
    const auto ids = store.drawnIds;

    for (const auto& g : asLaidOut)
    {
        EXPECT_TRUE (c.getLocalBounds().toFloat().expanded (1.0f).contains (g.box))
            << state << ": text \"" << textOf (asLaidOut) << "\" leaves " << nameOf (c) << " "
            << c.getLocalBounds().toString() << " at " << g.box.toString();

        for (auto* child : c.getChildren())
        {
            // A combo box draws the text shown with nothing chosen over its empty label.
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isEmpty())
                continue;

            EXPECT_FALSE (child->isVisible() && child->getBounds().toFloat().reduced (1.0f).intersects (g.box))
                << state << ": text \"" << textOf (asLaidOut) << "\" of " << nameOf (c) << " runs under "
                << nameOf (*child) << " " << child->getBounds().toString() << " at " << g.box.toString();
        }
    }

    for (const auto& id : ids)
    {
        const auto r = store.getEffectiveBounds (id);
        store.overrides[id] = r.withWidth (r.getWidth() + 2000);
    }

    c.setSize (bounds.getWidth() + 2000, bounds.getHeight());
    const auto wide = ownGlyphs (c);

    for (const auto& id : ids)
        store.overrides.erase (id);
    c.setBounds (bounds);

    EXPECT_TRUE (sameText (asLaidOut, wide))
        << state << ": " << nameOf (c) << " shows \"" << textOf (asLaidOut) << "\" instead of \""
        << textOf (wide) << "\"";
    return (int) asLaidOut.size();
}

// Returns the number of components that drew a text.
int expectEveryTextWhole (MainComponent& main, const juce::String& state)
{
    int texts = 0;
    forEachShownDescendant (main, main, [&] (juce::Component& c)
    {
        if (expectOwnTextsWhole (c, state) > 0)
            ++texts;
    });
    return texts;
}

// Every item of every shown choice box, shown in the box. Returns the number of items
// that drew their text.
int expectEveryChoiceWhole (MainComponent& main, const juce::String& state)
{
    int items = 0;
    forEachShownDescendant (main, main, [&] (juce::Component& c)
    {
        auto* box = dynamic_cast<juce::ComboBox*> (&c);
        if (box == nullptr)
            return;

        const auto selected = box->getSelectedId();
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            box->setSelectedItemIndex (i, juce::dontSendNotification);
            int glyphs = 0;
            for (auto* label : box->getChildren())
                glyphs += expectOwnTextsWhole (*label, state + ", item " + box->getItemText (i));
            if (glyphs > 0)
                ++items;
        }
        box->setSelectedId (selected, juce::dontSendNotification);
    });
    return items;
}

// The mouse reaches every control with a layout id at its centre. Returns the number
// of controls.
int expectEveryControlReachable (MainComponent& main, const juce::String& state)
{
    int controls = 0;
    forEachShownDescendant (main, main, [&] (juce::Component& c)
    {
        if (c.getComponentID().isEmpty() || c.getParentComponent() == &main || &c == main.ioPanel.get())
            return;

        ++controls;
        const auto centre = main.getLocalArea (c.getParentComponent(), c.getBounds()).getCentre();
        auto* hit = main.getComponentAt (centre);
        EXPECT_TRUE (hit != nullptr && (hit == &c || c.isParentOf (hit)))
            << state << ": " << nameOf (c) << " at " << centre.toString() << " is covered by "
            << (hit != nullptr ? nameOf (*hit) : juce::String ("nothing"));
    });
    return controls;
}

// The window's states: as opened, each curve flap open, individual partials, the widest
// values. The check must find items in every state, and as opened exactly asOpened.
void forEachWindowState (const WindowCheck& checkState, int asOpened)
{
    const auto check = [&checkState] (MainComponent& m, const juce::String& state)
    {
        const auto checked = checkState (m, state);
        EXPECT_GT (checked, 0) << state << ": nothing checked";
        return checked;
    };

    MainComponent main (false);
    main.setVisible (true);
    EXPECT_EQ (check (main, "default"), asOpened) << "items checked in the window as opened";

    main.showCurves (0);
    check (main, "volume flap open");
    main.showCurves (1);
    check (main, "partials flap open");
    main.showCurves (1);

    main.partialsPanel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    check (main, "individual partials");

    // The widest values: offsets at the limits, tune mode on, each filter type.
    auto& tracker = main.engine.intervalTracker;
    for (int k = 0; k < 12; ++k)
        tracker.intervalCents[k] = k % 2 == 0 ? 600.0f : -599.99f;
    tracker.tuneMode = true;
    tracker.microtuning = true;
    main.tuningPanel.timerCallback();
    check (main, "tuned");

    for (int type = 0; type < 8; ++type)
    {
        for (auto& filter : main.engine.filters)
            filter.type = type;
        check (main, "filter type " + juce::String (type));
    }
}
} // namespace

TEST (WindowLayout, NoTwoPanelsOverlap)
{
    MainComponent main (false);

    std::vector<juce::Component*> panels;
    for (auto* child : main.getChildren())
        if (child != main.ioPanel.get())
            panels.push_back (child);

    // The keyboard strip's parts lie on the whole-window panel behind the others.
    for (auto* child : main.ioPanel->getChildren())
        panels.push_back (child);
    EXPECT_EQ (panels.size(), 19u) << "the panels, the flaps and the parts of the keyboard strip";

    for (bool flapsOpen : { false, true })
    {
        if (flapsOpen)
            main.showCurves (0);

        for (size_t i = 0; i < panels.size(); ++i)
        {
            EXPECT_TRUE (main.getLocalBounds().contains (panels[i]->getBounds()) || ! panels[i]->isVisible())
                << nameOf (*panels[i]) << " " << panels[i]->getBounds().toString();

            for (size_t j = i + 1; j < panels.size(); ++j)
                EXPECT_FALSE (panels[i]->getBounds().intersects (panels[j]->getBounds())
                              && panels[i]->isVisible() && panels[j]->isVisible())
                    << nameOf (*panels[i]) << " " << panels[i]->getBounds().toString() << " and "
                    << nameOf (*panels[j]) << " " << panels[j]->getBounds().toString();
        }
    }
}

TEST (WindowLayout, EveryControlIsReachableAtItsCentre)
{
    forEachWindowState (expectEveryControlReachable, 102); // controls with a layout id
}

TEST (WindowLayout, EveryTextIsWholeInTheFontUsed)
{
    forEachWindowState (expectEveryTextWhole, 86); // components that draw a text
}

TEST (WindowLayout, EveryChoiceShowsWholeInItsBox)
{
    forEachWindowState (expectEveryChoiceWhole, 16); // items of the choice boxes
}

TEST (WindowLayout, FitsTheScreenWithAFlapOpen)
{
    MainComponent main (false);
    main.showCurves (0);
    EXPECT_LE (main.getWidth(), 1920);
    EXPECT_LE (main.getHeight(), 1080);
    EXPECT_EQ (main.volumeFlap->getBounds(), main.getLocalBounds().removeFromRight (240));
}
