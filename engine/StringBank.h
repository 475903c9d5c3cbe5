#pragma once

#include <juce_core/juce_core.h>

#include "cdl/Instrument.h"

#include <atomic>
#include <memory>
#include <vector>

namespace cdl
{
struct VoiceData;
class BoardBank;
}

// Background builder of the string model's data: one voice data per note of the
// requested instrument and one board bank, for the requested sample rate and
// reference frequency, published as one immutable Built.
//
// The audio thread takes the latest build through an atomic pointer, without locking,
// and the pieces it holds stay alive while it holds them: every build and every piece
// of one that has been replaced waits in this thread's retire list until nothing but
// the list holds it, and this thread frees it. So the audio thread never frees.
class StringBank : public juce::Thread
{
public:
    struct Built
    {
        std::vector<std::shared_ptr<const cdl::VoiceData>> voices; // 128, by MIDI note
        std::shared_ptr<const cdl::BoardBank> board;
    };

    StringBank();
    ~StringBank() override;

    // Message thread. Reads the file; on failure fills error and keeps the old
    // instrument and build. An instrument without a single playable note fails too.
    bool loadInstrument (const juce::File& file, juce::String& error);

    // Message thread, at start, before the settings' file is loaded: names the path as
    // the chosen instrument without loading it. A file that is broken or missing at
    // this start so stays the choice (saved again at quit, watched by the hot reload)
    // while the built-in instrument plays; only another file that loads replaces it.
    void keepInstrumentPath (const juce::String& path);

    // Posts a build only when the rate or the reference changes (or on the first call).
    void setFormat (double newSampleRate, double newReferenceHz);

    // Audio thread, once per block: the latest build (null before the first). It stays
    // valid until the next call; shared pointers copied from it may be kept longer.
    const Built* acquireForAudio() noexcept;

    // Any thread but the audio thread: the latest build (null before the first).
    std::shared_ptr<const Built> getCurrent() const;

    void run() override;

    juce::CriticalSection lock;
    cdl::Instrument instrument;   // under lock
    juce::String instrumentPath;  // under lock; the chosen file: last loaded, or kept
    double sampleRate = 0.0;      // under lock
    double referenceHz = 440.0;   // under lock
    bool configured = false;      // under lock

    juce::Time fileTime;          // message thread only
    juce::String lastError;       // message thread only

    std::atomic<int> generation { 0 };
    std::atomic<bool> busy { false };
    std::atomic<int> builtCount { 0 };
    std::atomic<int> lowNote { 36 };
    std::atomic<int> highNote { 96 };

    // Replaced builds and pieces not yet freed (for tests; read while the thread is idle).
    std::atomic<int> retiredCount { 0 };

private:
    void postRequest();
    void publish (std::shared_ptr<const Built> built);
    void freeRetired();
    // Builds everything for one snapshot; null when the thread was asked to exit.
    std::unique_ptr<Built> build (const cdl::Instrument& snapshot, double sr, int& count);

    std::shared_ptr<const Built> current;          // under lock; owns what published points to
    std::atomic<const Built*> published { nullptr }; // the latest build, for the audio thread
    std::atomic<const Built*> inAudioUse { nullptr }; // what the audio thread took last

    // This thread only.
    std::vector<std::shared_ptr<const Built>> retiredBuilds;
    std::vector<std::shared_ptr<const void>> retiredPieces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringBank)
};
