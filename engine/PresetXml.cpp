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

// The range of the control that edits a value, so that a preset holds only sounds the
// window can make.
struct Range
{
    float lowest, highest;
};

constexpr Range unit { 0.0f, 1.0f };
constexpr Range milliseconds { 0.0f, 5000.0f };

// A value is limited to its control's range; nan is skipped.
void readFloat (const juce::XmlElement& e, const char* name, std::atomic<float>& field, Range range)
{
    const auto value = e.getDoubleAttribute (name, (double) field.load());
    if (! std::isnan (value))
        field.exchange ((float) juce::jlimit ((double) range.lowest, (double) range.highest, value));
}

void readEnvelope (const juce::XmlElement& e, PartialEnvelope& env)
{
    readFloat (e, "p", env.p, unit);
    readFloat (e, "a", env.a, milliseconds);
    readFloat (e, "d", env.d, milliseconds);
    readFloat (e, "s", env.s, unit);
    readFloat (e, "r", env.r, milliseconds);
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
        readFloat (*e, "vol", w.vol, unit);
        readFloat (*e, "a", w.a, milliseconds);
        readFloat (*e, "d", w.d, milliseconds);
        readFloat (*e, "s", w.s, unit);
        readFloat (*e, "r", w.r, milliseconds);
        readFloat (*e, "detune", w.detune, unit);
        readFloat (*e, "pw", w.pw, { 0.01f, 0.99f });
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
        readFloat (*e, "cutoff", f.cutoff, { 20.0f, 20000.0f });
        readFloat (*e, "q", f.q, { 0.1f, 20.0f });
        readFloat (*e, "gain", f.gain, { -18.0f, 18.0f });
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
            readFloat (*slot, "vol", p.slots[i].vol, unit);
            readEnvelope (*slot, p.slots[i].env);
        }
    }

    if (const auto* e = firstChildNamed (root, "ATTACK"))
    {
        auto& a = engine.attack;
        readBool (*e, "muted", a.muted);
        readInt (*e, "mode", a.mode, 2);
        readFloat (*e, "level", a.level, { -70.0f, 0.0f });
        readFloat (*e, "decay", a.decay, { 0.02f, 2.0f });
        readFloat (*e, "tone", a.tone, unit);
    }

    if (const auto* e = firstChildNamed (root, "STRINGS"))
    {
        auto& s = engine.strings;
        readBool (*e, "on", s.on);
        readFloat (*e, "volume", s.volume, unit);
        readFloat (*e, "damper", s.damper, { 10.0f, 500.0f });
        readBool (*e, "coupled", s.coupled);
    }

    if (const auto* e = firstChildNamed (root, "REVERB"))
    {
        auto& r = engine.reverbParams;
        readBool (*e, "muted", r.muted);
        readInt (*e, "space", r.space, 2);
        readFloat (*e, "mix", r.mix, unit);
        readFloat (*e, "decay", r.decay, { 0.5f, 2.0f });
        readFloat (*e, "damp", r.damp, unit);
    }

    if (const auto* e = firstChildNamed (root, "EXPRESSION"))
        engine.expression.readXml (*e);
}
