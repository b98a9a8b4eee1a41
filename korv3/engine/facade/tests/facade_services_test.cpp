// The facade's services over a fake platform record: the options slots and the
// wired options hooks, texts and message boxes, and what destroying a facade
// that is no longer the current one leaves alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qgame/app.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qvideo/raster.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/options/wired_options.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/mission.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/pe_writer.h"
#include "testing/testing.h"

namespace {

using korv3::GameEngine;
using korv3::ObjectHandle;

// The options hooks that see the player's mech: the wired ones for everything
// else, so that the facade's own answers still reach them.
class MechHooks : public korv3::OptionsHooks {
public:
    // The handles here are fixed numbers that name no objects; only the calls recorded below are
    // compared.
    ObjectHandle player_record() override { return 0x100100; }
    ObjectHandle player_mech() override { return mech; }
    void set_camera_controller_mode(ObjectHandle, std::int32_t mode) override {
        camera_modes.push_back(mode);
    }
    // Stored as 0 or 1 in a list of integers, so a call that passed false can be told from no call
    // at all.
    void set_invincible(ObjectHandle, bool on) override { invincible.push_back(on ? 1 : 0); }
    ObjectHandle mech_weapons(ObjectHandle) override { return 0x100200; }
    void set_infinite_ammo(ObjectHandle, bool on) override { ammo.push_back(on ? 1 : 0); }
    // Handed on because these hooks take the place of the wired ones once installed, and the music
    // volume would otherwise not reach the fake platform.
    void set_music_volume(std::int32_t left, std::int32_t right) override {
        korv3::wired_options_hooks().set_music_volume(left, right);
    }
    // Not 0, so the option setters find a mech to act on.
    ObjectHandle mech = 0x100001;
    std::vector<std::int32_t> camera_modes, invincible, ammo;
};

// The options block, the wide-mode switch and the installed hooks are process-wide, so they are
// reset on both sides of a test or at its end. The engine is a local of each test and is gone
// before TearDown runs.
class FacadeServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
        korv3::options_block() = korv3::Options{};
        korv3::wide_modes = false;
    }
    void TearDown() override {
        // A test may have installed hooks that were locals of its body. They no longer exist here,
        // so the pointer to them must go.
        korv3::options_hooks_install(nullptr);
        korv3::options_block() = korv3::Options{};
        korv3::wide_modes = false;
        qsnd::cd_state() = qsnd::CdState{};
        korv3::unwire_call_tables();
    }
    fakeplat::Record fake;
};

TEST_F(FacadeServicesTest, TheWiredOptionsHooksComeWithTheFacadeAndGoWithTheCurrentOne) {
    EXPECT_NE(korv3::options_hooks(), &korv3::wired_options_hooks());
    {
        GameEngine a(fake.platform(), "");
        EXPECT_EQ(korv3::options_hooks(), &korv3::wired_options_hooks());
        // The wired hooks answer from the facade: the hardware switch is its old global.
        a.old_write32(0x0072F348, 1);
        EXPECT_EQ(korv3::options_hooks()->hardware_3d(), 1);
        EXPECT_STREQ(korv3::options_hooks()->message_text(5), "");
        std::int32_t w = 0, h = 0;
        EXPECT_TRUE(korv3::options_hooks()->desktop_size(&w, &h));
        EXPECT_EQ(w, 1920);
        // A report through the hooks lands in the facade's log.
        (void)korv3::options_hooks()->unported("mech+0x630=", qgame::UnportedArgs{});
        EXPECT_EQ(a.unported_log().counts().count("mech+0x630="), 1u);
    }
    // The default hooks are back and answer 0, although 1 was stored a moment ago through the
    // wired ones.
    EXPECT_NE(korv3::options_hooks(), &korv3::wired_options_hooks());
    EXPECT_EQ(korv3::options_hooks()->hardware_3d(), 0) << "the default reports and answers 0";
}

// Build A, build B, destroy A: B keeps its options hooks, its alert's hook and its text source.
TEST_F(FacadeServicesTest, DestroyingAFacadeThatIsNotCurrentLeavesTheCurrentOnesHooksAndTexts) {
    kv3test::TempDir dir;
    // The mount list decides where files are looked up for the whole process, so the old one is
    // kept and put back at the end.
    const korv3::Mounts saved = korv3::mount_list();
    korv3::Mounts mounts;
    mounts.folders = {dir.path().string()};
    korv3::set_mount_list(mounts);
    kv3test::PeDll dll;
    dll.languages = {{{7, "Text of B"}}};
    kv3test::write_file(dir / "b.dll", kv3test::build_message_dll(dll).bytes);

    // Facade A gets a platform record of its own, so the counters tell whose alert hook was
    // emptied.
    fakeplat::Record other;
    // On the heap, so that it can be destroyed while B is alive; two locals would end in the
    // reverse order.
    auto a = std::make_unique<GameEngine>(other.platform(), "");
    {
        GameEngine b(fake.platform(), "");
        ASSERT_TRUE(b.open_message_table("b.dll"));
        // Taken before A goes, so that the check below compares the same table and not merely any
        // table.
        const qloc::TextTable* table = qloc::current_table();
        a.reset();
        EXPECT_EQ(other.alert.hook_clears, 0) << "A was not current: its alert hook stays";
        EXPECT_EQ(fake.alert.hook_clears, 0);
        EXPECT_EQ(korv3::current_engine, &b);
        EXPECT_EQ(korv3::options_hooks(), &korv3::wired_options_hooks());
        EXPECT_EQ(qloc::current_table(), table);
        EXPECT_STREQ(b.text_of_id(7), "Text of B");
    }
    // B was still current when its scope ended, so it does clean up: its alert hook is emptied
    // once and the text table it opened is no longer the current one.
    EXPECT_EQ(fake.alert.hook_clears, 1) << "the current facade empties its alert's hook";
    EXPECT_EQ(qloc::current_table(), nullptr);
    korv3::set_mount_list(saved);
}

// The graphics flags switch the scene's "sunlight" node through the wired hooks,
// and the display-mode change sizes the window nodes.
TEST_F(FacadeServicesTest, TheWiredHooksReachTheScenesNodes) {
    GameEngine engine(fake.platform(), "");
    qcls::Node* sun = qcls::object3d_create();
    ASSERT_NE(sun, nullptr);
    qcls::node_set_name(sun, "sunlight");
    // The flags look the node up by name in list 6, so it needs both the name and a place in that
    // list.
    qcls::list_push_back(6, sun);
    engine.set_gfx_flags(0x10);
    EXPECT_NE(sun->flags & qcls::kActive, 0u);
    engine.set_gfx_flags(0);
    EXPECT_EQ(sun->flags & qcls::kActive, 0u);
    EXPECT_EQ(korv3::options_hooks()->find_node(16, "sunlight"), 0u) << "no such list";

    qcls::Node* view = qcls::window_create();
    ASSERT_NE(view, nullptr);
    const ObjectHandle window = engine.handle_for(view);
    korv3::options_hooks()->set_window_size(window, 800, 600);
    korv3::options_hooks()->set_window_origin(window, 8, 6);
    std::int32_t w = 0, h = 0, x = 0, y = 0;
    qcls::window_get_resolution(view, &w, &h);
    qcls::window_get_origin(view, &x, &y);
    // Compared as one list, so a failure prints the size and the origin together.
    EXPECT_EQ(std::vector<std::int32_t>({w, h, x, y}), std::vector<std::int32_t>({800, 600, 8, 6}));
    korv3::options_hooks()->set_window_size(0x100999, 1, 1);  // names nothing: nothing happens
    // The nodes belong to the process-wide scene and would otherwise be found by a later test.
    qcls::scene_reset();
}

TEST_F(FacadeServicesTest, TheWiredHooksReachTheCamerasAndTheViewsDrawSwitch) {
    GameEngine engine(fake.platform(), "");
    korv3::OptionsHooks& hooks = *korv3::options_hooks();
    qcls::Node* eye = qcls::camera_create();
    ASSERT_NE(eye, nullptr);
    const ObjectHandle camera = engine.handle_for(eye);
    hooks.set_camera_fov(camera, 0.75f, 0.5f);
    float h = 0.0f, v = 0.0f;
    hooks.camera_fov(camera, &h, &v);
    EXPECT_EQ(std::vector<float>({h, v}), std::vector<float>({0.75f, 0.5f}));
    hooks.set_camera_lod(camera, 0.5f);
    EXPECT_FLOAT_EQ(qcls::camera_data(eye)->lod_scale, 0.5f);
    // Setting the scale also sets the derived factor: 1 / (0.5 x 0.5) = 4.
    EXPECT_FLOAT_EQ(qcls::camera_data(eye)->lod_factor, 4.0f) << "the inverse square";

    // A handle that names no camera: both 1.0, and nothing set.
    qcls::Node* view = qcls::window_create();
    // Three ways to name no camera: a live node of another kind, a number that names nothing, and
    // 0.
    for (const ObjectHandle other : {engine.handle_for(view), ObjectHandle{0x100999}, ObjectHandle{0}}) {
        // Set to 0 before each call, so that the 1.0 must have been written by it.
        h = v = 0.0f;
        hooks.camera_fov(other, &h, &v);
        EXPECT_EQ(std::vector<float>({h, v}), std::vector<float>({1.0f, 1.0f})) << other;
        hooks.set_camera_fov(other, 0.1f, 0.1f);
        hooks.set_camera_lod(other, 0.1f);
    }
    // Null outputs are allowed even for a real camera.
    hooks.camera_fov(camera, nullptr, nullptr);

    hooks.set_view_draw(1);
    EXPECT_EQ(engine.view_draw_switch(), 1);
    hooks.set_view_draw(0);
    EXPECT_EQ(engine.view_draw_switch(), 0);
    qcls::scene_reset();
}

TEST_F(FacadeServicesTest, ThePilotsNameTheClockResetTheFolderListAndTheRasterSize) {
    GameEngine engine(fake.platform(), "");
    // current_pilot answers a reference, so assigning to it changes the current pilot for the
    // whole process. It is restored before the local pilot goes out of scope.
    korv3::PilotFile* const saved = korv3::current_pilot();
    korv3::current_pilot() = nullptr;
    EXPECT_EQ(engine.current_pilot_name(), nullptr) << "no pilot chosen";
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    EXPECT_STREQ(engine.current_pilot_name(), "Vasquez");
    korv3::current_pilot() = saved;

    korv3::game_clock.raw_time = 5.0f;
    (void)engine.reset_game_clock(0, 0, 0);
    EXPECT_EQ(korv3::game_clock.raw_time, 0.0f) << "the clock starts afresh";

    kv3test::TempDir dir;
    kv3test::write_file(dir / "keys" / "alpha.qrd", "x");
    kv3test::write_file(dir / "keys" / "beta.qrd", "y");
    const korv3::Mounts mounts_before = korv3::mount_list();
    korv3::Mounts mounts;
    mounts.folders = {dir.path().string()};
    korv3::set_mount_list(mounts);
    // The entry left over must vanish: the listing replaces what the vector held, so two files
    // give two names and not three.
    std::vector<std::string> names = {"left over"};
    engine.list_folder(&names, "keys\\*.qrd");
    // Sorted before the comparison, so the order in which the facade lists the files does not
    // matter.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, korv3::mount_list_dir("keys\\*.qrd"));
    EXPECT_EQ(names.size(), 2u);
    engine.list_folder(nullptr, "keys\\*.qrd");
    korv3::set_mount_list(mounts_before);

    // The canvas, the three rectangles by the ids slots 27 to 29 answer; never past the canvas.
    engine.set_canvas(640, 480, 0, 0);
    korv3::set_video_mode(5);
    const korv3::ScreenRect& display = korv3::display_rect();
    engine.set_raster_size(engine.slot_28());
    // Mode 5 may be larger or smaller than the 640 x 480 canvas; the smaller value of each side
    // holds.
    EXPECT_EQ(qvid::surface16().width, std::min(display.width, 640));
    EXPECT_EQ(qvid::raster_state().clip_height, std::min(display.height, 480));
    engine.set_raster_size(0x12345);  // no such surface: nothing changes
    EXPECT_EQ(qvid::surface16().width, std::min(display.width, 640));
    korv3::set_video_mode(7);  // larger than the canvas
    engine.set_raster_size(engine.slot_27());
    // Mode 7 exceeds the canvas on both sides, so the result is exactly the canvas size.
    EXPECT_EQ(qvid::surface16().width, 640);
    EXPECT_EQ(qvid::surface16().height, 480);
    engine.set_raster_size(100);
    engine.set_raster_size(GameEngine::kSurfaceCanvas);
    EXPECT_EQ(qvid::surface16().width, 640);
    EXPECT_EQ(qvid::raster_state().clip_width, 640);
    // The raster surface is process-wide, so it is emptied instead of keeping this canvas's size.
    qvid::set_surface16(nullptr, 0, 0, 0);
}

TEST_F(FacadeServicesTest, TheApplicationNetworkWorldAndPilotServicesReachTheirModules) {
    GameEngine engine(fake.platform(), "");
    engine.pop_state(3);  // no application: nothing
    {
        // The application is a local, so the instance pointer is set back to null before the block
        // ends.
        qgame::App app;
        qgame::App::set_instance(&app);
        engine.pop_state(3);
        // The pop is only queued here; it is not carried out during the call.
        EXPECT_EQ(app.pending_commands(), 1u) << "a pop queued";
        qgame::App::set_instance(nullptr);
    }

    // Interpreter instances: each new one is the current one until it is deleted.
    const std::uint32_t first = engine.new_interpreter();
    qint::Interp* const first_interp = engine.object_for_handle<qint::Interp>(first);
    ASSERT_NE(first_interp, nullptr);
    EXPECT_EQ(korv3::current_interp(), first_interp);
    const std::uint32_t second = engine.new_interpreter();
    ASSERT_NE(second, first);
    EXPECT_EQ(korv3::current_interp(), engine.object_for_handle<qint::Interp>(second));
    // Deletes the interpreter that is not the current one. Only its own handle goes, and the
    // second one stays current.
    engine.delete_interpreter(first);
    EXPECT_EQ(engine.object_for_handle<qint::Interp>(first), nullptr);
    EXPECT_EQ(korv3::current_interp(), engine.object_for_handle<qint::Interp>(second))
        << "another stays current";
    engine.delete_interpreter(second);
    EXPECT_EQ(korv3::current_interp(), nullptr);
    // The handle was dropped with the first delete, so a repeated delete does nothing, just like
    // one for a number that was never a handle.
    engine.delete_interpreter(second);  // names nothing now
    engine.delete_interpreter(0x7777);

    auto ward = std::make_unique<korv3::NetPlayer>();
    ward->id = 0x31;
    ward->name = "Ward";
    korv3::net_players().players.push_back(std::move(ward));
    EXPECT_STREQ(engine.net_player_name(0x31), "Ward");
    EXPECT_STREQ(engine.net_player_name(0x7777), "") << "an empty text for an unknown id";
    EXPECT_EQ(engine.net_session_up(), korv3::net_session_up());
    EXPECT_EQ(engine.net_local_player(), static_cast<std::int32_t>(korv3::net_local_player_id()));
    korv3::net_players() = korv3::NetTables{};

    // The facade adds nothing of its own, so a negative and a large index must answer the same
    // text as the module does.
    for (const std::int32_t index : {0, 8, -1, 400})
        EXPECT_STREQ(engine.world_name(index), korv3::world_name(index));
    EXPECT_EQ(engine.mech_definition_record(-1), nullptr);
    korv3::mission_state().clock = 12.5f;
    EXPECT_EQ(engine.slot_599(), 12.5f) << "the mission clock";
    // The fixture does not reset the mission state, so the clock is set back here.
    korv3::mission_state().clock = 0.0f;

    qcls::class_state().frame_counter = 41;
    EXPECT_EQ(engine.frame_counter(), 41);
    // The counter is first set to 41 in the module, so the 0 after the reset cannot be a start
    // value.
    engine.reset_frame_counter();
    EXPECT_EQ(engine.frame_counter(), 0);

    korv3::PilotFile* const saved = korv3::current_pilot();
    korv3::current_pilot() = nullptr;
    // With no current pilot there is nothing to write, and the call must return without using the
    // null pointer.
    engine.save_pilot();  // no pilot chosen: nothing
    korv3::current_pilot() = saved;
}

TEST_F(FacadeServicesTest, OptionSettersReachTheMechThroughTheHooks) {
    GameEngine engine(fake.platform(), "");
    MechHooks hooks;
    korv3::options_hooks_install(&hooks);
    korv3::Options& o = korv3::options_block();

    // Camera modes: 0, 1, 2 set the bits; 3 leaves them but is still handed on.
    const struct {
        std::int32_t mode;
        std::uint32_t word_before, word_after;
        // What camera_mode reads back from the word: bit 0x001 gives 1, bit 0x100 gives 2 and
        // neither gives 0. Mode 3 leaves 0x100 standing, so the answer there is 2.
        std::int32_t answer;
    } cameras[] = {
        {1, 0x100, 0x001, 1},
        {2, 0x001, 0x100, 2},
        {0, 0x101, 0x000, 0},
        {3, 0x100, 0x100, 2},
    };
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.mode);
        o.game_options = c.word_before;
        hooks.camera_modes.clear();
        engine.set_camera_mode(c.mode);
        EXPECT_EQ(o.game_options, c.word_after);
        EXPECT_EQ(engine.camera_mode(), c.answer);
        EXPECT_EQ(hooks.camera_modes, std::vector<std::int32_t>{c.mode});
    }

    // Invincible while the cheats are blocked: marked and set, but the mech gets 0.
    o.game_options = 0;
    o.cheat_block = 1;
    // The option is recorded even while it is blocked; only the value passed to the mech is held
    // at 0.
    engine.set_invincible(true);
    EXPECT_TRUE(engine.cheats_used());
    EXPECT_EQ(engine.invincible(), 1);
    EXPECT_EQ(hooks.invincible, std::vector<std::int32_t>{0});
    engine.set_infinite_ammo(true);
    EXPECT_EQ(engine.infinite_ammo(), 1);
    // The two cheats differ when blocked: invincibility still makes a call, with 0, while the
    // ammunition setter makes none.
    EXPECT_TRUE(hooks.ammo.empty()) << "blocked cheats do not reach the weapons";
    o.cheat_block = 0;
    engine.set_infinite_ammo(true);
    // One entry only, from the call made after the block was lifted.
    EXPECT_EQ(hooks.ammo, std::vector<std::int32_t>{1});

    // Heat management off is a cheat too; both setters answer the new word.
    o.cheat_mark = 0;
    // The mark was cleared just before because the cheats above had set it. Switching heat
    // management off clears bit 0x8 of the answered word and sets the mark again.
    EXPECT_EQ(engine.set_heat_mgmt(false) & 0x8, 0);
    EXPECT_TRUE(engine.cheats_used());
    EXPECT_EQ(engine.set_jump_jets_mode(true) & 0x80, 0x80);
    EXPECT_EQ(engine.jump_jets_mode(), 1);

    // FastMenu swapped: the old value back, the new one set.
    o.game_options = 0x200;
    // Bit 0x200 is set, so the old value is 1. Each swap answers the state before it, which lets a
    // caller put it back later.
    EXPECT_EQ(engine.swap_fast_menu(false), 1);
    EXPECT_EQ(engine.fast_menu(), 0);
    EXPECT_EQ(engine.swap_fast_menu(true), 0);
    EXPECT_EQ(engine.fast_menu(), 1);

    // The shadow exists only with the hardware switch.
    o.shadow = 2;
    o.hw = 0;
    EXPECT_EQ(engine.shadow(), 0);
    engine.set_shadow(1);
    // Without the hardware switch the getter answers 0 and the setter stores nothing. The 2 stays
    // in the block and is seen again once the switch is on.
    EXPECT_EQ(o.shadow, 2);
    o.hw = 1;
    EXPECT_EQ(engine.shadow(), 2);
}

TEST_F(FacadeServicesTest, DisplayModeRanges) {
    GameEngine engine(fake.platform(), "");
    const struct {
        std::int32_t device;
        bool wide;
        // The answer is separate from the highest mode: device 0 without wide modes answers 20
        // although its highest is 7, and device -1 with wide modes answers 5 although its highest
        // is 20.
        std::int32_t lowest, highest, answer;
    } cases[] = {
        {-1, false, 3, 5, 5},
        {0, false, 5, 7, 20},  // 0x10000000 of video memory: above every limit
        {-1, true, 3, 20, 5},
        {2, true, 5, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " wide " << c.wide);
        // The switch is process-wide and changes only the highest mode here: 5 becomes 20 for
        // device -1, while the lowest stays at 3.
        korv3::wide_modes = c.wide;
        std::int32_t lowest = 0, highest = 0;
        EXPECT_EQ(engine.vmode_range(c.device, &lowest, &highest), c.answer);
        EXPECT_EQ(lowest, c.lowest);
        EXPECT_EQ(highest, c.highest);
    }
    EXPECT_EQ(engine.vmode_range(-1, nullptr, nullptr), 5) << "null outputs are not written through";
}

// Loading the controls: the file, the map in use, the left button's repair and the saved copies.
TEST_F(FacadeServicesTest, TheLoadControlsHookReadsRepairsAndTakesTheCopies) {
    GameEngine engine(fake.platform(), "");
    qin::command_map_create(167, nullptr);
    ASSERT_EQ(qin::command_map_defaults(), 1);
    kv3test::TempDir dir;
    const std::string path = (dir.path() / "mine.qrd").string();
    // The file binds one key and says nothing of the mouse. After reading it the left button has
    // no command, which is what sets off the repair.
    kv3test::write_file(dir.path() / "mine.qrd", "(KEYS ((CMD_MASC keya(0x1e))))\n");
    testing::internal::CaptureStdout();
    korv3::options_hooks()->read_controls(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: controls: mouse button 1 was bound to nothing, put back on fire (TRIGGER1)\n");
    EXPECT_EQ(qin::command_key(110), 0x1e);
    // The repair itself: button 1 is back on command 61, the one the message calls TRIGGER1.
    EXPECT_EQ(qin::command_mouse_button(61), 1);
    // The facade's write slot gives the file back.
    const std::string out = (dir.path() / "out.qrd").string();
    engine.write_controls(out.c_str());
    engine.read_controls(out.c_str());
    EXPECT_EQ(qin::command_key(110), 0x1e);
    // The fixture's TearDown does not release the map, so the test has to.
    qin::command_map_release();
}

TEST_F(FacadeServicesTest, TheCdVolumeReachesTheMusicAndSilenceStopsIt) {
    GameEngine engine(fake.platform(), "");
    MechHooks hooks;
    korv3::options_hooks_install(&hooks);
    // An open and playing CD is set up by hand so that the stop can be seen as play_mode falling
    // from 2 to 0.
    qsnd::cd_state().flags = qsnd::kCdOpen;
    qsnd::cd_state().play_mode = 2;
    engine.set_cd_volume(0.5f);
    EXPECT_FLOAT_EQ(engine.cd_volume(), 0.5f);
    ASSERT_FALSE(fake.music.ops.empty());
    // Half of 65535 is 32767.5, and the fraction is cut off: both channels get 32767.
    EXPECT_EQ(fake.music.ops.back(), "volume 32767 32767");
    fake.music.ops.clear();
    engine.set_cd_volume(0.01f);  // 655 on both channels: silent
    EXPECT_FALSE(korv3::music_audible());
    EXPECT_EQ(qsnd::cd_state().play_mode, 0) << "the music was stopped";
    // A volume above the silent range makes the music audible again, so silence is not a lasting
    // state.
    engine.set_cd_volume(0.5f);
    EXPECT_TRUE(korv3::music_audible());
}

TEST_F(FacadeServicesTest, MessageBoxesLogOneLineAndTheirAnswer) {
    GameEngine engine(fake.platform(), "");
    fake.alert.answer = 7;
    testing::internal::CaptureStdout();
    const std::int32_t answer = engine.message_box_titled(0x31, "Title", "two words\r\n  two  more ");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, 7);
    // The log line folds each run of spaces and line breaks into one space and drops the space at
    // the end, so a box takes one line whatever its text holds.
    EXPECT_NE(out.find("kv3: message box: [Title] two words two more\nkv3: message box answered 7\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(fake.alert.asked.size(), 1u);
    // The alert itself gets the text unchanged, with its line break and spaces. The flags 0x31
    // appear as 49 in the record.
    EXPECT_EQ(fake.alert.asked[0], "[Title] two words\r\n  two  more  49");
    EXPECT_FALSE(engine.message_box_open());
    // The fast menus are off while the box is up and come back after.
    korv3::options_block().game_options = 0x200;
    bool fast_while_up = true;
    // The runner is called while the box counts as open, which makes it the place to look at the
    // state during a box. Its answer becomes the box's answer.
    engine.box_runner = [&](const std::string&, const std::string&, std::int32_t) {
        fast_while_up = engine.fast_menu() != 0;
        EXPECT_TRUE(engine.message_box_open());
        return 2;
    };
    // Captured and thrown away, so the box's log lines do not mix with the test's output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine.message_box(0, 5, "x"), 2);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fast_while_up);
    EXPECT_EQ(engine.fast_menu(), 1);
}

TEST_F(FacadeServicesTest, TextsWithTheirPlaceholdersFilledAndTheBoxesThatShowThem) {
    kv3test::TempDir dir;
    const korv3::Mounts saved = korv3::mount_list();
    korv3::Mounts mounts;
    mounts.folders = {dir.path().string()};
    korv3::set_mount_list(mounts);
    kv3test::PeDll dll;
    dll.languages = {
        {{100, "Kills: %1"}, {101, "%1 of %2 by %3 and %4."}, {102, "Hello %1!s!, %2!d!"}, {7, "Box"}}};
    kv3test::write_file(dir / "t.dll", kv3test::build_message_dll(dll).bytes);
    {
        GameEngine engine(fake.platform(), "");
        ASSERT_TRUE(engine.open_message_table("t.dll"));
        // A negative number keeps its sign in the filled text.
        EXPECT_STREQ(engine.text_number(100, -5), "Kills: -5");
        EXPECT_EQ(engine.last_text(), "Kills: -5");
        const std::int32_t numbers[] = {1, 2, 3, 4, 5};
        EXPECT_EQ(engine.text_numbers(101, numbers), "1 of 2 by 3 and 4.") << "the fifth number is left out";
        // Placeholders %3 and %4 have no number left in a span of two, so they become empty,
        // unlike the text boxes below, which leave %4 standing.
        EXPECT_EQ(engine.text_numbers(101, std::span<const std::int32_t>(numbers, 2)), "1 of 2 by  and .");
        const qgame::UnportedArg args[] = {qgame::arg("world"), qgame::arg(9)};
        // The two arguments are passed as a pointer range. A placeholder can carry its own format:
        // !s! takes the text and !d! the number.
        EXPECT_STREQ(engine.text_format(102, qgame::UnportedArgs{args, args + 2}), "Hello world, 9");

        std::vector<std::string> shown;
        engine.box_runner = [&shown](const std::string& text, const std::string& title, std::int32_t) {
            // The title is put in front, so one string per box holds both the title and the filled
            // text.
            shown.push_back("[" + title + "] " + text);
            return 1;
        };
        testing::internal::CaptureStdout();
        engine.message_box_number(0, 7, 100, 42);
        // The null third text fills %3 with nothing; it does not leave the placeholder standing.
        engine.message_box_args(0, 7, 101, "a", "b", nullptr);
        // Title id 0 gives an empty title, seen as [] in the expected list.
        engine.message_box_args2(0, 0, 101, "x", "y");
        const std::string out = testing::internal::GetCapturedStdout();
        // Three texts fill %1 to %3; %4 stays as it is.
        const std::vector<std::string> expected = {"[Box] Kills: 42", "[Box] a of b by  and %4.",
                                                   "[] x of y by  and %4."};
        EXPECT_EQ(shown, expected);
        EXPECT_NE(out.find("kv3: message box: [Box] Kills: 42\n"), std::string::npos) << out;
    }
    korv3::set_mount_list(saved);
}

TEST_F(FacadeServicesTest, TheOverrideAnswersEveryBoxWithoutShowingOrLogging) {
    GameEngine engine(fake.platform(), "");
    std::vector<std::vector<std::int32_t>> seen;
    // The override gets ids, not texts. A box whose words were passed directly has 0 for the
    // missing id, so the words are read from last_override_text.
    engine.message_box_override = [&](std::int32_t flags, std::int32_t title, std::int32_t text) {
        seen.push_back({flags, title, text});
        return 4u;
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine.message_box(1, 11, "plain"), 4);
    EXPECT_EQ(engine.last_override_text, "plain");
    EXPECT_EQ(engine.message_box_titled(2, "T", "titled"), 4);
    EXPECT_EQ(engine.last_override_text, "titled");
    EXPECT_EQ(engine.message_box_number(3, 12, 13, 99), 4);
    EXPECT_EQ(engine.last_override_text, "")
        << "no text table: the number box's text is empty, not the last box's";
    EXPECT_EQ(engine.message_box_args2(4, 14, 15, "a", "b"), 4);
    EXPECT_EQ(engine.last_override_text, "") << "no text table: the id's text is empty";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // One row per box in the order of the calls: flags, title id, text id. The titled box has
    // neither id, hence 2, 0, 0.
    const std::vector<std::vector<std::int32_t>> expected = {{1, 11, 0}, {2, 0, 0}, {3, 12, 13}, {4, 14, 15}};
    EXPECT_EQ(seen, expected);
    // The platform's alert was never reached, so the override takes the place of the box itself
    // and not only of its answer.
    EXPECT_TRUE(fake.alert.asked.empty());
}

// An answered numbered box and quit question hold their own texts, so the
// answer's log line names the box it answered and not the one before it.
TEST_F(FacadeServicesTest, TheOverrideHoldsTheTextsOfTheNumberedBoxAndTheQuitQuestion) {
    kv3test::TempDir dir;
    const korv3::Mounts saved = korv3::mount_list();
    korv3::Mounts mounts;
    mounts.folders = {dir.path().string()};
    korv3::set_mount_list(mounts);
    kv3test::PeDll dll;
    dll.languages = {{{100, "Kills: %1"}, {3553, "Quit the game?"}}};
    kv3test::write_file(dir / "t.dll", kv3test::build_message_dll(dll).bytes);
    {
        GameEngine engine(fake.platform(), "");
        ASSERT_TRUE(engine.open_message_table("t.dll"));
        engine.message_box_override = [](std::int32_t, std::int32_t, std::int32_t) { return 1u; };
        // Leaves a known text behind, so a numbered box that did not store its own would be found
        // still holding "before".
        EXPECT_EQ(engine.message_box(0, 7, "before"), 1);
        EXPECT_EQ(engine.message_box_number(0, 7, 100, 42), 1);
        EXPECT_EQ(engine.last_override_text, "Kills: 42");
        // The question takes its words from text 3553 and goes through the same override as the
        // other boxes.
        EXPECT_EQ(engine.quit_question(), 1);
        EXPECT_EQ(engine.last_override_text, "Quit the game?");
    }
    korv3::set_mount_list(saved);
}

// A message library without the quit question's texts: the question is
// asked in the program's own words, and that is told once.
TEST_F(FacadeServicesTest, TheQuitQuestionWithoutItsTextsAsksInItsOwnWords) {
    kv3test::TempDir dir;
    const korv3::Mounts saved = korv3::mount_list();
    korv3::Mounts mounts;
    mounts.folders = {dir.path().string()};
    korv3::set_mount_list(mounts);
    const struct {
        std::vector<std::pair<std::uint32_t, std::string>> texts;
        const char* asked;
        // The line is due when either text is absent. In the second case the library's own
        // question is still asked, but without 3528 the line is written all the same.
        bool told;
    } cases[] = {{{{100, "Kills: %1"}}, "Leave the game?", true},
                 {{{3553, "Quit the game?"}}, "Quit the game?", true},
                 {{{3528, "Quit"}, {3553, "Quit the game?"}}, "Quit the game?", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        kv3test::PeDll dll;
        // One language that starts empty; the loop below adds only the texts of the case.
        dll.languages = {{}};
        for (const auto& [id, text] : c.texts) dll.languages[0].push_back({id, text});
        kv3test::write_file(dir / "t.dll", kv3test::build_message_dll(dll).bytes);
        // A new engine for each case, so the line told once in the first case can be told again in
        // the second.
        GameEngine engine(fake.platform(), "");
        ASSERT_TRUE(engine.open_message_table("t.dll"));
        engine.message_box_override = [](std::int32_t, std::int32_t, std::int32_t) { return 1u; };
        testing::internal::CaptureStdout();
        EXPECT_EQ(engine.quit_question(), 1);
        EXPECT_EQ(engine.last_override_text, c.asked);
        // Asked a second time within the same capture: the exact comparison below would fail if
        // the line were written twice.
        EXPECT_EQ(engine.quit_question(), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string line =
            "kv3: the message library lacks the quit question's texts 3528 and 3553: it is asked in the "
            "program's own words\n";
        EXPECT_EQ(out, c.told ? line : "");
    }
    korv3::set_mount_list(saved);
}

}  // namespace
