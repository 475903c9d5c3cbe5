// Checks that the string engine's audio-thread operations never touch the heap. The
// global allocation functions are replaced for this test program; they count only on a
// thread that has switched counting on.

#include "cdl/StringEngine.h"

#include "cdl/BoardBank.h"
#include "cdl/Instrument.h"
#include "cdl/Soundboard.h"
#include "cdl/StringSpec.h"
#include "cdl/VoiceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Each thread has its own flag and count, so only the test thread's calls are counted, and only
// while it has counting switched on.
thread_local bool counting = false;
thread_local long heapCalls = 0;

// Zero-byte requests are passed to malloc as one byte, so each call gets a distinct non-null
// block. Failure throws std::bad_alloc, as a replaced operator new must.
void* allocate(std::size_t size)
{
    if (counting)
        ++heapCalls;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Only non-null pointers count, so deleting a null pointer is not treated as heap traffic.
void release(void* p) noexcept
{
    if (counting && p != nullptr)
        ++heapCalls;
    std::free(p);
}
} // namespace

// Replacing the global operators sends every new and delete in the test program through the
// counters. The sized forms are replaced too, because a compiler may call them instead of the
// plain ones.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

TEST(StringEngineRealtime, AudioThreadOperationsDoNotTouchTheHeap)
{
    const cdl::Instrument instrument;
    const cdl::Soundboard board(instrument.board, cdl::soundboardMaxFrequency(48000.0));
    const auto bank = std::make_shared<const cdl::BoardBank>(board, 64);
    const auto otherBank = std::make_shared<const cdl::BoardBank>(board, 32);
    std::vector<std::shared_ptr<const cdl::VoiceData>> notes(128);
    for (int note = 36; note <= 60; ++note)
        notes[static_cast<std::size_t>(note)] = std::make_shared<const cdl::VoiceData>(
            cdl::computeVoiceData(cdl::stringSpecForNote(instrument, note), board, 48000.0));

    auto engine = std::make_unique<cdl::StringEngine>();
    engine->prepare(48000.0);
    engine->noteFrequency = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    std::vector<float> left(512), right(512);
    float* channels[] = { left.data(), right.data() };

    // Counting starts only after the banks, voice data, buffers and the prepared engine exist.
    // Every call between here and the end of counting must stay off the heap. Both banks are still
    // held by the locals, so the engine dropping its reference can never free one here.
    counting = true;
    engine->setBoard(bank);
    engine->render(channels, 2, 512, 1.0f);
    // The last two notes have to steal sounding voices.
    for (int note = 36; note <= 53; ++note) // two more than there are voices
        engine->noteOn(note, notes[static_cast<std::size_t>(note)]);
    engine->render(channels, 2, 512, 1.0f);
    engine->setSustain(true);
    engine->noteOff(40);
    engine->noteOff(41);
    engine->setSustain(false);
    engine->noteOn(42, notes[42]); // retrigger
    engine->render(channels, 2, 300, 1.0f);
    engine->setBoard(otherBank); // hand-over while sounding
    engine->render(channels, 2, 512, 1.0f);
    engine->coupled = false;
    engine->render(channels, 2, 512, 1.0f);
    engine->setBoard(nullptr);
    engine->render(channels, 2, 512, 1.0f);
    engine->resetVoices();
    engine->render(channels, 2, 512, 1.0f);
    counting = false;

    // A single allocation or free in any of the calls above makes this fail.
    EXPECT_EQ(heapCalls, 0);
}
