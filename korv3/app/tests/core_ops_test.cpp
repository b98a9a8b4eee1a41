// The mission state's engine operations (the default korv3::core_ops) over a
// facade that records what it is asked: each operation reaches its facade
// operation or game module, and the drawings run their three kinds.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qvideo/fog.h"
#include "korv3/app/core_state.h"
#include "korv3/app/game_states.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/menu_objects.h"
#include "korv3/engine/base/mission_load.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/hud/shade.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/fake_render3d.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// A facade that notes the operations the mission state's operations reach.
class RecordingEngine : public korv3::GameEngine {
public:
    explicit RecordingEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::vector<std::string> calls;
    std::vector<std::string> reports;
    std::int32_t escape = 0;
    std::int32_t mode_in_options = 6;

    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        reports.emplace_back(name != nullptr ? name : "");
        return 0;
    }
    void note(const std::string& s) { calls.push_back(s); }
    std::int32_t set_display_mode(std::int32_t mode, std::int32_t) override {
        note("set_display_mode " + std::to_string(mode));
        return mode;
    }
    std::int32_t ingame_vmode() override { return mode_in_options; }
    void present_frame(std::int32_t a, std::int32_t b, std::int32_t c) override {
        note("present_frame " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    }
    void net_pump() override { note("net_pump"); }
    void hud_frame(std::int32_t, std::int32_t, std::int32_t) override { note("hud_frame"); }
    void lock_screen() override { note("lock_screen"); }
    void unlock_screen(std::int32_t, std::int32_t, std::int32_t) override { note("unlock_screen"); }
    void hud_vehicle_step(std::int32_t) override { note("hud_vehicle_step"); }
    void hud_camera_frame() override { note("hud_camera_frame"); }
    void player_aim_step() override { note("player_aim_step"); }
    std::int32_t camera_interpolation() override {
        note("camera_interpolation");
        return 0;
    }
    void spread_frame_step() override { note("spread_frame_step"); }
    void update_node_lists() override { note("update_node_lists"); }
    void run_scene_lists() override { note("run_scene_lists"); }
    void sensors_step() override { note("sensors_step"); }
    void draw_entity_shadows() override { note("draw_entity_shadows"); }
    void archives_close(bool keep) override { note(std::string("archives_close ") + (keep ? "1" : "0")); }
    std::int32_t finish_anims() override { return note("finish_anims"), 0; }
    std::uint32_t pause_sounds() override { return note("pause_sounds"), 41; }
    void stop_sound_list(std::uint32_t h) override { note("stop_sound_list " + std::to_string(h)); }
    void free_sound_list(std::uint32_t h) override { note("free_sound_list " + std::to_string(h)); }
    void stop_all_sounds() override { note("stop_all_sounds"); }
    void set_pointer_scale(float x, float y) override { note("set_pointer_scale " + num(x) + " " + num(y)); }
    float mouse_accel_x() override { return 2.0f; }
    float mouse_accel_y() override { return 3.0f; }
    void clear_canvas() override { note("clear_canvas"); }
    std::int32_t begin_3d_frame() override { return note("begin_3d_frame"), 0; }
    void scene_end() override { note("scene_end"); }
    std::int32_t key_down(std::int32_t key) override { return key == 1 ? escape : 0; }
    std::uint32_t old_virtual_call(std::uint32_t handle, std::uint32_t offset,
                                   qgame::UnportedArgs args) override {
        std::string s = "old_call " + std::to_string(handle) + " " + std::to_string(offset);
        for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a)
            s += " " + std::to_string(a->value);
        note(s);
        return GameEngine::old_virtual_call(handle, offset, args);
    }
    void mission_step(std::uint32_t address, float step) override {
        note("mission_step " + std::to_string(address) + " " + num(step));
        GameEngine::mission_step(address, step);
    }

    static std::string num(float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.4g", static_cast<double>(v));
        return b;
    }
    bool called(const std::string& s) const {
        for (const std::string& c : calls)
            if (c == s) return true;
        return false;
    }
    // Where the call first stands among the calls; the count when it is not there.
    std::size_t index_of(const std::string& s) const {
        std::size_t i = 0;
        while (i < calls.size() && calls[i] != s) ++i;
        return i;
    }
    bool reported(const std::string& s) const {
        for (const std::string& r : reports)
            if (r == s) return true;
        return false;
    }
};

// The quit box as the shell's maker builds it, counting its toggles.
class CountingQuitBox : public qtwod::Dialog, public korv3::QuitBoxCalls {
public:
    explicit CountingQuitBox(int* toggles) : toggles_(toggles) {}
    void toggle() override { ++*toggles_; }
    std::int32_t handle_keys() override { return 0; }

private:
    int* toggles_;
};

class CoreOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_core_ops(nullptr);
        korv3::frame_state() = korv3::FrameSteps{};
    }
    void TearDown() override {
        korv3::frame_state() = korv3::FrameSteps{};
        korv3::command_target_env().sensor_entities = nullptr;
        korv3::hud_vehicle_services().cockpit_vehicle = nullptr;
    }
    korv3::CoreOps& ops() { return korv3::core_ops(); }

    FakeClock clock;
    RecordingEngine engine{record_with(clock)};
};

// Zero arguments for any operation of the table (texts empty, not null).
template <class T>
T zero() {
    return T{};
}
template <>
const char* zero<const char*>() {
    return "";
}
template <class R, class... A>
void call_with_zeros(korv3::CoreOps& o, R (korv3::CoreOps::*op)(A...)) {
    (void)(o.*op)(zero<A>()...);
}

// The body a virtual operation dispatches to on one object (the compiler's
// bound member function conversion), so an override is told from the
// table's default without calling either.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#pragma GCC diagnostic ignored "-Wpedantic"
template <class F>
const void* body(korv3::CoreOps* object, F op) {
    return reinterpret_cast<const void*>(object->*op);
}
#pragma GCC diagnostic pop

// Every operation of the table is the engine's own (take_surfaces keeps the
// table's own body), and each runs on zero arguments.
TEST_F(CoreOpsTest, TheEngineOverridesEveryOperationOfTheTable) {
    korv3::CoreOps plain;
    std::vector<std::string> walked;
    std::vector<std::string> defaulted;
#define KV3_CORE_OP(R, NAME, PARAMS, DEFAULT)                                                      \
    walked.emplace_back(#NAME);                                                                    \
    if (body(&ops(), &korv3::CoreOps::NAME) == body(&plain, &korv3::CoreOps::NAME)) defaulted.emplace_back(#NAME); \
    call_with_zeros(ops(), &korv3::CoreOps::NAME);
#define KV3_CORE_OP_OWN(R, NAME, PARAMS)
#include "korv3/app/core_ops.def"
#undef KV3_CORE_OP
#undef KV3_CORE_OP_OWN
    korv3::restore_nodes();
    EXPECT_EQ(walked.size(), 73u);
    EXPECT_TRUE(defaulted.empty()) << defaulted.front();
    // The walk tells a default: a plain table defaults everywhere.
    EXPECT_EQ(body(&plain, &korv3::CoreOps::powered_up), body(&plain, &korv3::CoreOps::powered_up));
    struct One : korv3::CoreOps {
        bool powered_up() override { return false; }
    } one;
    EXPECT_NE(body(&one, &korv3::CoreOps::powered_up), body(&plain, &korv3::CoreOps::powered_up));
    EXPECT_EQ(body(&one, &korv3::CoreOps::frame_time), body(&plain, &korv3::CoreOps::frame_time));
}

// One operation, what it is asked, and the facade operation it must reach.
TEST_F(CoreOpsTest, EachOperationReachesItsFacadeOperation) {
    struct Case {
        const char* name;
        void (*run)(korv3::CoreOps&);
        const char* reached;
    };
    const Case cases[] = {
        {"mission_screen_mode", [](korv3::CoreOps& o) { o.mission_screen_mode(); }, "set_display_mode 6"},
        {"present", [](korv3::CoreOps& o) { o.present(); }, "present_frame 000"},
        {"network_service", [](korv3::CoreOps& o) { o.network_service(); }, "net_pump"},
        {"hud_step", [](korv3::CoreOps& o) { o.hud_step(); }, "hud_vehicle_step"},
        {"hud_step notes", [](korv3::CoreOps& o) { o.hud_step(); }, "camera_interpolation"},
        {"controls_frame", [](korv3::CoreOps& o) { o.controls_frame(); }, "player_aim_step"},
        {"engine_time_setup", [](korv3::CoreOps& o) { o.engine_time_setup(); }, "spread_frame_step"},
        {"scene_update", [](korv3::CoreOps& o) { o.scene_update(); }, "run_scene_lists"},
        {"scene_post_step", [](korv3::CoreOps& o) { o.scene_post_step(); }, "update_node_lists"},
        {"sensors_update", [](korv3::CoreOps& o) { o.sensors_update(); }, "sensors_step"},
        {"close_archives", [](korv3::CoreOps& o) { o.close_archives(); }, "archives_close 0"},
        {"finish_animations", [](korv3::CoreOps& o) { o.finish_animations(); }, "finish_anims"},
        {"mouse_accel_from_options", [](korv3::CoreOps& o) { o.mouse_accel_from_options(); },
         "set_pointer_scale 2 3"},
        {"set_mouse_accel", [](korv3::CoreOps& o) { o.set_mouse_accel(1.3f, 1.3f); },
         "set_pointer_scale 1.3 1.3"},
        {"screen_call", [](korv3::CoreOps& o) { o.screen_call(77, korv3::kCallDelete, 1.0f); },
         "old_call 77 8 1"},
        {"screen_call update", [](korv3::CoreOps& o) { o.screen_call(77, korv3::kCallUpdate, 1.0f); },
         "old_call 77 0 1065353216"},
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        c.run(ops());
        EXPECT_TRUE(engine.called(c.reached)) << c.name << " did not reach " << c.reached;
    }
    // The menu mode is the one the menus computed.
    engine.menu_display_mode = 5;
    engine.calls.clear();
    ops().menu_screen_mode();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"set_display_mode 5"}));
    // The sounds playing are listed, stopped and the list freed; then all groups and the queue.
    engine.calls.clear();
    ops().stop_sounds();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"pause_sounds", "stop_sound_list 41",
                                                      "free_sound_list 41", "stop_all_sounds"}));
    // The player's option values stay what they were when the state sets the input's acceleration.
    EXPECT_FLOAT_EQ(engine.mouse_accel_x(), 2.0f);
}

TEST_F(CoreOpsTest, TheMissionObjectStepsTheRunningMissionOtherAddressesAreReported) {
    korv3::LoadRequest request;
    request.mission_number = 4;
    engine.arm_load(request);
    ASSERT_NE(engine.old_mission_address(), 0u);
    EXPECT_EQ(ops().mission_number(), 4);
    const float before = korv3::mission_state().clock;
    ops().mission_update(0.25f);
    EXPECT_TRUE(engine.called("mission_step " + std::to_string(engine.old_mission_address()) + " 0.25"));
    EXPECT_FLOAT_EQ(korv3::mission_state().clock, before + 0.25f);
    engine.reports.clear();
    engine.mission_step(engine.old_mission_address() + 4, 0.5f);
    EXPECT_FLOAT_EQ(korv3::mission_state().clock, before + 0.25f);
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"0x0048f470"}));
    korv3::mission_state().clock = before;
}

TEST_F(CoreOpsTest, TheVehicleUpdateStepsEachShownMechOfTheSensorsList) {
    korv3::VehicleRecord shown_a, shown_b, hidden;
    for (korv3::VehicleRecord* v : {&shown_a, &shown_b, &hidden}) {
        v->physics_active = 0;
        v->mech_motion.frozen = 1;
        v->angular_velocity[1] = 1.0f;
        korv3::mech_set_add(v);
    }
    hidden.shown = 0;
    std::vector<std::uint32_t> list = {engine.handle_for(&shown_a), engine.handle_for(&hidden),
                                       engine.handle_for(&shown_b)};
    korv3::command_target_env().sensor_entities = &list;
    ops().vehicle_update(1.0f / 30.0f);
    EXPECT_NEAR(shown_a.angular_velocity[1], 0.9f, 1e-6f);
    EXPECT_NEAR(shown_b.angular_velocity[1], 0.9f, 1e-6f);
    EXPECT_EQ(hidden.angular_velocity[1], 1.0f);
    // The pass is over: the gate lets the launch's own updates through.
    EXPECT_EQ(korv3::entity_pass_gate().in_pass, 0);
    EXPECT_TRUE(engine.reports.empty());
    for (korv3::VehicleRecord* v : {&shown_a, &shown_b, &hidden}) {
        korv3::mech_set_remove(v);
        engine.drop_handle(v);
    }
}

TEST_F(CoreOpsTest, InterpolationIsInForceFromTheInterpolateToTheRestore) {
    ops().interpolate(0.5f);
    EXPECT_EQ(korv3::tween_in_force(), 1);
    ops().restore_nodes();
    EXPECT_EQ(korv3::tween_in_force(), 0);
    EXPECT_TRUE(ops().controls_frame_wanted());
    korv3::frame_state().aim_preview_on = 0;
    EXPECT_FALSE(ops().controls_frame_wanted());
}

TEST_F(CoreOpsTest, TheHudDrawingAsksForTheCockpitVehicle) {
    int asked = 0;
    korv3::hud_vehicle_services().cockpit_vehicle = [&asked]() -> korv3::VehicleRecord* {
        ++asked;
        return nullptr;
    };
    ops().hud_draw();
    EXPECT_EQ(asked, 1);
}

TEST_F(CoreOpsTest, TheMessageBoxIsTheQuitBoxWhichEscapeTogglesInAMultiplayerGame) {
    int toggles = 0;
    std::string asked;
    engine.quit_box_factory = [&](korv3::GameEngine&, const char* file,
                                  const char* section) -> qtwod::Dialog* {
        asked = std::string(file) + " " + section;
        return new CountingQuitBox(&toggles);
    };
    const std::uint32_t box = ops().make_message_box();
    EXPECT_EQ(asked, "dlgMessage.qrd MESSAGEBOX");
    ASSERT_NE(box, 0u);
    EXPECT_EQ(box, engine.quit_box_address());
    ops().show_message_box();
    EXPECT_EQ(toggles, 1);

    EXPECT_FALSE(ops().multiplayer_game());
    korv3::PilotFile pilot("Vance");
    pilot.changed = false;
    korv3::current_pilot() = &pilot;
    pilot.select_game(3);
    EXPECT_TRUE(ops().multiplayer_game());
    korv3::current_pilot() = nullptr;
    engine.quit_box_factory = nullptr;
    engine.release_menus();
}

// Shade hooks whose current shade is one source.
class OneShade : public korv3::ShadeHooks {
public:
    std::uint32_t current_shade(std::int32_t, std::int32_t, std::int32_t) override { return 7; }
    void set_shading(bool) override {}
};

// The first frame takes the current shade and draws the camera view (none
// here): the 2D buffer cleared, or the 3D frame's scene in the overlay mode.
TEST_F(CoreOpsTest, TheFirstFrameTakesTheShadeAndDrawsThroughTheOverlayModesPath) {
    OneShade shades;
    korv3::set_shade_hooks(&shades);
    korv3::shade_state_reset();
    korv3::shade_state().shading_switch = true;
    ops().draw_first_frame();
    EXPECT_EQ(korv3::shade_state().source, 7u);
    EXPECT_TRUE(engine.called("clear_canvas"));
    EXPECT_FALSE(engine.called("begin_3d_frame"));
    engine.calls.clear();
    engine.old_write32(0x72F348, 1);
    ops().draw_first_frame();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"begin_3d_frame", "scene_end"}));
    engine.old_write32(0x72F348, 0);
    korv3::set_shade_hooks(nullptr);
    korv3::shade_state_reset();
}

// The mission state over the engine's operations: entering makes the quit
// box; in a multiplayer game Escape toggles it instead of pausing, and the
// frame presents; leaving deletes it.
TEST_F(CoreOpsTest, TheStateEntersFramesAndLeavesOverTheEngine) {
    int toggles = 0;
    engine.quit_box_factory = [&](korv3::GameEngine&, const char*, const char*) -> qtwod::Dialog* {
        return new CountingQuitBox(&toggles);
    };
    korv3::PilotFile pilot("Vance");
    pilot.changed = false;
    korv3::current_pilot() = &pilot;
    pilot.select_game(3);
    korv3::CoreState state;
    EXPECT_TRUE(state.enter());
    EXPECT_NE(state.message_box, 0u);
    EXPECT_EQ(state.message_box, engine.quit_box_address());
    EXPECT_TRUE(engine.called("set_display_mode 6"));
    state.view_kind = 0;
    engine.escape = 1;
    engine.calls.clear();
    EXPECT_FALSE(state.frame());
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(engine.called("present_frame 000"));
    state.leave();
    EXPECT_EQ(engine.quit_box(), nullptr);
    EXPECT_EQ(state.message_box, 0u);
    korv3::current_pilot() = nullptr;
    engine.quit_box_factory = nullptr;
}

// The three kinds: each clears the 2D buffer, reports the video surface
// set-up and runs the camera steps; kind 2 draws inside the 3D frame. The
// frame's 2D step draws into the locked screen after the 3D view, which
// lays it over the view when it is unlocked (it drew into a canvas no one
// laid over anything, so the HUD never showed).
TEST_F(CoreOpsTest, TheThreeDrawingsAndEscape) {
    struct Case {
        std::int32_t kind;
        bool scene;
    };
    const std::int32_t shadow_switch = engine.view_draw_switch();
    // With the shadow switch off the shadows are let go, not cast.
    engine.set_view_draw_switch(0);
    engine.calls.clear();
    EXPECT_FALSE(ops().draw_view(0, 0, false));
    EXPECT_FALSE(engine.called("draw_entity_shadows"));
    engine.set_view_draw_switch(1);
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.kind);
        engine.calls.clear();
        engine.reports.clear();
        EXPECT_FALSE(ops().draw_view(c.kind, 0, false));
        EXPECT_TRUE(engine.called("clear_canvas"));
        EXPECT_TRUE(engine.called("hud_camera_frame"));
        EXPECT_TRUE(engine.called("hud_frame"));
        EXPECT_TRUE(engine.called("sensors_step"));  // no fixed steps ran this frame
        // The entities' shadows are hung after the frame's steps, before the view and the HUD draw
        // (the mechs' frame work, slot 434, while the shadow switch is on).
        EXPECT_TRUE(engine.called("draw_entity_shadows"));
        EXPECT_LT(engine.index_of("sensors_step"), engine.index_of("draw_entity_shadows"));
        EXPECT_LT(engine.index_of("draw_entity_shadows"), engine.index_of("lock_screen"));
        EXPECT_TRUE(engine.reported("mission video surface set-up"));
        // The old routines the drawing reports, each by its name; the mechs' frame work is done.
        EXPECT_TRUE(engine.reported("mission clear-surface routine"));
        EXPECT_TRUE(engine.reported("mission view-reset routine"));
        EXPECT_EQ(engine.reported("mission second-view routines"), c.kind == 1);
        EXPECT_TRUE(engine.reported("mission overlay routine"));
        EXPECT_FALSE(engine.reported("mission mechs frame work"));
        EXPECT_EQ(engine.called("begin_3d_frame"), c.scene);
        EXPECT_EQ(engine.called("scene_end"), c.scene);
        const std::size_t lock = engine.index_of("lock_screen");
        const std::size_t hud = engine.index_of("hud_frame");
        const std::size_t unlock = engine.index_of("unlock_screen");
        ASSERT_LT(unlock, engine.calls.size());
        EXPECT_EQ(lock + 1, hud);
        EXPECT_LT(hud, unlock);
        if (c.scene) {
            EXPECT_LT(engine.index_of("scene_end"), lock);
        }
    }
    // After the fixed steps the step work is not done again by the drawing.
    korv3::frame_state().stepped = 1;
    engine.calls.clear();
    ops().draw_view(0, 0, false);
    EXPECT_FALSE(engine.called("sensors_step"));
    // Escape, down or held: a single player's frame is drawn through for the
    // pause menu's still, with no world step in it; a multiplayer game's
    // drawing stops once the view is prepared.
    korv3::frame_state().stepped = 0;
    for (std::int32_t state : {1, 2}) {
        engine.escape = state;
        engine.calls.clear();
        EXPECT_TRUE(ops().draw_view(2, 0, false));
        EXPECT_TRUE(engine.called("hud_camera_frame"));
        EXPECT_TRUE(engine.called("hud_frame"));
        EXPECT_FALSE(engine.called("sensors_step"));
        EXPECT_TRUE(engine.called("scene_end"));
    }
    korv3::PilotFile pilot("Vance");
    pilot.changed = false;
    korv3::current_pilot() = &pilot;
    pilot.select_game(3);
    ASSERT_TRUE(ops().multiplayer_game());
    for (std::int32_t state : {1, 2}) {
        engine.escape = state;
        engine.calls.clear();
        EXPECT_TRUE(ops().draw_view(2, 0, false));
        EXPECT_FALSE(engine.called("hud_camera_frame"));
        EXPECT_TRUE(engine.called("scene_end"));
    }
    korv3::current_pilot() = nullptr;
    korv3::frame_state().stepped = 1;
    engine.set_view_draw_switch(shadow_switch);
}

// Every frame of each drawing clears the 3D view once, to the world's fog
// colour, before the camera draws: the renderer's clear lasts one scene, so a
// clear armed only on a change of screen mode left the earlier frames' sky and
// digits under the next.
TEST(CoreOpsFogClear, EachFrameOfEachKindClearsTheViewOnceToTheFogColour) {
    korv3::set_core_ops(nullptr);
    korv3::frame_state() = korv3::FrameSteps{};
    FakeClock clock;
    kv3test::FakeRender3D renderer;
    korv3::Platform record = record_with(clock);
    record.render3d = &renderer;
    RecordingEngine engine{record};
    // The world's fog colour; the fog state's current colour holds a light's
    // tint, as the lighting leaves it after a frame.
    const qvid::FogParams saved_params = qvid::fog_colour_switch();
    const qvid::FogState saved_state = qvid::fog_state();
    qvid::set_fog_colour(0.25f, 0.5f, 0.75f);
    qvid::fog_state().current[0] = 255.0f;
    qvid::fog_state().current[1] = 0.0f;
    qvid::fog_state().current[2] = 0.0f;
    for (const std::int32_t kind : {0, 1, 2}) {
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " frame " << frame);
            renderer.calls.clear();
            EXPECT_FALSE(korv3::core_ops().draw_view(kind, 0, false));
            const auto clears = renderer.of(kv3test::FakeRender3D::Call::clear);
            ASSERT_EQ(clears.size(), 1u);
            EXPECT_EQ(clears[0]->args[0], 1);
            EXPECT_EQ(clears[0]->args[1], 63);
            EXPECT_EQ(clears[0]->args[2], 127);
            EXPECT_EQ(clears[0]->args[3], 191);
            // Before anything of the frame's scene is drawn.
            for (const auto& c : renderer.calls) {
                if (&c == clears[0]) break;
                EXPECT_NE(c.call, kv3test::FakeRender3D::Call::draw);
                EXPECT_NE(c.call, kv3test::FakeRender3D::Call::draw_layered);
                EXPECT_NE(c.call, kv3test::FakeRender3D::Call::flush_scene);
            }
        }
    }
    // A single player's Escape frame is drawn through for the pause menu's
    // still: cleared once; a multiplayer game's stops before the view:
    // nothing is cleared.
    engine.escape = 1;
    renderer.calls.clear();
    EXPECT_TRUE(korv3::core_ops().draw_view(0, 0, false));
    EXPECT_EQ(renderer.of(kv3test::FakeRender3D::Call::clear).size(), 1u);
    korv3::PilotFile pilot("Vance");
    pilot.changed = false;
    korv3::current_pilot() = &pilot;
    pilot.select_game(3);
    renderer.calls.clear();
    EXPECT_TRUE(korv3::core_ops().draw_view(0, 0, false));
    EXPECT_TRUE(renderer.of(kv3test::FakeRender3D::Call::clear).empty());
    korv3::current_pilot() = nullptr;
    qvid::fog_colour_switch() = saved_params;
    qvid::fog_state() = saved_state;
    korv3::frame_state() = korv3::FrameSteps{};
}

// The mission record's second view takes the followed object's view records;
// the viewed vehicle's target view is stepped with the frame time.
TEST_F(CoreOpsTest, TheSecondViewCopiesTheViewRectsAndTheTargetViewIsStepped) {
    constexpr std::uint32_t kMission = 0x5F4C8C;
    constexpr std::uint32_t mission = 0x00A00000, second = 0x00A01000, first = 0x00A02000, third = 0x00A03000;
    constexpr std::uint32_t vehicle = 0x00A04000, target = 0x00A05000;
    engine.old_write32(kMission, mission);
    engine.old_write32(mission + 8, second);
    engine.old_write32(mission + 4, first);
    engine.old_write32(mission + 20, third);
    const std::int32_t rect[4] = {0, 0, 320, 240};
    for (std::uint32_t i = 0; i < 4; ++i) {
        engine.old_write32(first + 4 * i, static_cast<std::uint32_t>(rect[i]));
        engine.old_write32(third + 4 * i, static_cast<std::uint32_t>(rect[i]));
    }
    engine.old_write32(mission + 100, vehicle);
    engine.old_write32(vehicle + 1668, target);
    ops().draw_view(1, vehicle, true);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(engine.old_read32(second + 8 + 4 * i), static_cast<std::uint32_t>(rect[i])) << i;
        EXPECT_EQ(engine.old_read32(second + 24 + 4 * i), static_cast<std::uint32_t>(rect[i])) << i;
    }
    // The first copy changed the view (scaled), the second found it the same.
    EXPECT_EQ(engine.old_read32(second + 40), 0u);
    EXPECT_TRUE(engine.reported("view size and origin"));
    const std::string step = "old_call " + std::to_string(target) + " 0 " +
                             std::to_string(std::bit_cast<std::uint32_t>(engine.frame_step()));
    EXPECT_TRUE(engine.called(step));

    // A change of size scales the view: the new over the old and the inverses.
    const std::int32_t wide[4] = {0, 0, 640, 480};
    for (std::uint32_t i = 0; i < 4; ++i)
        engine.old_write32(first + 4 * i, static_cast<std::uint32_t>(wide[i]));
    korv3::copy_view_rect(first);
    EXPECT_EQ(engine.old_read32(second + 40), 1u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(engine.old_read32(second + 44)), 2.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(engine.old_read32(second + 48)), 2.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(engine.old_read32(second + 52)), 0.5f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(engine.old_read32(second + 56)), 0.5f);

    // Another object than the viewed vehicle has no target view stepped.
    engine.calls.clear();
    korv3::CoreState::tick_target_view(vehicle + 4);
    EXPECT_TRUE(engine.calls.empty());
}

// What the Part reports as not carried out is reported, and nothing else.
// The mission's begin after the fade-in: the order pass runs while the
// contacts flag is clear, and the brains' flag is set either way, so that the
// AI vehicles leave their places.
TEST_F(CoreOpsTest, TheMissionsBeginOrdersTheSensorsWhileTheirFlagIsClearAndLetsTheBrainsRun) {
    static int orders = 0;
    static int brains = 0;
    static std::uint8_t contacts_flag = 0;
    korv3::SensorCalls& calls = korv3::sensor_calls();
    const korv3::SensorCalls saved = calls;
    calls.order = [] {
        ++orders;
        contacts_flag = 1;
    };
    calls.event_flag = [] { return contacts_flag; };
    calls.set_brain_flag = [] { ++brains; };
    struct Case {
        std::uint8_t flag;
        int orders;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        orders = 0;
        brains = 0;
        contacts_flag = c.flag;
        engine.reports.clear();
        ops().mission_begin(true);
        EXPECT_EQ(orders, c.orders) << "contacts flag " << int{c.flag};
        EXPECT_EQ(brains, 1) << "contacts flag " << int{c.flag};
        EXPECT_EQ(contacts_flag, 1);
        // The mission map's start readies the mission's map: nothing of the old steps is left.
        EXPECT_TRUE(engine.reports.empty());
    }
    // Not powered up yet: the vehicle's two power-up routines are reported before the rest.
    engine.reports.clear();
    ops().mission_begin(false);
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"mission vehicle power-up", "mission vehicle power-up sound"}));
    calls = saved;
}

TEST_F(CoreOpsTest, TheOldRoutinesThatAreReported) {
    ops().frame_label("Dummy Frame");
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"frame label"}));
    engine.reports.clear();
    ops().old_object_calls();
    ASSERT_EQ(engine.reports.size(), 25u);
    for (const std::string& r : engine.reports) EXPECT_EQ(r, "vt+0x7c");
    engine.reports.clear();
    // The drawings' old view routines need no port: the summary lists them as known.
    for (const char* label : {"mission clear-surface routine", "mission view-reset routine",
                              "mission second-view routines", "mission overlay routine"})
        EXPECT_NE(engine.known_unported(label), nullptr) << label;
    // Without a player nothing comes back from the lab to be refitted.
    ops().lab_return();
    EXPECT_TRUE(engine.reports.empty());
    // Back from the lab with a vehicle whose record is not the game's: the
    // re-assignment and the refit are reported.
    constexpr std::uint32_t player = 0x00B00000, game = 0x00B01000, vehicle = 0x00B02000, view = 0x00B03000;
    engine.old_write32(0x60861C, player);
    engine.old_write32(player + 108, game);
    engine.old_write32(player + 20, vehicle);
    engine.old_write32(vehicle + 1668, view);
    engine.old_write32(view + 12, 5);
    ops().lab_return();
    EXPECT_TRUE(engine.called("old_call " + std::to_string(game) + " 52 0"));
    EXPECT_TRUE(engine.reported("mission vehicle re-assignment"));
    EXPECT_TRUE(engine.reported("mission vehicle refit"));
    engine.old_write32(0x60861C, 0);
}

}  // namespace
