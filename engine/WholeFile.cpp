#include "engine/WholeFile.h"

#include "cdl/RegularFile.h"
#include "engine/XmlGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

int (*syncToDisk) (int) = fsync;

namespace
{
const char* const temporarySuffix = ".ovtemp";
constexpr int maxLinkHops = 40;
constexpr mode_t newFileMode = 0644; // less the process's umask

// The temporary file beside the target, created here and opened for writing; -1 when
// it cannot be made. O_EXCL refuses a name that is taken, a link of that name too.
int createTemporaryFile (const juce::File& target, juce::File& temp)
{
    const auto folder = target.getParentDirectory();
    const auto prefix = "." + target.getFileName() + "." + juce::String ((int) getpid()) + "-";

    for (;;)
    {
        temp = folder.getChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                    + temporarySuffix);
        const int fd = open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false; // a short write that makes no progress: disk full, file size limit
        data += written;
        size -= (size_t) written;
    }
    return true;
}

void syncFolder (const juce::File& folder)
{
    const int fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;

    // Some file systems cannot sync a folder; the file is in place all the same.
    syncToDisk (fd);
    close (fd);
}

// A link that another user put into a shared sticky folder (such as /tmp) is not
// followed, as the system's own rule for such links has it: it may point anywhere.
bool isOthersLinkInSharedFolder (const juce::File& link)
{
    struct stat linkInfo, folderInfo;
    if (lstat (link.getFullPathName().toRawUTF8(), &linkInfo) != 0
        || stat (link.getParentDirectory().getFullPathName().toRawUTF8(), &folderInfo) != 0)
        return false;

    const bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    return shared && linkInfo.st_uid != geteuid() && linkInfo.st_uid != folderInfo.st_uid;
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

// Why the writer leaves what lies at the resolved place alone; empty when it may write
// there. mode is set to the permission bits of a regular file it will replace.
juce::String refusal (const juce::File& given, const juce::File& resolved, std::optional<mode_t>& mode)
{
    const bool throughLink = resolved != given;

    struct stat info;
    if (lstat (resolved.getFullPathName().toRawUTF8(), &info) != 0)
    {
        // A link's folder is never made: it may be a drive that is not mounted yet.
        if (throughLink && ! resolved.getParentDirectory().isDirectory())
            return given.getFileName() + " leads to " + resolved.getFullPathName() + ", whose folder does not exist";

        return {}; // nothing there: the file is made (or the write finds out why not)
    }

    const auto subject = throughLink ? given.getFileName() + " leads to " + resolved.getFullPathName() + ", which"
                                     : given.getFileName();

    if (S_ISDIR (info.st_mode))
        return subject + " is a folder";
    if (! S_ISREG (info.st_mode))
        return subject + " is not a regular file";
    // The owner's bit, not access(): root may write anything, yet a file made read-only stays so.
    if ((info.st_mode & S_IWUSR) == 0)
        return subject + " is read-only";

    mode = (mode_t) (info.st_mode & 0777);
    return {};
}

// Makes the missing folder of a file the program names itself (its own folders in
// ~/.config on a first start), but never inside a home folder that is not there (a
// drive not mounted). A link's folder is never made: the writer refuses a link whose
// folder is missing.
void makeFolderOf (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (! folder.isDirectory() && (home.isDirectory() || ! folder.isAChildOf (home)))
        folder.createDirectory();
}

// The text goes to a temporary file beside the target (with the given permission bits,
// else those of a new file), which reaches the disk before it is renamed over the
// target; then the rename reaches the disk.
bool writeResolved (const juce::File& target, const juce::String& text, std::optional<mode_t> mode)
{
    if (target == juce::File())
        return false;

    makeFolderOf (target);

    juce::File temp;
    const int fd = createTemporaryFile (target, temp);
    if (fd < 0)
        return false;

    // A file system without permission bits keeps its own; the save goes on.
    if (mode.has_value())
        fchmod (fd, *mode);

    // The string's own bytes: for text that is not valid UTF-8 (a path with such a name)
    // the framework's count of its UTF-8 bytes differs from them.
    const auto bytes = text.getCharPointer();
    const bool written = writeAll (fd, bytes.getAddress(), bytes.sizeInBytes() - 1) && syncToDisk (fd) == 0;
    const bool closed = close (fd) == 0;

    if (! written || ! closed
        || rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        unlink (temp.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (target.getParentDirectory());
    return true;
}
} // namespace

juce::File resolveLinks (const juce::File& file)
{
    auto resolved = file;

    for (int hop = 0; hop < maxLinkHops && resolved.isSymbolicLink(); ++hop)
    {
        const auto target = resolved.getNativeLinkedTarget();
        if (target.isEmpty() || isOthersLinkInSharedFolder (resolved))
            break;

        // Joined as a path, not through getChildFile, which would read a leading "~" as a home folder.
        const bool absolute = juce::File::isAbsolutePath (target) && ! target.startsWithChar ('~');
        resolved = absolute ? juce::File (target)
                            : juce::File (resolved.getParentDirectory().getFullPathName()
                                          + juce::File::getSeparatorString() + target);
    }

    return resolved;
}

juce::String whyNotReplaceable (const juce::File& target)
{
    std::optional<mode_t> mode;
    return refusal (target, resolveLinks (target), mode);
}

bool writeWholeFile (const juce::File& target, const juce::String& text)
{
    const auto resolved = resolveLinks (target);
    std::optional<mode_t> mode;

    return refusal (target, resolved, mode).isEmpty() && writeResolved (resolved, text, mode);
}

bool writeWholeFileKeepingUnreadable (const juce::File& target, const juce::String& text, juce::File& kept)
{
    kept = juce::File();
    const auto resolved = resolveLinks (target);
    std::optional<mode_t> mode;

    if (refusal (target, resolved, mode).isNotEmpty())
        return false;

    if (! mode.has_value())
        return writeResolved (resolved, text, mode);

    auto aside = resolved.getSiblingFile (resolved.getFileName() + ".unreadable");
    if (aside.exists() || aside.isSymbolicLink())
        aside = aside.getNonexistentSibling (false);

    // Renamed, never copied: only a regular file gets here, and it is never opened.
    if (rename (resolved.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        return false;

    if (! writeResolved (resolved, text, mode))
    {
        rename (aside.getFullPathName().toRawUTF8(), resolved.getFullPathName().toRawUTF8());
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
