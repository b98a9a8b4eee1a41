// The facade's scene and HUD services: the model shadows' numbers and the
// model module's shadows behind them, the one message panel, and the player's HUD read through the
// old records of the byte store.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/qvideo/texture.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/media/model_shadows.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "platform/render3d.h"

namespace {

using korv3::GameEngine;

// The HUD slots that come with the HUD, recorded; the node lookup answers its value + 1.
class Facade : public GameEngine {
public:
    Facade() : GameEngine(korv3::Platform{}, "") {}
    ~Facade() override { korv3::unwire_call_tables(); }
    std::uint32_t hud_of(std::uint32_t vehicle) override {
        calls.push_back("hud_of " + std::to_string(vehicle));
        return vehicle == 0 ? 0 : hud;
    }
    void read_hud_layout(std::uint32_t h, std::uint32_t vehicle) override {
        calls.push_back("read_hud_layout " + std::to_string(h) + " " + std::to_string(vehicle));
    }
    std::uint32_t slot_424(std::int32_t value) override { return static_cast<std::uint32_t>(value) + 1; }
    std::vector<std::string> calls;
    std::uint32_t hud = 0x2000;
};

// How many records the model module's shadow list holds.
int shadow_records() {
    int n = 0;
    for (qmod::Shadow* s = qmod::shadow_head(); s != nullptr; s = s->next) ++n;
    return n;
}

TEST(FacadeShadows, NumbersStartAtOneAndAreNeverGivenTwice) {
    Facade engine;
    const std::size_t before = korv3::model_shadow_count();
    const int records = shadow_records();
    const std::int32_t first = engine.new_model_shadow();
    EXPECT_EQ(first, static_cast<std::int32_t>(before) + 1);
    const std::int32_t second = engine.new_model_shadow();
    EXPECT_EQ(second, first + 1);
    // Each number is a record of the model module's shadow list.
    EXPECT_EQ(shadow_records(), records + 2);
    engine.free_model_shadow(first);
    EXPECT_EQ(korv3::model_shadow(first), nullptr);
    EXPECT_EQ(shadow_records(), records + 1);
    EXPECT_EQ(engine.new_model_shadow(), second + 1);
    ASSERT_NE(korv3::model_shadow(second), nullptr);
    EXPECT_NE(korv3::model_shadow(second)->shadow, nullptr);
}

TEST(FacadeShadows, AFreedOrUnknownNumberDoesNothing) {
    Facade engine;
    const std::int32_t n = engine.new_model_shadow();
    engine.set_shadow_enabled(n, 1);
    engine.free_model_shadow(n);
    const std::int32_t past = static_cast<std::int32_t>(korv3::model_shadow_count()) + 1;
    const int records = shadow_records();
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
    EXPECT_EQ(shadow_records(), records);
    EXPECT_EQ(korv3::model_shadow_count(), static_cast<std::size_t>(past - 1));
}

// A caster for the slots: an active object3d whose 2-unit box stands on the
// origin, and whose model is a half-unit square at height 0, wound both ways
// so that one of the two faces the light.
struct Caster {
    Caster() {
        qcls::scene_reset();
        node = qcls::object3d_create();
        node->flags |= qcls::kActive;
        const float box[6] = {-1, 0, -1, 1, 2, 1};
        std::memcpy(node->node_bbox, box, sizeof box);
        model.vertex_count = 4;
        model.points = points;
        model.polygon_count = 2;
        model.polygons = polygons;
        for (int i = 0; i < 2; ++i) polygons[i].flags = 4;
        polygons[0].vertex_indices = up;
        polygons[1].vertex_indices = down;
        node->model = &model;
    }
    ~Caster() { qcls::scene_reset(); }
    qcls::Node* node = nullptr;
    float points[12] = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0, 0.5f};
    std::uint32_t up[4] = {0, 1, 2, 3};
    std::uint32_t down[4] = {3, 2, 1, 0};
    qmod::Polygon polygons[2] = {};
    qmod::Model model{};
};

// The slots reach the model module's shadow: the size makes its image, the
// node becomes its caster, the value its colour word, the projection renders
// the caster along the light into the softened image, the draw makes the
// output's texture, the release lets it go.
TEST(FacadeShadows, TheSlotsRenderTheModelModulesShadowAndDrawItAsATexture) {
    struct Case {
        std::int32_t value;   // the colour word
        std::uint8_t centre;  // the grey under the caster
    };
    const Case cases[] = {{0, 7}, {31, 255}};
    fakeplat::Render3D output;
    qvid::set_render3d(&output);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Facade engine;
        Caster caster;
        const std::int32_t n = engine.new_model_shadow();
        qmod::Shadow* s = korv3::model_shadow(n)->shadow;
        engine.set_shadow_size(n, 8, 8);
        ASSERT_NE(s->image, nullptr);
        EXPECT_EQ(s->image->width, 8);
        // The lookup answers its value + 1: the caster's handle.
        engine.set_shadow_node(n, static_cast<std::int32_t>(engine.handle_for(caster.node)) - 1);
        EXPECT_EQ(s->caster, caster.node);
        engine.set_shadow_value(n, c.value);
        EXPECT_EQ(s->colour, c.value);
        engine.old_write32(0x700000, std::bit_cast<std::uint32_t>(0.0f));
        engine.old_write32(0x700004, std::bit_cast<std::uint32_t>(-1.0f));
        engine.old_write32(0x700008, std::bit_cast<std::uint32_t>(0.0f));
        engine.set_shadow_light(n, 0x700000);
        // The point the shadow hangs from: the origin.
        engine.old_write32(0x700010, std::bit_cast<std::uint32_t>(0.0f));
        engine.old_write32(0x700014, std::bit_cast<std::uint32_t>(0.0f));
        engine.old_write32(0x700018, std::bit_cast<std::uint32_t>(0.0f));
        const auto ground = std::bit_cast<std::int32_t>(0.0f);
        // Switched off, every point counts as in front and nothing is rendered.
        EXPECT_EQ(engine.shadow_project(n, 0x700010, ground), 1);
        EXPECT_EQ(s->footprint.max_x, 0.0f);
        engine.set_shadow_enabled(n, 1);
        EXPECT_EQ(s->active, 1);
        EXPECT_EQ(engine.shadow_project(n, 0x700010, ground), 0);
        EXPECT_EQ(s->footprint.min_x, -1.0f);
        EXPECT_EQ(s->footprint.max_z, 1.0f);
        EXPECT_EQ(s->footprint.top, 4.0f);
        EXPECT_EQ(s->pixels[4 * 8 + 4], qvid::pack_rgb16(c.centre, c.centre, c.centre));
        EXPECT_EQ(s->pixels[0], qvid::pack_rgb16(255, 255, 255));
        // A light that does not point down renders nothing.
        engine.old_write32(0x700004, std::bit_cast<std::uint32_t>(1.0f));
        engine.set_shadow_light(n, 0x700000);
        EXPECT_EQ(engine.shadow_project(n, 0x700010, ground), 1);

        EXPECT_EQ(s->texture, nullptr);
        engine.draw_shadow(n);
        ASSERT_NE(s->texture, nullptr);
        const qvid::TextureRecord* made = s->texture;
        engine.draw_shadow(n);  // refreshed, not made again
        EXPECT_EQ(s->texture, made);
        engine.release_shadow_image(n);
        EXPECT_EQ(s->texture, nullptr);
        engine.draw_shadow(n);  // made again on first use
        EXPECT_NE(s->texture, nullptr);
        engine.free_model_shadow(n);
        EXPECT_EQ(korv3::model_shadow(n), nullptr);
    }
    qvid::set_render3d(nullptr);
}

TEST(FacadeShadows, ANodeLookupThatNamesNoNodeLeavesNoCaster) {
    Facade engine;
    const std::int32_t n = engine.new_model_shadow();
    engine.set_shadow_node(n, 41);
    EXPECT_EQ(korv3::model_shadow(n)->shadow->caster, nullptr);
    engine.old_write32(0x700010, std::bit_cast<std::uint32_t>(3.0f));
    engine.set_shadow_light(n, 0x70000c);
    const korv3::ModelShadow* s = korv3::model_shadow(n);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->light[0], 0.0f);
    EXPECT_EQ(s->light[1], 3.0f);
    // Without a caster an enabled shadow renders nothing: 1.
    engine.set_shadow_enabled(n, 1);
    engine.set_shadow_size(n, 8, 8);
    EXPECT_EQ(engine.shadow_project(n, 0x70000c, 0), 1);
    engine.free_model_shadow(n);
}

class Panel : public GameEngine::MessagePanel {
public:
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

    engine.make_panel = [&log] { return std::make_unique<Panel>(&log); };
    EXPECT_EQ(engine.make_message_panel(3, 4), 1);
    GameEngine::MessagePanel* panel = engine.message_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(engine.make_message_panel(3, 4), 1);
    EXPECT_EQ(engine.message_panel(), panel);
    engine.free_message_panel(9, 5, 6);
    EXPECT_EQ(engine.message_panel(), nullptr);
    engine.free_message_panel(9, 5, 6);
    EXPECT_EQ(log, (std::vector<std::string>{"made", "finish 5 6", "deleted"}));
}

// The old records: 0x005F4C8C holds a record whose +100 is the player's
// vehicle; the vehicle's +1668 the word its HUD is found by; the HUD's +7496
// the three-word point.
void set_player(GameEngine& engine, std::uint32_t vehicle) {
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
    EXPECT_EQ(engine.old_read32(0x900000), 0u);
}

TEST(FacadePlayerHud, ThePlayersVehicleReadsItsLayoutAndCopiesItsPoint) {
    Facade engine;
    set_player(engine, 0x100005);
    EXPECT_EQ(engine.read_player_hud_layout(0x100005, 0), 0x100005u);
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
    EXPECT_EQ(engine.player_hud_point(0x100005, 0x900100), 0u);
    EXPECT_EQ(engine.old_read32(0x900100), 0u);
}

// Slot 276 reads the player's layout (slot 277) for the mechs of the sensors'
// list only; the list reaches the engine through the marker's environment.
TEST(FacadePlayerHud, AllLayoutsAreReadForTheMechsOfTheSensorsList) {
    Facade engine;
    korv3::VehicleRecord player_mech, other_mech, not_mech;
    const std::uint32_t player = engine.handle_for(&player_mech);
    const std::uint32_t other = engine.handle_for(&other_mech);
    const std::uint32_t plain = engine.handle_for(&not_mech);
    korv3::mech_set_add(&player_mech);
    korv3::mech_set_add(&other_mech);
    std::vector<std::uint32_t> sensors{plain, other, 0x7FFFFFF0u, player};

    // Without the list: nothing is read.
    engine.read_all_hud_layouts();
    EXPECT_TRUE(engine.calls.empty());

    korv3::command_target_env().sensor_entities = &sensors;
    set_player(engine, player);
    engine.read_all_hud_layouts();
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"hud_of 1048695", "read_hud_layout 8192 " + std::to_string(player)}));

    // The player's vehicle is not a mech: no layout is read.
    engine.calls.clear();
    set_player(engine, plain);
    engine.read_all_hud_layouts();
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(engine.unported_log().counts().count("engine.vt+0x450"), 0u);

    korv3::command_target_env().sensor_entities = nullptr;
    korv3::reset_mech_registry();
}

TEST(SceneTable, FillingStoresExactlyTheForwarders) {
    qcls::SceneCallbacks& table = qcls::scene_callbacks();
    int user = 0;
    table = qcls::SceneCallbacks{};
    table.user = &user;
    korv3::fill_scene_table();
    EXPECT_EQ(table.user, nullptr);
    EXPECT_EQ(table.bring_up_to_date, &korv3::scene_node_update);
    EXPECT_EQ(table.scene_update, &korv3::scene_lists_pass);
    EXPECT_EQ(table.update_pass, &korv3::scene_update_list_pass);
    // A null node brings nothing in.
    korv3::scene_node_update(&user, nullptr);
    table = qcls::SceneCallbacks{};
}

// Every word of a call table set to a marker, so an entry that a fill should
// leave alone shows whether it kept its value.
template <typename T>
T marked() {
    std::vector<std::uintptr_t> w(sizeof(T) / sizeof(void*));
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = 0x7000 + i;
    T t{};
    std::memcpy(static_cast<void*>(&t), w.data(), sizeof t);
    return t;
}

// The words of a call table in storage order.
template <typename T>
std::vector<std::uintptr_t> words_of(const T& t) {
    std::vector<std::uintptr_t> w(sizeof(T) / sizeof(void*));
    std::memcpy(w.data(), static_cast<const void*>(&t), sizeof t);
    return w;
}

template <typename F>
std::uintptr_t word_of(F f) {
    std::uintptr_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

TEST(CameraTable, ViewerLoadAndSoundCallsStoreExactlyTheForwarders) {
    qcls::CameraCallbacks& table = qcls::camera_callbacks();
    const qcls::CameraCallbacks saved = table;
    table = marked<qcls::CameraCallbacks>();
    korv3::fill_viewer_camera_table();
    std::vector<std::uintptr_t> want(15, 0);
    want[1] = word_of(&korv3::camera_scene_begin);
    want[2] = word_of(&korv3::camera_scene_end);
    want[3] = word_of(&korv3::camera_flush_sorted_polys);
    want[4] = word_of(&korv3::camera_flush_overlay);
    want[5] = word_of(&korv3::camera_flush_polygons);
    want[6] = word_of(&korv3::camera_environment_pass);
    want[13] = 0x7000 + 13;
    want[14] = 0x7000 + 14;
    EXPECT_EQ(words_of(table), want) << "after load";

    EXPECT_EQ(&korv3::add_camera_sound_calls(), &table);
    want[8] = word_of(&korv3::camera_world_sounds);
    want[11] = word_of(&korv3::camera_listener_speed);
    want[12] = word_of(&korv3::camera_listener);
    EXPECT_EQ(words_of(table), want) << "after sounds";
    table = saved;
}


// Fills the table once from empty and once with every word marked: exactly the
// given entries take the given words, every other keeps what it held.
template <typename T>
void expect_fill(T& table, void (*fill)(), const std::map<std::size_t, std::uintptr_t>& set) {
    const T saved = table;
    for (bool from_marks : {false, true}) {
        SCOPED_TRACE(from_marks ? "from marks" : "from empty");
        table = from_marks ? marked<T>() : T{};
        std::vector<std::uintptr_t> want = words_of(table);
        for (const auto& [slot, word] : set) want.at(slot) = word;
        fill();
        EXPECT_EQ(words_of(table), want);
    }
    table = saved;
}

TEST(CameraDrawTable, TheSceneResetEmptiesTheCullTestAndGivesTheShadowRoutines) {
    expect_fill(qmod::camera_draw_callbacks(), &korv3::fill_camera_draw_table,
                {{0, 0},
                 {1, 0},
                 {2, word_of(&qmod::shadow_gather)},
                 {3, word_of(&qmod::shadow_transform_slopes)},
                 {4, word_of(&qmod::shadow_filter_window)}});
}

TEST(WorldEnvTable, OnlyTheSunlightEntriesAreFilled) {
    expect_fill(qmod::world_env(), &korv3::fill_world_env_lights,
                {{10, word_of(&qcls::light_get_orientation)},
                 {11, word_of(&qcls::light_set_orientation)},
                 {12, word_of(&qcls::light_set_ambient)},
                 {13, word_of(&qcls::light_set_diffuse)}});
}

TEST(PufferHostTable, TheMissionFillsTheNodeCallsAndTheViewerOnlyTheCreation) {
    struct Case {
        const char* name;
        void (*fill)();
        std::map<std::size_t, std::uintptr_t> set;
    };
    const Case cases[] = {
        {"mission",
         &korv3::fill_puffer_host,
         {{1, word_of(&korv3::puffer_node_create)},
          {2, word_of(&korv3::puffer_node_priority)},
          {3, word_of(&korv3::puffer_node_action)},
          {4, word_of(&korv3::puffer_node_delete)}}},
        {"viewer", &korv3::fill_viewer_puffer_host, {{1, word_of(&korv3::puffer_node_create)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_fill(qmod::puffer_host(), c.fill, c.set);
    }
}

TEST(CameraTable, ForwardersReachTheVideoEnvironmentAndSoundRoutines) {
    fakeplat::Render3D renderer;
    qvid::set_render3d(&renderer);
    qvid::reset_pipeline();
    qvid::scene_depth() = 0;

    // Two begins and one end: the scene ends at the first end.
    korv3::camera_scene_begin();
    korv3::camera_scene_begin();
    korv3::camera_scene_end();
    EXPECT_EQ(qvid::scene_depth(), 0);
    korv3::camera_scene_end();
    EXPECT_EQ(renderer.ops, (std::vector<std::string>{"begin_scene", "end_scene"}));

    // Each flush draws what its queue holds once and empties it.
    renderer.ops.clear();
    qvid::TransparentPool& translucent = qvid::transparent_pool();
    translucent.records[0] = qvid::TransparentRecord{qvid::kPrimitiveFan, 3, nullptr, translucent.pool};
    translucent.polygons = 1;
    translucent.vertices = 3;
    qvid::OverwritePool& over = qvid::overwrite_pool();
    over.records[0].kind = 1;
    over.records[0].count = 5;
    over.count = 1;
    const std::int32_t rect[4] = {0, 0, 8, 8};
    qvid::set_screen_quad(0x001F, rect, 0.5);
    for (int pass = 0; pass < 2; ++pass) {
        korv3::camera_flush_sorted_polys();
        korv3::camera_flush_overlay();
        korv3::camera_flush_polygons();
    }
    EXPECT_EQ(renderer.ops, (std::vector<std::string>{"draw 3", "draw 5", "draw 4"}));
    EXPECT_EQ(translucent.polygons, 0u);
    EXPECT_EQ(over.count, 0);
    EXPECT_EQ(qvid::screen_quad().pending, 0);
    qvid::reset_pipeline();
    qvid::set_render3d(nullptr);

    // No environment is active: the pass leaves the value as it was.
    for (std::int32_t v : {5, -3, 0}) EXPECT_EQ(korv3::camera_environment_pass(v), v);

    // The listener and its speed limit are the sound module's.
    qsnd::SoundState& sound = qsnd::sound_state();
    const std::int32_t was_set = sound.listener_set;
    sound.listener_set = 0;
    EXPECT_EQ(korv3::camera_listener_speed(9), qsnd::speed_of_sound());
    const float keep_speed = qsnd::speed_of_sound();
    qsnd::set_speed_of_sound(120.0f);
    EXPECT_EQ(korv3::camera_listener_speed(9), 120.0f);
    qsnd::set_speed_of_sound(keep_speed);
    float matrix[12];
    for (int i = 0; i < 12; ++i) matrix[i] = 0.5f * static_cast<float>(i);
    const float velocity[3] = {1.0f, -2.0f, 3.0f};
    EXPECT_EQ(korv3::camera_listener(9, matrix, velocity), 1);
    EXPECT_EQ(sound.listener_set, 1);
    EXPECT_EQ(std::vector<float>(sound.listener, sound.listener + 12),
              std::vector<float>(matrix, matrix + 12));
    EXPECT_EQ(std::vector<float>(sound.listener_velocity, sound.listener_velocity + 3),
              std::vector<float>(velocity, velocity + 3));
    sound.listener_set = was_set;
    EXPECT_EQ(korv3::camera_world_sounds(9, nullptr), 0);
}

int g_steps = 0;
void handed_step(qcls::Node*) {
    g_steps += 100;
}

TEST(PufferHostTable, AnyActionInstallsThePuffersTick) {
    qcls::scene_reset();
    g_steps = 0;
    qcls::Node* node = korv3::puffer_node_create(nullptr, 1, 2, 3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->class_type, qcls::kClassObject3d);
    EXPECT_EQ(korv3::puffer_node_priority(nullptr, node, 5), 0);
    EXPECT_EQ(node->action_priority, 5u);
    EXPECT_EQ(korv3::puffer_node_action(nullptr, node, &handed_step), 0);
    ASSERT_EQ(node->action, &qmod::puffers_tick);
    node->action(node);
    EXPECT_EQ(g_steps, 0);  // the handed action never runs
    EXPECT_EQ(korv3::puffer_node_action(nullptr, node, nullptr), 0);
    EXPECT_EQ(node->action, nullptr);
    EXPECT_EQ(korv3::puffer_node_delete(nullptr, node), 0);
    qcls::scene_reset();
}

std::vector<std::string>* g_render_log = nullptr;
int record_render(qcls::Node* camera, int flag) {
    g_render_log->push_back(std::string("render ") + camera->name + " " + std::to_string(flag));
    return 0;
}

// The facade's scene bracket and screen batch are the camera table's bodies:
// nested begins open one scene, and the pending batch is drawn once.
TEST(CameraTable, FacadeSceneSlotsShareTheForwarders) {
    fakeplat::Render3D renderer;
    qvid::set_render3d(&renderer);
    qvid::reset_pipeline();
    qvid::scene_depth() = 0;
    {
        Facade engine;
        engine.scene_begin();
        engine.scene_begin();
        const std::int32_t rect[4] = {0, 0, 8, 8};
        qvid::set_screen_quad(0x07E0, rect, 0.25);
        engine.flush_polygons();
        engine.flush_polygons();
        engine.scene_end();
        EXPECT_EQ(qvid::scene_depth(), 0);
        engine.scene_end();
        EXPECT_EQ(qvid::scene_depth(), 0);
    }
    EXPECT_EQ(renderer.ops, (std::vector<std::string>{"begin_scene", "draw 4", "end_scene"}));
    qvid::reset_pipeline();
    qvid::set_render3d(nullptr);
}

TEST(DebugView, ACameraFrameOnTheRecordingRenderer) {
    qcls::scene_reset();
    fakeplat::Render3D renderer;
    const float eye[3] = {10.0f, 20.0f, -30.0f};
    // Without a camera in the scene nothing happens.
    korv3::draw_debug_view(eye, 1.0f, 0.5f, &renderer, 0.25f);
    EXPECT_TRUE(renderer.ops.empty());

    qcls::Node* camera = qcls::camera_create();
    qcls::node_set_name(camera, "viewcam");
    ASSERT_EQ(qcls::list_head(qcls::kListCamera)->node, camera);
    g_render_log = &renderer.ops;
    korv3::set_camera_render(&record_render);
    const qcls::ClassState before = qcls::class_state();
    korv3::game_clock.step = 0.5f;
    korv3::draw_debug_view(eye, 1.0f, 0.5f, &renderer, -1.0f);
    EXPECT_EQ(renderer.ops,
              (std::vector<std::string>{"clear 1 89 115 140", "render viewcam 0", "end_frame"}));
    const qcls::CameraData* data = qcls::camera_data(camera);
    EXPECT_EQ(data->rotation[0], -0.5f);
    EXPECT_EQ(data->rotation[1], 1.0f + 3.1415927f);
    EXPECT_EQ(data->rotation[2], 0.0f);
    EXPECT_EQ(data->translation[0], 10.0f);
    EXPECT_EQ(data->translation[2], -30.0f);
    EXPECT_EQ(qcls::class_state().frame_counter, before.frame_counter + 1);
    EXPECT_EQ(qcls::class_state().second_frame_counter, before.second_frame_counter + 1);
    EXPECT_EQ(korv3::game_clock.step, 0.5f);  // the viewer's -1 keeps the clock's step
    korv3::draw_debug_view(eye, 0.0f, 0.0f, &renderer, 0.125f);
    EXPECT_EQ(korv3::game_clock.step, 0.125f);
    korv3::set_camera_render(nullptr);
    g_render_log = nullptr;
    qcls::scene_reset();
}

}  // namespace

namespace {

// An entry of the effect animations' table running on its own node, as the
// runner leaves it after a play.
qeff::AnimEntry* running_entry(const char* name, float reset_time) {
    qeff::AnimTable& t = qeff::anim_table();
    if (t.defs.empty()) t.defs.push_back(std::make_unique<qeff::AnimEntry>());
    auto e = std::make_unique<qeff::AnimEntry>();
    std::strncpy(e->name, name, sizeof e->name - 1);
    e->state = qeff::kStateRunning;
    e->reset_time = reset_time;
    e->own_node = qcls::object3d_create();
    e->own_node->owner = e.get();
    t.defs.push_back(std::move(e));
    return t.defs.back().get();
}

TEST(FacadeEffects, TheEffectSlotsReachTheEffectModule) {
    qcls::scene_reset();
    Facade engine;
    engine.set_anim_save_mode(0);
    engine.set_anim_save_value(0);
    EXPECT_EQ(qeff::anim_save_state().save_default, 0);
    EXPECT_EQ(qeff::anim_save_state().network_default, 0);
    engine.set_anim_save_mode(1);
    engine.set_anim_save_value(1);

    qeff::AnimEntry* ended = running_entry("ends", -1);
    qeff::AnimEntry* waits = running_entry("waits", 10);
    EXPECT_EQ(engine.stop_anims(0), 0);
    EXPECT_EQ(ended->state, qeff::kStateEnded);
    EXPECT_EQ(waits->state, qeff::kStateRunning);  // waiting for its reset time
    EXPECT_EQ(engine.finish_anims(), 0);
    EXPECT_EQ(waits->state, qeff::kStateReady);

    qeff::EffectRecord idle;
    qeff::effect_table().idle.push_back(&idle);
    qeff::effect_table().by_copy[5] = &idle;
    EXPECT_EQ(engine.reset_effect_lists(), 0);
    EXPECT_TRUE(qeff::effect_table().idle.empty());
    EXPECT_TRUE(qeff::effect_table().by_copy.empty());

    qeff::anim_table().loaded = 1;
    engine.unload_effects();
    EXPECT_EQ(qeff::anim_table().count(), 0);
    EXPECT_EQ(qeff::anim_table().loaded, 0);
    for (const char* label : {"engine.vt+0x230", "engine.vt+0x234", "engine.vt+0x248", "engine.vt+0x2e4",
                              "engine.vt+0x6d4", "engine.vt+0x9b8"})
        EXPECT_EQ(engine.unported_log().counts().count(label), 0u) << label;
    qcls::scene_reset();
}

// Slot 371 asks the controls of the vehicle that the handle names for their
// first operation, the one without arguments; a handle naming no vehicle, or
// a vehicle without controls, asks nothing.
TEST(FacadeVehicleController, AsksTheVehiclesControlsTheirFirstOperation) {
    struct Probe : korv3::MechControls {
        mutable int asked = 0;
        const float* reticle() const override {
            ++asked;
            return nullptr;
        }
    };
    Facade facade;
    korv3::VehicleRecord vehicle;
    Probe probe;
    vehicle.controls = &probe;
    const std::uint32_t h = facade.handle_for(&vehicle);
    facade.vehicle_controller_call(h, 5, 6);
    EXPECT_EQ(probe.asked, 1);
    facade.vehicle_controller_call(h + 100, 5, 6);
    facade.vehicle_controller_call(0, 0, 0);
    EXPECT_EQ(probe.asked, 1);
    vehicle.controls = nullptr;
    facade.vehicle_controller_call(h, 5, 6);
    EXPECT_EQ(probe.asked, 1);
    facade.drop_handle(&vehicle);

    // The player's controls answer where their reticle lies; the others none.
    korv3::PlayerControls player;
    EXPECT_EQ(player.reticle(), &player.pointer[2]);
    EXPECT_EQ(korv3::MechControls{}.reticle(), nullptr);
}

}  // namespace
