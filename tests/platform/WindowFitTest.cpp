#include <gtest/gtest.h>

#include "ui/platform/WindowFit.h"

#include <cmath>

namespace
{
// The instrument without and with a curve flap open, and openbox's frame.
constexpr juce::Point<int> closed { 1109, 882 }, open { 1349, 882 };
const juce::BorderSize<int> openboxFrame { 20, 1, 1, 1 };

juce::Rectangle<int> withFrame (juce::Rectangle<int> client, juce::BorderSize<int> frame)
{
    return frame.addedTo (client);
}
} // namespace

TEST (WindowFit, ScaleForCommonScreensWithAndWithoutAFlap)
{
    const struct
    {
        juce::Rectangle<int> workArea;
        float closedScale, openScale;
    } cases[] = {
        { { 0, 0, 1366, 768 }, 0.8469f, 0.8469f },
        { { 0, 0, 1280, 800 }, 0.8832f, 0.8832f },
        { { 0, 0, 1280, 720 }, 0.7925f, 0.7925f }, // also 2560 x 1440 at a desktop scale of 2
        { { 0, 0, 1600, 900 }, 0.9966f, 0.9966f },
        { { 0, 0, 1920, 1080 }, 1.0f, 1.0f },
        { { 0, 0, 1280, 1024 }, 1.0f, 0.9474f },   // only the open flap is too wide
        { { 0, 32, 1366, 736 }, 0.8107f, 0.8107f }, // a panel along the top
        { { 1920, 0, 1366, 768 }, 0.8469f, 0.8469f }, // a second display to the right
    };

    for (const auto& c : cases)
    {
        for (const bool flap : { false, true })
        {
            const auto size = flap ? open : closed;
            const auto expected = flap ? c.openScale : c.closedScale;
            const auto fit = WindowFit::choose (size, openboxFrame, c.workArea, {});
            const auto where = c.workArea.toString() + (flap ? " with a flap" : "");

            EXPECT_NEAR (fit.scale, expected, 1.0e-4) << where;
            EXPECT_EQ (fit.scale, WindowFit::chooseScale (size, openboxFrame, c.workArea)) << where;
            EXPECT_TRUE (c.workArea.contains (withFrame (fit.bounds, openboxFrame))) << where << ": " << fit.bounds.toString();

            // The content keeps its shape: the client area is its size at the scale, to the pixel.
            EXPECT_NEAR (fit.bounds.getWidth(), (float) size.x * fit.scale, 1.0) << where;
            EXPECT_NEAR (fit.bounds.getHeight(), (float) size.y * fit.scale, 1.0) << where;

            if (expected == 1.0f)
            {
                EXPECT_EQ (fit.bounds.getWidth(), size.x) << where;
            }
        }
    }
}

TEST (WindowFit, CentresAtStartAndLaterMovesOnlyAsFarAsTheFrameNeeds)
{
    const juce::Rectangle<int> area { 0, 0, 1920, 1080 };

    const auto start = WindowFit::choose (closed, openboxFrame, area, {});
    EXPECT_EQ (start.bounds.toString(), juce::Rectangle<int> (405, 108, 1109, 882).toString());

    // A flap opening at the right edge pushes the window left just enough.
    const juce::Rectangle<int> atRightEdge { 1920 - 1 - 1109, 100, 1109, 882 };
    const auto opened = WindowFit::choose (open, openboxFrame, area, atRightEdge);
    EXPECT_EQ (opened.bounds.toString(), juce::Rectangle<int> (1920 - 1 - 1349, 100, 1349, 882).toString());

    // A window that fits stays where it is.
    const juce::Rectangle<int> inside { 100, 50, 1109, 882 };
    EXPECT_EQ (WindowFit::choose (closed, openboxFrame, area, inside).bounds.toString(), inside.toString());

    // Its title bar above the top of the screen comes back down.
    EXPECT_EQ (WindowFit::choose (closed, openboxFrame, area, inside.withY (-57)).bounds.toString(),
               inside.withY (20).toString());
}

TEST (WindowFit, DegenerateSizesGiveAUsableWindow)
{
    const auto tiny = WindowFit::choose (closed, openboxFrame, { 0, 0, 100, 80 }, {});
    EXPECT_EQ (tiny.scale, WindowFit::minimumScale);
    EXPECT_EQ (tiny.bounds.getPosition(), juce::Point<int> (1, 20)); // too big: at the top-left corner

    EXPECT_EQ (WindowFit::chooseScale ({ 0, 0 }, openboxFrame, { 0, 0, 1920, 1080 }), 1.0f);
    EXPECT_EQ (WindowFit::chooseScale (closed, openboxFrame, {}), WindowFit::minimumScale);
}

TEST (WindowFit, FrameTakenToTheWindowsUnitsNeverComesOutSmaller)
{
    // openbox's frame on the screen: 21 pixels of title bar and 1 around.
    const struct
    {
        juce::BorderSize<int> frame;
        double frameUnit, unit;
        juce::BorderSize<int> expected;
    } cases[] = {
        { { 21, 1, 1, 1 }, 1.0, 1.0, { 21, 1, 1, 1 } },
        { { 21, 1, 1, 1 }, 1.0, 1.5, { 14, 1, 1, 1 } },   // a fractional desktop scale alone
        { { 21, 1, 1, 1 }, 1.0, 1.25, { 17, 1, 1, 1 } },
        { { 10, 0, 0, 0 }, 2.0, 2.0, { 11, 1, 1, 1 } },   // scale 2: 21 and 1 rounded to 10 and 0
        { { 10, 0, 0, 0 }, 2.0, 3.0, { 7, 1, 1, 1 } },    // scale 2 and a global 1.5 over it
        { { 0, 0, 0, 0 }, 1.0, 1.5, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowFit::frameInUnits (c.frame, c.frameUnit, c.unit), c.expected)
            << c.frame.getTop() << " at " << c.frameUnit << " in units of " << c.unit;
}
