/*
 * Tests how a `WaveformEngine` is written to and read from preset XML. A reflective walk,
 * `forEachField`, names every parameter by calling each block's `forEachParam` and then adding the
 * expression fields by hand. `scramble` and `snapshot` build on that walk to set every field to a
 * distinct in-range value and to record every value in walk order. Aggregate-initialisation tricks
 * count each block's fields at compile time, so a field left out of its walk is caught. The other
 * tests cover the default document's layout, exact round trips, clamping to control ranges, NaN
 * handling, skipping of misplaced elements and partial loading of malformed text.
 */
#include "engine/PresetXml.h"

#include "EngineTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
// Calls f for every preset field of an engine: (name, float*, int*, bool*, highest int).
template <typename F>
struct FieldCall
{
    // The caller's callback, held by reference, so it must outlive this adaptor.
    F& f;
    // Prepended to each spec name, giving names such as "wave2.vol".
    juce::String prefix;

    // Turns `forEachParam`'s (field, spec) calls into (name, pointer) calls, so one callback type
    // can serve every block.
    void operator() (std::atomic<float>& v, const ParamSpec& spec) const { f (prefix + spec.name, &v); }
    // Integer fields also pass `spec.highestChoice()`, the largest value their control offers, so
    // callers can stay in range.
    void operator() (std::atomic<int>& v, const ParamSpec& spec) const { f (prefix + spec.name, &v, spec.highestChoice()); }
    void operator() (std::atomic<bool>& v, const ParamSpec& spec) const { f (prefix + spec.name, &v); }
};

template <typename Engine, typename F>
void forEachField (Engine& e, F&& f)
{
    // Generic over the block type: it takes the type from `params` and calls that type's static
    // `forEachParam`.
    const auto block = [&f] (const juce::String& prefix, auto& params)
    {
        std::remove_reference_t<decltype (params)>::forEachParam (params, FieldCall<F> { f, prefix });
    };

    // Four waveforms and four filters, named by index and interleaved in this order, which
    // `snapshot` comparisons rely on.
    for (int i = 0; i < 4; ++i)
    {
        block ("wave" + juce::String (i) + ".", e.waveforms[i]);
        block ("filter" + juce::String (i) + ".", e.filters[i]);
    }

    // The partials block, its common part and ten slots are walked as separate blocks, each with
    // its own prefix.
    block ("partials.", e.partials);
    block ("common.", e.partials.common);
    for (int i = 0; i < 10; ++i)
        block ("slot" + juce::String (i) + ".", e.partials.slots[i]);

    block ("attack.", e.attack);
    block ("strings.", e.strings);
    block ("reverb.", e.reverbParams);

    // The expression settings are not walked through `forEachParam`, so they are named here one by
    // one. Each curve's on flag shares one name within its kind.
    f ("expression.coupled", &e.expression.coupled);
    for (auto& c : e.expression.volumeCurves)
        f ("expression.volOn", &c.on);
    for (auto& c : e.expression.partialCurves)
        f ("expression.parOn", &c.on);
}

// Bundles three `std::function`s into one object whose `operator()` overloads match the pointer
// types `forEachField` passes.
struct Visitor
{
    std::function<void (const juce::String&, std::atomic<float>&)> onFloat;
    std::function<void (const juce::String&, std::atomic<int>&, int)> onInt;
    std::function<void (const juce::String&, std::atomic<bool>&)> onBool;

    void operator() (const juce::String& n, std::atomic<float>* v) const { onFloat (n, *v); }
    void operator() (const juce::String& n, std::atomic<int>* v, int highest) const { onInt (n, *v, highest); }
    void operator() (const juce::String& n, std::atomic<bool>* v) const { onBool (n, *v); }
};

// Sets every field to a value of its own, far from the defaults and within its control's range.
void scramble (WaveformEngine& engine, int seed)
{
    // One counter shared by all three handlers, so consecutive fields get different values, and
    // seeds 5 and 11 give different engines.
    int k = seed;
    forEachField (engine, Visitor {
        [&k] (const juce::String& name, std::atomic<float>& v)
        {
            // Cycles through 13 steps: with k = 5 the value is 0.5 + 0.15 + 0.00333 = 0.65333, and
            // the range is about 0.503 to 0.863. The 1/300 term keeps values off short decimals,
            // so an exact round trip really needs every digit.
            const float x = 0.5f + 0.03f * (float) (k++ % 13) + 1.0f / 300.0f; // 0.5 ... 0.87
            // Fields whose ranges do not include 0.5 to 0.87 are scaled into them. Cutoff becomes
            // about 503 to 863, attack level -30 to -52, and damper 201 to 345.
            v = name.endsWith ("cutoff") ? 1000.0f * x : name == "attack.level" ? -60.0f * x
              : name == "strings.damper" ? 400.0f * x : x;
        },
        [&k] (const juce::String&, std::atomic<int>& v, int highest) { v = k++ % (highest + 1); },
        [&k] (const juce::String&, std::atomic<bool>& v) { v = (k++ % 3) != 0; } });
    // Sets a three-point volume curve, which the round-trip test checks after reading it back.
    engine.expression.volumeCurves[1].setPoints ({ CurvePoint { 0.0f, 0.3f }, CurvePoint { 0.45f, 0.61f },
                                                   CurvePoint { 1.0f, 0.9f } });
}

// Records every walked field as (name, value), with bools as 1 or 0. Two snapshots compare equal
// only if every value matches in the same order.
std::vector<std::pair<juce::String, double>> snapshot (WaveformEngine& engine)
{
    std::vector<std::pair<juce::String, double>> values;
    forEachField (engine, Visitor {
        [&values] (const juce::String& n, std::atomic<float>& v) { values.emplace_back (n, (double) v.load()); },
        [&values] (const juce::String& n, std::atomic<int>& v, int) { values.emplace_back (n, (double) v.load()); },
        [&values] (const juce::String& n, std::atomic<bool>& v) { values.emplace_back (n, v.load() ? 1.0 : 0.0); } });
    return values;
}

// Applies a document given as text; false when it is not XML.
bool applyText (WaveformEngine& engine, const juce::String& text)
{
    // Returns false only when `juce::parseXML` gives no element. Otherwise the document is applied
    // whatever its root.
    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return false;
    applyPresetXml (engine, *xml);
    return true;
}

class PresetXmlTest : public ::testing::Test
{
protected:
    WaveformEngine engine;
};

// Converts to any field's type, so that braces of n of it initialise an aggregate with at
// least n fields (an array's elements counted one by one).
struct AnyFieldValue
{
    // Declared but never defined: it is only used in unevaluated brace initialisation, where it
    // can stand for a value of any field type.
    template <typename T>
    operator T() const;
};

// Chosen when `Block` cannot be brace-initialised from that many values.
template <typename Block, typename Indices, typename = void>
struct TakesValues : std::false_type {};

// Chosen when `Block { v0, ..., vn-1 }` is well formed. The comma expression uses each index only
// to repeat `AnyFieldValue` once per index.
template <typename Block, size_t... i>
struct TakesValues<Block, std::index_sequence<i...>, std::void_t<decltype (Block { (i, AnyFieldValue {})... })>>
    : std::true_type {};

// The number of fields of a block, counted without its walk.
template <typename Block, size_t n = 0>
constexpr int fieldsOf()
{
    // Tries n + 1 values and recurses until that fails. For a block with three scalar fields,
    // {v,v,v} works and {v,v,v,v} does not, so the result is 3.
    if constexpr (TakesValues<Block, std::make_index_sequence<n + 1>>::value)
        return fieldsOf<Block, n + 1>();
    else
        return (int) n;
}

template <typename Block>
int visitsOf()
{
    // Default-constructs a block and counts the callbacks its `forEachParam` makes, whatever the
    // field types.
    Block block;
    int visits = 0;
    Block::forEachParam (block, [&visits] (auto&, const ParamSpec&) { ++visits; });
    return visits;
}

// A field added to a block (and its spec) but not to its walk would be neither saved nor
// loaded: every field is visited, but for the meter and the elements saved on their own.
TEST_F (PresetXmlTest, EveryFieldOfABlockIsInItsWalk)
{
    // The envelope's visits are counted separately because a slot's walk includes the envelope's
    // fields, while counting the slot's fields sees the envelope as one field.
    const int envelope = visitsOf<PartialEnvelope>();
    const struct { const char* block; int fields, visited; } cases[] = {
        { "waveform", fieldsOf<WaveformParams>(), visitsOf<WaveformParams>() + 1 }, // + the peak meter
        { "filter", fieldsOf<FilterParams>(), visitsOf<FilterParams>() },
        { "envelope", fieldsOf<PartialEnvelope>(), envelope },
        { "partial slot", fieldsOf<PartialSlotParams>(), visitsOf<PartialSlotParams>() - envelope + 1 }, // env as one
        { "partials", fieldsOf<PartialsParams>(), visitsOf<PartialsParams>() + 1 + 10 }, // + common, the slots
        { "attack", fieldsOf<AttackParams>(), visitsOf<AttackParams>() },
        { "strings", fieldsOf<StringsParams>(), visitsOf<StringsParams>() },
        { "reverb", fieldsOf<ReverbParams>(), visitsOf<ReverbParams>() },
    };
    // A mismatch names the block whose field list and walk disagree.
    for (const auto& c : cases)
        EXPECT_EQ (c.fields, c.visited) << c.block;
}

TEST_F (PresetXmlTest, DefaultDocumentHoldsEveryBlockInOrder)
{
    const auto xml = createPresetXml (engine);
    // The default document's root is "OVPRESET" with version 1.
    EXPECT_EQ (xml->getTagName(), "OVPRESET");
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);

    juce::StringArray names;
    // Builds a tag-plus-index list such as "WAVE0", so order and indices are checked in one
    // string.
    for (auto* child : xml->getChildIterator())
        names.add (child->getTagName() + child->getStringAttribute ("i"));
    EXPECT_EQ (names.joinIntoString (" "),
               "WAVE0 WAVE1 WAVE2 WAVE3 FILTER0 FILTER1 FILTER2 FILTER3 PARTIALS ATTACK STRINGS REVERB EXPRESSION");

    const auto* wave0 = xml->getChildElement (0);
    EXPECT_EQ (wave0->getStringAttribute ("on"), "1");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("on"), "0");
    // The float 0.7 widened to double prints as 0.699999988079071, so the file keeps the float's
    // exact value, not a rounded decimal.
    EXPECT_EQ (wave0->getStringAttribute ("vol"), "0.699999988079071");
    EXPECT_EQ (wave0->getStringAttribute ("d"), "200.0");
    // The index attribute comes first, and "pw" is the ninth attribute of a waveform element.
    EXPECT_EQ (wave0->getAttributeName (0), "i");
    EXPECT_EQ (wave0->getAttributeName (8), "pw");

    const auto* partials = xml->getChildByName ("PARTIALS");
    // One COMMON element followed by the ten slots, the last of which has index 9.
    ASSERT_EQ (partials->getNumChildElements(), 11);
    EXPECT_EQ (partials->getChildElement (0)->getTagName(), "COMMON");
    EXPECT_EQ (partials->getChildElement (10)->getIntAttribute ("i"), 9);
    EXPECT_EQ (xml->getChildByName ("REVERB")->getStringAttribute ("space"), "1");
}

TEST_F (PresetXmlTest, WrittenDocumentRestoresEveryParameterExactly)
{
    WaveformEngine source;
    // Different seeds make every field of the target differ from the source, so any field the
    // document does not restore shows up in the snapshot comparison.
    scramble (source, 5);
    scramble (engine, 11);

    const auto text = createPresetXml (source)->toString();
    ASSERT_TRUE (applyText (engine, text));

    EXPECT_EQ (snapshot (engine), snapshot (source));
    const auto& curve = engine.expression.volumeCurves[1];
    ASSERT_EQ (curve.points.size(), 3);
    // The curve's points are compared with a tolerance of 0.00005, not exactly.
    EXPECT_NEAR (curve.points[1].x, 0.45f, 0.00005f);
    EXPECT_NEAR (curve.points[1].y, 0.61f, 0.00005f);
}

TEST_F (PresetXmlTest, EveryNumberIsClampedToTheRangeOfItsControl)
{
    // Every integer here is out of range: 12 and 9 above, -3 and -1 below, and 5 above the reverb
    // space range.
    ASSERT_TRUE (applyText (engine, R"(<OVPRESET>
        <FILTER i="1" type="12"/> <FILTER i="2" type="-3"/> <PARTIALS wave="9"/>
        <ATTACK mode="-1"/> <REVERB space="5"/></OVPRESET>)"));

    // Values are clamped to the nearest end, not rejected: type 12 becomes 7 and -3 becomes 0.
    EXPECT_EQ (engine.filters[1].type.load(), 7);
    EXPECT_EQ (engine.filters[2].type.load(), 0);
    EXPECT_EQ (engine.partials.wave.load(), 3);
    EXPECT_EQ (engine.attack.mode.load(), 0);
    EXPECT_EQ (engine.reverbParams.space.load(), 2);

    // Each decimal below and above its control's range.
    const struct
    {
        const char* element;
        const char* name;
        std::atomic<float>& field;
        float lowest, highest;
    } cases[] = {
        { "WAVE i=\"0\"", "vol", engine.waveforms[0].vol, 0, 1 },
        { "WAVE i=\"1\"", "a", engine.waveforms[1].a, 0, 5000 },
        { "WAVE i=\"1\"", "d", engine.waveforms[1].d, 0, 5000 },
        { "WAVE i=\"1\"", "s", engine.waveforms[1].s, 0, 1 },
        { "WAVE i=\"1\"", "r", engine.waveforms[1].r, 0, 5000 },
        { "WAVE i=\"0\"", "detune", engine.waveforms[0].detune, 0, 1 },
        { "WAVE i=\"2\"", "pw", engine.waveforms[2].pw, 0.01f, 0.99f },
        { "FILTER i=\"0\"", "cutoff", engine.filters[0].cutoff, 20, 20000 },
        { "FILTER i=\"3\"", "q", engine.filters[3].q, 0.1f, 20 },
        { "FILTER i=\"3\"", "gain", engine.filters[3].gain, -18, 18 },
        { "PARTIALS><COMMON", "p", engine.partials.common.p, 0, 1 },
        { "PARTIALS><COMMON", "a", engine.partials.common.a, 0, 5000 },
        { "PARTIALS><SLOT i=\"4\"", "vol", engine.partials.slots[4].vol, 0, 1 },
        { "PARTIALS><SLOT i=\"4\"", "s", engine.partials.slots[4].env.s, 0, 1 },
        { "PARTIALS><SLOT i=\"4\"", "r", engine.partials.slots[4].env.r, 0, 5000 },
        { "ATTACK", "level", engine.attack.level, -70, 0 },
        { "ATTACK", "decay", engine.attack.decay, 0.02f, 2 },
        { "ATTACK", "tone", engine.attack.tone, 0, 1 },
        { "STRINGS", "volume", engine.strings.volume, 0, 1 },
        { "STRINGS", "damper", engine.strings.damper, 10, 500 },
        { "REVERB", "mix", engine.reverbParams.mix, 0, 1 },
        { "REVERB", "decay", engine.reverbParams.decay, 0.5f, 2 },
        { "REVERB", "damp", engine.reverbParams.damp, 0, 1 },
    };

    for (const auto& c : cases)
    {
        const juce::String element (c.element);
        // Slot and common elements live inside PARTIALS, so their rows carry the opening tag and
        // need the closing one too. For example, "PARTIALS><COMMON" gives
        // `<OVPRESET><PARTIALS><COMMON p="-1e30"/></PARTIALS></OVPRESET>`.
        const auto closing = element.contains ("><") ? "/></PARTIALS>" : "/>";
        const auto apply = [&] (const char* value)
        {
            return applyText (engine, "<OVPRESET><" + element + " " + c.name + "=\"" + value + "\"" + closing + "</OVPRESET>");
        };

        SCOPED_TRACE (element + " " + c.name);
        // -1e30 fits a float but lies far below every range, so it clamps to the lowest value.
        ASSERT_TRUE (apply ("-1e30"));
        EXPECT_EQ (c.field.load(), c.lowest);
        // Infinity clamps to the highest value of the range.
        ASSERT_TRUE (apply ("inf"));
        EXPECT_EQ (c.field.load(), c.highest);
        ASSERT_TRUE (apply ("nan"));
        // NaN is not applied, so the value from the previous "inf" step, the highest, remains.
        EXPECT_EQ (c.field.load(), c.highest); // skipped
        // Close to the most negative float: it must clamp, not overflow.
        ASSERT_TRUE (apply ("-3.4e38"));
        EXPECT_EQ (c.field.load(), c.lowest);
    }
}

TEST_F (PresetXmlTest, NanIsSkippedAndNumbersBeyondTheFloatRangeAreClamped)
{
    for (const char* bad : { "nan", "NaN", "-nan" })
    {
        // Each bad value is combined with a valid "a" on the same element, showing that skipping
        // one attribute does not skip its siblings.
        const juce::String doc = juce::String ("<OVPRESET><WAVE i=\"2\" vol=\"") + bad + "\" a=\"12.5\"/>"
                               + "<PARTIALS><COMMON p=\"" + bad + "\"/></PARTIALS><REVERB mix=\"" + bad + "\"/></OVPRESET>";
        ASSERT_TRUE (applyText (engine, doc)) << bad;
        // 0.7 is the default volume of waveform 2, untouched because NaN is skipped. p and mix
        // stay at their default of 0.
        EXPECT_EQ (engine.waveforms[2].vol.load(), 0.7f) << bad;
        EXPECT_EQ (engine.waveforms[2].a.load(), 12.5f) << bad;
        EXPECT_EQ (engine.partials.common.p.load(), 0.0f) << bad;
        EXPECT_EQ (engine.reverbParams.mix.load(), 0.0f) << bad;
    }
    // 1e300 and -1e39 lie beyond the float range, yet they clamp to 5000 and 0 instead of turning
    // into infinity.
    ASSERT_TRUE (applyText (engine, R"(<OVPRESET><WAVE i="2" vol="inf" a="1e300"/><REVERB mix="-1e39"/></OVPRESET>)"));
    EXPECT_EQ (engine.waveforms[2].vol.load(), 1.0f);
    EXPECT_EQ (engine.waveforms[2].a.load(), 5000.0f);
    EXPECT_EQ (engine.reverbParams.mix.load(), 0.0f);

    ASSERT_TRUE (applyText (engine, R"(<OVPRESET><WAVE i="2" vol="abc" a=" 3e2"/></OVPRESET>)"));
    EXPECT_EQ (engine.waveforms[2].vol.load(), 0.0f); // not a number reads as 0
    // A leading space before "3e2" is accepted, giving 300.
    EXPECT_EQ (engine.waveforms[2].a.load(), 300.0f);
}

TEST_F (PresetXmlTest, ElementsWithABadIndexOrOutOfPlaceAreSkipped)
{
    const auto before = snapshot (engine);
    // None of these elements is expected to change any field, so the snapshot must stay the same.
    ASSERT_TRUE (applyText (engine, R"(<OVPRESET version="7">
        <WAVE vol="0.1"/> <WAVE i="4" vol="0.1"/> <WAVE i="-1" vol="0.1"/> <FILTER i="9" on="1"/>
        <SLOT i="0" vol="0.9"/> <PARTIALS/> <PARTIALS muted="1"><SLOT i="0" vol="0.9"/></PARTIALS>
        <WAVE i="1" VOL="0.1"/> <PARTIALS><SLOT i="10" vol="0.9"/><SLOT i="-1" vol="0.9"/></PARTIALS></OVPRESET>)"));
    EXPECT_EQ (snapshot (engine), before);

    // Tag names match ignoring case, and a later element for the same waveform overrides the
    // earlier one. That gives vol 0.4, while "on" from the first element remains true.
    ASSERT_TRUE (applyText (engine, R"(<OVPRESET><WAVE i="2" vol="0.2" on="1"/><wave i="2" vol="0.4"/>
        <Partials filtered="yes"><common a="9"/><SLOT i="3" vol="0.5"/></Partials></OVPRESET>)"));
    EXPECT_EQ (engine.waveforms[2].vol.load(), 0.4f);
    EXPECT_TRUE (engine.waveforms[2].on.load());
    EXPECT_TRUE (engine.partials.filtered.load());
    EXPECT_EQ (engine.partials.common.a.load(), 9.0f);
    EXPECT_EQ (engine.partials.slots[3].vol.load(), 0.5f);
}

TEST_F (PresetXmlTest, RootNameIsLeftToTheCaller)
{
    const auto before = snapshot (engine);
    // An empty root applies nothing.
    ASSERT_TRUE (applyText (engine, "<OVPRESET/>"));
    EXPECT_EQ (snapshot (engine), before);

    // `applyPresetXml` reads children under any root. Checking the root name is left to the file
    // loader, which rejects "Other root" files.
    ASSERT_TRUE (applyText (engine, R"(<SOMETHINGELSE><ATTACK level="-6"/></SOMETHINGELSE>)"));
    EXPECT_EQ (engine.attack.level.load(), -6.0f);
}

TEST_F (PresetXmlTest, MalformedDocumentsLoadWhatTheyCan)
{
    const struct
    {
        const char* text;
        std::function<void (WaveformEngine&)> check;
    } cases[] = {
        { "", nullptr },
        { "not xml at all", nullptr },
        { "<OVPRESET><WAVE i=\"0\" vol=\"0.25\"", nullptr },
        { "<OVPRESET><WAVE i=\"1\" vol=\"0.25\"/><WAVE i=\"x\" vol=\"0.5\"/></OVPRESET>",
          [] (WaveformEngine& e) { EXPECT_EQ (e.waveforms[1].vol.load(), 0.25f); EXPECT_EQ (e.waveforms[0].vol.load(), 0.5f); } },
        { "<OVPRESET><PARTIALS wave=\"banana\"><SLOT i=\"12\" vol=\"0.5\"/><SLOT i=\"3\" vol=\"nan\"/>"
          "<SLOT i=\"2\" vol=\"0.4\" p=\"inf\"/></PARTIALS></OVPRESET>",
          [] (WaveformEngine& e) {
              // "banana" reads as 0, which is in range.
              EXPECT_EQ (e.partials.wave.load(), 0);
              EXPECT_EQ (e.partials.slots[2].vol.load(), 0.4f);
              // The slot's p of "inf" clamps to 1, while slot 12 is skipped and slot 3's NaN
              // volume keeps 0.
              EXPECT_EQ (e.partials.slots[2].env.p.load(), 1.0f);
              EXPECT_EQ (e.partials.slots[3].vol.load(), 0.0f);
          } },
        { "<OVPRESET><EXPRESSION vol0=\"nan,nan inf,1\" par3=\"0,0.5 1,0.5\" volOn1=\"yes\" parOn2=\"0\"/></OVPRESET>",
          [] (WaveformEngine& e) {
              // Two points result from "nan,nan inf,1".
              EXPECT_EQ (e.expression.volumeCurves[0].points.size(), 2);
              // A flat curve at 0.5 fills its lookup table with 0.5, checked here at entry 100.
              EXPECT_EQ (e.expression.partialCurves[3].table[100].load(), 0.5f);
              EXPECT_TRUE (e.expression.volumeCurves[1].on.load());
              EXPECT_FALSE (e.expression.partialCurves[2].on.load());
          } },
        { "<OVPRESET><REVERB mix=\"1e999\" space=\"99999999999\" decay=\"\"/></OVPRESET>",
          [] (WaveformEngine& e) {
              EXPECT_EQ (e.reverbParams.mix.load(), 1.0f);
              // The huge mix clamps to 1, and the huge space value stays within 0 to 2.
              EXPECT_EQ (e.reverbParams.decay.load(), 0.5f); // empty reads as 0, the knob's lowest is 0.5
              EXPECT_GE (e.reverbParams.space.load(), 0);
              EXPECT_LE (e.reverbParams.space.load(), 2);
          } },
        { "<OVPRESET>text<ATTACK level=\"-12.5\">inner<ATTACK level=\"3\"/></ATTACK><!-- c --></OVPRESET>",
          [] (WaveformEngine& e) { EXPECT_EQ (e.attack.level.load(), -12.5f); } },
        { "<?xml version=\"1.0\"?><OVPRESET><STRINGS on=\"true\" volume=\"0.5.5\" damper=\"--3\"/></OVPRESET>",
          [] (WaveformEngine& e) { EXPECT_TRUE (e.strings.on.load()); EXPECT_EQ (e.strings.volume.load(), 0.5f); } },
    };

    for (const auto& c : cases)
    {
        WaveformEngine e;
        const bool parsed = applyText (e, c.text);
        // A null check marks text that must not parse as XML at all. Any other case must parse and
        // pass its check.
        EXPECT_EQ (parsed, c.check != nullptr) << c.text;
        if (c.check)
            c.check (e);

        // Whatever the input, no field may end up infinite or NaN.
        for (const auto& [name, value] : snapshot (e))
            EXPECT_TRUE (std::isfinite (value)) << name << " in " << c.text;
    }
}
} // namespace
