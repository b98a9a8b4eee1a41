/*
 * Checks the game's random generator against known numbers: two separate sequences, seeding, and a
 * fixed seed that overrides later seeding. All of it lives in one shared state that outlasts a
 * single test, so the fixture resets it around every test and the order of calls within a test
 * matters.
 */
#include "draxel/qutil/game_rand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class GameRand : public ::testing::Test {
protected:
    // Reset on both sides: a switched sequence or a fixed seed left behind would change the
    // numbers that later tests see.
    void SetUp() override { korv3::random_state() = korv3::RandomState{}; }
    void TearDown() override { korv3::random_state() = korv3::RandomState{}; }
};

TEST_F(GameRand, InitialSequence) {
    const int want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int w : want) EXPECT_EQ(korv3::game_rand(), w);
}

TEST_F(GameRand, SeedIsTheFirstSequencesState) {
    EXPECT_EQ(korv3::game_rand_seed(), 1u);
    korv3::game_rand();
    EXPECT_EQ(korv3::game_rand_seed(), 2745024u);
    korv3::game_rand();
    EXPECT_EQ(korv3::game_rand_seed(), 3357800067u);
}

TEST_F(GameRand, ResultIsBits16To30OfTheWrappedSeed) {
    // The rows fit next = seed * 214013 + 2531011 modulo 2^32. Seed 5 gives 3601076, or 0x36f2b4,
    // and its bits 16 and up are 0x36 = 54.
    const struct {
        std::uint32_t seed;
        int want;
        std::uint32_t next;
    } cases[] = {
        {0, 38, 0x269ec3},
        {5, 54, 0x36f2b4},
        {0xffffffffu, 35, 0x235ac6},     // the product wraps
        {0x80000000u, 38, 0x80269ec3u},  // bit 31 of the new seed is dropped
        {12345, 7584, 0x9da03218u},
    };
    for (const auto& c : cases) {
        korv3::game_srand(c.seed);
        EXPECT_EQ(korv3::game_rand(), c.want) << c.seed;
        EXPECT_EQ(korv3::game_rand_seed(), c.next) << c.seed;
    }
}

// Both sequences start from the same seed, so each yields 41, 18467, 6334 on its own. Switching
// back resumes where that sequence stopped.
TEST_F(GameRand, SecondSequenceLeavesTheFirstAlone) {
    EXPECT_EQ(korv3::game_rand(), 41);
    korv3::game_rand_second() = true;
    EXPECT_EQ(korv3::game_rand(), 41);
    EXPECT_EQ(korv3::game_rand(), 18467);
    EXPECT_EQ(korv3::game_rand_seed(), 2745024u);
    korv3::game_rand_second() = false;
    EXPECT_EQ(korv3::game_rand(), 18467);
    EXPECT_EQ(korv3::game_rand(), 6334);
    korv3::game_rand_second() = true;
    EXPECT_EQ(korv3::game_rand(), 6334);
}

// Seeding goes to the first sequence even while the second is selected, so the second still begins
// with 41.
TEST_F(GameRand, SrandSeedsOnlyTheFirstSequence) {
    korv3::game_rand_second() = true;
    korv3::game_srand(5);
    EXPECT_EQ(korv3::game_rand(), 41);
    korv3::game_rand_second() = false;
    EXPECT_EQ(korv3::game_rand_seed(), 5u);
    EXPECT_EQ(korv3::game_rand(), 54);
}

TEST_F(GameRand, FixedSeedReplacesEverySeeding) {
    ::testing::internal::CaptureStdout();
    korv3::game_rand_fix_seed(7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "kv3: rand seeded with 7\n");
    korv3::game_srand(99);
    EXPECT_EQ(korv3::game_rand_seed(), 7u);
    EXPECT_EQ(korv3::game_rand(), 61);
    // The draw above moved the seed on; seeding again puts it back to 7, whatever number is
    // passed.
    korv3::game_srand(12345);
    EXPECT_EQ(korv3::game_rand_seed(), 7u);
}

TEST_F(GameRand, FixSeedKeepsTheLow32BitsAndLogsTheWholeNumber) {
    const struct {
        long long n;
        std::uint32_t fixed;
        const char* log;
    } cases[] = {
        {0, 0, "kv3: rand seeded with 0\n"},
        {4294967303LL, 7, "kv3: rand seeded with 4294967303\n"},
        {9223372036854775807LL, 0xffffffffu, "kv3: rand seeded with 9223372036854775807\n"},
    };
    for (const auto& c : cases) {
        // Clears the flag from the previous row, which would otherwise satisfy the check below by
        // itself.
        korv3::random_state() = korv3::RandomState{};
        ::testing::internal::CaptureStdout();
        korv3::game_rand_fix_seed(c.n);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log);
        EXPECT_TRUE(korv3::random_state().fixed_seed_set);
        korv3::game_srand(99);
        EXPECT_EQ(korv3::game_rand_seed(), c.fixed);
    }
}

TEST_F(GameRand, NegativeSeedArgumentChangesNothing) {
    ::testing::internal::CaptureStdout();
    korv3::game_rand_fix_seed(-1);
    // The smallest long long, written as a subtraction because its positive counterpart does not
    // fit the type.
    korv3::game_rand_fix_seed(-9223372036854775807LL - 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(korv3::random_state().fixed_seed_set);
    korv3::game_srand(99);
    EXPECT_EQ(korv3::game_rand_seed(), 99u);
}

}  // namespace
