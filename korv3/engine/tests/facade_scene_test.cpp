// The facade's scene and HUD services: the model shadows' numbers and their
// renderer side, the one message panel, and the player's HUD read through the
// old records of the byte store.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_clock.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/model_shadows.h"
#include "korv3/engine/scene_calls.h"
#include "platform/render3d.h"

namespace {

using korv3::GameEngine;

// The HUD slots that come with the HUD, recorded; the node lookup answers its value + 1.
class Facade : public GameEngine {
public:
    Facade() : GameEngine(korv3::Platform{}, "") {}
    // The wiring is undone through a free function and is not held in this object, so it is
    // cleared here, before the base engine is destroyed.
    ~Facade() override { korv3::unwire_call_tables(); }
    // The argument is logged as given, which lets the tests see that the HUD is looked up by the
    // word kept in the vehicle's record and not by the vehicle's own handle.
    std::uint32_t hud_of(std::uint32_t vehicle) override {
        calls.push_back("hud_of " + std::to_string(vehicle));
        return vehicle == 0 ? 0 : hud;
    }
    void read_hud_layout(std::uint32_t h, std::uint32_t vehicle) override {
        calls.push_back("read_hud_layout " + std::to_string(h) + " " + std::to_string(vehicle));
    }
    // Adding one makes a looked-up node differ from the number passed in: node 41 must be stored
    // as 42.
    std::uint32_t slot_424(std::int32_t value) override { return static_cast<std::uint32_t>(value) + 1; }
    std::vector<std::string> calls;
    // Serves both as the HUD's handle and as the address of its record in the byte store;
    // set_player writes the HUD's point relative to the same 0x2000.
    std::uint32_t hud = 0x2000;
};

// Stands in as the shadow renderer for exactly as long as it lives, and logs each call with the
// shadow's size at that moment. The size tells which image a call was about, and whether it came
// before or after a resize.
class Renderer : public korv3::ShadowRenderer {
public:
    Renderer() { korv3::set_shadow_renderer(this); }
    ~Renderer() override { korv3::set_shadow_renderer(nullptr); }
    void make_image(korv3::ModelShadow& s) override { log.push_back("make " + size(s)); }
    void release_image(korv3::ModelShadow& s) override { log.push_back("release " + size(s)); }
    // Answers 0 because the facade itself answers 1 when it does not reach a renderer, so the two
    // cases can be told apart.
    std::int32_t project(korv3::ModelShadow&, const float point[3], std::int32_t value) override {
        log.push_back("project " + std::to_string(point[0]) + " " + std::to_string(value));
        return 0;
    }
    void draw(korv3::ModelShadow& s) override { log.push_back("draw " + size(s)); }
    static std::string size(const korv3::ModelShadow& s) {
        return std::to_string(s.width) + "x" + std::to_string(s.height);
    }
    std::vector<std::string> log;
};

TEST(FacadeShadows, NumbersStartAtOneAndAreNeverGivenTwice) {
    Facade engine;
    Renderer renderer;
    // The shadows are shared by all tests in the process, so numbers are checked relative to the
    // count found here. From a count of 0 the test gets 1 and 2, frees 1, and must then get 3, not
    // 1 again.
    const std::size_t before = korv3::model_shadow_count();
    const std::int32_t first = engine.new_model_shadow();
    EXPECT_EQ(first, static_cast<std::int32_t>(before) + 1);
    const std::int32_t second = engine.new_model_shadow();
    EXPECT_EQ(second, first + 1);
    engine.free_model_shadow(first);
    EXPECT_EQ(korv3::model_shadow(first), nullptr);
    EXPECT_EQ(engine.new_model_shadow(), second + 1);
    // Freeing the first shadow must not move or remove the second.
    ASSERT_NE(korv3::model_shadow(second), nullptr);
}

TEST(FacadeShadows, AFreedOrUnknownNumberDoesNothing) {
    Facade engine;
    Renderer renderer;
    const std::int32_t n = engine.new_model_shadow();
    // Switched on before it is freed, so the 1 expected from projecting below comes from the
    // number being gone and not from a shadow that was merely off.
    engine.set_shadow_enabled(n, 1);
    engine.free_model_shadow(n);
    // One above the count, so a number not given out yet. With 0, a negative number and the freed
    // n, the loop covers each way a number can name nothing.
    const std::int32_t past = static_cast<std::int32_t>(korv3::model_shadow_count()) + 1;
    for (std::int32_t number : {0, -1, n, past}) {
        SCOPED_TRACE(number);
        engine.set_shadow_size(number, 64, 64);
        engine.set_shadow_node(number, 5);
        engine.set_shadow_enabled(number, 1);
        engine.set_shadow_value(number, 3);
        engine.set_shadow_light(number, 0x700000);
        engine.draw_shadow(number);
        engine.release_shadow_image(number);
        engine.free_model_shadow(number);
        EXPECT_EQ(engine.shadow_project(number, 0x700000, 2), 1);
        EXPECT_EQ(korv3::model_shadow(number), nullptr);
    }
    // No size was set while n was live, so no image was made and even the first free had nothing
    // to release.
    EXPECT_TRUE(renderer.log.empty());
    EXPECT_EQ(korv3::model_shadow_count(), static_cast<std::size_t>(past - 1));
}

TEST(FacadeShadows, SettingsImagesAndProjection) {
    Facade engine;
    Renderer renderer;
    const std::int32_t n = engine.new_model_shadow();
    engine.set_shadow_size(n, 64, 64);
    engine.set_shadow_size(n, 64, 64);  // the same size keeps its image
    // The old image is released while the shadow still has its old size, hence "release 64x64"
    // before "make 32x32" in the log.
    engine.set_shadow_size(n, 32, 32);
    engine.set_shadow_node(n, 9);
    engine.set_shadow_value(n, 4);
    // The byte store holds 32-bit words, so floats are written by their bit patterns. The same
    // three words serve as the light and as the point to project, whose first value is logged as
    // 0.500000.
    engine.old_write32(0x700000, std::bit_cast<std::uint32_t>(0.5f));
    engine.old_write32(0x700004, std::bit_cast<std::uint32_t>(-1.0f));
    engine.old_write32(0x700008, std::bit_cast<std::uint32_t>(2.0f));
    engine.set_shadow_light(n, 0x700000);
    // Switched off, every point counts as in front.
    EXPECT_EQ(engine.shadow_project(n, 0x700000, 7), 1);
    engine.set_shadow_enabled(n, 1);
    EXPECT_EQ(engine.shadow_project(n, 0x700000, 7), 0);
    engine.draw_shadow(n);
    engine.release_shadow_image(n);
    engine.draw_shadow(n);  // made again on first use
    engine.free_model_shadow(n);

    const korv3::ModelShadow* s = nullptr;
    EXPECT_EQ(s, korv3::model_shadow(n));
    EXPECT_EQ(renderer.log, (std::vector<std::string>{"make 64x64", "release 64x64", "make 32x32",
                                                      "project 0.500000 7", "draw 32x32", "release 32x32",
                                                      "make 32x32", "draw 32x32", "release 32x32"}));
}

TEST(FacadeShadows, TheNodeAndLightAreKept) {
    Facade engine;
    const std::int32_t n = engine.new_model_shadow();
    engine.set_shadow_node(n, 41);
    // Only the second word of the light at 0x70000c is written. light[1] must therefore be 3 while
    // light[0], read from a word not written here, is 0; an offset error would put the 3 in
    // another place.
    engine.old_write32(0x700010, std::bit_cast<std::uint32_t>(3.0f));
    engine.set_shadow_light(n, 0x70000c);
    const korv3::ModelShadow* s = korv3::model_shadow(n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->node, 42u);
    EXPECT_EQ(s->light[0], 0.0f);
    EXPECT_EQ(s->light[1], 3.0f);
    // Without a renderer an enabled shadow projects nothing: 1.
    engine.set_shadow_enabled(n, 1);
    EXPECT_EQ(engine.shadow_project(n, 0x70000c, 0), 1);
}

class Panel : public GameEngine::MessagePanel {
public:
    // The panel writes to the caller's log even from its destructor, so the log must outlive it.
    explicit Panel(std::vector<std::string>* log) : log_(log) { log_->push_back("made"); }
    ~Panel() override { log_->push_back("deleted"); }
    void finish(std::int32_t a, std::int32_t b) override {
        log_->push_back("finish " + std::to_string(a) + " " + std::to_string(b));
    }

private:
    std::vector<std::string>* log_;
};

TEST(FacadeMessagePanel, MadeOnceAndForgottenWhenFreed) {
    Facade engine;
    std::vector<std::string> log;
    // Without the HUD's maker no panel is made, and freeing does nothing.
    EXPECT_EQ(engine.make_message_panel(0, 0), 1);
    EXPECT_EQ(engine.message_panel(), nullptr);
    engine.free_message_panel(0, 1, 2);

    // The lambda holds log by reference, and log is destroyed before engine because it is declared
    // later. The panel therefore has to be freed within the test, as it is below.
    engine.make_panel = [&log] { return std::make_unique<Panel>(&log); };
    EXPECT_EQ(engine.make_message_panel(3, 4), 1);
    GameEngine::MessagePanel* panel = engine.message_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(engine.make_message_panel(3, 4), 1);
    EXPECT_EQ(engine.message_panel(), panel);
    // The last two arguments reach finish and the 9 does not. finish runs before the panel is
    // deleted, and the second free finds no panel and logs nothing.
    engine.free_message_panel(9, 5, 6);
    EXPECT_EQ(engine.message_panel(), nullptr);
    engine.free_message_panel(9, 5, 6);
    EXPECT_EQ(log, (std::vector<std::string>{"made", "finish 5 6", "deleted"}));
}

// The old records: 0x005F4C8C holds a record whose +100 is the player's
// vehicle; the vehicle's +1668 the word its HUD is found by; the HUD's +7496
// the three-word point.
void set_player(GameEngine& engine, std::uint32_t vehicle) {
    // Builds the chain that the HUD calls follow. For vehicle 0x100005 the word at 0x800064 holds
    // the vehicle, the word at 0x100689 holds 0x100077, and the point 11, 22, 33 starts at 0x3D48.
    // The vehicle's handle is used directly as an address in the byte store.
    engine.old_write32(0x005F4C8C, 0x800000);
    engine.old_write32(0x800000 + 100, vehicle);
    engine.old_write32(vehicle + 1668, 0x100077);
    engine.old_write32(0x2000 + 7496, 11);
    engine.old_write32(0x2000 + 7500, 22);
    engine.old_write32(0x2000 + 7504, 33);
}

TEST(FacadePlayerHud, AnotherVehicleGetsThePlayersHandleAndNothingIsRead) {
    Facade engine;
    set_player(engine, 0x100005);
    EXPECT_EQ(engine.read_player_hud_layout(0x100006, 0), 0x100005u);
    EXPECT_EQ(engine.player_hud_point(0x100006, 0x900000), 0u);
    EXPECT_TRUE(engine.calls.empty());
    // The destination was never written, so it still reads 0; a copy made by mistake would leave
    // 11 here.
    EXPECT_EQ(engine.old_read32(0x900000), 0u);
}

TEST(FacadePlayerHud, ThePlayersVehicleReadsItsLayoutAndCopiesItsPoint) {
    Facade engine;
    set_player(engine, 0x100005);
    EXPECT_EQ(engine.read_player_hud_layout(0x100005, 0), 0x100005u);
    // The log is in decimal: 1048695 is 0x100077, the word from the vehicle's record, 8192 is the
    // HUD at 0x2000, and 1048581 is the vehicle 0x100005.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"hud_of 1048695", "read_hud_layout 8192 1048581"}));
    engine.calls.clear();

    EXPECT_EQ(engine.player_hud_point(0x100005, 0x900000), 0x900000u);
    EXPECT_EQ(engine.old_read32(0x900000), 11u);
    EXPECT_EQ(engine.old_read32(0x900004), 22u);
    EXPECT_EQ(engine.old_read32(0x900008), 33u);
    // Without a place to copy to, the HUD's own point.
    EXPECT_EQ(engine.player_hud_point(0x100005, 0), 0x2000u + 7496);

    // A vehicle without a HUD reads nothing and has no point.
    engine.hud = 0;
    engine.calls.clear();
    EXPECT_EQ(engine.read_player_hud_layout(0x100005, 0), 0x100005u);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"hud_of 1048695"}));
    // A fresh destination is used, as 0x900000 already holds the point copied above and could not
    // show that nothing was written.
    EXPECT_EQ(engine.player_hud_point(0x100005, 0x900100), 0u);
    EXPECT_EQ(engine.old_read32(0x900100), 0u);
}

TEST(SceneTable, FillingStoresExactlyTheForwarders) {
    qcls::SceneCallbacks& table = qcls::scene_callbacks();
    int user = 0;
    table = qcls::SceneCallbacks{};
    // A non-null user pointer, so the null expected after the fill shows that the fill writes this
    // field and does not just leave it as it was.
    table.user = &user;
    korv3::fill_scene_table();
    EXPECT_EQ(table.user, nullptr);
    EXPECT_EQ(table.bring_up_to_date, &korv3::scene_node_update);
    EXPECT_EQ(table.scene_update, &korv3::scene_lists_pass);
    EXPECT_EQ(table.update_pass, &korv3::scene_update_list_pass);
    // A null node brings nothing in.
    korv3::scene_node_update(&user, nullptr);
    // The table is shared by the process, so it is left empty for whatever runs next.
    table = qcls::SceneCallbacks{};
}

// Every word of the camera table set to a marker, so an entry that a fill
// should leave alone shows whether it kept its value.
qcls::CameraCallbacks marked_camera_table() {
    qcls::CameraCallbacks t{};
    auto* words = reinterpret_cast<std::uintptr_t*>(&t);
    // Entry i becomes 0x7000 + i, so entry 13 holds 0x700D. These are not callable addresses, so a
    // table marked this way must not be used for drawing. Treating it as words relies on the table
    // being made of pointer-sized entries.
    for (std::size_t i = 0; i < sizeof t / sizeof(void*); ++i) words[i] = 0x7000 + i;
    return t;
}

// Reads an entry by its position, so the test can also check entries that it does not name.
std::uintptr_t camera_word(const qcls::CameraCallbacks& t, std::size_t i) {
    std::uintptr_t v = 0;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&t) + i * sizeof v, sizeof v);
    return v;
}

// Copies a function pointer's bits so that it compares with a table word. It reads sizeof v bytes
// from f, so F must be at least that wide.
template <typename F>
std::uintptr_t word_of(F f) {
    std::uintptr_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

TEST(CameraTable, ViewerLoadAndSoundCallsStoreExactlyTheForwarders) {
    qcls::CameraCallbacks& table = qcls::camera_callbacks();
    const qcls::CameraCallbacks saved = table;
    table = marked_camera_table();
    korv3::fill_viewer_camera_table();
    // The load fill sets entries 1 to 6, clears 0 and 7 to 12, and leaves 13 and 14 with their
    // markers. Starting from a marked table is what separates cleared entries from untouched ones.
    std::vector<std::uintptr_t> want(15, 0);
    want[1] = word_of(&korv3::camera_scene_begin);
    want[2] = word_of(&korv3::camera_scene_end);
    want[3] = word_of(&korv3::camera_flush_sorted_polys);
    want[4] = word_of(&korv3::camera_flush_overlay);
    want[5] = word_of(&korv3::camera_flush_polygons);
    want[6] = word_of(&korv3::camera_environment_pass);
    want[13] = 0x7000 + 13;
    want[14] = 0x7000 + 14;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(camera_word(table, i), want[i]) << "after load, entry " << i;

    // The sound calls are added to the same table: 8, 11 and 12 change, and the second loop checks
    // that the other twelve keep what the load left in them.
    EXPECT_EQ(&korv3::add_camera_sound_calls(), &table);
    want[8] = word_of(&korv3::camera_world_sounds);
    want[11] = word_of(&korv3::camera_listener_speed);
    want[12] = word_of(&korv3::camera_listener);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(camera_word(table, i), want[i]) << "after sounds, entry " << i;
    table = saved;
}

// Kept at namespace scope so that the lambdas below can append to it without capturing anything.
std::vector<std::string> g_owner_calls;

TEST(CameraTable, ForwardersReachTheirOwnersAndAnswerNeutrallyWithoutThem) {
    korv3::SceneOwnerCalls& owners = korv3::scene_owner_calls();
    const korv3::SceneOwnerCalls saved = owners;
    owners = korv3::SceneOwnerCalls{};
    // Without owners: nothing happens, the answers are 0, 0.0 and the listener's 1.
    korv3::camera_scene_begin();
    korv3::camera_flush_polygons();
    EXPECT_EQ(korv3::camera_environment_pass(5), 0);
    EXPECT_EQ(korv3::camera_listener_speed(9), 0.0f);
    EXPECT_EQ(korv3::camera_listener(9, nullptr, nullptr), 1);
    EXPECT_EQ(korv3::camera_world_sounds(9, nullptr), 0);

    g_owner_calls.clear();
    owners.scene_begin = [] { g_owner_calls.push_back("scene_begin"); };
    owners.scene_end = [] { g_owner_calls.push_back("scene_end"); };
    owners.flush_sorted_polys = [] { g_owner_calls.push_back("flush_sorted_polys"); };
    owners.flush_overlay = [] { g_owner_calls.push_back("flush_overlay"); };
    owners.flush_polygons = [] { g_owner_calls.push_back("flush_polygons"); };
    owners.environment_camera_pass = [](std::int32_t v) {
        g_owner_calls.push_back("environment " + std::to_string(v));
        // Doubling the value shows both directions at once: -3 must arrive as the argument and -6
        // must come back as the answer.
        return v * 2;
    };
    owners.max_listener_speed = [] { return 42.5f; };
    owners.set_listener = [](const float* o, const float* v) {
        // Takes a different element from each array, so swapped arguments would show: o[0] is 1.5
        // and v[1] is 2, while the other way round both would be 0. The lambda returns nothing, so
        // the 1 from camera_listener is the forwarder's own.
        g_owner_calls.push_back("listener " + std::to_string(o[0]) + " " + std::to_string(v[1]));
    };
    korv3::camera_scene_begin();
    korv3::camera_scene_end();
    korv3::camera_flush_sorted_polys();
    korv3::camera_flush_overlay();
    korv3::camera_flush_polygons();
    EXPECT_EQ(korv3::camera_environment_pass(-3), -6);
    EXPECT_EQ(korv3::camera_listener_speed(0), 42.5f);
    const float orientation[3] = {1.5f, 0.0f, 0.0f};
    const float values[2] = {0.0f, 2.0f};
    EXPECT_EQ(korv3::camera_listener(0, orientation, values), 1);
    EXPECT_EQ(g_owner_calls, (std::vector<std::string>{"scene_begin", "scene_end", "flush_sorted_polys",
                                                       "flush_overlay", "flush_polygons", "environment -3",
                                                       "listener 1.500000 2.000000"}));
    // The owners are shared too; without this, later tests would still call the lambdas set here.
    owners = saved;
}

int g_steps = 0;
void handed_step(qcls::Node*) {
    // Adds 100 where the puffers' own step adds 1, so the total tells which of the two ran.
    g_steps += 100;
}

TEST(PufferNodeCalls, AnyCallbackInstallsThePuffersOwnStep) {
    qcls::scene_reset();
    korv3::SceneOwnerCalls& owners = korv3::scene_owner_calls();
    const korv3::SceneOwnerCalls saved = owners;
    owners.puffers_step = [] { ++g_steps; };
    g_steps = 0;
    qcls::Node* node = korv3::puffer_node_create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(korv3::puffer_node_priority(nullptr, node, 1), 0);
    EXPECT_EQ(node->action_priority, 1u);
    korv3::puffer_node_action(nullptr, node, &handed_step);
    // Asserted and not just expected, because the next line calls through this pointer.
    ASSERT_EQ(node->action, &korv3::puffer_frame_step);
    node->action(node);
    EXPECT_EQ(g_steps, 1);  // the puffers' step ran, not the handed one
    // Null is the exception to the rule above: it clears the action and does not install the
    // puffers' step.
    korv3::puffer_node_action(nullptr, node, nullptr);
    EXPECT_EQ(node->action, nullptr);
    korv3::puffer_node_delete(nullptr, node);
    owners = saved;
    qcls::scene_reset();
}

// A renderer that records the calls the world viewer makes.
class RecordingRenderer final : public platform::Render3D {
public:
    const char* driver_name() override { return "recording"; }
    std::int32_t create_texture(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t) override {
        return 1;
    }
    void release_texture(std::int32_t) override {}
    std::int32_t create_texture_no_mips(std::int32_t, std::int32_t, const std::uint8_t*) override {
        return 1;
    }
    void set_lod_bias(float) override {}
    void update_texture(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override {}
    void set_viewport(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    bool get_viewport(std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
    // Of the calls that do nothing to a screen here, only this and end_frame are logged; the
    // others stay silent, so a DebugView log holds just the frame's clear, render and end.
    void clear(std::uint32_t flags, std::uint32_t r, std::uint32_t g, std::uint32_t b) override {
        ops.push_back("clear " + std::to_string(flags) + " " + std::to_string(r) + " " + std::to_string(g) +
                      " " + std::to_string(b));
    }
    void clear_depth_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void begin_scene() override {}
    void end_scene() override {}
    void draw(std::uint8_t, const platform::Render3DVertex*, std::int32_t,
              const platform::Render3DState&) override {}
    void draw_uv_sets(std::uint8_t, const std::uint32_t*, std::int32_t, std::int32_t,
                      const platform::Render3DState&) override {}
    void set_fog_color(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void flush_scene() override {}
    void end_frame() override { ops.push_back("end_frame"); }
    bool read_frame(std::vector<std::uint32_t>&, std::uint32_t&, std::uint32_t&) override { return false; }
    bool hold_frame() override { return false; }
    bool restore_frame() override { return false; }
    void release_held_frame() override {}
    std::vector<std::string> ops;
};

// Points at the renderer's own log, so that the camera's render call and the renderer's calls land
// in one list and their order can be checked. record_render follows it without a null check, so it
// must be set before a camera is drawn.
std::vector<std::string>* g_render_log = nullptr;
int record_render(qcls::Node* camera, int flag) {
    g_render_log->push_back(std::string("render ") + camera->name + " " + std::to_string(flag));
    return 0;
}

TEST(DebugView, ACameraFrameOnTheRecordingRenderer) {
    qcls::scene_reset();
    RecordingRenderer renderer;
    const float eye[3] = {10.0f, 20.0f, -30.0f};
    // Without a camera in the scene nothing happens.
    korv3::draw_debug_view(eye, 1.0f, 0.5f, &renderer, 0.25f);
    EXPECT_TRUE(renderer.ops.empty());

    qcls::Node* camera = qcls::camera_create();
    qcls::node_set_name(camera, "viewcam");
    ASSERT_EQ(qcls::list_head(qcls::kListCamera)->node, camera);
    g_render_log = &renderer.ops;
    korv3::set_camera_render(&record_render);
    // A copy, not a reference, so the counters can be compared after the frame has raised them.
    const qcls::ClassState before = qcls::class_state();
    korv3::game_clock.step = 0.5f;
    korv3::draw_debug_view(eye, 1.0f, 0.5f, &renderer, -1.0f);
    EXPECT_EQ(renderer.ops,
              (std::vector<std::string>{"clear 1 89 115 140", "render viewcam 0", "end_frame"}));
    const qcls::CameraData* data = qcls::camera_data(camera);
    // The third argument, 0.5, arrives negated as the first rotation. The second argument, 1.0,
    // arrives with half a turn added, about 4.14.
    EXPECT_EQ(data->rotation[0], -0.5f);
    EXPECT_EQ(data->rotation[1], 1.0f + 3.1415927f);
    EXPECT_EQ(data->rotation[2], 0.0f);
    EXPECT_EQ(data->translation[0], 10.0f);
    EXPECT_EQ(data->translation[2], -30.0f);
    EXPECT_EQ(qcls::class_state().frame_counter, before.frame_counter + 1);
    EXPECT_EQ(qcls::class_state().second_frame_counter, before.second_frame_counter + 1);
    EXPECT_EQ(korv3::game_clock.step, 0.5f);  // the viewer's -1 keeps the clock's step
    // A step of 0 or more is taken over by the clock, as 0.125 is here, while the -1 above left it
    // at 0.5.
    korv3::draw_debug_view(eye, 0.0f, 0.0f, &renderer, 0.125f);
    EXPECT_EQ(korv3::game_clock.step, 0.125f);
    // The hook and the log pointer are cleared before renderer leaves scope, as g_render_log
    // points into it.
    korv3::set_camera_render(nullptr);
    g_render_log = nullptr;
    qcls::scene_reset();
}

}  // namespace
