#include "korv3/engine/base/random_seeds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class RandomSeeds : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { fresh(); }

    static void fresh() {
        korv3::random_state() = korv3::RandomState{};
        *korv3::fixed_rand_seed() = 0;
    }
};

TEST_F(RandomSeeds, WithoutFixedSeedTheValueBecomesTheMainSeed) {
    korv3::seed_game_rand(5);
    EXPECT_EQ(korv3::game_rand_seed(), 5u);
    EXPECT_EQ(korv3::game_rand(), 54);
    EXPECT_EQ(korv3::game_rand_seed(), 5u * 214013u + 2531011u);

    korv3::seed_game_rand(0xfffffffeu);
    EXPECT_EQ(korv3::game_rand_seed(), 0xfffffffeu);
}

// The run writes the value's low 32 bits plus 2^32; every later seeding puts
// that value back, whatever it is given.
TEST_F(RandomSeeds, FixedSeedReplacesEverySeeding) {
    const struct {
        std::uint64_t word;
        std::uint32_t given, main_seed;
    } cases[] = {
        {std::uint64_t{1} << 32, 5, 0},                     // a fixed seed of 0
        {std::uint64_t{1} << 32, 0xdeadbeefu, 0},           //
        {(std::uint64_t{1} << 32) | 77u, 1700000000u, 77},  // the calendar time is ignored
        {(std::uint64_t{1} << 32) | 0xffffffffu, 3, 0xffffffffu},
        {(std::uint64_t{0xff} << 32) | 9u, 3, 9},  // any non-zero fifth byte counts
        {(std::uint64_t{1} << 40) | 9u, 3, 3},     // the sixth byte does not
        {9u, 3, 3},                                // low bits alone fix nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        fresh();
        *korv3::fixed_rand_seed() = c.word;
        korv3::seed_game_rand(c.given);
        EXPECT_EQ(korv3::game_rand_seed(), c.main_seed);
        // And again at the next start-up's seeding.
        korv3::game_rand();
        korv3::seed_game_rand(c.given + 1000);
        EXPECT_EQ(korv3::game_rand_seed(), c.main_seed == c.given ? c.given + 1000 : c.main_seed);
    }
}

TEST_F(RandomSeeds, FixedSeedPlaceIsStable) {
    std::uint64_t* place = korv3::fixed_rand_seed();
    ASSERT_NE(place, nullptr);
    *place = (std::uint64_t{1} << 32) | 1234u;
    EXPECT_EQ(korv3::fixed_rand_seed(), place);
    EXPECT_EQ(*korv3::fixed_rand_seed(), (std::uint64_t{1} << 32) | 1234u);
}

// A seed fixed through the generator's own start-up call counts the same and
// shows in the fixed seed word.
TEST_F(RandomSeeds, SeedFixedThroughTheGeneratorIsHonoured) {
    testing::internal::CaptureStdout();
    korv3::game_rand_fix_seed(4294967296LL + 42);  // only the low 32 bits count
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: rand seeded with 4294967338\n");
    korv3::seed_game_rand(99);
    EXPECT_EQ(korv3::game_rand_seed(), 42u);
    EXPECT_EQ(*korv3::fixed_rand_seed(), (std::uint64_t{1} << 32) | 42u);
}

TEST_F(RandomSeeds, SecondStreamLeavesTheMainSeedAlone) {
    bool* second = korv3::rand_second_stream();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(*second);
    EXPECT_EQ(second, &korv3::game_rand_second());

    korv3::seed_game_rand(5);
    *second = true;
    // The second seed starts at 1 and is never reseeded: 41, 18467, ...
    EXPECT_EQ(korv3::game_rand(), 41);
    EXPECT_EQ(korv3::game_rand(), 18467);
    EXPECT_EQ(korv3::game_rand_seed(), 5u);
    korv3::seed_game_rand(6);  // seeding while drawing reseeds the main seed only
    EXPECT_EQ(korv3::game_rand(), 6334);
    EXPECT_EQ(korv3::game_rand_seed(), 6u);
    *second = false;

    // The main sequence goes on as if nothing had been drawn in between.
    EXPECT_EQ(korv3::game_rand(), static_cast<int>(((6u * 214013u + 2531011u) >> 16) & 0x7fffu));
    EXPECT_EQ(korv3::game_rand_seed(), 6u * 214013u + 2531011u);
}

TEST_F(RandomSeeds, SameSeedRepeatsTheSequence) {
    *korv3::fixed_rand_seed() = (std::uint64_t{1} << 32) | 2024u;
    std::string first;
    korv3::seed_game_rand(111);
    for (int i = 0; i < 50; ++i) first += std::to_string(korv3::game_rand()) + ",";
    korv3::seed_game_rand(222);
    std::string second;
    for (int i = 0; i < 50; ++i) second += std::to_string(korv3::game_rand()) + ",";
    EXPECT_EQ(first, second);
}

}  // namespace
