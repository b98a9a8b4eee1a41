/*
 * Checks the developer overlays: the frame rate text, the statistics lines and the commands that
 * switch them. Each test sets up the global counter table, calls tick or dev_text_update and
 * compares the printed text. dev_text_update takes 1 to switch the lines on, 0 to blank them and 2
 * to rewrite them while they are on. Counters, lines and the camera's zone bytes are shared
 * between tests, so the fixture puts them back after each one.
 */
#include "korv3/hud/dev_overlays.h"

#include <gtest/gtest.h>

#include <string>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qin/command_map.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"

namespace {

// The host is a member, so it exists before SetUp runs and is destroyed after TearDown, which
// still needs the current camera.
class DevOverlays : public ::testing::Test {
protected:
    void SetUp() override { saved = korv3::dev_counters(); }
    void TearDown() override {
        korv3::dev_counters() = saved;
        korv3::dev_text_update(0);
        std::uint8_t* zone = qcls::current_camera()->zone;
        zone[0] = 0;
        zone[1] = zone[2] = zone[3] = 255;
    }
    hud_test::Host host;
    korv3::DevCounters saved;
};

TEST_F(DevOverlays, CounterWithEmptyTableStaysAtZero) {
    korv3::dev_counters() = korv3::DevCounters{};
    korv3::FpsText fps;
    EXPECT_EQ(fps.x_, 2);
    EXPECT_EQ(fps.y_, 12);
    EXPECT_STREQ(fps.text, "fps");
    // A hundred steps of 0.5 would make fifty seconds if tick counted its argument; without a
    // frame_time entry the rate stays 0. The last number in the text is one less than the second
    // count, hence -1 for an empty table.
    for (int i = 0; i < 100; ++i) fps.tick(0.5f);  // dt is not what it counts
    EXPECT_FLOAT_EQ(fps.rate, 0.0f);
    EXPECT_STREQ(fps.text, "0.0 (0/-1)");
}

TEST_F(DevOverlays, CounterShowsTheMeasuredRateFromTheProgramsFrameTime) {
    korv3::dev_counters() = korv3::program_dev_counters();
    // 0.125 is exact in binary, so seven frames sum to 0.875 and eight to exactly 1.0. A step such
    // as 0.1 could miss the full second by rounding.
    korv3::game_clock.raw_step = 0.125f;
    korv3::FpsText fps;
    for (int i = 0; i < 7; ++i) fps.tick(0.0f);
    EXPECT_FLOAT_EQ(fps.rate, 0.0f);
    fps.tick(0.0f);  // the eighth frame completes the second
    EXPECT_FLOAT_EQ(fps.rate, 8.0f);
    // The number of nodes in use depends on the running program, so the text is compared only up
    // to the slash.
    const std::string expected = "8.0 (" + std::to_string(qcls::node_used()) + "/";
    EXPECT_EQ(std::string(fps.text).substr(0, expected.size()), expected);
    korv3::game_clock.raw_step = 0.0f;
}

TEST_F(DevOverlays, CounterTextForms) {
    korv3::DevCounters c;
    c.frame_time = [] { return 0.5f; };
    c.count_a = [] { return 12; };
    c.count_b = [] { return 40; };
    korv3::dev_counters() = c;
    korv3::FpsText fps;
    fps.tick(0.0f);
    fps.tick(0.0f);
    EXPECT_STREQ(fps.text, "2.0 (12/39)");
    // This third frame is half of a new second, so the rate keeps 2.0 and only the text form
    // changes. The three numbers are 0 while fill_three is not set.
    korv3::dev_counters().detail = [] { return true; };
    fps.tick(0.0f);
    EXPECT_STREQ(fps.text, "2.000000 (0 / 0 / 0 )");
    korv3::dev_counters().fill_three = [](std::int32_t out[3]) {
        out[0] = 1;
        out[1] = 2;
        out[2] = 3;
    };
    fps.tick(0.0f);
    EXPECT_STREQ(fps.text, "2.000000 (1 / 2 / 3 )");  // two more frames made another whole second
}

TEST_F(DevOverlays, StatisticsLines) {
    korv3::DevCounters c;
    c.weapon_stats = [](std::int32_t out[4]) {
        out[0] = 10;
        out[1] = 3;
        out[2] = 7;
        out[3] = 2;
    };
    // Used memory is the total less the free part: 4096 - 1024 = 3072 bytes, which is 3.00kb of
    // 4.00kb or 75%.
    c.texture_memory = [](std::uint32_t* total, std::uint32_t* free_bytes) {
        *total = 4096;
        *free_bytes = 1024;
        return 1u;
    };
    korv3::dev_counters() = c;
    std::uint8_t* zone = qcls::current_camera()->zone;
    // The first byte is the number of zones and the next ones are the zone numbers, so 2, 5, 17
    // prints as 5 and 17.
    zone[0] = 2;
    zone[1] = 5;
    zone[2] = 17;

    korv3::dev_text_update(2);  // off: nothing written
    EXPECT_STREQ(korv3::dev_lines().lines[0].text, "");
    korv3::dev_text_update(1);
    korv3::dev_text_update(2);
    const auto& lines = korv3::dev_lines().lines;
    EXPECT_STREQ(lines[0].text, "Last Camera zones     5   17");
    EXPECT_EQ(std::string(lines[1].text).rfind("node/m3d/matl: ", 0), 0u);
    EXPECT_STREQ(lines[2].text, "weapons: 7/10 (3 free) 2 owners");
    EXPECT_STREQ(lines[3].text, "Texture: 3.00kb / 4.00kb (75.00%)");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].flags & qtwod::kHidden, 0u) << i;
    EXPECT_NE(lines[4].flags & qtwod::kHidden, 0u);

    // More than three zones: no camera line, the node line moves up.
    zone[0] = 4;
    korv3::dev_text_update(2);
    EXPECT_EQ(std::string(lines[0].text).rfind("node/m3d/matl: ", 0), 0u);
    zone[0] = 0;
    korv3::dev_text_update(2);
    EXPECT_STREQ(lines[0].text, "Last Camera zones  none");

    // No valid texture answer: no texture line.
    korv3::dev_counters().texture_memory = [](std::uint32_t*, std::uint32_t*) { return 0u; };
    // A marker text shows the difference between a line left alone and a line written empty.
    korv3::dev_lines().lines[3].set_text("kept");
    korv3::dev_text_update(2);
    EXPECT_STREQ(lines[3].text, "kept");

    // Off blanks every line, also those another module printed into.
    korv3::dev_lines().lines[20].set_text("stealth layer");
    korv3::dev_lines().lines[20].show(-1.0f);
    korv3::dev_text_update(0);
    for (const auto& line : lines) {
        EXPECT_STREQ(line.text, "");
        EXPECT_NE(line.flags & qtwod::kHidden, 0u);
    }
}

// The weapon module's records: five shots, two on the free list and three
// in one definition's live list.
class WeaponRecords {
public:
    // The containers get their size before any address is taken, because growing them later could
    // move the elements the lists point to. The free list is shots 0, 1 and the live list 2, 3, 4.
    WeaponRecords() {
        korv3::WeaponsState& st = korv3::weapons_state();
        st.shots.resize(5);
        st.definitions.resize(1);
        st.free_shots = &st.shots[0];
        st.shots[0].next = &st.shots[1];
        st.definitions[0].live_list = &st.shots[2];
        st.shots[2].next = &st.shots[3];
        st.shots[3].next = &st.shots[4];
    }
    ~WeaponRecords() {
        korv3::WeaponsState& st = korv3::weapons_state();
        // The state outlives this object, so the list head is cleared and the definitions go
        // before the shots they point into.
        st.free_shots = nullptr;
        st.definitions.clear();
        st.shots.clear();
    }
};

TEST_F(DevOverlays, WeaponsLineTakesTheWeaponModulesCountsAndTheProgramWritesNoTextureLine) {
    WeaponRecords records;
    const auto& lines = korv3::dev_lines().lines;
    // The program's table and an empty one both print the module's counts:
    // owned, all (free), no owner count.
    for (const bool program : {true, false}) {
        korv3::dev_counters() = program ? korv3::program_dev_counters() : korv3::DevCounters{};
        EXPECT_EQ(static_cast<bool>(korv3::dev_counters().weapon_stats), program);
        // The marker is set before switching on, so its survival shows that neither switching on
        // nor rewriting touches this line.
        korv3::dev_lines().lines[3].set_text("kept");
        korv3::dev_text_update(1);
        korv3::dev_text_update(2);
        EXPECT_STREQ(lines[2].text, "weapons: 3/5 (2 free) 0 owners") << program;
        // The 3D output cannot tell its texture memory: no texture line.
        EXPECT_FALSE(korv3::dev_counters().texture_memory);
        EXPECT_STREQ(lines[3].text, "kept") << program;
        // Switching off blanks the lines, so the second pass starts from the same state as the
        // first.
        korv3::dev_text_update(0);
    }
    // The counts are live: a shot returned to the free list shows at once.
    korv3::dev_counters() = korv3::program_dev_counters();
    korv3::WeaponsState& st = korv3::weapons_state();
    // Shot 2 moves over by hand: the live list starts at 3, shot 2 links to the old free head, and
    // only then becomes the head itself. Reversing the last two steps would link it to itself.
    // Live is now 3, 4 and free is 2, 0, 1.
    st.definitions[0].live_list = &st.shots[3];
    st.shots[2].next = st.free_shots;
    st.free_shots = &st.shots[2];
    korv3::dev_text_update(1);
    korv3::dev_text_update(2);
    EXPECT_STREQ(lines[2].text, "weapons: 2/5 (3 free) 0 owners");
}

TEST_F(DevOverlays, Commands130And131) {
    korv3::FpsText& fps = korv3::fps_text();
    // Command 130 flips the frame rate text and the lines' active flag together, and 131 flips the
    // statistics. Each is sent twice so the test ends in the state it began with; the checks count
    // on both being off at the start.
    EXPECT_TRUE(korv3::dev_overlay_command(130));
    EXPECT_EQ(fps.flags & qtwod::kHidden, 0u);
    EXPECT_EQ(korv3::dev_lines().active, 1);
    EXPECT_TRUE(korv3::dev_overlay_command(130));
    EXPECT_NE(fps.flags & qtwod::kHidden, 0u);
    EXPECT_EQ(korv3::dev_lines().active, 0);

    EXPECT_FALSE(korv3::dev_statistics_on());
    EXPECT_TRUE(korv3::dev_overlay_command(131));
    EXPECT_TRUE(korv3::dev_statistics_on());
    EXPECT_TRUE(korv3::dev_overlay_command(131));
    EXPECT_FALSE(korv3::dev_statistics_on());
    EXPECT_FALSE(korv3::dev_overlay_command(129));

    // Through the command map.
    qin::command_map_create(167, nullptr);
    // Registration comes after the map is created, and the map is cleared at the end so that no
    // later test finds these commands in it.
    korv3::dev_overlay_commands_register();
    EXPECT_TRUE(qin::command_fire(131));
    EXPECT_TRUE(korv3::dev_statistics_on());
    EXPECT_TRUE(qin::command_fire(131));
    EXPECT_FALSE(korv3::dev_statistics_on());
    qin::command_map_clear(true);
}

}  // namespace
