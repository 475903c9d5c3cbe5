#include "engine/WholeFile.h"

#include "cdl/InstrumentFile.h"

#include <cstring>

namespace
{
// Deeper documents are refused before the framework's recursive parser sees them.
constexpr int maxXmlDepth = 256;

/** Walks a document the way the framework's XML parser does (the same skipping of white
    space, comments and processing instructions, the same attribute, entity and error
    handling) without building anything and without recursion, to find what the parser
    itself cannot survive: elements nested deeper than maxXmlDepth (its recursion
    overflows the stack), a processing instruction followed by text inside an element
    (it loops for ever), a DOCTYPE (its entities expand recursively), an entity whose
    name is markup (parsed again, unchecked), a character reference at the very end (it
    reads past the text). It also finds a root element cut
    off in its start tag, which the parser would keep. */
class XmlGuard
{
public:
    explicit XmlGuard (juce::String::CharPointerType text) : input (text) {}

    bool isSafeAndWhole()
    {
        skipNextWhiteSpace();
        if (input.compareUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return false;

        int depth = 0;
        switch (readStartTag())
        {
            case Tag::none:   return false;
            case Tag::closed: return ! outOfData && ! unsafe;
            case Tag::opened: depth = 1; break;
        }

        while (depth > 0 && ! unsafe)
        {
            const auto before = input;
            skipNextWhiteSpace();

            if (outOfData)
                return false; // cut off: unmatched tags

            if (*input == '<')
            {
                if (input[1] == '/')
                {
                    const auto close = input.indexOf ((juce::juce_wchar) '>');
                    if (close >= 0)
                        input += close + 1;
                    --depth;
                }
                else if (input[1] == '!' && (input + 2).compareUpTo (juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;
                    const auto close = input.indexOf (juce::CharPointer_ASCII ("]]>"));
                    if (close < 0)
                        return false;
                    input += close + 3;
                }
                else
                {
                    const auto tag = readStartTag();
                    if (tag == Tag::none)
                        --depth; // the parser leaves the parent element here
                    else if (tag == Tag::opened && ++depth > maxXmlDepth)
                        return false;
                }
                continue;
            }

            // Text, read again from before the skipped white space.
            input = before;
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
                        return false;
                    input += close + 3;
                }
                else if (c == 0)
                {
                    return false;
                }
                else if (c == '&')
                {
                    readEntity (true);
                    if (unsafe)
                        return false;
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
                return false;
        }

        return ! unsafe;
    }

private:
    enum class Tag { none, closed, opened };

    static bool isIdentifierChar (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    juce::String::CharPointerType endOfToken (juce::String::CharPointerType p) const
    {
        while (isIdentifierChar (*p))
            ++p;
        return p;
    }

    juce::juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    void skipNextWhiteSpace()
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

    // A start tag with its attributes: opened when its content follows.
    Tag readStartTag()
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return Tag::none;

        ++input;
        auto end = endOfToken (input);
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
            if (! isIdentifierChar (c))
                return Tag::closed;

            input = endOfToken (input);
            skipNextWhiteSpace();
            if (readNextChar() != '=')
                return Tag::closed;

            skipNextWhiteSpace();
            const auto quote = *input;
            if (quote != '"' && quote != '\'')
                return Tag::closed;

            readQuotedString();
            if (unsafe)
                return Tag::closed;
        }
    }

    void readQuotedString()
    {
        const auto quote = readNextChar();
        while (! outOfData && ! unsafe)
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

    // In text, the parser reads an unknown entity's name as XML once more.
    void readEntity (bool inText)
    {
        ++input;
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
                for (int digits = 0; input[0] != ';'; ++input)
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++digits > 8)
                        break;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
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
                unsafe = true;
            else
                ++input;
            return;
        }

        const auto close = input.indexOf ((juce::juce_wchar) ';');
        if (inText && *input == '<')
            unsafe = true;
        else if (close < 0)
            outOfData = true;
        else
            input += close + 1;
    }

    juce::String::CharPointerType input;
    bool outOfData = false;
    bool unsafe = false;
};

} // namespace

bool writeWholeFile (const juce::File& target, const juce::String& text)
{
    if (target.isDirectory())
        return false;

    target.getParentDirectory().createDirectory();

    const juce::TemporaryFile temp (target);
    const auto bytes = (juce::int64) text.getNumBytesAsUTF8();

    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;

        const bool written = out.write (text.toRawUTF8(), (size_t) bytes);
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write (disk full, file size limit) does not always show in the
    // stream's status; the size on disk does.
    if (temp.getFile().getSize() != bytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool readWholeFile (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    std::string bytes;
    if (! cdl::readRegularFile (file.getFullPathName().toStdString(), maxBytes, bytes))
        return false;

    // The framework reads one byte past a file that is only a UTF-8 byte-order mark;
    // here that byte is the terminator the string keeps after its bytes, so the text is empty.
    text = juce::String::createStringFromData (bytes.data(), (int) bytes.size());
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    if (text.isEmpty() || ! XmlGuard (text.getCharPointer()).isSafeAndWhole())
        return nullptr;

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::String text;
    if (! readWholeFile (file, maxBytes, text))
        return nullptr;

    return parseXmlText (text);
}

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}
