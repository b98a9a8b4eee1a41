// The salvage keys of the mounted mods: the two values' readers, the first
// mod that sets a value keeping it, the log lines, a mission's chance, the
// roll and the sentences.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/mods/mod_info.h"
#include "korv3/mods/salvage_keys.h"

namespace {

using korv3::MissionSalvage;
using korv3::ModInfo;

// Folder and name get the same text, so the expected log lines hold whichever of the two the code
// prints. Without a third argument the mod has no mission_salvage lines at all.
ModInfo mod(const std::string& folder, const std::string& chance, std::vector<std::string> missions = {}) {
    ModInfo m;
    m.folder = folder;
    m.name = folder;
    m.salvage_chance = chance;
    m.mission_salvage = std::move(missions);
    return m;
}

// The lines apply_salvage_keys logs for the mods, applied in order after a reset.
std::string apply_all(const std::vector<ModInfo>& mods) {
    // The kept values outlive a call, so each run starts from a reset. The reset comes before the
    // capture, which leaves only apply_salvage_keys' lines in the returned text. The values stay
    // set afterwards for a test to ask about.
    korv3::salvage_reset();
    testing::internal::CaptureStdout();
    for (const ModInfo& m : mods) korv3::apply_salvage_keys(m);
    return testing::internal::GetCapturedStdout();
}

// Length is checked apart from the number: "000100" has six digits and reads as 100, while
// "0000050" is refused for its seventh digit although it would be 50. Signs, blanks and a percent
// sign are refused too, not skipped.
TEST(SalvageChanceNumber, OneToSixDigitsUpToAHundred) {
    struct Case {
        const char* value;
        bool reads;
        std::int32_t chance;
    };
    const Case cases[] = {
        {"0", true, 0},        {"50", true, 50},  {"0050", true, 50}, {"100", true, 100},
        {"000100", true, 100}, {"101", false, 7}, {"-5", false, 7},   {"1000000", false, 7},
        {"0000050", false, 7}, {"5%", false, 7},  {"", false, 7},     {" 5", false, 7},
        {"+5", false, 7},      {"5 ", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // No accepted case yields 7, so a 7 afterwards shows that a refused value left the
        // caller's number untouched.
        std::int32_t chance = 7;
        EXPECT_EQ(korv3::salvage_chance_number(c.value, chance), c.reads);
        EXPECT_EQ(chance, c.chance);
    }
}

// Blanks and tabs around and between the three parts are skipped, and the world keeps its case as
// written. Missions count from 1, so "c1 0 50" is refused, while a chance of 0 is a proper value.
// A fourth part spoils the whole line.
TEST(SalvageChanceKey, ExactlyAWorldAMissionAndAChance) {
    struct Case {
        const char* value;
        bool reads;
        const char* world;
        std::int32_t mission;
        std::int32_t chance;
    };
    const Case cases[] = {
        {"c1 2 50", true, "c1", 2, 50},
        {"  C1\t2   080 ", true, "C1", 2, 80},
        {"mesa 000001 0", true, "mesa", 1, 0},
        {"c1 0 50", false, "w", 9, 9},
        {"c1 2", false, "w", 9, 9},
        {"c1 2 50 extra", false, "w", 9, 9},
        {"c1 2 101", false, "w", 9, 9},
        {"c1 -2 50", false, "w", 9, 9},
        {"c1 1000000 50", false, "w", 9, 9},
        {"c1 2 5%", false, "w", 9, 9},
        {"", false, "w", 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The entry starts with values no readable case gives, so a half-filled entry after a
        // refusal would show. The mod field must stay "m" in either outcome: the reader does not
        // fill it.
        MissionSalvage entry{"w", 9, 9, "m"};
        EXPECT_EQ(korv3::salvage_chance_key(c.value, entry), c.reads);
        EXPECT_EQ(entry.world, c.world);
        EXPECT_EQ(entry.mission, c.mission);
        EXPECT_EQ(entry.chance, c.chance);
        EXPECT_EQ(entry.mod, "m");
    }
}

TEST(ApplySalvageKeys, TheFirstModKeepsEachValueAndEveryValueIsLogged) {
    // Worlds compare without case: "c1 2 70" loses to "C1 2 80" even within the same mod. Each mod
    // logs its chance before its missions, the missions in the order written, and the fourth mod,
    // with an empty chance, logs nothing.
    const std::string log = apply_all({
        mod("first", "100", {"C1 2 80", "c1 2 70", "mesa 1 5", "c1 0 50"}),
        mod("second", "30", {"c1 2 10", "c3 4 0"}),
        mod("third", "5%", {"c1 2", "c1 2 50 extra"}),
        mod("fourth", ""),
    });
    EXPECT_EQ(
        log,
        "kv3: mod first: a kill's salvage is offered 100 times in 100 (salvage_chance)\n"
        "kv3: mod first: in C1 mission 2 a kill's salvage is offered 80 times in 100 (mission_salvage)\n"
        "kv3: mod first: mission_salvage for c1 mission 2 is not used: first set it first (80)\n"
        "kv3: mod first: in mesa mission 1 a kill's salvage is offered 5 times in 100 (mission_salvage)\n"
        "kv3: mod first: mission_salvage=c1 0 50 does not read (a world, a mission number, 0 to 100); left "
        "out\n"
        "kv3: mod second: salvage_chance=30 is not used: first set it first (100)\n"
        "kv3: mod second: mission_salvage for c1 mission 2 is not used: first set it first (80)\n"
        "kv3: mod second: in c3 mission 4 a kill's salvage is offered 0 times in 100 (mission_salvage)\n"
        "kv3: mod third: salvage_chance=5% is not a number from 0 to 100; left out\n"
        "kv3: mod third: mission_salvage=c1 2 does not read (a world, a mission number, 0 to 100); left out\n"
        "kv3: mod third: mission_salvage=c1 2 50 extra does not read (a world, a mission number, 0 to 100); "
        "left out\n");
    std::string by;
    // A mission's own value goes before the general one, and the name returned is that of the mod
    // that set the value used. C3 mission 4 gives 0 and does not fall back to 100; c1 mission 3
    // has no entry and does.
    EXPECT_EQ(korv3::mission_salvage_chance("c1", 2, &by), 80);
    EXPECT_EQ(by, "first");
    EXPECT_EQ(korv3::mission_salvage_chance("C3", 4, &by), 0);
    EXPECT_EQ(by, "second");
    EXPECT_EQ(korv3::mission_salvage_chance("c1", 3, &by), 100);
    EXPECT_EQ(by, "first");
    EXPECT_EQ(korv3::mission_salvage_chance("c1", 3), 100);
}

TEST(ApplySalvageKeys, ZeroIsAChanceAndAResetForgetsEverything) {
    // The captured log is of no interest here; the call is made for the values it leaves set.
    apply_all({mod("m", "0", {"c1 1 40"})});
    EXPECT_EQ(korv3::mission_salvage_chance("c2", 1), 0);
    korv3::salvage_reset();
    // The text is filled beforehand to show that the call empties it when no mod has set a value,
    // and does not just leave it alone.
    std::string by = "x";
    EXPECT_EQ(korv3::mission_salvage_chance("c1", 1, &by), -1);
    EXPECT_EQ(by, "");
}

TEST(SalvageRoll, LowFifteenBitsScaledAgainstTheChance) {
    EXPECT_TRUE(korv3::salvage_roll(0, 50));
    EXPECT_TRUE(korv3::salvage_roll(16383, 50));
    EXPECT_FALSE(korv3::salvage_roll(16384, 50));
    EXPECT_FALSE(korv3::salvage_roll(32767, 50));
    EXPECT_TRUE(korv3::salvage_roll(32768, 50));           // low 15 bits: 0
    EXPECT_FALSE(korv3::salvage_roll(32768 + 16384, 50));  // low 15 bits: 16384
    // 327 * 100 is 32700, less than 1 * 32768, so the salvage is offered; 328 * 100 is 32800 and
    // is not. The same sum puts the edge for 50 at 16384, which itself already fails.
    EXPECT_TRUE(korv3::salvage_roll(327, 1));
    EXPECT_FALSE(korv3::salvage_roll(328, 1));
    int offered = 0;
    // Each 15-bit value is tried once, so a chance of 50 must offer exactly half of the 32768.
    for (std::uint32_t roll = 0; roll < 32768; ++roll) offered += korv3::salvage_roll(roll, 50) ? 1 : 0;
    EXPECT_EQ(offered, 16384);
    // The highest roll, 32767, still scales to just under 100, so 100 and above offer at any roll
    // and 0 and below at none. 0xFFFFFFFF has the same low 15 bits as 32767.
    for (std::uint32_t roll : {0u, 12345u, 32767u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(korv3::salvage_roll(roll, 100));
        EXPECT_TRUE(korv3::salvage_roll(roll, 150));
        EXPECT_FALSE(korv3::salvage_roll(roll, 0));
        EXPECT_FALSE(korv3::salvage_roll(roll, -1));
    }
}

// The function returns a reference to one shared value, which the test changes and then puts back
// to -1, so that tests running later in the same process find the starting value.
TEST(CurrentSalvageChance, StartsAtTheOldGamesRule) {
    EXPECT_EQ(korv3::current_salvage_chance(), -1);
    korv3::current_salvage_chance() = 30;
    EXPECT_EQ(korv3::current_salvage_chance(), 30);
    korv3::current_salvage_chance() = -1;
}

// The original's odds are named once: inside the chance's sentence when there is one, otherwise at
// the end. Values that do not read add no sentence, so an unreadable chance alone gives an empty
// text, and "0050" is shown as 50.
TEST(SalvageKeysText, TheSentencesOfTheReadableValues) {
    struct Case {
        const char* name;
        ModInfo mod;
        const char* text;
    };
    const Case cases[] = {
        {"a chance and one mission", mod("m", "40", {"c2 3 90"}),
         "It sets how often a kill's salvage is offered: 40 in 100; the original's is 1 in 2. For c2 mission "
         "3 "
         "it sets how often a kill's salvage is offered: 90 in 100."},
        {"two missions only", mod("m", "", {"c2 3 90", "C1 1 0"}),
         "For 2 missions it sets its own odds of a kill's salvage. The original's is 1 in 2."},
        {"one of two missions reads", mod("m", "", {"c2 3 90", "c2 3"}),
         "For 1 missions it sets its own odds of a kill's salvage. The original's is 1 in 2."},
        {"one mission only", mod("m", "", {"T1 2 5"}),
         "For T1 mission 2 it sets how often a kill's salvage is offered: 5 in 100. The original's is 1 in "
         "2."},
        {"a chance only", mod("m", "0050"),
         "It sets how often a kill's salvage is offered: 50 in 100; the original's is 1 in 2."},
        {"an unreadable chance only", mod("m", "101"), ""},
        {"nothing", mod("m", ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(korv3::salvage_keys_text(c.mod), c.text);
    }
}

}  // namespace
