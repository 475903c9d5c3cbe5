// Checks that the engine's audio callback never touches the heap and takes no lock but
// the framework's own two (its MIDI collector's and its synthesiser's). The C
// allocation functions and pthread_mutex_lock are replaced for this test program
// (JUCE's containers call malloc and realloc directly, operator new calls malloc, the
// standard library's locks are pthread mutexes); they count only on a thread that has
// switched counting on, and counting is on only inside the callback. A sanitizer owns
// the allocator, so under one the test has nothing to count with and is skipped.

#include "EngineTestUtils.h"

#include "engine/PresetXml.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ORVANTA_SANITIZED_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define ORVANTA_SANITIZED_HEAP 1
 #endif
#endif

namespace
{
thread_local bool counting = false;
thread_local long heapCalls = 0;
thread_local std::array<const void*, 64> lockedMutexes {};
thread_local int numLocks = 0;
} // namespace

#if ! ORVANTA_SANITIZED_HEAP
namespace
{
inline void count() noexcept
{
    if (counting)
        ++heapCalls;
}
} // namespace

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) { count(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) { count(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size) { count(); return __libc_realloc (p, size); }
void* memalign (std::size_t alignment, std::size_t size) { count(); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { count(); return __libc_memalign (alignment, size); }
int posix_memalign (void** p, std::size_t alignment, std::size_t size)
{
    count();
    *p = __libc_memalign (alignment, size);
    return *p != nullptr ? 0 : 12; // ENOMEM
}
void free (void* p)
{
    if (p != nullptr)
        count();
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (counting)
    {
        if (numLocks < (int) lockedMutexes.size())
            lockedMutexes[(size_t) numLocks] = mutex;
        ++numLocks;
    }
    return next (mutex);
}
}
#endif

namespace
{
using namespace enginetest;

// Every layer sounding: all waveforms (detuned saw), three filters, filtered partials,
// the attack, coupled strings and the Cathedral reverb.
void playEverything (WaveformEngine& e)
{
    for (auto& w : e.waveforms)
        w.on = true;
    e.waveforms[0].detune = 0.3f;
    for (int k : { 0, 2, 3 })
        e.filters[k].on = true;
    e.partials.filtered = true;
    for (auto& slot : e.partials.slots)
        slot.vol = 0.5f;
    e.attack.level = -12.0f;
    e.strings.on = true;
    e.strings.coupled = true;
    e.reverbParams.space = 2;
    e.reverbParams.mix = 0.5f;
}

struct EngineRealtime : ::testing::Test
{
    EngineRealtime()
    {
        playEverything (engine);
        prepare (engine);
        while (engine.stringBank.getCurrent() == nullptr || engine.stringBank.busy.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    /** Heap calls made by one audio callback. */
    long block()
    {
        buffer.clear();
        heapCalls = 0;
        numLocks = 0;
        counting = true;
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));
        counting = false;
        return heapCalls;
    }

    /** Locks taken by the last block other than the framework's two. */
    int foreignLocks() const
    {
        const int recorded = std::min (numLocks, (int) lockedMutexes.size());
        int foreign = numLocks - recorded;
        for (int i = 0; i < recorded; ++i)
            if (lockedMutexes[(size_t) i] != synthLock && lockedMutexes[(size_t) i] != collectorLock)
                ++foreign;
        return foreign;
    }

    /** The one lock that the call takes; null when it takes none or several. */
    template <typename Call>
    static const void* lockTakenBy (Call&& call)
    {
        numLocks = 0;
        counting = true;
        call();
        counting = false;
        return numLocks == 1 ? lockedMutexes[0] : nullptr;
    }

    /** Finds the locks of the framework's MIDI collector and synthesiser by calling each alone. */
    void findFrameworkLocks()
    {
        juce::MidiBuffer scratch;
        scratch.ensureSize (256);
        collectorLock = lockTakenBy ([&] { engine.midiCollector.removeNextBlockOfMessages (scratch, 512); });
        synthLock = lockTakenBy ([&] { engine.synth.renderNextBlock (buffer, scratch, 0, 0); });
    }

    WaveformEngine engine;
    juce::AudioBuffer<float> buffer { 2, 512 };
    const void* collectorLock = nullptr;
    const void* synthLock = nullptr;
};
} // namespace

TEST_F (EngineRealtime, AudioCallbackDoesNotTouchTheHeap)
{
#if ORVANTA_SANITIZED_HEAP
    GTEST_SKIP() << "the sanitizer owns the C allocator";
#endif
    ASSERT_EQ (block(), 0) << "first block";

    // Bursts of note-ons far beyond the 16 voices: every one past the 16th steals.
    for (int burst = 0; burst < 4; ++burst)
    {
        for (int note = 30; note < 70; ++note)
            noteOn (engine, note + burst, 0.8f);
        EXPECT_EQ (block(), 0) << "burst " << burst;
        EXPECT_EQ (block(), 0) << "after burst " << burst;
    }

    // The sustain pedal cycling over held, released and stolen notes.
    for (int cycle = 0; cycle < 8; ++cycle)
    {
        controller (engine, 64, 127);
        for (int note = 40; note < 60; note += 2)
            noteOff (engine, note + cycle);
        for (int note = 60; note < 80; note += 3)
            noteOn (engine, note - cycle, 0.7f);
        EXPECT_EQ (block(), 0) << "pedal down, cycle " << cycle;
        controller (engine, 64, 0);
        EXPECT_EQ (block(), 0) << "pedal up, cycle " << cycle;
    }

    // A preset applied between blocks while notes sound, then a burst under it.
    WaveformEngine other;
    other.waveforms[1].on = true;
    other.filters[0].type = 4;
    other.filters[0].gain = 6.0f;
    other.partials.wave = 2;
    other.attack.mode = 1;
    other.attack.level = -6.0f;
    other.reverbParams.space = 0;
    other.reverbParams.mix = 0.3f;
    const auto changed = createPresetXml (other);
    const auto original = createPresetXml (engine);
    for (const auto* preset : { changed.get(), original.get() })
    {
        applyPresetXml (engine, *preset);
        EXPECT_EQ (block(), 0) << "preset applied";
        for (int note = 36; note < 72; ++note)
            noteOn (engine, note, 0.9f);
        for (int i = 0; i < 20; ++i) // through the reverb's space change
            EXPECT_EQ (block(), 0) << "after the preset, block " << i;
    }

    // All sound off, then all notes off, on every channel.
    for (int channel = 1; channel <= 16; ++channel)
    {
        sendMidi (engine, juce::MidiMessage::allSoundOff (channel));
        sendMidi (engine, juce::MidiMessage::allNotesOff (channel));
    }
    EXPECT_EQ (block(), 0) << "all off";
}

TEST_F (EngineRealtime, NewStringBuildsAreTakenOverWithoutHeapCallsOrLocksOfOurOwn)
{
#if ORVANTA_SANITIZED_HEAP
    GTEST_SKIP() << "the sanitizer owns the C allocator";
#endif
    findFrameworkLocks();
    ASSERT_NE (collectorLock, nullptr);
    ASSERT_NE (synthLock, nullptr);

    auto& bank = engine.stringBank;
    const juce::TemporaryFile instrumentFile (".json");
    ASSERT_TRUE (instrumentFile.getFile().replaceWithText (
        R"({ "name": "Narrow", "rules": { "lowNote": 40, "highNote": 64 } })"));

    long heap = 0;
    int foreign = 0, blocks = 0;
    const auto play = [&] (int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i, ++blocks)
        {
            heap += block();
            foreign += foreignLocks();
        }
    };
    const auto waitForBuild = [&] (const std::shared_ptr<const StringBank::Built>& old)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while ((bank.getCurrent() == old || bank.busy.load()) && std::chrono::steady_clock::now() < end)
            play (1); // the build is taken over by whichever block comes first
    };

    play (2);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);
        for (int note = 40; note < 56; ++note)
            noteOn (engine, note, 0.8f);
        play (2);

        // A new build while the chord sounds: another reference, another instrument, or
        // another sample rate (set between blocks, as a device does when it restarts).
        auto old = bank.getCurrent();
        if (round % 3 == 0)
            bank.setFormat (engine.sampleRate.load(), 440.0 + 0.001 * (round + 1));
        else if (round % 3 == 1)
        {
            juce::String error;
            ASSERT_TRUE (bank.loadInstrument (instrumentFile.getFile(), error)) << error;
        }
        else
            prepare (engine, round % 2 == 0 ? 44100.0 : 48000.0);
        waitForBuild (old);
        ASSERT_NE (bank.getCurrent(), old);
        old.reset(); // the sounding notes now hold the old build's voices

        // The old build's notes sound on into the new build and end there.
        play (2);
        for (int note = 40; note < 56; ++note)
            noteOff (engine, note);
        play (30);
    }

    EXPECT_GT (blocks, 200);
    EXPECT_EQ (heap, 0) << "heap calls in " << blocks << " blocks";
    EXPECT_EQ (foreign, 0) << "locks of our own in " << blocks << " blocks";

    // What the audio thread let go of is freed on the bank's thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (bank.retiredCount.load() != 0 && std::chrono::steady_clock::now() < end)
    {
        play (1);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_EQ (bank.retiredCount.load(), 0);
}
