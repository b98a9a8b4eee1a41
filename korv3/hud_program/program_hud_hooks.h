#pragma once
// The game's implementation of the HUD hooks: one static object through
// which the HUD reaches the engine facade, the mission, the scene graph, the
// mission maps and the drawing services. It forwards its reports, with their
// first argument only, to the mech simulation's report entry, keeps the MFD
// and target modes for the life of the program, hands scene nodes out as
// 32-bit handles and keeps the nav displays it makes.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korv3/hud/hud_hooks.h"
#include "korv3/missionmap/mission_map.h"

namespace qcls {
struct Node;
}

namespace korv3 {

class LanceDisplay;
struct MechStatusRecord;
class Waynet;

// A live projectile as the radar shows it.
struct HudProjectile {
    float position[3] = {};
    std::uint8_t hostile = 0;
};

// What the MFD view needs of its HUD's vehicle to look at it from behind.
struct HudVehicleLook {
    float eye[3] = {};            // the world position of the vehicle's second node
    float body[3] = {};           // the world position of its body node
    float origin[3] = {};         // the body frame's translation
    float up[3] = {};             // the body frame's second axis
    float back[3] = {};           // the body frame's third axis
    qcls::Node* model = nullptr;  // the body model node the view draws
};

// What the program's hooks ask of modules that supply it when they are ported.
// Every entry may be empty; the operation then answers its neutral value.
struct HudProgramServices {
    // Whether the world environment has a world node to test against.
    std::function<bool()> has_world;
    // The scene's segment intersection from `from` to `to` into a buffer of
    // kSceneHitBufferBytes; its result.
    std::function<std::int32_t(const float* from, const float* to, std::uint8_t* results)> segment;
    // The score board (the current pilot's game's, else the multiplayer
    // facade's in mode 3): whether there is one, and its lines rebuilt.
    std::function<bool()> has_score_board;
    std::function<std::vector<std::string>()> score_lines;
    // The mission's objectives record; the game's two counters; the network
    // game record and its team field (network games only).
    std::function<const void*()> objectives;
    std::function<void(std::int32_t& a, std::int32_t& b)> game_values;
    std::function<const void*(std::int32_t& team)> net_game;
    // A vehicle's damage diagram record for the nav lists; false when it
    // cannot be read.
    std::function<bool(VehicleRecord* vehicle, MechStatusRecord& out)> vehicle_status;
    // The player's controls' region list, in list order: each region object
    // with the name its name query answers (null when none).
    std::function<std::vector<std::pair<void*, const char*>>()> player_regions;
    // The MFD view's look at a vehicle; false when it has no body frame.
    std::function<bool(VehicleRecord* vehicle, HudVehicleLook& out)> vehicle_look;
    // Readies a vehicle to be drawn into its own MFD view (true: its body
    // model's flag bit 1 cleared and its visible cockpit part node switched
    // off, what it changed noted, its damage tint on) and puts back what it
    // changed (false: tint off, flag and part node as they were).
    std::function<void(VehicleRecord* vehicle, bool drawing)> vehicle_drawing;
    // A turret's or a vehicle's own damage tint switch (mechs are tinted
    // here, part by part).
    std::function<void(ai::EntityRecord* entity, bool on)> entity_tint;
    // Whether an aimed object's state link is set.
    std::function<bool(void* object)> state_link;
    // The two flag bytes of the game option record the HUD reads: the first
    // keeps sensor damage from adding static, the second lets the MFD caption
    // show in games without a score board.
    std::function<bool()> option_flag_a;
    std::function<bool()> option_flag_b;
    // Vehicle record fields the vehicle module has not ported: the float and
    // the int the target display and the reticle read, the flag word that
    // names a target by its mech name alone, the label object's text, the
    // linked record's first byte and count (false without one), the first
    // target link when it is set else the second, the controls' factor of the
    // speed readout, and the cockpit record's facing direction (false without
    // a cockpit record).
    std::function<float(VehicleRecord* vehicle)> vehicle_value_a;
    std::function<std::int32_t(VehicleRecord* vehicle)> vehicle_value_b;
    std::function<std::int32_t(VehicleRecord* vehicle)> vehicle_flag_a;
    std::function<const char*(VehicleRecord* vehicle)> vehicle_label;
    std::function<bool(VehicleRecord* vehicle, std::uint8_t& byte, std::int32_t& count)> linked_record;
    std::function<ai::EntityRecord*(VehicleRecord* vehicle)> target_link;
    std::function<float(VehicleRecord* vehicle)> controls_value_a;
    std::function<bool(VehicleRecord* vehicle, float* out)> cockpit_direction;
    // The weapons' part-targeting callback with the vehicle and the value.
    std::function<bool(VehicleRecord* vehicle, std::int32_t value)> part_targeting;
    // The first cheat toggle: the player's radar shows every vehicle.
    std::function<bool()> radar_cheat;
    // The points of a region that region_list handed out, in order.
    std::function<std::vector<std::array<float, 3>>(void* region)> region_points;
    // The weapons' list of live projectiles, from its head.
    std::function<std::vector<HudProjectile>()> projectiles;
    // The vehicle hooks' waynet entry: the current waynet asked with the
    // object and text; null when there is none. Empty: the running mission's
    // current waynet.
    std::function<Waynet*(void* object, const char* text)> waynet;
    // The object that an aimed object stands for as a target, chosen by its
    // flags word and node fields; null when none.
    std::function<void*(void* object)> model_target;
};
HudProgramServices& hud_program_services();

// The program's static implementation.
HudHooks& program_hud_hooks();

// The node table: the handle of a node (the same node always gets the same
// handle until the mission ends; 0 for null) and the node of a handle (null
// for an unknown handle or one handed out in an ended mission).
std::uint32_t hud_node_handle(qcls::Node* node);
qcls::Node* hud_node(std::uint32_t handle);
// The region table: the list handle of a region object (0x7D000001 plus its
// index; 0 for null) and the region of a handle (null when unknown or handed
// out in an ended mission).
std::uint32_t hud_region_handle(void* region);
void* hud_region(std::uint32_t handle);
// The nav display stored under a handle; null when none.
LanceDisplay* hud_nav_display(std::uint32_t nav);

// The index of the vehicle's mech definition; 0 for null or without a definition.
std::int32_t vehicle_mech_index(const VehicleRecord* vehicle);

}  // namespace korv3
