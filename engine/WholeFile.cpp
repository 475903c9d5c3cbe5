#include "engine/WholeFile.h"

#include "cdl/RegularFile.h"
#include "engine/XmlGuard.h"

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
