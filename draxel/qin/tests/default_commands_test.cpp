/*
 * Checks the built-in command table and the map built from it, from the raw rows up to handlers
 * fired by key presses. One plain test reads the table without starting the module. The fixture's
 * tests start it on the scripted device, create a map of 167 commands and fill it with the
 * defaults before the body runs. Key input goes through keys(), so a test's sequence of calls is a
 * sequence of polls. Handlers report through a global list that SetUp empties.
 */
#include "draxel/qin/default_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "draxel/qin/tests/fakes.h"

namespace {

using qin_test::down;
using qin_test::QinTest;
using qin_test::up;

constexpr std::uint32_t kAltKey = 56;
constexpr std::uint32_t kF4 = 62;
constexpr std::uint32_t kQ = 0x10;
constexpr std::uint32_t kV = 0x2F;

// command_bind is given a plain function, which carries no state of its own, so the handler leaves
// its trace in a global.
std::vector<std::int32_t> g_fired;
std::int64_t fired(std::int32_t command, std::int64_t, std::int64_t, std::int64_t) {
    g_fired.push_back(command);
    return 0;
}
// Ignores the characters; having it installed is what counts as typing text in the Alt+F4 test.
void typed(std::int32_t, std::int32_t, std::uint64_t) {}

class DefaultCommandsTest : public QinTest {
protected:
    void SetUp() override {
        // Cleaning comes first, so that start(), the new map and its defaults build on start
        // values. A failed ASSERT in SetUp makes gtest skip the test body, so no test runs without
        // its defaults.
        QinTest::SetUp();
        g_fired.clear();
        start();
        qin::command_map_create(167, "DefaultCmdMap");
        ASSERT_EQ(qin::command_map_defaults(), 1);
    }

    // One call stands for one poll. An empty list still matters: it lets a poll pass without
    // events, which turns a pressed key into a held one and a released key into one that is up.
    void keys(std::vector<platform::InputEvent> events) {
        device.keys.push_back({0, std::move(events)});
        qin::poll(true);
    }
};

TEST(DefaultCommandTable, HoldsEachCommandOnceInSevenGroups) {
    const auto rows = qin::default_commands();
    ASSERT_EQ(rows.size(), 105u);
    std::set<std::int32_t> indices;
    std::set<std::string> names;
    std::vector<std::pair<std::int32_t, int>> groups;
    for (const qin::DefaultCommand& r : rows) {
        EXPECT_TRUE(indices.insert(r.index).second) << r.name;
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        // Number 0 is the answer for an unknown name and 1 belongs to Alt+F4, so the rows start at
        // 2. The fixture creates its map with 167, so 166 is the highest index allowed.
        EXPECT_GT(r.index, 1);
        EXPECT_LT(r.index, 167);
        EXPECT_LE(r.key, 2013u);
        EXPECT_LE(r.key2, 2013u);
        // A new entry begins when the group text differs from that of the row before, so a group
        // whose rows were not adjacent would show up twice and miss the expected list.
        if (groups.empty() || groups.back().first != r.group_text) groups.emplace_back(r.group_text, 0);
        ++groups.back().second;
    }
    // The order is that of the table, not of the text numbers. The sizes add up to the row count:
    // 32 + 21 + 8 + 16 + 11 + 14 + 3 = 105.
    const std::vector<std::pair<std::int32_t, int>> expected = {{1796, 32}, {1798, 21}, {1800, 8}, {1808, 16},
                                                                {1797, 11}, {1799, 14}, {1801, 3}};
    EXPECT_EQ(groups, expected);
}

TEST_F(DefaultCommandsTest, BindingsOfTheDefaults) {
    struct Row {
        const char* name;
        std::int32_t index;
        std::int32_t key;
        std::int32_t key2;
        std::int32_t button;
        std::int32_t mouse;
    };
    const Row rows[] = {
        {"CMD_MASC", 110, 0x2F, 0, 0, 0},
        {"CMD_TRIGGER1", 61, 0x39, 0, 1, 1},
        {"CMD_FREELOOK", 23, 0x26, 0, 0, 2},
        {"CMD_TURN_LEFT", 2, 0xCB, 0xD2, 0, 0},
        {"CMD_TURN_RIGHT", 3, 0xCD, 0xC9, 0, 0},
        {"CMD_CENTER_TORSO", 6, 0x435, 0, 0, 0},
        {"CMD_THROTTLE_REV", 26, 0x0E, 0, 10, 0},
        {"CMD_LOOK_REAR", 103, 0x153, 0, 0, 0},
        {"CMD_MISSION_COMPLETE", 113, 0x210, 0, 0, 0},
        {"CMD_MESSAGE_TOGGLE", 112, 0x29, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(qin::command_index(r.name), r.index);
        EXPECT_EQ(qin::command_key(r.index), r.key);
        EXPECT_EQ(qin::command_key2(r.index), r.key2);
        EXPECT_EQ(qin::command_button(r.index), r.button);
        EXPECT_EQ(qin::command_mouse_button(r.index), r.mouse);
        EXPECT_EQ(qin::command_info(r.index).name, r.name);
    }
    // Positions count from 0, so 31 is the last of the 32 commands in the first group.
    EXPECT_EQ(qin::command_group_member(0, 31), 110);
    // INSERT is CMD_JJ_ROTLEFT's first key and CMD_TURN_LEFT's second.
    EXPECT_EQ(qin::command_of_key(0xD2), 17);
    EXPECT_EQ(qin::command_of_key2(0xD2), 2);
}

TEST_F(DefaultCommandsTest, AltF4IsCommandOneOutsideEveryGroup) {
    // 318 is 256 + 62: the scan code of F4 with 256 added for the Alt key held with it.
    EXPECT_EQ(qin::command_key(1), 318);
    EXPECT_EQ(qin::command_of_key(318), 1);
    for (std::int32_t g = 0; g < qin::command_group_count(); ++g)
        for (std::int32_t p = 0; p < qin::command_group_size(g); ++p)
            ASSERT_NE(qin::command_group_member(g, p), 1);
    EXPECT_EQ(qin::command_info(1).name, "");

    // It reaches command 1's handler while text is being typed.
    qin::command_bind(1, fired);
    qin::set_char_callback(typed, 0);
    keys({down(kAltKey), down(kF4)});
    // Both keys are still down in this poll; the single entry expected in g_fired shows that
    // holding them does not fire the command again.
    keys({});
    keys({up(kF4), up(kAltKey)});
    EXPECT_EQ(g_fired, std::vector<std::int32_t>{1});
}

TEST_F(DefaultCommandsTest, AKeyPressFiresItsCommandOnce) {
    EXPECT_EQ(qin::command_index("CMD_MASC"), 110);
    EXPECT_EQ(qin::command_key(110), 0x2F);
    ASSERT_EQ(qin::command_bind(110, fired), 1);
    keys({down(kV)});
    keys({});
    keys({});
    EXPECT_EQ(g_fired, std::vector<std::int32_t>{110});
    EXPECT_EQ(qin::command_state(110), 2u);
    keys({up(kV)});
    EXPECT_EQ(g_fired.size(), 1u);

    // Either key of CMD_TURN_LEFT makes it read down.
    keys({down(0xD2)});
    EXPECT_EQ(qin::command_state(2) & 3, 1u);
    keys({up(0xD2)});
    // The poll that sees the release still reports it in the state, so one more poll without
    // events is needed before the state is 0.
    keys({});
    EXPECT_EQ(qin::command_state(2), 0u);
    keys({down(0xCB)});
    EXPECT_EQ(qin::command_state(2), 1u);
}

TEST_F(DefaultCommandsTest, KeyStatesThroughThePoll) {
    const std::vector<std::vector<platform::InputEvent>> held = {{down(kQ)}, {}, {}, {up(kQ)}, {}};
    // The states are bits: 1 pressed in this poll, 2 held from before, 4 released in this poll.
    // Letting go of a held key gives 2 + 4 = 6.
    const std::uint32_t states[] = {1, 2, 2, 6, 0};
    for (std::size_t i = 0; i < held.size(); ++i) {
        keys(held[i]);
        EXPECT_EQ(qin::key_state(0x10), states[i]) << i;
        EXPECT_EQ(qin::command_state(72), states[i]) << i;  // CMD_TARGET_CURSOR
    }
    // Down and up in one batch leave both marks, 1 + 4 = 5, so a tap shorter than one poll is
    // still seen.
    keys({down(kQ), up(kQ)});
    EXPECT_EQ(qin::key_state(0x10), 5u);
    keys({});
    EXPECT_EQ(qin::key_state(0x10), 0u);
}

TEST_F(DefaultCommandsTest, UnknownNamesAreKeptWithZero) {
    EXPECT_EQ(qin::command_index("CMD_NO_SUCH"), 0);
    EXPECT_EQ(qin::command_index("CMD_NO_SUCH"), 0);
    EXPECT_EQ(qin::command_index(nullptr), 0);
    // Building again keeps the names looked up meanwhile and the groups once.
    ASSERT_EQ(qin::command_map_defaults(), 1);
    EXPECT_EQ(qin::command_group_count(), 7);
    EXPECT_EQ(qin::command_index("CMD_MASC"), 110);
    // The seven groups are numbered 0 to 6 and the first has positions 0 to 31, so these calls lie
    // outside the valid ranges. They answer 0 or an empty name.
    EXPECT_EQ(qin::command_group_member(7, 0), 0);
    EXPECT_EQ(qin::command_group_member(0, 32), 0);
    EXPECT_EQ(qin::command_group_size(-1), 0);
    EXPECT_EQ(qin::command_group_name(9), "");
}

TEST_F(DefaultCommandsTest, ForgettingTheAddedNamesKeepsTheCommandsOwn) {
    qin::command_names_forget_added();  // what earlier tests of the program looked up
    // auto takes a copy, so the lookups below cannot change it and it can be compared with the
    // list after forgetting.
    const auto names = qin::command_names();
    EXPECT_EQ(names.size(), qin::default_commands().size());
    qin::command_index("CMD_NO_SUCH");
    qin::command_index("ZZZ");
    ASSERT_EQ(qin::command_names().size(), names.size() + 2);
    qin::command_names_forget_added();
    EXPECT_EQ(qin::command_names(), names);
    EXPECT_EQ(qin::command_index("CMD_MASC"), 110);
}

TEST_F(DefaultCommandsTest, TextsComeFromTheTextTableByNumber) {
    // Without a table every text is empty.
    EXPECT_EQ(qin::command_group_name(0), "");
    // Starts out non-empty, so the empty result proves that command_name wrote to it.
    char buffer[80] = "x";
    qin::command_name(110, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");

    qloc::TextTable table;
    table.texts = {{1796, "Moving"}, {1801, "Orders"}, {2175, "Boost"}, {2209, "Leave"}};
    qloc::install_table(&table);
    ASSERT_EQ(qin::command_map_defaults(), 1);
    EXPECT_EQ(qin::command_group_name(0), "Moving");
    EXPECT_EQ(qin::command_group_name(6), "Orders");
    // Group 1 has text number 1798, which this table lacks, so its name is empty.
    EXPECT_EQ(qin::command_group_name(1), "");
    qin::command_name(110, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Boost");
    qin::command_name(1, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Leave");
    EXPECT_EQ(qin::command_info(110).text, 2175u);
}

TEST_F(DefaultCommandsTest, AxisRoles) {
    struct Row {
        std::int32_t index;
        std::uint8_t has_role;
        std::int32_t role;
    };
    // Role 0 is a real role, so has_role is needed to tell commands 24 and 25 from 6 and 110,
    // which have no role and read 0 as well.
    const Row rows[] = {{24, 1, 0}, {25, 1, 0}, {2, 1, 3}, {3, 1, 3}, {8, 1, 1},
                        {9, 1, 1},  {4, 1, 2},  {5, 1, 2}, {6, 0, 0}, {110, 0, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(qin::command_info(r.index).has_role, r.has_role) << r.index;
        EXPECT_EQ(qin::command_info(r.index).role, r.role) << r.index;
    }
    EXPECT_STREQ(qin::axis_role_name(0), "Throttle");
    EXPECT_STREQ(qin::axis_role_name(1), "Twist");
    EXPECT_STREQ(qin::axis_role_name(2), "Pitch");
    EXPECT_STREQ(qin::axis_role_name(3), "LR");
    EXPECT_STREQ(qin::axis_role_name(4), "");
    EXPECT_STREQ(qin::axis_role_name(-1), "");
}

}  // namespace
