/*
 * Checks the project's custom widgets, look-and-feel classes, font helper and control factories by
 * painting them into small transparent images and counting or sampling the resulting pixels.
 * Helpers in the anonymous namespace make an 80 by 48 blank ARGB image, paint a component onto it,
 * and count pixels that match a colour test. Most tests set exact bounds and then compare pixel
 * positions against those bounds, so changing a widget's geometry changes the expected
 * coordinates. The tests that use the LayoutStore singleton change shared state, and they reset it
 * before they finish so later tests see the default rectangles.
 */
#include "ui/ControlFactories.h"
#include "ui/Fonts.h"
#include "ui/GainSliderLook.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/LayoutStore.h"
#include "ui/Palette.h"
#include "ui/PlainComboLook.h"
#include "ui/SmallComboLook.h"
#include "ui/TuneLookAndFeel.h"

#include <gtest/gtest.h>

#include "tests/ui/PaintTestUtils.h"

#include <functional>

namespace
{
using juce::Colour;

// The final true clears the image, so every pixel starts fully transparent and any alpha above
// zero means something was drawn there.
juce::Image blankImage() { return juce::Image (juce::Image::ARGB, 80, 48, true); }

// Components wider or taller than 80 by 48 are cut off at the image's edges, so pixel checks only
// make sense inside that area.
juce::Image paintOnBlank (juce::Component& c)
{
    auto image = blankImage();
    juce::Graphics g (image);
    // Passing false keeps the component's own alpha, and this call paints the component's children
    // as well as the component itself.
    c.paintEntireComponent (g, false);
    return image;
}

// Visits every pixel once, so the cost grows with width times height and an empty image gives
// zero.
int countPixels (const juce::Image& image, const std::function<bool (Colour)>& match)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Loose bounds let an antialiased edge of a strong red still count, while greys, golds and the
// darker fills used here do not.
bool isRed (Colour c) { return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110; }

// A smoke test: a failure only means some paint path raised a JUCE assertion, which is collected
// in the watch's log and not thrown.
TEST (Looks, EveryWidgetPaintsAtAnySizeWithoutAssertion)
{
    KnobLookAndFeel knobLook;
    PlainComboLook plainCombo;
    SmallComboLook smallCombo;
    GainSliderLook gainLook;
    TuneLookAndFeel tuneLook;

    DotButton dot (Palette::gold);
    PanelButton textButton ("Load", Palette::gold), speaker ("", Colour (0xff505050));
    speaker.muted = true;
    // bare has no label text, so the text-free layout path is also painted.
    PowerButton power (Palette::gold, "On", 12.0f), bare (Palette::gold, "", 12.0f);
    power.setToggleState (true, juce::dontSendNotification);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    juce::Slider volKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // The "vol" property makes KnobLookAndFeel take its volume-knob drawing path.
    volKnob.getProperties().set ("vol", true);
    juce::Slider gain (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Slider tune (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    juce::TextButton tuneButton ("Snap");
    juce::ComboBox plainBox, smallBox;
    for (auto* box : { &plainBox, &smallBox })
        box->addItemList ({ "Hall", "Room", "Plate" }, 1);
    plainBox.setSelectedId (2);

    knob.setLookAndFeel (&knobLook);
    volKnob.setLookAndFeel (&knobLook);
    gain.setLookAndFeel (&gainLook);
    tune.setLookAndFeel (&tuneLook);
    tuneButton.setLookAndFeel (&tuneLook);
    plainBox.setLookAndFeel (&plainCombo);
    smallBox.setLookAndFeel (&smallCombo);

    juce::Component* widgets[] = { &dot, &textButton, &speaker, &power, &bare, &knob, &volKnob,
                                   &gain, &tune, &tuneButton, &plainBox, &smallBox };
    // The sizes cover ordinary cases, degenerate 1x1 and 3x2 boxes, zero width and zero height,
    // and a negative size placed away from the origin.
    const juce::Rectangle<int> sizes[] = { { 0, 0, 60, 40 }, { 0, 0, 36, 41 }, { 0, 0, 3, 2 }, { 0, 0, 1, 1 },
                                           { 0, 0, 0, 0 }, { 0, 0, 0, 30 }, { 0, 0, 200, 0 }, { 5, 5, -40, -40 } };

    AssertionWatch watch;
    for (auto* w : widgets)
    {
        w->setVisible (true);
        for (auto size : sizes)
        {
            w->setBounds (size);
            paintOnBlank (*w);

            // Each slider is also painted at its minimum, middle and maximum, so the arc and thumb
            // code reaches both ends of its range.
            if (auto* s = dynamic_cast<juce::Slider*> (w))
                for (double proportion : { 0.0, 0.5, 1.0 })
                {
                    s->setValue (s->proportionOfLengthToValue (proportion));
                    paintOnBlank (*w);
                }

            // setState forces the hover and pressed looks without any mouse input; ending on
            // buttonNormal leaves the button as it began.
            if (auto* b = dynamic_cast<juce::Button*> (w))
                for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown, juce::Button::buttonNormal })
                {
                    b->setState (state);
                    paintOnBlank (*w);
                }
        }
    }
    const auto log = watch.take();
    // The whole log is streamed into the failure message, so the failing assertion's text is shown
    // directly.
    EXPECT_EQ (log.find ("JUCE Assertion"), std::string::npos) << log;
}

TEST (Looks, ButtonsNeverTakeTheKeyboardFocus)
{
    auto dot = makeDotButton (Palette::gold);
    auto panel = makePanelButton ("Save", Palette::gold);
    PowerButton power (Palette::gold, "", 12.0f);

    // The casts give the initializer list one element type, because the three pointers have
    // different static types.
    for (juce::Button* b : { static_cast<juce::Button*> (dot.get()), static_cast<juce::Button*> (panel.get()),
                             static_cast<juce::Button*> (&power) })
    {
        EXPECT_FALSE (b->getWantsKeyboardFocus());
        EXPECT_FALSE (b->getMouseClickGrabsKeyboardFocus());
    }

    EXPECT_TRUE (dot->getButtonText().isEmpty());
    // The factory's default dot diameter of 9 is also what the next test's "beyond the circle"
    // pixel depends on.
    EXPECT_EQ (dot->diameter, 9.0f);
    EXPECT_EQ (panel->getButtonText(), "Save");
    EXPECT_FALSE (panel->muted);
    EXPECT_TRUE (power.getClickingTogglesState());
}

TEST (Looks, DotButtonIsACentredCircleThatDarkensWhilePressed)
{
    DotButton dot (Colour (0xff4080c0));
    dot.setBounds (0, 0, 40, 30);

    auto image = blankImage();
    {
        juce::Graphics g (image);
        // paintButton is called directly, with no visibility flag, so only the button's own
        // drawing is tested, without the component paint path.
        dot.paintButton (g, false, false);
    }
    EXPECT_EQ (image.getPixelAt (20, 15), Colour (0xff4080c0));
    // Pixel (26, 15) is 6 px from the centre (20, 15), beyond the 4.5 px radius of a 9 px circle,
    // so it must stay transparent.
    EXPECT_EQ (image.getPixelAt (26, 15).getAlpha(), 0); // beyond the 9 px circle

    image = blankImage();
    {
        juce::Graphics g (image);
        dot.paintButton (g, false, true);
    }
    // A pressed dot must equal darker (0.4) of the base colour exactly, not merely be darker than
    // it.
    EXPECT_EQ (image.getPixelAt (20, 15), Colour (0xff4080c0).darker (0.4f));
}

TEST (Looks, MutedSpeakerIsDimmedAndCrossedOut)
{
    PanelButton speaker ("", Colour (0xff303030));
    speaker.setBounds (0, 0, 40, 40);
    speaker.setVisible (true);

    // The same component is painted twice, changing only muted, so any difference between the two
    // images comes from the muted flag alone.
    const auto loud = paintOnBlank (speaker);
    speaker.muted = true;
    const auto quiet = paintOnBlank (speaker);

    // A point inside the speaker's body (left of centre).
    const auto bodyLoud = loud.getPixelAt (12, 20).getBrightness();
    const auto bodyQuiet = quiet.getPixelAt (12, 20).getBrightness();
    EXPECT_GT (bodyLoud, 0.9f);
    // Muting must cut brightness by more than 0.3 at the same point, and the red cross must reach
    // over 30 pixels.
    EXPECT_LT (bodyQuiet, bodyLoud - 0.3f);

    EXPECT_EQ (countPixels (loud, isRed), 0);
    EXPECT_GT (countPixels (quiet, isRed), 30);
}

TEST (Looks, PowerButtonKeepsItsCircleInTheLeftSquare)
{
    PowerButton power (Colour (0xff20c020), "", 12.0f);
    // With bounds of 70 by 20, the left square is x 0 to 19; the circle must stay there and leave
    // the rest for text.
    power.setBounds (0, 0, 70, 20);
    power.setVisible (true);

    const auto off = paintOnBlank (power);
    // The centre (10, 10) is empty and the top edge (10, 4) is inked while off, so the off state
    // draws a ring and no fill.
    EXPECT_EQ (off.getPixelAt (10, 10).getAlpha(), 0); // only the outline while off
    EXPECT_GT (off.getPixelAt (10, 4).getAlpha(), 0);

    power.setToggleState (true, juce::dontSendNotification);
    const auto on = paintOnBlank (power);
    EXPECT_EQ (on.getPixelAt (10, 10), Colour (0xff20c020));
    // With empty text nothing may be drawn from x 21 rightwards; the clip runs to the image's
    // right edge at 80.
    EXPECT_EQ (countPixels (on.getClippedImage ({ 21, 0, 59, 48 }), [] (Colour c) { return c.getAlpha() > 0; }), 0);
}

TEST (Looks, KnobDrawsItsValueArcOnlyAboveTheMinimum)
{
    KnobLookAndFeel look;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setColour (juce::Slider::rotarySliderFillColourId, Colour (0xffff0000));
    // The arc runs from 1.25 pi to 2.75 pi, a 270 degree sweep that starts at the lower left.
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 40, 40);
    knob.setVisible (true);

    knob.setValue (0.0);
    // At the range minimum the red fill colour must not appear at all, so even a zero-length arc
    // must not be stroked.
    EXPECT_EQ (countPixels (paintOnBlank (knob), isRed), 0);
    knob.setValue (0.5);
    EXPECT_GT (countPixels (paintOnBlank (knob), isRed), 20);

    // createSliderTextBox returns a raw owning pointer, so it is wrapped here to free the label.
    const std::unique_ptr<juce::Label> box (look.createSliderTextBox (knob));
    EXPECT_EQ (box->getFont().getHeight(), 10.0f);
    EXPECT_TRUE (box->getBorderSize().getTop() == 0 && box->getBorderSize().getLeft() == 0);

    // Cleared so the slider no longer points at look while the test's locals are destroyed.
    knob.setLookAndFeel (nullptr);
}

TEST (Looks, SliderThumbsSitAtTheSliderPosition)
{
    GainSliderLook gainLook;
    TuneLookAndFeel tuneLook;
    juce::Slider dummy;
    auto image = blankImage();
    {
        juce::Graphics g (image);
        // A thumb position of 30 is given directly, so the slider passed in only serves as a
        // reference and its own value is ignored.
        gainLook.drawLinearSlider (g, 0, 0, 80, 41, 30.0f, 0.0f, 80.0f, juce::Slider::LinearHorizontal, dummy);
    }
    EXPECT_EQ (image.getPixelAt (30, 20), Colour (0xffc9c9c4));
    EXPECT_EQ (image.getPixelAt (70, 20), Colour (0xff8c8c8c)); // centre line

    image = blankImage();
    {
        juce::Graphics g (image);
        tuneLook.drawLinearSlider (g, 0, 0, 40, 48, 20.0f, 0.0f, 48.0f, juce::Slider::LinearVertical, dummy);
    }
    // For the vertical tune slider, thumb position 20 must put the thumb colour at y 19, and the
    // groove shows lower down at y 40.
    EXPECT_EQ (image.getPixelAt (15, 19), Colour (0xffb3b29c));
    EXPECT_EQ (image.getPixelAt (20, 40), Colour (0xff6a6a6a)); // groove
    EXPECT_EQ (gainLook.getSliderThumbRadius (dummy), 4);
    EXPECT_EQ (tuneLook.getSliderThumbRadius (dummy), 4);
}

TEST (Looks, ComboLooksUseBoldFacesAndLeaveRoomForTheArrow)
{
    PlainComboLook plain;
    SmallComboLook small;
    juce::ComboBox box;
    juce::Label label;
    box.setBounds (0, 0, 120, 20);

    plain.extraFontHeight = 2.0f;
    // The expected 104 of 120 pixels leaves 16 px on the right for the arrow, and the font must
    // grow by the 2 px set as extraFontHeight.
    plain.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 104, 20));
    EXPECT_EQ (label.getFont().getHeight(), 15.0f);
    EXPECT_TRUE (label.getFont().isBold());
    EXPECT_EQ (plain.getPopupMenuFont().getHeight(), 14.5f);
    EXPECT_EQ (small.getComboBoxFont (box).getHeight(), 12.5f);
    EXPECT_TRUE (small.getPopupMenuFont().isBold());
}

TEST (Fonts, MissingTypefaceFallsBackToAnInstalledOne)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE (installed.isEmpty());

    // The typeface name must change while the height and bold flag stay, and the string must have
    // a measurable width, so text can still be drawn.
    const auto standIn = makeFont ("No Such Face 123", 13.0f, juce::Font::bold);
    EXPECT_NE (standIn.getTypefaceName(), "No Such Face 123");
    EXPECT_EQ (standIn.getHeight(), 13.0f);
    EXPECT_TRUE (standIn.isBold());
    EXPECT_GT (standIn.getStringWidthFloat ("Hall"), 0.0f);

    // installed[0] exists because of the assertion above, and a real face must be kept by its name
    // unchanged.
    const auto real = makeFont (installed[0], 12.0f, juce::Font::plain);
    EXPECT_EQ (real.getTypefaceName(), installed[0]);
}

TEST (ControlFactories, PanelTitleFollowsTheLayoutStore)
{
    auto& store = LayoutStore::getInstance();
    const auto inks = [] (const juce::Image& image, juce::Rectangle<int> r)
    { return countPixels (image.getClippedImage (r), [] (Colour c) { return c.getAlpha() > 0; }); };

    auto image = juce::Image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        // Drawing a title under an id registers looktest.title in the store's defaults and
        // drawnIds as a side effect.
        drawPanelTitle (g, "WWWWWW", "looktest");
    }
    EXPECT_GT (inks (image, { 22, 16, 80, 18 }), 50);
    // Equal counts for the whole image and the default box mean no ink falls outside that box.
    EXPECT_EQ (inks (image, { 0, 0, 300, 200 }), inks (image, { 22, 16, 80, 18 }));
    EXPECT_EQ (store.defaults.at ("looktest.title"), juce::Rectangle<int> (22, 16, 80, 18));
    EXPECT_EQ (store.drawnIds.count ("looktest.title"), 1u);

    // This override is stored in the shared singleton, so it must be undone or other tests would
    // see the moved title.
    store.set ("looktest.title", { 150, 100, 80, 18 });
    image = juce::Image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        drawPanelTitle (g, "WWWWWW", "looktest");
    }
    // Reset runs before the checks; EXPECT failures do not return early, so the store is restored
    // whatever the outcome.
    store.resetItem ("looktest.title");
    EXPECT_EQ (inks (image, { 22, 16, 80, 18 }), 0);
    EXPECT_GT (inks (image, { 150, 100, 80, 18 }), 50);
}

struct KnobFixture : public ::testing::Test
{
    // The destructor body runs before any member is destroyed, so the slider drops its pointer to
    // look while both still exist.
    ~KnobFixture() override { knob.slider.setLookAndFeel (nullptr); }

    KnobLookAndFeel look;
    juce::Component parent;
    // Atomic, like a host parameter: makeKnob keeps a pointer to it and writes to it from the
    // slider's value-change path.
    std::atomic<float> param { 0.25f };
    Knob knob;
};

TEST_F (KnobFixture, MakeKnobBuildsATiedRotaryControl)
{
    makeKnob (knob, parent, &look, "reverb.size", "Size", 100, 50, 80, unitSpec ("size", 0.5f), &param, "Room size");
    auto& s = knob.slider;

    EXPECT_EQ (s.getComponentID(), "reverb.size");
    EXPECT_EQ (knob.labelId, "reverb.size.label");
    EXPECT_EQ (knob.label, "Size");
    EXPECT_EQ (s.getParentComponent(), &parent);
    EXPECT_TRUE (s.isVisible());
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (82, 36, 36, 41));
    EXPECT_EQ (&s.getLookAndFeel(), &look);
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // 3.926991 is 1.25 pi and 8.63938 is 2.75 pi, the same 270 degree sweep used in the arc test
    // above.
    EXPECT_NEAR (s.getRotaryParameters().startAngleRadians, 3.926991f, 1e-5f);
    EXPECT_NEAR (s.getRotaryParameters().endAngleRadians, 8.63938f, 1e-5f);
    EXPECT_TRUE (s.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (s.isTextBoxEditable());
    EXPECT_EQ (s.getTextBoxWidth(), 36);
    EXPECT_EQ (s.getTextBoxHeight(), 12);
    EXPECT_FALSE (static_cast<bool> (s.getProperties()["vol"]));
    EXPECT_EQ (s.getTooltip(), "Room size");
    EXPECT_TRUE (s.isDoubleClickReturnEnabled());
    EXPECT_EQ (s.getDoubleClickReturnValue(), 0.5);
    EXPECT_NEAR (s.valueToProportionOfLength (0.5), 0.5, 1e-9); // linear without a mid-point

    auto image = blankImage();
    juce::Graphics g (image);
    // Drawing the label records its default rectangle in the store, and that rectangle is then
    // read back.
    drawKnobLabel (g, knob);
    EXPECT_EQ (LayoutStore::getInstance().defaults.at ("reverb.size.label"), juce::Rectangle<int> (75, 73, 50, 14));

    EXPECT_EQ (s.getValue(), 0.25);
    // Building the knob and reading the value must leave param unchanged; only a change notified
    // through the slider writes it back.
    EXPECT_EQ (param.load(), 0.25f); // reading the parameter writes nothing
    s.setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (param.load(), 0.75f);
}

TEST_F (KnobFixture, KnobClampsOutOfRangeValuesAndSkewsToItsMidPoint)
{
    param = 9000.0f;
    makeKnob (knob, parent, &look, "attack.a", "Attack", 30, 30, 60, millisecondsSpec ("a", 10.0f), &param, {});
    auto& s = knob.slider;

    // Starting from 9000, the slider clamps to 5000 and must do so without a value-change write to
    // param.
    EXPECT_EQ (s.getValue(), 5000.0);
    // A skew places 500 ms at mid-travel on a 0 to 5000 range, where a linear range would have
    // 2500 there.
    EXPECT_NEAR (s.valueToProportionOfLength (500.0), 0.5, 1e-9);

    // Values outside the range, in either direction, are clamped by the slider before they reach
    // param, so param gets 0 and 5000.
    s.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_EQ (param.load(), 0.0f);
    s.setValue (7000.0, juce::sendNotificationSync);
    EXPECT_EQ (param.load(), 5000.0f);
}
} // namespace
