#include "editor/EditorWindow.h"

#include "editor/EditorContent.h"
#include "editor/EditorPalette.h"
#include "ui/platform/X11WindowMends.h"

#include <cmath>

namespace
{
constexpr int maxWidth = 1700;
constexpr int maxHeight = 940;
constexpr int frameCheckMs = 50;
constexpr int maxFrameChecks = 100;
const juce::String appName ("OrvantaLayout");
}

EditorWindow::EditorWindow()
    : juce::DocumentWindow (appName, EditorPalette::background, juce::DocumentWindow::allButtons, false)
{
    // The window joins the desktop only once it has its size, so it never shows at a default one.
    setUsingNativeTitleBar (true);

    content = new EditorContent();
    content->onDirtyChanged = [this] (bool isDirty) { setName (isDirty ? appName + " *" : appName); };
    content->onDirtyChanged (content->hasUnsavedChanges()); // changes kept from last time start unsaved
    setContentOwned (content, false);
    setResizable (true, true);

    fitToWorkArea();
    addToDesktop();
    setVisible (true);
    startTimer (frameCheckMs);
}

juce::Rectangle<int> EditorWindow::boundsForWorkArea (juce::Rectangle<int> workArea, juce::BorderSize<int> frame)
{
    const int width = juce::jlimit (0, maxWidth, workArea.getWidth() - frame.getLeftAndRight());
    const int height = juce::jlimit (0, maxHeight, workArea.getHeight() - frame.getTopAndBottom());
    const auto outer = workArea.withSizeKeepingCentre (width + frame.getLeftAndRight(), height + frame.getTopAndBottom());
    return frame.subtractedFrom (outer);
}

juce::Rectangle<int> EditorWindow::boundsForPixels (juce::Rectangle<int> workArea, juce::Rectangle<int> pixelArea, double scale,
                                                    juce::BorderSize<int> pixelFrame, const PixelMapping& toPixels)
{
    // The frame in whole units, rounded up on the left and the top and across each axis:
    // the content's first unit then starts far enough in, wherever its pixels start. Its
    // pixels, place and size rounded each on its own, can still end a pixel over on the
    // right or at the bottom; the loop takes that back.
    const auto units = [scale] (int pixels) { return (int) std::ceil (pixels / scale - 1.0e-9); };
    const int left = units (pixelFrame.getLeft()), top = units (pixelFrame.getTop());
    auto bounds = boundsForWorkArea (workArea, { top, left, units (pixelFrame.getTopAndBottom()) - top,
                                                 units (pixelFrame.getLeftAndRight()) - left });

    while (! bounds.isEmpty())
    {
        const auto outer = pixelFrame.addedTo (toPixels (bounds));
        const bool wide = outer.getRight() > pixelArea.getRight();
        const bool tall = outer.getBottom() > pixelArea.getBottom();
        if (! wide && ! tall)
            break;

        bounds.setSize (bounds.getWidth() - (wide ? 1 : 0), bounds.getHeight() - (tall ? 1 : 0));
    }

    return bounds;
}

void EditorWindow::fitToWorkArea()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getPrimaryDisplay();
    if (display == nullptr)
    {
        fitted = boundsForWorkArea ({ maxWidth, maxHeight }, {});
        setBounds (fitted);
        return;
    }

    // How far the window, frame included, reaches beyond the pixels asked for its content.
    // The framework keeps the window manager's frame in its own units, each side rounded
    // down, and asks for the window that far left of and above the content's place: what
    // the rounding lost there comes out on the right and at the bottom.
    juce::BorderSize<int> frame;
    if (const auto* peer = getPeer())
    {
        if (const auto known = peer->getFrameSizeIfPresent(); known && ! known->isEmpty())
        {
            frame = known->multipliedBy (peer->getPlatformScaleFactor());
            if (const auto pixels = X11WindowMends::frameInPixels (*peer))
            {
                frame.setRight (pixels->getLeftAndRight() - frame.getLeft());
                frame.setBottom (pixels->getTopAndBottom() - frame.getTop());
            }
        }
    }

    // As the framework places a window: into the desktop's scale, each value rounded on
    // its own, then into the display's pixels.
    const auto desktopScale = getDesktopScaleFactor();
    const auto placed = [&displays, display, desktopScale] (juce::Rectangle<int> r)
    {
        const juce::Rectangle<int> scaled (juce::roundToInt ((float) r.getX() * desktopScale),
                                           juce::roundToInt ((float) r.getY() * desktopScale),
                                           juce::roundToInt ((float) r.getWidth() * desktopScale),
                                           juce::roundToInt ((float) r.getHeight() * desktopScale));
        return displays.logicalToPhysical (scaled, display);
    };

    fitted = boundsForPixels (display->userArea, placed (display->userArea), display->scale, frame, placed);
    setBounds (fitted);
}

void EditorWindow::timerCallback()
{
    const auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    const bool known = frame && ! frame->isEmpty();

    if (known)
    {
        // Where the window manager put the window, it stands as fitted or moved by its frame:
        // anywhere else, or at another size, the user has placed it, and it stays. Shown
        // before its frame was known, it has the frame's corner where the content was to go:
        // where the frame fits so (with a unit to spare for rounding), it stays too.
        const auto moved = getPosition() - fitted.getPosition();
        const bool asPlaced = getWidth() == fitted.getWidth() && getHeight() == fitted.getHeight()
                              && juce::isPositiveAndNotGreaterThan (moved.x, frame->getLeft() + 1)
                              && juce::isPositiveAndNotGreaterThan (moved.y, frame->getTop() + 1);
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto shown = fitted.withSize (fitted.getWidth() + frame->getLeftAndRight() + 2,
                                            fitted.getHeight() + frame->getTopAndBottom() + 2);
        if (asPlaced && (display == nullptr || ! display->userArea.contains (shown)))
            fitToWorkArea();
    }

    if (known || ++frameChecks >= maxFrameChecks)
        stopTimer();
}

EditorWindow::~EditorWindow()
{
    // Off the desktop first: with the window still showing, every child taken away
    // asks the X server whether the window is minimised, one round trip each.
    removeFromDesktop();
}

void EditorWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow() && content != nullptr)
        content->windowActivated();
}

void EditorWindow::closeButtonPressed()
{
    tryToClose();
}

void EditorWindow::tryToClose()
{
    if (content == nullptr)
        juce::JUCEApplicationBase::quit();
    else
        content->askBeforeClosing ([] { juce::JUCEApplicationBase::quit(); });
}
