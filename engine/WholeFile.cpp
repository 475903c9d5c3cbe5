#include "engine/WholeFile.h"

#include "cdl/RegularFile.h"
#include "engine/XmlGuard.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
const char* const temporarySuffix = ".ovtemp";
constexpr int maxLinkHops = 40;

juce::File makeTemporaryFile (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto prefix = "." + target.getFileName() + "." + juce::String ((int) getpid()) + "-";

    for (;;)
    {
        const auto candidate = folder.getChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                    + temporarySuffix);
        if (! candidate.exists() && ! candidate.isSymbolicLink())
            return candidate;
    }
}

// The process id in a temporary file's name; 0 when the name is not one of ours.
int writerOf (const juce::String& name)
{
    if (! name.startsWithChar ('.') || ! name.endsWith (temporarySuffix))
        return 0;

    const auto stem = name.dropLastCharacters ((int) std::strlen (temporarySuffix));
    const auto tail = stem.fromLastOccurrenceOf (".", false, false);
    const auto pid = tail.upToFirstOccurrenceOf ("-", false, false);
    const auto hex = tail.fromFirstOccurrenceOf ("-", false, false);

    if (stem.lastIndexOfChar ('.') <= 0 || pid.isEmpty() || ! pid.containsOnly ("0123456789") || pid.length() > 9
        || hex.isEmpty() || ! hex.containsOnly ("0123456789abcdef"))
        return 0;

    return pid.getIntValue();
}

bool isRunning (int pid)
{
    return kill ((pid_t) pid, 0) == 0 || errno == EPERM;
}

bool writeResolved (const juce::File& target, const juce::String& text)
{
    if (target.isDirectory())
        return false;

    target.getParentDirectory().createDirectory();

    const auto temp = makeTemporaryFile (target);
    const auto bytes = (juce::int64) text.getNumBytesAsUTF8();
    bool ok;

    {
        juce::FileOutputStream out (temp);
        ok = out.openedOk() && out.write (text.toRawUTF8(), (size_t) bytes);
        if (out.openedOk())
            out.flush();
        ok = ok && ! out.getStatus().failed();
    }

    // A short write (disk full, file size limit) does not always show in the
    // stream's status; the size on disk does. The rename swaps the whole file in at once.
    ok = ok && temp.getSize() == bytes && temp.replaceFileIn (target);

    if (! ok)
        temp.deleteFile();

    return ok;
}
} // namespace

juce::File resolveLinks (const juce::File& file)
{
    auto resolved = file;

    for (int hop = 0; hop < maxLinkHops && resolved.isSymbolicLink(); ++hop)
    {
        const auto target = resolved.getNativeLinkedTarget();
        if (target.isEmpty())
            break;

        // Joined as a path, not through getChildFile, which would read a leading "~" as a home folder.
        const bool absolute = juce::File::isAbsolutePath (target) && ! target.startsWithChar ('~');
        resolved = absolute ? juce::File (target)
                            : juce::File (resolved.getParentDirectory().getFullPathName()
                                          + juce::File::getSeparatorString() + target);
    }

    return resolved;
}

bool writeWholeFile (const juce::File& target, const juce::String& text)
{
    return writeResolved (resolveLinks (target), text);
}

bool writeWholeFileKeepingUnreadable (const juce::File& target, const juce::String& text, juce::File& kept)
{
    kept = juce::File();
    const auto resolved = resolveLinks (target);

    if (! resolved.exists() || resolved.isDirectory())
        return writeResolved (resolved, text);

    auto aside = resolved.getSiblingFile (resolved.getFileName() + ".unreadable");
    if (aside.exists() || aside.isSymbolicLink())
        aside = aside.getNonexistentSibling (false);

    // Moved, not copied, so a FIFO is never opened.
    if (! resolved.moveFileTo (aside))
        return false;

    if (! writeResolved (resolved, text))
    {
        aside.moveFileTo (resolved);
        return false;
    }

    kept = aside;
    return true;
}

void removeStaleTemporaryFiles (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const int pid = writerOf (file.getFileName());

        if (pid > 0 && pid != (int) getpid() && ! isRunning (pid))
            file.deleteFile();
    }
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
