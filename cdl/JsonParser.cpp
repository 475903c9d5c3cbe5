/*
 * Reads JSON text into a JsonValue tree by recursive descent, advancing one position through the
 * borrowed text. parseValue dispatches on the next non-blank character to the object, array,
 * string, literal or number reader. Every error throws a JsonError from fail, which parseDocument
 * catches and turns into an error text with the offset. Numbers follow the C text-to-double forms,
 * scanned here and then converted with std::from_chars. Nesting is capped by maxDepth, which
 * bounds the recursion.
 */
#include "cdl/JsonParser.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace cdl
{

namespace
{
// Carries a complete error text from the point of failure to parseDocument.
struct JsonError
{
    std::string text;
};

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) noexcept
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(const std::string& s, std::size_t at, const char* word) noexcept
{
    for (std::size_t i = 0; word[i] != '\0'; ++i)
        if (at + i >= s.size() || lower(s[at + i]) != word[i])
            return false;
    return true;
}

// Reads an exponent's digits, saturating far beyond any meaningful value.
long long readExponent(const std::string& s, std::size_t& p) noexcept
{
    // The caller has checked that a digit follows the optional sign, so s[p] is in range here.
    bool negative = false;
    if (s[p] == '+' || s[p] == '-')
        negative = s[p++] == '-';
    long long value = 0;
    while (p < s.size() && isDigit(s[p]))
    {
        // Past 1e9 further digits are skipped, not added, so a very long exponent cannot overflow
        // value.
        if (value < 1000000000LL)
            value = value * 10 + (s[p] - '0');
        ++p;
    }
    return negative ? -value : value;
}

// Scans digits[.digits] and returns the position of the first significant digit relative to the point
// (in digit units): positive for a digit left of the point. Returns false when there is no digit.
bool scanMantissa(const std::string& s, std::size_t& p, bool hex, long long& leadExponent) noexcept
{
    auto digit = [hex](char c) { return hex ? isHexDigit(c) : isDigit(c); };
    bool any = false, seenPoint = false, seenSignificant = false;
    long long integerDigits = 0, leadingFractionZeros = 0;
    for (; p < s.size(); ++p)
    {
        const char c = s[p];
        // Only the first point belongs to the mantissa; a second one ends the scan like any
        // non-digit.
        if (c == '.' && ! seenPoint)
        {
            seenPoint = true;
            continue;
        }
        if (! digit(c))
            break;
        any = true;
        if (c != '0')
            seenSignificant = true;
        if (! seenPoint)
        {
            // Integer digits are counted from the first non-zero one, so "007" counts as 1.
            if (seenSignificant && integerDigits < 1000000000LL)
                ++integerDigits;
        }
        else if (! seenSignificant && leadingFractionZeros < 1000000000LL)
        {
            ++leadingFractionZeros;
        }
    }
    // Examples: "123.45" gives 3, "0.0012" gives -2 (two zeros after the point before the 1),
    // "0.5" gives 0.
    leadExponent = integerDigits > 0 ? integerDigits : -leadingFractionZeros;
    return any;
}
} // namespace

bool JsonParser::parseDocument(JsonValue& out, std::string& error)
{
    try
    {
        // Reset so the same parser can parse its text again.
        pos = 0;
        JsonValue value = parseValue(0);
        skipWhitespace();
        // Anything but white space after the top value is an error, e.g. "{} x".
        if (pos != text.size())
            fail("trailing characters");
        out = std::move(value);
        return true;
    }
    catch (const JsonError& e)
    {
        error = e.text;
        return false;
    }
}

void JsonParser::skipWhitespace() noexcept
{
    while (pos < text.size())
    {
        const char c = text[pos];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            break;
        ++pos;
    }
}

int JsonParser::peek()
{
    skipWhitespace();
    if (pos >= text.size())
        fail("unexpected end");
    // Returned as unsigned, so bytes above 0x7F never come out negative and compare the same way
    // expect casts its character.
    return static_cast<unsigned char>(text[pos]);
}

void JsonParser::expect(char c)
{
    if (peek() != static_cast<unsigned char>(c))
    {
        const std::string message = std::string("expected '") + c + "'";
        fail(message.c_str());
    }
    ++pos;
}

bool JsonParser::matchLiteral(const char* word)
{
    const std::size_t length = std::char_traits<char>::length(word);
    // Written as size minus pos, which cannot underflow since pos never exceeds the size, instead
    // of pos plus length.
    if (text.size() - pos < length || text.compare(pos, length, word) != 0)
        return false;
    pos += length;
    return true;
}

std::string JsonParser::parseString()
{
    expect('"');
    std::string result;
    while (pos < text.size())
    {
        const char c = text[pos++];
        if (c == '"')
            return result;
        if (c == '\\' && pos < text.size())
        {
            const char escaped = text[pos++];
            result += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        }
        else
        {
            result += c;
        }
    }
    // fail never returns, so no value is needed after it.
    fail("unterminated string");
}

JsonValue JsonParser::parseValue(int depth)
{
    const int c = peek();
    JsonValue value;

    if (c == '{' || c == '[')
    {
        // Depth is checked before the bracket is consumed, so the error offset points at the
        // bracket that is one too deep.
        if (depth >= maxDepth)
            fail("nesting too deep");
        ++pos;
    }

    if (c == '{')
    {
        value.type = JsonValue::Object;
        if (peek() == '}')
        {
            ++pos;
            return value;
        }
        for (;;)
        {
            // After a comma the loop requires another key, so a trailing comma as in {"a":1,}
            // fails at the brace with expected '"'.
            std::string key = parseString();
            expect(':');
            JsonValue member = parseValue(depth + 1);
            // Keys and values are appended in step, keeping the two vectors parallel and keeping
            // duplicate keys.
            value.keys.push_back(std::move(key));
            value.items.push_back(std::move(member));
            skipWhitespace();
            if (pos >= text.size())
                fail("unexpected end");
            if (text[pos] == ',')
            {
                ++pos;
                continue;
            }
            expect('}');
            return value;
        }
    }

    if (c == '[')
    {
        value.type = JsonValue::Array;
        if (peek() == ']')
        {
            ++pos;
            return value;
        }
        value.items.push_back(parseValue(depth + 1));
        while (peek() == ',')
        {
            ++pos;
            value.items.push_back(parseValue(depth + 1));
        }
        expect(']');
        return value;
    }

    if (c == '"')
    {
        value.type = JsonValue::String;
        value.text = parseString();
        return value;
    }

    // Literals are matched case-sensitively, before any number, while parseNumber accepts inf and
    // nan in any case.
    if (matchLiteral("true"))
    {
        value.type = JsonValue::Bool;
        value.flag = true;
        return value;
    }
    if (matchLiteral("false"))
    {
        value.type = JsonValue::Bool;
        return value;
    }
    if (matchLiteral("null"))
        return value;

    // parseNumber leaves pos unchanged when it returns false, so the error offset is the start of
    // the bad value.
    if (! parseNumber(value.number))
        fail("unexpected character");
    value.type = JsonValue::Number;
    return value;
}

// The forms of the C library's text-to-double conversion in the "C" locale, independent of the
// process locale: leading white space, a sign, then a decimal or 0x-hexadecimal number, inf,
// infinity or nan.
bool JsonParser::parseNumber(double& value)
{
    std::size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
        ++p;

    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';

    double result = 0.0;
    if (startsWithNoCase(text, p, "inf"))
    {
        // "infinity" advances 8; "inf" alone, or "infinite", advances 3.
        p += startsWithNoCase(text, p, "infinity") ? 8 : 3;
        result = std::numeric_limits<double>::infinity();
    }
    else if (startsWithNoCase(text, p, "nan"))
    {
        p += 3;
        result = std::numeric_limits<double>::quiet_NaN();
    }
    else
    {
        bool hex = false;
        // 0x counts as a prefix only when a hex digit, or a point and a hex digit, follows;
        // otherwise "0x" reads as the number 0 and the scan stops at the x.
        if (p + 2 < text.size() && text[p] == '0' && lower(text[p + 1]) == 'x')
        {
            const std::size_t q = p + 2;
            hex = isHexDigit(text[q]) || (text[q] == '.' && q + 1 < text.size() && isHexDigit(text[q + 1]));
        }
        if (hex)
            p += 2;

        const std::size_t start = p;
        long long leadExponent = 0;
        if (! scanMantissa(text, p, hex, leadExponent))
            return false;

        long long exponent = 0;
        const char marker = hex ? 'p' : 'e';
        // An exponent marker is consumed only when digits follow, optionally signed; in "1e" or
        // "1e+" the number ends before the e.
        if (p < text.size() && lower(text[p]) == marker)
        {
            std::size_t q = p + 1;
            if (q < text.size() && (text[q] == '+' || text[q] == '-'))
                ++q;
            if (q < text.size() && isDigit(text[q]))
            {
                // Restarts at the sign so readExponent reads it.
                q = p + 1;
                exponent = readExponent(text, q);
                p = q;
            }
        }

        const char* first = text.data() + start;
        const char* last = text.data() + p;
        // The range excludes the sign, and a result stopping short of last means from_chars read
        // less than was scanned, so the number is refused.
        const auto converted = std::from_chars(first, last, result,
                                               hex ? std::chars_format::hex : std::chars_format::general);
        if (converted.ec == std::errc::result_out_of_range)
        {
            // Overflow gives infinity, underflow zero, as the C conversion does.
            const long long magnitude = hex ? leadExponent * 4 + exponent : leadExponent + exponent;
            result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
        else if (converted.ec != std::errc() || converted.ptr != last)
        {
            return false;
        }
    }

    // The sign is applied after conversion, so "-1e400" gives negative infinity.
    value = negative ? -result : result;
    pos = p;
    return true;
}

void JsonParser::fail(const char* message) const
{
    // The offset is pos at the moment of failure, in bytes from the start of the text.
    throw JsonError { "JSON error at offset " + std::to_string(pos) + ": " + message };
}

} // namespace cdl
