#include "engine/WholeFile.h"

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
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::MemoryBlock data;
    if (in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1) > (size_t) maxBytes)
        return false;

    text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::String text;
    // The parser keeps a root whose start tag was cut off between two attributes;
    // a whole document ends with the end of its root element.
    if (! readWholeFile (file, maxBytes, text) || ! text.trimEnd().endsWithChar ('>'))
        return nullptr;

    return juce::parseXML (text);
}

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}
