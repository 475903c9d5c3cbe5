#include "engine/WholeFile.h"

#include "cdl/InstrumentFile.h"

#include <cstring>

namespace
{
// Deeper documents are refused before the framework's recursive parser sees them.
constexpr int maxXmlDepth = 256;

/** What the parser would make of a document's element structure, found by one pass
    over its markup that follows the parser's own rules for comments, processing
    instructions, CDATA sections and quoted attribute values. */
struct XmlShape
{
    bool rootClosed = false;  // the first element ends (self-closed or with its end tag)
    bool tooDeep = false;     // elements nested deeper than maxXmlDepth
    bool hangs = false;       // content the parser loops on for ever (see below)
    bool hasDoctype = false;  // its entity definitions expand recursively
};

bool startsWith (const char* p, const char* prefix)
{
    return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The position just after the next occurrence of the terminator; null when there is none.
const char* skipPast (const char* p, const char* terminator)
{
    const char* found = std::strstr (p, terminator);
    return found != nullptr ? found + std::strlen (terminator) : nullptr;
}

XmlShape scanXml (const char* p)
{
    XmlShape shape;
    int depth = 0;
    // Inside an element, a processing instruction followed by anything but markup
    // sends the parser back to the instruction again and again.
    bool afterInstruction = false;

    while (*p != 0)
    {
        if (*p != '<')
        {
            if (afterInstruction && ! isSpace (*p))
            {
                shape.hangs = true;
                return shape;
            }
            ++p;
            continue;
        }

        if (startsWith (p, "<!--") || startsWith (p, "<?"))
        {
            // Both are skipped like white space; only an instruction inside an element can hang.
            afterInstruction = afterInstruction || (p[1] == '?' && depth > 0);
            p = p[1] == '?' ? skipPast (p + 2, "?>") : skipPast (p + 4, "-->");
            if (p == nullptr)
                return shape;
            continue;
        }

        if (startsWith (p, "<![CDATA["))
        {
            p = skipPast (p + 9, "]]>");
        }
        else if (startsWith (p, "<!DOCTYPE"))
        {
            shape.hasDoctype = true;
            return shape;
        }
        else if (p[1] == '/')
        {
            if (depth == 0)
                return shape;
            p = skipPast (p + 2, ">");
            if (--depth == 0)
            {
                shape.rootClosed = p != nullptr;
                return shape;
            }
        }
        else
        {
            // A start tag: attributes up to '>' or "/>"; between them the parser skips
            // comments and processing instructions, and a quote opens a value only after '='.
            ++p;
            bool afterEquals = false;
            bool selfClosed = false;

            while (p != nullptr && *p != 0 && *p != '>')
            {
                if (startsWith (p, "<!--"))
                {
                    p = skipPast (p + 4, "-->");
                }
                else if (startsWith (p, "<?"))
                {
                    p = skipPast (p + 2, "?>");
                }
                else if (afterEquals && (*p == '"' || *p == '\''))
                {
                    const char quote[] = { *p, 0 };
                    p = skipPast (p + 1, quote);
                    afterEquals = false;
                }
                else if (*p == '/' && p[1] == '>')
                {
                    selfClosed = true;
                    ++p;
                }
                else
                {
                    if (*p == '=')
                        afterEquals = true;
                    else if (! isSpace (*p))
                        afterEquals = false;
                    ++p;
                }
            }

            if (p == nullptr || *p == 0)
                return shape;

            ++p;
            if (selfClosed)
            {
                if (depth == 0)
                {
                    shape.rootClosed = true;
                    return shape;
                }
            }
            else if (++depth > maxXmlDepth)
            {
                shape.tooDeep = true;
                return shape;
            }
        }

        afterInstruction = false;
        if (p == nullptr)
            return shape;
    }

    return shape;
}

// Text from a file's bytes. A leading UTF-8 byte-order mark is dropped here: the
// framework's own check reads past the end of a file that holds nothing else.
juce::String textFromBytes (const char* data, size_t size)
{
    if (size >= 3 && (unsigned char) data[0] == 0xef && (unsigned char) data[1] == 0xbb && (unsigned char) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    if (size == 0)
        return {};

    return juce::String::createStringFromData (data, (int) size);
}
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

    text = textFromBytes (bytes.data(), bytes.size());
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    const auto shape = scanXml (text.toRawUTF8());
    if (! shape.rootClosed || shape.tooDeep || shape.hangs || shape.hasDoctype)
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
