// The game options and upgrades screens on a synthetic "dlgOptions.qrd":
// filling from the options, ACCEPT writing them back with the kv3.cfg lines
// and one save of the settings file, BACK writing nothing, the mouse
// sensitivity's scale and the host's upgrades in a network game.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qin/controls_file.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/options_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/config/kv3cfg.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/rumble.h"
#include "testing/qrd_entry_source.h"
#include "testing/testing.h"
#include "upgrades/switches/switches.h"

namespace {

using korv3::GameOptionsScreen;
using korv3::UpgradesScreen;
using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

std::string qrd_of(const std::string& text) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) return {};
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    qrdr::write_node(bytes, *tree);
    qrdr::free_node(tree);
    return std::string(bytes.begin(), bytes.end());
}

std::string buttons(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) out += std::string("\"") + name + "\" (POSITION (10 10)) ";
    return out;
}

class OptionsScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtwod::set_current_host(&host);
        entries.put("dlgOptions.qrd",
                    qrd_of("(GAME_OPTION_DIALOG (BUTTONS (" +
                           buttons({"ACCEPT", "BACK", "DIFFICULTY", "CAMERA", "INVINCIBLE", "INFINITE_AMMO",
                                    "HEAT_MGMT", "TORSO_AUTO_RTN", "THROTTLE_CONST", "KV2JJETS",
                                    "CMD_INVERT_MOUSE_Y", "MOUSE_SENSITIVITY", "RAW_MOUSE", "RUMBLE"}) +
                           ")) UPGRADES_DIALOG (BUTTONS (" +
                           buttons({"ACCEPT", "BACK", "WATER", "MFB_REGROUP", "IMPROVED_AI", "ARTEMIS",
                                    "SMALL_FIXES", "WIDE_MENUS", "PRECISE_MOUSE", "SMALL_LIST"}) +
                           ")))"));
        korv3::install_cfg_writer(dir.path().string());
        korv3::reset_switches();
        korv3::restore_own_upgrades();
        qin::set_binding_settings({[](const char*) { return qin::SettingBytes{}; },
                                   [this] {
                                       ++saves;
                                       return true;
                                   }});
        saved_accel_x_ = engine.mouse_accel_x();
        saved_accel_y_ = engine.mouse_accel_y();
    }
    void TearDown() override {
        engine.set_mouse_accel_x(saved_accel_x_);
        engine.set_mouse_accel_y(saved_accel_y_);
        korv3::restore_own_upgrades();
        korv3::reset_switches();
        korv3::set_config_writer({});
        qin::set_binding_settings({});
        qtwod::set_current_host(nullptr);
    }
    // kv3.cfg's bytes; empty while there is no file.
    std::string cfg() const {
        const auto path = dir.path() / "kv3.cfg";
        return std::filesystem::exists(path) ? kv3test::read_file(path) : std::string();
    }

    kv3test::TempDir dir;
    FakeClock clock;
    qtwod_test::TextHost host;
    kv3test::QrdEntrySource entries;
    QuietEngine engine{record_with(clock)};
    int saves = 0;
    float saved_accel_x_ = 0.0f;
    float saved_accel_y_ = 0.0f;
};

TEST_F(OptionsScreensTest, TheSensitivityRunsFromATenthToFiveInTenths) {
    const std::pair<float, float> to_sensitivity[] = {{0.0f, 0.1f}, {1.0f, 5.0f}, {1.5f, 5.0f},
                                                      {-0.5f, 0.1f}, {0.24489795f, 1.3f}, {0.1f, 0.6f}};
    for (const auto& [position, s] : to_sensitivity)
        EXPECT_FLOAT_EQ(GameOptionsScreen::position_sensitivity(position), s) << position;
    const std::pair<float, float> to_position[] = {{0.0f, 0.24489795f}, {5.0f, 1.0f}, {9.0f, 1.0f},
                                                   {0.1f, 0.0f}, {-2.55f, 0.5f}};
    for (const auto& [s, position] : to_position)
        EXPECT_NEAR(GameOptionsScreen::sensitivity_position(s), position, 1e-6) << s;
}

TEST_F(OptionsScreensTest, InvertingFlipsOnlyTheYFactorsSign) {
    struct Case {
        float stored_x;
        float stored_y;
        bool invert;
        float x;
        float y;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false, 1.3f, 1.3f},
        {0.0f, 0.0f, true, 1.3f, -1.3f},
        {2.0f, -2.0f, false, 2.0f, 2.0f},
        {2.0f, 2.0f, true, 2.0f, -2.0f},
        {4.96f, 4.96f, false, 5.0f, 5.0f},
    };
    GameOptionsScreen screen(&engine, 0, 0);
    ASSERT_TRUE(screen.sensitivity_bound);
    for (const Case& c : cases) {
        engine.set_mouse_accel_x(c.stored_x);
        engine.set_mouse_accel_y(c.stored_y);
        screen.exchange(false);
        EXPECT_EQ(screen.invert_mouse.chosen(), c.stored_y < 0.0f ? 1 : 0);
        screen.invert_mouse.show_value(c.invert ? 1 : 0);
        screen.exchange(true);
        EXPECT_FLOAT_EQ(engine.mouse_accel_x(), c.x) << c.stored_x;
        EXPECT_FLOAT_EQ(engine.mouse_accel_y(), c.y) << c.stored_y;
    }
}

TEST_F(OptionsScreensTest, WithoutTheSliderTheYFactorKeepsItsMagnitude) {
    entries.put("dlgOptions.qrd", qrd_of("(GAME_OPTION_DIALOG (BUTTONS (" +
                                         buttons({"ACCEPT", "CMD_INVERT_MOUSE_Y"}) + ")))"));
    GameOptionsScreen screen(&engine, 0, 0);
    ASSERT_FALSE(screen.sensitivity_bound);
    engine.set_mouse_accel_x(3.0f);
    for (const auto& [stored, written] : {std::pair{0.0f, 1.3f}, std::pair{-2.2f, 2.2f}}) {
        engine.set_mouse_accel_y(stored);
        screen.exchange(false);
        screen.invert_mouse.show_value(0);
        screen.exchange(true);
        EXPECT_FLOAT_EQ(engine.mouse_accel_y(), written) << stored;
        EXPECT_FLOAT_EQ(engine.mouse_accel_x(), 3.0f) << "the sensitivity is the slider's";
    }
}

TEST_F(OptionsScreensTest, AcceptWritesAndSavesOnceBackWritesNothing) {
    GameOptionsScreen screen(&engine, 0, 0);
    ASSERT_TRUE(screen.raw_mouse_bound && screen.rumble_bound);
    korv3::switches().raw_mouse = 1;
    korv3::set_rumble(false);
    const std::int32_t difficulty = engine.game_intensity();
    screen.exchange(false);
    // Every cycle changed, then BACK.
    screen.raw_mouse.show_value(0);
    screen.rumble.show_value(1);
    screen.difficulty.show_value(difficulty == 2 ? 0 : 2);
    screen.back.click();
    EXPECT_EQ(korv3::switches().raw_mouse, 1);
    EXPECT_FALSE(korv3::rumble);
    EXPECT_EQ(engine.game_intensity(), difficulty);
    EXPECT_EQ(cfg(), "");
    EXPECT_EQ(saves, 0);
    // The same changes, then ACCEPT.
    screen.exchange(false);
    screen.raw_mouse.show_value(0);
    screen.rumble.show_value(1);
    screen.difficulty.show_value(difficulty == 2 ? 0 : 2);
    screen.accept.click();
    EXPECT_EQ(korv3::switches().raw_mouse, 0);
    EXPECT_TRUE(korv3::rumble);
    EXPECT_EQ(engine.game_intensity(), difficulty == 2 ? 0 : 2);
    EXPECT_EQ(cfg(), "rumble=1\r\nrawmouse=0\r\n");
    EXPECT_EQ(saves, 1);
    korv3::set_rumble(false);
}

TEST_F(OptionsScreensTest, AlertItemsAreShownInRed) {
    GameOptionsScreen screen(&engine, 0, 0);
    const struct {
        korv3::AlertCycle* cycle;
        std::int32_t value;
        bool red;
    } cases[] = {{&screen.invincible, 1, true},     {&screen.invincible, 0, false},
                 {&screen.infinite_ammo, 1, true},  {&screen.heat_mgmt, 0, true},
                 {&screen.heat_mgmt, 1, false}};
    for (const auto& c : cases) {
        c.cycle->show_value(c.value);
        EXPECT_EQ(c.cycle->alerting(), c.red) << c.value;
    }
}

TEST_F(OptionsScreensTest, UpgradesAcceptWritesTheSevenLinesAndBackNone) {
    UpgradesScreen screen(&engine, 0, 0);
    screen.exchange(false);
    for (auto& c : screen.upgrades) EXPECT_EQ(c->chosen(), 1);
    screen.upgrades[1]->show_value(0);
    screen.wide_menus.show_value(0);
    screen.back.click();
    EXPECT_EQ(cfg(), "");
    EXPECT_EQ(korv3::switches().mfb_regroup, 1);
    screen.accept.click();
    EXPECT_EQ(korv3::switches().mfb_regroup, 0);
    EXPECT_EQ(korv3::switches().wide_menus, 0);
    EXPECT_EQ(cfg(),
              "precisemouse=0\r\nwidemenus=0\r\nupgrade_small_fixes=1\r\nupgrade_artemis=1\r\n"
              "upgrade_improved_ai=1\r\nupgrade_mfb_regroup=0\r\nupgrade_water=1\r\n");
    EXPECT_EQ(screen.small_list.count(), korv3::kSmallFixCount);
}

TEST_F(OptionsScreensTest, TheHostsUpgradesLockTheFiveCycles) {
    korv3::use_host_upgrades(0);
    UpgradesScreen screen(&engine, 0, 0);
    EXPECT_EQ(screen.note.text, std::string(UpgradesScreen::kHostNote));
    for (auto& c : screen.upgrades) EXPECT_EQ(c->enabled, 0);
    screen.exchange(false);
    for (auto& c : screen.upgrades) c->show_value(1);
    screen.precise_mouse.show_value(1);
    screen.accept.click();
    EXPECT_EQ(korv3::switches().water, 0) << "the host's switches stay";
    EXPECT_EQ(korv3::switches().precise_mouse, 1);
    EXPECT_EQ(cfg(), "precisemouse=1\r\nwidemenus=1\r\n");
}

}  // namespace
