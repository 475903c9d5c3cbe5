/*
 * Tests the in-place FFT against a direct DFT, and tests SpectroscopePanel's two views: a
 * log-frequency spectrum of the engine's scope ring, and, in tune mode, a scope trace of the
 * tracked notes. The fixture builds the panel on a heap engine and stops its timer. Tests
 * therefore drive timerCallback, computeSpectrum, computeScope or readScopeRing by hand, after
 * writing signals straight into scopeBuffer, scopeWritePos and sampleRate. Helpers map a frequency
 * to its graph column and find the peak near it. Teardown destroys the panel before clearing the
 * LayoutStore singleton.
 */
#include <gtest/gtest.h>

#include "engine/WaveformEngine.h"
#include "tests/ui/AssertionCounter.h"
#include "tests/ui/PaintTestUtils.h"
#include "ui/FftInPlace.h"
#include "ui/LayoutStore.h"
#include "ui/SpectroscopePanel.h"

#include <cmath>
#include <complex>
#include <memory>
#include <random>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

struct SpectroscopePanelTest : ::testing::Test
{
    SpectroscopePanelTest()
    {
        panel = std::make_unique<SpectroscopePanel> (engine.get());
        // Without this, the timer could compute or repaint between a test's own calls and change
        // the columns under it.
        panel->stopTimer(); // ticks are driven by hand
    }

    ~SpectroscopePanelTest() override
    {
        // Done explicitly so the panel is gone before the store it reads layout from is reset.
        panel.reset();
        LayoutStore::getInstance().resetAll();
    }

    // Fills the 4096 ring samples just before the write position with a sine.
    void writeSine (double hz, double sampleRate, int writePos, float amplitude = 1.0f)
    {
        engine->sampleRate = sampleRate;
        engine->scopeWritePos = writePos;

        for (int i = 0; i < SpectroscopePanel::fftSize; ++i)
        {
            // The mask wraps negative offsets and needs scopeSize to be a power of two. For
            // example, writePos 100 and i = 0 give -3996 & 65535 = 61540, the oldest of the 4096
            // samples; the newest sits just before writePos.
            const auto index = (writePos - SpectroscopePanel::fftSize + i) & (WaveformEngine::scopeSize - 1);
            // The phase starts at 0 on the oldest sample, so the newest written sample ends the
            // sine.
            engine->scopeBuffer[index] = amplitude * static_cast<float> (std::sin (twoPi * hz * i / sampleRate));
        }
    }

    // The column whose band holds the frequency.
    int columnOf (double hz) const
    {
        const auto w = panel->graphArea.getWidth();
        // Columns span 10 Hz to 10 * 4800 = 48 kHz on a log scale. For a 432-pixel graph, 1000 Hz
        // gives log(100) / log(4800) * 432 = 234.7, truncated to 234.
        return static_cast<int> (std::log (hz / 10.0) / std::log (4800.0) * w);
    }

    float peakAround (double hz) const
    {
        const auto c = columnOf (hz);
        float peak = 0.0f;
        // Taking the maximum over five columns absorbs the truncation above and the spread of a
        // peak into its neighbours. There is no bounds check, so hz must map at least two columns
        // away from either edge.
        for (int j = c - 2; j <= c + 2; ++j)
            peak = std::max (peak, panel->columns[static_cast<size_t> (j)]);
        return peak;
    }

    std::unique_ptr<WaveformEngine> engine = std::make_unique<WaveformEngine>();
    std::unique_ptr<SpectroscopePanel> panel;
};

std::vector<std::complex<double>> naiveDft (const std::vector<float>& re, const std::vector<float>& im)
{
    const auto n = re.size();
    std::vector<std::complex<double>> out (n);

    for (size_t k = 0; k < n; ++k)
        for (size_t t = 0; t < n; ++t)
            out[k] += std::complex<double> (re[t], im[t])
                      * std::polar (1.0, -twoPi * static_cast<double> (k * t % n) / static_cast<double> (n));

    return out;
}
} // namespace

TEST (FftInPlace, MatchesDirectTransformForEveryPowerOfTwo)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    // The tolerance grows with n because rounding error grows with the length of each sum.
    for (const size_t n : { 2u, 8u, 64u, 1024u })
    {
        std::vector<float> re (n), im (n);
        for (size_t i = 0; i < n; ++i)
        {
            re[i] = value (random);
            im[i] = value (random);
        }

        const auto expected = naiveDft (re, im);
        fftInPlace (re, im);

        for (size_t k = 0; k < n; ++k)
        {
            EXPECT_NEAR (re[k], expected[k].real(), 1.0e-4 * static_cast<double> (n)) << "n " << n << " bin " << k;
            EXPECT_NEAR (im[k], expected[k].imag(), 1.0e-4 * static_cast<double> (n)) << "n " << n << " bin " << k;
        }
    }
}

TEST (FftInPlace, PutsAFullScaleSineIntoItsBinWithHalfTheLength)
{
    const size_t n = 4096;
    std::vector<float> re (n), im (n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        re[i] = static_cast<float> (std::cos (twoPi * 100.0 * static_cast<double> (i) / n));

    fftInPlace (re, im);

    // A cosine of exactly 100 cycles over 4096 samples splits into bins 100 and n - 100, each with
    // magnitude n / 2 = 2048. Because the cycles are whole, no energy leaks into other bins.
    EXPECT_NEAR (std::hypot (re[100], im[100]), 2048.0, 0.05);
    EXPECT_NEAR (std::hypot (re[n - 100], im[n - 100]), 2048.0, 0.05);
    for (const size_t k : { 0u, 99u, 101u, 1000u, 2048u })
        EXPECT_LT (std::hypot (re[k], im[k]), 0.05) << "bin " << k;
}

TEST (FftInPlace, LeavesArraysOfBadLengthUnchanged)
{
    // Length 3 is not a power of two.
    std::vector<float> re { 1.0f, 2.0f, 3.0f }, im { 0.0f, 0.0f, 0.0f };
    fftInPlace (re, im);
    EXPECT_EQ (re, (std::vector<float> { 1.0f, 2.0f, 3.0f }));

    // A power-of-two length still counts as bad when the two arrays differ in size.
    std::vector<float> re4 { 1.0f, 2.0f, 3.0f, 4.0f }, im2 { 0.0f, 0.0f };
    fftInPlace (re4, im2);
    EXPECT_EQ (re4, (std::vector<float> { 1.0f, 2.0f, 3.0f, 4.0f }));
}

TEST_F (SpectroscopePanelTest, WindowIsPeriodicHann)
{
    const auto& w = panel->window;
    ASSERT_EQ (w.size(), 4096u);
    EXPECT_FLOAT_EQ (w[0], 0.0f);
    // Periodic Hann, 0.5 - 0.5 cos(2 pi i / 4096): i = 1024 gives 0.5 and i = 2048 gives 1.
    EXPECT_NEAR (w[1024], 0.5f, 1.0e-6);
    EXPECT_FLOAT_EQ (w[2048], 1.0f);

    // Periodic form: symmetric about 2048 with divisor 4096, so w[i] == w[4096 - i].
    for (size_t i = 1; i < 4096; i += 97)
        EXPECT_NEAR (w[i], w[4096 - i], 1.0e-6) << i;
}

TEST_F (SpectroscopePanelTest, ReadsTheLastSamplesBeforeTheWritePositionAcrossTheRingEnd)
{
    // Each ring slot holds its own index, so fftReal[i] divided by the window reveals which slot
    // was read.
    for (int i = 0; i < WaveformEngine::scopeSize; ++i)
        engine->scopeBuffer[i] = static_cast<float> (i);

    // 4096 reads exactly slots 0 to 4095, while 1000, 0 and 65535 read across the ring's end.
    for (const int writePos : { 1000, 4096, 0, 65535 })
    {
        engine->scopeWritePos = writePos;
        panel->readScopeRing();

        // Starts at 1 because window[0] is 0, which would hide the sample read there.
        for (int i = 1; i < 4096; ++i)
        {
            // For example, writePos 1000 and i = 1 give (1000 - 4096 + 1 + 65536) % 65536 = 62441.
            const auto source = static_cast<float> ((writePos - 4096 + i + 65536) % 65536);
            ASSERT_EQ (panel->fftReal[static_cast<size_t> (i)], source * panel->window[static_cast<size_t> (i)])
                << "write position " << writePos << " sample " << i;
            ASSERT_EQ (panel->fftImag[static_cast<size_t> (i)], 0.0f);
        }
    }
}

TEST_F (SpectroscopePanelTest, TakesNoSamplesBeforeTheEngineIsPrepared)
{
    writeSine (1000.0, 48000.0, 5000);
    // A sample rate of 0 stands for an engine that is not yet prepared.
    engine->sampleRate = 0.0;
    std::fill (panel->columns.begin(), panel->columns.end(), 0.25f);

    panel->computeSpectrum();

    for (const auto c : panel->columns)
        ASSERT_EQ (c, 0.25f);
    // window[2048] is 1 and the sine is nonzero at that sample, so a read would have left a
    // nonzero value here.
    EXPECT_EQ (panel->fftReal[2048], 0.0f);
}

TEST_F (SpectroscopePanelTest, FullScaleSineReachesTheTopAndLevelKnobScalesIt)
{
    // 70000 & 65535 = 4464.
    writeSine (1000.0, 48000.0, 70000 & 65535);

    panel->computeSpectrum();
    // The graph spans 80 dB, so a full-scale sine must land within 1.5 dB of the top: 78.5 / 80 =
    // 0.98125.
    EXPECT_GE (peakAround (1000.0), (80.0f - 1.5f) / 80.0f);
    EXPECT_LE (peakAround (1000.0), 1.0f);
    EXPECT_LT (panel->columns[static_cast<size_t> (columnOf (100.0))], 0.2f);
    EXPECT_LT (panel->columns[static_cast<size_t> (columnOf (10000.0))], 0.2f);

    panel->columns.assign (panel->columns.size(), 0.0f);
    // Halving level from its default of 10 to 5 brings the peak from the top down to half the
    // height.
    panel->level = 5.0f;
    panel->computeSpectrum();
    EXPECT_NEAR (peakAround (1000.0), 0.5f, 0.02f);
}

TEST_F (SpectroscopePanelTest, SilenceDecaysEveryColumnByTheSmoothingFactor)
{
    writeSine (1000.0, 48000.0, 4096, 0.0f);
    std::fill (panel->columns.begin(), panel->columns.end(), 1.0f);

    // One silent tick multiplies every column by 0.8, so 1.0 becomes 0.8.
    panel->computeSpectrum();
    for (const auto c : panel->columns)
        ASSERT_NEAR (c, 0.8f, 1.0e-6);

    // After 101 ticks in all, 0.8 to the 101st power is about 1.6e-10, which is under 1e-9.
    for (int tick = 0; tick < 100; ++tick)
        panel->computeSpectrum();
    for (const auto c : panel->columns)
        ASSERT_LT (c, 1.0e-9);
}

TEST_F (SpectroscopePanelTest, InputBelowTheGraphsFloorSkipsTheFftAndShowsWhatItWouldShow)
{
    // -140 dB: the sum bound keeps every bin under -80 dB, so the samples stay untransformed.
    writeSine (1000.0, 48000.0, 4096, 1.0e-7f);
    std::fill (panel->columns.begin(), panel->columns.end(), 0.5f);
    // The graph must still change: 0.5 falls to 0.4, exactly as silence would make it.
    EXPECT_TRUE (panel->computeSpectrum());
    // With writePos 4096, ring slot 1000 is sample 1000, so this equality shows the windowed
    // sample was left untransformed.
    EXPECT_EQ (panel->fftReal[1000], panel->window[1000] * engine->scopeBuffer[1000].load());
    for (const auto c : panel->columns)
        ASSERT_NEAR (c, 0.4f, 1.0e-6);

    // -60 dB is above the floor: transformed and shown at a quarter of the height.
    writeSine (1000.0, 48000.0, 4096, 1.0e-3f);
    panel->columns.assign (panel->columns.size(), 0.0f);
    EXPECT_TRUE (panel->computeSpectrum());
    // -60 dB on an 80 dB graph sits (80 - 60) / 80 = 0.25 of the way up.
    EXPECT_NEAR (peakAround (1000.0), 0.25f, 0.02f);
}

TEST_F (SpectroscopePanelTest, DrawsTheGraphOnlyWhileWhatItShowsChanges)
{
    panel->setBounds (0, 0, 514, 122);
    panel->setVisible (true);
    // countRepaints records every area the panel asks to repaint.
    auto& repaints = countRepaints (*panel);

    // Silence on a running device: a resting graph draws nothing.
    writeSine (1000.0, 48000.0, 4096, 0.0f);
    for (int tick = 0; tick < 5; ++tick)
        panel->timerCallback();
    // Columns that are already 0 cannot decay, so there is nothing to draw.
    EXPECT_TRUE (repaints.areas.isEmpty());

    // A note: drawn, and again while it sounds and changes.
    writeSine (1000.0, 48000.0, 4096);
    panel->timerCallback();
    // The repaint is limited to the graph area, not the whole panel.
    EXPECT_EQ (repaints.areas.getBounds(), panel->graphArea);

    // Silence again: the curve falls, drawn on each tick until it rests at the bottom.
    writeSine (1000.0, 48000.0, 8192, 0.0f);
    int drawnTicks = 0;
    for (int tick = 0; tick < 60; ++tick)
    {
        repaints.clear();
        panel->timerCallback();
        drawnTicks += repaints.areas.isEmpty() ? 0 : 1;
    }
    EXPECT_GT (drawnTicks, 20); // 0.8 to the 31st power is below the resting level
    EXPECT_LT (drawnTicks, 40);
    // At rest the columns are exactly zero, not merely tiny.
    for (const auto c : panel->columns)
        ASSERT_EQ (c, 0.0f);

    // Scope without notes: flat once, then still.
    engine->intervalTracker.tuneMode = true;
    // The first tune-mode tick draws the flat trace; the two after it must draw nothing.
    panel->timerCallback();
    repaints.clear();
    panel->timerCallback();
    panel->timerCallback();
    EXPECT_TRUE (repaints.areas.isEmpty());

    // One note: drawn once, then it stands still.
    engine->intervalTracker.shownNote = 69;
    panel->timerCallback();
    EXPECT_FALSE (repaints.areas.isEmpty());
    repaints.clear();
    panel->timerCallback();
    EXPECT_TRUE (repaints.areas.isEmpty());
}

TEST_F (SpectroscopePanelTest, ColumnsAboveHalfTheSampleRateStayEmpty)
{
    // Full-scale noise fills every bin up to 22,050 Hz.
    engine->sampleRate = 44100.0;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    for (auto& s : engine->scopeBuffer)
        s = value (random);

    panel->computeSpectrum();

    const auto w = panel->graphArea.getWidth();
    for (int j = 0; j < w; ++j)
    {
        // f0 is the lowest frequency of column j. Any column starting at or above 22,050 Hz, half
        // of 44,100, holds no bins.
        const auto f0 = 10.0 * std::pow (4800.0, static_cast<double> (j) / w);
        if (f0 >= 22050.0)
        {
            EXPECT_EQ (panel->columns[static_cast<size_t> (j)], 0.0f) << "column " << j;
        }
    }
    // 15 kHz lies below that limit and receives energy from the noise.
    EXPECT_GT (panel->columns[static_cast<size_t> (columnOf (15000.0))], 0.3f);
}

TEST_F (SpectroscopePanelTest, TicksReuseTheirBuffers)
{
    writeSine (440.0, 48000.0, 12345);
    panel->timerCallback();
    const auto* real = panel->fftReal.data();
    const auto* cols = panel->columns.data();
    const auto* trace = panel->scopeTrace.data();

    for (int tick = 0; tick < 3; ++tick)
        panel->timerCallback();
    engine->intervalTracker.tuneMode = true;
    panel->timerCallback();

    // Pointers that stay the same show that spectrum ticks, and a switch into tune mode, reuse the
    // buffers instead of reallocating them.
    EXPECT_EQ (panel->fftReal.data(), real);
    EXPECT_EQ (panel->columns.data(), cols);
    EXPECT_EQ (panel->scopeTrace.data(), trace);
}

TEST_F (SpectroscopePanelTest, TuneModeSwapsKnobsAndMode)
{
    EXPECT_TRUE (panel->levelKnob.slider.isVisible());
    EXPECT_FALSE (panel->cyclesKnob.slider.isVisible());
    EXPECT_FALSE (panel->speedKnob.slider.isVisible());

    engine->intervalTracker.tuneMode = true;
    panel->timerCallback();
    EXPECT_TRUE (panel->scopeMode);
    EXPECT_FALSE (panel->levelKnob.slider.isVisible());
    EXPECT_TRUE (panel->cyclesKnob.slider.isVisible());
    EXPECT_TRUE (panel->speedKnob.slider.isVisible());

    engine->intervalTracker.tuneMode = false;
    panel->timerCallback();
    EXPECT_FALSE (panel->scopeMode);
    EXPECT_TRUE (panel->levelKnob.slider.isVisible());
}

TEST_F (SpectroscopePanelTest, KnobsHaveTheirRangesAndDefaults)
{
    // An interval of 0 means a continuous knob; cycles steps by 1.
    struct Case { Knob* knob; const char* id; double min, max, value, interval; };
    const Case cases[] = {
        { &panel->levelKnob, "spectro.level", 0.0, 20.0, 10.0, 0.0 },
        { &panel->cyclesKnob, "spectro.cycles", 1.0, 16.0, 6.0, 1.0 },
        { &panel->speedKnob, "spectro.speed", 0.0, 2.0, 1.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto& s = c.knob->slider;
        EXPECT_EQ (s.getComponentID(), c.id);
        EXPECT_EQ (s.getMinimum(), c.min) << c.id;
        EXPECT_EQ (s.getMaximum(), c.max) << c.id;
        EXPECT_EQ (s.getValue(), c.value) << c.id;
        EXPECT_EQ (s.getInterval(), c.interval) << c.id;
    }

    panel->cyclesKnob.slider.setValue (3.4, juce::sendNotificationSync);
    // Cycles snaps to whole steps, so 3.4 becomes 3.
    EXPECT_EQ (panel->cycles.load(), 3.0f);
}

TEST_F (SpectroscopePanelTest, ScopeOfAPureFifthStandsStillAndADetunedOneDrifts)
{
    auto& tracker = engine->intervalTracker;
    tracker.lowerNote = 60;
    tracker.upperNote = 67;
    // 1200 log2(1.5) - 700 is about 1.955 cents, which lifts note 67 from 700 cents to a pure 3:2
    // fifth above note 60.
    tracker.noteCents[67] = static_cast<float> (1200.0 * std::log2 (1.5) - 700.0);

    const auto tickAfterLongPause = [this]
    {
        panel->lastTickMs = juce::Time::getMillisecondCounterHiRes() - 10000.0; // dt clamps to 0.1 s
        panel->computeScope();
        return panel->beatPhase;
    };

    panel->beatPhase = 0.0;
    const auto still = tickAfterLongPause();
    // The phase may end just above 0 or just below 2 pi, so the distance to either end is taken.
    EXPECT_LT (std::min (still, twoPi - still), 1.0e-3) << still;

    // Four cents sharp of pure: fu - fp beats; the phase moves by (fu - fp) 2 pi 0.1 speed.
    tracker.noteCents[67] = tracker.noteCents[67] + 4.0f;
    const auto pureHz = engine->baseTuning (60) * 1.5;
    // beatHz is how far the detuned upper note sits above a pure fifth over note 60's base tuning.
    const auto beatHz = engine->getNoteFrequency (67) - pureHz;
    ASSERT_GT (beatHz, 0.0);

    for (const float speed : { 1.0f, 2.0f, 0.0f })
    {
        panel->speed = speed;
        panel->beatPhase = 0.0;
        // The phase advances by beatHz * 2 pi * 0.1 s * speed, wrapped into 2 pi, so speed 0 must
        // leave it at 0.
        EXPECT_NEAR (tickAfterLongPause(), std::fmod (beatHz * twoPi * 0.1 * speed, twoPi), 1.0e-6) << speed;
    }

    // Trace: half-amplitude sum of both tones, starting at sin(0) + sin(phase).
    panel->speed = 1.0f;
    const auto phase = tickAfterLongPause();
    EXPECT_NEAR (panel->scopeTrace.front(), 0.5 * std::sin (phase), 1.0e-6);
}

TEST_F (SpectroscopePanelTest, ScopeOfOneNoteIsAFullHeightSineOfTheCycleCount)
{
    auto& tracker = engine->intervalTracker;
    tracker.shownNote = 69;
    panel->cycles = 4.0f;
    panel->beatPhase = 1.0;

    panel->computeScope();

    // With one note there is no beat, so the phase is reset to 0.
    EXPECT_EQ (panel->beatPhase, 0.0);
    const auto& trace = panel->scopeTrace;
    const auto n = trace.size();
    int upwardCrossings = 0;
    float peak = 0.0f;
    // Both end samples are skipped, so the trace's final return to zero at the fourth period is
    // not counted.
    for (size_t j = 1; j + 1 < n; ++j)
    {
        upwardCrossings += trace[j - 1] < 0.0f && trace[j] >= 0.0f ? 1 : 0;
        peak = std::max (peak, std::abs (trace[j]));
    }
    EXPECT_EQ (upwardCrossings, 3); // four periods from sin(0): crossings after each of the first three
    EXPECT_NEAR (peak, 1.0f, 1.0e-3);
    EXPECT_NEAR (trace.back(), 0.0f, 1.0e-3);
}

TEST_F (SpectroscopePanelTest, ScopeWithoutNotesIsFlat)
{
    panel->beatPhase = 2.0;
    panel->scopeTrace.assign (panel->scopeTrace.size(), 0.7f);

    panel->computeScope();

    // With no notes the phase is reset as well, and every earlier trace value is overwritten with
    // 0.
    EXPECT_EQ (panel->beatPhase, 0.0);
    for (const auto s : panel->scopeTrace)
        ASSERT_EQ (s, 0.0f);
}

TEST_F (SpectroscopePanelTest, GraphOverrideResizesTheBuffers)
{
    LayoutStore::getInstance().set ("spectro.graph", { 10, 10, 200, 50 });
    panel->timerCallback();

    EXPECT_EQ (panel->graphArea, (juce::Rectangle<int> { 10, 10, 200, 50 }));
    EXPECT_EQ (panel->columns.size(), 200u);
    // The spectrum gets one column per pixel of the 200-pixel width, and the trace 800 = 4 * 200
    // points.
    EXPECT_EQ (panel->scopeTrace.size(), 800u);
}

TEST_F (SpectroscopePanelTest, PaintsEachModeAtNormalAndDegenerateSizes)
{
    // Gathers JUCE assertion failures raised while painting, reported at the end.
    AssertionCounter counter;
    writeSine (1000.0, 48000.0, 4096);
    engine->intervalTracker.shownNote = 60;

    const juce::Rectangle<int> graphs[] = { { 22, 24, 432, 72 }, { 22, 24, 0, 72 }, { 22, 24, 1, 1 },
                                            { 22, 24, 3, 0 }, { 0, 0, 0, 0 } };

    for (const bool tune : { false, true })
    {
        engine->intervalTracker.tuneMode = tune;

        for (const auto& graph : graphs)
        {
            LayoutStore::getInstance().set ("spectro.graph", graph);
            // The scale area is given the same degenerate rectangles as the graph, so both are
            // painted at each size.
            LayoutStore::getInstance().set ("spectro.scale", graph);
            panel->timerCallback();

            juce::Image image (juce::Image::ARGB, 514, 122, true);
            juce::Graphics g (image);
            panel->paint (g);

            // The pixel is only checked when the graph is wide enough for an interior point three
            // pixels in.
            if (graph.getWidth() > 10)
            {
                // Top-left of the graph, below the grid line: spectrum grey, scope white.
                const auto pixel = image.getPixelAt (graph.getX() + 3, graph.getY() + 3);
                EXPECT_EQ (pixel.getARGB(), tune ? 0xffffffffu : 0xff3a3a3au) << "tune " << tune;
            }
        }
    }

    // Paints a zero-sized panel into a one-pixel image as the last degenerate case.
    panel->setSize (0, 0);
    juce::Image tiny (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (tiny);
    panel->paint (g);

    EXPECT_TRUE (counter.failures.isEmpty()) << counter.failures.joinIntoString ("\n");
}
