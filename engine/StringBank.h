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
    // instrument and build.
    bool loadInstrument (const juce::File& file, juce::String& error);

    // Posts a build only when the rate or the reference changes (or on the first call).
    void setFormat (double newSampleRate, double newReferenceHz);

    void run() override;

    juce::CriticalSection lock;
    cdl::Instrument instrument;   // under lock
    juce::String instrumentPath;  // under lock
    double sampleRate = 0.0;      // under lock
    double referenceHz = 440.0;   // under lock
    bool configured = false;      // under lock

    juce::Time fileTime;          // message thread only
    juce::String lastError;       // message thread only

    std::shared_ptr<const Built> current; // only through std::atomic_load / std::atomic_store

    std::atomic<int> generation { 0 };
    std::atomic<bool> busy { false };
    std::atomic<int> builtCount { 0 };
    std::atomic<int> lowNote { 36 };
    std::atomic<int> highNote { 96 };

    std::shared_ptr<const Built> getCurrent() const noexcept { return std::atomic_load (&current); }

private:
    void postRequest();
    // Builds everything for one snapshot; null when the thread was asked to exit.
    std::unique_ptr<Built> build (const cdl::Instrument& snapshot, double sr, int& count);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringBank)
};
