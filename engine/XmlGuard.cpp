/*
 * Checks a document before juce::parseXML sees it, by moving one cursor, input, through the text.
 * check reads the document element's start tag and then loops over end tags, CDATA, child start
 * tags and text while counting depth. readStartTag, readQuotedString and readEntity consume markup
 * and record what they meet in two flags: outOfData when the text ran out, and danger when a
 * refusal was found inside a tag or an entity. The loop tests both after each step.
 * skipNextWhiteSpace passes white space, comments and processing instructions alike.
 */
#include "engine/XmlGuard.h"

#include <cstring>

XmlGuard::Refusal XmlGuard::check()
{
    skipNextWhiteSpace();
    // Looked for only at the very start, after any leading white space, comments and processing
    // instructions.
    if (input.compareUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        return Refusal::doctype;

    int depth = 0;
    switch (readStartTag())
    {
        case Tag::none:   return outOfData ? Refusal::cutOff : Refusal::noElement;
        // Closed also comes back for a start tag whose attribute reading gave up, so running out
        // of data there means the root was cut off: "<a b=" ends with no quote and gives cutOff.
        case Tag::closed: return unsafe() ? danger : (outOfData ? Refusal::cutOff : Refusal::none);
        case Tag::opened: depth = 1; break;
    }

    // Runs until the document element's end tag brings depth back to 0; a danger found inside a
    // child tag stops it, and that danger is returned.
    while (depth > 0 && ! unsafe())
    {
        // Kept so that text is read again with its leading white space, and so that a pass which
        // consumes nothing can be seen.
        const auto before = input;
        skipNextWhiteSpace();

        if (outOfData)
            return Refusal::cutOff; // unmatched tags

        if (*input == '<')
        {
            if (input[1] == '/')
            {
                const auto close = input.indexOf ((juce::juce_wchar) '>');
                if (close >= 0)
                    input += close + 1;
                // Decremented even when no '>' follows; the end tag's name is never compared with
                // the open element's.
                --depth;
            }
            else if (input[1] == '!' && (input + 2).compareUpTo (juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                // Steps over the nine characters of "<![CDATA["; nothing inside the section is
                // read as markup.
                input += 9;
                const auto close = input.indexOf (juce::CharPointer_ASCII ("]]>"));
                if (close < 0)
                    return Refusal::cutOff;
                input += close + 3;
            }
            else
            {
                // An opened child adds a level and a closed one leaves the depth alone, so with
                // the root counted as 1, the 257th nested opened element gives tooDeep.
                const auto tag = readStartTag();
                if (tag == Tag::none)
                    --depth; // the parser leaves the parent element here
                else if (tag == Tag::opened && ++depth > maxDepth)
                    return Refusal::tooDeep;
            }
            continue;
        }

        // Text, read again from before the skipped white space.
        input = before;
        // Consumes text, comments and entities up to a '<' that starts anything but a comment;
        // reaching the terminator here means the element was never closed.
        for (;;)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (input[1] != '!' || input[2] != '-' || input[3] != '-')
                    break;
                input += 4;
                const auto close = input.indexOf (juce::CharPointer_ASCII ("-->"));
                if (close < 0)
                    return Refusal::cutOff;
                input += close + 3;
            }
            else if (c == 0)
            {
                return Refusal::cutOff;
            }
            else if (c == '&')
            {
                readEntity (true);
                if (unsafe())
                    return danger;
            }
            else
            {
                while (*input != 0 && *input != '<' && *input != '&')
                    ++input;
            }
        }

        // Stopped where it started: at a processing instruction that the white space
        // skipping passes and the text reading does not, so the parser would go round for ever.
        if (input == before)
            return Refusal::endlessInstruction;
    }

    // None when the document element closed and nothing unsafe was met; text after that element is
    // never read.
    return danger;
}

bool XmlGuard::isIdentifierChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

juce::String::CharPointerType XmlGuard::endOfToken (juce::String::CharPointerType p) const
{
    while (isIdentifierChar (*p))
        ++p;
    return p;
}

juce::juce_wchar XmlGuard::readNextChar()
{
    // At the terminator the cursor steps back onto it, so later reads keep returning 0.
    const auto c = input.getAndAdvance();
    if (c == 0)
    {
        outOfData = true;
        --input;
    }
    return c;
}

void XmlGuard::skipNextWhiteSpace()
{
    for (;;)
    {
        input.incrementToEndOfWhitespace();
        if (input.isEmpty())
        {
            outOfData = true;
            return;
        }
        if (*input != '<')
            return;

        // Runs of comments and processing instructions count as white space and are passed whole;
        // one left open ends the data.
        const bool comment = input[1] == '!' && input[2] == '-' && input[3] == '-';
        if (! comment && input[1] != '?')
            return;

        input += comment ? 4 : 2;
        const auto close = input.indexOf (juce::CharPointer_ASCII (comment ? "-->" : "?>"));
        if (close < 0)
        {
            outOfData = true;
            return;
        }
        input += close + (comment ? 3 : 2);
    }
}

XmlGuard::Tag XmlGuard::readStartTag()
{
    skipNextWhiteSpace();
    if (outOfData || *input != '<')
        return Tag::none;

    ++input;
    auto end = endOfToken (input);
    // A name may come after white space or a comment following the '<', as in "< a>"; with no name
    // at all there is no tag.
    if (end == input)
    {
        skipNextWhiteSpace();
        end = endOfToken (input);
        if (end == input)
            return Tag::none;
    }
    input = end;

    for (;;)
    {
        skipNextWhiteSpace();
        const auto c = *input;

        if (c == '/' && input[1] == '>')
        {
            input += 2;
            return Tag::closed;
        }
        if (c == '>')
        {
            ++input;
            return Tag::opened;
        }
        // Any other character, the terminator included, ends the tag as closed without being
        // consumed.
        if (! isIdentifierChar (c))
            return Tag::closed;

        input = endOfToken (input);
        skipNextWhiteSpace();
        // An attribute needs '=' and then a quoted value; whatever stands in place of the '=' is
        // consumed.
        if (readNextChar() != '=')
            return Tag::closed;

        skipNextWhiteSpace();
        const auto quote = *input;
        if (quote != '"' && quote != '\'')
            return Tag::closed;

        readQuotedString();
        if (unsafe())
            return Tag::closed;
    }
}

void XmlGuard::readQuotedString()
{
    const auto quote = readNextChar();
    while (! outOfData && ! unsafe())
    {
        const auto c = readNextChar();
        if (c == quote)
            return;
        --input;

        if (c == '&')
        {
            readEntity (false);
            continue;
        }

        for (;; ++input)
        {
            if (*input == quote)
            {
                ++input;
                return;
            }
            if (*input == '&')
                break;
            if (*input == 0)
            {
                outOfData = true;
                break;
            }
        }
    }
}

void XmlGuard::readEntity (bool inText)
{
    ++input;
    // The predefined names match ignoring case, so "&AMP;" is consumed too.
    for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const int length = (int) std::strlen (name);
        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
        {
            input += length;
            return;
        }
    }

    if (*input == '#')
    {
        ++input;
        if (*input == 'x' || *input == 'X')
        {
            ++input;
            // Hex digits run until ';', stopping at a non-hex character or a ninth digit: "&#x41;"
            // stops on ';', and "&#x4g;" stops on 'g'.
            for (int digits = 0; input[0] != ';'; ++input)
                if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++digits > 8)
                    break;
        }
        else if (input[0] >= '0' && input[0] <= '9')
        {
            // Up to twelve characters until ';'; meeting the terminator within them ends the
            // reference with no refusal.
            for (int digits = 0; input[0] != ';' && ++digits <= 12; ++input)
                if (input[0] == 0)
                    return;
        }
        else
        {
            return;
        }

        // The parser steps over the character that ended the reference, even the end of the text.
        if (*input == 0)
            danger = Refusal::referenceAtEnd;
        else
            ++input;
        return;
    }

    // Any other name runs to the next ';', so "&nbsp;" is stepped over whole; with no ';' left,
    // the data counts as ended.
    const auto close = input.indexOf ((juce::juce_wchar) ';');
    if (inText && *input == '<')
        danger = Refusal::markupEntity;
    else if (close < 0)
        outOfData = true;
    else
        input += close + 1;
}
