#include "ui/LayoutJson.h"

#include <string>
#include <vector>

namespace
{
bool isAsciiSpace (char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// Where a quoted string starting at i (on its quote) ends: the index after its
// closing quote, or the text's end. Escapes as the framework's parser reads them.
size_t endOfString (const std::string& s, size_t i)
{
    const char quote = s[i];
    for (++i; i < s.size(); ++i)
    {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == quote)
            return i + 1;
    }
    return s.size();
}

// A number starting at i (on a digit) the way the framework reads it: digits, an
// optional point and digits, an optional exponent. Rewritten in place when its
// value is 1e9 or more, or below 1 with an exponent; returns the index after it.
size_t saturateNumber (std::string& s, size_t i)
{
    const size_t start = i;
    int integerDigits = 0;      // significant digits before the point
    int fractionZeros = 0;      // zeros after the point before the first significant digit
    bool significant = false;   // any digit other than a leading zero

    for (; i < s.size() && isDigit (s[i]); ++i)
    {
        if (s[i] != '0' || integerDigits > 0)
            ++integerDigits;
    }
    significant = integerDigits > 0;

    if (i < s.size() && s[i] == '.')
    {
        for (++i; i < s.size() && isDigit (s[i]); ++i)
        {
            if (! significant && s[i] == '0')
                ++fractionZeros;
            else
                significant = true;
        }
    }

    bool hasExponent = false;
    juce::int64 exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        size_t j = i + 1;
        const bool negative = j < s.size() && s[j] == '-';
        if (j < s.size() && (s[j] == '-' || s[j] == '+'))
            ++j;

        if (j < s.size() && isDigit (s[j]))
        {
            hasExponent = true;
            for (; j < s.size() && isDigit (s[j]); ++j)
                exponent = juce::jmin ((juce::int64) 1000000000000, exponent * 10 + (s[j] - '0'));
            if (negative)
                exponent = -exponent;
            i = j;
        }
    }

    // The power of ten of the leading significant digit.
    const juce::int64 magnitude = (integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1)) + exponent;

    const char* replacement = nullptr;
    if (significant && magnitude >= 9)
        replacement = "1e9";
    else if (hasExponent && (! significant || magnitude < 0))
        replacement = "0";

    if (replacement != nullptr)
    {
        const std::string r (replacement);
        if (r.size() <= i - start)
            s.replace (start, i - start, r + std::string (i - start - r.size(), ' '));
    }

    return i;
}

// The bytes the framework's JSON writer gives a string's characters (without quotes).
juce::int64 escapedBytes (const juce::String& text)
{
    juce::int64 bytes = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"': case '\\': case '\a': case '\b': case '\f': case '\t': case '\r': case '\n':
                bytes += 2;
                break;
            default:
                bytes += (c >= 32 && c < 127) ? 1 : (c > 0xffff ? 12 : 6);
        }
    }
    return bytes;
}

int decimalBytes (int v)
{
    return juce::String (v).length();
}
} // namespace

juce::String prepareLayoutJson (juce::String& text, int maxNesting)
{
    auto s = text.toStdString();
    const auto original = s;

    // true for an object, false for an array.
    std::vector<bool> open;
    bool expectingName = false;

    for (size_t i = 0; i < s.size();)
    {
        const char c = s[i];

        if (c == '"' || c == '\'')
        {
            const size_t end = endOfString (s, i);
            if (expectingName && c == '"' && end == i + 2 && s[i + 1] == '"')
                return "it has a member with an empty name";
            expectingName = false;
            i = end;
            continue;
        }

        if (c == '{' || c == '[')
        {
            open.push_back (c == '{');
            if ((int) open.size() > maxNesting)
                return "it is nested deeper than " + juce::String (maxNesting) + " levels";
            expectingName = c == '{';
        }
        else if (c == '}' || c == ']')
        {
            if (! open.empty())
                open.pop_back();
            expectingName = false;
        }
        else if (c == ',')
        {
            expectingName = ! open.empty() && open.back();
        }
        else if (c == '-')
        {
            size_t j = i + 1;
            while (j < s.size() && isAsciiSpace (s[j]))
                ++j;
            if (j >= s.size() || ! isDigit (s[j]))
                return "it has a minus sign without a number";
            expectingName = false;
            i = j;
            continue;
        }
        else if (isDigit (c))
        {
            expectingName = false;
            i = saturateNumber (s, i);
            continue;
        }
        else if (! isAsciiSpace (c))
        {
            expectingName = false;
        }

        ++i;
    }

    if (s != original)
        text = juce::String::fromUTF8 (s.data(), (int) s.size());

    return {};
}

juce::int64 layoutJsonBytes (const std::map<juce::String, juce::Rectangle<int>>& items)
{
    // {, "version": 1, "items": { ... }, } with their line ends and indents.
    juce::int64 bytes = 40;

    for (const auto& [id, r] : items)
    {
        // "    \"" id "\": [" CRLF, four values of 6 blanks each with three ",CRLF" and
        // a CRLF, "    ]", then ",CRLF" (the last item: CRLF).
        bytes += 4 + 1 + escapedBytes (id) + 3 + 1 + 2 + 4 * 6 + 3 * 3 + 2 + 4 + 1 + 3
                 + decimalBytes (r.getX()) + decimalBytes (r.getY()) + decimalBytes (r.getWidth())
                 + decimalBytes (r.getHeight());
    }

    if (! items.empty())
        --bytes;

    return bytes;
}
