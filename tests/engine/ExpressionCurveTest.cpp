/*
 * Tests the expression curves that map a controller value to a volume, and the parameter block
 * that holds them. setPoints and parsePoints both normalise a point list and rebuild a 128-entry
 * table indexed by controller value. Normalising keeps finite points only, sorts by x, clamps,
 * keeps at most sixteen and pins the ends to x 0 and 1, falling back to the identity when fewer
 * than two points remain. ExpressionParams writes and reads the curves as XML attributes. The
 * fixture at the end runs a prepared engine, so controllers 1 and 11 reach the waveform and
 * partial volumes through these curves.
 */
#include "engine/ExpressionParams.h"

#include "EngineTestUtils.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using Points = std::vector<CurvePoint>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// setPoints takes a juce::Array, while the cases are written as std::vector to allow brace lists
// and equality checks.
juce::Array<CurvePoint> toArray (const Points& p)
{
    juce::Array<CurvePoint> a;
    for (const auto& q : p)
        a.add (q);
    return a;
}

Points pointsOf (const ExpressionCurve& curve)
{
    return Points (curve.points.begin(), curve.points.end());
}

// A new curve starts with this list, and it is also the fallback when too few usable points
// remain.
const Points identity { { 0.0f, 0.0f }, { 1.0f, 1.0f } };

TEST (ExpressionCurveTest, NewCurveIsOnWithAnIdentityTable)
{
    ExpressionCurve curve;
    EXPECT_TRUE (curve.on.load());
    EXPECT_EQ (pointsOf (curve), identity);
    // Entry v holds the curve at x = v / 127, so the identity gives v / 127, with exactly 0 and 1
    // at the ends.
    for (int v = 0; v < 128; ++v)
        EXPECT_FLOAT_EQ (curve.table[v].load(), (float) v / 127.0f) << v;
    EXPECT_EQ (curve.table[0].load(), 0.0f);
    EXPECT_EQ (curve.table[127].load(), 1.0f);
}

TEST (ExpressionCurveTest, SetPointsNormalisesThePointList)
{
    Points twenty;
    for (int i = 19; i >= 0; --i)
        twenty.push_back ({ 0.04f * (float) i, 0.01f * (float) i });
    // Sorted by x, the twenty given points run 0, 0.04 … 0.76. The sixteen smallest end at 0.6,
    // and that last point is moved to x 1.
    Points keptSixteen;
    for (int i = 0; i < 16; ++i)
        keptSixteen.push_back ({ i == 15 ? 1.0f : 0.04f * (float) i, 0.01f * (float) i });

    const struct
    {
        const char* name;
        Points given, expected;
    } cases[] = {
        { "no points", {}, identity },
        { "one point", { { 0.3f, 0.7f } }, identity },
        { "clamped, ends pinned", { { -1.0f, 2.0f }, { 0.5f, 0.5f } }, { { 0.0f, 1.0f }, { 1.0f, 0.5f } } },
        { "equal x keep their order", { { 0.5f, 0.2f }, { 0.5f, 0.8f } }, { { 0.0f, 0.2f }, { 1.0f, 0.8f } } },
        { "sorted by x", { { 0.9f, 0.1f }, { 0.2f, 0.3f }, { 0.6f, 0.9f } },
          { { 0.0f, 0.3f }, { 0.6f, 0.9f }, { 1.0f, 0.1f } } },
        { "sixteen of smallest x", twenty, keptSixteen },
        { "non-finite points skipped", { { nan, 0.5f }, { 0.0f, 0.1f }, { 0.4f, inf }, { 1.0f, 0.9f }, { -inf, 0.2f } },
          { { 0.0f, 0.1f }, { 1.0f, 0.9f } } },
        { "only one finite point", { { 0.2f, nan }, { 0.5f, 0.5f } }, identity },
    };

    for (const auto& c : cases)
    {
        ExpressionCurve curve;
        // The flag is cleared first to show that setPoints leaves it alone.
        curve.on = false;
        curve.setPoints (toArray (c.given));
        EXPECT_EQ (pointsOf (curve), c.expected) << c.name;
        EXPECT_FALSE (curve.on.load()) << c.name;
    }
}

TEST (ExpressionCurveTest, TableInterpolatesBetweenPointsAndHoldsAtSteps)
{
    ExpressionCurve curve;
    // Entry 32 lies at x ≈ 0.252 on the rising segment: 0.2 + 0.8 × 0.252 / 0.5 ≈ 0.603.
    curve.setPoints (toArray ({ { 0.0f, 0.2f }, { 0.5f, 1.0f }, { 1.0f, 0.0f } }));
    EXPECT_FLOAT_EQ (curve.table[0].load(), 0.2f);
    EXPECT_FLOAT_EQ (curve.table[127].load(), 0.0f);
    EXPECT_NEAR (curve.table[32].load(), 0.2f + 0.8f * (32.0f / 127.0f) / 0.5f, 1e-6f);
    EXPECT_NEAR (curve.table[100].load(), 1.0f - (100.0f / 127.0f - 0.5f) / 0.5f, 1e-6f);

    // Two points at x 0.5 make a step. Entry 63 (x ≈ 0.496) stays near 0.1 and entry 64 (x ≈
    // 0.504) near 0.9.
    curve.setPoints (toArray ({ { 0.0f, 0.0f }, { 0.5f, 0.1f }, { 0.5f, 0.9f }, { 1.0f, 1.0f } }));
    EXPECT_LT (curve.table[63].load(), 0.11f);
    EXPECT_GT (curve.table[64].load(), 0.89f);
}

TEST (ExpressionCurveTest, ParsePointsReadsWhatItCanAndSkipsTheRest)
{
    // The text is "x,y" pairs separated by spaces. A token without exactly two fields ("0.5",
    // "1,1,1") is dropped, a field that is not a number reads as 0, and a NaN or infinite value
    // drops its pair. What remains is normalised as by setPoints, so the earlier descending curve
    // is replaced even when the text yields nothing usable.
    const struct
    {
        const char* text;
        Points expected;
    } cases[] = {
        { "", identity },
        { "0.3,0.5", identity },
        { "0,0  1,1", identity },
        { "0,0 0.5 1,1,1 1,1", identity },
        { "garbage", identity },
        { "0,0.25 0.5,0.75 1,1", { { 0.0f, 0.25f }, { 0.5f, 0.75f }, { 1.0f, 1.0f } } },
        { "0,0.2 abc,0.5 1,0.8", { { 0.0f, 0.2f }, { 0.0f, 0.5f }, { 1.0f, 0.8f } } },
        { "0,0.2 nan,0.5 0.5,inf 0.5,-inf 1,0.8", { { 0.0f, 0.2f }, { 1.0f, 0.8f } } },
        { "0,0.2 0.5,NaN 1,0.8", { { 0.0f, 0.2f }, { 1.0f, 0.8f } } },
    };

    for (const auto& c : cases)
    {
        ExpressionCurve curve;
        curve.setPoints (toArray ({ { 0.0f, 1.0f }, { 1.0f, 0.0f } }));
        curve.parsePoints (c.text);
        EXPECT_EQ (pointsOf (curve), c.expected) << '"' << c.text << '"';
        // Every table entry must stay finite, whatever the text.
        for (int v = 0; v < 128; ++v)
            ASSERT_TRUE (std::isfinite (curve.table[v].load())) << c.text;
    }
}

TEST (ExpressionParamsTest, DefaultBlockIsWrittenWithEveryCurveAttributeInOrder)
{
    ExpressionParams params;
    const auto xml = params.createXml();

    ASSERT_EQ (xml->getTagName(), "EXPRESSION");
    // One coupled attribute, then a value and an on flag for each of the 4 volume curves and 10
    // partial curves: 1 + 8 + 20 = 29.
    ASSERT_EQ (xml->getNumAttributes(), 29);
    EXPECT_EQ (xml->getAttributeName (0), "coupled");
    EXPECT_EQ (xml->getAttributeValue (0), "0");
    EXPECT_EQ (xml->getAttributeName (1), "vol0");
    EXPECT_EQ (xml->getAttributeName (2), "volOn0");
    EXPECT_EQ (xml->getAttributeName (9), "par0");
    EXPECT_EQ (xml->getAttributeName (28), "parOn9");

    // Odd indices hold point lists written to four decimals, and even indices hold the on flags.
    for (int i = 1; i < 29; i += 2)
    {
        EXPECT_EQ (xml->getAttributeValue (i), "0.0000,0.0000 1.0000,1.0000") << xml->getAttributeName (i);
        EXPECT_EQ (xml->getAttributeValue (i + 1), "1") << xml->getAttributeName (i + 1);
    }
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

TEST (ExpressionParamsTest, EmptyElementResetsFlagsAndKeepsPoints)
{
    ExpressionParams params;
    params.coupled = true;
    params.volumeCurves[2].on = false;
    params.partialCurves[7].on = false;
    params.partialCurves[7].setPoints (toArray ({ { 0.0f, 0.5f }, { 1.0f, 0.5f } }));

    // Missing attributes reset coupled to false and every on flag to true, but a curve with no
    // points attribute keeps its points.
    params.readXml (juce::XmlElement ("EXPRESSION"));

    EXPECT_FALSE (params.coupled.load());
    EXPECT_TRUE (params.volumeCurves[2].on.load());
    EXPECT_TRUE (params.partialCurves[7].on.load());
    EXPECT_EQ (pointsOf (params.partialCurves[7]), (Points { { 0.0f, 0.5f }, { 1.0f, 0.5f } }));
}

TEST (ExpressionParamsTest, WrittenBlockReadsBackToFourDecimals)
{
    ExpressionParams source;
    source.coupled = true;
    source.volumeCurves[1].on = false;
    source.volumeCurves[3].setPoints (toArray ({ { 0.0f, 0.123456f }, { 0.33333f, 0.9f }, { 1.0f, 0.0f } }));
    source.partialCurves[9].on = false;
    source.partialCurves[4].setPoints (toArray ({ { 0.0f, 1.0f }, { 0.71f, 0.29f }, { 1.0f, 0.5f } }));

    ExpressionParams target;
    target.readXml (*source.createXml());

    EXPECT_TRUE (target.coupled.load());
    const auto compare = [] (const ExpressionCurve& a, const ExpressionCurve& b)
    {
        EXPECT_EQ (a.on.load(), b.on.load());
        ASSERT_EQ (a.points.size(), b.points.size());
        for (int i = 0; i < a.points.size(); ++i)
        {
            // 0.00005 is half the 0.0001 step of four decimals.
            EXPECT_NEAR (a.points[i].x, b.points[i].x, 0.00005f);
            EXPECT_NEAR (a.points[i].y, b.points[i].y, 0.00005f);
        }
    };
    for (int k = 0; k < 4; ++k)
        compare (source.volumeCurves[k], target.volumeCurves[k]);
    for (int j = 0; j < 10; ++j)
        compare (source.partialCurves[j], target.partialCurves[j]);
}
class ControllerCurvesTest : public ::testing::Test
{
protected:
    // The engine is prepared at 48 kHz with 512-sample blocks.
    ControllerCurvesTest() { enginetest::prepare (engine); }

    // Queues every controller, then renders one block so the collector delivers them before the
    // volumes are read.
    void send (std::initializer_list<std::pair<int, int>> controllers)
    {
        for (const auto& [number, value] : controllers)
            enginetest::controller (engine, number, value);
        enginetest::render (engine, 512);
    }

    float waveVol (int k) const { return engine.waveforms[k].vol.load(); }
    float partialVol (int i) const { return engine.partials.slots[i].vol.load(); }

    WaveformEngine engine;
};

TEST_F (ControllerCurvesTest, Controller1SetsWaveformVolumesAndController11ThePartials)
{
    // Through identity curves, controller 1 sets all four waveform volumes to 64 / 127. The
    // partials stay at 0, because controller 1 does not reach them while uncoupled.
    send ({ { 1, 64 } });
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ (waveVol (k), 64.0f / 127.0f) << k; // on or off alike
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (partialVol (i), 0.0f);

    send ({ { 11, 127 } });
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (partialVol (i), 1.0f);
    EXPECT_FLOAT_EQ (waveVol (0), 64.0f / 127.0f);

    // Controller 7 changes neither set: the waveform volumes follow the controller 1 value of 0,
    // and the partials keep 1.
    send ({ { 1, 0 }, { 7, 100 } });
    EXPECT_EQ (waveVol (2), 0.0f);
    EXPECT_EQ (partialVol (5), 1.0f);

    send ({ { 1, 10 }, { 1, 90 }, { 1, 30 } }); // the last one holds
    EXPECT_FLOAT_EQ (waveVol (3), 30.0f / 127.0f);
}

TEST_F (ControllerCurvesTest, CoupledCurvesLetController1DriveThePartials)
{
    // Curve 4 is flat at 0.5, so partial 4 gets 0.5 whatever the controller value.
    engine.expression.coupled = true;
    engine.expression.partialCurves[4].setPoints ({ CurvePoint { 0.0f, 0.5f }, CurvePoint { 1.0f, 0.5f } });

    send ({ { 1, 127 } });
    EXPECT_EQ (waveVol (1), 1.0f);
    EXPECT_EQ (partialVol (0), 1.0f);
    EXPECT_EQ (partialVol (4), 0.5f);

    // While coupled, controller 11 leaves the partial volumes where controller 1 put them.
    send ({ { 11, 0 } }); // ignored while coupled
    EXPECT_EQ (partialVol (0), 1.0f);
}

TEST_F (ControllerCurvesTest, CurveThatIsOffLeavesItsVolume)
{
    // A curve that is off leaves its volume untouched, while the other curves still follow their
    // controller.
    engine.expression.volumeCurves[2].on = false;
    engine.expression.partialCurves[9].on = false;
    engine.waveforms[2].vol = 0.3f;
    engine.partials.slots[9].vol = 0.6f;

    send ({ { 1, 127 }, { 11, 0 } });
    EXPECT_EQ (waveVol (2), 0.3f);
    EXPECT_EQ (waveVol (0), 1.0f);
    EXPECT_EQ (partialVol (9), 0.6f);
    EXPECT_EQ (partialVol (8), 0.0f);
}
} // namespace
