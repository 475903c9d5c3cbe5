/*
 * Tests StringsPlayer, which plays the notes of a StringBank's current build into an audio buffer
 * under the settings in StringsParams. Every test shares one bank that is built once for the
 * suite. Each test gets fresh params and a player whose engine is prepared at 48 kHz. Audio is
 * rendered block by block through renderNextBlock with MIDI only in the first block, and outputs
 * are compared sample by sample with a reference render. The last test plays a note through the
 * whole WaveformEngine and checks its pitch.
 */
#include "engine/StringsPlayer.h"

#include "engine/StringBank.h"
#include "engine/SynthParams.h"
#include "engine/WaveformEngine.h"
#include "tests/engine/EngineTestUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Polls until a build is published and the bank is idle, or ten minutes pass. It returns whatever
// getCurrent holds then, which may be null.
std::shared_ptr<const StringBank::Built> waitForBuild (StringBank& bank)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (10);
    while ((bank.getCurrent() == nullptr || bank.busy.load()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return bank.getCurrent();
}

// One bank built for the whole suite: the default instrument at 48 kHz.
class StringsPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Made on the heap in SetUpTestSuite and deleted in TearDownTestSuite, so it outlives
        // every test. The build is waited for here, once for the whole suite.
        bank = new StringBank();
        bank->setFormat (rate, 440.0);
        waitForBuild (*bank);
    }

    static void TearDownTestSuite()
    {
        delete bank;
        bank = nullptr;
    }

    void SetUp() override
    {
        // Every test fails at once if the suite-wide build never arrived. Tests call
        // engine.prepare again between cases to start each render from silence.
        ASSERT_NE (bank->getCurrent(), nullptr);
        params.on = true;
        params.coupled = true;
        player.engine.prepare (rate);
    }

    // Renders numBlocks blocks of the given channel count; midi is played in the first block.
    juce::AudioBuffer<float> render (const juce::MidiBuffer& midi, int numBlocks = 4, int numChannels = 2,
                                     float fill = 0.0f)
    {
        juce::AudioBuffer<float> out (numChannels, numBlocks * blockSize);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), fill, out.getNumSamples());

        const juce::MidiBuffer none;
        for (int b = 0; b < numBlocks; ++b)
            player.renderNextBlock (out, b == 0 ? midi : none, b * blockSize, blockSize);
        return out;
    }

    static juce::MidiBuffer noteOn (int note, int position = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
        return midi;
    }

    static float peak (const juce::AudioBuffer<float>& b, int channel, int from, int to)
    {
        // Largest absolute sample of one channel over [from, to).
        return b.getMagnitude (channel, from, to - from);
    }

    static inline StringBank* bank = nullptr;
    StringsParams params;
    // player binds to *bank when each fixture is built, which gtest does after SetUpTestSuite has
    // created the bank.
    StringsPlayer player { *bank, params };
};

using StringsPlayerEvents = StringsPlayerTest;
using StringsPlayerChannels = StringsPlayerTest;
using StringsPlayerNotes = StringsPlayerTest;
} // namespace

TEST_F (StringsPlayerEvents, EachEventActsAtItsSample)
{
    const auto reference = render (noteOn (60, 0));
    ASSERT_GT (peak (reference, 0, 0, blockSize), 1e-4f);

    // position -> sample at which the note starts
    const std::pair<int, int> cases[] = { { 0, 0 }, { 100, 100 }, { blockSize - 1, blockSize - 1 },
                                          { blockSize + 50, blockSize }, { -7, 0 } };

    for (const auto& [position, startsAt] : cases)
    {
        SCOPED_TRACE (testing::Message() << "event at " << position);
        player.engine.prepare (rate);
        // Clearing lastBoard makes the player take up the board again, as it did for the reference
        // render.
        player.lastBoard = nullptr;
        const auto out = render (noteOn (60, position));

        // Nothing may sound before the start. After it, the output must equal the reference
        // shifted by startsAt, checked every 37th sample.
        EXPECT_EQ (peak (out, 0, 0, startsAt), 0.0f);
        for (int n = startsAt; n < out.getNumSamples(); n += 37)
            ASSERT_NEAR (out.getSample (0, n), reference.getSample (0, n - startsAt), 1e-6f) << "sample " << n;
    }
}

TEST_F (StringsPlayerEvents, SplittingTheBlockLeavesTheSoundUnchanged)
{
    // One long block against many short ones: the board is handed over once, not per block.
    juce::AudioBuffer<float> whole (2, 4 * blockSize);
    whole.clear();
    // One call renders all 2048 samples as a single block.
    player.renderNextBlock (whole, noteOn (45), 0, whole.getNumSamples());

    player.engine.prepare (rate);
    player.lastBoard = nullptr;
    const auto split = render (noteOn (45));

    for (int n = 0; n < whole.getNumSamples(); ++n)
        ASSERT_NEAR (split.getSample (0, n), whole.getSample (0, n), 1e-6f) << "sample " << n;
    // After rendering, lastBoard points at the current build's board.
    EXPECT_EQ (player.lastBoard, bank->getCurrent()->board);
}

TEST_F (StringsPlayerEvents, GainIsThreeTimesVolumeSquared)
{
    params.volume = 1.0f;
    const auto full = render (noteOn (60));

    // Volume 0.5 gives 3 x 0.25 = 0.75 and volume 0 gives 0. The render at volume 1 carries gain
    // 3, hence the division by 3.
    for (const auto& [volume, gain] : { std::pair { 0.5f, 0.75f }, std::pair { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "volume " << volume);
        player.engine.prepare (rate);
        params.volume = volume;
        const auto out = render (noteOn (60));
        for (int n = 0; n < out.getNumSamples(); n += 17)
            ASSERT_NEAR (out.getSample (0, n), full.getSample (0, n) * gain / 3.0f, 1e-6f);
    }
}

TEST_F (StringsPlayerEvents, SustainPedalFollowsController64)
{
    params.damper = 20.0f; // the string is gone 1.3 x 20 ms after a release; the board rings on
    // The release at sample 256, plus 30 ms (1440 samples, covering 1.3 x 20 ms = 26 ms), plus one
    // block of margin: 256 + 1440 + 512 = 2208.
    const int tailStart = 256 + (int) (0.03 * rate) + blockSize;

    auto tailAfterRelease = [&] (int pedalValue)
    {
        player.engine.prepare (rate);
        auto midi = noteOn (60, 0);
        // Controller 64 at value 64 holds the pedal and at 63 does not. It is sent at sample 1,
        // between the note-on and the note-off at 256.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, pedalValue), 1);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 256);
        const auto out = render (midi, 8);
        return peak (out, 0, tailStart, out.getNumSamples());
    };

    const float held = tailAfterRelease (64);
    const float released = tailAfterRelease (63);
    EXPECT_GT (held, 1e-4f);
    // The held tail must be audible and more than three times the released one.
    EXPECT_GT (held, 3.0f * released);
}

TEST_F (StringsPlayerChannels, MonoAndWideBuffersGetTheStringsInTheirFirstTwoChannels)
{
    const auto stereo = render (noteOn (60));
    ASSERT_GT (peak (stereo, 0, 0, stereo.getNumSamples()), 1e-4f);

    for (int channels : { 1, 4 })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        player.engine.prepare (rate);
        const float fill = 0.25f; // the strings add on top of what is there
        const auto out = render (noteOn (60), 4, channels, fill);

        // Channels 0 and 1 must both carry channel 0 of the stereo render added to the fill, and
        // any further channel keeps the fill alone. A mono buffer gets only channel 0.
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < out.getNumSamples(); n += 23)
                ASSERT_NEAR (out.getSample (c, n), fill + (c < 2 ? stereo.getSample (0, n) : 0.0f), 1e-6f)
                    << "channel " << c << " sample " << n;
    }
}

TEST_F (StringsPlayerNotes, NotesWithoutDataOrWithStringsOffStayQuiet)
{
    // The default instrument's strings run from 36 to 96.
    EXPECT_EQ (peak (render (noteOn (20)), 0, 0, 4 * blockSize), 0.0f);

    params.on = false;
    EXPECT_EQ (peak (render (noteOn (60)), 0, 0, 4 * blockSize), 0.0f);

    // A string that sounds keeps ringing when the strings are switched off.
    params.on = true;
    player.engine.prepare (rate);
    juce::AudioBuffer<float> out (2, blockSize);
    out.clear();
    player.renderNextBlock (out, noteOn (60), 0, blockSize);
    // Switched off after the note-on, the string started in the first block still sounds in the
    // second.
    params.on = false;
    out.clear();
    player.renderNextBlock (out, {}, 0, blockSize);
    EXPECT_GT (peak (out, 0, 0, blockSize), 1e-4f);
}

TEST_F (StringsPlayerNotes, NothingSoundsBeforeTheFirstBuild)
{
    // A bank never given a format publishes nothing, so the player stays silent and never takes up
    // a board.
    StringBank empty;
    StringsPlayer unbuilt { empty, params };
    unbuilt.engine.prepare (rate);
    juce::AudioBuffer<float> out (2, blockSize);
    out.clear();
    unbuilt.renderNextBlock (out, noteOn (60), 0, blockSize);
    EXPECT_EQ (peak (out, 0, 0, blockSize), 0.0f);
    EXPECT_EQ (unbuilt.lastBoard, nullptr);
}

TEST (StringsPlayerEngine, ANoteThroughTheEngineSoundsAtTheStringsPitch)
{
    WaveformEngine engine;
    engine.waveforms[0].on = false; // the strings alone
    engine.strings.on = true;
    enginetest::prepare (engine, rate, blockSize);
    ASSERT_NE (waitForBuild (engine.stringBank), nullptr);
    enginetest::render (engine, blockSize);

    enginetest::noteOn (engine, 57); // 220 Hz
    auto out = enginetest::render (engine, (int) rate);
    // The engine's player must have taken up the board of the bank's current build.
    EXPECT_EQ (engine.stringsPlayer.lastBoard, engine.stringBank.getCurrent()->board);

    // Keep the fundamental: the string's upper partials cross zero between its periods.
    for (int pass = 0; pass < 6; ++pass)
    {
        // Each pass makes a new second-order low-pass at 300 Hz, so six passes cascade into a
        // steep filter.
        juce::IIRFilter lowpass;
        lowpass.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, 300.0));
        lowpass.processSamples (out.getWritePointer (0), out.getNumSamples());
    }

    // The first 0.2 s (9600 samples) are left out, so the attack and the filters' settling do not
    // affect the estimate.
    const int from = (int) (0.2 * rate);
    EXPECT_NEAR (enginetest::estimateFrequency (out.getReadPointer (0) + from, out.getNumSamples() - from, rate),
                 220.0, 1.0);
}
