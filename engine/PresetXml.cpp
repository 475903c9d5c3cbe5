#include "engine/PresetXml.h"

#include "engine/WaveformEngine.h"

#include <cmath>

namespace
{
// Element names match ignoring case (hasTagName does too, but asserts on a case mismatch).
bool isNamed (const juce::XmlElement& e, const char* name)
{
    return e.getTagName().equalsIgnoreCase (name);
}

const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* name)
{
    for (const auto* child : parent.getChildIterator())
        if (isNamed (*child, name))
            return child;
    return nullptr;
}

// The index attribute "i" when it lies in [0, count), else -1.
int indexOf (const juce::XmlElement& e, int count)
{
    const int i = e.getIntAttribute ("i", -1);
    return i >= 0 && i < count ? i : -1;
}

// Writes a block's parameters as attributes: flags as 0 or 1.
struct AttributeWriter
{
    juce::XmlElement& e;

    void operator() (const std::atomic<bool>& field, const ParamSpec& spec) const { e.setAttribute (spec.name, field.load() ? 1 : 0); }
    void operator() (const std::atomic<int>& field, const ParamSpec& spec) const { e.setAttribute (spec.name, field.load()); }
    void operator() (const std::atomic<float>& field, const ParamSpec& spec) const { e.setAttribute (spec.name, (double) field.load()); }
};

// Reads a block's attributes: a missing one keeps the field, numbers are limited to the
// range of the control that edits them (so that a preset holds only sounds the window
// can make), a nan decimal is skipped.
struct AttributeReader
{
    const juce::XmlElement& e;

    void operator() (std::atomic<bool>& field, const ParamSpec& spec) const
    {
        field.exchange (e.getBoolAttribute (spec.name, field.load()));
    }

    void operator() (std::atomic<int>& field, const ParamSpec& spec) const
    {
        field.exchange (juce::jlimit (0, spec.highestChoice(), e.getIntAttribute (spec.name, field.load())));
    }

    void operator() (std::atomic<float>& field, const ParamSpec& spec) const
    {
        const auto value = e.getDoubleAttribute (spec.name, (double) field.load());
        if (! std::isnan (value))
            field.exchange ((float) juce::jlimit ((double) spec.lowest, (double) spec.highest, value));
    }
};

// Builds the elements: block returns the new element.
struct DocumentWriter
{
    using Element = juce::XmlElement*;

    template <typename Block>
    Element block (Element parent, const char* name, const Block& params) const
    {
        auto* e = parent->createNewChildElement (name);
        Block::forEachParam (params, AttributeWriter { *e });
        return e;
    }

    template <typename Block, size_t count>
    void blocks (Element parent, const char* name, const Block (&params)[count]) const
    {
        for (int i = 0; i < (int) count; ++i)
        {
            auto* e = parent->createNewChildElement (name);
            e->setAttribute ("i", i);
            Block::forEachParam (params[i], AttributeWriter { *e });
        }
    }
};

// Reads the elements: a single block from the first element of its name (returned, or
// nullptr), indexed blocks from every element of their name with an index in range.
struct DocumentReader
{
    using Element = const juce::XmlElement*;

    template <typename Block>
    Element block (Element parent, const char* name, Block& params) const
    {
        const auto* e = firstChildNamed (*parent, name);
        if (e != nullptr)
            Block::forEachParam (params, AttributeReader { *e });
        return e;
    }

    template <typename Block, size_t count>
    void blocks (Element parent, const char* name, Block (&params)[count]) const
    {
        for (const auto* e : parent->getChildIterator())
            if (isNamed (*e, name))
                if (const int i = indexOf (*e, (int) count); i >= 0)
                    Block::forEachParam (params[i], AttributeReader { *e });
    }
};

// The document's blocks in the file's order; the expression curves follow them.
template <typename Engine, typename Walker>
void walkBlocks (Engine& engine, const Walker& walker, typename Walker::Element root)
{
    walker.blocks (root, "WAVE", engine.waveforms);
    walker.blocks (root, "FILTER", engine.filters);

    if (const auto partials = walker.block (root, "PARTIALS", engine.partials))
    {
        walker.block (partials, "COMMON", engine.partials.common);
        walker.blocks (partials, "SLOT", engine.partials.slots);
    }

    walker.block (root, "ATTACK", engine.attack);
    walker.block (root, "STRINGS", engine.strings);
    walker.block (root, "REVERB", engine.reverbParams);
}
} // namespace

std::unique_ptr<juce::XmlElement> createPresetXml (const WaveformEngine& engine)
{
    auto root = std::make_unique<juce::XmlElement> ("OVPRESET");
    root->setAttribute ("version", 1);
    walkBlocks (engine, DocumentWriter(), root.get());
    root->addChildElement (engine.expression.createXml().release());
    return root;
}

void applyPresetXml (WaveformEngine& engine, const juce::XmlElement& root)
{
    walkBlocks (engine, DocumentReader(), &root);

    if (const auto* e = firstChildNamed (root, "EXPRESSION"))
        engine.expression.readXml (*e);
}
