/*
 * Tests cdl::JsonParser and the JsonValue tree it builds, through helpers that parse a string and
 * expect success or failure. Failures compare the whole message, which gives a byte offset and a
 * reason. Successes check the type tag, the items and the typed getters; in an object, items[i]
 * holds the value of keys[i]. Other tests tie number reading to the C conversion whatever the
 * locale, cap nesting at JsonParser::maxDepth and destroy a tree a million levels deep.
 */
#include "cdl/JsonParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <string>

namespace
{
using cdl::JsonParser;
using cdl::JsonValue;

bool parse(const std::string& text, JsonValue& value, std::string& error)
{
    return JsonParser(text).parseDocument(value, error);
}

// Uses EXPECT rather than ASSERT, so a failing case is reported with its text and error, and the
// test goes on with the default value.
JsonValue parseOk(const std::string& text)
{
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parse(text, value, error)) << "text: " << text << " error: " << error;
    return value;
}

// If the text parses after all, the failure is recorded and whatever error holds is returned.
std::string parseError(const std::string& text)
{
    JsonValue value;
    std::string error;
    EXPECT_FALSE(parse(text, value, error)) << "text: " << text;
    return error;
}

// depth opening brackets, then as many closing ones: nested(3) gives "[[[]]]".
std::string nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}
} // namespace

TEST(JsonParser, BrokenDocumentsReportMessageAndOffset)
{
    struct Case
    {
        std::string text;
        int offset;
        const char* message;
    };
    // Offsets count bytes from the start, so for "   " offset 3 is the end of input. An unfinished
    // literal ("nul") is reported at its first byte, while "trueish" fails at 4 as trailing text.
    // "1e" and "0x" fail at 1 because the number stops after its first character.
    const Case cases[] = {
        { "", 0, "unexpected end" },
        { "   ", 3, "unexpected end" },
        { "{\"a\":1,}", 7, "expected '\"'" },
        { "{\"a\" 1}", 5, "expected ':'" },
        { "\xEF\xBB\xBF{}", 0, "unexpected character" },
        { "[1, 2] x", 7, "trailing characters" },
        { "{", 1, "unexpected end" },
        { "{\"a\":1", 6, "unexpected end" },
        { "{\"a\":1,", 7, "unexpected end" },
        { "{\"a\":1 \"b\":2}", 7, "expected '}'" },
        { "{1:2}", 1, "expected '\"'" },
        { "[", 1, "unexpected end" },
        { "[1 2]", 3, "expected ']'" },
        { "[1,]", 3, "unexpected character" },
        { "\"abc", 4, "unterminated string" },
        { "\"ab\\", 4, "unterminated string" },
        { "{\"ab", 4, "unterminated string" },
        { "-", 0, "unexpected character" },
        { "True", 0, "unexpected character" },
        { "trueish", 4, "trailing characters" },
        { "nul", 0, "unexpected character" },
        { "  .", 2, "unexpected character" },
        { "1e", 1, "trailing characters" },
        { "0x", 1, "trailing characters" },
        { "1 2", 2, "trailing characters" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.text),
                  "JSON error at offset " + std::to_string(c.offset) + ": " + c.message)
            << "text: " << c.text;
}

TEST(JsonParser, AcceptsWhitespaceAroundTheDocument)
{
    const JsonValue v = parseOk(" \t[1, 2]  \n\r\n ");
    ASSERT_EQ(v.type, JsonValue::Array);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v.items[1].number, 2.0);
}

TEST(JsonParser, ReadsTheNumberFormsOfTheCConversion)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // Each text is read as the C conversion reads it: leading plus, bare fraction, hex mantissa
    // with binary exponent, leading vertical tab and form feed, and inf or infinity in any case.
    // Out-of-range values become ±HUGE_VAL or 0.
    const Case cases[] = {
        { "+5", 5.0 },         { ".5", 0.5 },       { "1e3", 1000.0 },     { "-2.5E-1", -0.25 },
        { "1.", 1.0 },         { "007", 7.0 },      { "0x10", 16.0 },      { "0X1p3", 8.0 },
        { "-0x.8", -0.5 },     { "\v\f42", 42.0 },  { "1e+2", 100.0 },     { "1e999", HUGE_VAL },
        { "-1e999", -HUGE_VAL }, { "1e-999", 0.0 }, { "inf", HUGE_VAL },   { "-Infinity", -HUGE_VAL },
        { "0x1p99999", HUGE_VAL }, { "1e-310", 1e-310 },
    };
    for (const auto& c : cases)
    {
        const JsonValue v = parseOk(c.text);
        EXPECT_EQ(v.type, JsonValue::Number) << c.text;
        EXPECT_EQ(v.number, c.value) << c.text;
    }
    // NaN never equals itself, so it is checked with isnan.
    EXPECT_TRUE(std::isnan(parseOk("NaN").number));
    EXPECT_TRUE(std::isnan(parseOk("[nan]").items[0].number));
}

TEST(JsonParser, NumbersIgnoreTheProcessLocale)
{
    const char* names[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" };
    const char* chosen = nullptr;
    for (const char* name : names)
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
        {
            chosen = name;
            break;
        }
    if (chosen == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";

    const JsonValue v = parseOk("[0.5, 1.25e1]");
    // The locale is put back before the checks, so later tests run under "C" even when an
    // expectation here fails.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(v.items[0].number, 0.5);
    EXPECT_EQ(v.items[1].number, 12.5);
}

TEST(JsonParser, LiteralsAndValueTypes)
{
    const JsonValue v = parseOk("{\"t\":true,\"f\":false,\"n\":null,\"s\":\"x\",\"a\":[],\"o\":{}}");
    ASSERT_EQ(v.type, JsonValue::Object);
    ASSERT_EQ(v.keys.size(), 6u);
    EXPECT_EQ(v.items[0].type, JsonValue::Bool);
    EXPECT_TRUE(v.items[0].flag);
    EXPECT_EQ(v.items[1].type, JsonValue::Bool);
    EXPECT_FALSE(v.items[1].flag);
    EXPECT_EQ(v.items[2].type, JsonValue::Null);
    EXPECT_EQ(v.items[3].type, JsonValue::String);
    EXPECT_EQ(v.items[4].type, JsonValue::Array);
    EXPECT_TRUE(v.items[4].items.empty());
    EXPECT_EQ(v.items[5].type, JsonValue::Object);
}

TEST(JsonParser, DuplicateKeysAreKeptAndTheFirstWins)
{
    // Both members are kept in order, and find, getInt and getNumber all take the first.
    const JsonValue v = parseOk("{\"k\":1,\"k\":2}");
    ASSERT_EQ(v.keys.size(), 2u);
    EXPECT_EQ(v.keys[0], "k");
    EXPECT_EQ(v.keys[1], "k");
    ASSERT_NE(v.find("k"), nullptr);
    EXPECT_EQ(v.find("k")->number, 1.0);
    int i = 0;
    double d = 0;
    v.getInt("k", i);
    v.getNumber("k", d);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(d, 1.0);
}

TEST(JsonParser, EscapesYieldOneByteEach)
{
    struct Case
    {
        std::string json;
        std::string text;
    };
    // A backslash keeps only the byte after it, except \t and \n, which become control characters.
    // Raw UTF-8, control bytes and NUL pass through, hence the string constructors that take a
    // length.
    const Case cases[] = {
        { "\"a\\qb\"", "aqb" },
        { "\"\\t\"", "\t" },
        { "\"\\n\"", "\n" },
        { "\"\\\"\\\\\\/\"", "\"\\/" },
        { "\"\\r\\b\\f\"", "rbf" },
        { "\"\\u0041\"", "u0041" },
        { std::string("\"\xC3\xA9\x01\"", 5), std::string("\xC3\xA9\x01", 3) },
        { std::string("\"a\0b\"", 5), std::string("a\0b", 3) },
    };
    for (const auto& c : cases)
    {
        const JsonValue v = parseOk(c.json);
        EXPECT_EQ(v.type, JsonValue::String);
        EXPECT_EQ(v.text, c.text) << c.json;
    }
}

TEST(JsonParser, FindMatchesNamesExactly)
{
    // "ab" comes first and "A" differs only in case, so a prefix or case-blind match would pick
    // the wrong member.
    const JsonValue v = parseOk("{\"ab\":1,\"a\":2,\"A\":3}");
    EXPECT_EQ(v.find("a")->number, 2.0);
    EXPECT_EQ(v.find("A")->number, 3.0);
    EXPECT_EQ(v.find("b"), nullptr);
    EXPECT_EQ(parseOk("[1]").find("a"), nullptr);
}

TEST(JsonParser, GettersWriteOnlyMatchingTypes)
{
    const JsonValue v = parseOk(R"({"half":2.5,"minusHalf":-2.5,"s":"5","b":true,"n":7,"big":1e12,"small":-1e12,"nan":nan})");

    // Rounds half away from zero (2.5 to 3, -2.5 to -3) and saturates at INT_MAX or INT_MIN.
    int i = 99;
    v.getInt("half", i);
    EXPECT_EQ(i, 3);
    v.getInt("minusHalf", i);
    EXPECT_EQ(i, -3);
    v.getInt("big", i);
    EXPECT_EQ(i, INT_MAX);
    v.getInt("small", i);
    EXPECT_EQ(i, INT_MIN);

    // A string, a bool, a missing key and NaN all leave the target as it was.
    i = 42;
    for (const char* key : { "s", "b", "missing", "nan" })
    {
        v.getInt(key, i);
        EXPECT_EQ(i, 42) << key;
    }

    double d = -1;
    v.getNumber("b", d);
    v.getNumber("s", d);
    EXPECT_EQ(d, -1.0);
    v.getNumber("n", d);
    EXPECT_EQ(d, 7.0);

    std::string s = "keep";
    v.getString("n", s);
    EXPECT_EQ(s, "keep");
    v.getString("s", s);
    EXPECT_EQ(s, "5");

    std::optional<double> od;
    std::optional<std::string> os;
    v.getOptionalNumber("s", od);
    v.getOptionalString("n", os);
    EXPECT_FALSE(od);
    EXPECT_FALSE(os);
    v.getOptionalNumber("n", od);
    v.getOptionalString("s", os);
    EXPECT_EQ(od, 7.0);
    EXPECT_EQ(os, std::string("5"));

    const JsonValue array = parseOk("[1]");
    // Getters on an array find no member and leave d at 7.
    array.getNumber("n", d);
    EXPECT_EQ(d, 7.0);
}

TEST(JsonParser, FailureLeavesTheValueUntouched)
{
    JsonValue value = parseOk("{\"x\":1}");
    std::string error;
    EXPECT_FALSE(parse("[1,", value, error));
    EXPECT_EQ(value.type, JsonValue::Object);
    EXPECT_EQ(value.find("x")->number, 1.0);
}

TEST(JsonParser, NestingIsLimited)
{
    // Exactly maxDepth levels parse. One more fails at offset limit, the bracket that would open
    // the next level, and a far longer run fails at that same offset.
    const int limit = JsonParser::maxDepth;
    EXPECT_EQ(parseOk(nested(limit)).type, JsonValue::Array);
    EXPECT_EQ(parseError(nested(limit + 1)),
              "JSON error at offset " + std::to_string(limit) + ": nesting too deep");
    EXPECT_EQ(parseError(std::string(100000, '[')),
              "JSON error at offset " + std::to_string(limit) + ": nesting too deep");

    std::string objects;
    for (int i = 0; i <= limit; ++i)
        objects += "{\"a\":";
    // Each "{\"a\":" is five bytes, so the brace that opens level limit+1 sits at offset limit*5.
    EXPECT_EQ(parseError(objects), "JSON error at offset " + std::to_string(limit * 5) + ": nesting too deep");
}

TEST(JsonValue, DestroyingAVeryDeepValueDoesNotExhaustTheStack)
{
    // Deep enough that a recursive destructor overflows an 8 MB stack.
    JsonValue root;
    JsonValue* tip = &root;
    for (int i = 0; i < 1000000; ++i)
    {
        tip->type = JsonValue::Array;
        tip->items.resize(i % 100 == 0 ? 2 : 1); // some breadth too
        tip = &tip->items.front();
    }
    root = JsonValue(); // the old tree is destroyed here
    EXPECT_TRUE(root.items.empty());
}
