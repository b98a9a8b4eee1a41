#include "korv3/engine/command_target.h"

#include <algorithm>
#include <memory>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/query_entries.h"
#include "korv3/engine/wiring.h"

namespace korv3 {
namespace {

EngineLink g_link;
CommandTargetEnv g_env;
std::unique_ptr<CommandTarget> g_marker;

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
    if (g_marker == nullptr || handle == 0) return false;
    if (g_env.order_target == nullptr || g_env.order_target() != handle) return false;
    return object_of(handle) == g_marker.get();
}

}  // namespace

CommandTargetEnv& command_target_env() {
    return g_env;
}

CommandTarget* current_marker() {
    return g_marker.get();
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

void install_command_target(const EngineLink* link) {
    PocketOrderCallbacks& order = pocket_order_callbacks();
    if (link != nullptr) {
        g_link = *link;
        order.make_marker = &make_marker;
        order.set_marker_active = &set_marker_active;
        frame_calls().move_marker = &move_marker;
        pocket_hud_callbacks().is_selectable = &is_selectable;
        // The menu's entity queries (slots 3 and 4), the other frame calls and the HUD flag join
        // with the brain, HUD and mission map modules they read; the entity module fills the
        // team mask and the target reference (it reads the AI brain hooks).
    } else {
        g_link = EngineLink{};
        order.slot_3 = nullptr;
        order.slot_4 = nullptr;
        order.own_team_mask = nullptr;
        order.make_marker = nullptr;
        order.set_marker_active = nullptr;
        frame_calls() = FrameCalls{};
        pocket_hud_callbacks().is_selectable = nullptr;
    }
}

}  // namespace korv3
