#include "korv3/engine/entities/command_target.h"

#include <algorithm>
#include <memory>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qin/command_map.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entries/squad_menu_entries.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/missionmap/mission_map.h"

namespace korv3 {

constinit std::unique_ptr<CommandTarget> detail::g_command_marker;

namespace {

EngineLink g_link;
CommandTargetEnv g_env;
std::unique_ptr<CommandTarget>& g_marker = detail::g_command_marker;

// Bit 0 of a node's owner byte: the node is owned by a game record.
constexpr std::uint32_t kOwnedByRecord = 0x1;
// Bit 5 of the same byte: the menu may pick the node.
constexpr std::uint32_t kSelectable = 0x20;

std::uint32_t handle_of(void* object) {
    return g_link.handle_for != nullptr ? g_link.handle_for(g_link.engine, object) : 0;
}

void* object_of(std::uint32_t handle) {
    return g_link.object_for_handle != nullptr ? g_link.object_for_handle(g_link.engine, handle) : nullptr;
}

qcls::Node* marker_node() {
    qcls::Node* node = qcls::list_find(qcls::kListAll, kMarkerNodeName);
    if (node != nullptr) return node;
    node = qcls::object3d_create();
    if (node == nullptr) return nullptr;
    qcls::node_set_name(node, kMarkerNodeName);
    qcls::node_set_altitude_surface(node, 0);
    qcls::node_set_intersect(node, 0);
    return node;
}

// Whether the handle is the current marker's and the menu's order target.
bool is_ordered_marker(std::uint32_t handle) {
    return ordered_marker(handle) != nullptr;
}

// The entity step of the all-entities pass: the current marker is taken and
// has nothing to step, whether or not it is the menu's order target.
// Differs from the old game: outside the order the marker went on to an object step that has no port here.
bool step_marker(std::uint32_t handle) {
    return g_marker != nullptr && handle != 0 && object_of(handle) == g_marker.get();
}

// The input command whose state says the order key is down.
constexpr std::int32_t kOrderCommand = 61;

// A live mech that the handle names as a vehicle record; null otherwise.
VehicleRecord* live_mech(std::uint32_t handle) {
    GameEngine* engine = wired_engine();
    VehicleRecord* vehicle = engine != nullptr ? engine->object_for_handle<VehicleRecord>(handle) : nullptr;
    return vehicle != nullptr && vehicle->alive != 0 && is_mech(vehicle) ? vehicle : nullptr;
}

// The node that stands for the handle: a live mech's body, or the node of the
// marker while it is the menu's order target.
qcls::Node* standing_node(std::uint32_t handle) {
    if (VehicleRecord* mech = live_mech(handle); mech != nullptr) return mech->root;
    return is_ordered_marker(handle) ? g_marker->node : nullptr;
}

}  // namespace

void* entity_brain(void* record) {
    return record != nullptr ? static_cast<EntityRecord*>(record)->brain : nullptr;
}

std::uint32_t order_key_down() {
    const auto command_state = controls_callbacks().command_state;
    return command_state != nullptr ? command_state(kOrderCommand) : qin::command_state(kOrderCommand);
}

std::uint32_t node_handle(std::uint32_t handle) {
    qcls::Node* node = standing_node(handle);
    GameEngine* engine = wired_engine();
    return node != nullptr && engine != nullptr ? engine->handle_for(node) : 0;
}

void* node_matrix(std::uint32_t handle) {
    qcls::Node* node = standing_node(handle);
    return node != nullptr && node->class_type == qcls::kClassObject3d ? node->class_data : nullptr;
}

const char* display_name(std::uint32_t handle) {
    if (VehicleRecord* mech = live_mech(handle); mech != nullptr) {
        // The AI mechs' names join with the brains, which keep them.
        return mech == mech_player_refs().mech ? wired_engine()->current_pilot_name() : nullptr;
    }
    return is_ordered_marker(handle) ? g_marker->name.c_str() : nullptr;
}

CommandTargetEnv& command_target_env() {
    return g_env;
}

CommandTarget* current_marker() {
    return g_marker.get();
}

CommandTarget* detail::ordered_current_marker(std::uint32_t handle) {
    if (g_marker == nullptr || handle == 0) return nullptr;
    if (g_env.order_target == nullptr || g_env.order_target() != handle) return nullptr;
    return object_of(handle) == g_marker.get() ? g_marker.get() : nullptr;
}

std::uint32_t make_marker() {
    qcls::Node* node = marker_node();
    if (node == nullptr) return 0;
    if (node->parent_count == 0 && loaded_world() != nullptr) qcls::node_add_child(loaded_world(), node);
    if (g_marker != nullptr) {
        CommandTarget* old = g_marker.get();
        if (g_env.sensor_entities != nullptr) {
            auto& list = *g_env.sensor_entities;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [old](std::uint32_t h) { return object_of(h) == old; }),
                       list.end());
        }
        if (g_link.drop_handle != nullptr) g_link.drop_handle(g_link.engine, old);
        g_marker.reset();
    }
    g_marker = std::make_unique<CommandTarget>();
    g_marker->node = node;
    node->owner = g_marker.get();
    node->owner_bits |= kOwnedByRecord;
    const char* name = g_env.game_text != nullptr ? g_env.game_text(kMarkerNameText) : nullptr;
    g_marker->name = name != nullptr ? name : "";
    if (g_env.set_team_masks != nullptr) g_env.set_team_masks(g_marker->target, 0);
    const std::uint32_t handle = handle_of(g_marker.get());
    if (g_env.sensor_entities != nullptr) g_env.sensor_entities->push_back(handle);
    return handle;
}

void set_marker_active(std::uint32_t handle, std::int32_t flag) {
    if (!is_ordered_marker(handle)) return;
    gwNodeSetActive(g_marker->node, static_cast<std::uint8_t>(flag));
    g_marker->active = flag;
}

void move_marker(std::uint32_t handle, const float* point) {
    if (point == nullptr || !is_ordered_marker(handle)) return;
    qcls::object3d_set_translate(g_marker->node, point[0], point[1], point[2]);
}

std::int32_t is_selectable(std::uint32_t handle) {
    // The handles are typed: only a handle given to a scene node names one here.
    GameEngine* engine = wired_engine();
    const qcls::Node* node = engine != nullptr ? engine->object_for_handle<qcls::Node>(handle) : nullptr;
    return node != nullptr && (node->owner_bits & kSelectable) != 0 ? 1 : 0;
}

std::uint32_t owner_handle_of(std::uint32_t handle) {
    // As for is_selectable, only a handle of a scene node names one here.
    GameEngine* engine = wired_engine();
    const qcls::Node* node = engine != nullptr ? engine->object_for_handle<qcls::Node>(handle) : nullptr;
    void* owner = node_owner(node);
    return owner != nullptr ? handle_of(owner) : 0;
}

std::uint32_t map_handle() {
    GameEngine* engine = wired_engine();
    MissionMap* map = mission_map();
    return engine != nullptr && map != nullptr ? engine->handle_for(map) : 0;
}

void image_size(std::uint32_t handle, std::int32_t* width, std::int32_t* height) {
    GameEngine* engine = wired_engine();
    const MissionMap* map = engine != nullptr ? engine->object_for_handle<MissionMap>(handle) : nullptr;
    const qimg::Image* picture = map != nullptr ? map->picture : nullptr;
    if (width != nullptr) *width = picture != nullptr ? picture->width : 0;
    if (height != nullptr) *height = picture != nullptr ? picture->height : 0;
}

std::int32_t map_pick(std::int32_t x, std::int32_t y, float* point, std::uint32_t* handle) {
    if (handle != nullptr) *handle = 0;
    GameEngine* engine = wired_engine();
    const MissionMap* map = mission_map();
    qcls::Node* world = loaded_world();
    if (engine == nullptr || map == nullptr || point == nullptr) return 0;
    qcls::Node* picked = nullptr;
    GroundQuery ground;
    if (world != nullptr) {
        ground = [world, &picked](float gx, float gy, float gz, GroundHits& out) {
            qcls::DiResults results;
            const int failed = qcls::di_point(world, gx, gy, gz, &results);
            out.count = results.count;
            if (failed == 0 && results.count > 0) {
                out.first.x = gx;
                out.first.y = results.hits[0].point[1];
                out.first.z = gz;
                picked = results.hits[0].node;
            }
            return failed;
        };
    }
    if (!map->pick_ground(x, y, point, nullptr, ground)) return 0;
    if (handle != nullptr && picked != nullptr) *handle = engine->handle_for(picked);
    return 1;
}

void install_command_target(const EngineLink* link) {
    PocketOrderCallbacks& order = pocket_order_callbacks();
    if (link != nullptr) {
        g_link = *link;
        order.entity_brain = &entity_brain;
        order.owner_handle_of = &owner_handle_of;
        order.make_marker = &make_marker;
        order.set_marker_active = &set_marker_active;
        entity_update_steps().ordered_marker = &step_marker;
        frame_calls().order_key_down = &order_key_down;
        frame_calls().node_handle = &node_handle;
        frame_calls().node_matrix = &node_matrix;
        frame_calls().display_name = &display_name;
        frame_calls().move_marker = &move_marker;
        frame_calls().map_handle = &map_handle;
        frame_calls().image_size = &image_size;
        frame_calls().map_pick = &map_pick;
        pocket_hud_callbacks().is_selectable = &is_selectable;
        // The HUD frame calls (0, 1, 4, 6 to 8) and the target selection (14).
        fill_squad_menu_entries();
        // The entity module fills the team mask and the target reference (it reads the AI
        // brain hooks).
    } else {
        g_link = EngineLink{};
        order.entity_brain = nullptr;
        order.owner_handle_of = nullptr;
        order.own_team_mask = nullptr;
        order.make_marker = nullptr;
        order.set_marker_active = nullptr;
        entity_update_steps().ordered_marker = nullptr;
        frame_calls() = FrameCalls{};
        pocket_hud_callbacks().is_selectable = nullptr;
    }
}

}  // namespace korv3
