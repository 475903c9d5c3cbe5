#include "ui/LayoutStore.h"

#include "engine/WholeFile.h"
#include "ui/LayoutJson.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>

namespace
{
// The variant's own integer conversion (a number truncated toward zero, a text
// its leading integer, true 1, anything else 0), except that what lies beyond
// the int range saturates instead of overflowing.
int toInt (const juce::var& v)
{
    if (v.isDouble() || v.isInt64())
    {
        const auto d = static_cast<double> (v);
        return std::isnan (d) ? 0 : (int) juce::jlimit (-2.0e9, 2.0e9, d);
    }

    if (v.isString())
    {
        const auto text = v.toString().trimStart();
        auto p = text.getCharPointer();
        const bool negative = *p == '-';
        if (negative || *p == '+')
            ++p;

        juce::int64 value = 0;
        for (; p.isDigit() && value < 4000000000; ++p)
            value = value * 10 + (*p - '0');

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   negative ? -value : value);
    }

    return static_cast<int> (v);
}

bool isRegularFile (const juce::File& f)
{
    struct stat info {};
    return stat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// Parses the layout file into root; the reason when it cannot be read, else empty.
juce::String readLayoutJson (const juce::File& f, juce::var& root)
{
    if (! isRegularFile (f))
        return "it is not a regular file";

    if (f.getSize() > LayoutStore::maxFileBytes)
        return "it is larger than 1 MiB";

    juce::String text;
    if (! readWholeFile (f, LayoutStore::maxFileBytes, text))
        return "it cannot be opened";

    if (const auto problem = prepareLayoutJson (text, LayoutStore::maxNesting); problem.isNotEmpty())
        return problem;

    if (const auto parsed = juce::JSON::parse (text, root); parsed.failed())
        return parsed.getErrorMessage();

    if (root.getDynamicObject() == nullptr)
        return "it does not hold a JSON object";

    if (root.getProperty ("items", {}).getDynamicObject() == nullptr)
        return "it has no \"items\" object";

    return {};
}
} // namespace

LayoutStore& LayoutStore::getInstance()
{
    static LayoutStore instance;
    return instance;
}

juce::File LayoutStore::getDefaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Orvanta")
        .getChildFile ("layout.json");
}

juce::int64 LayoutStore::getChangeStamp (const juce::File& f)
{
    struct stat info {};
    if (stat (f.getFullPathName().toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return 0;

    // File times through the framework come in whole seconds here, so two saves of
    // one size within a second would look alike: take the full time, the size and
    // the inode (a save replaces the file, so each save makes a new one).
    const juce::uint64 parts[] = { (juce::uint64) info.st_mtim.tv_sec, (juce::uint64) info.st_mtim.tv_nsec,
                                   (juce::uint64) info.st_size, (juce::uint64) info.st_ino,
                                   (juce::uint64) info.st_dev };
    juce::uint64 hash = 14695981039346656037ull;
    for (const auto part : parts)
        hash = (hash ^ part) * 1099511628211ull;

    return hash == 0 ? 1 : (juce::int64) hash;
}

juce::Rectangle<int> LayoutStore::limited (juce::Rectangle<int> r)
{
    return { juce::jlimit (-positionLimit, positionLimit, r.getX()),
             juce::jlimit (-positionLimit, positionLimit, r.getY()),
             juce::jlimit (0, sizeLimit, r.getWidth()),
             juce::jlimit (0, sizeLimit, r.getHeight()) };
}

bool LayoutStore::load (const juce::File& f)
{
    overrides.clear();
    readError.clear();
    file = f;
    stamp = getChangeStamp (f);

    if (stamp == 0)
        return false;

    juce::var root;
    readError = readLayoutJson (f, root);
    if (readError.isNotEmpty())
        return true;

    for (const auto& item : root.getProperty ("items", {}).getDynamicObject()->getProperties())
    {
        const auto* values = item.value.getArray();
        const auto id = item.name.toString();

        if (values == nullptr || values->size() != 4 || id.isEmpty())
            continue;

        overrides[id] = limited ({ toInt (values->getReference (0)), toInt (values->getReference (1)),
                                   toInt (values->getReference (2)), toInt (values->getReference (3)) });
    }

    // The multi-line form a save writes can be several times the size of a compact
    // file: a layout is read only when what a save writes of it can be read again.
    if (layoutJsonBytes (overrides) > maxFileBytes)
    {
        overrides.clear();
        readError = "saved again it would be larger than 1 MiB";
    }

    return true;
}

bool LayoutStore::reloadIfChanged()
{
    const auto f = file == juce::File() ? getDefaultFile() : file;

    if (getChangeStamp (f) == stamp)
        return false;

    load (f);
    return true;
}

juce::Rectangle<int> LayoutStore::getBounds (const juce::String& id, juce::Rectangle<int> builtIn)
{
    defaults[id] = builtIn;
    drawnIds.insert (id);

    const auto o = overrides.find (id);
    return o != overrides.end() ? limited (o->second) : builtIn;
}

void LayoutStore::applyToChildren (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        const auto id = child->getComponentID();

        if (id.isEmpty())
            continue;

        const auto d = defaults.emplace (id, child->getBounds()).first;
        const auto o = overrides.find (id);
        const auto target = o != overrides.end() ? limited (o->second) : d->second;

        if (target != child->getBounds())
            child->setBounds (target);
    }
}

juce::Rectangle<int> LayoutStore::getEffectiveBounds (const juce::String& id) const
{
    if (const auto o = overrides.find (id); o != overrides.end())
        return o->second;

    if (const auto d = defaults.find (id); d != defaults.end())
        return d->second;

    return {};
}

bool LayoutStore::hasOverride (const juce::String& id) const
{
    return overrides.count (id) != 0;
}

void LayoutStore::set (const juce::String& id, juce::Rectangle<int> bounds)
{
    const auto r = limited (bounds);
    const auto d = defaults.find (id);

    if (d != defaults.end() && d->second == r)
        overrides.erase (id);
    else
        overrides[id] = r;
}

void LayoutStore::resetItem (const juce::String& id)
{
    overrides.erase (id);
}

void LayoutStore::resetPrefix (const juce::String& prefix)
{
    const auto start = prefix + ".";

    for (auto it = overrides.begin(); it != overrides.end();)
        it = it->first.startsWith (start) ? overrides.erase (it) : std::next (it);
}

void LayoutStore::resetAll()
{
    overrides.clear();
}

juce::int64 LayoutStore::savedBytes() const
{
    std::map<juce::String, juce::Rectangle<int>> written;
    for (const auto& [id, r] : overrides)
    {
        const auto d = defaults.find (id);
        if (! id.isEmpty() && (d == defaults.end() || d->second != r))
            written.emplace (id, r);
    }
    return layoutJsonBytes (written);
}

bool LayoutStore::save (const juce::File& f)
{
    // Nothing is written that the reader would refuse.
    if (savedBytes() > maxFileBytes)
        return false;

    juce::DynamicObject::Ptr items (new juce::DynamicObject());

    for (const auto& [id, r] : overrides)
    {
        const auto d = defaults.find (id);

        if (id.isEmpty() || (d != defaults.end() && d->second == r))
            continue;

        items->setProperty (id, juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() });
    }

    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("version", 1);
    root->setProperty ("items", juce::var (items.get()));
    const auto text = juce::JSON::toString (juce::var (root.get()), false, 15); // CR LF line ends

    // The file the last load could not read is kept aside (never opened: it may not be
    // a regular file); it comes back if the new one cannot be written.
    keptUnreadableFile = juce::File();
    const bool replacesUnreadable = f == file && readError.isNotEmpty() && f.exists();
    const bool ok = replacesUnreadable ? writeWholeFileKeepingUnreadable (f, text, keptUnreadableFile)
                                       : writeWholeFile (f, text);

    file = f;
    stamp = getChangeStamp (f);
    if (ok)
        readError.clear();
    return ok;
}
