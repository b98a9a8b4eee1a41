#pragma once
// The squad menu's command target marker: a scene object standing for the
// point the player ordered, which the AI can be given as a target like any
// entity. Every marker shows through the one "cmd_target.flt" node; a new
// marker replaces the old one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korv3/calls/call_tables.h"

namespace qcls {
struct Node;
}

namespace korv3 {

inline constexpr char kMarkerNodeName[] = "cmd_target.flt";
inline constexpr std::int32_t kMarkerNameText = 2205;

// The defaults every target block starts with.
struct TargetBlock {
    float health = 10.0F;
    float range = 1000.0F;
    float range_2 = 1000.0F;
    float range_sq = 1000000.0F;
    std::uint32_t own_mask = 1;
    std::uint32_t friends_mask = 0;
    std::uint32_t foes_mask = ~std::uint32_t{1};
};

struct CommandTarget {
    TargetBlock target;
    qcls::Node* node = nullptr;
    std::int32_t active = 0;
    std::string name;
};

// What the marker needs outside the engine library: the AI sensors' entity
// list, the squad menu's order target, the game texts and the team word of a
// team. Set by the program that links them; empty parts are skipped.
struct CommandTargetEnv {
    std::vector<std::uint32_t>* sensor_entities = nullptr;
    std::uint32_t (*order_target)() = nullptr;
    const char* (*game_text)(std::int32_t id) = nullptr;
    void (*set_team_masks)(TargetBlock& target, std::uint32_t team) = nullptr;
};
CommandTargetEnv& command_target_env();

// The current marker; null when there is none.
CommandTarget* current_marker();
namespace detail {
extern std::unique_ptr<CommandTarget> g_command_marker;
// ordered_marker's test once there is a marker and a handle.
CommandTarget* ordered_current_marker(std::uint32_t handle);
}  // namespace detail
// The current marker while the handle names it and it is the squad menu's
// order target; null otherwise. Inline up to the marker's presence: the brain
// hooks ask it first for every handle they resolve.
inline CommandTarget* ordered_marker(std::uint32_t handle) {
    return detail::g_command_marker == nullptr || handle == 0 ? nullptr
                                                              : detail::ordered_current_marker(handle);
}

// Installs the entries with a private copy of the link, or clears them with null.
void install_command_target(const EngineLink* link);

// Pocket order slots 7 and 8.
std::uint32_t make_marker();
void set_marker_active(std::uint32_t handle, std::int32_t flag);
// Frame call 15: moves the marker node to the point when the handle is the
// current marker's and the menu's order target; nothing for a null point.
void move_marker(std::uint32_t handle, const float* point);
// Pocket order slot 3: the AI brain of an entity record; null for null.
void* entity_brain(void* record);
// Frame call 9: the order key's command (61) through the controls table's
// override when it is set, else the input module's state.
std::uint32_t order_key_down();
// Frame calls 11 to 13 for a live mech (its body node) or the marker while it
// is the menu's order target (its node): the node's handle, its object3d
// matrix, and the display name (the pilot's for the player's mech, the
// marker's text); 0 or null for anything else.
std::uint32_t node_handle(std::uint32_t handle);
void* node_matrix(std::uint32_t handle);
const char* display_name(std::uint32_t handle);
// Frame call 2: the handle of the mission map (korv3::mission_map); 0 without one.
std::uint32_t map_handle();
// Frame call 3: the width and height of the picture of the map the handle
// names; both 0 without a map or a picture. Either out may be null.
void image_size(std::uint32_t handle, std::int32_t* width, std::int32_t* height);
// Frame call 5: the ground under the map position through the loaded world's
// point query: 1 with the point and the handle of the node hit (0 for none)
// written; 0 with the handle 0 when there is no map, no world or no ground.
// The out handle may be null.
std::int32_t map_pick(std::int32_t x, std::int32_t y, float* point, std::uint32_t* handle);
// HUD call 5: 1 when the handle names a scene node of the wired engine whose
// owner byte has bit 5 set; 0 otherwise.
std::int32_t is_selectable(std::uint32_t handle);
// The squad menu's owner of a picked node (pocket order slot 4): the handle of
// the owner record of the scene node the handle names; 0 when either is missing.
std::uint32_t owner_handle_of(std::uint32_t handle);

}  // namespace korv3
