#include "synth/MainWindow.h"

#include "ui/MainComponent.h"
#include "ui/platform/WindowFit.h"
#include "ui/platform/X11KeyRepeat.h"
#include "ui/platform/X11WindowMends.h"

namespace
{
/** Until the window manager has told its frame: a title bar a little taller than most. */
const juce::BorderSize<int> guessedFrame { 32, 1, 1, 1 };
/** A move settles this long before the display it ended on is looked at. */
constexpr int moveSettleMs = 250;
constexpr int startCheckMs = 100;
/** Once the window shows, its frame is looked for this many times. */
constexpr int frameChecks = 50;
/** Until then the window is asked to show for this many checks, again at every few. */
constexpr int showChecks = 600;
constexpr int checksPerShowRequest = 5;
} // namespace

/** Holds the MainComponent at a scale: its own size is the component's at that scale,
    and a change of the component's size (a flap) asks the window to fit again. */
class MainWindow::ScaledContent : public juce::Component
{
public:
    ScaledContent (std::unique_ptr<MainComponent> mainComponent, std::function<void()> sizeChanged)
        : main (std::move (mainComponent)), onSizeChanged (std::move (sizeChanged))
    {
        addAndMakeVisible (*main);
    }

    MainComponent& getMain() noexcept { return *main; }

    /** Shows the component at the scale, and takes the size w x h it has at it. */
    void show (float scale, int w, int h)
    {
        main->setTransform (scale < 1.0f ? juce::AffineTransform::scale (scale) : juce::AffineTransform());
        setSize (w, h);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == main.get() && onSizeChanged)
            onSizeChanged();
    }

private:
    std::unique_ptr<MainComponent> main;
    std::function<void()> onSizeChanged;
};

MainWindow::MainWindow()
    : juce::DocumentWindow ("Orvanta", juce::Colour (0xff000000), juce::DocumentWindow::allButtons, false)
{
    // The window joins the desktop only once it has its size and place, so it never
    // shows at a default one.
    setUsingNativeTitleBar (true);
    auto holder = std::make_unique<ScaledContent> (std::make_unique<MainComponent> (false),
                                                   [this] { if (! fitting) fitToDisplay (false); });
    content = holder.get();
    main = &holder->getMain();
    main->computerKeys.setReleasesAreReal (X11KeyRepeat::askForDetectableAutoRepeat());
    content->show (1.0f, main->getWidth(), main->getHeight());
    setContentOwned (holder.release(), true);
    setResizable (false, false);
    fitToDisplay (true);
    addToDesktop();
    setVisible (true);

    startChecksLeft = showChecks;
    startTimer (startCheckMs);
}

MainWindow::~MainWindow()
{
    stopTimer();

    // Off the desktop first: with the window still showing, every child taken away
    // asks the X server whether the window is minimised, one round trip each.
    removeFromDesktop();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();

    // The window asks for its repaint as its size changes, before its native window
    // has the new size, so the area gained is left out of it.
    repaint();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();

    // Looked at once the move has settled, so that a drag across displays is not
    // fought while it goes on. Leaving full screen comes here too.
    if (! fitting && startChecksLeft == 0)
        startTimer (moveSettleMs);
}

void MainWindow::parentSizeChanged()
{
    // On the desktop this means that the displays changed.
    juce::DocumentWindow::parentSizeChanged();

    if (! fitting)
        fitToDisplay (false);

    // The scale may have changed with the same size.
    repaint();
}

void MainWindow::timerCallback()
{
    if (startChecksLeft > 0)
    {
        checkStart();
        return;
    }

    stopTimer();
    const auto* display = displayOfWindow();

    if (display != nullptr && (display->userArea != fittedArea || frameSize() != fittedFrame
                               || main->getBounds().getBottomRight() != fittedContentSize))
        fitToDisplay (false);
}

void MainWindow::checkStart()
{
    // The window went up with a guessed frame; it is centred again with the real one.
    if (frameIsKnown())
    {
        startChecksLeft = 0;
        stopTimer();
        fitToDisplay (true);
        return;
    }

    if (! shown)
    {
        auto* peer = getPeer();
        shown = peer == nullptr || X11WindowMends::isViewable (*peer);

        if (shown)
            startChecksLeft = frameChecks;
        else if (startChecksLeft % checksPerShowRequest == 0)
            X11WindowMends::askToShow (*peer);
    }

    if (--startChecksLeft == 0)
        stopTimer();
}

bool MainWindow::frameIsKnown() const
{
    const auto* peer = getPeer();
    const auto known = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    return known && (known->getTopAndBottom() > 0 || known->getLeftAndRight() > 0);
}

juce::BorderSize<int> MainWindow::frameSize() const
{
    if (! frameIsKnown())
        return guessedFrame;

    // The peer gives the frame in its own pixels (the display's scale without the global
    // one), rounded; the window's bounds are at the display's whole scale.
    const auto* peer = getPeer();
    const auto* display = displayOfWindow();
    return WindowFit::frameInUnits (*peer->getFrameSizeIfPresent(), peer->getPlatformScaleFactor(),
                                    display != nullptr ? display->scale : peer->getPlatformScaleFactor());
}

const juce::Displays::Display* MainWindow::displayOfWindow() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (! isOnDesktop())
        return displays.getPrimaryDisplay();

    return displays.getDisplayForRect (getBounds());
}

void MainWindow::fitToDisplay (bool centre)
{
    const auto* display = centre ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() : displayOfWindow();
    if (display == nullptr || main == nullptr || isFullScreen() || isMinimised())
        return;

    const juce::ScopedValueSetter<bool> guard (fitting, true);
    const auto frame = frameSize();
    const auto fit = WindowFit::choose (main->getBounds().getBottomRight(), frame, display->userArea,
                                        centre ? juce::Rectangle<int>() : getBounds());

    fittedArea = display->userArea;
    fittedFrame = frame;
    fittedContentSize = main->getBounds().getBottomRight();
    content->show (fit.scale, fit.bounds.getWidth(), fit.bounds.getHeight());
    setBounds (fit.bounds);
}
