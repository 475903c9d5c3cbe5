// Presets from anywhere: whatever numbers a preset holds, the sound it makes stays
// finite and within what the window's controls can make.
#include "engine/PresetFiles.h"
#include "engine/PresetXml.h"

#include "EngineTestUtils.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <thread>

namespace
{
// The decimal attributes of every element of a preset.
const std::map<juce::String, std::set<juce::String>> decimals {
    { "WAVE", { "vol", "a", "d", "s", "r", "detune", "pw" } },
    { "FILTER", { "cutoff", "q", "gain" } },
    { "COMMON", { "p", "a", "d", "s", "r" } },
    { "SLOT", { "vol", "p", "a", "d", "s", "r" } },
    { "ATTACK", { "level", "decay", "tone" } },
    { "STRINGS", { "volume", "damper" } },
    { "REVERB", { "mix", "decay", "damp" } },
};

// Every block switched on, so that each hostile number is heard.
void switchEverythingOn (juce::XmlElement& preset, int filterTypeOffset)
{
    for (auto* e : preset.getChildIterator())
    {
        const auto tag = e->getTagName();
        if (tag == "WAVE" || tag == "FILTER" || tag == "STRINGS")
            e->setAttribute ("on", 1);
        if (tag == "FILTER")
            e->setAttribute ("type", e->getIntAttribute ("i") + filterTypeOffset);
        if (tag == "PARTIALS" || tag == "ATTACK" || tag == "REVERB")
            e->setAttribute ("muted", 0);
        if (tag == "PARTIALS")
            e->setAttribute ("individual", 1);
    }
}

// Sets the decimal "tag.name" (or every decimal when field is "*") to the value.
void setDecimals (juce::XmlElement& e, const juce::String& field, const juce::String& value)
{
    const auto found = decimals.find (e.getTagName());
    if (found != decimals.end())
        for (const auto& name : found->second)
            if (field == "*" || field == e.getTagName() + "." + name)
                e.setAttribute (name, value);

    for (auto* child : e.getChildIterator())
        setDecimals (*child, field, value);
}

// Far above the loudest chord the controls can make (about 10, with resonant filters at
// full gain), far below the 1e30 that unlimited numbers gave.
constexpr float loudestSample = 100.0f;

// Applies the preset to a fresh engine, holds a chord for a second and returns the
// largest magnitude (infinity when any sample is not finite). The string build is
// waited for first, so that the strings play the chord too.
float peakOfChord (const juce::XmlElement& preset)
{
    WaveformEngine engine;
    enginetest::prepare (engine);
    auto& bank = engine.stringBank;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while ((bank.getCurrent() == nullptr || bank.busy.load()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    applyPresetXml (engine, preset);

    const int chord[] = { 36, 48, 60, 64, 67, 79, 96 };
    for (int note : chord)
        enginetest::noteOn (engine, note);

    const auto first = enginetest::render (engine, 512);
    int strings = 0;
    for (const auto& voice : engine.stringsPlayer.engine.voices)
        strings += voice.active ? 1 : 0;
    EXPECT_EQ (strings, (int) std::size (chord)) << "string voices sounding";

    float peak = 0.0f;
    for (const auto& out : { first, enginetest::render (engine, 48000 - 512) })
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample (ch, i);
                if (! std::isfinite (x))
                    return INFINITY;
                peak = std::max (peak, std::abs (x));
            }
    return peak;
}
} // namespace

TEST (HostilePresetTest, NoNumberInAPresetMakesTheSoundNonFiniteOrUnbounded)
{
    const WaveformEngine defaults;
    const auto base = createPresetXml (defaults);

    struct Case
    {
        juce::String field, value;
    };
    std::vector<Case> cases;
    for (const char* value : { "3.4e38", "-3.4e38", "1e30", "-1e30", "1e4", "-1e4" })
        cases.push_back ({ "*", value });
    // The values at which the sound broke before numbers were limited to their controls' ranges.
    for (const auto& c : { Case { "WAVE.detune", "3e4" }, Case { "SLOT.vol", "1e20" }, Case { "FILTER.gain", "1e4" },
                           Case { "ATTACK.level", "1e4" }, Case { "WAVE.vol", "3.4e38" }, Case { "WAVE.s", "-3.4e38" },
                           Case { "SLOT.s", "3.4e38" }, Case { "WAVE.vol", "1e30" } })
        cases.push_back (c);

    for (const auto& c : cases)
        for (int filterTypeOffset : { 0, 4 })
        {
            SCOPED_TRACE (c.field + " = " + c.value + ", filter types from " + juce::String (filterTypeOffset));
            juce::XmlElement preset (*base);
            switchEverythingOn (preset, filterTypeOffset);
            setDecimals (preset, c.field, c.value);
            EXPECT_LE (peakOfChord (preset), loudestSample);
        }
}

TEST (HostilePresetTest, PresetsThatWouldCrashOrHangTheParserDoNotLoad)
{
    enginetest::TempHome home;
    const auto write = [] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = getPresetFile (name);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    };
    const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };

    write ("Deep", text (juce::String::repeatedString ("<OVPRESET>", 30000) + juce::String::repeatedString ("</OVPRESET>", 30000)));
    write ("Hang", text ("<OVPRESET><WAVE i=\"0\" vol=\"0.1\"/><?x?>b</OVPRESET>"));
    write ("Mark", juce::MemoryBlock ("\xef\xbb\xbf", 3));
    write ("Noted", text ("<OVPRESET><WAVE i=\"0\" vol=\"0.1\"/></OVPRESET>\r\nA warm pad, made by hand."));

    WaveformEngine engine;
    for (auto name : { "Deep", "Hang", "Mark" })
    {
        EXPECT_FALSE (loadPresetFile (engine, getPresetFile (name))) << name;
        EXPECT_EQ (engine.waveforms[0].vol.load(), 0.7f) << name;
    }

    EXPECT_TRUE (loadPresetFile (engine, getPresetFile ("Noted")));
    EXPECT_EQ (engine.waveforms[0].vol.load(), 0.1f);
}
