// The game options and upgrades screens on a synthetic "dlgOptions.qrd":
// filling from the options, ACCEPT writing them back with the kv3.cfg lines
// and one save of the settings file, BACK writing nothing, the mouse
// sensitivity's scale and the host's upgrades in a network game.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>
#include <array>

#include "draxel/qgame/app.h"
#include "korv3/app/menu_states.h"

#include "draxel/qin/controls_file.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/options_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/config/kv3cfg.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/rumble.h"
#include "korv3/options/detail_options.h"
#include "testing/qrd_entry_source.h"
#include "testing/testing.h"

namespace {

using korv3::GameOptionsScreen;
using korv3::UpgradesScreen;
using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

// Turns reader text into the binary form a ".qrd" entry holds. The text is copied first because
// fmemopen takes a writable buffer, and that copy has to outlive the stream. If the stream can't
// be opened or the text doesn't parse, the result is an empty string.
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

// Builds the inside of a BUTTONS list: buttons({"ACCEPT", "BACK"}) gives "ACCEPT" (POSITION (10
// 10)) "BACK" (POSITION (10 10)), with a space after the last one so that more entries can follow.
// The shared position does no harm, as the tests reach the controls through the screen's members
// and not by a point on the page.
std::string buttons(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) out += std::string("\"") + name + "\" (POSITION (10 10)) ";
    return out;
}

// The screens under test work on process-wide state: the switches, the upgrades, the config
// writer, the binding settings and the current text host. SetUp brings these to a known start and
// TearDown undoes it, so that one test's ACCEPT does not become the next test's starting values.
class OptionsScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtwod::set_current_host(&host);
        // Both dialogs live in one entry under their own names. A test that needs a different set
        // of controls puts the entry again before it builds its screen.
        entries.put("dlgOptions.qrd",
                    qrd_of("(GAME_OPTION_DIALOG (BUTTONS (" +
                           buttons({"ACCEPT", "BACK", "DIFFICULTY", "CAMERA", "INVINCIBLE", "INFINITE_AMMO",
                                    "HEAT_MGMT", "TORSO_AUTO_RTN", "THROTTLE_CONST", "KV2JJETS",
                                    "CMD_INVERT_MOUSE_Y", "MOUSE_SENSITIVITY", "RAW_MOUSE", "RUMBLE"}) +
                           ")) UPGRADES_DIALOG (BUTTONS (" +
                           buttons({"ACCEPT", "BACK", "WATER", "MFB_REGROUP", "IMPROVED_AI", "ARTEMIS",
                                    "SMALL_FIXES", "WIDE_MENUS", "PRECISE_MOUSE"}) +
                           "\"SMALL_LIST\" (POSITION (10 10) NORMAL_FONT (\"list_font\")))))"));
        host.fonts["list_font"] = 12;
        // Points the kv3.cfg writer at the scratch folder, which is where cfg() looks for the
        // file.
        korv3::install_cfg_writer(dir.path().string());
        korv3::reset_switches();
        korv3::restore_own_upgrades();
        // The loader answers with no stored bytes, and the saver writes nothing but counts its
        // calls and reports success. That count is how a test tells one save from none.
        qin::set_binding_settings({[](const char*) { return qin::SettingBytes{}; },
                                   [this] {
                                       ++saves;
                                       return true;
                                   }});
        // The mouse factors are taken before the test body runs, since several tests overwrite
        // them; TearDown puts them back.
        saved_accel_x_ = engine.mouse_accel_x();
        saved_accel_y_ = engine.mouse_accel_y();
    }
    void TearDown() override {
        engine.set_mouse_accel_x(saved_accel_x_);
        engine.set_mouse_accel_y(saved_accel_y_);
        korv3::restore_own_upgrades();
        korv3::reset_switches();
        korv3::set_config_writer({});
        // The saver captured this fixture, so it has to be dropped before the fixture is
        // destroyed.
        qin::set_binding_settings({});
        // The host is a member of the fixture; left installed, the current host would point at a
        // dead object.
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
    // Declared after the clock on purpose: members are initialised in the order of declaration,
    // and the engine's record is made from the clock.
    QuietEngine engine{record_with(clock)};
    int saves = 0;
    float saved_accel_x_ = 0.0f;
    float saved_accel_y_ = 0.0f;
};

// The slider's position 0 to 1 maps onto 0.1 to 5.0, a span of 4.9, and the result is rounded to a
// tenth. Position 0.1 gives 0.1 + 0.49 = 0.59, which becomes 0.6; positions outside the slider are
// clamped, so 1.5 gives 5.0 and -0.5 gives 0.1.
TEST_F(OptionsScreensTest, TheSensitivityRunsFromATenthToFiveInTenths) {
    const std::pair<float, float> to_sensitivity[] = {{0.0f, 0.1f}, {1.0f, 5.0f}, {1.5f, 5.0f},
                                                      {-0.5f, 0.1f}, {0.24489795f, 1.3f}, {0.1f, 0.6f}};
    for (const auto& [position, s] : to_sensitivity)
        EXPECT_FLOAT_EQ(GameOptionsScreen::position_sensitivity(position), s) << position;
    // The way back works on the magnitude, since a stored factor may carry the inverting sign:
    // -2.55 gives (2.55 - 0.1) / 4.9 = 0.5. A stored 0 stands for the default 1.3, hence 1.2 / 4.9
    // = 0.24489795, and 9.0 is clamped to the slider's end.
    const std::pair<float, float> to_position[] = {{0.0f, 0.24489795f}, {5.0f, 1.0f}, {9.0f, 1.0f},
                                                   {0.1f, 0.0f}, {-2.55f, 0.5f}};
    for (const auto& [s, position] : to_position)
        EXPECT_NEAR(GameOptionsScreen::sensitivity_position(s), position, 1e-6) << s;
}

// The Y factor carries two settings at once, the sensitivity as its magnitude and the inverting as
// its sign. exchange(false) splits them over the slider and the cycle, and exchange(true) joins
// them again, while X takes the plain magnitude.
TEST_F(OptionsScreensTest, InvertingFlipsOnlyTheYFactorsSign) {
    struct Case {
        float stored_x;
        float stored_y;
        bool invert;
        float x;
        float y;
    };
    // Stored zeros come back as the default 1.3. The last row shows the rounding on a full trip:
    // 4.96 goes to the slider unrounded and is written as 5.0, even though nobody moved the
    // slider.
    const Case cases[] = {
        {0.0f, 0.0f, false, 1.3f, 1.3f},
        {0.0f, 0.0f, true, 1.3f, -1.3f},
        {2.0f, -2.0f, false, 2.0f, 2.0f},
        {2.0f, 2.0f, true, 2.0f, -2.0f},
        {4.96f, 4.96f, false, 5.0f, 5.0f},
    };
    GameOptionsScreen screen(&engine, 0, 0);
    // Without a bound slider the sensitivity would not be written at all, and the cases below
    // would test a different path.
    ASSERT_TRUE(screen.sensitivity_bound);
    for (const Case& c : cases) {
        engine.set_mouse_accel_x(c.stored_x);
        engine.set_mouse_accel_y(c.stored_y);
        screen.exchange(false);
        // The cycle is filled from the sign alone, so a stored -2.0 shows 1 and a stored 0.0 shows
        // 0.
        EXPECT_EQ(screen.invert_mouse.chosen(), c.stored_y < 0.0f ? 1 : 0);
        screen.invert_mouse.show_value(c.invert ? 1 : 0);
        screen.exchange(true);
        EXPECT_FLOAT_EQ(engine.mouse_accel_x(), c.x) << c.stored_x;
        EXPECT_FLOAT_EQ(engine.mouse_accel_y(), c.y) << c.stored_y;
    }
}

// With no slider on the page, ACCEPT has no sensitivity to write. The Y factor then keeps its own
// stored magnitude and takes just the sign from the cycle, and X is left alone.
TEST_F(OptionsScreensTest, WithoutTheSliderTheYFactorKeepsItsMagnitude) {
    // Replaces the fixture's entry, so this has to come before the screen is built, which is when
    // the controls are bound.
    entries.put("dlgOptions.qrd", qrd_of("(GAME_OPTION_DIALOG (BUTTONS (" +
                                         buttons({"ACCEPT", "CMD_INVERT_MOUSE_Y"}) + ")))"));
    GameOptionsScreen screen(&engine, 0, 0);
    ASSERT_FALSE(screen.sensitivity_bound);
    engine.set_mouse_accel_x(3.0f);
    // A stored 0 has no magnitude to keep and becomes 1.3, while -2.2 with inverting off becomes
    // 2.2.
    for (const auto& [stored, written] : {std::pair{0.0f, 1.3f}, std::pair{-2.2f, 2.2f}}) {
        engine.set_mouse_accel_y(stored);
        screen.exchange(false);
        screen.invert_mouse.show_value(0);
        screen.exchange(true);
        EXPECT_FLOAT_EQ(engine.mouse_accel_y(), written) << stored;
        EXPECT_FLOAT_EQ(engine.mouse_accel_x(), 3.0f) << "the sensitivity is the slider's";
    }
}

// ACCEPT and BACK are clicked on the same screen with the same changes, so the difference in the
// switches, the file and the save count comes from the button alone.
TEST_F(OptionsScreensTest, AcceptWritesAndSavesOnceBackWritesNothing) {
    GameOptionsScreen screen(&engine, 0, 0);
    ASSERT_TRUE(screen.raw_mouse_bound && screen.rumble_bound);
    korv3::switches().raw_mouse = 1;
    korv3::set_rumble(false);
    // The starting difficulty is whatever the engine holds. The test picks a value that is sure to
    // differ, 0 where it is 2 and otherwise 2, so that a write can be told from no write.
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
    // The exchange just above refilled the controls from the options, which drops the choices BACK
    // left in the cycles; they have to be made again.
    screen.raw_mouse.show_value(0);
    screen.rumble.show_value(1);
    screen.difficulty.show_value(difficulty == 2 ? 0 : 2);
    screen.accept.click();
    EXPECT_EQ(korv3::switches().raw_mouse, 0);
    EXPECT_TRUE(korv3::rumble);
    EXPECT_EQ(engine.game_intensity(), difficulty == 2 ? 0 : 2);
    // The whole file is compared, so the order of the lines and their CR LF endings are part of
    // the check. The difficulty was changed too but adds no line here.
    EXPECT_EQ(cfg(), "rumble=1\r\nrawmouse=0\r\n");
    // Three options changed and one save made: the save belongs to the ACCEPT, not to the single
    // option.
    EXPECT_EQ(saves, 1);
    // The rumble flag is process-wide, so it is switched off again for the tests that follow.
    korv3::set_rumble(false);
}

// Which value alerts depends on the item and not on its being on: invincibility and infinite
// ammunition alert at 1, heat management at 0.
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
        // The alert follows the value shown at once, with no exchange between the two, so the
        // player sees it before accepting.
        c.cycle->show_value(c.value);
        EXPECT_EQ(c.cycle->alerting(), c.red) << c.value;
    }
}

// The seven lines are the two menu and mouse settings and the five upgrades. All of them are
// written on ACCEPT whether or not they were changed: precisemouse is not touched here and still
// gets its line.
TEST_F(OptionsScreensTest, UpgradesAcceptWritesTheSevenLinesAndBackNone) {
    UpgradesScreen screen(&engine, 0, 0);
    screen.exchange(false);
    // After the fixture's reset the five upgrades are all on, so the zero set below is a real
    // change.
    for (auto& c : screen.upgrades) EXPECT_EQ(c->chosen(), 1);
    // Index 1 is the regroup upgrade, as the checks on mfb_regroup show; the cycles' order matters
    // to this test.
    screen.upgrades[1]->show_value(0);
    screen.wide_menus.show_value(0);
    screen.back.click();
    EXPECT_EQ(cfg(), "");
    EXPECT_EQ(korv3::switches().mfb_regroup, 1);
    // BACK left the choices in the cycles, so ACCEPT can follow with no new exchange and writes
    // the very values BACK had ignored.
    screen.accept.click();
    EXPECT_EQ(korv3::switches().mfb_regroup, 0);
    EXPECT_EQ(korv3::switches().wide_menus, 0);
    EXPECT_EQ(cfg(),
              "precisemouse=0\r\nwidemenus=0\r\nupgrade_small_fixes=1\r\nupgrade_artemis=1\r\n"
              "upgrade_improved_ai=1\r\nupgrade_mfb_regroup=0\r\nupgrade_water=1\r\n");
    // The small fixes' rows hold the 22 lines whole and in order, a line too
    // wide for a row going on over indented rows.
    std::vector<std::string> lines;
    // Joins the rows back into lines. A row that begins with three spaces goes on from the one
    // before: "abc" and "   def" become "abc def". The check for an empty list keeps back() from
    // being called when the first row is indented.
    for (const auto& entry : screen.small_list.entries) {
        if (entry.text.rfind("   ", 0) == 0 && !lines.empty())
            lines.back() += " " + entry.text.substr(3);
        else
            lines.push_back(entry.text);
    }
    const auto& texts = korv3::small_fix_texts();
    EXPECT_EQ(lines, std::vector<std::string>(texts.begin(), texts.end()));
    // More rows than texts proves that some line was really wrapped; otherwise the joining above
    // would have been tested on nothing.
    EXPECT_GT(screen.small_list.count(), korv3::kSmallFixCount) << "the longest lines take two rows";
}

// In a network game the host's upgrades rule. The five cycles are disabled and ACCEPT leaves their
// switches and their lines alone, while the two settings that are the player's own are still
// written.
TEST_F(OptionsScreensTest, TheHostsUpgradesLockTheFiveCycles) {
    // Has to come before the screen is built: the note and the disabled cycles are checked before
    // the first exchange, so they are settled in the constructor.
    korv3::use_host_upgrades(0);
    UpgradesScreen screen(&engine, 0, 0);
    EXPECT_EQ(screen.note.text, std::string(UpgradesScreen::kHostNote));
    for (auto& c : screen.upgrades) EXPECT_EQ(c->enabled, 0);
    screen.exchange(false);
    // show_value works on a disabled cycle too, so the controls now hold 1 against the host's 0.
    // What protects the switches is therefore the write, not just the locked control.
    for (auto& c : screen.upgrades) c->show_value(1);
    screen.precise_mouse.show_value(1);
    screen.accept.click();
    EXPECT_EQ(korv3::switches().water, 0) << "the host's switches stay";
    EXPECT_EQ(korv3::switches().precise_mouse, 1);
    EXPECT_EQ(cfg(), "precisemouse=1\r\nwidemenus=1\r\n");
}

// ---- The graphics and sound options.

class GfxEngine : public QuietEngine {
public:
    using QuietEngine::QuietEngine;
    // Answers from a plain field, so that a test can take a capability away between two fills of
    // the same screen.
    std::int32_t capabilities(std::int32_t mask) override { return mask & caps; }
    // A negative device is the software one and gets modes 3 to 5; the others get 5 to 20. The
    // clamping tests take their limits from these numbers.
    std::int32_t vmode_range(std::int32_t device, std::int32_t* lowest, std::int32_t* highest) override {
        *lowest = device < 0 ? 3 : 5;
        *highest = device < 0 ? 5 : 20;
        return 1;
    }
    std::int32_t caps = 0xFF | 0x7 | 0x700 | 0x50000;
};

// The game options state's screen: what the options were when the restart wrote it.
class RecordingScreen : public korv3::MenuScreen {
public:
    // The list belongs to the test and is not copied, so it has to outlive the screen.
    RecordingScreen(korv3::GameEngine* e, std::vector<std::string>* seen) : MenuScreen(e, 0), seen_(seen) {}
    void exchange(bool save) override {
        // Filling is ignored. On a write the engine is read at that very moment, so the text shows
        // which options were already in place when the game options were written.
        if (save) {
            seen_->push_back("sound " + std::to_string(engine->sound_lod()) + " vmode " +
                             std::to_string(engine->ingame_vmode()));
        }
    }

private:
    std::vector<std::string>* seen_;
};

class Probe : public qgame::State {
public:
    bool enter() override {
        ++entered;
        return true;
    }
    int entered = 0;
};

// Works on its own engine, gfx, whose device limits are fixed above; the base class's engine plays
// no part in these tests.
class GfxAudioTest : public OptionsScreensTest {
protected:
    void SetUp() override {
        OptionsScreensTest::SetUp();
        // Takes the place of the entry the base SetUp made, which is why the base has to run
        // first.
        entries.put("dlgOptions.qrd",
                    qrd_of("(GFX_AUDIO_OPTIONDIALOG (BUTTONS (" +
                           buttons({"ACCEPT", "BACK", "SHADOWS", "MUSICSLIDER", "SFXSLIDER", "SELF_SHADOWS",
                                    "LIGHTING", "VIDEO_DEVICE", "RESOLUTION", "TEXTURES", "SOUND_QUALITY",
                                    "OBJECT_DETAIL", "SPECIAL_EFFECTS"}) +
                           ")))"));
        korv3::gfx_device_names() = {"Card A", "Card B"};
        // The exit state is the one state this engine can hand out; asking for another id gives
        // null.
        gfx.fixed_state_by_id = [this](std::int32_t id) -> qgame::State* { return id == 4 ? &exit_state : nullptr; };
        // The order here is the index TearDown uses to restore the values, so the two lists have
        // to be changed together.
        saved_ = {gfx.hw_card_dev(), gfx.sound_lod(), gfx.ingame_vmode(), gfx.shadow(), gfx.shadow_parts()};
        qgame::App::set_instance(&app);
    }
    void TearDown() override {
        // The app is a member, so the global instance is cleared while it still exists.
        qgame::App::set_instance(nullptr);
        gfx.set_hw_card_dev(saved_[0]);
        gfx.set_sound_lod(saved_[1]);
        gfx.set_ingame_vmode(saved_[2]);
        gfx.set_shadow(saved_[3]);
        gfx.set_shadow_parts(saved_[4]);
        korv3::gfx_device_names().clear();
        OptionsScreensTest::TearDown();
    }
    GfxEngine gfx{record_with(clock)};
    qgame::App app;
    Probe exit_state;
    std::array<std::int32_t, 5> saved_{};
};

// A device change needs a restart, so the screen asks first. The other options must be written
// before the game options are saved and the restart begins; otherwise the restarted game would
// come up with the old sound and resolution.
TEST_F(GfxAudioTest, AConfirmedDeviceChangeWritesEveryOtherOptionBeforeTheRestart) {
    // Declared outside the loop and cleared for each case, because the factory's screen keeps a
    // pointer to this one list.
    std::vector<std::string> seen;
    // Replaces the real game options screen by name, so that the menu routine run below gets the
    // recording one.
    gfx.screen_factories["make_game_options_screen"] = [&seen](korv3::GameEngine& e, const korv3::MenuRoutineRow&,
                                                               std::uint32_t, std::uint32_t,
                                                               qgame::UnportedArgs) -> qtwod::Dialog* {
        return new RecordingScreen(&e, &seen);
    };
    korv3::register_menu_states(gfx);
    const qgame::UnportedArg owner[] = {qgame::arg(0u)};
    gfx.old_write32(0x609868, gfx.run_menu_routine(0x438be0, qgame::UnportedArgs{owner, owner + 1}));
    struct Case {
        std::int32_t answer;
        std::int32_t device;
        std::vector<std::string> seen;
        int restarts;
    };
    // Answer 2 refuses: the device stays 0, the game options are not written and no restart is
    // queued. Answer 1 accepts: the device becomes 1, and the recorded text already holds sound 0
    // and mode 7 instead of the stored 2 and 5.
    const Case cases[] = {{2, 0, {}, 0}, {1, 1, {"sound 0 vmode 7"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A fresh stack for each case, so that the pending commands counted below are this case's
        // own.
        qgame::App stack;
        qgame::App::set_instance(&stack);
        seen.clear();
        exit_state.entered = 0;
        gfx.set_hw_card_dev(0);
        gfx.set_sound_lod(2);
        gfx.set_ingame_vmode(5);
        // Stands in for the confirming box and gives the case's answer without showing anything.
        gfx.message_box_override = [&c](std::int32_t, std::int32_t, std::int32_t) {
            return static_cast<std::uint32_t>(c.answer);
        };
        korv3::GfxAudioScreen screen(&gfx, 0, 0);
        screen.exchange(false);
        // The device at the time of filling is kept, which gives the write something to compare
        // the choice with.
        EXPECT_EQ(screen.kept_device, 0);
        screen.device.show_value(1);
        screen.sound_quality.show_value(0);
        screen.resolution.show_value(7);
        screen.exchange(true);
        EXPECT_EQ(gfx.hw_card_dev(), c.device);
        EXPECT_EQ(gfx.sound_lod(), 0) << "written whatever the answer";
        EXPECT_EQ(gfx.ingame_vmode(), 7);
        EXPECT_EQ(seen, c.seen) << "the game options are written with the new values in place";
        // The pop of the options state, and the switch to the exit state after a yes.
        EXPECT_EQ(stack.pending_commands(), static_cast<std::size_t>(c.restarts));
        // The local stack ends with this pass, so the fixture's app becomes the instance again
        // before that.
        qgame::App::set_instance(&app);
    }
}

// Shadows are stored as on and the controls are forced on as well, yet the write gives 0. The
// disabled state decides, not the value the cycle shows.
TEST_F(GfxAudioTest, TheSoftwareDeviceDisablesAndZeroesTheShadows) {
    gfx.set_hw_card_dev(-1);
    gfx.set_shadow(1);
    gfx.set_shadow_parts(1);
    korv3::GfxAudioScreen screen(&gfx, 0, 0);
    screen.exchange(false);
    // The cycles are disabled during the fill, since that is where the device in use is read.
    for (korv3::OnOffCycle* c : {&screen.shadows, &screen.lighting, &screen.self_shadows}) EXPECT_EQ(c->enabled, 0);
    screen.shadows.show_value(1);
    screen.self_shadows.show_value(1);
    screen.exchange(true);
    EXPECT_EQ(gfx.shadow(), 0);
    EXPECT_EQ(gfx.shadow_parts(), 0);
}

// Without a device list the renderer's own device is the one offered; a
// machine without a 3D device (no capability bit 0xFF) is offered none.
TEST_F(GfxAudioTest, WithoutADeviceListTheRenderersOwnDeviceIsOffered) {
    korv3::gfx_device_names().clear();
    gfx.set_hw_card_dev(0);
    korv3::GfxAudioScreen screen(&gfx, 0, 0);
    screen.exchange(false);
    ASSERT_EQ(screen.device.count(), 1);
    EXPECT_STREQ(screen.device.item(0)->text.get(), gfx.renderer_name(0, 0, 0));
    EXPECT_EQ(screen.device.chosen(), 0);
    // The same screen is filled again with the low bits gone, so the refill has to empty the list
    // and not just add to it.
    gfx.caps &= ~0xFF;
    screen.exchange(false);
    EXPECT_EQ(screen.device.count(), 0);
}

// Beside TEXTURES the page tells the most the renderer filters with where it
// filters an item's textures less than the item asks; nothing otherwise, and
// nothing where no renderer answers.
TEST_F(GfxAudioTest, TheTexturesRowTellsTheFilteringTheDeviceAffords) {
    const struct {
        const char* what;
        float most;  // the renderer's most; negative: no renderer answers
        const char* note;
    } cases[] = {{"a device filtering 1x at most", 1.0f, "filtered 1x at most here"},
                 {"a device filtering 4x at most", 4.0f, "filtered 4x at most here"},
                 {"a device filtering as asked", 16.0f, nullptr},
                 {"no renderer", -1.0f, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gfx.texture_filtering = nullptr;
        if (c.most >= 0.0f) {
            // Captures the case by reference, which is why the callback is cleared at the start of
            // each pass and again after the loop.
            gfx.texture_filtering = [&c](std::int32_t level) {
                // The software device's items ask for 2 (small), 4 (medium) and 8.
                const float asked = level == 6 ? 2.0f : level == 5 ? 4.0f : 8.0f;
                return korv3::GameEngine::TextureFiltering{asked, std::min(asked, c.most)};
            };
        }
        gfx.set_hw_card_dev(-1);
        korv3::GfxAudioScreen screen(&gfx, 0, 0);
        screen.exchange(false);
        ASSERT_EQ(screen.textures.count(), 3);
        bool shown = false;
        // The note is a member and exists either way, so being shown is told by whether it is
        // linked into the screen's chain of objects.
        for (const qtwod::Object2D* o = screen.first; o != nullptr; o = o->next)
            shown = shown || o == &screen.filtering_note;
        EXPECT_EQ(shown, c.note != nullptr);
        if (c.note != nullptr) {
            EXPECT_STREQ(screen.filtering_note.laid(), c.note);
        }
    }
    gfx.texture_filtering = nullptr;
}

TEST_F(GfxAudioTest, TheResolutionIsClampedToTheDevicesRange) {
    struct Case {
        std::int32_t device;
        std::int32_t stored;
        std::int32_t shown;
    };
    // The software range 3 to 5 turns a stored 7 into 5, and the hardware range 5 to 20 turns a
    // stored 3 into 5; values inside the range stay as they are.
    const Case cases[] = {{-1, 7, 5}, {-1, 3, 3}, {0, 3, 5}, {0, 9, 9}};
    for (const Case& c : cases) {
        gfx.set_hw_card_dev(c.device);
        gfx.set_ingame_vmode(c.stored);
        korv3::GfxAudioScreen screen(&gfx, 0, 0);
        screen.exchange(false);
        EXPECT_EQ(screen.resolution.chosen(), c.shown) << c.device << " " << c.stored;
    }
    // A hardware range up to 20 lists the sized modes after the fixed items.
    gfx.set_hw_card_dev(0);
    korv3::GfxAudioScreen screen(&gfx, 0, 0);
    screen.exchange(false);
    std::vector<std::int32_t> values;
    for (std::int32_t i = 0; i < screen.resolution.count(); ++i) values.push_back(screen.resolution.value_at(i));
    // Stops the test here if the list is short, since the next line reads six values.
    ASSERT_GE(values.size(), 6u);
    EXPECT_EQ(std::vector<std::int32_t>(values.begin(), values.begin() + 6), (std::vector<std::int32_t>{5, 6, 7, 8, 9, 10}));
    for (std::size_t i = 6; i < values.size(); ++i) {
        EXPECT_GE(values[i], 11);
        EXPECT_LE(values[i], 20);
    }
}

// The sliders write to the engine on apply, with no exchange(true) in between, so the player hears
// the change while still on the page.
TEST_F(GfxAudioTest, TheVolumeSlidersActAtOnce) {
    korv3::GfxAudioScreen screen(&gfx, 0, 0);
    screen.exchange(false);
    screen.music.set_value(0.25f);
    screen.music.apply();
    screen.effects.set_value(0.75f);
    screen.effects.apply();
    EXPECT_FLOAT_EQ(gfx.cd_volume(), 0.25f);
    EXPECT_FLOAT_EQ(gfx.sound_volume(), 0.75f);
    screen.back.click();
    EXPECT_FLOAT_EQ(gfx.cd_volume(), 0.25f) << "BACK does not undo what the slider wrote";
}

}  // namespace

// The desktop's mode reads as its size: when a numbered mode has the same
// size, the list offers that size once (the desktop's row), and a stored
// number of that mode shows the desktop's row.
TEST_F(GfxAudioTest, NoScreenSizeIsOfferedTwice) {
    // The options block is shared by the whole program, so the desktop's size is saved here and
    // put back at the end.
    korv3::Options& o = korv3::options_block();
    const std::int32_t saved_width = o.screen_width;
    const std::int32_t saved_height = o.screen_height;
    struct Case {
        std::int32_t width, height;  // the desktop's
        std::int32_t stored;
        std::int32_t shown;
    };
    // On a 1920x1080 desktop mode 13 has the same size, so a stored 13 shows 16, the desktop's
    // row. A 1700x1000 desktop matches no numbered mode, and 13 keeps its own row.
    const Case cases[] = {{1920, 1080, 13, 16}, {1920, 1080, 16, 16}, {1700, 1000, 13, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.stored));
        o.screen_width = c.width;
        o.screen_height = c.height;
        gfx.set_hw_card_dev(0);
        gfx.set_ingame_vmode(c.stored);
        korv3::GfxAudioScreen screen(&gfx, 0, 0);
        screen.exchange(false);
        std::vector<std::string> words;
        // The sized modes' rows (their words are the sizes; the fixed rows' come from the message library).
        for (std::int32_t i = 0; i < screen.resolution.count(); ++i) {
            if (screen.resolution.value_at(i) < 11) continue;
            const char* text = screen.resolution.item(i)->text.get();
            // A row without text counts as an empty word, so two such rows would fail the
            // comparison below instead of crashing it.
            words.emplace_back(text != nullptr ? text : "");
        }
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::size_t j = i + 1; j < words.size(); ++j) EXPECT_NE(words[i], words[j]) << i << " " << j;
        const std::string desktop = std::to_string(c.width) + "x" + std::to_string(c.height);
        // Exactly one row may carry the desktop's size: none would mean that the duplicate was
        // dropped along with the desktop's own row.
        EXPECT_EQ(std::count(words.begin(), words.end(), desktop), 1) << desktop;
        EXPECT_EQ(screen.resolution.chosen(), c.shown);
    }
    // The checks above are all EXPECTs, which go on after a failure, so these lines are reached
    // and the size is restored either way.
    o.screen_width = saved_width;
    o.screen_height = saved_height;
}
