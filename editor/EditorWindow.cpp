#include "editor/EditorWindow.h"

#include "editor/EditorContent.h"
#include "editor/EditorPalette.h"
#include "ui/platform/X11WindowMends.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int maxWidth = 1700;
constexpr int maxHeight = 940;
constexpr int frameCheckMs = 50;
constexpr int maxFrameChecks = 100;
/** Once the frame is known, the window is looked at for this many checks more. */
constexpr int maxSettleChecks = 40;
/** Until the window manager has told its frame: a title bar a little taller than most, in units. */
const juce::BorderSize<int> guessedFrame { 32, 4, 8, 4 };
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

    fitTo (chooseBounds());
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

juce::Rectangle<int> EditorWindow::toPixels (juce::Rectangle<int> r) const
{
    // As the framework places a window: into the desktop's scale, each value rounded on
    // its own, then into the display's pixels.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto desktopScale = getDesktopScaleFactor();
    const juce::Rectangle<int> scaled (juce::roundToInt ((float) r.getX() * desktopScale),
                                       juce::roundToInt ((float) r.getY() * desktopScale),
                                       juce::roundToInt ((float) r.getWidth() * desktopScale),
                                       juce::roundToInt ((float) r.getHeight() * desktopScale));
    return displays.logicalToPhysical (scaled, displays.getPrimaryDisplay());
}

juce::Rectangle<int> EditorWindow::chooseBounds (std::optional<juce::BorderSize<int>> measuredFrame) const
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return boundsForWorkArea ({ maxWidth, maxHeight }, {});

    // How far the window, frame included, reaches beyond the pixels asked for its content:
    // as measured on the screen, else as the frame says. The framework keeps the window
    // manager's frame in its own units, each side rounded, and asks for the window
    // that far left of and above the content's place: what the rounding lost there comes
    // out on the right and at the bottom. Before the frame is known, a guess keeps the
    // whole window inside the work area, so the window manager never meets a window
    // larger than the screen and places it by rules of its own.
    auto frame = measuredFrame.value_or (guessedFrame.multipliedBy (display->scale));
    if (const auto* peer = getPeer(); peer != nullptr && ! measuredFrame)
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

    const auto mapping = [this] (juce::Rectangle<int> r) { return toPixels (r); };
    return boundsForPixels (display->userArea, toPixels (display->userArea), display->scale, frame, mapping);
}

void EditorWindow::fitTo (juce::Rectangle<int> bounds)
{
    fitted = bounds;
    fittedPixels = toPixels (bounds);
    setBounds (bounds);
}

void EditorWindow::timerCallback()
{
    const auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    if (! frame || frame->isEmpty())
    {
        if (++frameChecks >= maxFrameChecks)
            stopTimer();
        return;
    }

    // The window as the screen shows it, in pixels, while the window manager settles.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto shown = X11WindowMends::contentInPixels (*peer);
    const auto pixelFrame = X11WindowMends::frameInPixels (*peer);
    if (++settleChecks > maxSettleChecks || display == nullptr || ! shown || ! pixelFrame)
    {
        stopTimer();
        return;
    }

    // At another size, a request is still on its way or the user has resized the window.
    if (shown->getWidth() != fittedPixels.getWidth() || shown->getHeight() != fittedPixels.getHeight())
        return;

    // The window manager moves the window by at most its frame from where it was asked to
    // be; further away, the user has moved it, and it stays.
    const auto moved = shown->getPosition() - fittedPixels.getPosition();
    if (std::abs (moved.x) > pixelFrame->getLeftAndRight() + 2 || std::abs (moved.y) > pixelFrame->getTopAndBottom() + 2)
    {
        stopTimer();
        return;
    }

    // First fitted to the known frame; then, wherever the window still reaches beyond the
    // work area, to the frame measured on the screen around the pixels asked for.
    const auto outer = pixelFrame->addedTo (*shown);

    if (! fittedToFrame)
    {
        fittedToFrame = true;
        if (const auto best = chooseBounds(); best != fitted)
            fitTo (best);
    }
    else if (! toPixels (display->userArea).contains (outer))
    {
        fitTo (chooseBounds (juce::BorderSize<int> (juce::jmax (0, fittedPixels.getY() - outer.getY()),
                                                    juce::jmax (0, fittedPixels.getX() - outer.getX()),
                                                    juce::jmax (0, outer.getBottom() - fittedPixels.getBottom()),
                                                    juce::jmax (0, outer.getRight() - fittedPixels.getRight()))));
    }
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
