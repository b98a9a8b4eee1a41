/*
 * Checks the switch record, the parsing and applying of upgrade lines, the replacement of the
 * legacy line, the host mask and the reset. The switches, the saved mask and the two callback
 * slots are process-wide, so the fixture brings them back to the same state around each test.
 * Lines usually pass through parse_all into an UpgradeValues, which is then applied, and the
 * result is read back as a mask from upgrade_bits. FakeCfg stands in for the settings file and
 * logs each attempted write, so tests can check the order of calls as well as the final lines.
 */
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/switches/switches.h"

namespace {

using korv3::switches;
using korv3::UpgradeValues;

// Every test starts from the process's first state: the record as it starts,
// no host mask, no writer, no rumble hook.
class SwitchesTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    // A test's local objects are already destroyed when TearDown runs, while the slots may still
    // hold callbacks that refer to them. Clearing drops those callbacks without calling them.
    void TearDown() override { clear(); }
    static void clear() {
        // The restore has to come before the record is reset. It clears the host flag and writes
        // the saved mask into the switches, so in the other order a leftover mask would overwrite
        // the fresh defaults.
        korv3::restore_own_upgrades();
        switches() = korv3::Switches{};
        korv3::set_config_writer({});
        korv3::set_rumble_on({});
    }
};

// A configuration writer that keeps kv3.cfg as a list of key=value lines.
struct FakeCfg {
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<std::string> calls;
    bool fail_sets = false;

    // Both callbacks capture this, so the object must stay in place and alive for as long as the
    // writer can be called.
    void install() {
        korv3::set_config_writer(korv3::ConfigWriter{
            [this](std::string_view key, std::string_view value) {
                // The call is logged before the failure check, so a refused write still shows up
                // in the list of attempts.
                calls.push_back("set " + std::string(key) + "=" + std::string(value));
                if (fail_sets) return false;
                // Dropping the old entry first keeps one line per key; the new value goes to the
                // end of the list.
                std::erase_if(lines, [&](const auto& l) { return l.first == key; });
                lines.emplace_back(std::string(key), std::string(value));
                return true;
            },
            [this](std::string_view key) {
                calls.push_back("remove " + std::string(key));
                std::erase_if(lines, [&](const auto& l) { return l.first == key; });
            },
        });
    }
    bool has(std::string_view key) const {
        for (const auto& l : lines) {
            if (l.first == key) return true;
        }
        return false;
    }
};

UpgradeValues parse_all(const std::vector<std::string>& lines) {
    UpgradeValues v;
    // The parser's result is ignored on purpose here: an unrecognised line changes nothing, and an
    // empty list leaves all six values at -1.
    for (const std::string& l : lines) korv3::parse_upgrade_line(l, v);
    return v;
}

TEST_F(SwitchesTest, RecordLayoutAndInitialValues) {
    // Seventeen one-byte members leave no padding, so the record can be copied whole and compared
    // byte by byte. The zeros in the expected bytes are at offsets 12, 15 and 16: precise_mouse,
    // nav_second and fixed_clock.
    static_assert(sizeof(korv3::Switches) == 17);
    const korv3::Switches s{};
    std::uint8_t bytes[17];
    std::memcpy(bytes, &s, sizeof bytes);
    const std::uint8_t expected[17] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(bytes[i], expected[i]) << "switch " << i + 1;
    // The byte comparison cannot notice two switches with equal defaults trading places, so a few
    // offsets are pinned by name as well.
    EXPECT_EQ(offsetof(korv3::Switches, water), 2u);
    EXPECT_EQ(offsetof(korv3::Switches, exact_float), 7u);
    EXPECT_EQ(offsetof(korv3::Switches, precise_mouse), 12u);
    EXPECT_EQ(offsetof(korv3::Switches, fixed_clock), 16u);
}

TEST_F(SwitchesTest, AccessorsReadTheOneRecord) {
    EXPECT_TRUE(korv3::fixes_switch());
    EXPECT_TRUE(korv3::exact_float_switch());
    EXPECT_FALSE(korv3::precise_mouse_switch());
    // Writing through the record and reading through the accessors shows that the accessors keep
    // no copy of their own.
    switches().fixes = 0;
    switches().precise_mouse = 1;
    switches().nav_second = 1;
    EXPECT_FALSE(korv3::fixes_switch());
    EXPECT_TRUE(korv3::precise_mouse_switch());
    EXPECT_TRUE(korv3::nav_second_switch());
    EXPECT_EQ(&korv3::switches(), &korv3::switches());
}

TEST_F(SwitchesTest, UpgradeTable) {
    const auto& t = korv3::upgrade_table();
    const char* keys[] = {"water", "mfb_regroup", "improved_ai", "artemis", "small_fixes"};
    const char* titles[] = {"WATER MOVEMENT", "MFB REGROUP", "IMPROVED AI", "ARTEMIS TRACKING",
                            "SMALL FIXES"};
    std::uint8_t korv3::Switches::*fields[] = {&korv3::Switches::water, &korv3::Switches::mfb_regroup,
                                               &korv3::Switches::improved_ai, &korv3::Switches::artemis,
                                               &korv3::Switches::small_fixes};
    for (int i = 0; i < korv3::kUpgradeCount; ++i) {
        EXPECT_STREQ(t[i].key, keys[i]);
        EXPECT_STREQ(t[i].title, titles[i]);
        // Comparing member pointers proves which switch a row controls, which the key and title
        // alone would not show.
        EXPECT_EQ(t[i].field, fields[i]);
    }
    EXPECT_EQ(&korv3::upgrade_table(), &t);  // built once
}

// The small fixes' lines the player reads, in their order: those whose words
// are fixed as they are; the six that name particular machines say their
// subject in one sentence.
TEST_F(SwitchesTest, SmallFixTexts) {
    const auto& texts = korv3::small_fix_texts();
    ASSERT_EQ(texts.size(), 22u);
    const std::pair<int, const char*> fixed[] = {
        {1, "A turret's charge or glow goes out when it dies."},
        {2, "Two c4 enemies follow their scripted orders."},
        {3, "Tripod turrets aim when facing straight up or down."},
        {4, "A vehicle's gun stops at its true aiming limit."},
        {5, "A vehicle file with pitch and no roll keeps its pitch."},
        {6, "The reticle locks and reads past 800 m when weapons reach."},
        {9, "A held beam stays on a moving mech after release."},
        {10, "A destroyed weapon's selection moves to a working one."},
        {11, "A weapon's loop sound stops when firing stops."},
        {12, "A mech re-placed where it stands keeps to its ground."},
        {13, "Torso auto return keeps the torso within its twist."},
        {14, "Pause, salvage and briefing buttons have sounds."},
        {15, "A mission's last animation can be waited for."},
        {16, "An animation whose object is missing waits its turn."},
        {17, "Leaving c4b mission 5's or 6's area fails it."},
        {22, "A lancemate waiting for the field base point says so."},
    };
    // The numbers count from 1, as a reader of the list would, hence the subtraction before
    // indexing.
    for (const auto& [number, words] : fixed) EXPECT_STREQ(texts[number - 1], words) << number;
    const std::pair<int, const char*> subjects[] = {{7, "mech lab"}, {8, "strike"},  {18, "c2"},
                                                    {19, "360"},     {20, "slides"}, {21, "DESERT"}};
    for (const auto& [number, word] : subjects) EXPECT_NE(std::strstr(texts[number - 1], word), nullptr) << number;
    for (const char* t : texts) {
        // The fatal assertion stops the test before a null pointer could reach string_view, which
        // needs a valid string to measure.
        ASSERT_NE(t, nullptr);
        const std::string_view s(t);
        EXPECT_EQ(s.back(), '.') << s;
        EXPECT_EQ(s.find('\n'), std::string_view::npos) << s;
    }
}

TEST_F(SwitchesTest, ParseUpgradeLineTable) {
    struct Case {
        const char* line;
        bool accepted;
        int slot;  // which value was stored (-1: none)
        int value;
    };
    // Matching is exact in case, spacing and length. For example, upgrade_water=01 has 16
    // characters where 15 are required, and upgrade_=1 fails because no row has an empty key.
    const Case cases[] = {
        {"bugfixes=0", true, 5, 0},
        {"bugfixes=1", true, 5, 1},
        {"upgrade_water=0", true, 0, 0},
        {"upgrade_water=1", true, 0, 1},
        {"upgrade_mfb_regroup=0", true, 1, 0},
        {"upgrade_improved_ai=1", true, 2, 1},
        {"upgrade_artemis=0", true, 3, 0},
        {"upgrade_small_fixes=1", true, 4, 1},
        {"upgrade_water=2", false, -1, 0},
        {"Upgrade_water=0", false, -1, 0},
        {"upgrade_water = 0", false, -1, 0},
        {"upgrade_water=0 ", false, -1, 0},
        {" upgrade_water=0", false, -1, 0},
        {"upgrade_water=0\r", false, -1, 0},
        {"upgrade_water=01", false, -1, 0},
        {"upgrade_water=", false, -1, 0},
        {"upgrade_water", false, -1, 0},
        {"upgrade_Water=1", false, -1, 0},
        {"upgrade_smallfixes=1", false, -1, 0},
        {"upgrade_=1", false, -1, 0},
        {"bugfixes=2", false, -1, 0},
        {"bugfixes=", false, -1, 0},
        {"bugfixes=00", false, -1, 0},
        {"BUGFIXES=0", false, -1, 0},
        {"bugfix=0", false, -1, 0},
        {"widemenus=1", false, -1, 0},
        {"", false, -1, 0},
    };
    for (const Case& c : cases) {
        // Fresh values for each case let the loop below check all six slots: the expected one
        // holds the digit and the others are still -1, so a rejected line is also shown to store
        // nothing.
        UpgradeValues v;
        EXPECT_EQ(korv3::parse_upgrade_line(c.line, v), c.accepted) << c.line;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(v.values[i], i == c.slot ? c.value : -1) << c.line << " slot " << i;
        }
    }
}

TEST_F(SwitchesTest, LaterLineOverridesEarlier) {
    // Each key is overridden separately: water ends at 1 in slot 0, while the legacy value ends at
    // 0 in slot 5.
    const UpgradeValues v = parse_all({"upgrade_water=0", "upgrade_water=1", "bugfixes=1", "bugfixes=0"});
    EXPECT_EQ(v.values[0], 1);
    EXPECT_EQ(v.values[5], 0);
}

TEST_F(SwitchesTest, OnlyLegacyGiven) {
    EXPECT_FALSE(korv3::only_legacy_given(parse_all({})));
    EXPECT_TRUE(korv3::only_legacy_given(parse_all({"bugfixes=0"})));
    EXPECT_TRUE(korv3::only_legacy_given(parse_all({"bugfixes=1"})));
    // One row value is enough to make the answer false, even in the last row, so the loop over the
    // rows has to reach its end.
    EXPECT_FALSE(korv3::only_legacy_given(parse_all({"bugfixes=0", "upgrade_small_fixes=1"})));
    EXPECT_FALSE(korv3::only_legacy_given(parse_all({"upgrade_water=0"})));
}

TEST_F(SwitchesTest, ApplyValuesTable) {
    struct Case {
        std::vector<std::string> lines;
        std::uint32_t mask;
    };
    // Bit 0 is water and bit 4 is small_fixes. Turning water off takes 0x1f to 0x1e, and turning
    // small_fixes off as well gives 0x0e.
    const Case cases[] = {
        {{}, 0x1f},              // no upgrade lines: every upgrade on
        {{"bugfixes=0"}, 0x00},  // the legacy line stands for all five
        {{"bugfixes=1"}, 0x1f},
        {{"bugfixes=0", "upgrade_artemis=1"}, 0x08},  // a row's own line wins over the legacy one
        {{"bugfixes=1", "upgrade_water=0"}, 0x1e},
        {{"upgrade_water=0", "upgrade_small_fixes=0"}, 0x0e},
    };
    for (const Case& c : cases) {
        switches() = korv3::Switches{};
        korv3::set_upgrade_bits(0x0a);  // something else first, so every row is really written
        korv3::apply_upgrade_values(parse_all(c.lines));
        EXPECT_EQ(korv3::upgrade_bits(), c.mask) << c.lines.size();
        EXPECT_EQ(switches().fixes, 1);  // never touched by the upgrades
    }
}

TEST_F(SwitchesTest, BitsFollowRows) {
    // 0x05 is binary 00101, so rows 0 and 2 are on, which are water and improved_ai.
    korv3::set_upgrade_bits(0x05);
    EXPECT_EQ(switches().water, 1);
    EXPECT_EQ(switches().mfb_regroup, 0);
    EXPECT_EQ(switches().improved_ai, 1);
    EXPECT_EQ(switches().artemis, 0);
    EXPECT_EQ(switches().small_fixes, 0);
    EXPECT_EQ(korv3::upgrade_bits(), 0x05u);
    // The low five bits of this value are zero, so every upgrade goes off. The checks after it
    // show that the high bits did not spill into switches outside the table.
    korv3::set_upgrade_bits(0xffffffe0u);  // bits above the five rows mean nothing
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
    EXPECT_EQ(switches().exact_float, 1);
    EXPECT_EQ(switches().wide_menus, 1);
}

TEST_F(SwitchesTest, LegacyAloneIsReplacedByFiveLines) {
    // Adding 9 to the pointer skips the nine characters of "bugfixes=", leaving the digit as a
    // string of its own.
    for (const char* legacy : {"bugfixes=0", "bugfixes=1"}) {
        FakeCfg cfg;
        cfg.lines = {{"install", "/games/k3"}, {"bugfixes", legacy + 9}};
        // In the second pass this replaces the writer that still points to the first pass's
        // destroyed cfg, before anything can call it.
        cfg.install();
        korv3::apply_upgrade_lines(parse_all({legacy}), false);
        const std::string d(legacy + 9);
        // The comparison covers order too: the removal must come last, after the five writes in
        // row order.
        const std::vector<std::string> calls = {
            "set upgrade_water=" + d,   "set upgrade_mfb_regroup=" + d, "set upgrade_improved_ai=" + d,
            "set upgrade_artemis=" + d, "set upgrade_small_fixes=" + d, "remove bugfixes"};
        EXPECT_EQ(cfg.calls, calls);
        EXPECT_FALSE(cfg.has("bugfixes"));
        EXPECT_TRUE(cfg.has("install"));
        EXPECT_EQ(korv3::upgrade_bits(), d == "1" ? 0x1fu : 0u);
    }
}

TEST_F(SwitchesTest, LegacyWithARowLineStaysInTheFile) {
    FakeCfg cfg;
    cfg.install();
    // A row value beside the legacy one means the pair is not a lone legacy line, so the writer is
    // left alone. Artemis keeps its own 1 and the other four rows follow the legacy 0.
    korv3::apply_upgrade_lines(parse_all({"bugfixes=0", "upgrade_artemis=1"}), false);
    EXPECT_TRUE(cfg.calls.empty());
    EXPECT_EQ(korv3::upgrade_bits(), 0x08u);
}

TEST_F(SwitchesTest, LegacyLineKeptWhenAWriteFails) {
    FakeCfg cfg;
    cfg.lines = {{"bugfixes", "0"}};
    // Every set is refused, so the test would catch both a loop that stops at the first failure
    // and a removal that ignores the failures.
    cfg.fail_sets = true;
    cfg.install();
    korv3::apply_upgrade_lines(parse_all({"bugfixes=0"}), false);
    EXPECT_EQ(cfg.calls.size(), 5u);  // all five tried, no removal
    EXPECT_TRUE(cfg.has("bugfixes"));
    EXPECT_EQ(korv3::upgrade_bits(), 0u);  // the run still follows the line
}

TEST_F(SwitchesTest, NoWriterWritesNothing) {
    // The fixture has installed an empty writer, so set_key is empty and the replacement is
    // skipped, but the legacy value still reaches the switches.
    korv3::apply_upgrade_lines(parse_all({"bugfixes=0"}), false);
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
    EXPECT_FALSE(static_cast<bool>(korv3::config_writer().set_key));
}

TEST_F(SwitchesTest, OriginalTurnsTheFiveOffWithoutWriting) {
    FakeCfg cfg;
    cfg.lines = {{"upgrade_water", "1"}};
    cfg.install();
    // No legacy value is given, so there is nothing to replace. The switches first follow the line
    // and are then cleared, while the stored "1" remains for a later run.
    korv3::apply_upgrade_lines(parse_all({"upgrade_water=1"}), true);
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
    EXPECT_TRUE(cfg.calls.empty());
    ASSERT_EQ(cfg.lines.size(), 1u);
    EXPECT_EQ(cfg.lines[0].second, "1");
    EXPECT_EQ(switches().fixes, 1);  // the always-on fixes stay
}

TEST_F(SwitchesTest, OriginalWithLegacyStillReplacesTheLine) {
    FakeCfg cfg;
    cfg.install();
    korv3::apply_upgrade_lines(parse_all({"bugfixes=1"}), true);
    // Five sets and one removal. The written digit is the player's 1 although the switches end at
    // 0, because the clearing follows the writing and does not feed into it.
    EXPECT_EQ(cfg.calls.size(), 6u);
    EXPECT_EQ(cfg.calls[0], "set upgrade_water=1");
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
}

TEST_F(SwitchesTest, HostMaskInAndOut) {
    EXPECT_FALSE(korv3::host_upgrades_in_force());
    korv3::use_host_upgrades(0x05);
    EXPECT_TRUE(korv3::host_upgrades_in_force());
    EXPECT_EQ(korv3::upgrade_bits(), 0x05u);
    EXPECT_EQ(switches().water, 1);
    EXPECT_EQ(switches().improved_ai, 1);
    EXPECT_EQ(switches().mfb_regroup + switches().artemis + switches().small_fixes, 0);
    korv3::restore_own_upgrades();
    EXPECT_FALSE(korv3::host_upgrades_in_force());
    // The test starts from the default record, so the player's own mask is all five rows on.
    EXPECT_EQ(korv3::upgrade_bits(), 0x1fu);
}

TEST_F(SwitchesTest, JoiningTwiceKeepsTheFirstOwnMask) {
    // Own mask 0x12 differs from both host masks and from the default 0x1f, so the final check can
    // tell which of them was restored.
    korv3::set_upgrade_bits(0x12);
    korv3::use_host_upgrades(0x05);
    korv3::use_host_upgrades(0x03);
    EXPECT_EQ(korv3::upgrade_bits(), 0x03u);
    korv3::restore_own_upgrades();
    EXPECT_EQ(korv3::upgrade_bits(), 0x12u);
}

TEST_F(SwitchesTest, RestoreWithoutHostDoesNothing) {
    korv3::set_upgrade_bits(0x07);
    // Without the early return for no host, this call would overwrite 0x07 with whatever mask was
    // saved last.
    korv3::restore_own_upgrades();
    EXPECT_EQ(korv3::upgrade_bits(), 0x07u);
    EXPECT_FALSE(korv3::host_upgrades_in_force());
}

TEST_F(SwitchesTest, ResetKeys) {
    const std::vector<std::string> expected = {"bugfixes",
                                               "widemenus",
                                               "precisemouse",
                                               "rawmouse",
                                               "rawmouse_mac",
                                               "rumble",
                                               "throttle_reverse",
                                               "joystick",
                                               "joystick_axes",
                                               "windowed",
                                               "upgrade_water",
                                               "upgrade_mfb_regroup",
                                               "upgrade_improved_ai",
                                               "upgrade_artemis",
                                               "upgrade_small_fixes"};
    // Ten fixed keys are followed by five built from the upgrade table, so a new table row changes
    // this expected list too.
    EXPECT_EQ(korv3::reset_keys(), expected);
    EXPECT_EQ(&korv3::reset_keys(), &korv3::reset_keys());
}

TEST_F(SwitchesTest, ResetTurnsEverythingBack) {
    int rumbles = 0;
    korv3::set_rumble_on([&] { ++rumbles; });
    korv3::Switches& s = switches();
    korv3::set_upgrade_bits(0);
    s.wide_menus = 0;
    s.raw_mouse = 0;
    s.precise_mouse = 1;
    s.throttle_reverse = 0;
    // This switch is moved off its default to show that the reset leaves it as it found it.
    s.fixed_clock = 1;
    korv3::reset_switches();
    EXPECT_EQ(korv3::upgrade_bits(), 0x1fu);
    EXPECT_EQ(s.wide_menus, 1);
    EXPECT_EQ(s.raw_mouse, 1);
    EXPECT_EQ(s.precise_mouse, 0);
    EXPECT_EQ(s.throttle_reverse, 1);
    EXPECT_EQ(s.fixed_clock, 1);  // not the reset's
    EXPECT_EQ(rumbles, 1);
}

TEST_F(SwitchesTest, ResetDuringAHostGameLeavesTheHostsUpgrades) {
    // Mask 0x05 differs from the all-on result a reset normally gives, so a reset that touched the
    // upgrades would show up.
    korv3::use_host_upgrades(0x05);
    switches().precise_mouse = 1;
    switches().wide_menus = 0;
    switches().throttle_reverse = 0;
    int rumbles = 0;
    korv3::set_rumble_on([&] { ++rumbles; });
    korv3::reset_switches();
    EXPECT_EQ(korv3::upgrade_bits(), 0x05u);
    EXPECT_EQ(switches().precise_mouse, 0);
    EXPECT_EQ(switches().wide_menus, 1);
    EXPECT_EQ(switches().throttle_reverse, 1);
    EXPECT_EQ(rumbles, 1);
    // The reset does not end the host's hold; the player's own mask comes back only through
    // restore_own_upgrades.
    EXPECT_TRUE(korv3::host_upgrades_in_force());
}

TEST_F(SwitchesTest, ResetWithoutRumbleHookAndSlotsReplace) {
    korv3::reset_switches();  // an empty slot is not called
    int first = 0, second = 0;
    korv3::set_rumble_on([&] { ++first; });
    // The slot holds one function, so the second installation discards the first; a later reset
    // then counts only in second.
    korv3::set_rumble_on([&] { ++second; });
    korv3::reset_switches();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    korv3::set_rumble_on({});
    korv3::reset_switches();
    EXPECT_EQ(second, 1);
}

}  // namespace
