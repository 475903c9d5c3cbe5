#include "engine/StringBank.h"

#include "cdl/BoardBank.h"
#include "cdl/InstrumentFile.h"
#include "cdl/Soundboard.h"
#include "cdl/StringSpec.h"
#include "cdl/VoiceData.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int boardModeCap = 64;

bool finite (double x) noexcept { return std::isfinite (x); }

// True when everything the real-time engine reads of the note is a usable number.
bool isPlayable (const cdl::VoiceData& v) noexcept
{
    if (! (finite (v.noiseAmplitude) && finite (v.noiseDecayRate) && finite (v.noiseRiseTime)
           && finite (v.noiseCutoffHz) && finite (v.maxT60) && finite (v.bridgeX) && finite (v.bridgeY)))
        return false;

    if (v.partials.empty())
        return true; // the engine ignores a note without partials

    if (! (finite (v.f0Hz) && v.f0Hz > 0.0))
        return false;

    return std::all_of (v.partials.begin(), v.partials.end(), [] (const cdl::StringPartial& p)
    {
        return finite (p.frequencyHz) && finite (p.excitation) && finite (p.decayRate)
            && finite (p.intrinsicDecayRate) && finite (p.bridgeForce) && finite (p.bridgeFeedback)
            && finite (p.polarisationWeight) && finite (p.outputCos) && finite (p.outputSin);
    });
}

// True when at least one note of the compass builds into a note that sounds.
bool hasPlayableNote (const cdl::Instrument& instrument, double sr)
{
    const int first = std::max (instrument.rules.lowNote, 0);
    const int last = std::min (instrument.rules.highNote, 127);
    if (first > last)
        return false;

    const cdl::Soundboard soundboard (instrument.board, cdl::soundboardMaxFrequency (sr));

    for (int note = first; note <= last; ++note)
    {
        const auto data = cdl::computeVoiceData (cdl::stringSpecForNote (instrument, note), soundboard, sr);
        if (! data.partials.empty() && isPlayable (data))
            return true;
    }

    return false;
}
} // namespace

StringBank::StringBank() : juce::Thread ("StringBank")
{
    instrument.name = "Built-in default";
    lowNote.exchange (instrument.rules.lowNote);
    highNote.exchange (instrument.rules.highNote);
    startThread();
}

StringBank::~StringBank()
{
    stopThread (10000);
}

void StringBank::postRequest()
{
    ++generation;
    notify();
}

bool StringBank::loadInstrument (const juce::File& file, juce::String& error)
{
    // Taken before reading, so a change while reading shows at the next poll.
    const auto time = file.getLastModificationTime();
    const auto path = file.getFullPathName();

    cdl::Instrument loaded;
    std::string message;
    bool ok = cdl::loadInstrument (path.toStdString(), loaded, message);

    if (ok)
    {
        // Checked as the next build would make it; before the first format, at 48 kHz.
        auto probe = loaded;
        double sr;
        {
            const juce::ScopedLock sl (lock);
            probe.a4Hz = referenceHz;
            sr = sampleRate > 0.0 ? sampleRate : 48000.0;
        }

        // Taken as it is, it would play nothing at all.
        ok = hasPlayableNote (probe, sr);
        if (! ok)
            message = "The instrument holds no playable note";
    }

    if (! ok)
    {
        error = juce::String::fromUTF8 (message.c_str());

        // The time only follows the file that is loaded: a broken save of that file
        // is not retried until it changes again, another broken file leaves it alone.
        bool sameFile;
        {
            const juce::ScopedLock sl (lock);
            sameFile = path == instrumentPath;
        }
        if (sameFile)
            fileTime = time;

        return false;
    }

    fileTime = time;
    {
        const juce::ScopedLock sl (lock);
        instrument = std::move (loaded);
        instrumentPath = path;
        lowNote.exchange (instrument.rules.lowNote);
        highNote.exchange (instrument.rules.highNote);
    }
    postRequest();
    return true;
}

void StringBank::keepInstrumentPath (const juce::String& path)
{
    // Not seen yet: a file that appears later counts as changed.
    fileTime = juce::Time();
    const juce::ScopedLock sl (lock);
    instrumentPath = path;
}

void StringBank::setFormat (double newSampleRate, double newReferenceHz)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (lock);
        // != is true for NaN, so a value that is not a number always counts as a change.
        if (newSampleRate != sampleRate || newReferenceHz != referenceHz || ! configured)
        {
            sampleRate = newSampleRate;
            referenceHz = newReferenceHz;
            configured = true;
            changed = true;
        }
    }
    if (changed)
        postRequest();
}

const StringBank::Built* StringBank::acquireForAudio() noexcept
{
    // Announced before it is used, then checked to be still the latest: a build that
    // this thread retires in between is either seen announced or never taken.
    const Built* built = published.load();
    for (;;)
    {
        inAudioUse.store (built);
        const Built* const latest = published.load();
        if (latest == built)
            return built;
        built = latest;
    }
}

std::shared_ptr<const StringBank::Built> StringBank::getCurrent() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

void StringBank::publish (std::shared_ptr<const Built> built)
{
    std::shared_ptr<const Built> old;
    {
        const juce::ScopedLock sl (lock);
        old = std::exchange (current, built);
        published.store (built.get());
    }

    if (old == nullptr)
        return;

    // Every piece is held here too, so that whoever else lets go of it last, the audio
    // thread in particular, never frees it.
    for (const auto& voice : old->voices)
        if (voice != nullptr)
            retiredPieces.push_back (voice);
    if (old->board != nullptr)
        retiredPieces.push_back (old->board);
    retiredBuilds.push_back (std::move (old));
}

void StringBank::freeRetired()
{
    const Built* const inUse = inAudioUse.load();

    retiredBuilds.erase (std::remove_if (retiredBuilds.begin(), retiredBuilds.end(),
                                         [inUse] (const auto& b) { return b.get() != inUse; }),
                         retiredBuilds.end());
    retiredPieces.erase (std::remove_if (retiredPieces.begin(), retiredPieces.end(),
                                         [] (const auto& p) { return p.use_count() == 1; }),
                         retiredPieces.end());

    retiredCount.store ((int) (retiredBuilds.size() + retiredPieces.size()));
}

void StringBank::run()
{
    constexpr int freeIntervalMs = 100;
    int seen = 0;

    while (! threadShouldExit())
    {
        freeRetired();

        if (generation.load() == seen)
        {
            wait (retiredCount.load() == 0 ? -1 : freeIntervalMs);
            continue;
        }

        cdl::Instrument snapshot;
        double sr;
        {
            const juce::ScopedLock sl (lock);
            snapshot = instrument;
            snapshot.a4Hz = referenceHz;
            sr = sampleRate;
            seen = generation.load();
        }

        if (! (sr > 0.0))
            continue;

        busy.exchange (true);

        int count = 0;
        auto built = build (snapshot, sr, count);
        if (built == nullptr)
            return; // asked to exit mid-build: nothing half-made is published

        builtCount.exchange (count);
        publish (std::shared_ptr<const Built> (std::move (built)));
        busy.exchange (generation.load() != seen);
    }
}

std::unique_ptr<StringBank::Built> StringBank::build (const cdl::Instrument& snapshot, double sr, int& count)
{
    const cdl::Soundboard soundboard (snapshot.board, cdl::soundboardMaxFrequency (sr));

    auto built = std::make_unique<Built>();
    built->voices.resize (128);

    const int first = std::max (snapshot.rules.lowNote, 0);
    const int last = std::min (snapshot.rules.highNote, 127);

    for (int note = first; note <= last; ++note)
    {
        if (threadShouldExit())
            return nullptr;

        auto data = cdl::computeVoiceData (cdl::stringSpecForNote (snapshot, note), soundboard, sr);

        // A degenerate string (zero length, gauge or density) gives no usable numbers:
        // the note stays unbuilt rather than feeding not-a-number into the output.
        if (! isPlayable (data))
            continue;

        built->voices[(size_t) note] = std::make_shared<const cdl::VoiceData> (std::move (data));
        ++count;
    }

    built->board = std::make_shared<const cdl::BoardBank> (soundboard, boardModeCap);
    return built;
}
