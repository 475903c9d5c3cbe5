#include "engine/PresetXml.h"

#include "engine/WaveformEngine.h"

#include <cmath>

namespace
{
void writeBool (juce::XmlElement& e, const char* name, const std::atomic<bool>& field)
{
    e.setAttribute (name, field.load() ? 1 : 0);
}

void writeInt (juce::XmlElement& e, const char* name, const std::atomic<int>& field)
{
    e.setAttribute (name, field.load());
}

void writeFloat (juce::XmlElement& e, const char* name, const std::atomic<float>& field)
{
    e.setAttribute (name, (double) field.load());
}

void writeEnvelope (juce::XmlElement& e, const PartialEnvelope& env)
{
    writeFloat (e, "p", env.p);
    writeFloat (e, "a", env.a);
    writeFloat (e, "d", env.d);
    writeFloat (e, "s", env.s);
    writeFloat (e, "r", env.r);
}

void readBool (const juce::XmlElement& e, const char* name, std::atomic<bool>& field)
{
    field.exchange (e.getBoolAttribute (name, field.load()));
}

void readInt (const juce::XmlElement& e, const char* name, std::atomic<int>& field, int highest)
{
    field.exchange (juce::jlimit (0, highest, e.getIntAttribute (name, field.load())));
}

// A value that is not finite as a float (nan, inf, or beyond the float range) is skipped.
void readFloat (const juce::XmlElement& e, const char* name, std::atomic<float>& field)
{
    const auto value = (float) e.getDoubleAttribute (name, (double) field.load());
    if (std::isfinite (value))
        field.exchange (value);
}

void readEnvelope (const juce::XmlElement& e, PartialEnvelope& env)
{
    readFloat (e, "p", env.p);
    readFloat (e, "a", env.a);
    readFloat (e, "d", env.d);
    readFloat (e, "s", env.s);
    readFloat (e, "r", env.r);
}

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
} // namespace

std::unique_ptr<juce::XmlElement> createPresetXml (const WaveformEngine& engine)
{
    auto root = std::make_unique<juce::XmlElement> ("OVPRESET");
    root->setAttribute ("version", 1);

    for (int i = 0; i < 4; ++i)
    {
        const auto& w = engine.waveforms[i];
        auto* e = root->createNewChildElement ("WAVE");
        e->setAttribute ("i", i);
        writeBool (*e, "on", w.on);
        writeFloat (*e, "vol", w.vol);
        writeFloat (*e, "a", w.a);
        writeFloat (*e, "d", w.d);
        writeFloat (*e, "s", w.s);
        writeFloat (*e, "r", w.r);
        writeFloat (*e, "detune", w.detune);
        writeFloat (*e, "pw", w.pw);
    }

    for (int i = 0; i < 4; ++i)
    {
        const auto& f = engine.filters[i];
        auto* e = root->createNewChildElement ("FILTER");
        e->setAttribute ("i", i);
        writeBool (*e, "on", f.on);
        writeInt (*e, "type", f.type);
        writeFloat (*e, "cutoff", f.cutoff);
        writeFloat (*e, "q", f.q);
        writeFloat (*e, "gain", f.gain);
    }

    {
        const auto& p = engine.partials;
        auto* e = root->createNewChildElement ("PARTIALS");
        writeBool (*e, "muted", p.muted);
        writeBool (*e, "individual", p.individual);
        writeBool (*e, "filtered", p.filtered);
        writeInt (*e, "wave", p.wave);
        writeEnvelope (*e->createNewChildElement ("COMMON"), p.common);

        for (int i = 0; i < 10; ++i)
        {
            auto* slot = e->createNewChildElement ("SLOT");
            slot->setAttribute ("i", i);
            writeFloat (*slot, "vol", p.slots[i].vol);
            writeEnvelope (*slot, p.slots[i].env);
        }
    }

    {
        const auto& a = engine.attack;
        auto* e = root->createNewChildElement ("ATTACK");
        writeBool (*e, "muted", a.muted);
        writeInt (*e, "mode", a.mode);
        writeFloat (*e, "level", a.level);
        writeFloat (*e, "decay", a.decay);
        writeFloat (*e, "tone", a.tone);
    }

    {
        const auto& s = engine.strings;
        auto* e = root->createNewChildElement ("STRINGS");
        writeBool (*e, "on", s.on);
        writeFloat (*e, "volume", s.volume);
        writeFloat (*e, "damper", s.damper);
        writeBool (*e, "coupled", s.coupled);
    }

    {
        const auto& r = engine.reverbParams;
        auto* e = root->createNewChildElement ("REVERB");
        writeBool (*e, "muted", r.muted);
        writeInt (*e, "space", r.space);
        writeFloat (*e, "mix", r.mix);
        writeFloat (*e, "decay", r.decay);
        writeFloat (*e, "damp", r.damp);
    }

    root->addChildElement (engine.expression.createXml().release());
    return root;
}

void applyPresetXml (WaveformEngine& engine, const juce::XmlElement& root)
{
    for (const auto* e : root.getChildIterator())
    {
        if (! isNamed (*e, "WAVE"))
            continue;
        const int i = indexOf (*e, 4);
        if (i < 0)
            continue;
        auto& w = engine.waveforms[i];
        readBool (*e, "on", w.on);
        readFloat (*e, "vol", w.vol);
        readFloat (*e, "a", w.a);
        readFloat (*e, "d", w.d);
        readFloat (*e, "s", w.s);
        readFloat (*e, "r", w.r);
        readFloat (*e, "detune", w.detune);
        readFloat (*e, "pw", w.pw);
    }

    for (const auto* e : root.getChildIterator())
    {
        if (! isNamed (*e, "FILTER"))
            continue;
        const int i = indexOf (*e, 4);
        if (i < 0)
            continue;
        auto& f = engine.filters[i];
        readBool (*e, "on", f.on);
        readInt (*e, "type", f.type, 7);
        readFloat (*e, "cutoff", f.cutoff);
        readFloat (*e, "q", f.q);
        readFloat (*e, "gain", f.gain);
    }

    if (const auto* e = firstChildNamed (root, "PARTIALS"))
    {
        auto& p = engine.partials;
        readBool (*e, "muted", p.muted);
        readBool (*e, "individual", p.individual);
        readBool (*e, "filtered", p.filtered);
        readInt (*e, "wave", p.wave, 3);

        if (const auto* common = firstChildNamed (*e, "COMMON"))
            readEnvelope (*common, p.common);

        for (const auto* slot : e->getChildIterator())
        {
            if (! isNamed (*slot, "SLOT"))
                continue;
            const int i = indexOf (*slot, 10);
            if (i < 0)
                continue;
            readFloat (*slot, "vol", p.slots[i].vol);
            readEnvelope (*slot, p.slots[i].env);
        }
    }

    if (const auto* e = firstChildNamed (root, "ATTACK"))
    {
        auto& a = engine.attack;
        readBool (*e, "muted", a.muted);
        readInt (*e, "mode", a.mode, 2);
        readFloat (*e, "level", a.level);
        readFloat (*e, "decay", a.decay);
        readFloat (*e, "tone", a.tone);
    }

    if (const auto* e = firstChildNamed (root, "STRINGS"))
    {
        auto& s = engine.strings;
        readBool (*e, "on", s.on);
        readFloat (*e, "volume", s.volume);
        readFloat (*e, "damper", s.damper);
        readBool (*e, "coupled", s.coupled);
    }

    if (const auto* e = firstChildNamed (root, "REVERB"))
    {
        auto& r = engine.reverbParams;
        readBool (*e, "muted", r.muted);
        readInt (*e, "space", r.space, 2);
        readFloat (*e, "mix", r.mix);
        readFloat (*e, "decay", r.decay);
        readFloat (*e, "damp", r.damp);
    }

    if (const auto* e = firstChildNamed (root, "EXPRESSION"))
        engine.expression.readXml (*e);
}
