/*
 * Tests for BoardBank, which takes a Soundboard's modes up to a cap into fixed-size arrays of
 * angular frequency, decay, gain and radiation. The default board's values are pinned to known
 * numbers. Hand-made boards with a mode every 100 Hz show how the mode count is bounded by the
 * cap, the board and the capacity. A bank must also keep its own copy of the board.
 */
#include "cdl/BoardBank.h"

#include "cdl/Instrument.h"
#include "cdl/Soundboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
const cdl::Soundboard& defaultBoard()
{
    // Built once and shared by the tests, with the limit that soundboardMaxFrequency gives for
    // 48000.
    static const cdl::Soundboard board(cdl::BoardSpec {}, cdl::soundboardMaxFrequency(48000.0));
    return board;
}

// A hand-made board with count modes, 100 Hz apart from 100 Hz up.
cdl::Soundboard boardWithModes(int count)
{
    cdl::Soundboard board;
    for (int i = 0; i < count; ++i)
        board.modes.push_back({ 2.0 * M_PI * 100.0 * (i + 1), i + 1, 1 });
    board.lowestHz = count > 0 ? 100.0 : 0.0;
    return board;
}
} // namespace

TEST(BoardBank, DefaultBoardWithTheStringBankCap)
{
    const cdl::BoardBank bank(defaultBoard(), 64);
    EXPECT_EQ(bank.modeCount, 64);
    EXPECT_NEAR(bank.highestHz, 1493.36, 0.005);
    EXPECT_NEAR(bank.omega[0], 379.21, 0.005);
    EXPECT_NEAR(bank.omega[0] / (2.0 * M_PI), 60.354, 0.0005);
    EXPECT_NEAR(bank.decay[0], 2.6924, 0.00005);
    EXPECT_NEAR(bank.gain[0], 0.013318, 0.0000005);
    EXPECT_NEAR(bank.radiation[0], 0.013323, 0.0000005);
    for (int i = 1; i < bank.modeCount; ++i)
        EXPECT_LE(bank.omega[static_cast<std::size_t>(i - 1)], bank.omega[static_cast<std::size_t>(i)]);
    for (int i = bank.modeCount; i < cdl::BoardBank::capacity; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        // Slots past modeCount are checked to add up to zero, which holds when they are left at
        // zero.
        EXPECT_EQ(bank.omega[index] + bank.decay[index] + bank.gain[index] + bank.radiation[index], 0.0);
    }
    ASSERT_NE(bank.board, nullptr);
    EXPECT_EQ(bank.board->modes.size(), defaultBoard().modes.size());

    EXPECT_NEAR(cdl::BoardBank(defaultBoard(), 96).highestHz, 2166.57, 0.005);
}

TEST(BoardBank, ModeCountIsCappedByTheCapTheCapacityAndTheBoard)
{
    struct Case { int boardModes; int cap; int expected; };
    const Case cases[] = {
        { 150, 200, 96 }, { 40, 200, 40 }, { 150, 64, 64 }, { 150, 0, 0 }, { 150, -3, 0 }, { 0, 64, 0 }, { 96, 96, 96 },
    };
    for (const auto& c : cases)
    {
        const cdl::Soundboard board = boardWithModes(c.boardModes);
        const cdl::BoardBank bank(board, c.cap);
        EXPECT_EQ(bank.modeCount, c.expected) << c.boardModes << " modes, cap " << c.cap;
        EXPECT_NEAR(bank.highestHz, c.expected > 0 ? 100.0 * c.expected : 0.0, 1e-9);
        if (c.expected == 0)
        {
            EXPECT_EQ(bank.omega[0], 0.0);
        }
        ASSERT_NE(bank.board, nullptr);
        EXPECT_EQ(bank.board->modes.size(), static_cast<std::size_t>(c.boardModes));
    }
}

TEST(BoardBank, KeepsItsOwnCopyOfTheSoundboard)
{
    auto board = std::make_unique<cdl::Soundboard>(boardWithModes(10));
    board->modalMass = 0.5;
    const cdl::BoardBank bank(*board, 64);
    // The board is destroyed before the bank is read, so the bank can only answer from its own
    // copy.
    board.reset();
    ASSERT_NE(bank.board, nullptr);
    EXPECT_EQ(bank.board->modes.size(), 10u);
    EXPECT_EQ(bank.board->modalMass, 0.5);
    // With modalMass 0.5 and the first mode at ω ≈ 628.3, gain is 1/(ω·0.5) ≈ 0.00318 and decay is
    // 0.5·0.02·ω ≈ 6.28.
    EXPECT_NEAR(bank.gain[0], 1.0 / (2.0 * M_PI * 100.0 * 0.5), 1e-15);
    EXPECT_NEAR(bank.decay[0], 0.5 * 0.02 * 2.0 * M_PI * 100.0, 1e-12);
}
