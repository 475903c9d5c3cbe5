#include "ui/LayoutStore.h"

#include <limits>

namespace
{
// The variant's own integer conversion, except that numbers beyond the int range
// are clamped rather than converted with undefined behaviour.
int toInt (const juce::var& v)
{
    if (v.isDouble() || v.isInt64())
    {
        const auto d = static_cast<double> (v);
        if (d >= static_cast<double> (std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
        if (d <= static_cast<double> (std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
        return static_cast<int> (d);
    }

    return static_cast<int> (v);
}

juce::Rectangle<int> withNonNegativeSize (juce::Rectangle<int> r)
{
    return { r.getX(), r.getY(), juce::jmax (0, r.getWidth()), juce::jmax (0, r.getHeight()) };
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
    if (! f.existsAsFile())
        return 0;

    const auto sizeBits = static_cast<juce::uint64> (f.getSize()) << 40;
    return f.getLastModificationTime().toMilliseconds() ^ static_cast<juce::int64> (sizeBits);
}

bool LayoutStore::load (const juce::File& f)
{
    overrides.clear();
    file = f;
    stamp = getChangeStamp (f);

    if (! f.existsAsFile())
        return false;

    const auto root = juce::JSON::parse (f.loadFileAsString());
    const auto items = root.getProperty ("items", {});

    if (root.getDynamicObject() == nullptr || items.getDynamicObject() == nullptr)
        return true;

    for (const auto& item : items.getDynamicObject()->getProperties())
    {
        const auto* values = item.value.getArray();
        const auto id = item.name.toString();

        if (values == nullptr || values->size() != 4 || id.isEmpty())
            continue;

        overrides[id] = { toInt (values->getReference (0)), toInt (values->getReference (1)),
                          toInt (values->getReference (2)), toInt (values->getReference (3)) };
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
    return o != overrides.end() ? withNonNegativeSize (o->second) : builtIn;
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
        const auto target = o != overrides.end() ? o->second : d->second;

        if (target != child->getBounds())
            child->setBounds (target); // clamps a negative size to 0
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
    const auto d = defaults.find (id);

    if (d != defaults.end() && d->second == bounds)
        overrides.erase (id);
    else
        overrides[id] = bounds;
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

bool LayoutStore::save (const juce::File& f)
{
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
    const auto text = juce::JSON::toString (juce::var (root.get()), false, 15);

    f.getParentDirectory().createDirectory();

    // Written to a temporary file beside the target and swapped in only when every
    // byte arrived, so a failed write leaves the old file as it was.
    bool ok = false;
    {
        juce::TemporaryFile temp (f);
        juce::int64 written = 0;
        {
            juce::FileOutputStream out (temp.getFile());
            ok = out.openedOk() && out.writeText (text, false, false, "\r\n");
            out.flush();
            ok = ok && out.getStatus().wasOk();
            written = out.getPosition();
        }
        ok = ok && temp.getFile().getSize() == written && temp.overwriteTargetFileWithTemporary();
    }

    file = f;
    stamp = getChangeStamp (f);
    return ok;
}
