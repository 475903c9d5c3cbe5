// Checks that the engine's audio callback never touches the heap. The C allocation
// functions are replaced for this test program (JUCE's containers call malloc and
// realloc directly, operator new calls malloc); they count only on a thread that has
// switched counting on, and counting is on only inside the callback. A sanitizer owns
// the allocator, so under one the test has nothing to count with and is skipped.

#include "EngineTestUtils.h"

#include "engine/PresetXml.h"

#include <gtest/gtest.h>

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
        counting = true;
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));
        counting = false;
        return heapCalls;
    }

    WaveformEngine engine;
    juce::AudioBuffer<float> buffer { 2, 512 };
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
