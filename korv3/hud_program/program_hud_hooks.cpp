#include "korv3/hud_program/program_hud_hooks.h"

#include "korv3/engine/entities/entity_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qin/command_map.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/view.h"
#include "draxel/qtwod/image.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/screen.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/entity_facts.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/waynet.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/lance_display.h"
#include "korv3/landmines/landmines.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_helpers.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/net/remote_entities.h"
#include "korv3/options/video_modes.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/sound/mech_sounds.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

// The name text of the engine object a handle names: a navigation point's
// name, a vehicle record's, a scene node's. "" for 0, a handle that names
// none of them, a nameless point or without a wired engine. The text lives
// as long as the object.
const char* object_name_of_handle(ObjectHandle handle) {
    GameEngine* engine = wired_engine();
    if (engine == nullptr || handle == kNoHandle) return "";
    if (const WaynetPoint* point = engine->object_for_handle<WaynetPoint>(handle))
        return point->has_name ? point->name_text.c_str() : "";
    if (const VehicleRecord* record = engine->object_for_handle<VehicleRecord>(handle)) return record->name_text;
    if (const qcls::Node* node = engine->object_for_handle<qcls::Node>(handle)) return node->name;
    return "";
}

// The view's answers while there is no camera to ask.
constexpr float kNoCameraClip = 1.0f;
constexpr float kNoCameraFov = 1.0471976f;  // 60 degrees

// The factor of the speed readout: the one the gait scales the throttle by,
// negative in reverse. Below the moving threshold of the mech's movement data
// (where a turn on the spot holds the throttle, just under it, so that the
// mech steps round, and where a throttle let go runs down at last) the legs
// carry the mech nowhere, and the readout is 0.
// Differs from the old game: the readout showed the turning step and the
// throttle's tail as a crawl of one or two kph while the mech stood.
float speed_factor(const VehicleRecord& vehicle) {
    const float throttle = vehicle.controls != nullptr ? vehicle.controls->throttle : 0.0f;
    if (std::fabs(throttle) < vehicle.mech_motion.chassis.step) return 0.0f;
    const float factor = vehicle.mech_motion.smoothed_factor;
    return throttle < 0.0f ? -factor : factor;
}

class ProgramHudHooks final : public HudHooks {
public:
    // ---- Report channel and base.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        if (auto* entry = mech_sim_callbacks().unported; entry != nullptr) {
            entry(name, args.empty() ? 0u : args[0].value);
        }
        return 0;
    }
    void debug_report(Hud* layer) override {
        const qgame::UnportedArg arg{old_address(layer), nullptr};
        unported("0x0043c820.debug", qgame::UnportedArgs{&arg, &arg + 1});
    }
    void set_view_value(std::int32_t, std::uint8_t) override {}
    // The mech module's projection, clamped to the screen's edges, through
    // the drawing camera. Differs from the old game: it went through the
    // matrix stack's top, which held the camera's matrix there, while here the
    // views are computed and drawn inside pushed slots and the top holds no
    // camera between frames (every point then read as behind the viewer).
    std::uint32_t world_to_screen(const float* point, float* out) override {
        qmath::Matrix43 slot;
        qmath::matrix_push(&slot);
        qmath::matrix_load_camera();
        const auto edges = static_cast<std::uint32_t>(screen_point(point, out));
        qmath::matrix_pop();
        return edges;
    }
    std::int32_t view_value(const void*) override { return 0; }

    // ---- Kept modes.
    std::int32_t mfd_mode() override { return mfd_mode_; }
    void set_mfd_mode(std::int32_t mode) override { mfd_mode_ = mode; }
    std::int32_t target_mode() override { return target_mode_; }
    void set_target_mode(std::int32_t mode) override { target_mode_ = mode; }

    // ---- Mission data.
    bool has_score_board() override {
        const auto& ask = hud_program_services().has_score_board;
        return ask ? ask() : false;
    }
    MissionInfo mission_info() override {
        const HudProgramServices& services = hud_program_services();
        MissionInfo info;
        if (services.objectives) info.objectives = services.objectives();
        if (wired_engine() != nullptr) info.failed = mission_state().failed;
        info.engine_mode = engine_mode();
        if (services.game_values) services.game_values(info.value_a, info.value_b);
        if (info.engine_mode == 2) {
            std::int32_t team = 0;
            info.net_game = services.net_game ? services.net_game(team) : nullptr;
            info.value_a = info.net_game != nullptr && team < 4 ? team + 1 : 0;
        }
        return info;
    }
    std::string command_key_name(std::int32_t command) override {
        char name[40] = "";
        qin::key_name(qin::command_first_key(command), name, sizeof name);
        return name;
    }
    std::vector<std::string> score_lines() override {
        const HudProgramServices& services = hud_program_services();
        if (!services.has_score_board || !services.has_score_board() || !services.score_lines) return {};
        return services.score_lines();
    }
    const char* game_text(std::int32_t id) override {
        const qloc::IdToTextFn text_of = qloc::callbacks().id_to_text;
        const char* text = text_of != nullptr ? text_of(id) : nullptr;
        return text != nullptr ? text : "";
    }
    const char* format_text(std::int32_t id, std::span<const char* const> args) override {
        qloc::text(kept_text_, id, args);
        return kept_text_.c_str();
    }

    // ---- Nav lists.
    std::uint32_t nav_list_new(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t a,
                               std::int32_t b) override {
        last_nav_ += 16u;
        auto labels = [this](std::int32_t row) { return game_text(3899 + row); };
        nav_lists_[last_nav_] = std::make_unique<LanceDisplay>(x, y, height, a, b, labels);
        return last_nav_;
    }
    void nav_list_delete(std::uint32_t nav) override { nav_lists_.erase(nav); }
    void nav_list_show(std::uint32_t nav, VehicleRecord* vehicle) override {
        show_status(nav, vehicle, false);
    }
    void nav_list_show_b(std::uint32_t nav, VehicleRecord* vehicle) override {
        show_status(nav, vehicle, true);
    }
    void nav_list_layout(std::uint32_t nav, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                         std::int32_t e) override {
        if (LanceDisplay* display = nav_display(nav); display != nullptr) display->set_layout(a, b, c, d, e);
    }
    void nav_list_tick(std::uint32_t nav, float dt) override {
        if (LanceDisplay* display = nav_display(nav); display != nullptr) display->tick(dt);
    }
    const HudRect* nav_list_rect(std::uint32_t nav) override {
        static HudRect result;
        const LanceDisplay* display = nav_display(nav);
        result = display != nullptr ? display->rect_of() : HudRect{};
        return &result;
    }
    const char* nav_name(std::uint32_t handle) override { return object_name_of_handle(handle); }

    // ---- Mission map.
    bool has_mission_map() override { return mission_map() != nullptr; }
    MissionMap* mission_map() override { return korv3::mission_map(); }
    float mission_map_value(std::int32_t) override {
        // The map's scale: positive for every placed map, 0 for the empty one.
        const MissionMap* map = mission_map();
        return map != nullptr ? map->mpp : 0.0f;
    }
    std::uint32_t mission_map_find(const char* pattern) override {
        return static_cast<std::uint32_t>(mission_map_by_pattern(pattern));
    }
    void set_mission_map(std::uint32_t handle) override {
        choose_mission_map(static_cast<std::int32_t>(handle));
    }

    // ---- Scene nodes and cameras. A bad handle passes a null node, which
    // the scene reports and ignores.
    std::uint32_t window_node_new() override { return hand_out(qcls::window_create()); }
    std::uint32_t camera_node_new() override { return hand_out(qcls::camera_create()); }
    // The node leaves the scene and its handle names nothing from then on.
    void node_delete(std::uint32_t handle) override {
        qcls::Node* node = resolve(handle);
        // A scene already freed (the program's end) took the node with it.
        const std::int32_t index = node != nullptr ? qcls::node_index_of(node) : -1;
        if (index < 0 || !qcls::node_in_use(index)) return;
        // The scene's current camera must not be left on the freed data.
        if (node->class_type == qcls::kClassCamera &&
            qcls::current_camera()->current == qcls::camera_data(node))
            qcls::current_camera()->current = nullptr;
        nodes_[handle - kNodeHandleBase] = nullptr;
        (void)qcls::node_delete(node);
    }
    void node_set_name(std::uint32_t node, const char* name) override {
        qcls::node_set_name(resolve(node), name);
    }
    void window_set_size(std::uint32_t node, std::int32_t width, std::int32_t height) override {
        qcls::window_set_resolution(resolve(node), width, height);
    }
    void window_set_origin(std::uint32_t node, std::int32_t left, std::int32_t top) override {
        qcls::window_set_origin(resolve(node), left, top);
    }
    void camera_set_window(std::uint32_t camera, std::uint32_t window) override {
        qcls::camera_set_window(resolve(camera), resolve(window));
    }
    // The world a camera sees. The HUD's views name the main camera's world
    // by that camera's window (camera_window), as the world calls below do;
    // the window stands for the world its camera draws. Anything else that
    // is no world changes nothing, as for the fog and apply calls.
    void camera_set_world(std::uint32_t camera, std::uint32_t world) override {
        qcls::Node* target = world_of(world);
        if (target == nullptr) {
            const qcls::CameraData* active = active_camera();
            qcls::Node* node = resolve(world);
            if (active != nullptr && node != nullptr && node == active->window) target = active->world;
        }
        if (target != nullptr) qcls::camera_set_world(resolve(camera), target);
    }
    void camera_set_zones(std::uint32_t camera, std::uint32_t zones) override {
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(zones), static_cast<std::uint8_t>(zones >> 8),
            static_cast<std::uint8_t>(zones >> 16), static_cast<std::uint8_t>(zones >> 24)};
        qcls::camera_set_zones(resolve(camera), bytes);
    }
    void camera_set_range(std::uint32_t camera, float d) override {
        // The range and 1 / (d * d), after the scene's class check.
        qcls::camera_set_lod_scale(resolve(camera), d);
    }
    void camera_set_fov(std::uint32_t camera, float h, float v) override {
        qcls::camera_set_fov(resolve(camera), h, v);
    }
    void camera_set_clip(std::uint32_t camera, float near_clip, float far_clip) override {
        qcls::camera_set_clip(resolve(camera), near_clip, far_clip);
    }
    void camera_set_position(std::uint32_t node, const float* p) override {
        qcls::camera_set_translate(resolve(node), p[0], p[1], p[2]);
    }
    void camera_set_angles(std::uint32_t node, const float* a) override {
        qcls::camera_set_rotate(resolve(node), a[0], a[1], a[2]);
    }
    void node_set_active(std::uint32_t node, bool on) override {
        gwNodeSetActive(resolve(node), on ? 1u : 0u);
    }
    void camera_set_flag(std::uint32_t node, bool flag) override {
        qcls::Node* camera = resolve(node);
        if (qcls::node_check_class(camera, qcls::kClassCamera, qcls::kSrcClass, __LINE__) != 0) return;
        qcls::CameraData* data = qcls::camera_data(camera);
        if (data == nullptr) return;
        data->flags = flag ? (data->flags | 0x08u) : (data->flags & ~0x08u);
    }
    void window_area(std::uint32_t camera, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                     std::int32_t* height) override {
        std::int32_t area[4] = {0, 0, 1, 1};
        qcls::Node* node = resolve(camera);
        const qcls::CameraData* data =
            node != nullptr && node->class_type == qcls::kClassCamera ? qcls::camera_data(node) : nullptr;
        if (data != nullptr && data->window != nullptr) {
            qcls::window_get_origin(data->window, &area[0], &area[1]);
            qcls::window_get_resolution(data->window, &area[2], &area[3]);
        }
        if (x != nullptr) *x = area[0];
        if (y != nullptr) *y = area[1];
        if (width != nullptr) *width = area[2];
        if (height != nullptr) *height = area[3];
    }
    void world_fog_range(std::uint32_t node, float* near_fog, float* far_fog) override {
        float range[2] = {0.0f, 0.0f};
        if (qcls::Node* world = world_of(node); world != nullptr)
            qcls::world_get_fog_range(world, &range[0], &range[1]);
        if (near_fog != nullptr) *near_fog = range[0];
        if (far_fog != nullptr) *far_fog = range[1];
    }
    void world_set_fog_range(std::uint32_t node, float near_fog, float far_fog) override {
        if (qcls::Node* world = world_of(node); world != nullptr)
            qcls::world_set_fog_range(world, near_fog, far_fog);
    }
    void world_apply(std::uint32_t node) override {
        if (qcls::Node* world = world_of(node); world != nullptr) qcls::world_update(world);
    }
    float normalise_vector(float* v) override { return qmath::vec3_normalize(v); }
    void camera_update(std::uint32_t* node) override {
        qcls::Node* camera = node != nullptr ? resolve(*node) : nullptr;
        if (camera == nullptr || camera->class_type != qcls::kClassCamera || camera->class_data == nullptr)
            return;
        qmath::Matrix43 slot;
        qmath::matrix_push(&slot);
        qcls::camera_compute_view(camera, nullptr);
        qmod::view_set_camera(camera);
        qmath::matrix_pop();
    }
    // The active camera (the camera control's) becomes the drawing camera
    // with its view brought up to date; nothing without one.
    void view_update() override {
        qcls::Node* camera = active_camera_node();
        if (camera == nullptr) return;
        qmath::Matrix43 slot;
        qmath::matrix_push(&slot);
        qcls::camera_compute_view(camera, nullptr);
        qmod::view_set_camera(camera);
        qmath::matrix_pop();
    }
    // A screen point (render pixels, the inverse of its depth) back into the
    // world through the drawing camera that view_update made current.
    // Differs from the old game: it went through the matrix stack's top, which
    // nothing here holds once the view is computed, and gave the origin.
    void project_point(const float* point, float* out) override {
        qmath::unproject_points_world(point, out, 1);
    }
    // The mission's clock, as the mission steps it into the mech module's
    // player record: the cockpit timer counts from the mission's start.
    float game_clock(std::int32_t) override { return mech_player_refs().clock; }
    std::uint32_t main_camera() override { return kActiveCamera; }
    std::uint32_t camera_window(std::uint32_t camera) override {
        qcls::CameraData* data = camera == kActiveCamera ? active_camera() : nullptr;
        return data != nullptr ? hand_out(data->window) : 0u;
    }

    // ---- The view: the active camera's values, neutral ones without it.
    void view_clip(float* near_clip, float* far_clip) override {
        const qcls::CameraData* data = active_camera();
        if (near_clip != nullptr) *near_clip = data != nullptr ? data->clip_near : kNoCameraClip;
        if (far_clip != nullptr) *far_clip = data != nullptr ? data->clip_far : kNoCameraClip;
    }
    float view_fov() override {
        const qcls::CameraData* data = active_camera();
        return data != nullptr ? data->fov[0] : kNoCameraFov;
    }
    void view_position(float* out) override {
        const qcls::CameraData* data = active_camera();
        for (int i = 0; i < 3; ++i) out[i] = data != nullptr ? data->world_position[i] : 0.0f;
    }
    float view_direction(float* out) override {
        const qcls::CameraData* data = active_camera();
        const float pitch = data != nullptr ? data->world_angles[0] : 0.0f;
        const float heading = data != nullptr ? data->world_angles[1] : 0.0f;
        out[1] = std::sin(pitch);
        out[0] = -std::cos(pitch) * std::sin(heading);
        out[2] = -std::cos(pitch) * std::cos(heading);
        return std::cos(heading);
    }
    std::uint32_t view_zone() override {
        const qcls::CameraData* data = active_camera();
        if (data == nullptr) return 0;
        return static_cast<std::uint32_t>(data->zones[0]) | static_cast<std::uint32_t>(data->zones[1]) << 8 |
               static_cast<std::uint32_t>(data->zones[2]) << 16 |
               static_cast<std::uint32_t>(data->zones[3]) << 24;
    }

    // ---- The segment test.
    std::int32_t segment_hits(std::int32_t, const float* from, const float* to,
                              std::uint8_t* buffer) override {
        const HudProgramServices& services = hud_program_services();
        if (!services.has_world || !services.has_world() || !services.segment) {
            buffer[0] = 0;
            return 1;
        }
        static std::uint8_t results[kSceneHitBufferBytes];
        std::memset(results, 0, kHitRecordsAt);
        const std::int32_t r = services.segment(from, to, results);
        buffer[0] = results[0];
        buffer[1] = results[1];
        const std::int32_t copied = std::min<std::int32_t>(results[0], kHudHitRecords);
        std::memcpy(buffer + kHitRecordsAt, results + kHitRecordsAt,
                    static_cast<std::size_t>(copied) * kHitRecordBytes);
        return r;
    }

    // ---- The HUD's small 3D views.
    void zoom_view_draw(HudView* view, float) override {
        if (view == nullptr) return;
        if (auto* mfd = dynamic_cast<HudMfdView*>(view); mfd != nullptr) {
            draw_vehicle_view(*mfd);
            return;
        }
        // Any other view: its camera draws its own world, without the frame step.
        qcls::Node* camera = camera_of(view->camera);
        if (view->hardware != 0 && camera != nullptr) qmod::draw_camera_tiled(camera, 0);
    }
    void view_draw(HudView* view, std::uint32_t node) override {
        if (view == nullptr) return;
        // The view's own update first; the hook carries no frame time.
        view->tick(0.0f);
        qcls::Node* camera = camera_of(view->camera);
        qcls::Node* tree = resolve(node);
        if (camera == nullptr || tree == nullptr) return;
        // The scene keeps no drawing flag on its windows, so none is cleared
        // and set again around the draw.
        qmod::draw_camera(camera, tree, view->hardware);
    }

    // ---- Entities: the HUD's entity is the engine object of a contact's
    // key: an entity record, or the handle of an entity that keeps none
    // (entity_of_handle below).
    void entity_damage_tint(ai::EntityRecord* entity, bool flag) override {
        EntityRecord* record = record_of(entity);
        // An entity without a record has no tint of its own to set.
        if (record == nullptr) return;
        if (record->type == EntityType::mech) {
            mech_damage_tint(*static_cast<VehicleRecord*>(record), flag);
            return;
        }
        if (const auto& tint = hud_program_services().entity_tint; tint) tint(entity, flag);
    }
    std::uint32_t entity_node(ai::EntityRecord* entity) override {
        if (const std::uint32_t bare = bare_handle(entity); bare != 0)
            return hand_out(entity_scene_node(bare, 0));
        const EntityRecord* record = record_of(entity);
        GameEngine* engine = wired_engine();
        if (record == nullptr || engine == nullptr || record->type == EntityType::player_target ||
            record->nodes[0] == 0)
            return 0;
        return hand_out(engine->object_for_handle<qcls::Node>(static_cast<ObjectHandle>(record->nodes[0])));
    }

    // ---- Sound.
    void play_vehicle_sound(Hud* layer, std::uint8_t code) override {
        VehicleRecord* vehicle = layer != nullptr ? layer->vehicle : nullptr;
        auto* play = mech_hud_callbacks().pilot_voice;
        if (vehicle == nullptr || play == nullptr) return;
        const std::uint32_t slot = code ^ 0x11u;
        void* sound = play(vehicle, static_cast<std::int32_t>(slot));
        // Differs from the old game: a code whose slot lies past the vehicle's
        // sound slots stored the sound past them; the sound is played and not kept.
        if (slot < vehicle->sounds.size()) vehicle->sounds[slot] = sound;
    }
    void mech_sound_start(std::int32_t index) override { mech_sound_play(index, 1.0f); }
    void mech_sound_switch(std::int32_t index, std::int32_t flag) override {
        if (mech_sound(index) == nullptr) return;
        if (flag == 0) {
            mech_sound_stop(index, false);
        } else if (mech_sound_instance(index) != nullptr) {
            mech_sound_stop(index, false);
            mech_sound_play(index, 1.0f);
        }
    }
    bool mech_sound_playing(std::int32_t index) override { return mech_sound_instance(index) != nullptr; }

    // ---- The reticle's lock and the game's flags.
    void set_record_byte(WeaponGroups* groups, std::uint8_t value) override {
        // Differs from the old game: a null set was written through; nothing happens.
        if (groups != nullptr) groups->locking_on = value != 0;
    }
    std::int32_t record_state(void* object) override {
        const auto& linked = hud_program_services().state_link;
        return object != nullptr && linked && linked(object) ? 2 : 0;
    }
    bool option_flag_a() override {
        const auto& flag = hud_program_services().option_flag_a;
        return flag ? flag() : false;
    }
    bool option_flag_b() override {
        const auto& flag = hud_program_services().option_flag_b;
        return flag ? flag() : false;
    }
    bool net_registry_value() override { return remote_entity_registry().handlers_installed != 0; }
    std::int32_t screen_mode() override { return video_mode(); }

    // ---- Vehicles. Differs from the old game: every operation here answers
    // its neutral value (0, null, false) for a null object or an index past
    // its list instead of reading through it.
    bool is_shut_down(VehicleRecord* vehicle) override { return vehicle != nullptr && vehicle->is_shut_down(); }
    std::int32_t mech_tech(VehicleRecord* vehicle) override {
        if (vehicle == nullptr) return 3;
        return vehicle->tech == 1 || vehicle->tech == 2 ? vehicle->tech : 3;
    }
    WeaponGroups* weapon_groups(VehicleRecord* vehicle) override {
        return vehicle != nullptr ? vehicle->weapon_groups : nullptr;
    }
    std::int32_t equipment_count(VehicleRecord* vehicle, std::int32_t kind) override {
        if (vehicle == nullptr || kind < 0 || kind >= static_cast<std::int32_t>(vehicle->equipment_counts.size()))
            return 0;
        return vehicle->equipment_counts[static_cast<std::size_t>(kind)];
    }
    float mech_value(VehicleRecord* vehicle, std::int32_t code) override {
        if (vehicle == nullptr) return 0.0f;
        switch (code) {
        // The speed readout is 3.6 x value(1304) x |value(1320) x throttle|:
        // the factor the motion step scales the throttle by (heat, legs,
        // reverse; smoothed as the gait reads it) and the speed the motions
        // are given for a full throttle (the top speed, lowered as the legs
        // are hit), so that the gauge reads the speed the legs move the mech.
        case 1304:
            return speed_factor(*vehicle);
        case 1320:
            return vehicle->speed_scale;
        case 1364:
            return vehicle->heat;
        case 1368:
            return vehicle->heat_added;
        case 1372:
            return vehicle->dissipation;
        case 1388:
            return vehicle->coolant;
        default:
            return 0.0f;
        }
    }
    VehicleRecord* player(VehicleRecord*) override { return mech_player_refs().vehicle; }
    bool hud_alt_colours(VehicleRecord* vehicle) override {
        return vehicle != nullptr && (vehicle->status_bits & 0x04u) != 0;
    }
    const char* pilot_name(VehicleRecord* vehicle) override {
        // Differs from the old game: a null vehicle was called through; it answers empty text.
        return mech_pilot_name(vehicle);
    }
    float part_health(VehicleRecord* vehicle, std::int32_t code, std::int32_t which) override {
        // Differs from the old game: a null vehicle was read through; it answers 0.
        if (vehicle == nullptr) return 0.0f;
        MechPart* part = nullptr;
        switch (code) {
            case 908:
                part = vehicle->legs[0];
                break;
            case 912:
                part = vehicle->legs[1];
                break;
            case 916:
                part = vehicle->arms[0];
                break;
            case 920:
                part = vehicle->arms[1];
                break;
            case 924:
                part = vehicle->torso;
                break;
            default:
                part = vehicle->head;
                break;
        }
        // A part's health is its structure: 1 whole, 0 destroyed (the
        // damage view's colours are chosen from it). Its structure scale is
        // 100 over the part's structure points, which no colour band fits.
        return part != nullptr ? part->structure(which) : 1.0f;
    }
    const char* mech_name(std::int32_t index) override {
        if (const char* title = mod_mech_title(index); title != nullptr) return title;
        if (index > 18) return "notmech";
        // Differs from the old game: a negative index read a text before the table's names.
        if (index < 0) return "notmech";
        return game_text(3458 + index);
    }
    const char* group_name(std::int32_t kind) override {
        // Differs from the old game: a negative kind read a text before the equipment names.
        if (kind > 14 || kind < 0) return "none";
        return game_text(454 + kind);
    }
    const char* part_name(std::int32_t number) override {
        static constexpr std::int32_t kTexts[8] = {404, 407, 408, 409, 410, 403, 406, 405};
        static constexpr const char* kNames[7] = {"Left Hand", "Right Hand", "Left Calf", "Right Calf",
                                                  "Left Foot", "Right Foot", "Hip"};
        if (number >= 1 && number <= 8) return game_text(kTexts[number - 1]);
        if (number >= 9 && number <= 15) return kNames[number - 9];
        return "none";
    }
    std::int32_t mech_index(VehicleRecord* vehicle) override { return vehicle_mech_index(vehicle); }
    float vehicle_value_a(VehicleRecord* vehicle) override {
        const auto& read = hud_program_services().vehicle_value_a;
        return vehicle != nullptr && read ? read(vehicle) : 0.0f;
    }
    std::int32_t vehicle_value_b(VehicleRecord* vehicle) override {
        const auto& read = hud_program_services().vehicle_value_b;
        return vehicle != nullptr && read ? read(vehicle) : 0;
    }
    std::int32_t vehicle_flag_a(VehicleRecord* vehicle) override {
        const auto& read = hud_program_services().vehicle_flag_a;
        return vehicle != nullptr && read ? read(vehicle) : 0;
    }
    const char* vehicle_label(VehicleRecord* vehicle) override {
        const auto& read = hud_program_services().vehicle_label;
        return vehicle != nullptr && read ? read(vehicle) : nullptr;
    }
    std::int32_t vehicle_state_flags(VehicleRecord* vehicle) override {
        return vehicle != nullptr ? vehicle->status_bits : 0;
    }
    float jump_fuel(VehicleRecord* vehicle) override {
        return vehicle != nullptr ? vehicle->jump_fuel : 0.0f;
    }
    float controls_value_a(VehicleRecord* vehicle) override {
        const auto& read = hud_program_services().controls_value_a;
        return vehicle != nullptr && vehicle->controls != nullptr && read ? read(vehicle) : 0.0f;
    }
    float throttle(VehicleRecord* vehicle) override {
        return vehicle != nullptr && vehicle->controls != nullptr ? vehicle->controls->throttle : 0.0f;
    }
    void vehicle_heading(VehicleRecord* vehicle, float* out) override {
        out[0] = vehicle != nullptr ? vehicle->flat_forward[0] : 0.0f;
        out[1] = 0.0f;
        out[2] = vehicle != nullptr ? vehicle->flat_forward[2] : 0.0f;
    }
    void cockpit_direction(VehicleRecord* vehicle, float* out) override {
        const auto& read = hud_program_services().cockpit_direction;
        if (vehicle != nullptr && read && read(vehicle, out)) return;
        vehicle_heading(vehicle, out);
    }
    ai::EntityRecord* vehicle_target_link(VehicleRecord* vehicle) override {
        const auto& read = hud_program_services().target_link;
        return vehicle != nullptr && read ? read(vehicle) : nullptr;
    }
    // The body part the vehicle aims at: the chosen part type, 0 for none.
    std::int32_t targeted_part(VehicleRecord* vehicle) override {
        return vehicle != nullptr && vehicle->chosen_part != 0 ? vehicle->chosen_part : -1;
    }
    bool targeted_part_point(VehicleRecord* vehicle, float* out) override {
        if (targeted_part(vehicle) == -1) return false;
        std::copy(std::begin(vehicle->part_aim), std::end(vehicle->part_aim), out);
        return true;
    }
    bool part_targeting(VehicleRecord* vehicle, std::int32_t value) override {
        const auto& call = hud_program_services().part_targeting;
        return call ? call(vehicle, value) : false;
    }
    bool linked_record(VehicleRecord* vehicle, std::uint8_t* byte, std::int32_t* value) override {
        const auto& read = hud_program_services().linked_record;
        std::uint8_t b = 0;
        std::int32_t count = 0;
        if (vehicle == nullptr || !read || !read(vehicle, b, count)) return false;
        if (byte != nullptr) *byte = b;
        if (value != nullptr) *value = count;
        return true;
    }
    std::int32_t friendly_sides(VehicleRecord* vehicle) override {
        return vehicle != nullptr ? static_cast<std::int32_t>(vehicle->block.friends) : 0;
    }
    std::int32_t hostile_sides(VehicleRecord* vehicle) override {
        return vehicle != nullptr ? static_cast<std::int32_t>(vehicle->block.hostiles) : 0;
    }

    // ---- Radar. Differs from the old game: a null vehicle or a contact index
    // past the list was read through; they answer 0, null or zeros.
    // The range the vehicle asked for (its radar key's 500 m, 1 km or 2 km),
    // not the one in force: a network game's or Instant Action's player
    // senses at 50 km, and a radar of that scale drew every mech within a
    // kilometre on its centre, on top of each other.
    float radar_range(VehicleRecord* vehicle) override {
        return vehicle != nullptr ? vehicle->block.range_wanted : 0.0f;
    }
    void vehicle_orientation(VehicleRecord* vehicle, float* out) override {
        for (int i = 0; i < 4; ++i) out[i] = vehicle != nullptr ? vehicle->orientation[i] : 0.0f;
    }
    std::int32_t contact_count(VehicleRecord* vehicle) override {
        return vehicle != nullptr ? static_cast<std::int32_t>(vehicle->block.contacts.size()) : 0;
    }
    ai::Contact* contact_at(VehicleRecord* vehicle, std::int32_t index) override {
        if (index < 0 || index >= contact_count(vehicle)) return nullptr;
        return vehicle->block.contacts[static_cast<std::size_t>(index)];
    }
    bool radar_shows_all(VehicleRecord* vehicle) override {
        const auto& cheat = hud_program_services().radar_cheat;
        return vehicle != nullptr && vehicle == player(nullptr) && cheat && cheat();
    }
    // The live mechs of the sensors' list that are not the vehicle and not
    // already among its contacts (only mechs carry a vehicle record).
    std::vector<ai::EntityRecord*> other_vehicles(VehicleRecord* vehicle) override {
        std::vector<ai::EntityRecord*> out;
        for (const ai::EntityHandle handle : ai::sensor_entities()) {
            EntityRecord* record = entity_record(handle);
            if (record == nullptr || record == vehicle || record->type != EntityType::mech ||
                !entity_alive(handle))
                continue;
            const bool sensed =
                vehicle != nullptr &&
                std::any_of(vehicle->block.contacts.begin(), vehicle->block.contacts.end(),
                            [&](const ai::Contact* c) { return c != nullptr && c->entity == handle; });
            if (!sensed) out.push_back(entity_of(record));
        }
        return out;
    }

    // ---- Targets and contacts. Differs from the old game: a null vehicle,
    // holder, contact or entity was read through; each answers null, 0 or false.
    TargetHolder* target_holder(VehicleRecord* vehicle) override {
        return vehicle != nullptr ? &vehicle->block.target : nullptr;
    }
    ai::EntityRecord* target_entity(TargetHolder* holder) override {
        return target_entity_b(held_entity(holder));
    }
    ai::EntityRecord* target_entity_b(ai::Contact* contact) override {
        return contact != nullptr ? entity_of_handle(contact->key) : nullptr;
    }
    ai::EntityRecord* target_entity_c(ai::Contact* contact) override { return target_entity_b(contact); }
    ai::EntityRecord* handle_entity(ai::Contact* contact) override {
        return contact != nullptr ? entity_of_handle(contact->entity) : nullptr;
    }
    VehicleRecord* vehicle_record_of(ai::Contact* contact) override {
        return vehicle_of_entity(target_entity_b(contact));
    }
    // Only mechs carry a vehicle record.
    bool is_vehicle(ai::EntityRecord* entity) override { return vehicle_of_entity(entity) != nullptr; }
    VehicleRecord* vehicle_of_entity(ai::EntityRecord* entity) override {
        EntityRecord* record = record_of(entity);
        return record != nullptr && record->type == EntityType::mech ? static_cast<VehicleRecord*>(record)
                                                                     : nullptr;
    }
    const char* entity_display_name(ai::EntityRecord* entity) override {
        return entity != nullptr ? entity_name(handle_of_entity(entity)) : nullptr;
    }
    bool target_destroyed(ai::EntityRecord* entity) override {
        const EntityRecord* record = record_of(entity);
        return record != nullptr && record->type == EntityType::target && (record->flags & 1u) == 0;
    }
    float entity_height(ai::Contact* contact) override {
        return contact != nullptr ? entity_facts()->height(contact->key) : 0.0f;
    }
    std::int32_t entity_side_bits(ai::EntityRecord* entity) override {
        if (entity == nullptr) return 0;
        return static_cast<std::int32_t>(entity_facts()->side_bits(handle_of_entity(entity)));
    }
    void* entity_icon(ai::EntityRecord* entity, std::int32_t allegiance) override {
        GameEngine* engine = wired_engine();
        if (entity == nullptr || engine == nullptr) return nullptr;
        const std::uint32_t handle = entity_icon_of(handle_of_entity(entity), allegiance);
        return handle != 0 ? engine->object_for_handle<qimg::Image>(static_cast<ObjectHandle>(handle))
                           : nullptr;
    }
    void* vehicle_target(void* object) override {
        const auto& target = hud_program_services().model_target;
        return object != nullptr && target ? target(object) : nullptr;
    }
    // A mech or live entity of the sensors' list, or a mission target
    // record: its active byte.
    // Differs from the old game: any other object was read at its ninth byte;
    // it is reported and answers false without being read.
    bool is_active_object(void* object) override {
        if (object != nullptr) {
            for (const ai::EntityHandle handle : ai::sensor_entities()) {
                const EntityRecord* record = entity_record(handle);
                if (record != nullptr && record == object) return record->active != 0;
            }
            for (const EntityRecord* record : target_list()) {
                if (record != nullptr && record == object) return record->active != 0;
            }
        }
        const qgame::UnportedArg arg{old_address(object), nullptr};
        unported("object+8", qgame::UnportedArgs{&arg, &arg + 1});
        return false;
    }
    bool holds_target(TargetHolder* holder) override { return holder != nullptr && *holder != nullptr; }
    ai::Contact* held_entity(TargetHolder* holder) override { return holder != nullptr ? *holder : nullptr; }
    float target_range(ai::Contact* contact) override {
        if (contact == nullptr) return 0.0f;
        if (contact->w < 0.0f) {
            const float d[3] = {contact->dx, contact->dy, contact->dz};
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            contact->w = length;
            for (int i = 0; i < 3; ++i) contact->direction[i] = length != 0.0f ? d[i] / length : d[i];
        }
        return contact->w;
    }
    void record_position(ai::Contact* contact, float* out) override {
        for (int i = 0; i < 3; ++i) out[i] = contact != nullptr ? contact->direction[i] : 0.0f;
    }
    bool contact_flag(ai::Contact* contact) override { return contact != nullptr && (contact->flags & 1u) != 0; }
    bool same_entity(ai::Contact* a, ai::Contact* b) override {
        return a != nullptr && b != nullptr && a->entity == b->entity;
    }
    // A blip is a picture of the facts or the waynet; the radar places it
    // and draws it at that place when it updates it.
    void icon_place(void* icon, std::int32_t x, std::int32_t y) override {
        if (icon == nullptr) return;
        forget_ended_mission();
        std::unique_ptr<qtwod::Image>& blip = blips_[icon];
        if (blip == nullptr) {
            blip = std::make_unique<qtwod::Image>(static_cast<qimg::Image*>(icon), x, y, true);
        } else {
            blip->move_to(x, y);
        }
    }
    std::int32_t icon_update(void* icon) override {
        // Differs from the old game: a null icon was called through; it answers 0.
        if (icon == nullptr) return 0;
        if (const auto placed = blips_.find(icon); placed != blips_.end()) placed->second->tick(0.0f);
        // The facts give their icons as pictures behind engine handles; a
        // class's icon that is not made (handle 0) matches nothing.
        GameEngine* engine = wired_engine();
        EntityFacts* facts = entity_facts();
        for (std::int32_t allegiance = 0; allegiance <= 2; ++allegiance) {
            for (std::int32_t icon_class = 1; icon_class <= 4; ++icon_class) {
                const std::uint32_t handle = facts->icon(icon_class, allegiance);
                if (handle == 0 || engine == nullptr) continue;
                if (engine->object_for_handle<qimg::Image>(static_cast<ObjectHandle>(handle)) == icon)
                    return icon_class - 1;
            }
        }
        return icon == waynet_icon(0) || icon == waynet_icon(1) ? 4 : 0;
    }
    std::uint32_t region_list(bool outside) override {
        const auto& regions = hud_program_services().player_regions;
        if (!regions) return 0;
        const char* prefix = outside ? "reg_outside_" : "reg_inside_";
        const std::size_t length = outside ? 12 : 11;
        void* found = nullptr;
        for (const auto& [region, name] : regions()) {
            if (name != nullptr && std::strncmp(name, prefix, length) == 0) found = region;
        }
        return found != nullptr ? hand_out_region(found) : 0u;
    }

    // ---- Positions; each writes three floats, zeros where nothing is found.
    // Differs from the old game: a null vehicle or entity was read through
    // by several of them; every one answers zeros (or false) for it.
    void motion_position(VehicleRecord* vehicle, float* out) override {
        zero(out);
        if (vehicle == nullptr) return;
        if (auto* entry = mech_motion_callbacks().vehicle_position; entry != nullptr) {
            if (const float* p = entry(vehicle); p != nullptr) std::copy(p, p + 3, out);
            return;
        }
        if (vehicle->transform != nullptr) std::copy(vehicle->transform + 9, vehicle->transform + 12, out);
    }
    void vehicle_position(VehicleRecord* vehicle, float* out) override {
        EntityRecord* record = base_of(vehicle);
        zero(out);
        if (const std::uint32_t bare = bare_handle(vehicle); bare != 0) entity_position_by_kind(bare, out);
        if (record == nullptr) return;
        if (record->type == EntityType::mech) {
            motion_position(vehicle, out);
            return;
        }
        entity_position_by_kind(entity_handle(record), out);
    }
    void entity_world_position(VehicleRecord* vehicle, float* out) override {
        EntityRecord* record = base_of(vehicle);
        zero(out);
        if (const std::uint32_t bare = bare_handle(vehicle); bare != 0)
            node_position(entity_scene_node(bare, 0), out);
        if (record == nullptr) return;
        if (record->type == EntityType::mech) {
            motion_position(vehicle, out);
            return;
        }
        node_position(entity_scene_node(entity_handle(record), 0), out);
    }
    void vehicle_world_position(VehicleRecord* vehicle, float* out) override {
        EntityRecord* record = base_of(vehicle);
        zero(out);
        if (const std::uint32_t bare = bare_handle(vehicle); bare != 0)
            node_position(entity_scene_node(bare, 0), out);
        if (record == nullptr) return;
        if (record->type != EntityType::mech) {
            node_position(entity_scene_node(entity_handle(record), 0), out);
            return;
        }
        // The translation of the mech's entity world matrix.
        if (const float* at = entity_world_matrix(vehicle); at != nullptr) {
            std::copy(at, at + 3, out);
            return;
        }
        motion_position(vehicle, out);
    }
    void entity_point(VehicleRecord* vehicle, float* out) override {
        EntityRecord* record = base_of(vehicle);
        zero(out);
        if (const std::uint32_t bare = bare_handle(vehicle); bare != 0 && entity_alive(bare))
            node_position(entity_scene_node(bare, 0), out);
        if (record == nullptr) return;
        if (record->type == EntityType::mech) {
            vehicle->refresh_pose();
            motion_position(vehicle, out);
            return;
        }
        const std::uint32_t handle = entity_handle(record);
        if (entity_alive(handle)) node_position(entity_scene_node(handle, 0), out);
    }
    void any_position(VehicleRecord* vehicle, float* out) override { entity_point(vehicle, out); }
    void entity_position(ai::EntityRecord* entity, float* out) override {
        zero(out);
        if (entity != nullptr) node_position(entity_scene_node(handle_of_entity(entity), 1), out);
    }
    bool target_position(ai::EntityRecord* entity, float* out) override {
        const EntityRecord* record = record_of(entity);
        if (record == nullptr || record->type != EntityType::target) return false;
        entity_position(entity, out);
        return true;
    }

    // ---- The aim ray's surfaces: the world's kind of the hit's material
    // (registered by the soils' names; 1 water, which the ray looks through).
    std::int32_t surface_kind(const void* hit) override {
        return hit != nullptr ? terrain_kind_of(static_cast<const HitRecord*>(hit)->material) : 0;
    }

    // ---- Regions, projectiles and mines. Differs from the old game: a bad
    // handle, or an index outside the region's points, the projectiles or
    // the mines, was read through; they answer 0, false or zeros.
    std::int32_t region_point_count(std::uint32_t list) override {
        return static_cast<std::int32_t>(region_points(list).size());
    }
    void region_point(std::uint32_t list, std::int32_t index, float* out) override {
        const std::vector<std::array<float, 3>> points = region_points(list);
        const bool inside = index >= 0 && static_cast<std::size_t>(index) < points.size();
        for (int i = 0; i < 3; ++i) out[i] = inside ? points[static_cast<std::size_t>(index)][i] : 0.0f;
    }
    bool projectile_at(std::int32_t index, float* out, std::uint8_t* byte) override {
        const auto& live = hud_program_services().projectiles;
        if (index < 0) return false;
        if (!live) {
            // The weapons' radar list: the shots of the player's side are
            // friendly, every other shot is hostile (side 1).
            const std::vector<RadarEntry>& shots = radar_shots();
            if (static_cast<std::size_t>(index) >= shots.size()) return false;
            const RadarEntry& entry = shots[static_cast<std::size_t>(index)];
            if (entry.shot == nullptr) return false;
            std::copy(std::begin(entry.shot->position), std::end(entry.shot->position), out);
            if (byte != nullptr) *byte = entry.friendly != 0 ? 0 : 1;
            return true;
        }
        const std::vector<HudProjectile> list = live();
        if (static_cast<std::size_t>(index) >= list.size()) return false;
        const HudProjectile& shot = list[static_cast<std::size_t>(index)];
        std::copy(std::begin(shot.position), std::end(shot.position), out);
        if (byte != nullptr) *byte = shot.hostile;
        return true;
    }
    std::int32_t mine_count() override { return static_cast<std::int32_t>(landmine_count()); }
    bool mine_at(std::int32_t index, float* out) override {
        const LandMine* mine = index >= 0 ? landmine_at(static_cast<std::size_t>(index)) : nullptr;
        out[0] = mine != nullptr ? mine->x : 0.0f;
        out[1] = mine != nullptr ? mine->y : 0.0f;
        out[2] = mine != nullptr ? mine->z : 0.0f;
        return mine != nullptr && (mine->active & 0xFF) != 0;
    }

    // ---- The mission map. Differs from the old game: a null map was read
    // through; it answers null, 0 or false.
    const std::int32_t* map_bounds(MissionMap* map) override {
        if (map == nullptr) return nullptr;
        map_bounds_[0] = map->clip.left;
        map_bounds_[1] = map->clip.top;
        map_bounds_[2] = map->clip.right;
        map_bounds_[3] = map->clip.bottom;
        return map_bounds_;
    }
    float map_scale(MissionMap* map) override { return map != nullptr ? map->mpp : 0.0f; }
    bool map_point(MissionMap* map, const float* point, std::int32_t* x, std::int32_t* y) override {
        return map != nullptr && map->world_to_pixel(point, x, y);
    }
    void map_tick(MissionMap* map, float dt) override {
        if (map != nullptr) map->tick(dt);
    }

    // ---- The nav point: the current point of the current waynet, when it
    // is a waynet point that is not hidden.
    void* nav_marker() override {
        Waynet* waynet = current_waynet(nullptr, nullptr);
        qnet::Element* node = waynet != nullptr ? waynet->node_at(waynet->current) : nullptr;
        auto* point = dynamic_cast<WaynetPoint*>(node);
        return point != nullptr && !point->hidden ? point : nullptr;
    }
    void* nav_marker_icon(void* marker) override {
        return marker != nullptr ? waynet_icon(point_of(marker)->field_base_point ? 1 : 0) : nullptr;
    }
    void nav_marker_position(void* marker, float* out) override {
        out[0] = out[1] = out[2] = 0.0f;
        if (marker != nullptr && !point_of(marker)->position(out)) out[0] = out[1] = out[2] = 0.0f;
    }
    const char* nav_marker_name(void* marker) override {
        const WaynetPoint* point = marker != nullptr ? point_of(marker) : nullptr;
        return point != nullptr && point->has_name ? point->name_text.c_str() : nullptr;
    }
    void waynet_refresh(void* object, const char* text) override {
        if (Waynet* waynet = current_waynet(object, text); waynet != nullptr) waynet->show_marker(true);
    }
    void waynet_switch(std::int32_t value, const char* text) override {
        if (Waynet* waynet = current_waynet(nullptr, text); waynet != nullptr) waynet->show_marker(value != 0);
    }

    // ---- Weapons.
    std::int32_t weapon_total(WeaponGroups* groups) override {
        return groups != nullptr ? static_cast<std::int32_t>(groups->weapons.size()) : 0;
    }
    std::int32_t fire_mode(WeaponGroups* groups) override { return groups != nullptr ? groups->fire_mode : 0; }
    std::int32_t selected_group(WeaponGroups* groups) override { return groups != nullptr ? groups->selected : -1; }
    WeaponGroup* group_at(WeaponGroups* groups, std::int32_t index) override {
        if (groups == nullptr || index < 0 || index >= kGroupCount) return nullptr;
        return &groups->groups[static_cast<std::size_t>(index)];
    }
    std::int32_t group_size(WeaponGroup* group) override { return group != nullptr ? group->count : 0; }
    Weapon* group_weapon(WeaponGroup* group, std::int32_t index) override {
        if (group == nullptr || index < 0 || index >= group->count || index >= kMaxWeapons) return nullptr;
        return group->weapons[static_cast<std::size_t>(index)];
    }
    Weapon* group_first_weapon(WeaponGroup* group) override { return group_weapon(group, 0); }
    Weapon* current_weapon(WeaponGroups* groups) override {
        WeaponGroup* group = selected(groups);
        return group_weapon(group, 0);
    }
    std::int32_t weapon_group_number(Weapon* weapon) override { return weapon != nullptr ? weapon->group_index : -1; }
    const char* weapon_name(Weapon* weapon) override {
        const char* name = weapon != nullptr && weapon->definition != nullptr ? weapon->definition->display_name
                                                                               : nullptr;
        return name != nullptr ? name : "";
    }
    // A weapon keeps its recharge up to date in its own step; the table
    // entry the list calls before reading it only answers a flag, so there
    // is nothing to refresh.
    void weapon_refresh(Weapon*) override {}
    // The weapon's own readiness: a gun's share of its recharge behind it, a
    // beam's charge (its units left over its capacity), so that the list's
    // fill runs down with a beam's discharge and up with its refill.
    float weapon_recharge(Weapon* weapon) override { return weapon != nullptr ? weapon->readiness() : 1.0f; }
    float weapon_damage(Weapon* weapon) override { return weapon != nullptr ? weapon->damage_level : 0.0f; }
    bool weapon_ready(Weapon* weapon) override { return weapon != nullptr && weapon->can_fire(); }
    // The weapon's rounds as it counts them: a beam's charge is no rounds
    // (-1, so the list shows no number for it), a gun's are its rounds left.
    std::int32_t weapon_ammo(Weapon* weapon) override { return weapon != nullptr ? weapon->rounds() : 0; }
    float projectile_speed(Weapon* weapon) override {
        return weapon != nullptr && weapon->definition != nullptr ? weapon->definition->velocity : 0.0f;
    }
    std::int32_t weapon_flags(Weapon* weapon) override {
        return weapon != nullptr && weapon->definition != nullptr
                   ? static_cast<std::int32_t>(weapon->definition->flags)
                   : 0;
    }
    float group_range(WeaponGroups* groups) override {
        WeaponGroup* group = selected(groups);
        if (group == nullptr) return 0.0f;
        float range = 0.0f;
        const std::int32_t n = groups->fire_mode == kFireGroup ? group->count : std::min(group->count, 1);
        for (std::int32_t i = 0; i < n; ++i) range = std::max(range, weapon_range(group_weapon(group, i)));
        return range;
    }
    bool group_needs_lock(WeaponGroups* groups) override {
        WeaponGroup* group = selected(groups);
        if (group == nullptr) return false;
        const std::int32_t n = groups->fire_mode == kFireGroup ? group->count : std::min(group->count, 1);
        for (std::int32_t i = 0; i < n; ++i) {
            const Weapon* w = group_weapon(group, i);
            if (w != nullptr && w->definition != nullptr && w->definition->lock_on_time > 0.0f) return true;
        }
        return false;
    }
    bool group_can_fire(WeaponGroups* groups) override {
        WeaponGroup* group = selected(groups);
        if (group == nullptr) return false;
        const std::int32_t n = groups->fire_mode == kFireGroup ? group->count : std::min(group->count, 1);
        for (std::int32_t i = 0; i < n; ++i) {
            const Weapon* w = group_weapon(group, i);
            if (w != nullptr && w->can_fire()) return true;
        }
        return false;
    }

    // ---- Drawing.
    void clear_rect(const HudRect* rect) override {
        platform::Render3D* device = qvid::render3d();
        if (rect == nullptr || device == nullptr) return;
        const bool began = qvid::scene_depth() <= 0;
        if (began) qvid::scene_begin();
        const float l = static_cast<float>(rect->left), t = static_cast<float>(rect->top);
        const float r = static_cast<float>(rect->right), b = static_cast<float>(rect->bottom);
        // At the far depth (0: the nearer a point, the greater its depth),
        // always written: the rectangle is black and as deep as a cleared
        // frame, so that the panel and the view drawn into it next are not
        // hidden behind the main view's depth, nor behind the fill itself.
        const qvid::TLVertex fan[4] = {{l, t, 0.0f, 1.0f, 0xFF000000u, 0xFF000000u, 0.0f, 0.0f},
                                       {r, t, 0.0f, 1.0f, 0xFF000000u, 0xFF000000u, 0.0f, 0.0f},
                                       {r, b, 0.0f, 1.0f, 0xFF000000u, 0xFF000000u, 0.0f, 0.0f},
                                       {l, b, 0.0f, 1.0f, 0xFF000000u, 0xFF000000u, 0.0f, 0.0f}};
        qvid::RenderState state = qvid::render_state();
        state.depth_write = 1;
        state.depth_always = 1;
        device->draw(qvid::kPrimitiveFan, fan, 4, state);
        if (began) qvid::scene_end();
    }
    void scene_begin() override { qvid::scene_begin(); }
    void scene_end() override { qvid::scene_end(); }
    void draw_quad(const float* v, std::uint16_t colour, std::uint8_t alpha) override {
        qvid::TLVertex* slots = qvid::vertex_array_cell();
        if (slots == nullptr) return;
        for (int i = 0; i < 4; ++i) {
            slots[i] = qvid::TLVertex{};
            slots[i].x = v[3 * i];
            slots[i].y = v[3 * i + 1];
            slots[i].z = v[3 * i + 2];
            slots[i].rhw = v[3 * i + 2];
        }
        qvid::draw_flat_polygon(nullptr, colour, alpha, 4, 0, 0);
    }
    void flush_polygons() override { qvid::flush_transparent(); }
    void draw_polyline(const float* points, std::int32_t count) override {
        platform::Render3D* device = qvid::render3d();
        if (count < 3 || count > 64 || device == nullptr) return;
        qvid::TLVertex line[64];
        for (std::int32_t i = 0; i < count; ++i) {
            const float* p = points + 3 * (count - 1 - i);
            line[i] = qvid::TLVertex{p[0], p[1], p[2], p[2], 0xFF000000u, 0xFF000000u, 0.0f, 0.0f};
        }
        device->draw(static_cast<std::uint8_t>(qvid::primitive_type()), line, count, qvid::render_state());
    }
    // The locked screen becomes the surface the effects draw on; nothing
    // while the screen holds no lock. The scene keeps one lock record, with
    // fog and without.
    void use_screen_surface() override {
        const qvid::ScreenLock& lock = qvid::screen_lock();
        if (lock.valid == 0 || lock.pixels == nullptr) return;
        qvid::set_surface16(static_cast<std::uint16_t*>(lock.pixels), lock.width, lock.height, lock.pitch);
    }
    void draw_noise(const HudRect* rect, float level, std::uint16_t colour_a, std::uint16_t colour_b,
                    std::uint16_t colour_c) override {
        if (rect == nullptr) {
            qvid::noise_draw(nullptr, level, colour_a, colour_b, colour_c, {});
            return;
        }
        const qvid::RasterRect area{rect->left, rect->top, rect->right, rect->bottom};
        qvid::noise_draw(&area, level, colour_a, colour_b, colour_c, {});
    }

    // ---- The tables.
    std::uint32_t hand_out(qcls::Node* node) {
        forget_ended_mission();
        if (node == nullptr) return 0;
        const auto it = std::find(nodes_.begin(), nodes_.end(), node);
        if (it != nodes_.end()) return kNodeHandleBase + static_cast<std::uint32_t>(it - nodes_.begin());
        nodes_.push_back(node);
        return 0x7E000000u + static_cast<std::uint32_t>(nodes_.size());
    }
    qcls::Node* resolve(std::uint32_t handle) {
        forget_ended_mission();
        const std::uint32_t index = handle - kNodeHandleBase;
        return index < nodes_.size() ? nodes_[index] : nullptr;
    }
    std::uint32_t hand_out_region(void* region) {
        forget_ended_mission();
        if (region == nullptr) return 0;
        const auto it = std::find(regions_.begin(), regions_.end(), region);
        if (it != regions_.end())
            return kRegionHandleBase + static_cast<std::uint32_t>(it - regions_.begin());
        regions_.push_back(region);
        return kRegionHandleBase - 1u + static_cast<std::uint32_t>(regions_.size());
    }
    void* resolve_region(std::uint32_t handle) {
        forget_ended_mission();
        const std::uint32_t index = handle - kRegionHandleBase;
        return index < regions_.size() ? regions_[index] : nullptr;
    }
    LanceDisplay* nav_display(std::uint32_t nav) {
        const auto it = nav_lists_.find(nav);
        return it != nav_lists_.end() ? it->second.get() : nullptr;
    }

private:
    // Differs from the old game: the node and region tables held plain
    // pointers for the life of the program, so a handle kept past a mission's
    // end reached a freed node. They are emptied when a mission has ended
    // since they were last used, and such a handle answers as unknown.
    void forget_ended_mission() {
        const std::uint32_t unloads = mission_unloads();
        if (unloads == seen_unloads_) return;
        seen_unloads_ = unloads;
        nodes_.clear();
        regions_.clear();
        blips_.clear();
    }
    void show_status(std::uint32_t nav, VehicleRecord* vehicle, bool second) {
        LanceDisplay* display = nav_display(nav);
        const auto& read = hud_program_services().vehicle_status;
        if (display == nullptr || vehicle == nullptr || !read) return;
        // The first update lays the bars out by the full values, the second
        // shows what remains of each.
        MechStatusRecord status;
        if (!read(vehicle, status)) return;
        if (second) {
            display->set_fractions(status);
        } else {
            display->place(status);
        }
    }
    // The MFD view: a camera behind and above the HUD's vehicle, turned to
    // its second node, draws the vehicle's body model without its own
    // cockpit part, with its damage tint.
    void draw_vehicle_view(HudMfdView& view) {
        const HudProgramServices& services = hud_program_services();
        VehicleRecord* vehicle = view.hud != nullptr ? view.hud->vehicle : nullptr;
        HudVehicleLook look;
        if (vehicle == nullptr || !services.vehicle_look || !services.vehicle_look(vehicle, look)) return;
        const float h = 1.25f * (look.eye[1] - look.body[1]);
        float place[3];
        for (int i = 0; i < 3; ++i) place[i] = look.origin[i] + h * look.up[i] - 13.0f * look.back[i];
        camera_set_position(view.camera, place);
        float angles[3];
        qmath::angles_to_point(place, look.eye, angles);
        camera_set_angles(view.camera, angles);
        // The body is drawn solid into the view: a model whose see-through
        // switch is on has it off for the draw and gets it back after.
        int see_through = 0;
        const bool solid = look.model != nullptr && look.model->class_type == qcls::kClassObject3d &&
                           qcls::object3d_get_flag2(look.model, &see_through) == 0 && see_through != 0;
        if (solid) qcls::object3d_set_flag2(look.model, 0);
        if (services.vehicle_drawing) services.vehicle_drawing(vehicle, true);
        view_draw(&view, hand_out(look.model));
        if (services.vehicle_drawing) services.vehicle_drawing(vehicle, false);
        if (solid) qcls::object3d_set_flag2(look.model, 1);
    }
    // The HUD's entity is the engine object of a handle: its entity record,
    // or, for a sensed entity that keeps none (a vehicle of the vehicle unit,
    // a turret of the turret module), the handle itself, carried in the
    // pointer with its low bit set (no record lies at an odd address). Every
    // question about the entity then goes to the entity facts by its handle,
    // so the radar, the target display and the target keys all read one side.
    static ai::EntityRecord* entity_of_handle(std::uint32_t handle) {
        if (handle == 0) return nullptr;
        if (EntityRecord* record = entity_record(handle); record != nullptr) return entity_of(record);
        if (entity_facts()->kind(handle) == 0 && entity_facts()->side_bits(handle) == 0 &&
            entity_scene_node(handle, 0) == nullptr)
            return nullptr;
        return reinterpret_cast<ai::EntityRecord*>((static_cast<std::uintptr_t>(handle) << 1) | 1u);
    }
    // The handle an entity carries without a record; 0 for a record or null.
    static std::uint32_t bare_handle(const void* entity) {
        const auto word = reinterpret_cast<std::uintptr_t>(entity);
        return (word & 1u) != 0 ? static_cast<std::uint32_t>(word >> 1) : 0u;
    }
    static std::uint32_t handle_of_entity(ai::EntityRecord* entity) {
        const std::uint32_t bare = bare_handle(entity);
        return bare != 0 ? bare : entity_handle(record_of(entity));
    }
    static EntityRecord* record_of(ai::EntityRecord* entity) {
        return bare_handle(entity) != 0 ? nullptr : reinterpret_cast<EntityRecord*>(entity);
    }
    // The points of a region handle; none for a bad handle or without the entry.
    std::vector<std::array<float, 3>> region_points(std::uint32_t list) {
        const auto& points = hud_program_services().region_points;
        void* region = resolve_region(list);
        return region != nullptr && points ? points(region) : std::vector<std::array<float, 3>>{};
    }
    // The hooks pass any entity record where they ask for a vehicle; only a
    // mech's is a vehicle record.
    static EntityRecord* base_of(VehicleRecord* vehicle) {
        return bare_handle(vehicle) != 0 ? nullptr : reinterpret_cast<EntityRecord*>(vehicle);
    }
    static void zero(float* out) { out[0] = out[1] = out[2] = 0.0f; }
    // A scene node's world position, brought up to date; zeros for none.
    static void node_position(qcls::Node* node, float* out) {
        zero(out);
        if (node != nullptr && qcls::node_world_position(node, out) != 0) zero(out);
    }
    // The waynet entry's answer; without the entry, the running mission's
    // current waynet.
    static Waynet* current_waynet(void* object, const char* text) {
        if (const auto& entry = hud_program_services().waynet; entry) return entry(object, text);
        GameEngine* engine = wired_engine();
        const std::int32_t handle = engine != nullptr ? mission_state().waynet : 0;
        return handle != 0 ? engine->object_for_handle<Waynet>(static_cast<ObjectHandle>(handle)) : nullptr;
    }
    // A marker that nav_marker handed out.
    static WaynetPoint* point_of(void* marker) { return static_cast<WaynetPoint*>(marker); }
    static ai::EntityRecord* entity_of(EntityRecord* record) {
        return reinterpret_cast<ai::EntityRecord*>(record);
    }
    // A mech's body parts each take a red tint as strong as the part's damage
    // (0.6 x (1 - its health)) and their tint switch; off clears the switch.
    static void mech_damage_tint(VehicleRecord& mech, bool on) {
        static constexpr float kRed[3] = {1.0f, 0.0f, 0.0f};
        MechPart* parts[] = {mech.legs[0], mech.legs[1], mech.arms[0], mech.arms[1],
                             mech.torso,   mech.hip,     mech.head};
        for (MechPart* part : parts) {
            if (part == nullptr || part->node == nullptr) continue;
            if (on) qcls::object3d_set_fog(part->node, kRed, 0.6f * (1.0f - part->structure(0)));
            qcls::object3d_set_flag4(part->node, on ? 1 : 0);
        }
    }
    // A camera node of the table; null for a bad handle.
    // Differs from the old game: a handle of a node of another class was drawn
    // through as a camera; it draws nothing.
    qcls::Node* camera_of(std::uint32_t handle) {
        qcls::Node* node = resolve(handle);
        return node != nullptr && node->class_type == qcls::kClassCamera && node->class_data != nullptr
                   ? node
                   : nullptr;
    }
    // The selected group; null without one.
    WeaponGroup* selected(WeaponGroups* groups) {
        return groups != nullptr ? group_at(groups, groups->selected) : nullptr;
    }
    // A weapon's reach: its definition's range (the long range of a locked
    // weapon arrives with the lock records).
    // A weapon reaches its definition's long range while it holds a lock
    // target that the lock test accepts; otherwise its normal range.
    static float weapon_range(const Weapon* weapon) {
        if (weapon == nullptr || weapon->definition == nullptr) return 0.0f;
        if (weapon->lock_count != 0 && weapon->lock.target != nullptr && lock_accepted(weapon) &&
            weapon->definition->keys != nullptr)
            return weapon->definition->keys->effective_range;
        return weapon->definition->range;
    }
    static bool lock_accepted(const Weapon* weapon) {
        const auto blocked = weapon_callbacks().lock_blocked;
        void* vehicle = weapon->set != nullptr ? weapon->set->vehicle : nullptr;
        return blocked == nullptr || vehicle == nullptr || blocked(vehicle) == 0;
    }
    // A world node of the table; null for a bad handle or another class.
    qcls::Node* world_of(std::uint32_t handle) {
        qcls::Node* node = resolve(handle);
        return node != nullptr && node->class_type == qcls::kClassWorld && node->class_data != nullptr
                   ? node
                   : nullptr;
    }
    // The active camera's class data: the camera controller's current camera.
    static qcls::CameraData* active_camera() {
        qcls::CameraState* state = qcls::current_camera();
        return state != nullptr ? state->current : nullptr;
    }

    std::int32_t mfd_mode_ = 0;
    std::int32_t target_mode_ = 0;
    std::vector<qcls::Node*> nodes_;
    std::vector<void*> regions_;
    std::string kept_text_;
    std::int32_t map_bounds_[4] = {};
    std::map<std::uint32_t, std::unique_ptr<LanceDisplay>> nav_lists_;
    std::uint32_t last_nav_ = kNavHandleBase;
    std::uint32_t seen_unloads_ = 0;
    std::map<const void*, std::unique_ptr<qtwod::Image>> blips_;
};

}  // namespace

namespace {

ProgramHudHooks& program() {
    static ProgramHudHooks hooks;
    return hooks;
}

}  // namespace

HudProgramServices& hud_program_services() {
    static HudProgramServices services;
    return services;
}

HudHooks& program_hud_hooks() {
    return program();
}

std::uint32_t hud_node_handle(qcls::Node* node) {
    return program().hand_out(node);
}

qcls::Node* hud_node(std::uint32_t handle) {
    return program().resolve(handle);
}

std::uint32_t hud_region_handle(void* region) {
    return program().hand_out_region(region);
}

void* hud_region(std::uint32_t handle) {
    return program().resolve_region(handle);
}

LanceDisplay* hud_nav_display(std::uint32_t nav) {
    return program().nav_display(nav);
}

std::int32_t vehicle_mech_index(const VehicleRecord* vehicle) {
    return vehicle != nullptr && vehicle->data != nullptr ? vehicle->data->chassis : 0;
}

}  // namespace korv3
