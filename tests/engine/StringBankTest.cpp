/*
 * Exercises StringBank, which loads an instrument description from JSON and, on its own thread,
 * builds per-note voice data once a sample rate and reference pitch are set. Tests watch the bank
 * through its public atomics (busy, generation, builtCount, lowNote, highNote) and through
 * getCurrent(), which returns the last published Built. instrument and instrumentPath are read
 * under bank.lock. Each test writes its JSON files into a private temporary folder, and helpers
 * wait for a new build to be published with the bank idle. Cases cover when a request is posted,
 * which notes get voices, tuning, finite output for broken strings, refused loads, merging of
 * requests made during a build, and stopping mid-build.
 */
#include "engine/StringBank.h"

#include "cdl/BoardBank.h"
#include "cdl/VoiceData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Waits for the event; the time-out only stops a test that would otherwise hang, and lies
// far beyond what a build takes on any machine, sanitizers included.
template <typename Predicate>
bool waitFor (Predicate predicate, int timeoutMs = 600000)
{
    // The deadline is fixed once, before polling starts. The predicate is checked before any
    // sleep, so an event that has already happened returns true at once.
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! predicate())
    {
        // Past the deadline the wait returns false, letting callers wrap it in ASSERT_TRUE.
        // Otherwise it sleeps 1 ms between checks.
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// Waits for a build other than the one given to be published.
std::shared_ptr<const StringBank::Built> waitForNewBuild (StringBank& bank,
                                                           const std::shared_ptr<const StringBank::Built>& old = {})
{
    std::shared_ptr<const StringBank::Built> built;
    // A build counts only if it is not null, differs from old and the bank is no longer busy, so a
    // further request still being built is not taken for done. With old empty, any first build
    // qualifies. On time-out, whatever getCurrent last returned is passed back, which may be null
    // or old.
    waitFor ([&] { built = bank.getCurrent(); return built != nullptr && built != old && ! bank.busy.load(); });
    return built;
}

// An instrument whose build takes seconds (a tenth of a second per note): a large thin
// board with some 44000 modes and the whole MIDI range.
const char* slowInstrument = R"({ "name": "Slow",
    "board": { "thicknessM": 0.001, "lengthM": 4.0, "widthM": 2.0 },
    "rules": { "lowNote": 0, "highNote": 127 } })";

// Fixture that gives each test a fresh folder, removed in TearDown, with helpers that write JSON
// text into it and load it into a bank.
class StringBankTest : public ::testing::Test
{
protected:
    // A folder of this process's own: test programs run side by side.
    juce::File dir = makeFolder();

    static juce::File makeFolder()
    {
        char pattern[] = "/tmp/orvanta-stringbank-XXXXXX";
        // mkdtemp fills in the XXXXXX in place and creates the directory. On failure it returns
        // null, the empty File is returned, and SetUp then fails because that is not a directory.
        const char* made = mkdtemp (pattern);
        return made != nullptr ? juce::File (juce::String (made)) : juce::File();
    }

    void SetUp() override { ASSERT_TRUE (dir.isDirectory()); }
    // deleteRecursively removes every file the test wrote, together with the folder.
    void TearDown() override { dir.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto file = dir.getChildFile (name);
        // replaceWithText overwrites an earlier file of the same name, which lets loops reuse one
        // name per case. A failed write is reported, but the file is still returned.
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    static void load (StringBank& bank, const juce::File& file)
    {
        juce::String error;
        // An ASSERT inside a helper returns only from the helper, not from the test. The bank's
        // error text is streamed into the failure message.
        ASSERT_TRUE (bank.loadInstrument (file, error)) << error;
    }
};

using StringBankFormat = StringBankTest;
using StringBankBuild = StringBankTest;
using StringBankLoad = StringBankTest;
using StringBankThread = StringBankTest;
} // namespace

TEST_F (StringBankFormat, NothingIsBuiltUntilTheSampleRateIsSet)
{
    StringBank bank;
    EXPECT_EQ (bank.instrument.name, "Built-in default");

    const auto file = write ("small.json", R"({ "name": "Small", "rules": { "lowNote": 60, "highNote": 64 } })");
    load (bank, file);

    {
        // instrument and instrumentPath are read under bank.lock, while lowNote and highNote below
        // are atomics read without it.
        const juce::ScopedLock sl (bank.lock);
        EXPECT_EQ (bank.instrument.name, "Small");
        EXPECT_EQ (bank.instrumentPath, file.getFullPathName());
    }
    EXPECT_EQ (bank.lowNote.load(), 60);
    EXPECT_EQ (bank.highNote.load(), 64);

    // 200 ms gives a build thread time to start. With no sample rate set nothing may be built, so
    // nothing is published and builtCount stays at zero.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (bank.getCurrent(), nullptr);
    EXPECT_FALSE (bank.busy.load());
    EXPECT_EQ (bank.builtCount.load(), 0);

    bank.setFormat (48000.0, 440.0);
    const auto built = waitForNewBuild (bank);
    ASSERT_NE (built, nullptr);
    // Notes 60 to 64 inclusive give five built voices.
    EXPECT_EQ (bank.builtCount.load(), 5);
}

TEST_F (StringBankFormat, OnlyAChangedFormatPostsARequest)
{
    StringBank bank;
    const double nan = std::nan ("");

    struct Step { double rate, reference; bool posts; };
    const Step steps[] = {
        { 48000.0, 440.0, true },   // first request always posts
        { 48000.0, 440.0, false },  // the same again
        { 48000.0, 441.0, true },   // another base tuning
        { 44100.0, 441.0, true },   // another rate
        { 44100.0, 441.0, false },
        { nan, 441.0, true },       // not a number always differs
        { nan, 441.0, true },
    };

    for (const auto& step : steps)
    {
        // generation counts posted requests, so each step must raise it by exactly one or leave it
        // unchanged.
        const int before = bank.generation.load();
        bank.setFormat (step.rate, step.reference);
        EXPECT_EQ (bank.generation.load() - before, step.posts ? 1 : 0)
            << "rate " << step.rate << " reference " << step.reference;
    }
}

TEST_F (StringBankBuild, VoicesAreBuiltExactlyForTheKeyRange)
{
    struct Case { int low, high, first, last; };
    // Each case gives the compass in the file and the first and last notes expected to get voices.
    // The range is clamped to 0..127: -5..3 builds notes 0..3 (four voices) and 120..140 builds
    // 120..127 (eight).
    const Case cases[] = {
        { 36, 96, 36, 96 },
        { -5, 3, 0, 3 },
        { 120, 140, 120, 127 },
    };

    StringBank bank;
    bank.setFormat (48000.0, 440.0);
    // The default instrument's build is waited for first, so each load below must publish a build
    // different from it.
    auto built = waitForNewBuild (bank);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "range " << c.low << ".." << c.high);
        load (bank, write ("range.json", juce::String::formatted (R"({ "rules": { "lowNote": %d, "highNote": %d } })",
                                                                  c.low, c.high)));
        // Passing the previous build makes the wait end only on the build made from this case's
        // file.
        built = waitForNewBuild (bank, built);
        ASSERT_NE (built, nullptr);
        // voices always has 128 slots, one per MIDI note, with null where no voice was built.
        ASSERT_EQ (built->voices.size(), 128u);

        for (int note = 0; note < 128; ++note)
            EXPECT_EQ (built->voices[(size_t) note] != nullptr, note >= c.first && note <= c.last) << "note " << note;

        // builtCount must equal the clamped range, for example 36..96 gives 61. std::max keeps the
        // expectation at zero for a range that comes out empty.
        EXPECT_EQ (bank.builtCount.load(), std::max (0, c.last - c.first + 1));
        ASSERT_NE (built->board, nullptr);
        // Whatever the key range, the board must carry between 1 and 64 modes.
        EXPECT_GT (built->board->modeCount, 0);
        EXPECT_LE (built->board->modeCount, 64);
    }
}

TEST_F (StringBankBuild, TheRequestedReferenceTunesEveryBuild)
{
    StringBank bank;
    // The file asks for a4Hz 415, yet note 69 must be tuned to the reference passed to setFormat:
    // first 440, then 442.
    load (bank, write ("baroque.json", R"({ "a4Hz": 415, "rules": { "lowNote": 69, "highNote": 69 } })"));

    for (double reference : { 440.0, 442.0 })
    {
        // Taking the current build before each request makes the wait skip the build from the
        // previous pass.
        const auto old = bank.getCurrent();
        bank.setFormat (48000.0, reference);
        const auto built = waitForNewBuild (bank, old);
        ASSERT_NE (built, nullptr);
        ASSERT_NE (built->voices[69], nullptr);
        EXPECT_DOUBLE_EQ (built->voices[69]->f0Hz, reference);
    }
}

TEST_F (StringBankBuild, DegenerateStringsNeverPublishNonFiniteData)
{
    StringBank bank;
    // Notes 59 to 63 get zero, negative or extreme sizes and positions, while 58 and 64 keep the
    // defaults.
    load (bank, write ("degenerate.json", R"({ "rules": { "lowNote": 58, "highNote": 64 },
        "overrides": { "59": { "lengthM": 0 }, "60": { "diameterM": 0 }, "61": { "lengthM": -0.3 },
                       "62": { "diameterM": -1e-4 }, "63": { "bridgeX": 1e308, "pluckPosition": -1e308 } } })"));
    bank.setFormat (48000.0, 440.0);
    const auto built = waitForNewBuild (bank);
    ASSERT_NE (built, nullptr);

    int count = 0;
    for (int note = 0; note < 128; ++note)
    {
        const auto& v = built->voices[(size_t) note];
        // A broken note may be left without a voice, but every voice that was built must hold only
        // finite numbers.
        if (v == nullptr)
            continue;
        ++count;
        SCOPED_TRACE (testing::Message() << "note " << note);
        for (double x : { v->noiseAmplitude, v->noiseDecayRate, v->noiseRiseTime, v->noiseCutoffHz,
                          v->maxT60, v->f0Hz, v->bridgeX, v->bridgeY })
            EXPECT_TRUE (std::isfinite (x));
        for (const auto& p : v->partials)
            for (double x : { p.frequencyHz, p.excitation, p.decayRate, p.intrinsicDecayRate, p.bridgeForce,
                              p.bridgeFeedback, p.polarisationWeight, p.outputCos, p.outputSin })
                ASSERT_TRUE (std::isfinite (x));
    }

    // builtCount must match the voices actually present, so a skipped note is not counted.
    EXPECT_EQ (bank.builtCount.load(), count);
    // The neighbours without overrides must still be built, so one bad string does not sink the
    // whole build.
    for (int healthy : { 58, 64 })
        ASSERT_NE (built->voices[(size_t) healthy], nullptr) << "note " << healthy;
}

TEST_F (StringBankLoad, ABrokenFileKeepsTheOldBuildAndReportsTheError)
{
    StringBank bank;
    const auto good = write ("good.json", R"({ "name": "Good", "rules": { "lowNote": 60, "highNote": 62 } })");
    const juce::Time goodTime (2024, 0, 1, 12, 0);
    // A fixed, explicitly set time makes later fileTime checks independent of when the file was
    // written.
    ASSERT_TRUE (good.setLastModificationTime (goodTime));
    load (bank, good);
    EXPECT_EQ (bank.fileTime, good.getLastModificationTime());
    bank.setFormat (48000.0, 440.0);
    const auto built = waitForNewBuild (bank);
    ASSERT_NE (built, nullptr);

    struct Case { juce::String name, text, error; };
    const Case cases[] = {
        { "array.json", "[1, 2]", "Top level must be an object" },
        { "future.json", R"({ "format": 2 })", "File format 2 is newer than this engine understands" },
        { "truncated.json", R"({ "name": )", "JSON error at offset" },
    };

    // After a refused load, waits 50 ms so a build wrongly started would show. It then checks that
    // the old build, name and path are still in place and the bank is idle.
    auto expectUnchanged = [&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_EQ (bank.getCurrent(), built);
        EXPECT_FALSE (bank.busy.load());
        const juce::ScopedLock sl (bank.lock);
        EXPECT_EQ (bank.instrument.name, "Good");
        EXPECT_EQ (bank.instrumentPath, good.getFullPathName());
    };

    // Another file that fails leaves the loaded file's time alone, so the hot reload
    // does not take the loaded file for changed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        const int generation = bank.generation.load();
        juce::String error;
        EXPECT_FALSE (bank.loadInstrument (write (c.name, c.text), error));
        // Errors are matched by prefix, since the JSON message continues with details after the
        // word offset.
        EXPECT_TRUE (error.startsWith (c.error)) << error;
        // A refused load must post no build request.
        EXPECT_EQ (bank.generation.load(), generation);
        EXPECT_EQ (bank.fileTime, good.getLastModificationTime());
        expectUnchanged();
    }

    const auto missing = dir.getChildFile ("missing.json");
    juce::String error;
    EXPECT_FALSE (bank.loadInstrument (missing, error));
    // A file that does not exist gives a fixed message naming its full path.
    EXPECT_EQ (error, "Cannot read " + missing.getFullPathName());
    EXPECT_EQ (bank.fileTime, good.getLastModificationTime());

    // A broken save of the loaded file itself records its time: it is not retried
    // until it changes again.
    good.replaceWithText ("{ broken");
    // Moving the time an hour forward makes the broken save's time differ from the one fileTime
    // already holds, so the check below shows it was recorded.
    ASSERT_TRUE (good.setLastModificationTime (goodTime + juce::RelativeTime::hours (1)));
    EXPECT_FALSE (bank.loadInstrument (good, error));
    EXPECT_EQ (bank.fileTime, good.getLastModificationTime());
    expectUnchanged();
}

TEST_F (StringBankLoad, AnInstrumentWithoutAPlayableNoteIsRefusedAndTheOldOneKept)
{
    StringBank bank;
    const auto good = write ("good.json", R"({ "name": "Good", "rules": { "lowNote": 60, "highNote": 62 } })");
    load (bank, good);
    bank.setFormat (48000.0, 440.0);
    const auto built = waitForNewBuild (bank);
    ASSERT_NE (built, nullptr);

    // Each text either leaves no key inside 0..127 or gives reference string sizes that keep every
    // note from building. All must be refused with the same message.
    for (const char* text : {
             R"({ "rules": { "lowNote": 50, "highNote": 40 } })",   // an empty compass
             R"({ "rules": { "lowNote": 130, "highNote": 200 } })", // beyond the keys
             R"({ "rules": { "lowNote": -20, "highNote": -1 } })",
             R"({ "rules": { "refLengthM": 0 } })",
             R"({ "rules": { "refLengthM": -1e300 } })",
             R"({ "rules": { "refDiameterM": 0 } })",
             R"({ "rules": { "refDiameterM": -1e300, "gaugeStepM": 0 } })",
             R"({ "rules": { "refLengthM": 1e300, "bassExponent": 1e300 } })" })
    {
        SCOPED_TRACE (text);
        const int generation = bank.generation.load();
        juce::String error;
        EXPECT_FALSE (bank.loadInstrument (write ("silent.json", text), error));
        EXPECT_EQ (error, "The instrument holds no playable note");
        EXPECT_EQ (bank.generation.load(), generation);
        EXPECT_EQ (bank.getCurrent(), built);
        const juce::ScopedLock sl (bank.lock);
        EXPECT_EQ (bank.instrument.name, "Good");
        EXPECT_EQ (bank.instrumentPath, good.getFullPathName());
    }

    // One playable note is enough.
    load (bank, write ("one.json", R"({ "name": "One", "rules": { "lowNote": 59, "highNote": 61 },
                                      "overrides": { "59": { "lengthM": 0 }, "61": { "diameterM": 0 } } })"));
    // Overrides make notes 59 and 61 unbuildable, leaving only 60. The load still succeeds, and
    // waiting past the old build returns the one made from one.json.
    EXPECT_EQ (waitForNewBuild (bank, built)->voices[60] != nullptr, true);
}

TEST_F (StringBankThread, RequestsDuringABuildLeadToExactlyOneMoreBuild)
{
    // A board big enough that building its eleven notes usually lasts past the requests made
    // below.
    const auto file = write ("slow.json", R"({ "board": { "thicknessM": 0.0015, "lengthM": 3.0, "widthM": 1.2 },
                                               "rules": { "lowNote": 30, "highNote": 40 } })");

    // The requests must all land while the first build runs; on a busy machine that
    // build may end before they are made, so the run is repeated until they did.
    for (int attempt = 0;; ++attempt)
    {
        // Fifty attempts bound the retries, so a machine on which the first build always finishes
        // too soon fails instead of looping for ever.
        ASSERT_LT (attempt, 50) << "the first build never outlasted the requests";

        StringBank bank;
        load (bank, file);
        bank.setFormat (48000.0, 440.0);
        // The three reloads and the new rate are posted only once the thread is busy with the
        // first build.
        ASSERT_TRUE (waitFor ([&] { return bank.busy.load(); }));

        for (int i = 0; i < 3; ++i)
            load (bank, file);
        bank.setFormat (44100.0, 440.0);

        // A build already published here means the first build ended before the requests were
        // made. The bank is left to go idle, and the attempt is repeated with a fresh bank.
        if (bank.getCurrent() != nullptr)
        {
            waitFor ([&] { return ! bank.busy.load(); });
            continue;
        }

        // Collect every published build until the bank is idle; busy is read first, so an
        // idle bank with only the first build seen means the second was never started.
        std::vector<std::shared_ptr<const StringBank::Built>> published;
        bool idleTooEarly = false;
        ASSERT_TRUE (waitFor ([&]
        {
            // busy is read before getCurrent, so a build published just as busy clears is still
            // collected on this or the next poll.
            const bool busy = bank.busy.load();
            const auto built = bank.getCurrent();
            if (built != nullptr && (published.empty() || published.back() != built))
                published.push_back (built);
            if (! busy && published.size() < 2)
                idleTooEarly = true;
            return ! busy;
        }));

        // The pause catches a build published after the last poll saw the bank idle.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        if (bank.getCurrent() != published.back())
            published.push_back (bank.getCurrent());

        EXPECT_FALSE (idleTooEarly);
        // Four requests made during the first build must merge into one further build, giving
        // exactly two published builds in all.
        EXPECT_EQ (published.size(), 2u);
        EXPECT_FALSE (bank.busy.load());
        return;
    }
}

TEST_F (StringBankThread, ShuttingDownDuringABuildAbandonsIt)
{
    // Asked to stop mid-build, the thread leaves between two notes, publishing nothing,
    // instead of finishing a build of many seconds: so the thread ends with no build.
    StringBank bank;
    load (bank, write ("slow.json", slowInstrument));
    // The slow instrument at 96 kHz makes the build last long enough to be stopped part-way.
    bank.setFormat (96000.0, 440.0);
    ASSERT_TRUE (waitFor ([&] { return bank.busy.load(); }));
    ASSERT_EQ (bank.getCurrent(), nullptr); // still building

    // signalThreadShouldExit only raises the flag, and waitForThreadToExit blocks until the thread
    // has left, failing after the long time-out.
    bank.signalThreadShouldExit();
    ASSERT_TRUE (bank.waitForThreadToExit (600000));
    EXPECT_EQ (bank.getCurrent(), nullptr);
    // The notes the abandoned build had already made leave no trace in builtCount.
    EXPECT_EQ (bank.builtCount.load(), 0);
}
