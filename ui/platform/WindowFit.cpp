#include "ui/platform/WindowFit.h"

#include <cmath>

namespace
{
// The content's size at the scale, in whole pixels: never more than the room it was
// scaled to fit (the product can land a hair above a whole number).
int scaledLength (int length, float scale)
{
    return juce::jmax (1, (int) std::ceil ((double) length * scale - 1.0e-3));
}

// Moves a span into [start, end) when it fits there; otherwise aligns it with the start.
int clampSpan (int position, int length, int start, int end)
{
    return length <= end - start ? juce::jlimit (start, end - length, position) : start;
}
} // namespace

float WindowFit::chooseScale (juce::Point<int> contentSize, juce::BorderSize<int> frame, juce::Rectangle<int> workArea)
{
    if (contentSize.x <= 0 || contentSize.y <= 0)
        return 1.0f;

    const auto roomX = (double) (workArea.getWidth() - frame.getLeftAndRight());
    const auto roomY = (double) (workArea.getHeight() - frame.getTopAndBottom());
    const auto scale = juce::jmin (1.0, roomX / contentSize.x, roomY / contentSize.y);

    return (float) juce::jmax ((double) minimumScale, scale);
}

juce::BorderSize<int> WindowFit::frameInUnits (juce::BorderSize<int> frame, double frameUnit, double unit)
{
    // Given in whole physical pixels, the frame is exact; in larger units its rounding
    // may have taken off up to half of one.
    const auto lost = juce::approximatelyEqual (frameUnit, 1.0) ? 0.0 : 0.5;
    const auto convert = [&] (int length) { return (int) std::ceil ((length + lost) * frameUnit / unit - 1.0e-6); };

    return { convert (frame.getTop()), convert (frame.getLeft()), convert (frame.getBottom()), convert (frame.getRight()) };
}

WindowFit WindowFit::choose (juce::Point<int> contentSize, juce::BorderSize<int> frame, juce::Rectangle<int> workArea,
                             juce::Rectangle<int> current)
{
    WindowFit fit;
    fit.scale = chooseScale (contentSize, frame, workArea);

    const int width = fit.scale < 1.0f ? scaledLength (contentSize.x, fit.scale) : contentSize.x;
    const int height = fit.scale < 1.0f ? scaledLength (contentSize.y, fit.scale) : contentSize.y;
    const int frameWidth = width + frame.getLeftAndRight();
    const int frameHeight = height + frame.getTopAndBottom();

    auto frameX = workArea.getX() + (workArea.getWidth() - frameWidth) / 2;
    auto frameY = workArea.getY() + (workArea.getHeight() - frameHeight) / 2;

    if (! current.isEmpty())
    {
        frameX = current.getX() - frame.getLeft();
        frameY = current.getY() - frame.getTop();
    }

    frameX = clampSpan (frameX, frameWidth, workArea.getX(), workArea.getRight());
    frameY = clampSpan (frameY, frameHeight, workArea.getY(), workArea.getBottom());

    fit.bounds = { frameX + frame.getLeft(), frameY + frame.getTop(), width, height };
    return fit;
}
